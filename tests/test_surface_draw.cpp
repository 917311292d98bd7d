// Rounded fills and outlines, the focus ring, the translucent layer and smooth
// scaling, checked by probing pixels of window-like surfaces.
#include "keyboard_nav.h"
#include "surface_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace mirel {
namespace {

// Each channel differs from the fill and border colours tested against it, {200, 40, 90} and {20,
// 120, 200}, so blended_between has to find a real blend in all three channels of an arc pixel.
constexpr Color kBackground{249, 249, 253};
// Red is only one step from kBackground's (250 against 249), so no integer lies strictly between
// them and blended_between can't be used with this pair; the ring tests compare for equal or not
// equal instead.
constexpr Color kAccent{250, 191, 96};

// Only 32-bit formats may be passed, because raw_pixel reads each pixel as one Uint32.
SurfacePtr make_surface(int w, int h, Color fill, Uint32 format = SDL_PIXELFORMAT_XRGB8888) {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
  if (!s) ADD_FAILURE() << SDL_GetError();
  EXPECT_TRUE(fill_rect(s.get(), {0, 0, w, h}, fill));
  return s;
}

// The pitch counts bytes, so the row offset is added to a byte pointer before the cast, and x then
// counts whole 32-bit pixels. Bounds are not checked: x and y must lie inside the surface.
Uint32 raw_pixel(SDL_Surface* s, int x, int y) {
  return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
}

// Decoding through the surface's own format lets one expected Color serve every channel order;
// alpha is dropped, so tests that care about it use alpha_at or rgba_at.
Color rgb_at(SDL_Surface* s, int x, int y) {
  Uint8 r, g, b;
  SDL_GetRGB(raw_pixel(s, x, y), s->format, &r, &g, &b);
  return {r, g, b};
}

// For a format without an alpha channel SDL reports 255, so an opaque expectation holds there too.
int alpha_at(SDL_Surface* s, int x, int y) {
  Uint8 r, g, b, a;
  SDL_GetRGBA(raw_pixel(s, x, y), s->format, &r, &g, &b, &a);
  return a;
}

// The ends may come in either order. Equal ends give false for every v, since nothing lies
// strictly between them.
bool strictly_between(int v, int a, int b) { return (a < b) ? (a < v && v < b) : (b < v && v < a); }

// True when every channel that differs between `a` and `b` lies strictly
// between them: a partially covered, blended pixel.
bool blended_between(Color v, Color a, Color b) {
  const int va[] = {v.r, v.g, v.b}, aa[] = {a.r, a.g, a.b}, ba[] = {b.r, b.g, b.b};
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    // A channel that is the same at both ends must keep that value; a blend has no way to move it.
    if (aa[k] == ba[k]) {
      if (va[k] != aa[k]) return false;
    } else {
      if (!strictly_between(va[k], aa[k], ba[k])) return false;
      any = true;
    }
  }
  // Stays false when a and b are the same colour, as no blend could be told apart from either of
  // them.
  return any;
}

// Painted area in pixels of a white drawing on black: the sum of the red
// channel as a fraction of full coverage.
double painted_area(SDL_Surface* s) {
  // A fully white pixel adds 1 and a half-covered one about 0.5. One channel is enough because
  // white on black keeps all three equal.
  double sum = 0;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) sum += rgb_at(s, x, y).r / 255.0;
  }
  return sum;
}

// Area of a w x h rectangle with corners rounded at r.
double rounded_area(int w, int h, int r) { return double(w) * h - (4.0 - std::numbers::pi) * r * r; }

// The size is taken from a, so b must be at least as large, and both need the same format because
// raw values are compared, unused bits included. It stops at the first difference to log one
// failure rather than thousands.
bool same_pixels(SDL_Surface* a, SDL_Surface* b) {
  for (int y = 0; y < a->h; ++y) {
    for (int x = 0; x < a->w; ++x) {
      if (raw_pixel(a, x, y) != raw_pixel(b, x, y)) {
        ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
        return false;
      }
    }
  }
  return true;
}

// The parameter is the pixel format; the test body runs once for each format in the instantiation
// below.
class FillRoundedRect : public ::testing::TestWithParam<Uint32> {};

