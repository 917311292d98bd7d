// Plays the real game by pushed key presses, for the tests that kill, race
// and stop a real process mid-game (test_session_recovery): under SDL's
// dummy video driver no key can be sent to another process. It is the
// program's own game with the program's own defaults (session folder,
// clock), so a copy placed in an installed layout keeps its records where
// an installed program would.
//
//   session_driver ANSWERS [escape] [hold] [announce]
//
// Starts a game with Space and gives ANSWERS answers with Space, each
// followed by its answer message, then prints "answered <n> <right> <wrong>".
// With "escape" it then leaves the game with Escape, which writes the row,
// and prints "left". After that it runs the game loop like the program until
// it is ended (SIGTERM), finishing an open game as "stopped" on the way out.
//
// "hold": the first append stops with the session file's lock held once its
// header is decided, prints "holding", and goes on when a line arrives on
// standard input. "announce": prints "opening" when an append is about to
// open the file and wait for its lock.
#include "game.h"
#include "sdl_runtime.h"

#include <SDL.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void press(mirel::Game& game, SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
  game.step_frame();
}

void wait_for_line() {
  char c = 0;
  while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
  }
}

}  // namespace

int main(int argc, char** argv) {
  mirel::configure_screen(mirel::get_optimal_screen_size());
  if (argc < 2) {
    std::fprintf(stderr, "usage: session_driver ANSWERS [escape] [hold] [announce]\n");
    return 2;
  }
  const int answers = std::atoi(argv[1]);
  bool escape = false, hold = false, announce = false;
  for (int i = 2; i < argc; ++i) {
    escape |= std::strcmp(argv[i], "escape") == 0;
    hold |= std::strcmp(argv[i], "hold") == 0;
    announce |= std::strcmp(argv[i], "announce") == 0;
  }

  mirel::SdlRuntime sdl;
  mirel::Game game;
  bool held = false;
  game.session_logger->append_hook = [&](mirel::SessionLogger::AppendStep step) {
    if (announce && step == mirel::SessionLogger::AppendStep::Opening) say("opening");
    if (hold && !held && step == mirel::SessionLogger::AppendStep::HeaderChecked) {
      held = true;
      say("holding");
      wait_for_line();
    }
  };

  press(game, SDLK_SPACE);  // the menu starts a game
  for (int i = 0; i < answers; ++i) {
    if (game.state == mirel::GameState::LevelComplete) press(game, SDLK_SPACE);
    press(game, SDLK_SPACE);
    while (game.state == mirel::GameState::Feedback) game.step_frame();
  }
  say("answered " + std::to_string(game.total_trials) + " " + std::to_string(game.total_score) + " " +
      std::to_string(game.total_trials - game.total_score));
  if (escape) {
    press(game, SDLK_ESCAPE);
    say("left");
  }

  game.run();
  game._finish_session("stopped");
  return 0;
}
