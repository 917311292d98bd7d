// What the session-file tests share: the game's key and header row, a clock
// that hands out given readings, and a look at whether another open file
// holds a file's lock.
#pragma once

#include "shared_session_logger.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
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

// A steady clock that hands out the given readings in order; the last one
// repeats.
inline SessionLogger::SteadyClock steady_of(std::vector<std::chrono::microseconds> readings) {
  auto queue = std::make_shared<std::deque<std::chrono::microseconds>>(readings.begin(), readings.end());
  return [queue] {
    const std::chrono::microseconds t = queue->front();
    if (queue->size() > 1) queue->pop_front();
    return t;
  };
}

// True when some other open file holds the lock of `path`.
#ifdef _WIN32
// A byte-range lock anywhere in the file: the whole range a lock can cover
// is asked for, so that the test does not depend on which byte the program
// locks. Closing the handle gives back a lock that was granted.
inline bool locked_by_another(const std::filesystem::path& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED from_start{};
  const bool busy =
      !::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from_start) &&
      ::GetLastError() == ERROR_LOCK_VIOLATION;
  ::CloseHandle(file);
  return busy;
}
#else
inline bool locked_by_another(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return busy;
}
#endif

}  // namespace mirel::testing
