#include "main.h"

#include "constants.h"
#include "game.h"
#include "language.h"
#include "platform_utils.h"
#include "web_dom_overlay.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <memory>
#include <string>

namespace mirel {

void print_banner() {
  const std::string rule(60, '=');
  std::printf("%s\n%s\n%s\n%s\n현재 플랫폼: %s\n", rule.c_str(), GAME_TITLE.c_str(),
              GAME_SUBTITLE.c_str(), rule.c_str(), get_platform().c_str());
  std::fflush(stdout);
}

int run_desktop() {
  print_banner();
  std::unique_ptr<Game> game;
  try {
    game = std::make_unique<Game>();
    game->run();
  } catch (...) {
    // Nothing is reported to the player; the exit path below still closes
    // the session and shuts SDL down.
  }
  if (game) {
    try {
      game->_finish_session("stopped");
    } catch (...) {
    }
  }
  game.reset();
  if (TTF_WasInit()) TTF_Quit();
  SDL_Quit();
  return 0;
}

}  // namespace mirel

int main(int, char**) {
#ifdef __EMSCRIPTEN__
  mirel::run_web();
  return 0;
#else
  return mirel::run_desktop();
#endif
}
