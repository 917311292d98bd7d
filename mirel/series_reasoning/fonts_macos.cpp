// macOS's system fonts, read from its Fonts folders. See fonts.h.
#include "fonts.h"

#include "os_text.h"

namespace mirel {

std::vector<std::filesystem::path> system_font_directories() {
  std::vector<std::filesystem::path> dirs = {"/System/Library/Fonts", "/System/Library/Fonts/Supplemental",
                                             "/Library/Fonts"};
  if (auto home = environment_utf8("HOME")) dirs.push_back(path_from_utf8(*home) / "Library" / "Fonts");
  return dirs;
}

std::optional<SystemFontFile> _find_system_family(const std::string& wanted) {
  return _find_font_in_directories(wanted, system_font_directories());
}

}  // namespace mirel
