// The session log's file operations on Windows. See session_files.h.
#include "session_files.h"
#include "session_files_io.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <mutex>
#include <set>

namespace mirel::session_files {

namespace fs = std::filesystem;

long process_id() { return static_cast<long>(::_getpid()); }

// Files are opened with CreateFileW and handed to the C runtime as
// descriptors (_open_osfhandle), so that reading and writing go as on any
// platform. The share mode lets other open files read, write, rename and
// delete the file meanwhile, as POSIX does: the journal is removed while its
// program still holds it locked, and a session file is linked under its
// name and its temporary name removed while open. _wopen would refuse both,
// as it never shares deletion.
//
// The lock is LockFileEx on one byte far beyond the end of any session file.
// Windows' byte-range locks are mandatory: a lock on the data would stop
// other programs reading it, where flock only stands in the way of other
// locks. Like flock's, the lock belongs to the open file (two descriptors in
// one process exclude each other) and goes when the file is closed or its
// process ends.

namespace {

// The locked byte, 2^63 - 2: no file reaches it, and it stays clear of the
// signed limit of the system's offsets.
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFE;
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFF;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A rename over a file that another program has open for a moment (to look
// at its lock, or a virus scanner) is tried again for up to half a second.
constexpr int RENAME_ATTEMPTS = 50;
constexpr DWORD RENAME_PAUSE_MS = 10;

// The errno of a system error, for error_text and for the callers that tell
// a missing file (ENOENT) or a taken name (EEXIST) from other failures.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DELETE_PENDING: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return ENOSYS;
    default: return EIO;
  }
}

bool failed_with_last_error() {
  errno = errno_of(::GetLastError());
  return false;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Opens `path` shared as above, as a descriptor with the C runtime's
// `crt_flags` (_O_APPEND, _O_RDONLY; binary, as no _O_TEXT is given).
Fd open_shared(const fs::path& path, DWORD access, DWORD disposition, int crt_flags) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), access, SHARE_ALL, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failed_with_last_error();
    return {};
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), crt_flags);
  if (fd < 0) {
    ::CloseHandle(file);
    errno = EMFILE;
  }
  return Fd(fd);
}

bool is_regular_path(const fs::path& path, bool& exists) {
  struct _stat64 st;
  exists = ::_wstat64(path.c_str(), &st) == 0;
  return exists && (st.st_mode & _S_IFMT) == _S_IFREG;
}
bool is_regular_fd(int fd) {
  struct _stat64 st;
  return ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

// The descriptors that hold the lock. A byte-range lock is not taken twice:
// asked again through the handle that holds it, LockFileEx would wait for
// that handle forever, where flock just keeps the lock it has.
struct HeldLocks {
  std::mutex mutex;
  std::set<int> fds;
};
// Never destroyed: a descriptor may still be closed while the program ends.
HeldLocks& held_locks() {
  static HeldLocks* const held = new HeldLocks;
  return *held;
}

bool holds_lock(int fd) {
  HeldLocks& held = held_locks();
  const std::lock_guard<std::mutex> guard(held.mutex);
  return held.fds.count(fd) > 0;
}

Lock lock_with(int fd, DWORD flags) {
  const HANDLE file = handle_of(fd);
  if (file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return Lock::Unsupported;
  }
  if (holds_lock(fd)) return Lock::Held;
  OVERLAPPED at{};
  at.Offset = LOCK_OFFSET_LOW;
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at)) {
    HeldLocks& held = held_locks();
    const std::lock_guard<std::mutex> guard(held.mutex);
    held.fds.insert(fd);
    return Lock::Held;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION) return Lock::Busy;
  errno = errno_of(error);
  return Lock::Unsupported;  // a file system without byte-range locks
}

}  // namespace

void Fd::reset(int fd) {
  if (fd_ >= 0) {
    // Forgotten before the number can be handed out again.
    {
      HeldLocks& held = held_locks();
      const std::lock_guard<std::mutex> guard(held.mutex);
      held.fds.erase(fd_);
    }
    ::_close(fd_);
  }
  fd_ = fd;
}

bool journals_supported() { return true; }

// Making a symbolic link takes rights a player's programs seldom have; a
// link in the session folder is followed as the system follows it.
fs::path resolve_links(const fs::path& path) { return path; }

