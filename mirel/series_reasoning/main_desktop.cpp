// The desktop program's entry: the game in a window of its own. The
// browser build's entry is main_web.cpp.
#include "constants.h"
#include "game.h"
#include "platform_utils.h"
#include "sdl_runtime.h"

#include <SDL.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace mirel {
namespace {

// A player who started the game from a menu icon never sees standard error:
// say it in a window as well, where there is a display to show one on.
void show_failure(const std::string& reason) {
  const std::string text = "모라벨을 계속 실행할 수 없어 종료합니다.\n\n" + reason;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "모라벨", text.c_str(), nullptr);
}

// Runs the desktop game. Every normal way out (the window closed, SIGTERM,
// SIGINT) ends with status 0; a failure that ends the program prints its
// reason on standard error and ends with status 1. An open game is written
// as "stopped" on every path.
int run_desktop() {
  // The screen size comes from the desktop as it is before the platform
  // set-up (on Windows the DPI call changes what the desktop reports).
  configure_screen(get_optimal_screen_size());
  use_utf8_console();
  print_banner();
  setup_platform_environment();
  std::optional<std::string> failure;
  bool display = true;
  {
    std::unique_ptr<SdlRuntime> sdl;
    std::unique_ptr<Game> game;
    try {
      sdl = std::make_unique<SdlRuntime>();
      game = std::make_unique<Game>();
      game->run();
    } catch (const NoDisplayError& e) {
      display = false;
      failure = std::string("no display found: ") + e.what();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
    if (game) {
      try {
        game->_finish_session("stopped");
      } catch (...) {
      }
    }
    game.reset();
    if (failure) {
      std::fprintf(stderr, display ? "series_reasoning: %s\n" : "%s\n", failure->c_str());
      std::fflush(stderr);
      if (display) show_failure(*failure);
    }
  }
  return failure ? 1 : 0;
}

}  // namespace
}  // namespace mirel

int main(int, char**) { return mirel::run_desktop(); }
