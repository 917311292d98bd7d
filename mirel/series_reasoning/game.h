// This game: the multiple-choice engine with the series-reasoning content.
#pragma once

#include "choice_engine.h"

#include <string>

namespace mirel {

class Game : public ChoiceGame {
 public:
  static constexpr const char* CAPTION = "모라벨";
  static constexpr const char* SESSION_NAME = SESSION_GAME_KEY;
  static constexpr int OPTION_COLUMNS = 2;

  // The program passes no options; tests inject a seeded level manager,
  // a session directory, a clock.
  explicit Game(EngineOptions options = {});
};

// The console banner: a rule, the title, the subtitle, a rule, and the
// platform line "현재 플랫폼: <name>".
std::string banner_text();
void print_banner();

}  // namespace mirel
