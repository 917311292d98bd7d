// "답을 천천히 보기": the player's choice, kept between runs, that lets a
// game's answer message wait for a press (at most SLOW_ANSWER_LIMIT_MS)
// once its usual frames have run. Driven through pushed SDL events, the
// page's words and the harness's millisecond clock.
#include "game_harness.h"
#include "web_dom_overlay.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace mirel {
namespace {

using testing::GameHarness;
using testing::ScratchDir;

// ------------------------------------------------------------------ the choice's text

TEST(SlowAnswersChoice, OnlyAWellFormedTextTurnsItOn) {
  struct Case {
    const char* what;
    std::string text;
    bool on;
  };
  const std::string too_long = "preferences 1\nslow_answers on\n" + std::string(5000, '#');
  const Case cases[] = {
      {"nothing kept", "", false},
      {"on", "preferences 1\nslow_answers on\n", true},
      {"on, Windows line ends, no last line end", "preferences 1\r\nstopped_level 3\r\nslow_answers on", true},
      {"off", "preferences 1\nslow_answers off\n", false},
      {"another format", "preferences 2\nslow_answers on\n", false},
      {"no format line", "slow_answers on\n", false},
      {"a strange value", "preferences 1\nslow_answers yes\n", false},
      {"a strange line before it", "preferences 1\n\x01\xff garbage\nslow_answers on\n", true},
      {"too long to be ours", too_long, false},
      {"binary", std::string("\0\x89PNG\r\n", 7), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_player_choices(c.text).slow_answers, c.on) << c.what;
  }
  for (const bool on : {false, true}) {
    PlayerChoices choices;
    choices.slow_answers = on;
    choices.stopped_level = 4;
    EXPECT_EQ(parse_player_choices(format_player_choices(choices)), choices) << on;
  }
}

// A missing or unreadable file leaves the choice off; one written by a
// game is read back by the next game on the same folder (a restart), from
// the menu's T key and from its button alike.
TEST(SlowAnswersChoice, SurvivesARestartAndAMissingFileMeansOff) {
  SdlRuntime sdl;
  ScratchDir dir("slow-answers", testing::memory_temp_dir());
  const std::filesystem::path logs = dir.path() / "session_logs";
  const std::filesystem::path file = logs / choices_file_name(SESSION_GAME_KEY);
  const auto make_game = [&logs] {
    EngineOptions options;
    options.make_level_manager = [] { return std::make_unique<LevelManager>(RandomEngine(3)); };
    options.log_dir = logs;
    // Every look at the clock is a second later: no press is too soon.
    options.ticks = [now = std::uint64_t{0}]() mutable { return now += 1000; };
    options.open_url = [](const std::string&) { return true; };
    auto game = std::make_unique<Game>(std::move(options));
    testing::window_at_game_size(*game);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return game;
  };

  std::filesystem::create_directories(file);  // a folder where the file should be: unreadable
  EXPECT_FALSE(make_game()->menu_choices.slow_answers) << "unreadable";
  std::filesystem::remove(file);
  {
    auto g = make_game();
    EXPECT_FALSE(g->menu_choices.slow_answers) << "missing";
    SDL_Event t = testing::key_press_event(SDLK_t);
    SDL_PushEvent(&t);
    g->step_frame();
    EXPECT_TRUE(g->menu_choices.slow_answers);
    EXPECT_TRUE(g->menu_view().slow_answers);
  }
  {
    auto g = make_game();
    EXPECT_TRUE(g->menu_choices.slow_answers) << "after a restart";
    EXPECT_EQ(testing::read_file(file).rfind("preferences 1\n", 0), 0u);
    const Point on_button = menu_slow_button(g->screen->w, g->screen->h).center();
    SDL_Event press = testing::mouse_press_event(on_button.x, on_button.y);
    SDL_PushEvent(&press);
    g->step_frame();
    EXPECT_EQ(g->state, "menu") << "a press on the switch starts no game";
    EXPECT_FALSE(g->menu_choices.slow_answers);
  }
  EXPECT_FALSE(make_game()->menu_choices.slow_answers) << "off after a second restart";
}

// ------------------------------------------------------------------ the answer message

class SlowAnswersTest : public ::testing::Test {
 protected:
  GameHarness h{11, "slow-answers"};
  Game& g = h.game();

  void SetUp() override { set_choice(true); }

