#include "surface_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

// The resizer is compiled here, privately (static functions): the ones this
// file does not call would otherwise warn as unused.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace mirel {

namespace {

bool fail(const char* message) {
  SDL_SetError("%s", message);
  return false;
}

// Keeps a surface locked for direct pixel access while it lives, when the
// surface needs locking at all.
class SurfaceLock {
 public:
  explicit SurfaceLock(SDL_Surface* surface) : surface_(surface) {
    if (SDL_MUSTLOCK(surface_)) {
      ok_ = SDL_LockSurface(surface_) == 0;
      locked_ = ok_;
    }
    if (ok_ && surface_->pixels == nullptr) ok_ = fail("surface has no pixels");
  }
  ~SurfaceLock() {
    if (locked_) SDL_UnlockSurface(surface_);
  }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;
  explicit operator bool() const { return ok_; }

 private:
  SDL_Surface* surface_;
  bool ok_ = true;
  bool locked_ = false;
};

// True when every channel of the format is one whole byte of a 32-bit pixel
// (ARGB8888, XRGB8888, ABGR8888, ...): such pixels blend byte by byte.
bool has_byte_channels(const SDL_PixelFormat* format) {
  if (format->BytesPerPixel != 4) return false;
  const auto whole_byte = [](Uint32 mask) {
    return mask == 0 || mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u;
  };
  return whole_byte(format->Rmask) && whole_byte(format->Gmask) && whole_byte(format->Bmask) &&
         whole_byte(format->Amask);
}

Uint32* pixel_row(SDL_Surface* surface, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                   static_cast<std::ptrdiff_t>(y) * surface->pitch);
}

// Writes single pixels of one colour at a coverage alpha, inside the clip
// rectangle. The surface must be locked and 32 bits per pixel.
class PixelPainter {
 public:
  PixelPainter(SDL_Surface* surface, Color color)
      : surface_(surface),
        color_(color),
        mapped_(SDL_MapRGBA(surface->format, static_cast<Uint8>(color.r), static_cast<Uint8>(color.g),
                            static_cast<Uint8>(color.b), 255)),
        bytes_(has_byte_channels(surface->format)) {
    SDL_GetClipRect(surface, &clip_);
  }

  void blend(int x, int y, int alpha) {
    if (alpha <= 0) return;
    if (x < clip_.x || y < clip_.y || x >= clip_.x + clip_.w || y >= clip_.y + clip_.h) return;
    Uint32& pixel = pixel_row(surface_, y)[x];
    if (alpha >= 255) {
      pixel = mapped_;
    } else if (bytes_) {
      Uint32 out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const int c = static_cast<int>((mapped_ >> shift) & 0xFFu);
        const int d = static_cast<int>((pixel >> shift) & 0xFFu);
        out |= static_cast<Uint32>(blend_channel(c, d, alpha)) << shift;
      }
      pixel = out;
    } else {
      Uint8 r, g, b, a;
      SDL_GetRGBA(pixel, surface_->format, &r, &g, &b, &a);
      pixel = SDL_MapRGBA(surface_->format, static_cast<Uint8>(blend_channel(color_.r, r, alpha)),
                          static_cast<Uint8>(blend_channel(color_.g, g, alpha)),
                          static_cast<Uint8>(blend_channel(color_.b, b, alpha)),
                          static_cast<Uint8>(blend_channel(255, a, alpha)));
    }
  }

 private:
  SDL_Surface* surface_;
  Color color_;
  Uint32 mapped_;
  bool bytes_;
  SDL_Rect clip_{};
};

// Antiderivative of sqrt(r^2 - x^2) for 0 <= x <= r.
double circle_integral(double x, double r) {
  x = std::clamp(x, 0.0, r);
  return 0.5 * (x * std::sqrt(std::max(0.0, r * r - x * x)) + r * r * std::asin(std::min(1.0, x / r)));
}

