// Font files mapped into memory on Linux and macOS. See fonts.h.
#include "fonts.h"

#include <map>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirel {

namespace fs = std::filesystem;

std::optional<std::span<const unsigned char>> _mapped_font_file(const fs::path& path) {
  static std::map<fs::path, std::span<const unsigned char>> mappings;
  if (const auto it = mappings.find(path); it != mappings.end()) return it->second;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  void* data = MAP_FAILED;
  // mmap refuses a length of zero, so an empty file leaves data at MAP_FAILED and gives none.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    // The mapping outlives the descriptor closed below, and nothing here unmaps it, so the span
    // stays valid for the whole run.
    data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (data == MAP_FAILED) return std::nullopt;
  const std::span<const unsigned char> bytes(static_cast<const unsigned char*>(data),
                                             static_cast<std::size_t>(info.st_size));
  // Only successes are remembered; a file that failed is tried again on the next call.
  mappings.emplace(path, bytes);
  return bytes;
}

}  // namespace mirel
