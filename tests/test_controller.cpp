// The controller driven headless through pushed SDL events and direct frame
// steps: layout, transitions, feedback timing, scoring and session rows.
#include "constants.h"
#include "desktop_ui.h"
#include "game_harness.h"

#include <gtest/gtest.h>

#include <random>

namespace mirel {
namespace {

using testing::GameHarness;
using testing::local_time;
using testing::read_file;
using testing::split_crlf_rows;

const std::string kHeader =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score";

// ------------------------------------------------------------------ layout

TEST(Layout, WorkedNumbers) {
  struct Case {
    int w, h, n;
    Rect board, prompt;
    std::vector<Rect> buttons;
  };
  const std::vector<Case> cases = {
      {1440,
       900,
       4,
       {160, 130, 1120, 280},
       {188, 158, 1064, 224},
       {{160, 436, 548, 126}, {732, 436, 548, 126}, {160, 586, 548, 126}, {732, 586, 548, 126}}},
      {1440,
       900,
       3,
       {160, 130, 1120, 280},
       {188, 158, 1064, 224},
       {{160, 436, 548, 126}, {732, 436, 548, 126}, {160, 586, 548, 126}}},
      {1100,
       740,
       4,
       {40, 130, 1020, 280},
       {68, 158, 964, 224},
       {{40, 436, 498, 121}, {562, 436, 498, 121}, {40, 581, 498, 121}, {562, 581, 498, 121}}},
      // One option still gets one row; heights are kept within 88..126.
      {1100, 740, 1, {40, 130, 1020, 280}, {68, 158, 964, 224}, {{40, 436, 498, 126}}},
      {1100,
       740,
       8,
       {40, 130, 1020, 280},
       {68, 158, 964, 224},
       {{40, 436, 498, 88},
        {562, 436, 498, 88},
        {40, 548, 498, 88},
        {562, 548, 498, 88},
        {40, 660, 498, 88},
        {562, 660, 498, 88},
        {40, 772, 498, 88},
        {562, 772, 498, 88}}},
  };
  for (const Case& c : cases) {
    const BoardLayout layout = compute_layout(c.w, c.h, c.n, 2);
    EXPECT_EQ(layout.board_rect, c.board) << c.w << "x" << c.h << " n=" << c.n;
    EXPECT_EQ(layout.prompt_rect, c.prompt) << c.w << "x" << c.h << " n=" << c.n;
    EXPECT_EQ(layout.option_rects, c.buttons) << c.w << "x" << c.h << " n=" << c.n;
  }
}

// ------------------------------------------------------------------ helpers

class ControllerTest : public ::testing::Test {
 protected:
  GameHarness h{7, "controller"};
  Game& g = h.game();

  std::vector<std::string> rows() {
    const std::string text = read_file(h.session_file());
    return split_crlf_rows(text);
  }
  void start_game() {
    h.push_key(SDLK_SPACE);
    h.frame();
    ASSERT_EQ(g.state, "playing");
  }
  // Answers the current trial right or wrong and waits for the feedback to end.
  void answer(bool right) {
    const int count = static_cast<int>(g.option_rects.size());
    const int target = right ? h.correct_index() : (h.correct_index() + 1) % count;
    g.keyboard_focus_index = target;
    h.answer_with_space();
  }
  void finish_level(int right) {
    for (int i = 0; i < 5; ++i) answer(i < right);
  }
  // A game positioned at the start of the last level, session open.
  void start_last_level() {
    start_game();
    g.start_level(19);
  }
  Point center_of(int option) { return g.option_rects[static_cast<std::size_t>(option)].center(); }
};

// ------------------------------------------------------------------ transitions

TEST_F(ControllerTest, StartsInTheMenuWithEverythingReset) {
  EXPECT_EQ(g.state, "menu");
  EXPECT_EQ(g.feedback_color, color("SUCCESS"));
  EXPECT_FALSE(g.session_active);
  EXPECT_TRUE(g.option_rects.empty());
  EXPECT_EQ(SDL_GetWindowTitle(g.window.get()), std::string("모라벨"));
  int w = 0, hgt = 0;
  SDL_GetWindowSize(g.window.get(), &w, &hgt);
  EXPECT_EQ(w, 1100);
  EXPECT_EQ(hgt, 740);
  EXPECT_EQ(g.traits.session_name, "orvel_52_series_reasoning");
  EXPECT_EQ(g.traits.option_columns, 2);
}

TEST_F(ControllerTest, MenuKeys) {
  h.push_key(SDLK_ESCAPE);
  h.push_key(SDLK_LEFT);
  h.push_key(SDLK_KP_ENTER);  // the keypad's Enter is not handled
  h.frame();
  EXPECT_EQ(g.state, "menu");
  h.push_key(SDLK_i);
  h.frame();
  EXPECT_EQ(g.state, "license");
  h.push_key(SDLK_i);
  h.push_key(SDLK_SPACE);
  h.frame();
  EXPECT_EQ(g.state, "license");
  h.push_key(SDLK_ESCAPE);
  h.frame();
  EXPECT_EQ(g.state, "menu");
  h.push_key(SDLK_RETURN);
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_TRUE(g.session_active);
  EXPECT_TRUE(std::filesystem::is_directory(h.session_file().parent_path()));
  EXPECT_FALSE(std::filesystem::exists(h.session_file()));  // written only at the end
}

TEST_F(ControllerTest, GuideScrollsWithTheWheelOnly) {
  // A screen too short for the whole guide, so that there is something to
  // scroll (on every real screen size the guide fits at once).
  SurfacePtr short_screen(SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, 420, 32, SDL_PIXELFORMAT_RGB888));
  g.screen = short_screen.get();
  desktop_renderer(g).screen = short_screen.get();
  SDL_SetWindowSize(g.window.get(), SCREEN_WIDTH, 420);
  const int limit = g.ui_renderer->guide_scroll_limit();
  ASSERT_GT(limit, 3);

