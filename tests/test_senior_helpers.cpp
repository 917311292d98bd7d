// Panels, buttons and word-wrapped text, drawn with the compiled-in font.
#include "fonts.h"
#include "platform_utils.h"
#include "senior_helpers.h"
#include "surface_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mirel {
namespace {

constexpr Color kWhite{255, 255, 255};
constexpr Color kBlack{0, 0, 0};
constexpr Color kFill{237, 238, 250};
constexpr Color kBorder{120, 130, 200};

FontPtr open_font(int size) {
  const auto data = default_font_data();
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (rw == nullptr) return nullptr;
  return FontPtr(TTF_OpenFontRW(rw, 1, size));
}

class SeniorHelpers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    font_ = open_font(40).release();
    ASSERT_NE(font_, nullptr) << TTF_GetError();
    // A size whose line spacing is 60 pixels, for the worked example.
    for (int size = 20; size <= 80 && spaced_60_ == nullptr; ++size) {
      FontPtr f = open_font(size);
      if (f && TTF_FontLineSkip(f.get()) == 60) spaced_60_ = f.release();
    }
  }
  static void TearDownTestSuite() {
    FontPtr(font_).reset();
    FontPtr(spaced_60_).reset();
    font_ = spaced_60_ = nullptr;
    TTF_Quit();
  }

  static int width(const std::string& text, TTF_Font* font = font_) {
    int w = 0, h = 0;
    EXPECT_EQ(TTF_SizeUTF8(font, text.c_str(), &w, &h), 0);
    return w;
  }

  static SurfacePtr surface(int w = 600, int h = 400) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888));
    EXPECT_TRUE(s) << SDL_GetError();
    EXPECT_TRUE(fill_rect(s.get(), {0, 0, w, h}, kWhite));
    return s;
  }

  // The expected picture: each line rendered alone and blended at its
  // top-left corner.
  static SurfacePtr composed(TTF_Font* font, const std::vector<std::pair<std::string, Point>>& lines) {
    SurfacePtr s = surface();
    for (const auto& [text, at] : lines) {
      SurfacePtr image = render_text(font, text, kBlack);
      EXPECT_TRUE(image) << text;
      EXPECT_TRUE(blit(s.get(), image.get(), at.x, at.y));
    }
    return s;
  }

  static int image_width(TTF_Font* font, const std::string& text) {
    SurfacePtr image = render_text(font, text, kBlack);
    return image ? image->w : -1;
  }

  static inline TTF_Font* font_ = nullptr;
  static inline TTF_Font* spaced_60_ = nullptr;
};

Color rgb_at(SDL_Surface* s, int x, int y) {
  Uint8 r, g, b;
  SDL_GetRGB(reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x], s->format, &r, &g,
             &b);
  return {r, g, b};
}

