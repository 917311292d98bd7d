// The records screen and the menu's two buttons, driven like a player
// would (keys, presses) and checked by probing pixels of real frames at the
// smallest (1100 x 740) and largest (1440 x 900) screen: where the buttons
// sit and what a press on them does, the bars' heights for a known history,
// the value axis, the key to the striped bars, the times of one day's
// games, the lines, the report's message, and the way back (Escape and
// "돌아가기" only).
#include "constants.h"
#include "desktop_ui.h"
#include "fonts.h"
#include "os_text.h"
#include "screen_probe.h"
#include "senior_helpers.h"
#include "surface_draw.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

namespace mirel {
namespace {

using testing::Anchor;
using testing::BACKGROUND;
using testing::BLACK;
using testing::DARK_GRAY;
using testing::edge_probes;
using testing::expect_pixels;
using testing::expect_text;
using testing::find_color;
using testing::FixtureGame;
using testing::Ink;
using testing::local_time;
using testing::number_trial;
using testing::pixel_at;
using testing::save_frame;
using testing::set_pixel;
using testing::use_drawing_surface;
using testing::WHITE;

Color HEADER() { return color("HEADER"); }
Color SOFT_BLUE() { return color("SOFT_BLUE"); }

const LocalDateTime NOW = local_time(2025, 3, 14, 20, 0, 0);

std::string row(const std::string& status, const std::string& started, long long right, long long wrong) {
  return "orvel_52_series_reasoning," + status + "," + started + "," + started + ",600,ko,0," + std::to_string(right) +
         "," + std::to_string(wrong) + ",0,0," + std::to_string(right) + "\r\n";
}

// Four games on the chart (100, 50, a stopped 5 of 7, 25) and one without
// an answer that is not.
const std::string KNOWN_HISTORY =
    row("completed", "2025-03-10T09:00:00", 100, 0) + row("completed", "2025-03-11T09:00:00", 50, 50) +
    row("stopped", "2025-03-12T09:00:00", 0, 0) + row("stopped", "2025-03-12T10:00:00", 5, 2) +
    row("completed", "2025-03-13T09:00:00", 25, 75);

class RecordsScreenTest : public ::testing::Test {
 protected:
  std::vector<std::string> opened;  // URLs the game asked to open
  bool opener_works = true;
  FixtureGame fx{{number_trial({"5", "6", "7", "8"})}, {}, 2, [this](EngineOptions& options) {
                   options.session_clock = [] { return NOW; };
                   options.open_url = [this](const std::string& url) {
                     opened.push_back(url);
                     return opener_works;
                   };
                 }};
  Game& g = fx.game();
  SDL_Surface* s = fx.screen();

  std::filesystem::path session_file() const { return g.session_logger->file_path(); }
  std::filesystem::path log_dir() const { return g.session_logger->log_dir; }
  void write_sessions(const std::string& rows) {
    std::filesystem::create_directories(log_dir());
    std::ofstream(session_file(), std::ios::binary)
        << "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
           "wrong_actions,hints_used,restarts,score\r\n"
        << rows;
  }
  // A press at once, without the pause a player leaves before a press.
  void press_now(Point p) {
    SDL_Event e = testing::mouse_press_event(p.x, p.y);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    fx.frame();
  }
  void press(Point p) {
    fx.push_click(p.x, p.y);
    fx.frame();
  }
  void key_by_place(SDL_Keycode sym, SDL_Scancode place) {
    SDL_Event e = testing::key_press_event(sym);
    e.key.keysym.scancode = place;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    fx.frame();
  }
  // Runs `check` at the smallest and the largest screen, the game drawing
  // onto a surface of that size (as if the screen had been computed so).
  void at_every_size(const std::function<void(SDL_Surface* screen, int W, int H)>& check) {
    for (const auto& [W, H] : {std::pair{1100, 740}, std::pair{1440, 900}}) {
      SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
      SurfacePtr other;
      if (W != s->w || H != s->h) other = use_drawing_surface(g, W, H);
      check(g.screen, W, H);
      g.screen = s;
      desktop_renderer(g).screen = s;
      SDL_SetWindowSize(g.window.get(), s->w, s->h);
      g.redraw_requested = true;
    }
  }
  RecordsLayout layout() const {
    return records_layout(g.screen->w, g.screen->h, desktop_renderer(g).records_line_step());
  }
  std::vector<std::string> report_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(log_dir())) {
      const std::string name = entry.path().filename().string();
      if (name != session_file().filename().string()) names.push_back(name);
    }
    return names;
  }
};

// ------------------------------------------------------------------ menu

