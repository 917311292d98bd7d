// Plain geometry and colour types shared by every module of the game family.
// Rect follows the screen's integer pixel grid: containment includes the left
// and top edges and excludes the right and bottom ones.
#pragma once

#include <cstdint>
#include <optional>

namespace mirel {

// Integer division rounding towards negative infinity.
constexpr int floor_div(int a, int b) {
  const int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Color {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  constexpr int left() const { return x; }
  constexpr int top() const { return y; }
  constexpr int right() const { return x + w; }
  constexpr int bottom() const { return y + h; }
  constexpr int centerx() const { return x + floor_div(w, 2); }
  constexpr int centery() const { return y + floor_div(h, 2); }
  constexpr Point center() const { return {centerx(), centery()}; }
  constexpr Point topleft() const { return {x, y}; }

  // Grows (or, with negative deltas, shrinks) about the centre; each side
  // moves by half the delta.
  constexpr Rect inflated(int dw, int dh) const { return {x - floor_div(dw, 2), y - floor_div(dh, 2), w + dw, h + dh}; }
  constexpr bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }

  static constexpr Rect centered_at(Point c, int w, int h) {
    return {c.x - floor_div(w, 2), c.y - floor_div(h, 2), w, h};
  }
  static constexpr Rect midtop_at(Point p, int w, int h) { return {p.x - floor_div(w, 2), p.y, w, h}; }
  static constexpr Rect topleft_at(Point p, int w, int h) { return {p.x, p.y, w, h}; }
  static constexpr Rect topright_at(Point p, int w, int h) { return {p.x - w, p.y, w, h}; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace mirel