  h.push_wheel(-3);  // outside the guide: ignored
  h.frame();
  EXPECT_EQ(g.license_scroll_offset, 0);
  h.push_key(SDLK_i);
  h.push_wheel(-3);
  h.push_wheel(1);
  h.frame();
  EXPECT_EQ(g.license_scroll_offset, 2);
  h.push_wheel(10);
  h.frame();
  EXPECT_EQ(g.license_scroll_offset, 0);
  // Scrolling stops once the last line is in view.
  h.push_wheel(-40);
  h.frame();
  EXPECT_EQ(g.license_scroll_offset, limit);
  const std::vector<int> tops =
      guide_line_tops(17, limit, desktop_renderer(g).guide_line_step(), desktop_renderer(g).guide_footer_top());
  EXPECT_NE(tops.back(), -1) << "the last line is not in view at the scroll limit";
  h.push_click(5, 5);
  h.frame();
  EXPECT_EQ(g.state, "menu");
  h.push_key(SDLK_i);
  h.frame();
  EXPECT_EQ(g.license_scroll_offset, limit);  // reopens where it was left
}

TEST_F(ControllerTest, InputsIgnoredDuringFeedback) {
  start_game();
  h.push_key(SDLK_SPACE);
  h.frame();
  ASSERT_EQ(g.state, "feedback");
  const int trials = g.total_trials;
  const int focus = g.keyboard_focus_index;
  h.push_key(SDLK_SPACE);
  h.push_key(SDLK_RETURN);
  h.push_key(SDLK_RIGHT);
  h.push_key(SDLK_DOWN);
  h.push_key(SDLK_i);
  h.push_click(center_of(1).x, center_of(1).y);
  h.frame();
  EXPECT_EQ(g.state, "feedback");
  EXPECT_EQ(g.total_trials, trials);
  EXPECT_EQ(g.keyboard_focus_index, focus);
}

TEST_F(ControllerTest, ArrowKeysMoveTheFocusWhileAnswering) {
  start_game();
  h.push_key(SDLK_DOWN);
  h.frame();
  EXPECT_EQ(g.keyboard_focus_index, 2);
  h.push_key(SDLK_RIGHT);
  h.frame();
  EXPECT_EQ(g.keyboard_focus_index, g.option_rects.size() == 4 ? 3 : 1);
  h.push_key(SDLK_SPACE);
  h.frames(FEEDBACK_DURATION);
  EXPECT_EQ(g.keyboard_focus_index, 0);  // every trial starts on the first option
}

TEST_F(ControllerTest, PointerAnswersByContainment) {
  start_game();
  const Rect first = g.option_rects[0];
  const Rect second = g.option_rects[1];
  // The right edge (x = left + width) and the gap belong to no button.
  h.push_click(first.right(), first.centery());
  h.push_click(first.right() + 10, first.centery());
  h.push_click(first.centerx(), first.bottom());
  h.push_click(g.board_rect.centerx(), g.board_rect.centery());
  h.push_click(second.centerx(), second.centery(), SDL_BUTTON_RIGHT);
  h.push_click(second.centerx(), second.centery(), SDL_BUTTON_MIDDLE);
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(g.total_trials, 0);
  // The left and top edges belong to the button.
  h.push_click(second.left(), second.top());
  h.frame();
  EXPECT_EQ(g.state, "feedback");
  EXPECT_EQ(g.total_trials, 1);
  EXPECT_EQ(g.total_score, h.game().level_manager->get_level_info().score);
  EXPECT_EQ(g.keyboard_focus_index, 0);  // the ring stays where it was
}

TEST_F(ControllerTest, OneTapCountsOnce) {
  // A finger press and the synthetic mouse press SDL makes of it.
  const float fx = 0.5f, fy = 0.5f;
  h.push_finger(fx, fy);
  h.push_touch_mouse(550, 370);
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(g.total_trials, 0);  // the tap started the game and answered nothing

  const Point c = center_of(0);
  h.push_finger(static_cast<float>(c.x) / static_cast<float>(SCREEN_WIDTH),
                static_cast<float>(c.y) / static_cast<float>(SCREEN_HEIGHT));
  h.push_touch_mouse(c.x, c.y);
  h.frame();
  EXPECT_EQ(g.state, "feedback");
  EXPECT_EQ(g.total_trials, 1);
}

TEST_F(ControllerTest, FeedbackTiming) {
  std::vector<int> toast_frames;
  int frame_number = 0;
  g.skip_unchanged_frames = false;  // count the toast in every frame
  g.ui_renderer->draw_feedback = [&](const std::string& text, Color c, const std::string&, const std::vector<Rect>&,
                                     bool) {
    EXPECT_EQ(text, c == color("SUCCESS") ? "맞았습니다." : "규칙을 다시 살펴보세요.");
    toast_frames.push_back(frame_number);
  };
  start_game();
  const int first_question = g.level_manager->get_level_info().question;
  h.push_key(SDLK_SPACE);
  for (frame_number = 1; frame_number <= 80; ++frame_number) {
    h.frame();
    if (frame_number < 72) {
      EXPECT_EQ(g.state, "feedback") << frame_number;
    } else {
      EXPECT_EQ(g.state, "playing") << frame_number;
    }
  }
  ASSERT_EQ(toast_frames.size(), 71u);
  EXPECT_EQ(toast_frames.front(), 1);
  EXPECT_EQ(toast_frames.back(), 71);
  EXPECT_EQ(g.level_manager->get_level_info().question, first_question + 1);
}

TEST_F(ControllerTest, LevelSummaryAndNextLevel) {
  start_game();
  finish_level(4);
  EXPECT_EQ(g.state, "level_complete");
  EXPECT_EQ(g.summary_lines, std::vector<std::string>{"이번 단계 점수 4 / 5"});
  h.push_key(SDLK_ESCAPE);  // does nothing here
  h.frame();
  EXPECT_EQ(g.state, "level_complete");
  EXPECT_TRUE(g.session_active);
  h.push_click(1, 1);
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(g.level_manager->get_level_info(), (LevelInfo{2, 1, 5, 0}));
  EXPECT_EQ(g.total_score, 4);
  EXPECT_EQ(g.total_trials, 5);
}

TEST_F(ControllerTest, EscapeDuringFeedbackWritesOneStoppedRow) {
  h.now = local_time(2025, 3, 14, 10, 0, 3);
  start_game();
  finish_level(4);  // 4 right, 1 wrong
  h.push_key(SDLK_SPACE);
  h.frame();
  answer(false);
  h.push_key(SDLK_SPACE);  // the 7th answer
  g.keyboard_focus_index = h.correct_index();
  h.frame();
  ASSERT_EQ(g.state, "feedback");
  h.now = local_time(2025, 3, 14, 10, 2, 41, 600000);
  h.push_key(SDLK_ESCAPE);
  h.frame();
  EXPECT_EQ(g.state, "menu");
  EXPECT_FALSE(g.session_active);
  h.frames(100);  // the timer runs out in the menu and changes nothing
  EXPECT_EQ(g.state, "menu");
  g._finish_session("stopped");  // the exit path finds no open session
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], kHeader);
  const int right = g.total_score;
  EXPECT_EQ(r[1], "orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:02:41,158,ko,0," +
                      std::to_string(right) + "," + std::to_string(7 - right) + ",0,0," + std::to_string(right));
}