  void set_choice(bool on) {
    PlayerChoices choices = g.load_choices();
    choices.slow_answers = on;
    g.save_choices(choices);
  }
  void start_game() {
    h.push_key(SDLK_SPACE);
    h.frame();
    ASSERT_EQ(g.state, "playing");
  }
  // Answers the trial wrongly with Space (the message then also names the
  // right answer).
  void answer_wrong() {
    g.keyboard_focus_index = (h.correct_index() + 1) % static_cast<int>(g.option_rects.size());
    h.push_key(SDLK_SPACE);
    h.frame();
    ASSERT_EQ(g.state, "feedback");
  }
  // The message's usual frames, counted from the answer's frame.
  void run_feedback_frames() { h.frames(g.feedback_frames - 1); }
};

// After its frames the message stays, minutes of frames on (well within
// the limit on the clock), and the frame loop may sleep meanwhile.
TEST_F(SlowAnswersTest, TheMessageWaitsAfterItsFrames) {
  start_game();
  answer_wrong();
  const std::string detail = g.feedback_detail;
  run_feedback_frames();
  ASSERT_EQ(g.state, "feedback");
  EXPECT_TRUE(g.answer_waiting);
  EXPECT_FALSE(g.waits_on_time()) << "the loop must be free to sleep";
  for (int second = 0; second < 20; ++second) {
    h.ticks_ms += 1000 - 17;
    h.frame();
  }
  EXPECT_EQ(g.state, "feedback");
  EXPECT_EQ(g.feedback_detail, detail);
  EXPECT_EQ(g.total_trials, 1);
  const std::optional<std::uint64_t> left = g.answer_wait_left_ms();
  ASSERT_TRUE(left.has_value());
  EXPECT_LT(*left, SLOW_ANSWER_LIMIT_MS - 20000);
}

// Every kind of press ends a waiting message, is spent on it (the next trial
// is not answered by it, nor by a second press in the same moment or a held
// key), and a press before the message's frames have run does nothing.
TEST_F(SlowAnswersTest, APressEndsTheWaitingMessageAndAnswersNothing) {
  struct Case {
    const char* what;
    std::function<void(GameHarness&, Point)> press;
    std::function<void(GameHarness&, Point)> follow_up;  // in the same batch
  };
  const auto key = [](SDL_Keycode k) { return [k](GameHarness& h, Point) { h.push_key(k); }; };
  const auto held = [](SDL_Keycode k) {
    return [k](GameHarness&, Point) {
      SDL_Event e = testing::key_press_event(k);
      e.key.repeat = 1;
      SDL_PushEvent(&e);
    };
  };
  const Case cases[] = {
      {"Space", key(SDLK_SPACE), held(SDLK_SPACE)},
      {"Return", key(SDLK_RETURN), held(SDLK_RETURN)},
      {"a click on an answer", [](GameHarness& h, Point p) { h.push_click(p.x, p.y); },
       [](GameHarness& h, Point p) { h.push_press_now(p.x, p.y); }},
      {"a touch beside the answers", [](GameHarness& h, Point) { h.push_finger(0.02f, 0.98f); },
       [](GameHarness& h, Point p) { h.push_press_now(p.x, p.y); }},
  };
  start_game();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int trials = g.total_trials;
    const std::uint64_t serial = g.trial_serial;
    answer_wrong();
    const Point on_answer = g.option_rects[0].center();
    c.press(h, on_answer);  // too early: ignored
    h.frame();
    EXPECT_EQ(g.state, "feedback");
    run_feedback_frames();
    ASSERT_TRUE(g.answer_waiting);
    h.ticks_ms += 4000;
    c.press(h, on_answer);
    c.follow_up(h, on_answer);
    h.frame();
    EXPECT_EQ(g.state, "playing");
    EXPECT_FALSE(g.answer_waiting);
    EXPECT_EQ(g.trial_serial, serial + 1) << "the next trial is up";
    EXPECT_EQ(g.total_trials, trials + 1) << "the press also answered the next trial";
    EXPECT_TRUE(g.press_too_soon()) << "the next trial is a new screen for the press guard";
  }
}

// With no press the message goes at the limit, counted from the answer on
// the game's clock (frames do not matter), and the game goes on as usual.
TEST_F(SlowAnswersTest, TheMessageGoesByItselfAtTheLimit) {
  start_game();
  const std::uint64_t serial = g.trial_serial;
  answer_wrong();
  const std::uint64_t answered_at = h.ticks_ms;
  run_feedback_frames();
  ASSERT_TRUE(g.answer_waiting);
  EXPECT_EQ(g.answer_wait_left_ms(), answered_at + SLOW_ANSWER_LIMIT_MS - h.ticks_ms);
  h.ticks_ms = answered_at + SLOW_ANSWER_LIMIT_MS - 18;
  h.frame();  // one millisecond short
  EXPECT_EQ(g.state, "feedback");
  EXPECT_EQ(g.answer_wait_left_ms(), std::uint64_t{1});
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(g.trial_serial, serial + 1);
  EXPECT_EQ(g.answer_wait_left_ms(), std::nullopt);
}

