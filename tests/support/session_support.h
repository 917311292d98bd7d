// What the session-file tests share: the game's key and header row, a clock
// that hands out given readings, and a look at whether another open file
// holds a file's lock.
#pragma once

#include "shared_session_logger.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace mirel::testing {

inline const std::string SESSION_KEY = "orvel_52_series_reasoning";
inline const std::string SESSION_HEADER =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score\r\n";

// Hands out the given readings in order; the last one repeats.
inline SessionLogger::Clock clock_of(std::vector<LocalDateTime> readings) {
  auto queue = std::make_shared<std::deque<LocalDateTime>>(readings.begin(), readings.end());
  return [queue] {
    const LocalDateTime t = queue->front();
    if (queue->size() > 1) queue->pop_front();
    return t;
  };
}

#ifndef _WIN32  // (the Windows form comes with the journal's Windows lock)
// True when some other open file holds the lock of `path`.
inline bool locked_by_another(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return busy;
}
#endif

}  // namespace mirel::testing