TEST(MenuButtons, ClearOfTheMenusTextsAndOfTheAnswerButtons) {
  for (const auto& [W, H] : {std::pair{1100, 740}, std::pair{1280, 800}, std::pair{1440, 900}}) {
    SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
    const MenuButtons b = menu_buttons(W, H);
    const TypeScale type = type_scale_for_height(H);
    // The five texts' rectangles with the fonts of that screen size.
    struct Text {
      int size;
      std::string text;
      int y;
    };
    const LanguageManager lang;
    const Text texts[] = {{type.large, lang.get_title(), 120},
                          {type.medium, lang.get_subtitle(), 190},
                          {type.medium, lang.get_text("press_space"), H - 170},
                          {type.small, lang.get_text("controls"), H - 120},
                          {type.small, lang.get_text("press_i"), H - 85}};
    // The line for a new player, under the buttons, is one more text.
    const LanguageManager lang_for_line;
    {
      const FontPtr font = load_ui_font(type.small);
      int w = 0, h = 0;
      ASSERT_EQ(TTF_SizeUTF8(font.get(), lang_for_line.get_text("menu_first_time").c_str(), &w, &h), 0);
      const Rect line = Rect::centered_at(menu_first_time_center(W, H), w, h);
      EXPECT_GE(line.y, b.guide.bottom()) << "the line under the buttons";
      EXPECT_LE(line.bottom(), compute_layout(W, H, 4, 2).option_rects[0].y) << "the line above the answers";
      EXPECT_GE(line.x, 0);
    }
    for (const Rect& button : {b.practice, b.guide, b.records}) {
      EXPECT_GE(button.h, 44);
      EXPECT_GE(button.w, 44);
      EXPECT_GE(button.x, 0);
      EXPECT_LE(button.right(), W);
      // A double tap on the menu where the first answer button will be
      // still starts a game: the answers begin at y 436.
      EXPECT_LE(button.bottom(), compute_layout(W, H, 4, 2).option_rects[0].y);
      for (const Text& t : texts) {
        const FontPtr font = load_ui_font(t.size);
        int w = 0, h = 0;
        ASSERT_EQ(TTF_SizeUTF8(font.get(), t.text.c_str(), &w, &h), 0);
        const Rect text = Rect::centered_at({W / 2, t.y}, w, h);
        const bool apart = text.right() <= button.x || button.right() <= text.x || text.bottom() <= button.y ||
                           button.bottom() <= text.y;
        EXPECT_TRUE(apart) << "the button at y " << button.y << " overlaps \"" << t.text << "\"";
      }
    }
    EXPECT_LE(b.guide.right(), b.records.x) << "the buttons overlap";
    EXPECT_LE(b.practice.right(), b.guide.x) << "the buttons overlap";

    // The way on with the last game, the line on it and the switch for the
    // answer message: clear of every text and button, their words inside.
    const FontPtr small = load_ui_font(type.small);
    const auto size_of = [&](const std::string& text) {
      int w = 0, h = 0;
      EXPECT_EQ(TTF_SizeUTF8(small.get(), text.c_str(), &w, &h), 0);
      return std::pair{w, h};
    };
    const Rect cont = menu_continue_button(W, H);
    const Rect slow = menu_slow_button(W, H);
    EXPECT_LE(size_of("20단계부터 이어서 하기").first, cont.w - 24);
    EXPECT_LE(size_of(lang.get_text("menu_slow_off")).first, slow.w - 24);
    EXPECT_LE(cont.bottom(), compute_layout(W, H, 4, 2).option_rects[0].y) << "above the answers";
    const auto [line_w, line_h] = size_of(fill_text(lang.get_text("menu_last_stopped"), {{"level", "20"}}));
    const int line_rows = line_w <= W - 120 ? 1 : 2;
    const Rect line = Rect::centered_at(menu_last_game_center(W, H), std::min(line_w, W - 120), line_h * line_rows);
    std::vector<Rect> taken = {b.practice, b.guide, b.records};
    for (const Text& t : texts) {
      const FontPtr font = load_ui_font(t.size);
      int w = 0, h = 0;
      ASSERT_EQ(TTF_SizeUTF8(font.get(), t.text.c_str(), &w, &h), 0);
      taken.push_back(Rect::centered_at({W / 2, t.y}, w, h));
    }
    for (const Rect& added : {cont, slow, line}) {
      EXPECT_GE(added.x, 0);
      EXPECT_LE(added.right(), W);
      for (const Rect& other : taken) {
        const bool apart = other.right() <= added.x || added.right() <= other.x || other.bottom() <= added.y ||
                           added.bottom() <= other.y;
        EXPECT_TRUE(apart) << "the menu's part at y " << added.y << " overlaps one at y " << other.y;
      }
    }
  }
}

TEST_F(RecordsScreenTest, MenuShowsItsThreeButtonsAtEverySize) {
  at_every_size([&](SDL_Surface* screen, int W, int H) {
    g.redraw_requested = true;
    fx.frame();
    const MenuButtons b = menu_buttons(W, H);
    const DesktopRenderer& ui = desktop_renderer(g);
    for (const auto& [rect, key] :
         {std::pair{b.guide, "menu_guide_button"}, std::pair{b.records, "menu_records_button"},
          std::pair{b.practice, "menu_practice_button"}}) {
      expect_pixels(screen, edge_probes(key, rect, 3, HEADER(), SOFT_BLUE(), BACKGROUND()));
      expect_text(screen, ui.font_medium.get(), g.language_manager.get_text(key), BLACK(), Anchor::Center,
                  rect.center(), key);
    }
    // The menu's own texts are where they were.
    expect_text(screen, ui.font_large.get(), g.language_manager.get_title(), BLACK(), Anchor::Center, {W / 2, 120},
                "title");
    expect_text(screen, ui.font_medium.get(), g.language_manager.get_text("press_space"), BLACK(), Anchor::Center,
                {W / 2, H - 170}, "start line");
  });
}

