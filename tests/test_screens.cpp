// The screens the renderer draws (menu, feedback toast, summaries, guide)
// and the frame dispatch around them, checked by probing pixels of real
// frames drawn headless at 1100 x 740. Text is never compared as an image:
// only where its ink lies and in which colour.
#include "constants.h"
#include "desktop_ui.h"
#include "fonts.h"
#include "screen_probe.h"
#include "surface_draw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>

namespace mirel {
namespace {

using testing::Anchor;
using testing::expect_pixels;
using testing::expect_text;
using testing::find_color;
using testing::find_not;
using testing::FixtureGame;
using testing::Ink;
using testing::number_trial;
using testing::pixel_at;
using testing::save_frame;
using testing::set_pixel;

using testing::BACKGROUND;
using testing::BLACK;
using testing::DARK_GRAY;
using testing::WHITE;

// The one colour a white layer at `alpha` makes of the plain background.
Color layered_background(int alpha) {
  return {blend_channel(255, BACKGROUND().r, alpha), blend_channel(255, BACKGROUND().g, alpha),
          blend_channel(255, BACKGROUND().b, alpha)};
}

// Like expect_text, with a pixel's give at each side of the ink: a glyph's
// edge pixel that is nearly opaque can blend to exactly the text colour.
void expect_row(SDL_Surface* s, TTF_Font* font, const std::string& text, Point at, const std::string& what) {
  const Color c = BLACK();
  const SDL_Color sdl{static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 255};
  SurfacePtr image(TTF_RenderUTF8_Blended(font, text.c_str(), sdl));
  ASSERT_TRUE(image) << what;
  const Ink opaque = testing::opaque_ink(image.get());
  ASSERT_TRUE(opaque.found) << what;
  const Ink drawn = find_color(s, Rect::topleft_at(at, image->w, image->h), c);
  ASSERT_TRUE(drawn.found) << what << ": nothing drawn; frame saved to " << save_frame(s);
  const int expected[] = {at.x + opaque.left, at.x + opaque.right, at.y + opaque.top, at.y + opaque.bottom};
  const int found[] = {drawn.left, drawn.right, drawn.top, drawn.bottom};
  for (int i = 0; i < 4; ++i) {
    EXPECT_LE(std::abs(found[i] - expected[i]), 1)
        << what << ": ink x " << drawn.left << ".." << drawn.right << ", y " << drawn.top << ".." << drawn.bottom
        << ", expected x " << expected[0] << ".." << expected[1] << ", y " << expected[2] << ".." << expected[3]
        << "; frame saved to " << save_frame(s);
  }
}

// ------------------------------------------------------------------ pure helpers

TEST(GuideLines, TopsAtWorkedOffsets) {
  // `total` tops: `hidden` hidden lines (-1), then `shown` lines `step`
  // apart from `first`, then hidden lines again.
  auto tops = [](int total, int hidden, int first, int shown, int step) {
    std::vector<int> result(static_cast<std::size_t>(total), -1);
    for (int i = 0; i < shown; ++i) result[static_cast<std::size_t>(hidden + i)] = first + step * i;
    return result;
  };
  struct Case {
    int lines, offset, step, lowest_bottom;
    std::vector<int> tops;
  };
  const std::vector<Case> cases = {
      {17, 0, 33, 697, tops(17, 0, 110, 17, 33)},  // the guide at 1100 x 740: 110 .. 638, bottom 671
      {17, 0, 40, 854, tops(17, 0, 110, 17, 40)},  // at 1440 x 900: 110 .. 750, bottom 790
      {17, 1, 33, 697, tops(17, 1, 110, 16, 33)},  // the first line (77) is above 80
      {17, 0, 40, 789, tops(17, 0, 110, 16, 40)},  // the last line would end below the footer's top
      {17, 0, 40, 790, tops(17, 0, 110, 17, 40)},  // ... and ending on it is allowed
      {17, 5, 40, 500, tops(17, 5, 110, 9, 40)},  {17, 17, 33, 697, tops(17, 0, 0, 0, 33)}, {0, 0, 33, 697, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guide_line_tops(c.lines, c.offset, c.step, c.lowest_bottom), c.tops)
        << c.lines << " lines, offset " << c.offset << ", step " << c.step << ", bottom " << c.lowest_bottom;
  }
}

TEST(GuideLines, ScrollStopsWithTheLastLineInView) {
  struct Case {
    int lines, step, lowest_bottom, limit;
  };
  const Case cases[] = {
      {17, 33, 697, 0},                    // everything fits: no scrolling
      {17, 40, 790, 0}, {17, 40, 789, 1},  // one pixel short: one line of scrolling
      {17, 40, 500, 8},                    // 290 pixels too many: 7.25 lines, so 8
      {0, 40, 500, 0},  {3, 0, 100, 0},
  };
  for (const Case& c : cases) {
    const int limit = guide_scroll_limit(c.lines, c.step, c.lowest_bottom);
    EXPECT_EQ(limit, c.limit) << c.lines << " lines of " << c.step << " above " << c.lowest_bottom;
    if (c.lines > 0 && c.step > 0) {
      EXPECT_NE(guide_line_tops(c.lines, limit, c.step, c.lowest_bottom).back(), -1) << "last line hidden";
    }
  }
}

TEST(GuideLines, TheWholeGuideFitsAboveTheFooterAtEverySize) {
  // Every screen height the game computes (740 to 900), with the shipped
  // face at that height's small size: all 17 lines show at once.
  const int lines = static_cast<int>(split_guide_lines(LanguageManager().get_license_text()).size());
  for (int height : {740, 760, 800, 850, 900}) {
    const FontPtr font = load_ui_font(type_scale_for_height(height).small);
    ASSERT_TRUE(font);
    const int footer_top = height - 26 - TTF_FontHeight(font.get()) / 2;
    EXPECT_EQ(guide_scroll_limit(lines, TTF_FontLineSkip(font.get()), footer_top), 0) << "height " << height;
    EXPECT_GE(TTF_FontLineSkip(font.get()), TTF_FontHeight(font.get()) - 1) << "lines would overlap";
  }
}

TEST(GuideLines, TheWrappedGuideFitsAtEveryWidthAndHeight) {
  // Width and height are chosen apart from the desktop's (1100 to 1440,
  // 740 to 900): a narrow, tall screen wraps the most lines in the largest
  // type. The rows, wrapped within the side margins, all show at once.
  const std::vector<std::string> lines = split_guide_lines(LanguageManager().get_license_text());
  for (int height : {740, 800, 850, 900}) {
    const FontPtr font = load_ui_font(type_scale_for_height(height).small);
    ASSERT_TRUE(font);
    auto measure = [&font](const std::string& text) {
      int w = 0;
      if (!text.empty()) TTF_SizeUTF8(font.get(), text.c_str(), &w, nullptr);
      return w;
    };
    const int footer_top = height - 26 - TTF_FontHeight(font.get()) / 2;
    for (int width : {1100, 1160, 1220, 1300, 1440}) {
      const std::vector<GuideRow> rows =
          guide_rows(lines, measure, 42, width - 84, TTF_FontLineSkip(font.get()), footer_top - 110);
      std::vector<int> heights;
      for (const GuideRow& row : rows) {
        heights.push_back(row.height);
        EXPECT_LE(row.x + measure(row.text), width - 42) << width << " x " << height << ": " << row.text;
      }
      EXPECT_EQ(guide_row_scroll_limit(heights, footer_top), 0) << width << " x " << height;
    }
  }
}

TEST(GuideLines, SplitAtLineBreaks) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"\na", {"", "a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_guide_lines(c.text), c.lines) << "text: " << c.text;
  const std::vector<std::string> guide = split_guide_lines(LanguageManager().get_license_text());
  ASSERT_EQ(guide.size(), 17u);
  EXPECT_EQ(guide[1], "");
  EXPECT_EQ(guide[16].back(), '.');
}

// Ten pixels a character (a UTF-8 code point), for wrapping without a font.
int ten_per_character(const std::string& text) {
  int count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return 10 * count;
}

TEST(GuideWrap, CutsAtTheLastSpaceThatFits) {
  struct Case {
    std::string text;
    int max_width;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"abc def", 100, {"abc def"}},                   // fits: unchanged
      {"abc def ghi", 70, {"abc def", "ghi"}},         // "abc def" is exactly 70
      {"abc def ghi", 69, {"abc", "def", "ghi"}},      // one pixel less
      {"abcdefghij kl mn", 50, {"abcdefghij", "kl mn"}},  // a word too wide keeps a row of its own
      {"  ab cd ef", 70, {"  ab cd", "ef"}},           // leading spaces stay at the front
      {"가나 다라 마바", 50, {"가나 다라", "마바"}},   // by characters, not bytes
      {"", 10, {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_at_spaces(c.text, ten_per_character, c.max_width), c.rows)
        << "\"" << c.text << "\" in " << c.max_width;
  }
}

TEST(GuideWrap, FurtherRowsAreIndentedLikeTheLineTheyContinue) {
  // At x 42 in 100 pixels; the two spaces of a list item's further rows
  // are 20 pixels, which those rows also have less room.
  const std::vector<std::string> lines = {"head", "", "- aaaa bbbb cccc dddd", "  ee ff gg hh ii", "plain words wrap here"};
  const std::vector<GuideRow> rows = guide_rows(lines, ten_per_character, 42, 100, 30, 1000);
  const std::vector<GuideRow> expected = {
      {"head", 42, 30},
      {"", 42, 30},
      {"- aaaa", 42, 30},  // "- aaaa bbbb" is 110
      {"bbbb", 62, 30},    // "bbbb cccc" would fit in 100, not in the 80 left beside the indent
      {"cccc", 62, 30},
      {"dddd", 62, 30},
      {"  ee ff gg", 42, 30},  // an indented line keeps its indent
      {"hh ii", 62, 30},
      {"plain", 42, 30},  // "plain words" is 110
      {"words wrap", 42, 30},
      {"here", 42, 30},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(guide_continuation_indent("- a"), "  ");
  EXPECT_EQ(guide_continuation_indent("   a"), "   ");
  EXPECT_EQ(guide_continuation_indent("-a b"), "");
}

TEST(GuideWrap, EmptyLinesTakeHalfAStepOnlyWhenTheRowsWouldNotFit) {
  const std::vector<std::string> lines = {"a", "", "b", "", "c"};
  auto heights = [&](int room) {
    std::vector<int> out;
    for (const GuideRow& row : guide_rows(lines, ten_per_character, 42, 1000, 33, room)) out.push_back(row.height);
    return out;
  };
  EXPECT_EQ(heights(165), (std::vector<int>{33, 33, 33, 33, 33}));  // exactly fits
  EXPECT_EQ(heights(164), (std::vector<int>{33, 16, 33, 16, 33}));

  // Rows of their own heights scroll row by row from y 110; a row shows from
  // y 80 down to where its bottom meets the lowest bottom.
  const std::vector<int> mixed = {30, 15, 30, 30};
  EXPECT_EQ(guide_row_tops(mixed, 0, 1000), (std::vector<int>{110, 140, 155, 185}));
  EXPECT_EQ(guide_row_tops(mixed, 0, 200), (std::vector<int>{110, 140, 155, -1}));
  EXPECT_EQ(guide_row_tops(mixed, 2, 200), (std::vector<int>{-1, 95, 110, 140}));  // 45 pixels up
  EXPECT_EQ(guide_row_scroll_limit(mixed, 200), 1);                                // 80, 110, 125, 155..185
  EXPECT_EQ(guide_row_scroll_limit(mixed, 215), 0);
}

TEST(CssColor, HexOfTheFirstThreeChannels) {
  EXPECT_EQ(_css_color(Rgba{250, 191, 96, 255}), "#fabf60");
  EXPECT_EQ(_css_color(Rgba{0, 5, 16, 0}), "#000510");  // zero-padded, alpha dropped
  EXPECT_EQ(_css_color(color("BLACK")), "#30323e");
  EXPECT_EQ(_css_color(color("ACCENT")), "#fabf60");
  EXPECT_EQ(_css_color(std::string("rgb(1, 2, 3)")), "rgb(1, 2, 3)");
  EXPECT_EQ(_css_color(std::string("#ABCDEF")), "#ABCDEF");
}

// ------------------------------------------------------------------ menu

TEST(MenuScreen, FiveTextsOnTheBackground) {
  FixtureGame fx({number_trial({"5", "6"})});
  Game& g = fx.game();
  fx.frame();
  SDL_Surface* s = fx.screen();
  const DesktopRenderer& ui = desktop_renderer(g);
  const LanguageManager& lang = g.language_manager;
  const int W = s->w, H = s->h;
  ASSERT_EQ(W, 1100);
  ASSERT_EQ(H, 740);
  struct Case {
    const char* what;
    TTF_Font* font;
    std::string text;
    Color c;
    int y;
  };
  const Case cases[] = {
      {"title", ui.font_large.get(), lang.get_title(), BLACK(), 120},
      {"subtitle", ui.font_medium.get(), lang.get_subtitle(), DARK_GRAY(), 190},
      {"start line", ui.font_medium.get(), lang.get_text("press_space"), BLACK(), H - 170},
      {"controls", ui.font_small.get(), lang.get_text("controls"), DARK_GRAY(), H - 120},
      {"guide hint", ui.font_small.get(), lang.get_text("press_i"), DARK_GRAY(), H - 85},
  };
  for (const Case& c : cases) expect_text(s, c.font, c.text, c.c, Anchor::Center, {W / 2, c.y}, c.what);
  // Nothing of the play screen: corners, top bar and board are background.
  expect_pixels(s, {{"corner", 0, 0, BACKGROUND()},
                    {"corner", W - 1, H - 1, BACKGROUND()},
                    {"top bar edge", 20, 64, BACKGROUND()},
                    {"board edge", 40, 270, BACKGROUND()}});
}

// ------------------------------------------------------------------ top bar

TEST(TopBar, TextsInTheirColumns) {
  FixtureGame fx({number_trial({"5", "6"})});
  Game& g = fx.game();
  SDL_Surface* s = fx.screen();
  const DesktopRenderer& ui = desktop_renderer(g);
  const int W = s->w;
  const Color header = color("HEADER");
  struct Case {
    const char* what;
    std::optional<std::string> center;
    std::optional<UIRenderer::Lines> right;
  };
  const Case cases[] = {
      {"all three", std::string("가운데 줄"), UIRenderer::Lines{"점수 3", "둘째"}},
      {"empty centre, no right lines", std::string(), std::nullopt},
      {"no centre, empty right list", std::nullopt, UIRenderer::Lines{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, BACKGROUND().r, BACKGROUND().g, BACKGROUND().b));
    g.ui_renderer->draw_top_bar({"단계 3", "문항 2 / 5"}, c.center, c.right);
    // Left lines from (40, 30), right lines ending at W - 40, a font
    // height apart so that they never touch.
    const int step = TTF_FontHeight(ui.font_small.get());
    expect_text(s, ui.font_small.get(), "단계 3", BLACK(), Anchor::TopLeft, {40, 30}, "left line 1");
    expect_text(s, ui.font_small.get(), "문항 2 / 5", BLACK(), Anchor::TopLeft, {40, 30 + step}, "left line 2");
    if (c.center && !c.center->empty()) {
      expect_text(s, ui.font_medium.get(), *c.center, header, Anchor::Center, {W / 2, 54}, "centre line");
    } else {
      EXPECT_FALSE(find_color(s, Rect{0, 0, W, 130}, header).found) << "a centre line was drawn";
    }
    if (c.right && !c.right->empty()) {
      for (std::size_t i = 0; i < c.right->size(); ++i) {
        expect_text(s, ui.font_small.get(), (*c.right)[i], BLACK(), Anchor::TopRight,
                    {W - 40, 30 + step * static_cast<int>(i)}, "right line " + std::to_string(i + 1));
      }
    } else {
      EXPECT_FALSE(find_color(s, Rect{W / 2, 0, W / 2, 130}, BLACK()).found) << "a right line was drawn";
    }
  }
}

// ------------------------------------------------------------------ toast

struct ToastEdges {
  bool found = false;
  int left = 0, right = 0;
};

// The toast's extent on its middle row H - 52, the leftmost and rightmost
// pixels that are not background.
ToastEdges toast_on(SDL_Surface* s) {
  const Ink ink = find_not(s, Rect{0, s->h - 52, s->w, 1}, BACKGROUND());
  return {ink.found, ink.left, ink.right};
}

TEST(FeedbackToast, BorderInTheAnswerColourCentredAtTheBottom) {
  struct Case {
    const char* what;
    bool right;
    Color border;
  };
  const Case cases[] = {{"right answer", true, color("SUCCESS")}, {"wrong answer", false, color("ERROR")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two options leave the row of the toast free of buttons.
    FixtureGame fx({number_trial({"5", "6"}), number_trial({"5", "6"})});
    Game& g = fx.game();
    fx.key(SDLK_SPACE);
    if (!c.right) fx.key(SDLK_RIGHT);
    fx.key(SDLK_SPACE);
    ASSERT_EQ(g.state, "feedback");
    SDL_Surface* s = fx.screen();
    const int row = s->h - 52;

    const ToastEdges toast = toast_on(s);
    ASSERT_TRUE(toast.found) << "no toast; frame saved to " << save_frame(s);
    int tw = 0, th = 0;
    ASSERT_EQ(TTF_SizeUTF8(desktop_renderer(g).font_medium.get(), g.feedback_text.c_str(), &tw, &th), 0);
    // The text's rectangle centred at W / 2, grown by 18 on either side.
    EXPECT_EQ(toast.left, s->w / 2 - tw / 2 - 18);
    EXPECT_EQ(toast.right - toast.left + 1, tw + 36);
    expect_pixels(s, {{"left border", toast.left, row, c.border},
                      {"left border", toast.left + 1, row, c.border},
                      {"left border", toast.left + 2, row, c.border},
                      {"white inside", toast.left + 3, row, WHITE()},
                      {"white before the text", toast.left + 17, row, WHITE()},
                      {"right border", toast.right, row, c.border},
                      {"right border", toast.right - 2, row, c.border},
                      {"white inside", toast.right - 3, row, WHITE()}});
    // After a wrong answer a second line names the right one; the box grows
    // upward, its bottom edge where it was, the first line above the second.
    const int first_row = c.right ? row : row - 8 - th;
    expect_text(s, desktop_renderer(g).font_medium.get(), g.feedback_text, c.border, Anchor::Center, {s->w / 2, first_row},
                "toast text");
    if (!c.right) {
      expect_text(s, desktop_renderer(g).font_medium.get(), g.feedback_detail, BLACK(), Anchor::Center, {s->w / 2, row},
                  "the right answer");
    }

    // Still there on the timer's last frame, gone once it ran out.
    fx.frames(FEEDBACK_DURATION - 2);
    ASSERT_EQ(g.feedback_timer, 1);
    EXPECT_TRUE(toast_on(s).found);
    fx.frame();
    ASSERT_EQ(g.state, "playing");
    EXPECT_FALSE(toast_on(s).found) << "toast left over; frame saved to " << save_frame(s);
  }
}

TEST(FeedbackToast, ANewGameStartsWithoutTheOldMessage) {
  FixtureGame fx({number_trial({"5", "6"}), number_trial({"5", "6"})});
  Game& g = fx.game();
  SDL_Surface* s = fx.screen();
  fx.key(SDLK_SPACE);
  fx.key(SDLK_RIGHT);
  fx.key(SDLK_SPACE);  // wrong
  fx.key(SDLK_ESCAPE);
  ASSERT_EQ(g.state, "menu");
  ASSERT_GT(g.feedback_timer, 0);
  EXPECT_FALSE(find_color(s, Rect{0, 0, s->w, s->h}, color("ERROR")).found) << "toast drawn on the menu";

  fx.key(SDLK_SPACE);  // a new game while the old message would still run
  ASSERT_EQ(g.state, "playing");
  EXPECT_EQ(g.feedback_timer, 0);
  EXPECT_FALSE(toast_on(s).found) << "the old game's message over the new trial; frame saved to " << save_frame(s);
  EXPECT_FALSE(find_color(s, Rect{0, 0, s->w, s->h}, color("ERROR")).found);
}

// ------------------------------------------------------------------ summaries

TEST(Summaries, WhiteLayerOverTheBareBackground) {
  FixtureGame fx({number_trial({"5", "6", "7", "8"})}, {}, 2);
  Game& g = fx.game();
  SDL_Surface* s = fx.screen();
  const int W = s->w, H = s->h;
  struct Case {
    const char* state;
    int alpha;
    const char* title_key;
    std::string line;
    const char* prompt_key;
    int title_y, line_y, prompt_y;
  };
  // One right answer in each of the two levels.
  const Case cases[] = {
      {"level_complete", 215, "complete", "이번 단계 점수 1 / 1", "next_level", H / 2 - 80, H / 2 - 20, H / 2 + 110},
      {"game_complete", 225, "all_complete", "전체 점수 2 / 2", "menu", H / 2 - 70, H / 2 - 10, H / 2 + 115}};
  fx.key(SDLK_SPACE);  // level 1 of 2
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    fx.key(SDLK_SPACE);  // answer right
    fx.frames(FEEDBACK_DURATION - 1);
    ASSERT_EQ(g.state, c.state);
    const Color layer = layered_background(c.alpha);
    // Spots without text, among them where the top bar, the board, a button
    // and the focus ring of the play screen would be. (On this light
    // background both alphas give one colour; the next test tells them
    // apart.)
    expect_pixels(s, {{"top-left corner", 3, 3, layer},
                      {"bottom-right corner", W - 4, H - 4, layer},
                      {"top bar border", 20, 64, layer},
                      {"top bar inside", 30, 64, layer},
                      {"board border", 40, 270, layer},
                      {"board inside", 100, 200, layer},
                      {"button border", 289, 436, layer},
                      {"focus ring", 36, 496, layer}});
    const DesktopRenderer& ui = desktop_renderer(g);
    expect_text(s, ui.font_large.get(), g.language_manager.get_text(c.title_key), color("SUCCESS"), Anchor::Center,
                {W / 2, c.title_y}, "title");
    expect_text(s, ui.font_medium.get(), c.line, BLACK(), Anchor::Center, {W / 2, c.line_y}, "summary line");
    expect_text(s, ui.font_small.get(), g.language_manager.get_text(c.prompt_key), DARK_GRAY(), Anchor::Center,
                {W / 2, c.prompt_y}, "prompt");
    fx.key(SDLK_SPACE);  // on to the last level
  }
  EXPECT_EQ(g.state, "menu");
}

TEST(Summaries, LayerAlphaAndPromptOverAnyFrame) {
  FixtureGame fx({number_trial({"5", "6"})});
  Game& g = fx.game();
  SDL_Surface* s = fx.screen();
  DesktopRenderer& ui = desktop_renderer(g);
  const int W = s->w, H = s->h;
  struct Case {
    const char* what;
    std::function<void()> draw;
    int alpha;
    const char* prompt_key;
    int prompt_y;
  };
  const Case cases[] = {
      {"level summary", [&] { ui.draw_level_complete({"줄"}, false, {}); }, 215, "next_level", H / 2 + 110},
      {"last level's summary", [&] { ui.draw_level_complete({"줄"}, true, {}); }, 215, "press_space", H / 2 + 110},
      {"final summary", [&] { ui.draw_game_complete({"줄"}, {}); }, 225, "menu", H / 2 + 115},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Over black the white layer's alpha is the grey level itself.
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    c.draw();
    const Color layer{c.alpha, c.alpha, c.alpha};
    expect_pixels(s, {{"layer", 3, 3, layer}, {"layer", W - 4, H - 4, layer}, {"layer", W / 2, 20, layer}});
    expect_text(s, ui.font_small.get(), g.language_manager.get_text(c.prompt_key), DARK_GRAY(), Anchor::Center,
                {W / 2, c.prompt_y}, "prompt");
  }
}

// ------------------------------------------------------------------ review

// The run's screen size for one test (the fonts follow it), put back after.
class ScreenSizeForTest {
 public:
  explicit ScreenSizeForTest(ScreenSize size) : before_{SCREEN_WIDTH, SCREEN_HEIGHT} { configure_screen(size); }
  ~ScreenSizeForTest() { configure_screen(before_); }
  ScreenSizeForTest(const ScreenSizeForTest&) = delete;
  ScreenSizeForTest& operator=(const ScreenSizeForTest&) = delete;

 private:
  ScreenSize before_;
};

// The rows of `area` with pixels that `match`, gathered into bands that
// empty rows separate, top to bottom, each with the extent of its ink.
template <typename Match>
std::vector<Ink> ink_bands(SDL_Surface* s, const Rect& area, Match match) {
  std::vector<Ink> bands;
  bool in_band = false;
  for (int y = std::max(0, area.y); y < std::min(s->h, area.bottom()); ++y) {
    const Ink row = testing::find_ink(s, Rect{area.x, y, area.w, 1}, match);
    if (!row.found) {
      in_band = false;
      continue;
    }
    if (!in_band) {
      bands.push_back(row);
    } else {
      Ink& band = bands.back();
      band = {true, std::min(band.left, row.left), band.top, std::max(band.right, row.right), y};
    }
    in_band = true;
  }
  return bands;
}
std::vector<Ink> color_bands(SDL_Surface* s, Color c) {
  return ink_bands(s, Rect{0, 0, s->w, s->h}, [c](Color p) { return p == c; });
}

// Where a text's fully opaque pixels (the ones a blit leaves in exactly its
// colour) lie in its image, and the image's width.
struct TextInk {
  int width = 0;
  Ink ink;
};
TextInk text_ink(TTF_Font* font, const std::string& text) {
  SurfacePtr image(TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{0, 0, 0, 255}));
  if (!image) return {};
  return {image->w, testing::opaque_ink(image.get())};
}

// Five trials, one of each kind of rule, the first option right.
std::vector<Trial> five_rules() {
  const auto words = [](std::initializer_list<const char*> items) {
    std::vector<SeriesItem> shown;
    for (const char* item : items) shown.emplace_back(std::string(item));
    return shown;
  };
  return {
      Trial({SeriesItem{2}, SeriesItem{4}, SeriesItem{6}, SeriesItem{8}}, "10", {"10", "12", "8", "11"},
            SeriesKind::Number, 2),
      Trial({SeriesItem{30}, SeriesItem{27}, SeriesItem{24}, SeriesItem{21}}, "18", {"18", "21", "15", "19"},
            SeriesKind::Number, -3),
      Trial(words({"월요일", "수요일", "금요일", "일요일"}), "화요일", {"화요일", "수요일", "월요일", "목요일"},
            SeriesKind::Weekday, 2),
      Trial(words({"가을", "겨울", "봄", "여름"}), "가을", {"가을", "겨울", "여름", "봄"}, SeriesKind::Season, 1),
      Trial(words({"11월", "2월", "5월", "8월"}), "11월", {"11월", "12월", "10월", "1월"}, SeriesKind::Month, 3),
  };
}
const std::vector<std::string> FIVE_REVIEWED = {
    "2, 4, 6, 8 → 10: 2씩 커집니다",
    "30, 27, 24, 21 → 18: 3씩 작아집니다",
    "월요일, 수요일, 금요일, 일요일 → 화요일: 요일이 이틀씩 넘어갑니다",
    "가을, 겨울, 봄, 여름 → 가을: 계절이 하나씩 넘어갑니다",
    "11월, 2월, 5월, 8월 → 11월: 석 달씩 넘어갑니다",
};

// Answers the trial up (the first option is the right one) and runs the
// answer message out.
void answer(FixtureGame& fx, bool right) {
  if (!right) fx.key(SDLK_RIGHT);
  fx.key(SDLK_SPACE);
  fx.frames(FEEDBACK_DURATION - 1);
}

// A summary with review lines, as drawn: the score line (the first black
// band), each review line intact in a band of its own in the small font,
// centred, in order, then the prompt under the last of them, on screen.
void expect_review_between(SDL_Surface* s, const DesktopRenderer& ui, const std::vector<std::string>& review,
                           const std::string& prompt) {
  const std::vector<Ink> black = color_bands(s, BLACK());
  ASSERT_EQ(black.size(), review.size() + 1) << "score line and review rows; frame saved to " << save_frame(s);
  for (std::size_t i = 0; i < review.size(); ++i) {
    SCOPED_TRACE(review[i]);
    const Ink& band = black[i + 1];
    const TextInk text = text_ink(ui.font_small.get(), review[i]);
    const int left = s->w / 2 - text.width / 2;  // the image centred on the middle
    EXPECT_EQ(band.left, left + text.ink.left);
    EXPECT_EQ(band.right, left + text.ink.right);
    EXPECT_EQ(band.bottom - band.top, text.ink.bottom - text.ink.top) << "not one row of that text";
  }
  const std::vector<Ink> gray = color_bands(s, DARK_GRAY());
  ASSERT_EQ(gray.size(), 1u) << "the prompt; frame saved to " << save_frame(s);
  EXPECT_GT(gray[0].top, black.back().bottom + 8) << "prompt not under the review";
  EXPECT_LT(gray[0].bottom, s->h - 8) << "prompt off the screen";
  const TextInk text = text_ink(ui.font_small.get(), prompt);
  EXPECT_EQ(gray[0].left, s->w / 2 - text.width / 2 + text.ink.left) << "prompt not centred";
}

// Five wrong answers: the level summary lists them under its score line,
// which stays where it was, as does the title; the prompt moves below them.
// At 1100 x 740 the window shrunk to 1024 x 600 still shows every line.
TEST(SummaryReview, WrongAnswersBetweenScoreLineAndPromptAtBothScreenSizes) {
  for (const ScreenSize size : {ScreenSize{1100, 740}, ScreenSize{1440, 900}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    ScreenSizeForTest screen_size(size);
    FixtureGame fx(five_rules(), {}, 2);
    Game& g = fx.game();
    SDL_Surface* s = fx.screen();
    ASSERT_EQ(s->w, size.width);
    const int W = s->w, H = s->h;
    const DesktopRenderer& ui = desktop_renderer(g);
    fx.key(SDLK_SPACE);
    for (int i = 0; i < 5; ++i) answer(fx, false);
    ASSERT_EQ(g.state, "level_complete");
    ASSERT_EQ(g.review_lines, FIVE_REVIEWED);

    expect_text(s, ui.font_large.get(), g.language_manager.get_text("complete"), color("SUCCESS"), Anchor::Center,
                {W / 2, H / 2 - 80}, "title");
    expect_text(s, ui.font_medium.get(), "이번 단계 점수 0 / 5", BLACK(), Anchor::Center, {W / 2, H / 2 - 20},
                "score line");
    expect_review_between(s, ui, FIVE_REVIEWED, g.language_manager.get_text("next_level"));

    if (size.width != 1100) continue;
    // A 1024 x 600 window shows the picture scaled: title, score line, the
    // five rows and the prompt, each apart from the next, inside it.
    SDL_SetWindowSize(g.window.get(), 1024, 600);
    g.redraw_requested = true;
    fx.frame();
    SDL_Surface* window = SDL_GetWindowSurface(g.window.get());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->h, 600);
    const PictureFit fit = g.picture_fit();
    const Color layer = layered_background(215);
    const std::vector<Ink> shown = ink_bands(window, Rect{fit.x, fit.y, fit.w, fit.h}, [layer](Color p) {
      return std::abs(p.r - layer.r) + std::abs(p.g - layer.g) + std::abs(p.b - layer.b) > 60;
    });
    EXPECT_EQ(shown.size(), 8u) << "title, score line, five rows, prompt";
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.back().bottom, fit.y + fit.h - 8);
  }
}

// Every right answer says so; the last level's review is on the final
// summary, under the whole game's score line, and says whose it is.
TEST(SummaryReview, AllRightAndTheFinalSummarysReview) {
  FixtureGame fx(five_rules(), {}, 2);
  Game& g = fx.game();
  SDL_Surface* s = fx.screen();
  const DesktopRenderer& ui = desktop_renderer(g);
  const LanguageManager& lang = g.language_manager;
  const int W = s->w, H = s->h;
  fx.key(SDLK_SPACE);
  for (int i = 0; i < 5; ++i) answer(fx, true);
  ASSERT_EQ(g.state, "level_complete");
  ASSERT_EQ(g.review_lines, std::vector<std::string>{"모두 맞았습니다."});
  expect_review_between(s, ui, g.review_lines, lang.get_text("next_level"));
  // One line leaves the prompt where it was without a review.
  expect_text(s, ui.font_small.get(), lang.get_text("next_level"), DARK_GRAY(), Anchor::Center, {W / 2, H / 2 + 110},
              "prompt");

  fx.key(SDLK_SPACE);  // the last level
  for (int i = 0; i < 5; ++i) answer(fx, false);
  ASSERT_EQ(g.state, "game_complete");
  std::vector<std::string> expected = {"마지막 단계에서 다시 볼 문제"};
  expected.insert(expected.end(), FIVE_REVIEWED.begin(), FIVE_REVIEWED.end());
  ASSERT_EQ(g.review_lines, expected);
  expect_text(s, ui.font_large.get(), lang.get_text("all_complete"), color("SUCCESS"), Anchor::Center,
              {W / 2, H / 2 - 70}, "title");
  expect_text(s, ui.font_medium.get(), "전체 점수 5 / 10", BLACK(), Anchor::Center, {W / 2, H / 2 - 10}, "score line");
  expect_review_between(s, ui, expected, lang.get_text("menu"));
}

// A line wider than the screen wraps. On a screen too short for all the
// rows they take a smaller face (and close up below the smallest one): the
// review and the prompt stay on the screen, the prompt last. The five
// lines of five wrong answers fit in the small font even on a 1024 x 600
// drawing, which no screen size of the game comes near.
TEST(SummaryReview, LongLinesWrapAndStayOnTheScreen) {
  FixtureGame fx({number_trial({"5", "6"})});
  Game& g = fx.game();
  SDL_Surface* const own = fx.screen();
  const DesktopRenderer& ui = desktop_renderer(g);
  std::vector<std::string> long_lines;
  for (const std::string& line : FIVE_REVIEWED) long_lines.push_back(line + " · " + line + " · " + line);
  struct Case {
    int w, h;
    std::vector<std::string> lines;
    std::size_t min_rows;  // more than the five lines: some wrapped; 0: only "on the screen" is asked
  };
  const Case cases[] = {{1100, 740, long_lines, 6}, {1024, 600, long_lines, 0}, {1024, 600, FIVE_REVIEWED, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", " + std::to_string(c.min_rows));
    const SurfacePtr surface = testing::use_drawing_surface(g, c.w, c.h);
    SDL_Surface* s = g.screen;
    g.ui_renderer->draw_level_complete({"이번 단계 점수 0 / 5"}, false, c.lines);
    if (c.lines == FIVE_REVIEWED) {
      expect_review_between(s, ui, c.lines, g.language_manager.get_text("next_level"));
    } else {
      // Each row in a band of its own: the lines wrapped, and no two rows touch.
      EXPECT_GE(color_bands(s, BLACK()).size(), 1 + c.min_rows) << "frame saved to " << save_frame(s);
    }
    const Ink all = find_color(s, Rect{0, 0, c.w, c.h}, BLACK());
    EXPECT_GE(all.left, 60);
    EXPECT_LE(all.right, c.w - 60);
    const Ink prompt = find_color(s, Rect{0, 0, c.w, c.h}, DARK_GRAY());
    ASSERT_TRUE(prompt.found);
    EXPECT_GT(prompt.top, all.bottom) << "frame saved to " << save_frame(s);
    EXPECT_LT(prompt.bottom, c.h);
    g.screen = own;
    desktop_renderer(g).screen = own;
  }
}

// ------------------------------------------------------------------ guide

class GuideScreen : public ::testing::Test {
 protected:
  FixtureGame fx{{number_trial({"5", "6"})}};
  Game& g = fx.game();

