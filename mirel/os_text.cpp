// What every platform does alike with the system's text: paths from and to
// UTF-8. The environment is read in os_text_posix.cpp and os_text_windows.cpp.
#include "os_text.h"

namespace mirel {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace mirel
