// The practice round: its way in (E, the menu's button, the page's word), its
// three trials with their retries and hint, its end screen with the press
// guard, its ways out, and that nothing of it reaches the session file. Also
// the menu's line for a new player.
#include "game_harness.h"
#include "desktop_ui.h"
#include "screen_probe.h"
#include "sdl_runtime.h"
#include "web_dom_overlay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace mirel {
namespace {

using testing::BACKGROUND;
using testing::BLACK;
using testing::find_color;
using testing::GameHarness;
using testing::key_press_event;

Color HEADER() { return color("HEADER"); }

class PracticeTest : public ::testing::Test {
 protected:
  GameHarness h{5, "practice"};
  Game& g = h.game();

  void open_with_e() {
    SDL_Event e = key_press_event(static_cast<SDL_Keycode>(0x3137));  // ㄷ: the E key in Hangul mode
    e.key.keysym.scancode = SDL_SCANCODE_E;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    h.frame();
  }
  int right() const { return practice_trials()[static_cast<std::size_t>(g.practice_index)].trial.correct_index; }
  int a_wrong_one() const { return (right() + 1) % static_cast<int>(g.option_rects.size()); }
  Point centre_of(int option) const { return g.option_rects[static_cast<std::size_t>(option)].center(); }
  // Every file the game left in its data folder (session file, journals).
  std::vector<std::string> files_written() const {
    std::vector<std::string> names;
    const std::filesystem::path dir = h.session_file().parent_path();
    if (!std::filesystem::exists(dir)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

// Three trials in order, each tried wrongly once by mouse and then answered
// by key; every trial shows its own line under the series; the round ends
// on its end screen with no score, no session and no file.
TEST_F(PracticeTest, ThreeTrialsWithRetriesWriteNothing) {
  open_with_e();
  ASSERT_EQ(g.state, "practice");
  std::vector<std::string> prompts;
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE("practice trial " + std::to_string(n + 1));
    ASSERT_EQ(g.state, "practice");
    ASSERT_EQ(g.practice_index, n);
    prompts.push_back(g.shown_trial()->prompt);
    const int wrong = a_wrong_one();
    h.push_click(centre_of(wrong).x, centre_of(wrong).y);
    h.frame();
    EXPECT_EQ(g.state, "practice") << "a wrong answer lets the player try again";
    EXPECT_EQ(g.practice_misses, std::vector<int>{wrong});
    EXPECT_EQ(g.feedback_text, "다시 한 번 골라 보세요.");
    h.ticks_ms += PRESS_SETTLE_MS;
    g.keyboard_focus_index = right();
    h.push_key(SDLK_SPACE);
    h.frame();
    EXPECT_TRUE(g.practice_answered());
    EXPECT_EQ(g.feedback_text, "맞았습니다.");
    h.frames(FEEDBACK_DURATION);
  }
  EXPECT_EQ(prompts, (std::vector<std::string>{"3 , 4 , 5 , 6 , ?", "월요일 , 화요일 , 수요일 , 목요일 , ?",
                                               "봄 , 여름 , 가을 , 겨울 , ?"}));
  EXPECT_EQ(g.state, "practice_done");
  EXPECT_EQ(g.total_score, 0);
  EXPECT_EQ(g.total_trials, 0);
  EXPECT_FALSE(g.session_active);
  EXPECT_FALSE(g.ever_played) << "practice is not a game played";
  EXPECT_EQ(files_written(), std::vector<std::string>{});
}

// The hint: none before 360 frames without a press, then the right answer
// with a pulse at every further 360 frames; any key or press starts the wait
// anew; the selection never moves; once answered no hint shows.
TEST_F(PracticeTest, HintAfterSixIdleSecondsPulsesAndWaitsAnewAfterAPress) {
  // What each frame drew of the hint: the answer and where its pulse was.
  struct Drawn {
    int answer = -1;
    double pulse = 0;
  };
  Drawn last;
  g.skip_unchanged_frames = false;
  auto draw = g.ui_renderer->draw_answer_hint;
  g.ui_renderer->draw_answer_hint = [&](const Rect& rect, double pulse) {
    for (int i = 0; i < static_cast<int>(g.option_rects.size()); ++i) {
      if (g.option_rects[static_cast<std::size_t>(i)] == rect) last = {i, pulse};
    }
    draw(rect, pulse);
  };
  const auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      last = {};
      h.frame();
    }
  };
  open_with_e();  // frame 0 of the wait
  g.keyboard_focus_index = 2;
  struct Step {
    int frames;  // more frames without a press
    int total;   // the wait so far, for the trace
    bool hint;
    double pulse;
  };
  const Step steps[] = {
      {PRACTICE_HINT_FRAMES - 1, 359, false, 0},
      {1, 360, true, 0.0},
      {PRACTICE_PULSE_FRAMES / 2, 390, true, 0.5},
      {PRACTICE_PULSE_FRAMES, 450, true, 1.0},                                 // steady between pulses
      {PRACTICE_HINT_FRAMES - PRACTICE_PULSE_FRAMES * 3 / 2, 720, true, 0.0},  // the next pulse
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.total) + " frames without a press");
    run(s.frames);
    EXPECT_EQ(last.answer, s.hint ? right() : -1);
    if (s.hint) {
      EXPECT_DOUBLE_EQ(last.pulse, s.pulse);
    }
    EXPECT_EQ(g.keyboard_focus_index, 2) << "the hint does not move the selection";
    EXPECT_EQ(g.waits_on_time(), !s.hint) << "the browser's loop may sleep once the hint shows";
  }
  // A key that does nothing here still counts as a press: the wait starts
  // again from its frame.
  h.push_key(SDLK_F1);
  run(1);
  EXPECT_EQ(last.answer, -1);
  run(PRACTICE_HINT_FRAMES - 1);
  EXPECT_EQ(last.answer, -1);
  run(1);
  EXPECT_EQ(last.answer, right());
  // Answered: the message runs, and no hint shows.
  g.keyboard_focus_index = right();
  h.push_key(SDLK_SPACE);
  run(FEEDBACK_DURATION - 1);
  EXPECT_EQ(last.answer, -1);
  EXPECT_TRUE(g.practice_answered());
}

