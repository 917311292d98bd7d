// Drawing helpers shared by the game family's desktop screens: text
// rendered as an image, a button (on a panel of surface_draw.h),
// and word-wrapped text centred in a rectangle with the greedy word wrap
// beneath it. All stateless; every call measures,
// wraps and renders anew.
#pragma once

#include "sdl_handles.h"
#include "surface_draw.h"
#include "types.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <string_view>
#include <vector>

namespace mirel {

// `text` rendered anti-aliased as one line in `color`, an ARGB8888 image
// with per-pixel alpha. Null for empty text (which has nothing to show) or
// when rendering fails.
SurfacePtr render_text(TTF_Font* font, const std::string& text, Color color);

// A panel (radius 18, border 3) with `label` rendered as one line and centred
// on the rectangle's centre, never clipped. An empty label leaves the bare
// panel.
void draw_button(SDL_Surface* screen, const Rect& rect, const std::string& label, TTF_Font* font, Color fill,
                 Color border, Color text_color);

// Greedy word wrap: words are split at runs of any whitespace (line breaks
// count as spaces); a word joins the current line when the line, a space
// and the word measure at most `max_width` pixels, otherwise it starts a new
// line. A word wider than `max_width` takes a line of its own. Always at
// least one line: empty or blank text gives one empty line.
std::vector<std::string> wrap_text(const std::string& text, TTF_Font* font, int max_width);

// Wraps `text` to the width of `rect` and draws the lines with a step of the
// font's line spacing plus `line_gap`, the block centred vertically (its top
// never above the rectangle's top). Each line is centred on the rectangle's
// centre x, or starts at its left edge when `align` is "left". Nothing is
// clipped.
void draw_wrapped_text(SDL_Surface* screen, const std::string& text, TTF_Font* font, Color color, const Rect& rect,
                       int line_gap = 8, std::string_view align = "center");

}  // namespace mirel
