// SDL and SDL_ttf for one entry point: the desktop entry, the browser entry
// and each test driver create one SdlRuntime before anything else touches
// SDL, and its end shuts both libraries down. Nothing else in the program
// starts or stops them.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace mirel {

// SDL found no display to show the game on (see missing_display_reason).
class NoDisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SdlRuntime {
 public:
  // Starts video, events and timers (required: a failure throws
  // std::runtime_error with SDL's reason), the other subsystems where they
  // can start (the game plays no sound, so a machine without a sound server
  // must not stop it), and SDL_ttf. Throws NoDisplayError when SDL fell
  // back to a video driver that shows nothing.
  SdlRuntime();
  ~SdlRuntime();
  SdlRuntime(const SdlRuntime&) = delete;
  SdlRuntime& operator=(const SdlRuntime&) = delete;
};

// Starts SDL_ttf unless it is running. Font loading calls it so that a font
// never fails for want of the library (tools and tests load fonts without a
// game); an SdlRuntime's end stops the library again.
void ensure_font_library();

// Why the video driver SDL chose shows nothing, or none when it shows the
// game. SDL picks its off-screen or dummy driver by itself when no display
// is reachable; that is only right when SDL_VIDEODRIVER (`requested`, a
// comma-separated list or null) asked for it.
std::optional<std::string> missing_display_reason(const char* chosen_driver, const char* requested);

struct DesktopSize {
  int width = 0;
  int height = 0;
};
// The first display's desktop size. Asked when the program loads, before any
// SdlRuntime exists: SDL's video then starts for this one question and stops
// again at once.
std::optional<DesktopSize> probe_desktop_size();

}  // namespace mirel