  void SetUp() override {
    fx.key(SDLK_i);
    ASSERT_EQ(g.state, "license");
  }
  // A copy of the guide drawn at a scroll offset.
  SurfacePtr at(int offset) {
    g.license_scroll_offset = offset;
    fx.frame();
    return SurfacePtr(SDL_DuplicateSurface(fx.screen()));
  }
  // The first row in the line area left of the title with any ink.
  static int first_ink_row(SDL_Surface* s) {
    const Ink ink = find_not(s, Rect{0, 0, 400, s->h - 60}, BACKGROUND());
    return ink.found ? ink.top : -1;
  }
  // First row of `count` where a (from row ya) and b (from row yb) differ, or -1.
  static int first_differing_row(SDL_Surface* a, int ya, SDL_Surface* b, int yb, int count) {
    for (int i = 0; i < count; ++i) {
      const auto* ra = static_cast<const Uint8*>(a->pixels) + (ya + i) * a->pitch;
      const auto* rb = static_cast<const Uint8*>(b->pixels) + (yb + i) * b->pitch;
      if (std::memcmp(ra, rb, static_cast<std::size_t>(a->w) * 4) != 0) return i;
    }
    return -1;
  }
};

TEST_F(GuideScreen, LinesStepByTheFontsLineSpacingFromY110) {
  const int step = desktop_renderer(g).guide_line_step();
  ASSERT_GE(step, TTF_FontHeight(desktop_renderer(g).font_small.get()) - 1);
  const std::vector<GuideRow> rows = desktop_renderer(g).guide_rows();
  ASSERT_GE(rows.size(), 17u);
  const SurfacePtr s0 = at(0), s1 = at(1);
  const int H = s0->h;

  // Offset 0: the first line's top is at 110, so its ink starts a little below.
  const int r0 = first_ink_row(s0.get());
  EXPECT_GE(r0, 110);
  EXPECT_LT(r0, 110 + FONT_SIZE_SMALL);
  // Offset 1 hides the first line (it would start above 80); the second is
  // empty, so the third, right under it, is the first with ink.
  const int r1 = first_ink_row(s1.get());
  EXPECT_GE(r1, 110 + rows[1].height) << "ink above the third line; frame saved to " << save_frame(s1.get(), "offset1");
  EXPECT_LT(r1, 110 + rows[1].height + FONT_SIZE_SMALL);

  // Rows with text are a line spacing high; lines are images placed with
  // their left edge at x 42, and all of them end above the footer.
  int last_top = 110;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    if (!rows[i].text.empty()) {
      EXPECT_EQ(rows[i].height, step) << "row " << i;
    }
    last_top += rows[i].height;
  }
  const Ink lines = find_not(s0.get(), Rect{0, 100, s0->w, H - 160}, BACKGROUND());
  ASSERT_TRUE(lines.found);
  EXPECT_GE(lines.left, 42);
  EXPECT_LE(lines.left, 46);
  EXPECT_GT(lines.bottom, last_top);
  EXPECT_LE(lines.bottom, last_top + step);
  EXPECT_LT(lines.bottom, desktop_renderer(g).guide_footer_top());
}