// Off, the message goes after its frames exactly as it always has; the
// choice counts from the game that starts after it changed, never inside
// the practice round.
TEST_F(SlowAnswersTest, OffAndThePracticeRoundKeepTheUsualMessage) {
  set_choice(false);
  start_game();
  answer_wrong();
  run_feedback_frames();
  EXPECT_EQ(g.state, "playing") << "off";
  set_choice(true);  // changed mid-game: not this game's
  answer_wrong();
  run_feedback_frames();
  EXPECT_EQ(g.state, "playing") << "changed during the game";

  h.push_key(SDLK_ESCAPE);
  h.frame();
  h.push_key(SDLK_e);
  h.frame();
  ASSERT_EQ(g.state, "practice");
  const int first = g.practice_index;
  g.keyboard_focus_index = g.shown_trial()->correct_index;
  h.push_key(SDLK_SPACE);
  h.frames(g.feedback_frames);
  EXPECT_EQ(g.practice_index, first + 1) << "the practice message waited";
  EXPECT_FALSE(g.answer_waiting);
}

// The waiting message is a picture of its own (its "다음" button), which
// the drawing gets told, and Escape still leaves the game from it.
TEST_F(SlowAnswersTest, TheWaitingMessageIsDrawnWithItsButton) {
  std::vector<bool> drawn;
  g.ui_renderer->draw_feedback = [&](const std::string&, Color, const std::string&, const std::vector<Rect>&,
                                     bool waiting) { drawn.push_back(waiting); };
  start_game();
  answer_wrong();
  const FrameView counting = g.record_frame();
  run_feedback_frames();
  EXPECT_NE(g.record_frame(), counting);
  EXPECT_TRUE(g.last_frame_drew);
  ASSERT_FALSE(drawn.empty());
  EXPECT_FALSE(drawn.front());
  EXPECT_TRUE(drawn.back());
  const std::size_t count = drawn.size();
  h.frames(5);
  EXPECT_EQ(drawn.size(), count) << "an unchanged waiting message was drawn again";
  h.push_key(SDLK_ESCAPE);
  h.frame();
  EXPECT_EQ(g.state, "menu");
  EXPECT_FALSE(g.answer_waiting);
}

// ------------------------------------------------------------------ the page's "다음"

class PageStub : public PageObject {
 public:
  std::deque<PageValue> actions;
  int focus_calls = 0;
  void focusCanvas() override { ++focus_calls; }
  PageValue consumeAction() override {
    if (actions.empty()) return std::monostate{};
    PageValue v = actions.front();
    actions.pop_front();
    return v;
  }
  void setState(const std::string&) override {}
  void setDetail(const std::string&) override {}
};

// "dismiss:<trial key>" ends the waiting message of the trial it names, and
// nothing else: not before the message waits, not another trial's, and not
// an answer of the next trial; the keyboard goes back to the game.
TEST_F(SlowAnswersTest, ThePageDismissesOnlyTheMessageItNames) {
  PageStub page;
  apply_web_dom_overlay(g, "orvel_52", /*force=*/true, [&page]() -> PageObject* { return &page; });
  page.actions.push_back(std::string("start"));
  h.frame();
  ASSERT_EQ(g.state, "playing");
  const std::string key = _trial_key(g);
  const auto word = [&](const std::string& w) { _handle_action(g, w, g.web_overlay->bridge); };
  answer_wrong();
  word("dismiss:" + key);
  EXPECT_EQ(g.state, "feedback") << "before its frames";
  run_feedback_frames();
  ASSERT_TRUE(g.answer_waiting);
  const int focus_calls = page.focus_calls;
  for (const std::string& stale : std::vector<std::string>{"dismiss:", "dismiss:1-1-0", "dismiss:" + key + "x"}) {
    word(stale);
    EXPECT_TRUE(g.answer_waiting) << stale;
  }
  EXPECT_EQ(page.focus_calls, focus_calls);
  word("dismiss:" + key);
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(page.focus_calls, focus_calls + 1);
  word("dismiss:" + key);  // a second tap
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(g.total_trials, 1);
}

}  // namespace
}  // namespace mirel
