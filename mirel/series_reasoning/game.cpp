#include "game.h"

namespace mirel {

namespace {
EngineOptions with_content(EngineOptions options) {
  if (!options.make_level_manager) {
    options.make_level_manager = [] { return std::make_unique<LevelManager>(); };
  }
  return options;
}
}  // namespace

Game::Game(EngineOptions options)
    : ChoiceGame(GameTraits{CAPTION, SESSION_NAME, OPTION_COLUMNS}, with_content(std::move(options))) {}

}  // namespace mirel