TEST_F(GuideScreen, EveryLineReadsOnItsOwn) {
  // Each row's image sits at its top with no neighbour's ink reaching into
  // it: the rows do not overlap, and none is cut at the screen's edge.
  const std::vector<GuideRow> rows = desktop_renderer(g).guide_rows();
  const SurfacePtr s = at(0);
  int top = 110;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].text.empty()) {
      expect_row(s.get(), desktop_renderer(g).font_small.get(), rows[i].text, {rows[i].x, top}, "row " + std::to_string(i));
    }
    top += rows[i].height;
  }
}

TEST_F(GuideScreen, ScrolledPastTheEndOnlyTitleAndFooterRemain) {
  const SurfacePtr s = at(18);
  const int W = s->w, H = s->h;
  const Ink line_area = find_not(s.get(), Rect{0, 96, W, H - 60 - 96}, BACKGROUND());
  EXPECT_FALSE(line_area.found) << "ink at row " << line_area.top << "; frame saved to " << save_frame(s.get());
  const DesktopRenderer& ui = desktop_renderer(g);
  expect_text(s.get(), ui.font_large.get(), g.language_manager.get_text("license_title"), BLACK(), Anchor::Center,
              {W / 2, 54}, "title");
  expect_text(s.get(), ui.font_small.get(), g.language_manager.get_text("press_esc"), DARK_GRAY(), Anchor::Center,
              {W / 2, H - 26}, "footer");
  // The title and footer are the same as at offset 0.
  const SurfacePtr top = at(0);
  EXPECT_EQ(first_differing_row(s.get(), 0, top.get(), 0, 96), -1);
  EXPECT_EQ(first_differing_row(s.get(), H - 50, top.get(), H - 50, 50), -1);
}

