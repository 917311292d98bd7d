// Where a desktop program finds its resources and keeps its session files:
// an installed copy in its installation and the per-user data folder, a
// build-tree run in the source tree. See platform_utils.h.
#include "platform_utils.h"

#include "os_text.h"

#include <system_error>

namespace mirel {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> installed_base_of_running_program() {
  char* base = SDL_GetBasePath();
  if (!base) return std::nullopt;
  const fs::path executable_dir = path_from_utf8(base);
  SDL_free(base);
  return _installed_resource_base(executable_dir);
}

}  // namespace

bool is_installed_copy() { return installed_base_of_running_program().has_value(); }

fs::path default_resource_base() {
  if (auto installed = installed_base_of_running_program()) return *installed;
  return fs::path(MIREL_SOURCE_GAME_DIR);
}

std::filesystem::path default_log_dir() {
  if (is_installed_copy()) {
    // Never the installation: with no per-user data folder (SDL finds none
    // when neither XDG_DATA_HOME nor HOME is set) there is no folder, and
    // the rows wait in memory and are reported at exit.
    if (char* pref = SDL_GetPrefPath("mirel", "series_reasoning")) {
      std::filesystem::path dir(reinterpret_cast<const char8_t*>(pref));
      SDL_free(pref);
      return dir / "session_logs";
    }
    return {};
  }
#ifdef MIREL_SOURCE_SHARED_DIR
  // A build-tree run keeps them beside the shared components. A lone
  // executable copied away from its build tree (and from any installation)
  // has no such folder and uses the per-user data folder.
  const std::filesystem::path shared_dir(MIREL_SOURCE_SHARED_DIR);
  std::error_code ec;
  if (std::filesystem::is_directory(shared_dir, ec)) return shared_dir / "session_logs";
  if (char* pref = SDL_GetPrefPath("mirel", "series_reasoning")) {
    const std::filesystem::path dir = path_from_utf8(pref);
    SDL_free(pref);
    return dir / "session_logs";
  }
  return {};
#else
  return std::filesystem::path("session_logs");
#endif
}

}  // namespace mirel
