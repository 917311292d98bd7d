// The session log's file operations on POSIX systems: Linux, macOS and the
// browser build, whose in-memory file system has the same calls. Locks, hard
// links and durable folders differ between them: session_files_unix.cpp has
// Linux's and macOS's, session_files_web.cpp the browser's. See
// session_files.h.
#include "session_files.h"
#include "session_files_io.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirel::session_files {

namespace fs = std::filesystem;

// The system's own size type, so that sizes pass through unconverted.
static_assert(std::is_same_v<FileSize, off_t>);

long process_id() { return static_cast<long>(::getpid()); }

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

fs::path resolve_links(const fs::path& path) {
  fs::path current = path;
  // As many hops as the kernel itself follows.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::error_code ec;
    const fs::path target = fs::read_symlink(current, ec);
    if (ec) return current;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current;
}

int open_retrying(const fs::path& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

namespace {

bool is_regular_fd(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Fd open_existing_regular(const fs::path& path, bool& not_regular) {
  not_regular = false;
  // Looked at first so that not even a non-blocking open touches a FIFO or
  // a device; the check after opening catches one put there in between.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    not_regular = true;
    errno = EINVAL;
    return {};
  }
  Fd fd(open_retrying(path, O_RDWR | O_APPEND | O_NONBLOCK));
  if (fd && !is_regular_fd(fd.get())) {
    not_regular = true;
    errno = EINVAL;
    return {};
  }
  return fd;
}

Fd create_new(const fs::path& path, bool append) {
  return Fd(open_retrying(path, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | (append ? O_APPEND : 0), 0644));
}

Fd open_for_reading(const fs::path& path) {
  Fd fd(open_retrying(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
  if (fd && !is_regular_fd(fd.get())) {
    errno = EINVAL;
    return {};
  }
  return fd;
}

bool rename_over(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// A rename replaces an open file here; `held` keeps its lock throughout.
bool rename_over_held(const fs::path& from, const fs::path& to, Fd&) { return rename_over(from, to); }

bool renaming_over_may_unlock() { return false; }

bool remove_name(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

FileSize size_of(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

bool still_named(int fd, const fs::path& path) {
  struct stat open_file;
  struct stat named;
  if (::fstat(fd, &open_file) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return open_file.st_nlink > 0 && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

double age_seconds(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? std::difftime(std::time(nullptr), st.st_mtime) : -1;
}

long long read_at(int fd, void* buffer, std::size_t size, FileSize offset) {
  ssize_t n;
  do {
    n = ::pread(fd, buffer, size, offset);
  } while (n < 0 && errno == EINTR);
  return n;
}
long long write_some(int fd, const void* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool sync(int fd) { return ::fsync(fd) == 0; }

void cut_back(int fd, FileSize size) {
  const int result = ::ftruncate(fd, size);
  (void)result;
}

}  // namespace mirel::session_files