// The guide's longest line ("... 보고가 있습니다.") is wider than a 1100
// pixel screen: it goes on, at a word, in the row under it, indented like
// the guide's own second line of an item, and the whole guide still shows
// without scrolling.
TEST_F(GuideScreen, ALineWiderThanTheScreenGoesOnInTheNextRow) {
  const SurfacePtr s = at(0);
  ASSERT_EQ(s->w, 1100);
  ASSERT_EQ(s->h, 740);
  const int W = s->w;
  const int footer_top = desktop_renderer(g).guide_footer_top();
  TTF_Font* font = desktop_renderer(g).font_small.get();
  auto width_of = [font](const std::string& text) {
    int w = 0;
    TTF_SizeUTF8(font, text.c_str(), &w, nullptr);
    return w;
  };

  // No ink in the right margin, as wide as the left one, anywhere in the lines.
  const Ink margin = find_not(s.get(), Rect{W - 42, 96, 42, footer_top - 96}, BACKGROUND());
  EXPECT_FALSE(margin.found) << "ink at x " << margin.left << ", y " << margin.top << "; frame saved to "
                             << save_frame(s.get());

  // The long line: its words up to the last that fits in W - 84 on its row,
  // the rest on the next row, two spaces in.
  const std::vector<std::string> lines = split_guide_lines(g.language_manager.get_license_text());
  const std::string& long_line = lines[4];
  ASSERT_GT(42 + width_of(long_line), W);
  std::size_t cut = long_line.size();
  while (width_of(long_line.substr(0, cut)) > W - 84) cut = long_line.rfind(' ', cut - 1);
  const std::string first = long_line.substr(0, cut), rest = long_line.substr(cut + 1);
  EXPECT_EQ(rest.substr(rest.size() - 4), "다.");

  const std::vector<GuideRow> rows = desktop_renderer(g).guide_rows();
  ASSERT_EQ(rows.size(), lines.size() + 1);
  int top = 110;
  for (std::size_t i = 0; i < 4; ++i) top += rows[i].height;
  expect_row(s.get(), font, first, {42, top}, "the long line's first row");
  const int next_top = top + desktop_renderer(g).guide_line_step();
  expect_row(s.get(), font, rest, {42 + width_of("  "), next_top}, "the long line's second row");
  // ... and the line after it moves down a row.
  expect_row(s.get(), font, lines[5], {42, next_top + desktop_renderer(g).guide_line_step()}, "the line after it");

  EXPECT_EQ(g.ui_renderer->guide_scroll_limit(), 0);
  const Ink all = find_not(s.get(), Rect{0, 96, W, footer_top - 96 + 2}, BACKGROUND());
  EXPECT_LT(all.bottom, footer_top);
}

