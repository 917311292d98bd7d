#include "platform_utils.h"

#include "constants.h"
#include "os_text.h"
#include "sdl_runtime.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <cstdlib>
#include <system_error>
#include <tuple>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace mirel {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Platform name and start-up adjustments

std::string get_platform() {
#if defined(__EMSCRIPTEN__)
  return "Emscripten";
#elif defined(_WIN32)
  return "Windows";
#elif defined(__APPLE__)
  return "macOS";
#elif defined(__linux__)
  return "Linux";
#else
  return SDL_GetPlatform();
#endif
}

bool is_windows() {
#if defined(_WIN32) && !defined(__EMSCRIPTEN__)
  return true;
#else
  return false;
#endif
}

bool is_macos() {
#if defined(__APPLE__) && !defined(__EMSCRIPTEN__)
  return true;
#else
  return false;
#endif
}

bool is_linux() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  return true;
#else
  return false;
#endif
}

#if defined(_WIN32)
bool _declare_dpi_aware(const wchar_t* library) {
  // Looked up at run time: the call does not exist on every Windows version,
  // and the game must start either way.
  HMODULE module = LoadLibraryW(library);
  if (!module) return false;
  using SetProcessDpiAwareFn = BOOL(WINAPI*)();
  FARPROC proc = GetProcAddress(module, "SetProcessDPIAware");
  const bool declared = proc && reinterpret_cast<SetProcessDpiAwareFn>(reinterpret_cast<void*>(proc))() != FALSE;
  FreeLibrary(module);
  return declared;
}
#endif

void setup_platform_environment() {
#if defined(_WIN32)
  _declare_dpi_aware(L"user32.dll");  // a failure changes nothing
#elif defined(__linux__) && !defined(__EMSCRIPTEN__)
  // Only a default: a value the user set, even an empty one, stays.
  setenv("SDL_AUDIODRIVER", "pulseaudio", /*overwrite=*/0);
#endif
}

void use_utf8_console() {
#if defined(_WIN32)
  // Only a console decodes what is written with its output code page; a
  // file or pipe takes the UTF-8 bytes as they are.
  const auto is_console = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
  };
  if (!is_console(STD_OUTPUT_HANDLE) && !is_console(STD_ERROR_HANDLE)) return;
  // The code page belongs to the console, which outlives the program: the
  // one it had is put back at exit.
  static UINT previous = 0;
  previous = GetConsoleOutputCP();
  if (previous == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit([] { SetConsoleOutputCP(previous); });
  }
#endif
}

// ---------------------------------------------------------------------------
// Resources

std::optional<fs::path> _installed_resource_base(const fs::path& executable_dir) {
#if defined(_WIN32)
  // A Windows copy, installed or unzipped, keeps its resources beside the
  // executable (named without the trailing separator SDL reports).
  fs::path data_dir = executable_dir.lexically_normal();
  if (!data_dir.has_filename() && data_dir.has_relative_path()) data_dir = data_dir.parent_path();
#else
  const fs::path data_dir = ((executable_dir / "..").lexically_normal() / MIREL_INSTALL_DATA_SUBDIR).lexically_normal();
#endif
  std::error_code ec;
  if (fs::is_directory(data_dir / "assets", ec)) return data_dir;
  return std::nullopt;
}

namespace {

#if !defined(__EMSCRIPTEN__)
std::optional<fs::path> installed_base_of_running_program() {
  char* base = SDL_GetBasePath();
  if (!base) return std::nullopt;
  const fs::path executable_dir = path_from_utf8(base);
  SDL_free(base);
  return _installed_resource_base(executable_dir);
}
#endif

}  // namespace

bool is_installed_copy() {
#if defined(__EMSCRIPTEN__)
  return false;
#else
  return installed_base_of_running_program().has_value();
#endif
}

namespace {
std::optional<fs::path>& resource_base_override() {
  static std::optional<fs::path> base;
  return base;
}
}  // namespace

void set_resource_base_override(std::optional<fs::path> base) { resource_base_override() = std::move(base); }

fs::path resource_base() {
  if (const std::optional<fs::path>& forced = resource_base_override()) return *forced;
#if defined(__EMSCRIPTEN__)
  // The browser build packs the resources at the root of its virtual file
  // system, so they are found at /assets/...
  return fs::path("/");
#else
  if (auto installed = installed_base_of_running_program()) return *installed;
  return fs::path(MIREL_SOURCE_GAME_DIR);
#endif
}

fs::path get_resource_path(const fs::path& relative_path) { return resource_base() / relative_path; }

std::filesystem::path default_log_dir() {
#if defined(__EMSCRIPTEN__)
  // A folder the page mounts on persistent browser storage.
  return "/persistent/session_logs";
#else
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
#endif
}

// ---------------------------------------------------------------------------
// Pointer positions

namespace {

// Until the browser entry installs the page's reader there is no page.
std::optional<CanvasMetrics> no_canvas_metrics() { return std::nullopt; }

CanvasMetricsReader& canvas_metrics_reader() {
  static CanvasMetricsReader reader = no_canvas_metrics;
  return reader;
}

int scale_fraction(double fraction, int extent) {
  return static_cast<int>(_clamp(fraction, 0.0, 1.0) * extent);  // truncates toward zero
}

}  // namespace