TEST_P(FillRoundedRect, EdgesExactCornersOpenArcBlended) {
  const Color fill{200, 40, 90};
  auto s = make_surface(100, 80, kBackground, GetParam());
  const Rect r{10, 20, 60, 40};  // x 10..69, y 20..59
  ASSERT_TRUE(fill_rounded_rect(s.get(), r, fill, 10));

  // Straight edges at mid-height and mid-width: exactly in and out.
  EXPECT_EQ(rgb_at(s.get(), 10, 40), fill);
  // The last covered column is 10 + 60 - 1 = 69, so 70 must still be background; in the same way
  // the last row is 20 + 40 - 1 = 59.
  EXPECT_EQ(rgb_at(s.get(), 69, 40), fill);
  EXPECT_EQ(rgb_at(s.get(), 9, 40), kBackground);
  EXPECT_EQ(rgb_at(s.get(), 70, 40), kBackground);
  EXPECT_EQ(rgb_at(s.get(), 40, 20), fill);
  EXPECT_EQ(rgb_at(s.get(), 40, 59), fill);
  EXPECT_EQ(rgb_at(s.get(), 40, 19), kBackground);
  EXPECT_EQ(rgb_at(s.get(), 40, 60), kBackground);
  // Where the arcs meet the straight edges, and the interior.
  EXPECT_EQ(rgb_at(s.get(), 20, 20), fill);
  // The top left corner square spans x 10..19 and y 20..29, so this is the first pixel of the
  // straight left edge below it.
  EXPECT_EQ(rgb_at(s.get(), 10, 30), fill);
  EXPECT_EQ(rgb_at(s.get(), 40, 40), fill);
  // The innermost pixel of the corner square touches the arc's centre (20, 30) and is therefore
  // fully covered.
  EXPECT_EQ(rgb_at(s.get(), 19, 29), fill);

  // The four extreme corner pixels stay untouched; the pixels the arc
  // crosses at 45 degrees are partial blends, the same in every corner.
  for (const auto& [cx, cy] : std::vector<std::pair<int, int>>{{10, 20}, {69, 20}, {10, 59}, {69, 59}}) {
    EXPECT_EQ(rgb_at(s.get(), cx, cy), kBackground) << cx << "," << cy;
  }
  // Measured from the arc's centre (20, 30), this pixel's near corner is 7 * sqrt(2) = 9.90 away
  // and its far corner 11.31, so the radius of 10 passes through it.
  const Color arc = rgb_at(s.get(), 12, 22);
  EXPECT_TRUE(blended_between(arc, kBackground, fill)) << int(arc.r) << " " << arc.g << " " << arc.b;
  // Mirrored positions: 10 + 69 - 12 = 67 across and 20 + 59 - 22 = 57 down. Exact equality
  // requires all four corners to get the same coverage.
  EXPECT_EQ(rgb_at(s.get(), 67, 22), arc);
  EXPECT_EQ(rgb_at(s.get(), 12, 57), arc);
  EXPECT_EQ(rgb_at(s.get(), 67, 57), arc);
  // Blending an arc pixel onto an opaque surface must not thin its alpha, which would show in the
  // two formats that store one.
  EXPECT_EQ(alpha_at(s.get(), 12, 22), 255);
}

// ABGR swaps red and blue relative to ARGB, so code that assumes a fixed channel order fails on
// one of them; XRGB covers a surface with no alpha.
INSTANTIATE_TEST_SUITE_P(WindowAndPictureFormats, FillRoundedRect,
                         ::testing::Values(SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_PIXELFORMAT_ABGR8888));

TEST(FillRoundedRectCoverage, PaintedAreaMatchesTheShape) {
  struct Case {
    Rect rect;
    int radius;
    double area;
  };
  // Each rounded corner loses r*r - pi*r*r/4, in all (4 - pi)*r*r. The first case gives 2400 -
  // 85.84 = 2314.16. For the 20 x 20 square at radius 10 the same sum gives 400 - 85.84 = 314.16,
  // the disc's pi * 100. A zero or negative radius means sharp corners.
  const Case cases[] = {
      {{5, 5, 60, 40}, 10, rounded_area(60, 40, 10)},
      {{6, 7, 31, 21}, 10, rounded_area(31, 21, 10)},
      {{5, 5, 20, 20}, 50, std::numbers::pi * 100},  // radius clamped to 10: a disc
      {{5, 5, 30, 10}, 0, 300},
      {{5, 5, 30, 10}, -3, 300},
  };
  for (const Case& c : cases) {
    auto s = make_surface(80, 60, {0, 0, 0});
    ASSERT_TRUE(fill_rounded_rect(s.get(), c.rect, {255, 255, 255}, c.radius));
    // The tolerance is one pixel for the whole shape, so rounding errors of the partly covered
    // pixels may not add up to more than that.
    EXPECT_NEAR(painted_area(s.get()), c.area, 1.0) << c.rect.w << "x" << c.rect.h << " r" << c.radius;
  }
}

