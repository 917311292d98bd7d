// What each platform's session_files source gives the shared one: reading
// at an offset, one write call (both retried on EINTR where that happens;
// -1 on failure) and the process id, for unique names.
#pragma once

#include "session_files.h"

#include <cstddef>

namespace mirel::session_files {

long long read_at(int fd, void* buffer, std::size_t size, FileSize offset);
long long write_some(int fd, const void* data, std::size_t size);
long process_id();

}  // namespace mirel::session_files
