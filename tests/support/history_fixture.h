// Session histories made by hand for the records tests: each game by its
// end (completed or stopped), start, length and answers; its score is its
// right answers, as this game writes it.
#pragma once

#include "session_history.h"

#include <chrono>
#include <vector>

namespace mirel::testing {

struct PlayedGame {
  bool completed;
  LocalDateTime started;
  long long seconds;
  long long right;
  long long wrong;
};

inline SessionHistory history_of(const std::vector<PlayedGame>& games) {
  SessionHistory h;
  for (const PlayedGame& g : games) {
    h.games.push_back(
        {g.completed, g.started, g.started + std::chrono::seconds(g.seconds), g.seconds, g.right, g.wrong, g.right});
  }
  return h;
}

}  // namespace mirel::testing