TEST_F(ControllerTest, EscapeBeforeAnyAnswerAndQuitPaths) {
  start_game();
  h.push_key(SDLK_ESCAPE);
  h.frame();
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_NE(rows()[1].find(",stopped,"), std::string::npos);
  EXPECT_NE(rows()[1].find(",ko,0,0,0,0,0,0"), std::string::npos);

  // Quit from the menu and from the guide: nothing written.
  h.push_quit();
  EXPECT_FALSE(h.frame());
  h.push_key(SDLK_i);
  h.frame();
  h.push_quit();
  h.push_key(SDLK_ESCAPE);  // after the quit: not handled in this batch
  EXPECT_FALSE(h.frame());
  EXPECT_EQ(g.state, "license");
  EXPECT_EQ(rows().size(), 2u);

  // Quit during play: one row, although the exit path finishes again.
  h.frame();  // the Escape left in the queue is handled now
  EXPECT_EQ(g.state, "menu");
  h.push_key(SDLK_ESCAPE);
  h.push_key(SDLK_SPACE);
  h.frame();
  ASSERT_EQ(g.state, "playing");
  h.push_quit();
  EXPECT_FALSE(h.frame());
  g._finish_session("stopped");
  EXPECT_EQ(rows().size(), 3u);
}

TEST_F(ControllerTest, FullGameWritesOneCompletedRow) {
  h.now = local_time(2025, 3, 14, 9, 5, 12, 300000);
  start_game();
  int answered = 0;
  for (int level = 0; level < TOTAL_LEVELS; ++level) {
    ASSERT_EQ(g.level_manager->current_level, level);
    for (int t = 0; t < 5; ++t) {
      if (level == 19 && t == 4) h.now = local_time(2025, 3, 14, 9, 21, 47, 800000);
      answer(answered % 15 != 3 || answered >= 105);  // 7 wrong answers in all
      ++answered;
    }
    if (level < TOTAL_LEVELS - 1) {
      ASSERT_EQ(g.state, "level_complete") << level;
      h.push_key(SDLK_SPACE);
      h.frame();
    }
  }
  EXPECT_EQ(g.state, "game_complete");
  EXPECT_FALSE(g.session_active);
  EXPECT_EQ(g.total_trials, 100);
  EXPECT_EQ(g.total_score, 93);
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1], "orvel_52_series_reasoning,completed,2025-03-14T09:05:12,2025-03-14T09:21:47,995,ko,0,93,7,0,0,93");

  // Quitting from the final summary writes nothing more; Space goes to the menu
  // and a new game starts from zero with a new session.
  g._finish_session("stopped");
  h.push_key(SDLK_RETURN);
  h.frame();
  EXPECT_EQ(g.state, "menu");
  h.push_key(SDLK_SPACE);
  h.frame();
  EXPECT_EQ(g.total_trials, 0);
  EXPECT_EQ(g.total_score, 0);
  EXPECT_EQ(g.level_manager->current_level, 0);
  EXPECT_TRUE(g.session_active);
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(ControllerTest, LastLevelGoesStraightToTheFinalSummary) {
  start_last_level();
  finish_level(5);
  EXPECT_EQ(g.state, "game_complete");
  h.push_click(3, 3);
  h.frame();
  EXPECT_EQ(g.state, "menu");
  EXPECT_EQ(rows().size(), 2u);
}