TEST_F(RecordsScreenTest, APressOnAMenuButtonOpensItsScreenElsewhereStartsAGame) {
  const MenuButtons b = menu_buttons(s->w, s->h);
  struct Case {
    const char* what;
    Point at;
    const char* state;
  };
  const Case cases[] = {
      {"the guide button", b.guide.center(), "license"},
      {"the records button", b.records.center(), "records"},
      {"the practice button", b.practice.center(), "practice"},
      {"between the practice and guide buttons", {(b.practice.right() + b.guide.x) / 2, b.guide.centery()}, "playing"},
      {"the records button's top-left pixel", {b.records.x, b.records.y}, "records"},
      {"just right of the records button", {b.records.right(), b.records.centery()}, "playing"},
      {"just below the guide button", {b.guide.centerx(), b.guide.bottom()}, "playing"},
      {"between the two buttons", {(b.guide.right() + b.records.x) / 2, b.guide.centery()}, "playing"},
      {"a corner of the screen", {5, 5}, "playing"},
      {"where the first answer button will be", compute_layout(s->w, s->h, 4, 2).option_rects[0].center(), "playing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(g.state, "menu");
    press(c.at);
    EXPECT_EQ(g.state, c.state);
    fx.key(SDLK_ESCAPE);  // back to the menu from each of them
  }
}

TEST_F(RecordsScreenTest, RByItsPlaceOnTheKeyboardAndEscapeBack) {
  struct Case {
    const char* what;
    SDL_Keycode sym;
    SDL_Scancode place;
    const char* state;
  };
  const Case cases[] = {
      {"R key", SDLK_r, SDL_SCANCODE_R, "records"},
      // Hangul input mode: the R key gives the jamo ㄱ (U+3131), not 'r'.
      {"R key in Hangul mode", static_cast<SDL_Keycode>(0x3131), SDL_SCANCODE_R, "records"},
      {"'r' from another key", SDLK_r, SDL_SCANCODE_C, "menu"},
      {"P on the menu", SDLK_p, SDL_SCANCODE_P, "menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    key_by_place(c.sym, c.place);
    EXPECT_EQ(g.state, c.state);
    fx.key(SDLK_SPACE);  // does nothing on the records screen
    EXPECT_EQ(g.state, c.state == std::string("records") ? "records" : "playing");
    fx.key(SDLK_ESCAPE);
    EXPECT_EQ(g.state, "menu");
  }
  // R during a game does nothing.
  fx.key(SDLK_SPACE);
  fx.key(SDLK_r);
  EXPECT_EQ(g.state, "playing");
  EXPECT_TRUE(opened.empty());
}

// Only Escape and "돌아가기" leave the records: a press on the chart (a
// finger following the bars) or anywhere else but the two buttons does
// nothing, with games and without.
TEST_F(RecordsScreenTest, OnlyEscapeAndTheBackButtonLeave) {
  for (const bool games : {true, false}) {
    SCOPED_TRACE(games ? "with games" : "without games");
    write_sessions(games ? KNOWN_HISTORY : "");
    fx.key(SDLK_r);
    ASSERT_EQ(g.state, "records");
    const RecordsLayout l = layout();
    const std::pair<const char*, Point> nowhere[] = {
        {"the chart's middle", l.chart.center()},
        {"the chart's top left", {l.chart.x + 30, l.chart.y + 30}},
        {"the title", {s->w / 2, 50}},
        {"a summary line", {l.lines.x + 40, l.lines.y + 10}},
        {"the Escape hint", {l.hint.x + 10, l.footer_center_y}},
        {"just right of the back button", {l.back_button.right(), l.footer_center_y}},
        {"just above the back button", {l.back_button.centerx(), l.back_button.y - 1}},
        {"a corner of the screen", {s->w - 3, 3}},
    };
    for (const auto& [what, at] : nowhere) {
      SCOPED_TRACE(what);
      press(at);
      EXPECT_EQ(g.state, "records");
    }
    EXPECT_TRUE(opened.empty()) << "no report made";
    press({l.back_button.x, l.back_button.bottom() - 1});  // its bottom-left pixel
    EXPECT_EQ(g.state, "menu");
    fx.key(SDLK_r);
    fx.key(SDLK_ESCAPE);
    EXPECT_EQ(g.state, "menu");
  }
}

// A double tap keeps to the screen that its first tap brought up: the
// second tap neither leaves the records where "돌아가기" is nor starts a game
// on the menu that the first one went back to.
TEST_F(RecordsScreenTest, TheSecondTapOfADoubleTapDoesNothing) {
  write_sessions(KNOWN_HISTORY);
  const Point back = records_back_button_rect(s->w, s->h).center();
  press(menu_buttons(s->w, s->h).records.center());
  ASSERT_EQ(g.state, "records");
  fx.ticks_ms() += 100;
  press_now(back);
  EXPECT_EQ(g.state, "records") << "the tap that opened the records left them";
  press(back);
  ASSERT_EQ(g.state, "menu");
  fx.ticks_ms() += 100;
  press_now(back);
  EXPECT_EQ(g.state, "menu") << "the tap that went back started a game";
  press(back);
  EXPECT_EQ(g.state, "playing") << "a later press on the menu starts a game as before";
}

TEST_F(RecordsScreenTest, InTheBrowserRAsksThePageAndTheCanvasHasNoButtons) {
  g.menu_buttons_on_canvas = false;
  int asked = 0;
  g.on_records_requested = [&asked] { ++asked; };
  fx.key(SDLK_r);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(g.state, "menu");
  // The page draws the menu; a press on the canvas starts a game as before.
  press(menu_buttons(s->w, s->h).records.center());
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(asked, 1);
}

// ------------------------------------------------------------------ chart

struct MeasuredBar {
  int left = 0, right = 0;  // inclusive
  int height = 0;
  bool hatched = false;
};

// The bars as drawn: runs of the bar colour on the lowest row that has it
// (every bar's bottom row is solid, outline or fill), each as tall as the
// unbroken bar colour up its left edge.
std::vector<MeasuredBar> measure_bars(SDL_Surface* s, const Rect& chart, int& bottom) {
  const Ink ink = find_color(s, chart.inflated(-8, -8), HEADER());
  std::vector<MeasuredBar> bars;
  if (!ink.found) return bars;
  bottom = ink.bottom;
  for (int x = chart.x; x < chart.right(); ++x) {
    if (pixel_at(s, x, bottom) != HEADER()) continue;
    MeasuredBar bar{x, x, 0, false};
    while (bar.right + 1 < chart.right() && pixel_at(s, bar.right + 1, bottom) == HEADER()) ++bar.right;
    while (bottom - bar.height >= chart.y && pixel_at(s, x, bottom - bar.height) == HEADER()) ++bar.height;
    const int middle = bottom - bar.height / 2;
    for (int px = bar.left + 3; px <= bar.right - 3; ++px)
      bar.hatched = bar.hatched || pixel_at(s, px, middle) == WHITE();
    bars.push_back(bar);
    x = bar.right;
  }
  return bars;
}

TEST_F(RecordsScreenTest, BarsStandAtTheirScoresAtEverySize) {
  write_sessions(KNOWN_HISTORY);
  at_every_size([&](SDL_Surface* screen, int W, int /*H*/) {
    fx.key(SDLK_r);
    ASSERT_EQ(g.state, "records");
    const Rect chart = layout().chart;
    int bottom = 0;
    const std::vector<MeasuredBar> bars = measure_bars(screen, chart, bottom);
    ASSERT_EQ(bars.size(), 4u) << "frame saved to " << save_frame(screen, std::to_string(W));

    // 100, 50, 5 of 7 (71), 25: heights in proportion to the full bar.
    const int full = bars[0].height;
    EXPECT_GE(full, chart.h / 2) << "the chart leaves the bars too little room";
    EXPECT_NEAR(bars[1].height, full * 50 / 100, 1);
    EXPECT_NEAR(bars[2].height, full * 71 / 100, 1);
    EXPECT_NEAR(bars[3].height, full * 25 / 100, 1);
    EXPECT_EQ(std::vector<bool>({bars[0].hatched, bars[1].hatched, bars[2].hatched, bars[3].hatched}),
              std::vector<bool>({false, false, true, false}))
        << "only the stopped game is patterned; frame saved to " << save_frame(screen, std::to_string(W));

    // Equal bars in equal slots, from the left: twelve fit across the chart.
    const int slot = bars[1].left - bars[0].left;
    for (std::size_t i = 1; i < bars.size(); ++i) {
      EXPECT_EQ(bars[i].left - bars[i - 1].left, slot);
      EXPECT_EQ(bars[i].right - bars[i].left, bars[0].right - bars[0].left);
    }
    EXPECT_LE(bars[0].left + 12 * slot, chart.right());
    EXPECT_GE(bars[0].right - bars[0].left + 1, 24) << "bars too thin to see";

    // A label above every bar, one line like every other ("71%" for the
    // stopped game), and a date below it, all inside the chart.
    int label_rows[4] = {};
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const int top = bottom - bars[i].height + 1;
      const Rect above{bars[i].left - 10, chart.y, bars[i].right - bars[i].left + 21, top - chart.y};
      const Ink label = find_color(screen, above, BLACK());
      ASSERT_TRUE(label.found) << "no label over bar " << i;
      EXPECT_GT(label.bottom, top - 20) << "the label is not right above bar " << i;
      label_rows[i] = label.bottom - label.top;
      const Ink date = find_color(
          screen, Rect{bars[i].left - 10, bottom + 3, bars[i].right - bars[i].left + 21, chart.bottom() - bottom - 3},
          DARK_GRAY());
      ASSERT_TRUE(date.found) << "no date under bar " << i;
      EXPECT_LT(date.bottom, chart.bottom() - 2);
    }
    EXPECT_LE(label_rows[2], label_rows[0] + 2) << "the stopped game's label is taller than one line";

    // The value axis: its marks right of the chart's edge, its title ("맞힌"
    // over "비율") further left, level with the middle mark.
    const auto axis_ink = [&](int y) {
      return find_color(screen, Rect{chart.x + 4, y - 12, bars[0].left - 4 - chart.x - 4, 24}, DARK_GRAY());
    };
    const Ink top_mark = axis_ink(bottom - full);
    const Ink middle = axis_ink(bottom - full / 2);
    ASSERT_TRUE(top_mark.found && middle.found) << "frame saved to " << save_frame(screen, std::to_string(W));
    EXPECT_LT(middle.left, top_mark.left - 20) << "no axis title left of the marks";
    EXPECT_LT(top_mark.right, bars[0].left);

    fx.key(SDLK_ESCAPE);
  });
}

// The key to the striped bars stands at the right of the title row, clear
// of the title, whenever a stopped game is on the chart: a striped swatch
// and its words. Without a stopped game there is nothing to explain.
TEST_F(RecordsScreenTest, AKeyToTheStripedBarsAtEverySize) {
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "a stopped game shown" : "completed games only");
    write_sessions(stopped ? KNOWN_HISTORY
                           : row("completed", "2025-03-10T09:00:00", 100, 0) +
                                 row("completed", "2025-03-11T09:00:00", 50, 50));
    at_every_size([&](SDL_Surface* screen, int W, int /*H*/) {
      fx.key(SDLK_r);
      ASSERT_EQ(g.state, "records");
      const DesktopRenderer& ui = desktop_renderer(g);
      int title_w = 0, title_h = 0;
      TTF_SizeUTF8(ui.font_large.get(), g.language_manager.get_text("records_title").c_str(), &title_w, &title_h);
      const Rect right_of_title{W / 2 + title_w / 2 + 1, 0, W - (W / 2 + title_w / 2 + 1), layout().chart.y};
      const Ink swatch = find_color(screen, right_of_title, HEADER());
      EXPECT_EQ(swatch.found, stopped) << "frame saved to " << save_frame(screen, std::to_string(W));
      if (stopped && swatch.found) {
        // Stripes: the bar colour and white by turns across its middle row.
        int changes = 0;
        for (int x = swatch.left + 3; x < swatch.right - 2; ++x) {
          changes += pixel_at(screen, x, (swatch.top + swatch.bottom) / 2) !=
                     pixel_at(screen, x + 1, (swatch.top + swatch.bottom) / 2);
        }
        EXPECT_GE(changes, 4) << "the swatch is not striped";
        const std::string words = g.language_manager.get_text("records_key");
        int w = 0, h = 0;
        TTF_SizeUTF8(ui.font_small.get(), words.c_str(), &w, &h);
        expect_text(screen, ui.font_small.get(), words, BLACK(), Anchor::TopRight, {W - 40, 50 - h / 2}, "key");
        EXPECT_LT(swatch.right, W - 40 - w) << "the swatch runs into its words";
        EXPECT_GT(swatch.bottom - swatch.top, 12);
      }
      fx.key(SDLK_ESCAPE);
    });
  }
}