Fd open_existing_regular(const fs::path& path, bool& not_regular) {
  not_regular = false;
  bool exists = false;
  if (!is_regular_path(path, exists) && exists) {
    not_regular = true;
    errno = EINVAL;
    return {};
  }
  Fd fd = open_shared(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, _O_APPEND);
  if (fd && !is_regular_fd(fd.get())) {
    not_regular = true;
    errno = EINVAL;
    return {};
  }
  return fd;
}

Fd create_new(const fs::path& path, bool append) {
  return open_shared(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, append ? _O_APPEND : 0);
}

Fd open_for_reading(const fs::path& path) {
  Fd fd = open_shared(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY);
  if (fd && !is_regular_fd(fd.get())) {
    errno = EINVAL;
    return {};
  }
  return fd;
}

bool link_new(const fs::path& from, const fs::path& to) {
  return ::CreateHardLinkW(to.c_str(), from.c_str(), nullptr) || failed_with_last_error();
}

bool rename_over(const fs::path& from, const fs::path& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
         failed_with_last_error();
}

bool rename_over_held(const fs::path& from, const fs::path& to, Fd& held) {
  if (rename_over(from, to)) return true;
  if (!held || errno != EACCES) return false;
  // Windows renames over a file only while nothing has it open, this
  // program's own descriptor included.
  held.reset();
  bool renamed = false;
  for (int attempt = 0; attempt < RENAME_ATTEMPTS && !renamed; ++attempt) {
    if (attempt > 0) ::Sleep(RENAME_PAUSE_MS);
    renamed = rename_over(from, to);
    if (!renamed && errno != EACCES) break;
  }
  if (renamed) return true;
  // The old version still bears the name: locked again, so that no other
  // program takes it for a dead program's.
  const int error = errno;
  Fd again = open_for_reading(to);
  if (again && lock(again.get()) == Lock::Held) held = std::move(again);
  errno = error;
  return false;
}

bool renaming_over_may_unlock() { return true; }

bool remove_name(const fs::path& path) { return ::DeleteFileW(path.c_str()) || failed_with_last_error(); }

Lock lock(int fd) { return lock_with(fd, 0); }
Lock try_lock(int fd) { return lock_with(fd, LOCKFILE_FAIL_IMMEDIATELY); }

FileSize size_of(int fd) {
  struct _stat64 st;
  return ::_fstat64(fd, &st) == 0 ? st.st_size : -1;
}

bool still_named(int fd, const fs::path& path) {
  const HANDLE file = handle_of(fd);
  BY_HANDLE_FILE_INFORMATION open_file;
  if (file == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(file, &open_file)) return false;
  // A file deleted while open keeps its name, marked for deletion, until
  // its last handle is closed (with POSIX semantics it loses its last link).
  FILE_STANDARD_INFO standard{};
  if (::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending) {
    return false;
  }
  // No access asked: only the file's identity is read, and nothing is
  // kept from being renamed or deleted meanwhile.
  const HANDLE by_name =
      ::CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (by_name == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION named;
  const bool known = ::GetFileInformationByHandle(by_name, &named);
  ::CloseHandle(by_name);
  // Wine gives no volume (serial 0) for a handle whose file was renamed
  // since it was opened, as every journal is; its index still tells.
  const bool same_volume =
      open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber || open_file.dwVolumeSerialNumber == 0;
  return known && open_file.nNumberOfLinks > 0 && same_volume && open_file.nFileIndexHigh == named.nFileIndexHigh &&
         open_file.nFileIndexLow == named.nFileIndexLow;
}

double age_seconds(int fd) {
  struct _stat64 st;
  return ::_fstat64(fd, &st) == 0 ? std::difftime(std::time(nullptr), st.st_mtime) : -1;
}

long long read_at(int fd, void* buffer, std::size_t size, FileSize offset) {
  if (::_lseeki64(fd, offset, SEEK_SET) != offset) return -1;
  return ::_read(fd, buffer, static_cast<unsigned int>(size));
}
long long write_some(int fd, const void* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned int>(size));
}

bool sync(int fd) {
  const HANDLE file = handle_of(fd);
  if (file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return ::FlushFileBuffers(file) || failed_with_last_error();
}

// Nothing to do: NTFS keeps its folder entries in its own log, so a name is
// never half made, and rename_over asks MoveFileExW to return only once the
// rename is on disk (MOVEFILE_WRITE_THROUGH). Flushing the entries
// themselves would take flushing the whole volume, which needs
// administrator rights.
void sync_folder(const fs::path&) {}

void cut_back(int fd, FileSize size) {
  const int error = ::_chsize_s(fd, size);
  (void)error;
}

}  // namespace mirel::session_files