// As the game runs, with unchanged frames skipped: the hint is drawn in
// every frame of its pulse (the pulse's progress is what the drawing is
// told), once more at rest, and then not again until the next pulse.
TEST_F(PracticeTest, ThePulseIsDrawnWhileItRunsAndNotBetweenPulses) {
  ASSERT_TRUE(g.skip_unchanged_frames);
  int hints = 0;
  g.ui_renderer->draw_answer_hint = [&hints, draw = g.ui_renderer->draw_answer_hint](const Rect& rect, double pulse) {
    ++hints;
    draw(rect, pulse);
  };
  open_with_e();  // frame 0 of the wait
  struct Step {
    const char* what;
    int frames;
    int drawn;  // frames of them that drew, each with the hint but the first step's
  };
  const Step steps[] = {
      {"the wait", PRACTICE_HINT_FRAMES - 1, 0},
      {"the hint appears", 1, 1},
      {"its pulse, to rest", PRACTICE_PULSE_FRAMES, PRACTICE_PULSE_FRAMES},
      {"at rest", PRACTICE_HINT_FRAMES - PRACTICE_PULSE_FRAMES - 1, 0},
      {"the next pulse", 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    int drawn = 0;
    hints = 0;
    for (int i = 0; i < s.frames; ++i) {
      h.frame();
      drawn += g.last_frame_drew ? 1 : 0;
    }
    EXPECT_EQ(drawn, s.drawn);
    EXPECT_EQ(hints, s.drawn);
  }
}

// Drawn on the desktop: the hint's blue outline on the right answer only,
// swelling during a pulse, with the word "정답"; the amber ring stays on the
// selection.
TEST_F(PracticeTest, HintIsDrawnOnTheRightAnswerOnly) {
  open_with_e();
  h.frames(PRACTICE_HINT_FRAMES + PRACTICE_PULSE_FRAMES / 2);  // the middle of the first pulse
  SDL_Surface* s = g.screen;
  const Rect hinted = g.option_rects[static_cast<std::size_t>(right())];
  for (int i = 0; i < static_cast<int>(g.option_rects.size()); ++i) {
    const Rect r = g.option_rects[static_cast<std::size_t>(i)];
    const bool is_hinted = i == right();
    EXPECT_EQ(testing::pixel_at(s, r.centerx(), r.y + 3) == HEADER(), is_hinted) << "answer " << i << " top edge";
  }
  // Mid-pulse the outline is 14 px thick; between pulses 7.
  EXPECT_EQ(testing::pixel_at(s, hinted.centerx(), hinted.y + 12), HEADER());
  h.frames(PRACTICE_PULSE_FRAMES);
  EXPECT_NE(testing::pixel_at(s, hinted.centerx(), hinted.y + 12), HEADER());
  EXPECT_EQ(testing::pixel_at(s, hinted.centerx(), hinted.y + 5), HEADER());
  const DesktopRenderer& ui = desktop_renderer(g);
  int w = 0, hgt = 0;
  ASSERT_EQ(TTF_SizeUTF8(ui.font_small.get(), "정답", &w, &hgt), 0);
  testing::expect_text(s, ui.font_small.get(), "정답", BLACK(), testing::Anchor::TopLeft,
                       {hinted.x + 22, hinted.centery() - hgt / 2}, "the hint's word");
  // The selection (the first answer) keeps its amber ring.
  const Rect first = g.option_rects[0];
  EXPECT_EQ(testing::pixel_at(s, first.x - 5, first.centery()), testing::ACCENT());
}

// Presses right after a wrong answer, and on the end screen right after it
// appeared, are the second half of a double tap: ignored. Keys are not.
TEST_F(PracticeTest, PressGuardAfterEveryRetryAndOnTheEndScreen) {
  open_with_e();
  const int wrong = a_wrong_one();
  // The same wrong answer twice: each attempt starts the guard anew.
  for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE("wrong attempt " + std::to_string(attempt));
    h.push_click(centre_of(wrong).x, centre_of(wrong).y);
    h.frame();
    ASSERT_EQ(g.practice_misses.size(), attempt);
    // 100 ms later: a press on the right answer does not count yet.
    h.ticks_ms += 100 - 17;
    h.push_press_now(centre_of(right()).x, centre_of(right()).y);
    h.frame();
    EXPECT_FALSE(g.practice_answered()) << "a press within the guard after a retry";
  }
  h.push_click(centre_of(right()).x, centre_of(right()).y);
  h.frame();
  EXPECT_TRUE(g.practice_answered());
  h.frames(FEEDBACK_DURATION);
  for (int n = 1; n < 3; ++n) {
    g.keyboard_focus_index = right();
    h.push_key(SDLK_RETURN);
    h.frames(FEEDBACK_DURATION + 1);
  }
  ASSERT_EQ(g.state, "practice_done");
  const PracticeDoneButtons buttons = practice_done_buttons(g.screen->w, g.screen->h);
  h.push_press_now(buttons.start.centerx(), buttons.start.centery());
  h.frame();
  EXPECT_EQ(g.state, "practice_done") << "a double tap never starts a real game";
  h.push_click(buttons.start.centerx() - 200, buttons.start.bottom() + 40);
  h.frame();
  EXPECT_EQ(g.state, "practice_done") << "a press beside the buttons";
  h.push_click(buttons.start.centerx(), buttons.start.centery());
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(g.level_manager->get_level_info().level, 1);
  EXPECT_TRUE(g.session_active) << "the real game has its session";
}