// Games of one day: their times under their equal dates, and the bars still
// in proportion above them.
TEST_F(RecordsScreenTest, TimesUnderTheDatesOfOneDaysGamesAtEverySize) {
  write_sessions(KNOWN_HISTORY + row("completed", "2025-03-13T15:00:00", 50, 50));
  at_every_size([&](SDL_Surface* screen, int W, int /*H*/) {
    fx.key(SDLK_r);
    ASSERT_EQ(g.records.view.bars.size(), 5u);
    ASSERT_EQ(g.records.view.bars[3].time, "9:00");
    const Rect chart = layout().chart;
    int bottom = 0;
    const std::vector<MeasuredBar> bars = measure_bars(screen, chart, bottom);
    ASSERT_EQ(bars.size(), 5u) << "frame saved to " << save_frame(screen, std::to_string(W));
    EXPECT_NEAR(bars[4].height, bars[0].height / 2, 1);
    EXPECT_GE(bars[0].height, chart.h / 3)
        << "the times leave the bars too little room; frame saved to " << save_frame(screen, std::to_string(W));
    // The grey under each bar: one line of date, or a date over a time.
    std::vector<int> heights;
    for (const MeasuredBar& bar : bars) {
      const Ink under = find_color(
          screen, Rect{bar.left - 10, bottom + 3, bar.right - bar.left + 21, chart.bottom() - bottom - 3}, DARK_GRAY());
      ASSERT_TRUE(under.found);
      EXPECT_LT(under.bottom, chart.bottom() - 2) << "the time runs out of the chart";
      heights.push_back(under.bottom - under.top);
    }
    for (const std::size_t i : {0u, 1u, 2u}) EXPECT_LT(heights[i], heights[3] / 2 + 4) << "a time under bar " << i;
    EXPECT_GT(heights[3], heights[0] * 2)
        << "no time under the 3/13 games; frame saved to " << save_frame(screen, std::to_string(W));
    EXPECT_NEAR(heights[4], heights[3], 2);
    fx.key(SDLK_ESCAPE);
  });
}

