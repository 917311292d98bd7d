// macOS's platform name; it needs no start-up adjustment. See
// platform_utils.h.
#include "platform_utils.h"

namespace mirel {

std::string get_platform() { return "macOS"; }

void setup_platform_environment() {}

// The terminal shows UTF-8 as it is.
void use_utf8_console() {}

}  // namespace mirel