// Every way in, and every way out: none writes anything.
TEST_F(PracticeTest, WaysInAndOutOfTheRoundLeaveNoRow) {
  apply_web_dom_overlay(g, "orvel_52", /*force=*/true, [] { return nullptr; });
  struct Way {
    const char* what;
    std::function<void()> in;
    std::function<void()> out;
    const char* after;
  };
  const auto word = [this](const char* w) { return [this, w] { EXPECT_TRUE(g.page_action(w)) << w; }; };
  const auto key = [this](SDL_Keycode k) {
    return [this, k] {
      h.push_key(k);
      h.frame();
    };
  };
  const auto finish_round = [this] {
    for (int n = 0; n < 3; ++n) {
      g.keyboard_focus_index = right();
      h.push_key(SDLK_SPACE);
      h.frames(FEEDBACK_DURATION + 1);
    }
    ASSERT_EQ(g.state, "practice_done");
  };
  const Way ways[] = {
      {"E, then Escape", [this] { open_with_e(); }, key(SDLK_ESCAPE), "menu"},
      {"the page's word, then its stop (no question)", word("practice"), word("stop"), "menu"},
      {"E, Escape during the message", [this] { open_with_e(); },
       [this] {
         g.keyboard_focus_index = right();
         h.push_key(SDLK_SPACE);
         h.frame();
         h.push_key(SDLK_ESCAPE);
         h.frame();
       },
       "menu"},
      {"the end screen's Escape",
       [&] {
         open_with_e();
         finish_round();
       },
       key(SDLK_ESCAPE), "menu"},
      {"the end screen's 처음 화면 (the page's menu)",
       [&] {
         word("practice")();
         finish_round();
       },
       word("menu"), "menu"},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    ASSERT_EQ(g.state, "menu");
    w.in();
    ASSERT_NE(g.state, "menu");
    w.out();
    EXPECT_EQ(g.state, w.after);
    // A message that was running ends on the menu and moves nothing.
    h.frames(FEEDBACK_DURATION);
    EXPECT_EQ(g.state, "menu");
    EXPECT_EQ(files_written(), std::vector<std::string>{});
  }
  // The words are taken only where the page offers them.
  EXPECT_FALSE(g.page_action("stop")) << "no practice or game to stop";
  h.push_key(SDLK_SPACE);
  h.frame();
  ASSERT_EQ(g.state, "playing");
  EXPECT_FALSE(g.page_action("practice")) << "not from within a game";
  open_with_e();
  EXPECT_EQ(g.state, "playing") << "E does nothing in a game";
}

