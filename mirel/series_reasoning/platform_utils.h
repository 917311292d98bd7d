// The thin layer over the platform: platform name, start-up adjustments,
// resource paths and data folders, and pointer positions
// (including the browser page's client coordinates mapped onto the canvas).
//
// What all platforms share is in platform_utils.cpp; each platform's own
// answers are in platform_utils_linux.cpp, _macos.cpp, _windows.cpp and
// _web.cpp, with those the desktop programs share in _desktop.cpp and those
// of Linux and macOS in _unix.cpp (CMakeLists.txt picks them).
#pragma once

#include "sdl_handles.h"
#include "types.h"

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mirel {

std::string get_platform();  // "Windows", "macOS", "Linux", or the platform's own identifier
bool is_windows();
bool is_macos();
bool is_linux();

// DPI awareness on Windows; SDL_AUDIODRIVER=pulseaudio on Linux when unset.
void setup_platform_environment();
// Windows only: calls SetProcessDPIAware of `library` (user32.dll) if it
// has one; true when the call was made and succeeded.
bool _declare_dpi_aware(const wchar_t* library);
// On Windows, when standard output or error is a console, makes the console
// show UTF-8 (the banner's Hangul) until the program ends; elsewhere nothing.
void use_utf8_console();

// The directory the game's own files (fonts, pictures) are resolved from.
std::filesystem::path resource_base();
// The platform's answer to resource_base() when no override is set: the
// installation of an installed copy, else the source tree; the root of the
// virtual file system in the browser.
std::filesystem::path default_resource_base();
// Makes resource_base() answer `base` instead of looking it up, so tests can
// put pictures somewhere other than the source tree; nullopt undoes it.
void set_resource_base_override(std::optional<std::filesystem::path> base);
// True when the running program is an installed copy (on Windows also an
// unzipped one) rather than a build-tree run.
bool is_installed_copy();
// The data directory of an installed copy whose executable lives in
// `executable_dir`, if that directory holds the game's assets: on Windows
// the executable's own folder, on Linux and macOS <prefix>/bin ->
// <prefix>/share/series-reasoning. The browser build has no installation.
std::optional<std::filesystem::path> _installed_resource_base(const std::filesystem::path& executable_dir);
std::filesystem::path get_resource_path(const std::filesystem::path& relative_path);

// The executable's name, for messages on standard error.
inline constexpr const char* PROGRAM_NAME = "series_reasoning";

// Where this game keeps its session files: session_logs beside the shared
// components in a build-tree run, the per-user data folder for an installed
// copy (empty, meaning none, when there is no such folder), a folder on
// persistent storage in the browser.
std::filesystem::path default_log_dir();

// The browser page's canvas metrics (client pixels); any field may be absent.
struct CanvasMetrics {
  std::optional<double> left, top, width, height;
  std::optional<double> clientX, clientY;
  std::optional<double> viewportWidth, viewportHeight;
};
// Reads the page's metrics object; none on the desktop or when unreadable.
// The browser entry installs the page's reader (web_bridge.h); tests install
// a fake; an empty reader restores the default, which finds no page.
using CanvasMetricsReader = std::function<std::optional<CanvasMetrics>()>;
void set_canvas_metrics_reader(CanvasMetricsReader reader);
std::optional<CanvasMetrics> _get_web_canvas_metrics();

double _clamp(double value, double minimum, double maximum);

// The screen size the mapping works in (the game's drawing surface).
struct SurfaceSize {
  int width = 0;
  int height = 0;
};

std::optional<Point> _map_web_client_to_screen(SurfaceSize screen, double client_x, double client_y);

// Where the game's picture (its drawing surface) sits in a window of another
// size: scaled by min(window w / picture w, window h / picture h), its
// aspect ratio kept, sizes truncated, centred (offsets halved rounding down).
// A window of the picture's own size holds it 1:1 at (0, 0).
struct PictureFit {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool one_to_one = true;
  friend bool operator==(const PictureFit&, const PictureFit&) = default;
};
PictureFit fit_picture(SurfaceSize picture, SurfaceSize window);
// A window position in picture coordinates; none in the margin around a
// scaled picture. A 1:1 picture passes positions through unchanged.
std::optional<Point> window_to_picture(Point window_pos, const PictureFit& fit, SurfaceSize picture);

// The screen position of a mouse-button or finger press, or none.
// On the desktop, mouse positions are window positions and finger positions
// are fractions of the window; both are mapped through the picture's place
// in `window`. `web` selects the browser rules (the canvas is the picture).
std::optional<Point> get_touch_pos(const SDL_Event& event, SurfaceSize screen, SurfaceSize window, bool web);
// The same for a window of the screen's own size; with a surface, its size
// and this build's rules.
std::optional<Point> get_touch_pos(const SDL_Event& event, SurfaceSize screen, bool web);
std::optional<Point> get_touch_pos(const SDL_Event& event, SDL_Surface* screen);

}  // namespace mirel
