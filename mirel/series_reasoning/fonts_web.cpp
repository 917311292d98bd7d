// The browser has no system fonts and maps no files. See fonts.h.
#include "fonts.h"

namespace mirel {

std::vector<std::filesystem::path> system_font_directories() { return {}; }

std::optional<SystemFontFile> _find_system_family(const std::string&) { return std::nullopt; }

std::optional<std::span<const unsigned char>> _mapped_font_file(const std::filesystem::path&) { return std::nullopt; }

}  // namespace mirel
