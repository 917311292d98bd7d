// Linux's platform name and start-up adjustment. See platform_utils.h.
#include "platform_utils.h"

#include <cstdlib>

namespace mirel {

std::string get_platform() { return "Linux"; }

void setup_platform_environment() {
  // Only a default: a value the user set, even an empty one, stays.
  setenv("SDL_AUDIODRIVER", "pulseaudio", /*overwrite=*/0);
}

// The terminal shows UTF-8 as it is.
void use_utf8_console() {}

}  // namespace mirel
