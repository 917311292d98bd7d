// Where an installed copy keeps its resources on Linux and macOS. See
// platform_utils.h.
#include "platform_utils.h"

#include <system_error>

namespace mirel {

namespace fs = std::filesystem;

std::optional<fs::path> _installed_resource_base(const fs::path& executable_dir) {
  const fs::path data_dir = ((executable_dir / "..").lexically_normal() / MIREL_INSTALL_DATA_SUBDIR).lexically_normal();
  std::error_code ec;
  if (fs::is_directory(data_dir / "assets", ec)) return data_dir;
  return std::nullopt;
}

}  // namespace mirel