// At the largest drawing size, 1440 x 900 with its own type sizes, every
// line fits: the guide is drawn as it always was, one row a line, a line
// spacing apart.
TEST_F(GuideScreen, AtTheLargestSizeEveryLineKeepsItsRow) {
  const SurfacePtr surface = testing::use_drawing_surface(g, 1440, 900);
  DesktopRenderer& ui = desktop_renderer(g);
  // The fonts replaced are kept alive, so that no new font takes an old one's
  // place in the renderer's text images.
  FontPtr old_small = std::move(ui.font_small), old_large = std::move(ui.font_large);
  ui.font_small = load_ui_font(type_scale_for_height(900).small);
  ui.font_large = load_ui_font(type_scale_for_height(900).large);
  ASSERT_TRUE(ui.font_small && ui.font_large);
  const int step = ui.guide_line_step();
  const SurfacePtr s = at(0);
  const std::vector<std::string> lines = split_guide_lines(g.language_manager.get_license_text());
  ASSERT_EQ(ui.guide_rows().size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    expect_text(s.get(), ui.font_small.get(), lines[i], BLACK(), Anchor::TopLeft, {42, 110 + static_cast<int>(i) * step},
                "line " + std::to_string(i));
  }
  // The long line reaches past where a 1100 pixel screen would have cut it.
  const Ink long_line = find_not(s.get(), Rect{0, 110 + 4 * step, 1440, step}, BACKGROUND());
  ASSERT_TRUE(long_line.found);
  EXPECT_GT(long_line.right, 1100);
  EXPECT_LT(long_line.right, 1440 - 42);
  EXPECT_EQ(ui.guide_scroll_limit(), 0);
  ui.font_small = std::move(old_small);
  ui.font_large = std::move(old_large);
}

