// Drawing operations on SDL surfaces that SDL2 itself lacks: rounded fills
// and outlines with anti-aliased corners, a translucent full-surface layer,
// smooth down-scaling of pictures, and blitting with per-pixel alpha (text
// is rendered by senior_helpers.h).
//
// Every operation draws at once and keeps no state. Targets may be any
// 32-bit surface (in practice the window's XRGB8888 or an ARGB8888 picture);
// colours are converted with the surface's own format. Drawing stays inside
// the surface's clip rectangle. The drawing operations return false (with
// SDL_GetError set) when SDL refuses a step; callers that cannot do anything
// about a failed frame may ignore the result.
#pragma once

#include "sdl_handles.h"
#include "types.h"

#include <SDL.h>

#include <string>

namespace mirel {

// Blending rule shared by every translucent operation here. Each 8-bit
// channel of the destination d is mixed with the colour's channel c at
// alpha a (0..255) as
//     result = (c * a + d * (255 - a) + 127) / 255      (integer division)
// which is c*a/255 + d*(255-a)/255 rounded to the nearest integer (the exact
// quotient never ends in .5, so there are no ties). a = 0 leaves d, a = 255
// gives c. A destination alpha channel, if any, is mixed the same way with
// the colour's alpha taken as 255 (an opaque layer over it).
constexpr int blend_channel(int c, int d, int a) { return (c * a + d * (255 - a) + 127) / 255; }

// Fills `rect` (pixels x..x+w-1, y..y+h-1) with `color`. Plain SDL_FillRect
// with the colour mapped to the surface's format.
bool fill_rect(SDL_Surface* surface, const Rect& rect, Color color);

// Fills `rect` with its corners rounded at `radius` (clamped to 0..min(w,h)/2).
// The straight edges are pixel-exact; each corner pixel is blended with the
// colour at the fraction of its area that the corner's circle covers
// (computed analytically), so the arcs are anti-aliased.
bool fill_rounded_rect(SDL_Surface* surface, const Rect& rect, Color color, int radius);

// An outline whose outer edge is `rect` and which grows inwards by
// `thickness` pixels. Outer corners are rounded at `radius` (clamped as
// above), inner corners at max(0, radius - thickness); corner pixels are
// blended by their covered area, the straight parts are pixel-exact. The
// inside stays untouched. An outline as thick as half the rectangle fills it.
bool draw_rounded_outline(SDL_Surface* surface, const Rect& rect, Color color, int thickness, int radius);

// Diagonal stripes ("/") across `rect`: pixel (x, y) takes `color` when
// (x + y) mod `period` < `thickness`; the other pixels stay as they are.
// Marks a shape by its pattern rather than by its colour alone.
bool fill_hatched_rect(SDL_Surface* surface, const Rect& rect, Color color, int period, int thickness);

// Fills `rect` with `fill`, corners rounded at `radius`, then draws its
// outline in `border`, `border_width` pixels thick inside the rectangle's
// edge, with the same radius.
void draw_panel(SDL_Surface* screen, const Rect& rect, Color fill, Color border, int radius = 20, int border_width = 2);

// Blends one colour at `alpha` (clamped to 0..255) over the whole surface
// (its clip rectangle), by the rule of blend_channel. Alpha 0 leaves the
// surface as it is, alpha 255 paints the colour.
bool blend_layer(SDL_Surface* surface, Color color, int alpha);

// A smoothly filtered copy of `src` at w x h, as a new ARGB8888 surface with
// per-pixel alpha (blend mode BLEND). Shrinking averages the covered source
// area (box filter); enlarging interpolates linearly. Colours are filtered
// weighted by their alpha, so transparent pixels do not bleed their colour
// into the result, and a uniformly half-transparent picture stays
// half-transparent. Returns null for a null source, a size below 1 x 1 or
// a failed conversion.
SurfacePtr scale_smooth(SDL_Surface* src, int w, int h);

// Draws `image` with its top-left corner at (x, y), blended with its per-
// pixel alpha (SDL_BlitSurface with the image's blend mode, which is BLEND
// for text images, scaled pictures and any surface created with an alpha
// channel). A null image draws nothing and succeeds.
bool blit(SDL_Surface* dst, SDL_Surface* image, int x, int y);

// Draws `image` centred on `center`: left = x - width / 2 and
// top = y - height / 2, rounding down.
bool blit_centered(SDL_Surface* dst, SDL_Surface* image, Point center);

}  // namespace mirel
