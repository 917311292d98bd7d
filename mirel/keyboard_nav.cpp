/*
 * Picks the next focused rectangle for an arrow key by comparing rectangle centres, and draws the
 * outline around the focused one. The move runs in two passes: the first scores the rectangles
 * lying strictly in the key's direction, and the second, used when there are none, settles on the
 * edge the key points to. No state is kept between calls; the caller holds the index and passes it
 * in each time.
 */
#include "keyboard_nav.h"

#include "surface_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace mirel {

namespace {

Point _rect_center(const Rect& r) { return r.center(); }

// The comparisons are strict, so a rectangle whose centre is level with the origin on the key's
// axis is no candidate.
bool _direction_matches(NavKey key, int dx, int dy) {
  switch (key) {
    case NavKey::Left: return dx < 0;
    case NavKey::Right: return dx > 0;
    case NavKey::Up: return dy < 0;
    case NavKey::Down: return dy > 0;
  }
  return false;
}

// The sign is turned so that a rectangle passing _direction_matches has a positive distance here,
// and smaller means nearer for all four keys.
int _primary_delta(NavKey key, int dx, int dy) {
  switch (key) {
    case NavKey::Left: return -dx;
    case NavKey::Right: return dx;
    case NavKey::Up: return -dy;
    case NavKey::Down: return dy;
  }
  return 0;
}

int _secondary_delta(NavKey key, int dx, int dy) {
  return (key == NavKey::Left || key == NavKey::Right) ? std::abs(dy) : std::abs(dx);
}

bool horizontal(NavKey key) { return key == NavKey::Left || key == NavKey::Right; }

// The extreme centre value along the key's axis when nothing lies that way:
// Left and Up want the smallest, Right and Down the largest.
int axis_value(NavKey key, Point c) { return horizontal(key) ? c.x : c.y; }
bool more_extreme(NavKey key, int a, int b) { return (key == NavKey::Left || key == NavKey::Up) ? a < b : a > b; }

}  // namespace

int move_rect_focus(const std::vector<Rect>& rects, int current_index, NavKey key) {
  // With no rectangles the 0 is no valid index, so the caller must not use it to look one up.
  if (rects.empty()) return 0;
  const int count = static_cast<int>(rects.size());
  if (current_index < 0 || current_index >= count) current_index = 0;
  const Point origin = _rect_center(rects[current_index]);

  using Score = std::tuple<int, int, double, int>;
  bool found = false;
  Score best{};
  for (int i = 0; i < count; ++i) {
    if (i == current_index) continue;
    const Point c = _rect_center(rects[i]);
    const int dx = c.x - origin.x;
    const int dy = c.y - origin.y;
    if (!_direction_matches(key, dx, dy)) continue;
    // Tuples compare left to right: distance along the key's axis decides first, then the offset
    // across it, and the lowest index settles a full tie. Pressing Right from (100, 100), a centre
    // at (150, 300) scores 50, 200 and beats one at (160, 100) with 60, 0, although the latter is
    // straight ahead.
    const Score score{_primary_delta(key, dx, dy), _secondary_delta(key, dx, dy),
                      std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy), i};
    if (!found || score < best) {
      best = score;
      found = true;
    }
  }
  if (found) return std::get<3>(best);

  // Nothing lies that way: among the rectangles at the extreme, the one
  // nearest on the cross axis (lowest index on a tie).
  int extreme = axis_value(key, _rect_center(rects[0]));
  for (const Rect& r : rects) {
    const int v = axis_value(key, _rect_center(r));
    if (more_extreme(key, v, extreme)) extreme = v;
  }
  // The current rectangle takes part here too. It lies at the extreme itself with cross distance
  // 0, so the focus stays put unless a lower index shares its centre.
  int chosen = -1;
  int chosen_distance = std::numeric_limits<int>::max();
  for (int i = 0; i < count; ++i) {
    const Point c = _rect_center(rects[i]);
    if (axis_value(key, c) != extreme) continue;
    const int distance = horizontal(key) ? std::abs(c.y - origin.y) : std::abs(c.x - origin.x);
    if (distance < chosen_distance) {
      chosen = i;
      chosen_distance = distance;
    }
  }
  return chosen;
}

void draw_rect_focus(SDL_Surface* screen, const Rect& rect, Color color, int padding, int width, int radius) {
  const Rect ring = rect.inflated(2 * padding, 2 * padding);
  // The floor of 8 is applied last and wins over the halves. With the defaults, a 100 by 20
  // rectangle gives a 112 by 32 ring and a corner of min(18, 56, 16) = 16.
  const int corner = std::max(8, std::min({radius, floor_div(ring.w, 2), floor_div(ring.h, 2)}));
  draw_rounded_outline(screen, ring, color, width, corner);
}

}  // namespace mirel