// ------------------------------------------------------------------ review

// A level's summary reviews the trials of that level answered wrongly, in
// play order, each with its rule; no wrong answer says so. What an earlier
// level, or a game left with Escape, answered wrongly is not carried over.
TEST_F(ControllerTest, SummaryReviewsTheLevelsWrongAnswers) {
  const std::vector<std::string> all_right = {"모두 맞았습니다."};
  start_game();
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    const bool right = i % 2 == 1;
    if (!right) expected.push_back(review_line(*g.level_manager->get_current_trial()));
    answer(right);
  }
  ASSERT_EQ(g.state, "level_complete");
  EXPECT_EQ(g.review_lines, expected);
  for (const std::string& line : expected) EXPECT_NE(line.find("니다"), std::string::npos) << line << ": no rule";

  h.push_key(SDLK_SPACE);
  h.frame();
  finish_level(5);
  ASSERT_EQ(g.state, "level_complete");
  EXPECT_EQ(g.review_lines, all_right);

  h.push_key(SDLK_SPACE);
  h.frame();
  answer(false);
  answer(false);
  h.push_key(SDLK_ESCAPE);
  h.frame();
  ASSERT_EQ(g.state, "menu");
  start_game();
  finish_level(5);
  ASSERT_EQ(g.level_manager->current_level, 0);
  EXPECT_EQ(g.review_lines, all_right);
}