// A game continued from a later level says so under its date, in black
// where dates and times are grey: "12단계부터", or "12단계" over "부터"
// where the slot is narrow. The other bars have nothing black under them.
TEST_F(RecordsScreenTest, AContinuedGameSaysWhereItBeganAtEverySize) {
  write_sessions(KNOWN_HISTORY + row("completed", "2025-03-13T15:00:00", 35, 10));
  at_every_size([&](SDL_Surface* screen, int W, int /*H*/) {
    fx.key(SDLK_r);
    ASSERT_EQ(g.records.view.bars.size(), 5u);
    ASSERT_EQ(g.records.view.bars[4].start, "12단계부터");
    const Rect chart = layout().chart;
    int bottom = 0;
    const std::vector<MeasuredBar> bars = measure_bars(screen, chart, bottom);
    ASSERT_EQ(bars.size(), 5u) << "frame saved to " << save_frame(screen, std::to_string(W));
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const int slot = i + 1 < bars.size() ? bars[i + 1].left - bars[i].left : bars[i].left - bars[i - 1].left;
      const Rect under{bars[i].left - (slot - (bars[i].right - bars[i].left)) / 2, bottom + 3, slot,
                       chart.bottom() - bottom - 3};
      const Ink ink = find_color(screen, under, BLACK());
      EXPECT_EQ(ink.found, i == 4) << "bar " << i << "; frame saved to " << save_frame(screen, std::to_string(W));
      if (i == 4 && ink.found) {
        EXPECT_LT(ink.bottom, chart.bottom() - 2) << "the words run out of the chart";
      }
    }
    fx.key(SDLK_ESCAPE);
  });
}