TEST(FillRoundedRectCoverage, TranslucentCornersOnATransparentPicture) {
  auto s = make_surface(40, 40, {0, 0, 0}, SDL_PIXELFORMAT_ARGB8888);
  // Writes raw zero bits, which clears the alpha as well as the colour, whatever make_surface left
  // there.
  ASSERT_EQ(SDL_FillRect(s.get(), nullptr, 0), 0);  // fully transparent
  ASSERT_TRUE(fill_rounded_rect(s.get(), {0, 0, 40, 40}, {10, 20, 30}, 12));
  EXPECT_EQ(alpha_at(s.get(), 0, 0), 0);
  EXPECT_EQ(alpha_at(s.get(), 20, 20), 255);
  // With the arc's centre at (12, 12), the pixel's corners are 11.31 and 12.73 away, on either
  // side of the radius 12. On an empty picture its partial coverage has to end up in the alpha.
  EXPECT_TRUE(strictly_between(alpha_at(s.get(), 3, 3), 0, 255));
}

TEST(FillRoundedRectCoverage, StaysInsideTheClipRectangle) {
  auto s = make_surface(50, 50, kBackground);
  // The shape spans -10..59 both ways and covers the whole 50 x 50 surface, rounded corners
  // included, so only the clip can keep x 25 and beyond in the background colour.
  const SDL_Rect clip{0, 0, 25, 50};
  ASSERT_EQ(SDL_SetClipRect(s.get(), &clip), SDL_TRUE);
  ASSERT_TRUE(fill_rounded_rect(s.get(), {-10, -10, 70, 70}, {0, 0, 0}, 20));
  // This 3-pixel band lies entirely off the surface, and drawing it must still report success.
  ASSERT_TRUE(draw_rounded_outline(s.get(), {-10, -10, 70, 70}, {0, 0, 0}, 3, 20));
  EXPECT_EQ(rgb_at(s.get(), 24, 25), (Color{0, 0, 0}));
  EXPECT_EQ(rgb_at(s.get(), 25, 25), kBackground);
  EXPECT_EQ(rgb_at(s.get(), 49, 49), kBackground);
}

TEST(DrawRoundedOutline, BandGrowsInwardsAndLeavesTheInside) {
  const Color border{20, 120, 200};
  for (Uint32 format : {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888}) {
    auto s = make_surface(100, 80, kBackground, format);
    ASSERT_TRUE(draw_rounded_outline(s.get(), {10, 10, 80, 60}, border, 4, 12));  // x 10..89, y 10..69
    // The band takes 4 pixels inwards from each side: x 10..13 and 86..89. The next line probes
    // the neighbours on both sides of each band.
    for (int x : {10, 13, 86, 89}) EXPECT_EQ(rgb_at(s.get(), x, 40), border) << x;
    for (int x : {9, 14, 85, 90}) EXPECT_EQ(rgb_at(s.get(), x, 40), kBackground) << x;
    for (int y : {10, 13, 66, 69}) EXPECT_EQ(rgb_at(s.get(), 50, y), border) << y;
    for (int y : {9, 14, 65, 70}) EXPECT_EQ(rgb_at(s.get(), 50, y), kBackground) << y;
    EXPECT_EQ(rgb_at(s.get(), 50, 40), kBackground);
    // Rounded: the extreme corner stays open, the arc is blended.
    EXPECT_EQ(rgb_at(s.get(), 10, 10), kBackground);
    EXPECT_EQ(rgb_at(s.get(), 89, 69), kBackground);
    // The outer arc's centre is (22, 22); the pixel reaches from 11.31 to 12.73 away from it, so
    // the radius 12 crosses it, while the inner radius of 8 is well clear.
    EXPECT_TRUE(blended_between(rgb_at(s.get(), 13, 13), kBackground, border));  // 45 degrees
  }
}

