// The session log's locks, hard links and durable folders on Linux and
// macOS: flock, link and fsync of the folder. See session_files.h.
#include "session_files.h"
#include "session_files_io.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mirel::session_files {

namespace fs = std::filesystem;

bool journals_supported() { return true; }

bool link_new(const fs::path& from, const fs::path& to) { return ::link(from.c_str(), to.c_str()) == 0; }

namespace {
Lock flock_with(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return Lock::Held;
  if (errno == EWOULDBLOCK) return Lock::Busy;
  return Lock::Unsupported;  // ENOLCK, EOPNOTSUPP: a file system without locks
}
}  // namespace

Lock lock(int fd) { return flock_with(fd, LOCK_EX); }
Lock try_lock(int fd) { return flock_with(fd, LOCK_EX | LOCK_NB); }

void sync_folder(const fs::path& folder) {
  const Fd fd(open_retrying(folder.empty() ? fs::path(".") : folder, O_RDONLY | O_DIRECTORY));
  if (fd) ::fsync(fd.get());
}

}  // namespace mirel::session_files