// ------------------------------------------------------------------ dispatch

TEST(FrameDispatch, NoContentBlocksOnTheDesktopInAnyState) {
  Trial studied = number_trial({"5", "6", "7", "8"});
  studied.study_text = "잘 살펴보세요";
  FixtureGame fx({studied}, {StudyScreen{"제목", "", {"첫 줄"}}}, 2);
  Game& g = fx.game();
  g.skip_unchanged_frames = false;
  struct Step {
    SDL_Keycode key;
    const char* state;
  };
  const Step script[] = {
      {SDLK_UNKNOWN, "menu"},   {SDLK_i, "license"},
      {SDLK_ESCAPE, "menu"},    {SDLK_SPACE, "playing"},  // level study screen
      {SDLK_SPACE, "playing"},                            // trial study phase
      {SDLK_SPACE, "playing"},                            // answering
      {SDLK_SPACE, "feedback"},
  };
  auto check = [&](const char* state) {
    EXPECT_EQ(g.state, state);
    EXPECT_TRUE(g._web_content_blocks.empty()) << "in " << g.state;
  };
  for (const Step& step : script) {
    if (step.key != SDLK_UNKNOWN) FixtureGame::push_key(step.key);
    fx.frame();
    check(step.state);
  }
  fx.frames(FEEDBACK_DURATION - 1);
  check("level_complete");
  for (int i = 0; i < 4; ++i) fx.key(SDLK_SPACE);  // next level, through its study screens, answer
  fx.frames(FEEDBACK_DURATION - 1);
  check("game_complete");
}