TEST(DrawRoundedOutline, PaintedAreaIsTheBandBetweenTwoRoundedShapes) {
  struct Case {
    Rect rect;
    int thickness;
    int radius;
    double area;
  };
  // The area is the outer shape less the inner one, which is smaller by the thickness on every
  // side. First case: 4676.39 - 3689.06 = 987.33. At thickness 6 the inner rectangle is 70 - 12 =
  // 58 by 50 - 12 = 38. Thickness 0 paints nothing and still returns true.
  const Case cases[] = {
      // Inner corners rounded at radius - thickness.
      {{4, 4, 80, 60}, 4, 12, rounded_area(80, 60, 12) - rounded_area(72, 52, 8)},
      {{4, 4, 70, 50}, 2, 20, rounded_area(70, 50, 20) - rounded_area(66, 46, 18)},
      // Radius used up by the thickness: the inner corners are sharp.
      {{4, 4, 70, 50}, 6, 4, rounded_area(70, 50, 4) - 58.0 * 38.0},
      {{4, 4, 70, 50}, 3, 0, 70.0 * 50 - 64.0 * 44},
      // As thick as half the height: the whole shape is filled.
      {{4, 4, 70, 40}, 20, 10, rounded_area(70, 40, 10)},
      {{4, 4, 70, 40}, 0, 10, 0},
  };
  for (const Case& c : cases) {
    auto s = make_surface(90, 70, {0, 0, 0});
    ASSERT_TRUE(draw_rounded_outline(s.get(), c.rect, {255, 255, 255}, c.thickness, c.radius));
    EXPECT_NEAR(painted_area(s.get()), c.area, 1.0) << "thickness " << c.thickness << " radius " << c.radius;
  }
}

TEST(DrawRectFocus, RingAroundTheFirstOptionAt1440x900) {
  auto s = make_surface(1440, 900, kBackground);
  const Rect button{160, 436, 548, 126};
  draw_rect_focus(s.get(), button, kAccent);  // ring (154, 430, 560, 138), radius 18, 4 thick
  // The middle row, 499, is far from the rounded corners, so the probes across it meet only the
  // straight sides; x 434 = 154 + 280 does the same for the top and bottom.
  const int mid_y = 430 + 69;
  for (int x : {154, 157, 710, 713}) EXPECT_EQ(rgb_at(s.get(), x, mid_y), kAccent) << x;
  for (int x : {153, 158, 709, 714}) EXPECT_NE(rgb_at(s.get(), x, mid_y), kAccent) << x;
  for (int y : {430, 433, 564, 567}) EXPECT_EQ(rgb_at(s.get(), 434, y), kAccent) << y;
  for (int y : {429, 434, 563, 568}) EXPECT_NE(rgb_at(s.get(), 434, y), kAccent) << y;
  // The button stays visible through the ring; the corners are rounded.
  EXPECT_EQ(rgb_at(s.get(), 434, 499), kBackground);
  // This point is 12 pixels in from the ring's corner on both axes. It lies under 9 pixels from
  // the arc's centre (172, 448), inside the band's inner radius of 18 - 4 = 14.
  EXPECT_EQ(rgb_at(s.get(), 166, 442), kBackground);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{154, 430}, {713, 430}, {154, 567}, {713, 567}}) {
    EXPECT_NE(rgb_at(s.get(), x, y), kAccent) << x << "," << y;
  }
}

TEST(DrawRectFocus, RingRectangleAndRadius) {
  struct Case {
    Rect button;
    int padding, width, radius;
    Rect ring;
    int ring_radius;
  };
  // The ring is the button grown by the padding on each side: 40 - 6 = 34 and 100 + 12 = 112. The
  // radius is held to half the ring's shorter side, 22 / 2 = 11 in the second case, and raised to
  // 8 when a smaller one is asked for.
  const Case cases[] = {
      {{40, 40, 100, 60}, 6, 4, 18, {34, 34, 112, 72}, 18},
      {{40, 40, 30, 10}, 6, 4, 18, {34, 34, 42, 22}, 11},  // half the ring's height
      {{40, 40, 100, 60}, 6, 4, 2, {34, 34, 112, 72}, 8},  // never below 8
      {{40, 40, 100, 60}, 3, 2, 30, {37, 37, 106, 66}, 30},
  };
  for (const Case& c : cases) {
    auto drawn = make_surface(200, 150, kBackground);
    auto expected = make_surface(200, 150, kBackground);
    draw_rect_focus(drawn.get(), c.button, kAccent, c.padding, c.width, c.radius);
    // The expected picture comes from draw_rounded_outline with a ring worked out by hand, so this
    // test pins down only the rectangle and radius; the band's own shape is checked by the outline
    // tests.
    ASSERT_TRUE(draw_rounded_outline(expected.get(), c.ring, kAccent, c.width, c.ring_radius));
    EXPECT_TRUE(same_pixels(drawn.get(), expected.get())) << "button " << c.button.w << "x" << c.button.h;
  }
}

