// The screens the renderer draws (menu, feedback toast, summaries, guide)
// and the frame dispatch around them, checked by probing pixels of real
// frames drawn headless at 1100 x 740. Text is never compared as an image:
// only where its ink lies and in which colour.
#include "constants.h"
#include "screen_probe.h"
#include "surface_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
using testing::WHITE;
using testing::BLACK;
using testing::DARK_GRAY;

// The one colour a white layer at `alpha` makes of the plain background.
Color layered_background(int alpha) {
  return {blend_channel(255, BACKGROUND().r, alpha), blend_channel(255, BACKGROUND().g, alpha),
          blend_channel(255, BACKGROUND().b, alpha)};
}

// ------------------------------------------------------------------ pure helpers

TEST(GuideLines, TopsAtWorkedOffsets) {
  // `total` tops: `hidden` hidden lines (-1), then `shown` lines 24 apart
  // from `first`, then hidden lines again.
  auto tops = [](int total, int hidden, int first, int shown) {
    std::vector<int> result(static_cast<std::size_t>(total), -1);
    for (int i = 0; i < shown; ++i) result[static_cast<std::size_t>(hidden + i)] = first + 24 * i;
    return result;
  };
  struct Case {
    int lines, offset, height;
    std::vector<int> tops;
  };
  const std::vector<Case> cases = {
      {17, 0, 740, tops(17, 0, 110, 17)},  // 110 .. 494
      {17, 0, 900, tops(17, 0, 110, 17)},
      {17, 1, 740, tops(17, 0, 86, 17)},   // everything still shows, from 86
      {17, 2, 740, tops(17, 1, 86, 16)},   // the first line (62) is hidden
      {17, 5, 740, tops(17, 4, 86, 13)},   // from line k - 1 on
      {17, 17, 740, tops(17, 16, 86, 1)},  // only the last line is left
      {17, 18, 740, tops(17, 0, 0, 0)},
      {17, 40, 740, tops(17, 0, 0, 0)},
      // The lower bound H - 60 is inclusive: line 24 has its top at 686.
      {26, 0, 746, tops(26, 0, 110, 25)},
      {26, 0, 745, tops(26, 0, 110, 24)},
      {0, 0, 740, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guide_line_tops(c.lines, c.offset, c.height), c.tops)
        << c.lines << " lines, offset " << c.offset << ", height " << c.height;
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
  const UIRenderer& ui = *g.ui_renderer;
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
  const UIRenderer& ui = *g.ui_renderer;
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
    // Left lines from (40, 30), right lines ending at W - 40, 30 apart.
    expect_text(s, ui.font_small.get(), "단계 3", BLACK(), Anchor::TopLeft, {40, 30}, "left line 1");
    expect_text(s, ui.font_small.get(), "문항 2 / 5", BLACK(), Anchor::TopLeft, {40, 60}, "left line 2");
    if (c.center && !c.center->empty()) {
      expect_text(s, ui.font_medium.get(), *c.center, header, Anchor::Center, {W / 2, 54}, "centre line");
    } else {
      EXPECT_FALSE(find_color(s, Rect{0, 0, W, 130}, header).found) << "a centre line was drawn";
    }
    if (c.right && !c.right->empty()) {
      for (std::size_t i = 0; i < c.right->size(); ++i) {
        expect_text(s, ui.font_small.get(), (*c.right)[i], BLACK(), Anchor::TopRight,
                    {W - 40, 30 + 30 * static_cast<int>(i)}, "right line " + std::to_string(i + 1));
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
    ASSERT_EQ(TTF_SizeUTF8(g.ui_renderer->font_medium.get(), g.feedback_text.c_str(), &tw, &th), 0);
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
    expect_text(s, g.ui_renderer->font_medium.get(), g.feedback_text, c.border, Anchor::Center, {s->w / 2, row},
                "toast text");

    // Still there on the timer's last frame, gone once it ran out.
    fx.frames(FEEDBACK_DURATION - 2);
    ASSERT_EQ(g.feedback_timer, 1);
    EXPECT_TRUE(toast_on(s).found);
    fx.frame();
    ASSERT_EQ(g.state, "playing");
    EXPECT_FALSE(toast_on(s).found) << "toast left over; frame saved to " << save_frame(s);
  }
}

TEST(FeedbackToast, FollowsTheTimerIntoTheNextGame) {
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

  fx.key(SDLK_SPACE);  // a new game while the old toast still runs
  ASSERT_EQ(g.state, "playing");
  const ToastEdges toast = toast_on(s);
  ASSERT_TRUE(toast.found) << "frame saved to " << save_frame(s);
  EXPECT_EQ(pixel_at(s, toast.left, s->h - 52), color("ERROR"));

  while (g.feedback_timer > 0) fx.frame();
  EXPECT_EQ(g.state, "playing");  // running out outside FEEDBACK moves nothing on
  EXPECT_FALSE(toast_on(s).found);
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
    const UIRenderer& ui = *g.ui_renderer;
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
  UIRenderer& ui = *g.ui_renderer;
  const int W = s->w, H = s->h;
  struct Case {
    const char* what;
    std::function<void()> draw;
    int alpha;
    const char* prompt_key;
    int prompt_y;
  };
  const Case cases[] = {
      {"level summary", [&] { ui.draw_level_complete({"줄"}, false); }, 215, "next_level", H / 2 + 110},
      {"last level's summary", [&] { ui.draw_level_complete({"줄"}, true); }, 215, "press_space", H / 2 + 110},
      {"final summary", [&] { ui.draw_game_complete({"줄"}); }, 225, "menu", H / 2 + 115},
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

TEST_F(GuideScreen, LinesStepBy24FromY110) {
  const SurfacePtr s0 = at(0), s1 = at(1), s2 = at(2), s3 = at(3);
  const int H = s0->h;

  // Offset 0: the first line's top is at 110, so its ink starts a little below.
  const int r0 = first_ink_row(s0.get());
  EXPECT_GE(r0, 110);
  EXPECT_LT(r0, 110 + FONT_SIZE_SMALL);
  // Offset 1 shows the same lines 24 pixels higher, the first at 86.
  EXPECT_EQ(first_ink_row(s1.get()), r0 - 24);
  EXPECT_EQ(first_differing_row(s1.get(), 96, s0.get(), 120, 500), -1) << "offset 1 is not offset 0 moved up by 24";
  // Offset 2 hides the first line (62); the second is empty and draws
  // nothing at 86; the third starts at 110.
  const int r2 = first_ink_row(s2.get());
  EXPECT_GE(r2, 110) << "ink above the third line; frame saved to " << save_frame(s2.get(), "offset2");
  EXPECT_LT(r2, 110 + FONT_SIZE_SMALL);
  EXPECT_EQ(first_ink_row(s3.get()), r2 - 24);
  EXPECT_EQ(first_differing_row(s3.get(), 96, s2.get(), 120, 500), -1) << "offset 3 is not offset 2 moved up by 24";

  // Lines are images placed with their left edge at x 42.
  const Ink lines = find_not(s0.get(), Rect{0, 100, s0->w, H - 160}, BACKGROUND());
  ASSERT_TRUE(lines.found);
  EXPECT_GE(lines.left, 42);
  EXPECT_LE(lines.left, 46);
  // The last of the 17 lines (top 494) ends well above the footer.
  EXPECT_LT(lines.bottom, 494 + FONT_SIZE_SMALL + 12);
  EXPECT_GT(lines.bottom, 494);
}

TEST_F(GuideScreen, LineImagesAtX42AndTheirTops) {
  // Lines whose image no neighbouring line's ink reaches into.
  const std::vector<std::string> lines = split_guide_lines(g.language_manager.get_license_text());
  struct Case {
    int offset;
    std::size_t line;
    int top;
  };
  const Case cases[] = {{0, 0, 110}, {1, 0, 86}, {17, 16, 86}};
  for (const Case& c : cases) {
    const SurfacePtr s = at(c.offset);
    expect_text(s.get(), g.ui_renderer->font_small.get(), lines[c.line], BLACK(), Anchor::TopLeft, {42, c.top},
                "line " + std::to_string(c.line) + " at offset " + std::to_string(c.offset));
  }
}

TEST_F(GuideScreen, ScrolledPastTheEndOnlyTitleAndFooterRemain) {
  const SurfacePtr s = at(18);
  const int W = s->w, H = s->h;
  const Ink line_area = find_not(s.get(), Rect{0, 96, W, H - 60 - 96}, BACKGROUND());
  EXPECT_FALSE(line_area.found) << "ink at row " << line_area.top << "; frame saved to " << save_frame(s.get());
  const UIRenderer& ui = *g.ui_renderer;
  expect_text(s.get(), ui.font_large.get(), g.language_manager.get_text("license_title"), BLACK(), Anchor::Center,
              {W / 2, 54}, "title");
  expect_text(s.get(), ui.font_small.get(), g.language_manager.get_text("press_esc"), DARK_GRAY(), Anchor::Center,
              {W / 2, H - 26}, "footer");
  // The title and footer are the same as at offset 0.
  const SurfacePtr top = at(0);
  EXPECT_EQ(first_differing_row(s.get(), 0, top.get(), 0, 96), -1);
  EXPECT_EQ(first_differing_row(s.get(), H - 50, top.get(), H - 50, 50), -1);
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
      {SDLK_UNKNOWN, "menu"},  {SDLK_i, "license"},     {SDLK_ESCAPE, "menu"},
      {SDLK_SPACE, "playing"},  // level study screen
      {SDLK_SPACE, "playing"},  // trial study phase
      {SDLK_SPACE, "playing"},  // answering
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

  // A wrong answer, Escape, and a new game while the toast still runs: the
  // frames with the toast are alike until the timer runs out.
  fx.key(SDLK_SPACE);
  fx.key(SDLK_ESCAPE);
  fx.key(SDLK_SPACE);
  ASSERT_EQ(g.state, "playing");
  mark();
  while (g.feedback_timer > 1) fx.frame();
  EXPECT_TRUE(marked());
  fx.frame();
  EXPECT_FALSE(marked()) << "the end of the toast was not drawn";
  EXPECT_FALSE(find_color(s, Rect{0, 0, s->w, s->h}, color("ERROR")).found);
}

}  // namespace
}  // namespace mirel