// The menu's button (desktop), and the page's answers during practice: they
// name the practice trial, and a stale one is ignored.
TEST_F(PracticeTest, MenuButtonAndPageAnswers) {
  const MenuButtons buttons = menu_buttons(g.screen->w, g.screen->h);
  h.push_click(buttons.practice.centerx(), buttons.practice.centery());
  h.frame();
  ASSERT_EQ(g.state, "practice");
  const std::string key = _trial_key(g);
  EXPECT_EQ(key.rfind("P-1-", 0), 0u) << key;
  BrowserOverlayBridge bridge([] { return nullptr; });
  _handle_action(g, "answer:1-1-" + std::to_string(g.trial_serial) + ":" + std::to_string(right()), bridge);
  EXPECT_FALSE(g.practice_answered()) << "an answer meant for a game's trial";
  _handle_action(g, "answer:" + key + ":" + std::to_string(a_wrong_one()), bridge);
  EXPECT_EQ(g.practice_misses.size(), 1u);
  _handle_action(g, "answer:" + key + ":" + std::to_string(right()), bridge);
  EXPECT_TRUE(g.practice_answered());
}

// ------------------------------------------------------------------ the menu's line

class FirstTimeLineTest : public ::testing::Test {
 protected:
  void expect_line(Game& g, bool shown) {
    g.redraw_requested = true;
    g.step_frame();
    const Point at = menu_first_time_center(g.screen->w, g.screen->h);
    const DesktopRenderer& ui = desktop_renderer(g);
    const std::string line = g.language_manager.get_text("menu_first_time");
    if (shown) {
      testing::expect_text(g.screen, ui.font_small.get(), line, BLACK(), testing::Anchor::Center, at,
                           "first-time line");
    } else {
      const Ink ink = find_color(g.screen, Rect::centered_at(at, 900, 40), BLACK());
      EXPECT_FALSE(ink.found) << "no line once a game was played";
    }
  }
  using Ink = testing::Ink;
};

// Shown while no game with an answer was played: none in the file, and none
// since start-up; a game tapped open and left without an answer is none.
TEST_F(FirstTimeLineTest, ShownUntilAGameWithAnAnswer) {
  GameHarness h{3, "first-time"};
  Game& g = h.game();
  expect_line(g, true);
  h.push_key(SDLK_SPACE);  // a game opened and left without an answer
  h.frame();
  h.push_key(SDLK_ESCAPE);
  h.frame();
  expect_line(g, true);
  h.push_key(SDLK_SPACE);
  h.frame();
  h.answer_with_space();
  h.push_key(SDLK_ESCAPE);
  h.frame();
  EXPECT_TRUE(g.ever_played);
  expect_line(g, false);
}

TEST_F(FirstTimeLineTest, ReadFromTheSessionFileAtStartUp) {
  struct Case {
    const char* what;
    std::string rows;
    bool first_time;
  };
  const std::string header =
      "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
      "hints_used,restarts,score\r\n";
  const Case cases[] = {
      {"no file", "", true},
      {"a game with answers",
       header + "orvel_52_series_reasoning,stopped,2025-03-10T09:00:00,2025-03-10T09:05:00,300,ko,0,3,1,0,0,3\r\n",
       false},
      {"only a game without an answer",
       header + "orvel_52_series_reasoning,stopped,2025-03-10T09:00:00,2025-03-10T09:00:02,2,ko,0,0,0,0,0,0\r\n", true},
      {"another game's row",
       header + "other_game,stopped,2025-03-10T09:00:00,2025-03-10T09:05:00,300,ko,0,3,1,0,0,3\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir("first-time-file", testing::memory_temp_dir());
    const std::filesystem::path logs = dir.path() / "session_logs";
    if (!c.rows.empty()) {
      std::filesystem::create_directories(logs);
      std::ofstream(logs / "orvel_52_series_reasoning_sessions.csv", std::ios::binary) << c.rows;
    }
    SdlRuntime sdl;
    EngineOptions options;
    options.make_level_manager = [] { return std::make_unique<LevelManager>(RandomEngine(1)); };
    options.log_dir = logs;
    options.open_url = [](const std::string&) { return true; };
    Game g(std::move(options));
    EXPECT_EQ(!g.ever_played, c.first_time);
    expect_line(g, c.first_time);
  }
}

}  // namespace
}  // namespace mirel
