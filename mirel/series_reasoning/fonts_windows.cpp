// Windows's system fonts, read from the shell's font folders. Font files
// are opened by name here (no mapping). See fonts.h.
#include "fonts.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace mirel {

namespace fs = std::filesystem;

namespace {

// A known folder of the shell (such as FOLDERID_Fonts), or none.
std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<fs::path> result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) result = fs::path(path);
  CoTaskMemFree(path);
  return result;
}

}  // namespace

std::vector<fs::path> system_font_directories() {
  std::vector<fs::path> dirs;
  // The fonts installed for every user, then those a user installed for
  // themselves (Windows 10 1809 and later keep them in the user's local
  // application data).
  if (auto fonts = known_folder(FOLDERID_Fonts)) {
    dirs.push_back(*fonts);
  } else {
    wchar_t windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH) dirs.push_back(fs::path(windows) / "Fonts");
  }
  if (auto local = known_folder(FOLDERID_LocalAppData)) dirs.push_back(*local / "Microsoft" / "Windows" / "Fonts");
  return dirs;
}

std::optional<SystemFontFile> _find_system_family(const std::string& wanted) {
  const std::vector<fs::path> dirs = system_font_directories();
  if (dirs.empty()) return std::nullopt;
  return _find_font_in_directories(wanted, dirs);
}

std::optional<std::span<const unsigned char>> _mapped_font_file(const fs::path&) { return std::nullopt; }

}  // namespace mirel
