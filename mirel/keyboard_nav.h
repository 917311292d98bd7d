// Keyboard focus for the answer buttons: where an arrow key moves the focus,
// decided from the rectangles' geometry alone, and the ring that shows it.
#pragma once

#include "types.h"

#include <SDL.h>

#include <vector>

namespace mirel {

enum class NavKey { Left, Right, Up, Down };

// The index the focus moves to from `current_index` (an out-of-range index
// counts as 0). At an edge the focus stays; there is no wrap-around.
int move_rect_focus(const std::vector<Rect>& rects, int current_index, NavKey key);

// The focus ring: an outline `width` pixels thick whose outer edge is `rect`
// grown by `padding` on every side, corners rounded at
// max(8, min(radius, ring width / 2, ring height / 2)). The inside stays open.
void draw_rect_focus(SDL_Surface* screen, const Rect& rect, Color color, int padding = 6, int width = 4,
                     int radius = 18);

}  // namespace mirel
