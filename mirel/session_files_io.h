// What each platform's session_files source gives the shared one: reading
// at an offset (retried on EINTR where that happens; -1 on failure) and the
// process id, for unique names; and what the POSIX source gives Linux's and
// macOS's (session_files_unix.cpp).
#pragma once

#include "session_files.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>

namespace mirel::session_files {

long long read_at(int fd, void* buffer, std::size_t size, FileSize offset);
long process_id();

// POSIX: open(2) with O_CLOEXEC and O_NOCTTY added, retried on EINTR; -1 on
// failure.
int open_retrying(const std::filesystem::path& path, int flags, mode_t mode = 0);

}  // namespace mirel::session_files