void set_canvas_metrics_reader(CanvasMetricsReader reader) {
  canvas_metrics_reader() = reader ? std::move(reader) : CanvasMetricsReader(no_canvas_metrics);
}

std::optional<CanvasMetrics> _get_web_canvas_metrics() { return canvas_metrics_reader()(); }

double _clamp(double value, double minimum, double maximum) { return std::max(minimum, std::min(maximum, value)); }

std::optional<Point> _map_web_client_to_screen(SurfaceSize screen, double client_x, double client_y) {
  const std::optional<CanvasMetrics> metrics = _get_web_canvas_metrics();
  if (!metrics) return std::nullopt;
  const auto& m = *metrics;
  if (!m.width || !m.height || *m.width == 0 || *m.height == 0) return std::nullopt;
  // The page always sends left/top with width/height; without them the
  // canvas position is unknown and the press is not mapped this way.
  if (!m.left || !m.top) return std::nullopt;
  const double rel_x = (client_x - *m.left) / *m.width;
  const double rel_y = (client_y - *m.top) / *m.height;
  return Point{scale_fraction(rel_x, screen.width), scale_fraction(rel_y, screen.height)};
}

PictureFit fit_picture(SurfaceSize picture, SurfaceSize window) {
  if (window.width == picture.width && window.height == picture.height) {
    return {0, 0, picture.width, picture.height, true};
  }
  if (picture.width <= 0 || picture.height <= 0 || window.width <= 0 || window.height <= 0) {
    return {0, 0, 0, 0, false};
  }
  const double scale =
      std::min(static_cast<double>(window.width) / picture.width, static_cast<double>(window.height) / picture.height);
  const int w = std::clamp(static_cast<int>(picture.width * scale), 1, window.width);
  const int h = std::clamp(static_cast<int>(picture.height * scale), 1, window.height);
  return {floor_div(window.width - w, 2), floor_div(window.height - h, 2), w, h, false};
}

std::optional<Point> window_to_picture(Point pos, const PictureFit& fit, SurfaceSize picture) {
  if (fit.one_to_one) return pos;
  if (fit.w <= 0 || fit.h <= 0) return std::nullopt;
  if (!Rect{fit.x, fit.y, fit.w, fit.h}.contains(pos)) return std::nullopt;
  const auto map = [](int offset, int shown, int extent) {
    return std::min(extent - 1, static_cast<int>(static_cast<double>(offset) * extent / shown));
  };
  return Point{map(pos.x - fit.x, fit.w, picture.width), map(pos.y - fit.y, fit.h, picture.height)};
}

std::optional<Point> get_touch_pos(const SDL_Event& event, SurfaceSize screen, SurfaceSize window, bool web) {
  const PictureFit fit = web ? PictureFit{0, 0, screen.width, screen.height, true} : fit_picture(screen, window);
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return window_to_picture({event.button.x, event.button.y}, fit, screen);
    case SDL_MOUSEMOTION: return window_to_picture({event.motion.x, event.motion.y}, fit, screen);
    default: break;
  }

  // Finger events carry fractions 0..1 instead of a position.
  const bool is_finger = event.type == SDL_FINGERDOWN || event.type == SDL_FINGERUP || event.type == SDL_FINGERMOTION;
  const double fx = is_finger ? static_cast<double>(event.tfinger.x) : 0.0;
  const double fy = is_finger ? static_cast<double>(event.tfinger.y) : 0.0;

  if (web) {
    if (const std::optional<CanvasMetrics> metrics = _get_web_canvas_metrics()) {
      if (metrics->clientX && metrics->clientY) {
        if (auto pos = _map_web_client_to_screen(screen, *metrics->clientX, *metrics->clientY)) return pos;
      }
      // In the page the finger fractions are of the viewport, not the canvas.
      if (is_finger && metrics->viewportWidth && metrics->viewportHeight && *metrics->viewportWidth != 0 &&
          *metrics->viewportHeight != 0) {
        if (auto pos = _map_web_client_to_screen(screen, fx * *metrics->viewportWidth, fy * *metrics->viewportHeight)) {
          return pos;
        }
      }
    }
    if (is_finger) return Point{scale_fraction(fx, screen.width), scale_fraction(fy, screen.height)};
    return std::nullopt;
  }

  // On the desktop the fractions are of the window, which may be larger or
  // smaller than the picture it shows.
  if (is_finger) {
    return window_to_picture({scale_fraction(fx, window.width), scale_fraction(fy, window.height)}, fit, screen);
  }
  return std::nullopt;
}

std::optional<Point> get_touch_pos(const SDL_Event& event, SurfaceSize screen, bool web) {
  return get_touch_pos(event, screen, screen, web);
}

std::optional<Point> get_touch_pos(const SDL_Event& event, SDL_Surface* screen) {
  const SurfaceSize size = screen ? SurfaceSize{screen->w, screen->h} : SurfaceSize{};
  return get_touch_pos(event, size, IS_WEB_PLATFORM);
}

}  // namespace mirel