// Area of the box [a, b] x [c, d] (0 <= a < b, 0 <= c < d) inside the disc
// x^2 + y^2 <= r^2. The disc's top edge is g(x) = sqrt(r^2 - x^2): columns
// left of sqrt(r^2 - d^2) are fully covered, columns right of
// sqrt(r^2 - c^2) not at all, and in between g(x) - c of each column is.
double box_in_disc(double a, double b, double c, double d, double r) {
  if (a >= r || c >= r) return 0.0;
  const double full_until = d < r ? std::sqrt(r * r - d * d) : 0.0;
  const double none_from = std::sqrt(r * r - c * c);
  double area = 0.0;
  const double full_hi = std::min(b, full_until);
  if (full_hi > a) area += (d - c) * (full_hi - a);
  const double lo = std::max(a, full_until);
  const double hi = std::min(b, none_from);
  if (hi > lo) area += circle_integral(hi, r) - circle_integral(lo, r) - c * (hi - lo);
  return area;
}

// The fraction of the corner pixel at offset (i, j) from a rounded
// rectangle's extreme corner (0 <= i, j < r) that lies inside the shape. The
// corner's circle is centred r pixels in from both edges, so that pixel spans
// r-1-i .. r-i (and r-1-j .. r-j) from the centre.
double corner_coverage(int r, int i, int j) { return box_in_disc(r - 1 - i, r - i, r - 1 - j, r - j, r); }

Uint8 to_alpha(double coverage) { return static_cast<Uint8>(std::lround(std::clamp(coverage, 0.0, 1.0) * 255.0)); }

int clamp_radius(int radius, const Rect& rect) { return std::clamp(radius, 0, std::min(rect.w, rect.h) / 2); }

bool fill_span(SDL_Surface* surface, int x, int y, int w, int h, Uint32 mapped) {
  if (w <= 0 || h <= 0) return true;
  const SDL_Rect area{x, y, w, h};
  return SDL_FillRect(surface, &area, mapped) == 0;
}

Uint32 map_rgb(SDL_Surface* surface, Color color) {
  return SDL_MapRGB(surface->format, static_cast<Uint8>(color.r), static_cast<Uint8>(color.g),
                    static_cast<Uint8>(color.b));
}

// Blends an r x r table of corner alphas (row-major, offset (i, j) from the
// extreme corner) into all four corners of `rect`, mirrored.
bool paint_corners(SDL_Surface* surface, const Rect& rect, Color color, int r, const std::vector<Uint8>& alphas) {
  if (r <= 0) return true;
  if (surface->format->BytesPerPixel != 4) return fail("only 32-bit surfaces are supported");
  SurfaceLock lock(surface);
  if (!lock) return false;
  PixelPainter painter(surface, color);
  const int left = rect.x;
  const int right = rect.x + rect.w - 1;
  const int top = rect.y;
  const int bottom = rect.y + rect.h - 1;
  for (int j = 0; j < r; ++j) {
    for (int i = 0; i < r; ++i) {
      const int alpha = alphas[static_cast<std::size_t>(j) * r + i];
      if (alpha == 0) continue;
      painter.blend(left + i, top + j, alpha);
      painter.blend(right - i, top + j, alpha);
      painter.blend(left + i, bottom - j, alpha);
      painter.blend(right - i, bottom - j, alpha);
    }
  }
  return true;
}

}  // namespace

bool fill_rect(SDL_Surface* surface, const Rect& rect, Color color) {
  if (surface == nullptr) return fail("fill_rect: no surface");
  return fill_span(surface, rect.x, rect.y, rect.w, rect.h, map_rgb(surface, color));
}

