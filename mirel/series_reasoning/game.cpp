/*
 * Plugs this game's caption, session name, column count and default level source into the shared
 * choice engine, and builds the console banner.
 */
#include "game.h"

#include "language.h"
#include "platform_utils.h"

#include <cstdio>

namespace mirel {

namespace {
EngineOptions with_content(EngineOptions options) {
  // A level manager factory that is already set is kept.
  if (!options.make_level_manager) {
    options.make_level_manager = [] { return std::make_unique<LevelManager>(); };
  }
  return options;
}
}  // namespace

Game::Game(EngineOptions options)
    : ChoiceGame(GameTraits{CAPTION, SESSION_NAME, OPTION_COLUMNS}, with_content(std::move(options))) {}

std::string banner_text() {
  const std::string rule(60, '=');
  return rule + "\n" + GAME_TITLE + "\n" + GAME_SUBTITLE + "\n" + rule + "\n현재 플랫폼: " + get_platform() + "\n";
}

void print_banner() {
  std::fputs(banner_text().c_str(), stdout);
  // Stdout may be buffered; flushing shows the banner at once.
  std::fflush(stdout);
}

}  // namespace mirel
