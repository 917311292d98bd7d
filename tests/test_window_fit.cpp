// The game's picture in windows of other sizes: where it sits, how presses
// map back onto it, what the window shows, and how large the window opens.
#include "constants.h"
#include "desktop_ui.h"
#include "game_harness.h"
#include "platform_utils.h"
#include "screen_probe.h"
#include "sdl_runtime.h"

#include <gtest/gtest.h>

namespace mirel {
namespace {

using testing::GameHarness;
using testing::pixel_at;

TEST(PictureFit, ScalesToFitKeepingTheAspectRatioCentred) {
  struct Case {
    const char* what;
    SurfaceSize picture, window;
    PictureFit fit;
  };
  const Case cases[] = {
      {"own size", {1100, 740}, {1100, 740}, {0, 0, 1100, 740, true}},
      {"1024 x 768 desktop, as the window opens", {1100, 740}, {1024, 689}, {0, 0, 1024, 688, false}},
      {"one pixel short in height", {1100, 740}, {1024, 688}, {1, 0, 1022, 688, false}},
      {"1024 x 600: pillar-boxed", {1100, 740}, {1024, 600}, {66, 0, 891, 600, false}},
      {"maximised 1900 x 1060", {1440, 900}, {1900, 1060}, {102, 0, 1696, 1060, false}},
      {"tall phone-like window", {1440, 900}, {800, 1200}, {0, 350, 800, 500, false}},
      {"exactly twice", {1100, 740}, {2200, 1480}, {0, 0, 2200, 1480, false}},
      {"wider only", {1100, 740}, {1300, 740}, {100, 0, 1100, 740, false}},
      {"empty window", {1100, 740}, {0, 0}, {0, 0, 0, 0, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_picture(c.picture, c.window), c.fit) << c.what;
  }
}

TEST(PictureFit, WindowPositionsMapBackOntoThePicture) {
  const SurfaceSize picture{1440, 900};
  const PictureFit big = fit_picture(picture, {1900, 1060});  // (102, 0, 1696, 1060)
  const PictureFit small = fit_picture(picture, {720, 600});  // (0, 75, 720, 450)
  struct Case {
    const char* what;
    PictureFit fit;
    Point window;
    std::optional<Point> expected;
  };
  const Case cases[] = {
      {"top-left corner", big, {102, 0}, Point{0, 0}},
      {"centre", big, {950, 530}, Point{720, 450}},
      {"last pixel", big, {1797, 1059}, Point{1439, 899}},
      {"left margin", big, {101, 500}, std::nullopt},
      {"right margin", big, {1798, 500}, std::nullopt},
      {"halved: centre", small, {360, 300}, Point{720, 450}},
      {"halved: top margin", small, {360, 74}, std::nullopt},
      {"halved: bottom margin", small, {360, 525}, std::nullopt},
      {"halved: truncated", small, {1, 76}, Point{2, 2}},
      // A window of the picture's own size passes positions through, even
      // one past the last column (a finger at the very edge).
      {"one to one", fit_picture(picture, picture), {1440, 900}, Point{1440, 900}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_to_picture(c.window, c.fit, picture), c.expected) << c.what;
  }
}

TEST(PictureFit, DesktopPressesGoThroughTheWindowTransform) {
  const SurfaceSize screen{1440, 900};
  const SurfaceSize window{1900, 1060};
  SDL_Event mouse{};
  mouse.type = SDL_MOUSEBUTTONDOWN;
  mouse.button.x = 950;
  mouse.button.y = 530;
  EXPECT_EQ(get_touch_pos(mouse, screen, window, false), (Point{720, 450}));
  mouse.button.x = 50;  // in the margin
  EXPECT_EQ(get_touch_pos(mouse, screen, window, false), std::nullopt);

  // Finger positions are fractions of the window, not of the picture.
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.5f;
  EXPECT_EQ(get_touch_pos(finger, screen, window, false), (Point{720, 450}));
  finger.tfinger.x = 0.02f;  // 38 px from the window's left edge: margin
  EXPECT_EQ(get_touch_pos(finger, screen, window, false), std::nullopt);
}

// ------------------------------------------------------------------ the game in a real window

class WindowTest : public ::testing::Test {
 protected:
  GameHarness h{5, "window"};
  Game& g = h.game();

  void resize(int w, int hgt) {
    SDL_SetWindowSize(g.window.get(), w, hgt);
    g.redraw_requested = true;
  }
  // Where a game position shows in the window.
  Point shown_at(Point game_pos) const {
    const PictureFit fit = g.picture_fit();
    return {fit.x + static_cast<int>((game_pos.x + 0.5) * fit.w / g.screen->w),
            fit.y + static_cast<int>((game_pos.y + 0.5) * fit.h / g.screen->h)};
  }
  static Color window_pixel(SDL_Surface* s, int x, int y) {
    Uint8 r = 0, gr = 0, b = 0;
    SDL_GetRGB(static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x], s->format, &r, &gr, &b);
    return {r, gr, b};
  }
};

TEST_F(WindowTest, OpensWithinTheUsableDesktop) {
  // The harness gives the window the game's size; a fresh game opens as the
  // desktop allows.
  SDL_Rect usable;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
  Game second;
  int w = 0, hgt = 0;
  SDL_GetWindowSize(second.window.get(), &w, &hgt);
  EXPECT_LE(w, usable.w);
  EXPECT_LE(hgt, usable.h);
  if (usable.w < SCREEN_WIDTH || usable.h < SCREEN_HEIGHT) {
    // Shrunk with the picture's aspect ratio: no margin at all.
    const PictureFit fit = fit_picture({SCREEN_WIDTH, SCREEN_HEIGHT}, {w, hgt});
    EXPECT_LE(fit.x, 1);
    EXPECT_LE(fit.y, 1);
  } else {
    EXPECT_EQ(w, SCREEN_WIDTH);
    EXPECT_EQ(hgt, SCREEN_HEIGHT);
  }
}

TEST_F(WindowTest, ClicksAtTheVisibleCentresOfButtonsAnswerThem) {
  h.push_key(SDLK_SPACE);
  h.frame();
  for (const SurfaceSize size : {SurfaceSize{1900, 1060}, SurfaceSize{900, 700}, SurfaceSize{1024, 600}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    resize(size.width, size.height);
    h.frame();
    // Every button in turn, on a fresh trial each: only the right one
    // scores, so a point shows that the button under the click was hit.
    for (int turn = 0; turn < 4; ++turn) {
      if (g.state == "level_complete") {
        h.push_key(SDLK_SPACE);
        h.frame();
      }
      ASSERT_EQ(g.state, "playing");
      const int option = turn % static_cast<int>(g.option_rects.size());
      const bool right = option == h.correct_index();
      const int trials_before = g.total_trials;
      const int score_before = g.total_score;
      const Point at = shown_at(g.option_rects[static_cast<std::size_t>(option)].center());
      h.push_click(at.x, at.y);
      h.frame();
      ASSERT_EQ(g.total_trials, trials_before + 1) << "option " << option << " at " << at.x << ", " << at.y;
      EXPECT_EQ(g.total_score, score_before + (right ? 1 : 0)) << "option " << option << ": another button";
      h.frames(FEEDBACK_DURATION);
    }
    if (g.state == "level_complete") {
      h.push_key(SDLK_SPACE);
      h.frame();
    }
    // The margin and the gap between buttons answer nothing.
    const PictureFit fit = g.picture_fit();
    const Rect a = g.option_rects[0];
    const int before = g.total_trials;
    if (fit.x > 2) h.push_click(fit.x / 2, shown_at(a.center()).y);
    if (fit.y > 2) h.push_click(shown_at(a.center()).x, fit.y / 2);
    const Point gap = shown_at({a.right() + 12, a.centery()});
    h.push_click(gap.x, gap.y);
    h.frame();
    EXPECT_EQ(g.total_trials, before);
  }
}

TEST_F(WindowTest, TheWindowShowsThePictureWholeAndCentred) {
  h.push_key(SDLK_SPACE);
  h.frame();
  // At the game's own size the window holds an exact copy.
  SDL_Surface* target = SDL_GetWindowSurface(g.window.get());
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->w, g.screen->w);
  for (const Point p : {Point{0, 0}, Point{30, 60}, g.board_rect.center(), g.option_rects[0].center(),
                        Point{g.screen->w - 1, g.screen->h - 1}}) {
    EXPECT_EQ(window_pixel(target, p.x, p.y), pixel_at(g.screen, p.x, p.y)) << p.x << ", " << p.y;
  }
  // Pillar-boxed: background margins, the board's white inside the picture.
  resize(1024, 600);
  h.frame();
  target = SDL_GetWindowSurface(g.window.get());
  ASSERT_EQ(target->w, 1024);
  const PictureFit fit = g.picture_fit();
  ASSERT_GT(fit.x, 10);
  const Color background = color("BACKGROUND");
  EXPECT_EQ(window_pixel(target, fit.x / 2, 300), background);
  EXPECT_EQ(window_pixel(target, 1024 - fit.x / 2, 300), background);
  const Point board = shown_at({g.board_rect.x + 40, g.board_rect.y + 20});
  EXPECT_EQ(window_pixel(target, board.x, board.y), color("WHITE"));
  // The top bar's left end, cut off when the window was larger than the
  // screen, is on screen: white inside its border.
  const Point bar = shown_at({28, 104});
  EXPECT_EQ(window_pixel(target, bar.x, bar.y), color("WHITE")) << "no top bar at its place";
  EXPECT_NE(window_pixel(target, shown_at({20, 64}).x, shown_at({20, 64}).y), background) << "no top bar border";
}

TEST_F(WindowTest, OnA1024By600DesktopNoGuideLineRunsPastTheWindowsEdge) {
  h.push_key(SDLK_i);
  h.frame();
  ASSERT_EQ(g.state, "license");
  resize(1024, 600);
  h.frame();
  SDL_Surface* target = SDL_GetWindowSurface(g.window.get());
  ASSERT_EQ(target->w, 1024);
  const PictureFit fit = g.picture_fit();
  const Color background = color("BACKGROUND");
  // From the picture's right margin (42 game pixels) to the window's edge,
  // over the guide's lines: background only.
  const int from_x = shown_at({g.screen->w - 42, 0}).x;
  const int top = shown_at({0, 100}).y, bottom = shown_at({0, desktop_renderer(g).guide_footer_top()}).y;
  int inked = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = from_x; x < 1024; ++x) inked += window_pixel(target, x, y) == background ? 0 : 1;
  }
  EXPECT_EQ(inked, 0) << "ink right of x " << from_x << " in a window whose picture ends at " << fit.x + fit.w;
  // ... while the lines themselves are there, left of it.
  int lines = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = fit.x; x < from_x; ++x) lines += window_pixel(target, x, y) == background ? 0 : 1;
  }
  EXPECT_GT(lines, 1000);
}

TEST(NoDisplay, TheFallbackDriversAreRefusedUnlessAskedFor) {
  struct Case {
    const char* chosen;
    const char* requested;
    bool refused;
  };
  const Case cases[] = {
      {"x11", nullptr, false},      {"wayland", nullptr, false},       {"windows", nullptr, false},
      {"offscreen", nullptr, true}, {"dummy", nullptr, true},          {"offscreen", "x11", true},
      {"dummy", "dummy", false},    {"offscreen", "OFFSCREEN", false}, {"dummy", "x11,dummy", false},
      {"dummy", "dummy2", true},    {nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(missing_display_reason(c.chosen, c.requested).has_value(), c.refused)
        << (c.chosen ? c.chosen : "(none)") << " requested " << (c.requested ? c.requested : "(unset)");
  }
}

}  // namespace
}  // namespace mirel