::testing::AssertionResult same_pixels(SDL_Surface* a, SDL_Surface* b) {
  for (int y = 0; y < a->h; ++y) {
    for (int x = 0; x < a->w; ++x) {
      if (rgb_at(a, x, y) != rgb_at(b, x, y)) {
        return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

bool all_white(SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      if (rgb_at(s, x, y) != kWhite) return false;
    }
  }
  return true;
}

using Lines = std::vector<std::string>;

TEST_F(SeniorHelpers, WrapTextCases) {
  struct Case {
    std::string text;
    int max_width;
    Lines expected;
  };
  const int pair = width("alpha beta");
  const Case cases[] = {
      // A candidate exactly as wide as the limit still fits.
      {"alpha beta", pair, {"alpha beta"}},
      {"alpha beta", pair - 1, {"alpha", "beta"}},
      // Line breaks, tabs and runs of whitespace all count as one space.
      {"alpha\nbeta", pair, {"alpha beta"}},
      {"alpha\r\n\tbeta", pair, {"alpha beta"}},
      {"   alpha     beta  \n", pair, {"alpha beta"}},
      {"alpha\u3000beta", pair, {"alpha beta"}},  // ideographic space
      {"alpha\u00a0beta", pair, {"alpha beta"}},  // no-break space
      // Greedy: the first line takes as many words as fit.
      {"aa bb cc", width("aa bb"), {"aa bb", "cc"}},
      // An over-long word is never split: it takes a line of its own.
      {"a extraordinarily b", width("a b"), {"a", "extraordinarily", "b"}},
      {"extraordinarily", 10, {"extraordinarily"}},
      {"\xEC\xA0\x84\xEC\xB2\xB4 \xEC\xA0\x90\xEC\x88\x98",
       100000,
       {"\xEC\xA0\x84\xEC\xB2\xB4 \xEC\xA0\x90\xEC\x88\x98"}},
      // Nothing to show: one empty line.
      {"", 500, {""}},
      {" \t\n  ", 500, {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_text(c.text, font_, c.max_width), c.expected) << "text: " << c.text << " max " << c.max_width;
  }
}

TEST_F(SeniorHelpers, WrappedTextWorkedExample) {
  ASSERT_NE(spaced_60_, nullptr) << "no size of the default font has a line spacing of 60";
  // Two lines, spacing 60 + gap 8, in a rectangle 224 high: tops at +48 and +116.
  const Rect rect{100, 50, width("alpha beta", spaced_60_) - 1, 224};
  ASSERT_EQ(wrap_text("alpha beta", spaced_60_, rect.w), (Lines{"alpha", "beta"}));
  SurfacePtr drawn = surface();
  draw_wrapped_text(drawn.get(), "alpha beta", spaced_60_, kBlack, rect);
  const int cx = rect.centerx();
  SurfacePtr expected = composed(spaced_60_, {{"alpha", {cx - image_width(spaced_60_, "alpha") / 2, 98}},
                                              {"beta", {cx - image_width(spaced_60_, "beta") / 2, 166}}});
  EXPECT_TRUE(same_pixels(drawn.get(), expected.get()));

  // Left alignment puts every line at the rectangle's left edge.
  SurfacePtr left = surface();
  draw_wrapped_text(left.get(), "alpha beta", spaced_60_, kBlack, rect, 8, "left");
  EXPECT_TRUE(same_pixels(left.get(), composed(spaced_60_, {{"alpha", {100, 98}}, {"beta", {100, 166}}}).get()));
}

TEST_F(SeniorHelpers, WrappedTextVerticalPlacement) {
  ASSERT_NE(spaced_60_, nullptr);
  const int w = width("alpha beta", spaced_60_) - 1;  // two lines: block 128 high
  struct Case {
    int rect_h;
    int line_gap;
    int first_top;  // offset from the rectangle's top
    int step;
  };
  const Case cases[] = {
      {225, 8, 48, 68},                    // (225 - 128) / 2 rounds down
      {128, 8, 0, 68},  {127, 8, 0, 68},   // a block taller than the rectangle starts at its top edge
      {40, 8, 0, 68},   {200, 0, 40, 60},  // block 120 high without a gap
  };
  for (const Case& c : cases) {
    const Rect rect{80, 30, w, c.rect_h};
    SurfacePtr drawn = surface();
    draw_wrapped_text(drawn.get(), "alpha beta", spaced_60_, kBlack, rect, c.line_gap, "left");
    SurfacePtr expected =
        composed(spaced_60_, {{"alpha", {80, 30 + c.first_top}}, {"beta", {80, 30 + c.first_top + c.step}}});
    EXPECT_TRUE(same_pixels(drawn.get(), expected.get())) << "rect height " << c.rect_h << " gap " << c.line_gap;
  }
}

TEST_F(SeniorHelpers, WrappedTextOverlongWordAndEmptyText) {
  ASSERT_NE(spaced_60_, nullptr);
  // One word wider than the rectangle: centred, sticking out on both sides;
  // one line (60 high) centred in 100 pixels.
  const Rect narrow{250, 40, 20, 100};
  SurfacePtr drawn = surface();
  draw_wrapped_text(drawn.get(), "extraordinarily", spaced_60_, kBlack, narrow);
  const int w = image_width(spaced_60_, "extraordinarily");
  ASSERT_GT(w, 2 * narrow.w);
  EXPECT_TRUE(same_pixels(drawn.get(), composed(spaced_60_, {{"extraordinarily", {260 - w / 2, 60}}}).get()));

  for (const char* blank : {"", "   ", "\n"}) {
    SurfacePtr s = surface();
    draw_wrapped_text(s.get(), blank, font_, kBlack, {10, 10, 300, 200});
    EXPECT_TRUE(all_white(s.get())) << '"' << blank << '"';
  }
}

TEST_F(SeniorHelpers, PanelFillAndInwardBorder) {
  SurfacePtr s = surface();
  const Rect r{20, 30, 200, 100};          // x 20..219, y 30..129
  draw_panel(s.get(), r, kFill, kBorder);  // radius 20, border 2
  EXPECT_EQ(rgb_at(s.get(), 20, 80), kBorder);
  EXPECT_EQ(rgb_at(s.get(), 21, 80), kBorder);
  EXPECT_EQ(rgb_at(s.get(), 22, 80), kFill);
  EXPECT_EQ(rgb_at(s.get(), 19, 80), kWhite);
  EXPECT_EQ(rgb_at(s.get(), 219, 80), kBorder);
  EXPECT_EQ(rgb_at(s.get(), 220, 80), kWhite);
  EXPECT_EQ(rgb_at(s.get(), 120, 31), kBorder);
  EXPECT_EQ(rgb_at(s.get(), 120, 32), kFill);
  EXPECT_EQ(rgb_at(s.get(), 120, 128), kBorder);
  EXPECT_EQ(rgb_at(s.get(), 120, 127), kFill);
  EXPECT_EQ(rgb_at(s.get(), 20, 30), kWhite);  // rounded corner
  // The arc at radius 20 reaches the edge only at the corner square's end.
  EXPECT_EQ(rgb_at(s.get(), 20, 50), kBorder);
  EXPECT_EQ(rgb_at(s.get(), 20, 36), kWhite);
}

TEST_F(SeniorHelpers, ButtonIsAPanelWithACentredLabel) {
  const Rect r{100, 100, 160, 60};
  SurfacePtr bare = surface();
  draw_button(bare.get(), r, "", font_, kFill, kBorder, kBlack);
  SurfacePtr panel = surface();
  draw_panel(panel.get(), r, kFill, kBorder, 18, 3);
  EXPECT_TRUE(same_pixels(bare.get(), panel.get()));
  EXPECT_EQ(rgb_at(bare.get(), 102, 130), kBorder);
  EXPECT_EQ(rgb_at(bare.get(), 103, 130), kFill);

  // A label wider than the button is centred and sticks out on both sides.
  const std::string label = "a label much wider than the button";
  SurfacePtr labelled = surface();
  draw_button(labelled.get(), r, label, font_, kFill, kBorder, kBlack);
  SurfacePtr image = render_text(font_, label, kBlack);
  ASSERT_TRUE(image);
  ASSERT_GT(image->w, r.w);
  ASSERT_TRUE(blit(panel.get(), image.get(), 180 - image->w / 2, 130 - image->h / 2));
  EXPECT_TRUE(same_pixels(labelled.get(), panel.get()));
}

TEST_F(SeniorHelpers, RenderTextImages) {
  EXPECT_FALSE(render_text(font_, "", kBlack));
  EXPECT_FALSE(render_text(nullptr, "alpha", kBlack));
  SurfacePtr image = render_text(font_, "alpha", {200, 10, 10});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->w, width("alpha"));
  EXPECT_NE(image->format->Amask, 0u);
  SDL_BlendMode mode;
  ASSERT_EQ(SDL_GetSurfaceBlendMode(image.get(), &mode), 0);
  EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
}

}  // namespace
}  // namespace mirel
