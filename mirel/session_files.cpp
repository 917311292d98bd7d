// The session log's file operations per platform. See session_files.h.
#include "session_files.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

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
#ifdef _WIN32
  const long pid = static_cast<long>(::_getpid());
#else
  const long pid = static_cast<long>(::getpid());
#endif
  char text[48];
  std::snprintf(text, sizeof text, "%ld-%08x", pid, static_cast<unsigned>(bits));
  return text;
}

#ifdef _WIN32

// ---------------------------------------------------------------- Windows
// No locks and no journals yet; appends work as on any platform.

void Fd::reset(int fd) {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = fd;
}

bool journals_supported() { return false; }

fs::path resolve_links(const fs::path& path) { return path; }

namespace {
bool is_regular_path(const fs::path& path, bool& exists) {
  struct _stat64 st;
  exists = ::_wstat64(path.c_str(), &st) == 0;
  return exists && (st.st_mode & _S_IFMT) == _S_IFREG;
}
bool is_regular_fd(int fd) {
  struct _stat64 st;
  return ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
}  // namespace

Fd open_existing_regular(const fs::path& path, bool& not_regular) {
  not_regular = false;
  bool exists = false;
  if (!is_regular_path(path, exists) && exists) {
    not_regular = true;
    errno = EINVAL;
    return {};
  }
  Fd fd(::_wopen(path.c_str(), _O_RDWR | _O_APPEND | _O_BINARY));
  if (fd && !is_regular_fd(fd.get())) {
    not_regular = true;
    errno = EINVAL;
    return {};
  }
  return fd;
}

Fd create_new(const fs::path& path, bool append) {
  return Fd(::_wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | (append ? _O_APPEND : 0),
                     _S_IREAD | _S_IWRITE));
}

Fd open_for_reading(const fs::path& path) {
  Fd fd(::_wopen(path.c_str(), _O_RDONLY | _O_BINARY));
  if (fd && !is_regular_fd(fd.get())) {
    errno = EINVAL;
    return {};
  }
  return fd;
}

bool link_new(const fs::path&, const fs::path&) {
  errno = ENOSYS;
  return false;
}

bool rename_over(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) errno = ec.value();
  return !ec;
}

bool remove_name(const fs::path& path) { return ::_wremove(path.c_str()) == 0; }

Lock lock(int) { return Lock::Unsupported; }
Lock try_lock(int) { return Lock::Unsupported; }

FileSize size_of(int fd) {
  struct _stat64 st;
  return ::_fstat64(fd, &st) == 0 ? st.st_size : -1;
}

bool still_named(int, const fs::path&) { return true; }

double age_seconds(int fd) {
  struct _stat64 st;
  return ::_fstat64(fd, &st) == 0 ? std::difftime(std::time(nullptr), st.st_mtime) : -1;
}

namespace {
long long read_at(int fd, void* buffer, std::size_t size, FileSize offset) {
  if (::_lseeki64(fd, offset, SEEK_SET) != offset) return -1;
  return ::_read(fd, buffer, static_cast<unsigned int>(size));
}
long long write_some(int fd, const void* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned int>(size));
}
}  // namespace

bool sync(int fd) { return ::_commit(fd) == 0; }
void sync_folder(const fs::path&) {}
void cut_back(int fd, FileSize size) {
  const int error = ::_chsize_s(fd, size);
  (void)error;
}

#else

// ---------------------------------------------------------------- POSIX
// The browser build (Emscripten) has the same calls over its in-memory file
// system but no flock or hard links between tabs: those are reported as
// unsupported there.

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool journals_supported() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  return true;
#endif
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

namespace {

int open_retrying(const fs::path& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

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

bool link_new(const fs::path& from, const fs::path& to) {
#ifdef __EMSCRIPTEN__
  (void)from;
  (void)to;
  errno = ENOTSUP;
  return false;
#else
  return ::link(from.c_str(), to.c_str()) == 0;
#endif
}

bool rename_over(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool remove_name(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

namespace {
Lock flock_with(int fd, int operation) {
#ifdef __EMSCRIPTEN__
  (void)fd;
  (void)operation;
  return Lock::Unsupported;
#else
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return Lock::Held;
  if (errno == EWOULDBLOCK) return Lock::Busy;
  return Lock::Unsupported;  // ENOLCK, EOPNOTSUPP: a file system without locks
#endif
}
}  // namespace

Lock lock(int fd) { return flock_with(fd, LOCK_EX); }
Lock try_lock(int fd) { return flock_with(fd, LOCK_EX | LOCK_NB); }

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

namespace {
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
}  // namespace

bool sync(int fd) { return ::fsync(fd) == 0; }

void sync_folder(const fs::path& folder) {
#ifndef __EMSCRIPTEN__
  const Fd fd(open_retrying(folder.empty() ? fs::path(".") : folder, O_RDONLY | O_DIRECTORY));
  if (fd) ::fsync(fd.get());
#else
  (void)folder;
#endif
}

void cut_back(int fd, FileSize size) {
  const int result = ::ftruncate(fd, size);
  (void)result;
}

#endif

// ---------------------------------------------------------------- shared
// Built on each platform's read_at and write_some.

int byte_at(int fd, FileSize offset) {
  unsigned char c = 0;
  return read_at(fd, &c, 1, offset) == 1 ? c : -1;
}

bool read_up_to(int fd, std::size_t limit, std::string& text) {
  text.clear();
  char buffer[4096];
  while (text.size() < limit) {
    const long long n = read_at(fd, buffer, sizeof buffer, static_cast<FileSize>(text.size()));
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (text.size() > limit) text.resize(limit);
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