TEST(BlendLayer, RoundsEachChannelToTheNearest) {
  // result = (c*a + d*(255-a) + 127) / 255, worked by hand.
  struct Case {
    Color layer;
    int alpha;
    Color dst;
    Color expected;
  };
  // The added 127 turns the truncating division into rounding: for black at 128 over 100, (100*127
  // + 127) / 255 = 50.3 gives 50, where plain truncation of 49.80 would give 49.
  const Case cases[] = {
      // White at 215 over the background: 215 + 249*40/255 = 254.06; 215 + 253*40/255 = 254.69.
      {{255, 255, 255}, 215, kBackground, {254, 254, 255}},
      // White at 225: 225 + 249*30/255 = 254.29; 225 + 253*30/255 = 254.76.
      {{255, 255, 255}, 225, kBackground, {254, 254, 255}},
      // Black at 128: 100*127/255 = 49.80, 101*127/255 = 50.30, 255*127/255 = 127.
      {{0, 0, 0}, 128, {100, 101, 255}, {50, 50, 127}},
      {{10, 20, 30}, 0, {200, 100, 50}, {200, 100, 50}},
      {{10, 20, 30}, 255, {200, 100, 50}, {10, 20, 30}},
      {{10, 20, 30}, -20, {200, 100, 50}, {200, 100, 50}},  // clamped to 0
      {{10, 20, 30}, 400, {200, 100, 50}, {10, 20, 30}},    // clamped to 255
  };
  // BGRA keeps its alpha in the lowest byte, unlike ARGB, so the position of the alpha can't be
  // assumed.
  for (Uint32 format : {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGRA8888}) {
    for (const Case& c : cases) {
      // Neither side is a multiple of 2, so a blend that works on pixels in groups must also
      // finish the remainder; the probes include the last column, 36, and the last row, 22.
      auto s = make_surface(37, 23, c.dst, format);
      ASSERT_TRUE(blend_layer(s.get(), c.layer, c.alpha));
      for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {36, 0}, {18, 11}, {0, 22}, {36, 22}}) {
        EXPECT_EQ(rgb_at(s.get(), x, y), c.expected)
            << SDL_GetPixelFormatName(format) << " alpha " << c.alpha << " at " << x << "," << y;
      }
    }
  }
}

