// The file operations the session log and its journal are built from, one
// small function each, so that each platform supplies its own: advisory
// locks, durable writes, hard links and opening without blocking.
//
// POSIX systems have them all: flock, fsync of a file and of its folder,
// link, rename over an open file. Windows has them through its wide calls:
// LockFileEx on a byte beyond any file's end, FlushFileBuffers, CreateHardLinkW,
// MoveFileExW; files are opened sharing deletion, so that a name can be
// removed while its file is open and locked. One difference stays: Windows
// renames over a file only while nothing has it open (rename_over_held).
// The browser build keeps its files in memory, has no lock between tabs and
// no durable storage of its own; there journals are off (journals_supported)
// and the page is left to supply locks and storage.
//
// Every function reports failure by its result and leaves the reason in
// errno (on Windows translated from the system's error); none throws.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace mirel::session_files {

// A file's size or offset: 64 bits on every platform (the POSIX sources
// check that it is their off_t).
using FileSize = std::int64_t;

// An open file descriptor, closed on destruction (which also releases a
// lock taken through it).
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// True where a lock held for the life of a program tells a live journal from
// a dead one (journals are written and recovered only there).
bool journals_supported();

// "No such file or directory" and so on; "write failed" for 0.
std::string error_text(int error);

// The reason given when a path holds a FIFO, a device, a socket or a folder.
inline constexpr const char* NOT_REGULAR = "not a regular file";

// Follows symbolic links at `path` (not in its folders) to the name the
// file itself has, or would have once created. On Windows the path as it is:
// the system follows a link there itself.
std::filesystem::path resolve_links(const std::filesystem::path& path);

// Opens an existing regular file for reading and appending. Never blocks:
// a FIFO, a device or a socket at the path is refused with errno set to
// EINVAL (reported as NOT_REGULAR) before or after opening.
Fd open_existing_regular(const std::filesystem::path& path, bool& not_regular);
// Creates `path` as a new, empty file for reading and writing (fails with
// EEXIST if the name is taken).
Fd create_new(const std::filesystem::path& path, bool append);
// Opens a regular file for reading only, without following a final link
// (on POSIX; see resolve_links for Windows).
Fd open_for_reading(const std::filesystem::path& path);

// Gives `from` the second name `to`; fails with EEXIST if `to` exists, and
// with another errno where the file system has no hard links.
bool link_new(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames over an existing name in one step.
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames `from` over `to`, whose present version the caller holds open and
// locked as `held`. Where an open file cannot be renamed over (Windows),
// `held` is closed for the rename, so that `to` is unlocked for that moment
// (renaming_over_may_unlock), and opened and locked again should the rename
// fail; elsewhere `held` is left as it is.
bool rename_over_held(const std::filesystem::path& from, const std::filesystem::path& to, Fd& held);
// True where rename_over_held leaves the name unlocked for a moment.
bool renaming_over_may_unlock();
bool remove_name(const std::filesystem::path& path);

enum class Lock {
  Held,         // this descriptor holds the exclusive lock
  Busy,         // another open file holds it (only from try_lock)
  Unsupported,  // this file system or platform has no such lock
};
// Takes the exclusive advisory lock, waiting for it.
Lock lock(int fd);
// Takes the exclusive advisory lock only if nobody holds it.
Lock try_lock(int fd);

// The size of an open regular file, or -1.
FileSize size_of(int fd);
// True when the descriptor's file is still the one named `path` (not
// removed or replaced since it was opened).
bool still_named(int fd, const std::filesystem::path& path);
// Seconds since the file was last written, or -1.
double age_seconds(int fd);
// The byte at `offset`, or -1.
int byte_at(int fd, FileSize offset);
// The whole file from its start, up to `limit` bytes; false on a read error.
bool read_up_to(int fd, std::size_t limit, std::string& text);
// The file from `offset` on, up to `limit` bytes; false on a read error.
bool read_range(int fd, FileSize offset, std::size_t limit, std::string& text);
// One write call, retried on EINTR where that happens; the bytes written,
// or -1 on failure.
long long write_some(int fd, const void* data, std::size_t size);
// Writes everything, continuing after partial writes.
bool write_all(int fd, const std::string& text);
// Makes the file's data durable.
bool sync(int fd);
// Makes the folder's entries (a new or renamed name) durable; best effort.
void sync_folder(const std::filesystem::path& folder);
// Cuts the file back to `size` bytes.
void cut_back(int fd, FileSize size);

// A name no other running program picks: process id and random bits.
std::string unique_tag();

}  // namespace mirel::session_files