// What the records leave out is said at the top of the chart, in grey, and
// the chart's labels and bars move down to make room: an unreadable line and
// a game dated in 2099 (a device whose clock was wrong), which no bar shows.
TEST_F(RecordsScreenTest, NoticesAboveTheChartAtEverySize) {
  write_sessions(KNOWN_HISTORY + "not a row\r\n" + row("completed", "2099-01-01T09:00:00", 99, 1));
  at_every_size([&](SDL_Surface* screen, int W, int /*H*/) {
    fx.key(SDLK_r);
    ASSERT_EQ(g.state, "records");
    EXPECT_EQ(g.records.view.notices.size(), 2u);
    const Rect chart = layout().chart;
    int bottom = 0;
    const std::vector<MeasuredBar> bars = measure_bars(screen, chart, bottom);
    ASSERT_EQ(bars.size(), 4u) << "the game of 2099 has no bar; frame saved to "
                               << save_frame(screen, std::to_string(W));
    const int tallest_top = bottom - bars[0].height + 1;
    const Ink label = find_color(
        screen, Rect{bars[0].left - 10, chart.y, bars[0].right - bars[0].left + 21, tallest_top - chart.y}, BLACK());
    ASSERT_TRUE(label.found);
    const Ink notice =
        find_color(screen, Rect{chart.x + 10, chart.y + 10, chart.w - 20, label.top - chart.y - 10}, DARK_GRAY());
    ASSERT_TRUE(notice.found) << "no notice above the chart; frame saved to " << save_frame(screen, std::to_string(W));
    EXPECT_GT(notice.right - notice.left, chart.w / 3) << "a notice is a sentence";
    EXPECT_LT(notice.bottom, label.top) << "the notice runs into the labels";
    EXPECT_GE(bars[0].height, chart.h / 3)
        << "the notices leave the bars too little room; frame saved to " << save_frame(screen, std::to_string(W));
    fx.key(SDLK_ESCAPE);
  });
}

TEST_F(RecordsScreenTest, LinesAndTitleAtEverySize) {
  write_sessions(KNOWN_HISTORY);
  at_every_size([&](SDL_Surface* screen, int W, int H) {
    fx.key(SDLK_r);
    const DesktopRenderer& ui = desktop_renderer(g);
    const RecordsLayout l = layout();
    ASSERT_EQ(g.records.view.lines.size(), 4u);
    const int step = desktop_renderer(g).records_line_step();
    for (std::size_t i = 0; i < g.records.view.lines.size(); ++i) {
      expect_text(screen, ui.font_medium.get(), g.records.view.lines[i], BLACK(), Anchor::TopLeft,
                  {l.lines.x + 8, l.lines.y + static_cast<int>(i) * step}, "line " + std::to_string(i));
    }
    expect_text(screen, ui.font_large.get(), g.language_manager.get_text("records_title"), BLACK(), Anchor::Center,
                {W / 2, 50}, "title");
    expect_pixels(screen, edge_probes("report button", l.report_button, 3, HEADER(), SOFT_BLUE(), BACKGROUND()));
    // The way back: "돌아가기" at the left of the foot, and the Escape hint
    // between it and the report button.
    expect_pixels(screen, edge_probes("back button", l.back_button, 3, HEADER(), SOFT_BLUE(), BACKGROUND()));
    expect_text(screen, ui.font_medium.get(), g.language_manager.get_text("records_back_button"), BLACK(),
                Anchor::Center, l.back_button.center(), "back button");
    const std::string hint = g.language_manager.get_text("records_press_esc");
    int hint_w = 0, hint_h = 0;
    TTF_SizeUTF8(ui.font_small.get(), hint.c_str(), &hint_w, &hint_h);
    ASSERT_LE(hint_w, l.hint.w) << "the hint takes one line";
    expect_text(screen, ui.font_small.get(), hint, DARK_GRAY(), Anchor::TopLeft,
                {l.hint.x, l.footer_center_y - hint_h / 2}, "hint");
    // Everything within the screen, nothing on top of anything else.
    EXPECT_GE(l.chart.y, 96);
    EXPECT_LE(l.chart.bottom(), l.lines.y);
    for (const Rect& foot : {l.back_button, l.hint, l.report_button}) {
      EXPECT_LE(l.lines.bottom(), foot.y);
      EXPECT_LE(foot.bottom(), H);
    }
    EXPECT_GE(l.back_button.x, 0);
    EXPECT_LT(l.back_button.right(), l.hint.x);
    EXPECT_LT(l.hint.x + hint_w, l.report_button.x);
    for (const Rect& button : {l.back_button, l.report_button}) {
      EXPECT_GE(button.h, 44);
      EXPECT_GE(button.w, 44);
    }
    fx.key(SDLK_ESCAPE);
  });
}