TEST(BlendLayer, TransparentDestinationGainsTheLayersAlpha) {
  auto s = make_surface(4, 4, {0, 0, 0}, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_EQ(SDL_FillRect(s.get(), nullptr, 0), 0);
  ASSERT_TRUE(blend_layer(s.get(), {255, 255, 255}, 215));
  EXPECT_EQ(alpha_at(s.get(), 2, 2), 215);  // (255*215 + 127) / 255
}

TEST(BlendLayer, HonoursPitchAndClipRectangle) {
  // A surface over a caller's buffer with padding after every row.
  constexpr int kW = 5, kH = 3, kPitchPixels = 8;
  // Each row holds 8 stored pixels, of which 5 belong to the surface. SDL uses this memory without
  // copying or freeing it, so the buffer is declared before the surface and outlives it.
  std::vector<Uint32> buffer(kPitchPixels * kH, 0x00102030u);
  SurfacePtr s(
      SDL_CreateRGBSurfaceWithFormatFrom(buffer.data(), kW, kH, 32, kPitchPixels * 4, SDL_PIXELFORMAT_XRGB8888));
  ASSERT_TRUE(s) << SDL_GetError();
  ASSERT_TRUE(blend_layer(s.get(), {255, 255, 255}, 255));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kPitchPixels; ++x) {
      // The top byte is masked off because XRGB gives it no meaning. Columns 5..7 are padding and
      // must keep their old value.
      EXPECT_EQ(buffer[y * kPitchPixels + x] & 0xFFFFFFu, x < kW ? 0xFFFFFFu : 0x102030u) << x << "," << y;
    }
  }

  auto clipped = make_surface(10, 10, kBackground);
  // Covers x 2..5 and y 3..7. The probes take its first and last pixels, then the nearest ones
  // outside on the left, right and bottom.
  const SDL_Rect clip{2, 3, 4, 5};
  ASSERT_EQ(SDL_SetClipRect(clipped.get(), &clip), SDL_TRUE);
  ASSERT_TRUE(blend_layer(clipped.get(), {0, 0, 0}, 255));
  EXPECT_EQ(rgb_at(clipped.get(), 2, 3), (Color{0, 0, 0}));
  EXPECT_EQ(rgb_at(clipped.get(), 5, 7), (Color{0, 0, 0}));
  EXPECT_EQ(rgb_at(clipped.get(), 1, 3), kBackground);
  EXPECT_EQ(rgb_at(clipped.get(), 6, 7), kBackground);
  EXPECT_EQ(rgb_at(clipped.get(), 5, 8), kBackground);
}

TEST(BlendLayer, RejectsMissingSurface) { EXPECT_FALSE(blend_layer(nullptr, {0, 0, 0}, 100)); }

// Builds an ARGB picture by calling colour_at(x, y), which returns four values in the order r, g,
// b, a. They are stored directly, without blending, so the alpha arrives as given. The result is
// null if SDL can't create the surface, which callers check.
SurfacePtr picture(int w, int h, auto colour_at) {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!s) return s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto [r, g, b, a] = colour_at(x, y);
      reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] =
          SDL_MapRGBA(s->format, Uint8(r), Uint8(g), Uint8(b), Uint8(a));
    }
  }
  return s;
}

// The members are int so that lambdas can brace-initialise them from computed ints, which would be
// a narrowing error with Uint8.
struct Rgba {
  int r, g, b, a;
};

Rgba rgba_at(SDL_Surface* s, int x, int y) {
  Uint8 r, g, b, a;
  SDL_GetRGBA(raw_pixel(s, x, y), s->format, &r, &g, &b, &a);
  return {r, g, b, a};
}

TEST(ScaleSmooth, KeepsPerPixelAlphaAndFormat) {
  auto src = picture(1000, 10, [](int, int) { return Rgba{30, 60, 90, 128}; });
  ASSERT_TRUE(src);
  // The width shrinks by 1000 / 256, about 3.9, so output pixels do not line up with whole source
  // pixels; a uniform source must come through unchanged all the same, within one step of
  // rounding.
  auto out = scale_smooth(src.get(), 256, 2);
  ASSERT_TRUE(out) << SDL_GetError();
  EXPECT_EQ(out->w, 256);
  EXPECT_EQ(out->h, 2);
  EXPECT_EQ(out->format->format, SDL_PIXELFORMAT_ARGB8888);
  SDL_BlendMode mode;
  ASSERT_EQ(SDL_GetSurfaceBlendMode(out.get(), &mode), 0);
  // With this mode a later SDL blit of the scaled picture uses its alpha instead of overwriting
  // the target.
  EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {128, 1}, {255, 1}}) {
    const Rgba p = rgba_at(out.get(), x, y);
    EXPECT_NEAR(p.a, 128, 1);
    EXPECT_NEAR(p.r, 30, 1);
    EXPECT_NEAR(p.g, 60, 1);
    EXPECT_NEAR(p.b, 90, 1);
  }
}

TEST(ScaleSmooth, AveragesInsteadOfPicking) {
  auto checker = picture(64, 64, [](int x, int y) {
    const int v = (x + y) % 2 ? 255 : 0;
    return Rgba{v, v, v, 255};
  });
  ASSERT_TRUE(checker);
  // Each output pixel stands for a 4 x 4 block with 8 white and 8 black pixels, a mean of 127.5.
  // Picking single source pixels would give 0 or 255.
  auto out = scale_smooth(checker.get(), 16, 16);
  ASSERT_TRUE(out);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Rgba p = rgba_at(out.get(), x, y);
      EXPECT_NEAR(p.r, 127.5, 2.0) << x << "," << y;
      EXPECT_EQ(p.a, 255);
    }
  }
}