bool fill_hatched_rect(SDL_Surface* surface, const Rect& rect, Color color, int period, int thickness) {
  if (surface == nullptr) return fail("fill_hatched_rect: no surface");
  if (period <= 0 || thickness <= 0) return true;
  const Uint32 mapped = map_rgb(surface, color);
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    // The first stripe that reaches into this row starts at or left of the
    // rectangle; each covers `thickness` pixels, clipped to the rectangle.
    const int phase = ((rect.x + y) % period + period) % period;
    for (int x = rect.x - phase; x < rect.x + rect.w; x += period) {
      const int from = std::max(x, rect.x);
      const int to = std::min(x + thickness, rect.x + rect.w);
      if (!fill_span(surface, from, y, to - from, 1, mapped)) return false;
    }
  }
  return true;
}

bool fill_rounded_rect(SDL_Surface* surface, const Rect& rect, Color color, int radius) {
  if (surface == nullptr) return fail("fill_rounded_rect: no surface");
  if (rect.w <= 0 || rect.h <= 0) return true;
  const int r = clamp_radius(radius, rect);
  const Uint32 mapped = map_rgb(surface, color);
  // The interior in three opaque spans: the full-width middle band, and the
  // top and bottom bands between the corner squares.
  if (!fill_span(surface, rect.x, rect.y + r, rect.w, rect.h - 2 * r, mapped) ||
      !fill_span(surface, rect.x + r, rect.y, rect.w - 2 * r, r, mapped) ||
      !fill_span(surface, rect.x + r, rect.y + rect.h - r, rect.w - 2 * r, r, mapped)) {
    return false;
  }
  std::vector<Uint8> alphas(static_cast<std::size_t>(r) * r);
  for (int j = 0; j < r; ++j) {
    for (int i = 0; i < r; ++i) alphas[static_cast<std::size_t>(j) * r + i] = to_alpha(corner_coverage(r, i, j));
  }
  return paint_corners(surface, rect, color, r, alphas);
}

bool draw_rounded_outline(SDL_Surface* surface, const Rect& rect, Color color, int thickness, int radius) {
  if (surface == nullptr) return fail("draw_rounded_outline: no surface");
  if (rect.w <= 0 || rect.h <= 0 || thickness <= 0) return true;
  if (2 * thickness >= rect.w || 2 * thickness >= rect.h) {
    return fill_rounded_rect(surface, rect, color, radius);
  }
  const int t = thickness;
  const int r = clamp_radius(radius, rect);
  const int inner_r = std::max(0, r - t);
  const Uint32 mapped = map_rgb(surface, color);
  // Four opaque bars between the corner squares.
  const int span_w = rect.w - 2 * r;
  const int span_h = rect.h - 2 * r;
  if (!fill_span(surface, rect.x + r, rect.y, span_w, t, mapped) ||
      !fill_span(surface, rect.x + r, rect.y + rect.h - t, span_w, t, mapped) ||
      !fill_span(surface, rect.x, rect.y + r, t, span_h, mapped) ||
      !fill_span(surface, rect.x + rect.w - t, rect.y + r, t, span_h, mapped)) {
    return false;
  }
  // In each corner square the band is the outer shape minus the inner one;
  // the inner rectangle starts t pixels in and has its own, concentric
  // corner circle (or a sharp corner when the radius is used up).
  std::vector<Uint8> alphas(static_cast<std::size_t>(r) * r);
  for (int j = 0; j < r; ++j) {
    for (int i = 0; i < r; ++i) {
      const double outer = corner_coverage(r, i, j);
      const int ii = i - t;
      const int jj = j - t;
      double inner = 0.0;
      if (ii >= 0 && jj >= 0) inner = (ii < inner_r && jj < inner_r) ? corner_coverage(inner_r, ii, jj) : 1.0;
      alphas[static_cast<std::size_t>(j) * r + i] = to_alpha(outer - inner);
    }
  }
  return paint_corners(surface, rect, color, r, alphas);
}

void draw_panel(SDL_Surface* screen, const Rect& rect, Color fill, Color border, int radius, int border_width) {
  fill_rounded_rect(screen, rect, fill, radius);
  draw_rounded_outline(screen, rect, border, border_width, radius);
}