TEST_F(RecordsScreenTest, WithNoGamesAKindWordAndNoReport) {
  // One game without an answer: not a game to show.
  write_sessions(row("stopped", "2025-03-12T09:00:00", 0, 0));
  fx.key(SDLK_r);
  ASSERT_EQ(g.state, "records");
  EXPECT_FALSE(g.records.view.has_games());
  const RecordsLayout l = layout();
  EXPECT_TRUE(find_color(s, l.chart.inflated(-30, -30), BLACK()).found) << "no message in the chart's place";
  EXPECT_FALSE(find_color(s, l.chart, HEADER()).found) << "a bar was drawn";
  EXPECT_FALSE(find_color(s, l.report_button, HEADER()).found) << "a report button was drawn";
  expect_pixels(s, edge_probes("back button", l.back_button, 3, HEADER(), SOFT_BLUE(), BACKGROUND()));
  fx.key(SDLK_p);
  press(l.report_button.center());
  EXPECT_TRUE(report_files().empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(g.state, "records") << "where no report button is, a press does nothing";
}

TEST(RecordsScreenPlayed, AGameJustPlayedIsOnTheScreenWrittenOrWaiting) {
  // A wrong answer, the next level, a right one, then Escape: a stopped
  // game of "2문항 중 1". Once with the file written, once with every write
  // failing (a full disk), when the row waits in memory.
  for (const bool disk_full : {false, true}) {
    SCOPED_TRACE(disk_full ? "every write fails" : "written");
    FixtureGame fx({number_trial({"5", "6"})}, {}, 2, [disk_full](EngineOptions& options) {
      options.session_clock = [] { return NOW; };
      if (disk_full) {
        options.session_write = [](int, const void*, std::size_t) -> ssize_t {
          errno = ENOSPC;
          return -1;
        };
      }
    });
    Game& g = fx.game();
    fx.key(SDLK_SPACE);
    fx.key(SDLK_RIGHT);
    fx.key(SDLK_SPACE);  // the second option is wrong
    fx.frames(FEEDBACK_DURATION);
    ASSERT_EQ(g.state, "level_complete");
    fx.key(SDLK_SPACE);
    fx.key(SDLK_SPACE);  // the first is right
    fx.key(SDLK_ESCAPE);
    ASSERT_EQ(g.session_logger->pending_rows().size(), disk_full ? 1u : 0u);
    fx.key(SDLK_r);
    ASSERT_EQ(g.records.view.bars.size(), 1u);
    EXPECT_EQ(g.records.view.bars[0].label, "50%");
    EXPECT_TRUE(g.records.view.bars[0].description.ends_with(", 중간에 멈춤, 2문항 중 1 (50%)"))
        << g.records.view.bars[0].description;
  }
}

// ------------------------------------------------------------------ report

TEST_F(RecordsScreenTest, PWritesTheReportBesideTheSessionFileAndOpensIt) {
  write_sessions(KNOWN_HISTORY);
  fx.key(SDLK_r);
  fx.key(SDLK_p);
  const std::filesystem::path report = log_dir() / "series_reasoning_report_2025-03-14.html";
  ASSERT_TRUE(std::filesystem::exists(report));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], file_url(std::filesystem::absolute(report)));
  EXPECT_EQ(g.records.report.kind, ReportStatus::Kind::Opened);
  const std::string html = testing::read_file(report);
  for (const std::string& line : g.records.view.lines) EXPECT_NE(html.find(line), std::string::npos) << line;
  // It goes to a doctor: no folder of this computer in it. The screen says
  // where it is.
  EXPECT_EQ(html.find(utf8_of(log_dir())), std::string::npos);
  EXPECT_EQ(html.find(log_dir().filename().string()), std::string::npos);
  EXPECT_EQ(g.records.report.path, utf8_of(std::filesystem::absolute(report)));
  expect_text(s, desktop_renderer(g).font_medium.get(), g.language_manager.get_text("report_opened"), BLACK(),
              Anchor::TopLeft, {layout().lines.x + 8, layout().lines.y}, "message");

  // The button does the same, and a later report of the day replaces the
  // earlier one whole.
  write_sessions(KNOWN_HISTORY + row("completed", "2025-03-14T09:00:00", 77, 23));
  press(layout().report_button.center());
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(report_files(), std::vector<std::string>{report.filename().string()});
  EXPECT_NE(testing::read_file(report).find("<td>100문항 중 77</td>"), std::string::npos);
  EXPECT_EQ(g.state, "records");
}

