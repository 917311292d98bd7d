// SDL for one entry point: the desktop entry, the browser entry and each test
// driver create one SdlRuntime before anything else touches SDL, and its end
// shuts SDL down, with the libraries started on top of it since (the
// desktop's font library, fonts.h), which register their own stop.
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
  // must not stop it). Throws NoDisplayError when SDL fell
  // back to a video driver that shows nothing.
  SdlRuntime();
  ~SdlRuntime();
  SdlRuntime(const SdlRuntime&) = delete;
  SdlRuntime& operator=(const SdlRuntime&) = delete;
};

// Runs `stop` when the SdlRuntime ends, before SDL itself stops (once per
// registration; a library registers again when it starts again).
void at_sdl_quit(void (*stop)());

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