// The last level has no summary of its own: the final summary reviews it,
// under the whole game's score line, and says that it is the last level's.
TEST_F(ControllerTest, TheFinalSummaryReviewsTheLastLevel) {
  UIRenderer::Lines drawn;
  g.ui_renderer->draw_game_complete = [&](const UIRenderer::Lines&, const UIRenderer::Lines& review) {
    drawn = review;
  };
  start_last_level();
  std::vector<std::string> expected = {"마지막 단계에서 다시 볼 문제"};
  for (int i = 0; i < 5; ++i) {
    if (i == 2) expected.push_back(review_line(*g.level_manager->get_current_trial()));
    answer(i != 2);
  }
  ASSERT_EQ(g.state, "game_complete");
  EXPECT_EQ(g.review_lines, expected);
  EXPECT_EQ(drawn, expected);

  h.push_key(SDLK_SPACE);  // back to the menu, then a new game's last level
  h.frame();
  start_last_level();
  finish_level(5);
  ASSERT_EQ(g.state, "game_complete");
  EXPECT_EQ(drawn, std::vector<std::string>{"마지막 단계는 모두 맞았습니다."});
}

TEST_F(ControllerTest, ChoiceOutsideTheButtonsIsIgnored) {
  start_game();
  g._handle_choice(-1);
  g._handle_choice(static_cast<int>(g.option_rects.size()));
  EXPECT_EQ(g.total_trials, 0);
  EXPECT_EQ(g.state, "playing");
  g.state = GameState::License;
  g._handle_choice(0);
  EXPECT_EQ(g.total_trials, 0);
}

// ------------------------------------------------------------------ random play

// Thousands of random inputs and frames across many games; the invariants
// must hold after every frame. The 30,000 steps are played as shards of
// 7,500, each from seeds of its own (shard 0 plays the first quarter of the
// single run it replaced), so that CTest runs them side by side.
constexpr int kRandomShards = 4;
constexpr int kStepsPerShard = 30000 / kRandomShards;

class ControllerRandom : public ::testing::TestWithParam<int> {};

TEST_P(ControllerRandom, InvariantsHoldUnderRandomInput) {
  const unsigned shard = static_cast<unsigned>(GetParam());
  GameHarness h(12345 + shard, "random");
  Game& g = h.game();
  std::mt19937 rng(2024 + shard);
  const std::vector<SDL_Keycode> keys = {SDLK_SPACE, SDLK_RETURN, SDLK_ESCAPE, SDLK_i, SDLK_LEFT,
                                         SDLK_RIGHT, SDLK_UP,     SDLK_DOWN,   SDLK_a, SDLK_KP_ENTER};
  int games_started = 0;
  for (int step = 0; step < kStepsPerShard; ++step) {
    const int events = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int e = 0; e < events; ++e) {
      switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
        case 0:
        case 1:
        case 2:
        case 3:
          // Mostly Space so that games get far.
          h.push_key(rng() % 3 ? SDLK_SPACE : keys[rng() % keys.size()]);
          break;
        case 4:
        case 5:
          h.push_click(static_cast<int>(rng() % 1200), static_cast<int>(rng() % 800),
                       static_cast<Uint8>(1 + rng() % 3));
          break;
        case 6:
          h.push_finger(std::uniform_real_distribution<float>(-0.2f, 1.2f)(rng),
                        std::uniform_real_distribution<float>(-0.2f, 1.2f)(rng));
          break;
        case 7: h.push_wheel(static_cast<int>(rng() % 7) - 3); break;
        default: h.push_key(keys[rng() % keys.size()]); break;
      }
    }
    const bool was_menu = g.state == "menu";
    h.frame();
    if (was_menu && g.state == "playing") ++games_started;
    ASSERT_LE(g.total_score, g.total_trials) << step;
    ASSERT_GE(g.license_scroll_offset, 0);
    if (g.option_rects.empty()) {
      ASSERT_EQ(g.keyboard_focus_index, 0);
    } else {
      ASSERT_GE(g.keyboard_focus_index, 0);
      ASSERT_LT(g.keyboard_focus_index, static_cast<int>(g.option_rects.size()));
    }
    ASSERT_EQ(g.session_active, g.session_logger->active) << step;
    if (g.state == "menu") {
      ASSERT_FALSE(g.session_active) << step;
    }
    if (g.state == "playing" || g.state == "feedback") {
      ASSERT_EQ(g.option_rects.size(), g.level_manager->get_current_trial()->options.size());
    }
  }
  EXPECT_GT(games_started, 5);
}

INSTANTIATE_TEST_SUITE_P(Shards, ControllerRandom, ::testing::Range(0, kRandomShards));

}  // namespace
}  // namespace mirel