TEST_F(RecordsScreenTest, AReportThatCannotBeOpenedShowsItsPath) {
  write_sessions(KNOWN_HISTORY);
  opener_works = false;
  fx.key(SDLK_r);
  fx.key(SDLK_p);
  ASSERT_EQ(g.records.report.kind, ReportStatus::Kind::NotOpened);
  const std::string path = utf8_of(std::filesystem::absolute(log_dir() / "series_reasoning_report_2025-03-14.html"));
  EXPECT_EQ(g.records.report.path, path);
  const DesktopRenderer& ui = desktop_renderer(g);
  const RecordsLayout l = layout();
  const int step = ui.records_line_step();
  const std::vector<std::string> message =
      wrap_text(g.language_manager.get_text("report_not_opened"), ui.font_medium.get(), l.lines.w - 16);
  int y = l.lines.y;
  for (const std::string& line : message) {
    expect_text(s, ui.font_medium.get(), line, BLACK(), Anchor::TopLeft, {l.lines.x + 8, y}, "message");
    y += step;
  }
  const std::vector<std::string> path_lines = wrap_path(path, ui.font_small.get(), l.lines.w - 16);
  ASSERT_FALSE(path_lines.empty());
  std::string joined;
  for (const std::string& line : path_lines) {
    joined += line;
    expect_text(s, ui.font_small.get(), line, DARK_GRAY(), Anchor::TopLeft, {l.lines.x + 8, y}, "path: " + line);
    y += TTF_FontLineSkip(ui.font_small.get());
  }
  EXPECT_EQ(joined, path);
  EXPECT_LE(y, l.report_button.y) << "the path runs into the foot of the screen";
}

TEST_F(RecordsScreenTest, AReportThatCannotBeWrittenSaysSoAndOpensNothing) {
  write_sessions(KNOWN_HISTORY);
  // A folder, not empty, where the day's report would go.
  std::filesystem::create_directories(log_dir() / "series_reasoning_report_2025-03-14.html" / "x");
  fx.key(SDLK_r);
  fx.key(SDLK_p);
  EXPECT_EQ(g.records.report.kind, ReportStatus::Kind::NotWritten);
  EXPECT_FALSE(g.records.report.detail.empty());
  EXPECT_TRUE(opened.empty());
  const Ink message = find_color(s, layout().lines, color("ERROR"));
  EXPECT_TRUE(message.found) << "no message in red; frame saved to " << save_frame(s);
}

TEST_F(RecordsScreenTest, ADoubleTapOnTheReportButtonMakesOneReport) {
  write_sessions(KNOWN_HISTORY);
  fx.key(SDLK_r);
  const Point button = layout().report_button.center();
  press(button);
  fx.ticks_ms() += 100;
  press_now(button);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(g.state, "records");
}

TEST_F(RecordsScreenTest, DrawnOnceWhileWaitingAndAgainWhenItsMessageChanges) {
  write_sessions(KNOWN_HISTORY);
  fx.key(SDLK_r);
  const Color marker{1, 2, 3};
  set_pixel(s, 3, 3, marker);
  fx.frames(5);
  EXPECT_EQ(pixel_at(s, 3, 3), marker) << "an unchanged records screen was drawn again";
  fx.key(SDLK_p);
  EXPECT_NE(pixel_at(s, 3, 3), marker) << "the report's message was not drawn";
}

// ------------------------------------------------------------------ helpers

TEST(RecordsScreenHelpers, PathsWrapAfterTheirSeparators) {
  SdlRuntime sdl;
  const FontPtr font = load_ui_font(28);
  ASSERT_TRUE(font);
  const auto width = [&font](const std::string& text) {
    int w = 0;
    TTF_SizeUTF8(font.get(), text.c_str(), &w, nullptr);
    return w;
  };
  const std::string path = "/home/user/.local/share/mirel/series_reasoning/session_logs/report.html";
  for (const int max : {width(path), width(path) - 1, 300, 120, 10}) {
    SCOPED_TRACE(max);
    const std::vector<std::string> lines = wrap_path(path, font.get(), max);
    std::string joined;
    for (const std::string& line : lines) {
      joined += line;
      // A line ends after a separator, unless it is the last; only a part
      // wider than the room stands alone over the limit.
      if (&line != &lines.back()) {
        EXPECT_EQ(line.back(), '/');
      }
      if (width(line) > max) {
        const std::size_t separator = line.find('/');
        EXPECT_TRUE(separator == std::string::npos || separator == line.size() - 1) << line;
      }
    }
    EXPECT_EQ(joined, path);
    if (max >= width(path)) {
      EXPECT_EQ(lines.size(), 1u);
    }
  }
  EXPECT_EQ(wrap_path("C:\\Users\\me\\r.html", font.get(), 1).size(), 4u);
}

TEST(RecordsScreenHelpers, HatchedStripesRunDiagonally) {
  SdlRuntime sdl;
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_RGB888));
  const Color ground{255, 255, 255}, stripe{10, 20, 30};
  fill_rect(s.get(), {0, 0, 40, 20}, ground);
  ASSERT_TRUE(fill_hatched_rect(s.get(), {5, 3, 17, 11}, stripe, 10, 4));
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 5 && x < 22 && y >= 3 && y < 14;
      const bool on = inside && (x + y) % 10 < 4;
      ASSERT_EQ(pixel_at(s.get(), x, y), on ? stripe : ground) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace mirel