TEST(FrameDispatch, UnchangedFramesAreNotDrawnAgain) {
  FixtureGame fx({number_trial({"5", "6", "7", "8"}), number_trial({"5", "6", "7", "8"})});
  Game& g = fx.game();
  ASSERT_TRUE(g.skip_unchanged_frames);
  SDL_Surface* s = fx.screen();
  const Color marker{1, 2, 3};
  auto mark = [&] { set_pixel(s, 5, 5, marker); };
  auto marked = [&] { return pixel_at(s, 5, 5) == marker; };

  fx.key(SDLK_SPACE);
  mark();
  fx.frame();
  EXPECT_TRUE(marked()) << "an unchanged frame was drawn again";

  fx.key(SDLK_RIGHT);
  EXPECT_FALSE(marked()) << "the focus move was not drawn";
  const Rect ring1 = g.option_rects[1].inflated(12, 12);
  EXPECT_EQ(pixel_at(s, ring1.x, ring1.centery()), color("ACCENT"));

  mark();
  g.redraw_requested = true;
  fx.frame();
  EXPECT_FALSE(marked()) << "a requested redraw was skipped";

  // A wrong answer: the frames with the toast are alike until the timer
  // runs out and the next trial shows.
  fx.key(SDLK_SPACE);
  ASSERT_EQ(g.state, "feedback");
  mark();
  while (g.feedback_timer > 1) fx.frame();
  EXPECT_TRUE(marked());
  fx.frame();
  EXPECT_FALSE(marked()) << "the end of the toast was not drawn";
  EXPECT_FALSE(find_color(s, Rect{0, 0, s->w, s->h}, color("ERROR")).found);
}

}  // namespace
}  // namespace mirel