TEST(ScaleSmooth, TransparentPixelsLendNoColour) {
  // Opaque red beside fully transparent green: the average is half-opaque red.
  auto src = picture(2, 1, [](int x, int) { return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 0}; });
  ASSERT_TRUE(src);
  auto out = scale_smooth(src.get(), 1, 1);
  ASSERT_TRUE(out);
  const Rgba p = rgba_at(out.get(), 0, 0);
  // Alpha averages to (255 + 0) / 2 = 127.5. Colours have to be weighted by alpha: red stays at
  // 255 and green near 0, where a plain average would give about 127 for both.
  EXPECT_NEAR(p.a, 128, 1);
  EXPECT_NEAR(p.r, 255, 1);
  EXPECT_LE(p.g, 1);
}

TEST(ScaleSmooth, OpaqueWindowFormatSourcesAndBadArguments) {
  auto xrgb = make_surface(40, 20, {10, 200, 30});
  auto out = scale_smooth(xrgb.get(), 10, 5);
  ASSERT_TRUE(out);
  const Rgba p = rgba_at(out.get(), 4, 2);
  // The source has no alpha channel, so the result must come out fully opaque.
  EXPECT_EQ(p.a, 255);
  EXPECT_EQ(p.g, 200);
  // Enlarging a uniform picture keeps it uniform.
  auto up = scale_smooth(xrgb.get(), 80, 50);
  ASSERT_TRUE(up);
  // The far corner is where sampling past the source's edge would show as a changed colour.
  EXPECT_EQ(rgb_at(up.get(), 79, 49), (Color{10, 200, 30}));

  // A missing source or a size that is not positive yields an empty pointer.
  EXPECT_FALSE(scale_smooth(nullptr, 10, 10));
  EXPECT_FALSE(scale_smooth(xrgb.get(), 0, 10));
  EXPECT_FALSE(scale_smooth(xrgb.get(), 10, -1));
}

TEST(Blit, PerPixelAlphaAndCentring) {
  auto dst = make_surface(30, 30, {0, 0, 0});
  auto img = picture(4, 3, [](int x, int) { return x == 0 ? Rgba{255, 255, 255, 0} : Rgba{255, 255, 255, 255}; });
  ASSERT_TRUE(img);
  // The offset is the centre less half the size in integer division: 10 - 4/2 = 8 and 10 - 3/2 =
  // 9. The picture therefore covers x 8..11 and y 9..11, and the last three probes sit just
  // outside it.
  ASSERT_TRUE(blit_centered(dst.get(), img.get(), {10, 10}));  // left 8, top 9
  EXPECT_EQ(rgb_at(dst.get(), 8, 9), (Color{0, 0, 0}));        // transparent column
  EXPECT_EQ(rgb_at(dst.get(), 9, 9), (Color{255, 255, 255}));
  EXPECT_EQ(rgb_at(dst.get(), 11, 11), (Color{255, 255, 255}));
  EXPECT_EQ(rgb_at(dst.get(), 12, 11), (Color{0, 0, 0}));
  EXPECT_EQ(rgb_at(dst.get(), 11, 12), (Color{0, 0, 0}));
  EXPECT_EQ(rgb_at(dst.get(), 11, 8), (Color{0, 0, 0}));

  // A negative centre rounds down: a 3 x 3 picture at (-1, -1) covers x -2..0.
  auto dot = picture(3, 3, [](int, int) { return Rgba{9, 9, 9, 255}; });
  ASSERT_TRUE(blit_centered(dst.get(), dot.get(), {-1, -1}));
  // Only the picture's last pixel falls on the surface; the rest is cut off at the top and left
  // edges.
  EXPECT_EQ(rgb_at(dst.get(), 0, 0), (Color{9, 9, 9}));
  EXPECT_EQ(rgb_at(dst.get(), 1, 0), (Color{0, 0, 0}));

  // A missing picture counts as nothing to draw and succeeds, unlike the missing surface that
  // blend_layer rejects.
  EXPECT_TRUE(blit(dst.get(), nullptr, 0, 0));
}

}  // namespace
}  // namespace mirel
