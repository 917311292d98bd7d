// The system's text on POSIX systems: the environment's bytes as they are.
// See os_text.h.
#include "os_text.h"

#include <cstdlib>

namespace mirel {

std::optional<std::string> environment_utf8(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

}  // namespace mirel
