// The browser build's answers for what its in-memory file system lacks: no
// lock and no hard link between tabs, nothing to make durable (the page
// keeps the file in browser storage). See session_files.h.
#include "session_files.h"

#include <cerrno>

namespace mirel::session_files {

namespace fs = std::filesystem;

bool journals_supported() { return false; }

bool link_new(const fs::path&, const fs::path&) {
  errno = ENOTSUP;
  return false;
}

Lock lock(int) { return Lock::Unsupported; }
Lock try_lock(int) { return Lock::Unsupported; }

void sync_folder(const fs::path&) {}

}  // namespace mirel::session_files
