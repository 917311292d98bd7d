// The session log's file operations that are the same on every platform,
// built on each platform's read_at and write_some (session_files_io.h). The
// rest is in session_files_posix.cpp (with session_files_unix.cpp and
// session_files_web.cpp) and session_files_windows.cpp.
#include "session_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <system_error>

#include "session_files_io.h"

namespace mirel::session_files {

namespace fs = std::filesystem;

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset(other.fd_);
    other.fd_ = -1;
  }
  return *this;
}

std::string error_text(int error) {
  return error != 0 ? std::generic_category().message(error) : std::string("write failed");
}

std::string unique_tag() {
  std::uint32_t bits = 0;
  try {
    std::random_device device;
    bits = device();
  } catch (...) {
    bits = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  const long pid = process_id();
  char text[48];
  std::snprintf(text, sizeof text, "%ld-%08x", pid, static_cast<unsigned>(bits));
  return text;
}

int byte_at(int fd, FileSize offset) {
  unsigned char c = 0;
  return read_at(fd, &c, 1, offset) == 1 ? c : -1;
}

bool read_up_to(int fd, std::size_t limit, std::string& text) { return read_range(fd, 0, limit, text); }

bool read_range(int fd, FileSize offset, std::size_t limit, std::string& text) {
  text.clear();
  // Read in large steps straight into the text: the history reads up to
  // 64 MB this way.
  constexpr std::size_t kStep = std::size_t{1} << 20;
  while (text.size() < limit) {
    const std::size_t done = text.size();
    const std::size_t want = std::min(kStep, limit - done);
    text.resize(done + want);
    const long long n = read_at(fd, text.data() + done, want, offset + static_cast<FileSize>(done));
    if (n < 0) {
      text.resize(done);
      return false;
    }
    text.resize(done + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return true;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const long long n = write_some(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace mirel::session_files
