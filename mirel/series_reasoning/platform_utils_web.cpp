// The browser build's platform: its name, no start-up adjustments, and the
// folders of its virtual file system. See platform_utils.h.
#include "platform_utils.h"

namespace mirel {

std::string get_platform() { return "Emscripten"; }

void setup_platform_environment() {}

// Standard output and error go to the page's console, which shows UTF-8.
void use_utf8_console() {}

bool is_installed_copy() { return false; }

std::filesystem::path default_resource_base() {
  // The browser build packs the resources at the root of its virtual file
  // system, so they are found at /assets/...
  return std::filesystem::path("/");
}

std::filesystem::path default_log_dir() {
  // A folder the page mounts on persistent browser storage.
  return "/persistent/session_logs";
}

}  // namespace mirel
