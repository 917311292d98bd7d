// What every platform does alike: the platform tests, the resource paths
// over the platform's own base, and pointer positions. The rest is in
// platform_utils_<platform>.cpp (see platform_utils.h).
#include "platform_utils.h"

#include "platform.h"

#include <algorithm>
#include <utility>

namespace mirel {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Platform name

bool is_windows() { return get_platform() == "Windows"; }
bool is_macos() { return get_platform() == "macOS"; }
bool is_linux() { return get_platform() == "Linux"; }

// ---------------------------------------------------------------------------
// Resources

namespace {
std::optional<fs::path>& resource_base_override() {
  static std::optional<fs::path> base;
  return base;
}
}  // namespace

void set_resource_base_override(std::optional<fs::path> base) { resource_base_override() = std::move(base); }

fs::path resource_base() {
  if (const std::optional<fs::path>& forced = resource_base_override()) return *forced;
  return default_resource_base();
}

fs::path get_resource_path(const fs::path& relative_path) { return resource_base() / relative_path; }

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