bool blend_layer(SDL_Surface* surface, Color color, int alpha) {
  if (surface == nullptr) return fail("blend_layer: no surface");
  alpha = std::clamp(alpha, 0, 255);
  if (alpha == 0) return true;
  if (surface->format->BytesPerPixel != 4) return fail("blend_layer: only 32-bit surfaces are supported");
  SurfaceLock lock(surface);
  if (!lock) return false;
  SDL_Rect clip;
  SDL_GetClipRect(surface, &clip);

  if (has_byte_channels(surface->format)) {
    // One table per byte of the pixel: what each destination byte becomes.
    // Screens are mostly runs of one colour, so the last result is reused
    // while the pixels repeat.
    const Uint32 layer = SDL_MapRGBA(surface->format, static_cast<Uint8>(color.r), static_cast<Uint8>(color.g),
                                     static_cast<Uint8>(color.b), 255);
    std::array<std::array<Uint32, 256>, 4> table{};
    for (int k = 0; k < 4; ++k) {
      const int c = static_cast<int>((layer >> (8 * k)) & 0xFFu);
      for (int d = 0; d < 256; ++d) table[k][d] = static_cast<Uint32>(blend_channel(c, d, alpha)) << (8 * k);
    }
    const auto blended = [&table](Uint32 p) {
      return table[0][p & 0xFFu] | table[1][(p >> 8) & 0xFFu] | table[2][(p >> 16) & 0xFFu] | table[3][p >> 24];
    };
    Uint32 last_in = 0;
    Uint32 last_out = blended(0);
    for (int y = clip.y; y < clip.y + clip.h; ++y) {
      Uint32* row = pixel_row(surface, y) + clip.x;
      for (int x = 0; x < clip.w; ++x) {
        const Uint32 p = row[x];
        if (p != last_in) {
          last_in = p;
          last_out = blended(p);
        }
        row[x] = last_out;
      }
    }
    return true;
  }

  PixelPainter painter(surface, color);
  for (int y = clip.y; y < clip.y + clip.h; ++y) {
    for (int x = clip.x; x < clip.x + clip.w; ++x) painter.blend(x, y, alpha);
  }
  return true;
}

SurfacePtr scale_smooth(SDL_Surface* src, int w, int h) {
  if (src == nullptr || w < 1 || h < 1 || src->w < 1 || src->h < 1) {
    fail("scale_smooth: no picture or an empty size");
    return {};
  }
  SurfacePtr input(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0));
  if (!input) return {};
  SurfacePtr output(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!output) return {};
  {
    SurfaceLock in_lock(input.get());
    SurfaceLock out_lock(output.get());
    if (!in_lock || !out_lock) return {};
    // ARGB8888 is a packed 32-bit value: in memory its alpha byte comes last
    // on little-endian machines and first on big-endian ones.
    const int alpha_index = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 3 : 0;
    const auto filter_for = [](int from, int to) { return to < from ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE; };
    const int ok = stbir_resize(input->pixels, input->w, input->h, input->pitch, output->pixels, w, h, output->pitch,
                                STBIR_TYPE_UINT8, 4, alpha_index, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                                filter_for(input->w, w), filter_for(input->h, h), STBIR_COLORSPACE_LINEAR, nullptr);
    if (!ok) {
      fail("scale_smooth: resizing failed");
      return {};
    }
  }
  if (SDL_SetSurfaceBlendMode(output.get(), SDL_BLENDMODE_BLEND) != 0) return {};
  return output;
}

bool blit(SDL_Surface* dst, SDL_Surface* image, int x, int y) {
  if (image == nullptr) return true;
  if (dst == nullptr) return fail("blit: no target surface");
  SDL_Rect where{x, y, 0, 0};
  return SDL_BlitSurface(image, nullptr, dst, &where) == 0;
}

bool blit_centered(SDL_Surface* dst, SDL_Surface* image, Point center) {
  if (image == nullptr) return true;
  return blit(dst, image, center.x - floor_div(image->w, 2), center.y - floor_div(image->h, 2));
}

}  // namespace mirel
