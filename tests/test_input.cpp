// Input as real hands give it: held keys that repeat, double taps, letter
// keys under another input language, F11.
#include "constants.h"
#include "game_harness.h"

#include <gtest/gtest.h>

namespace mirel {
namespace {

using testing::GameHarness;
using testing::key_press_event;

class InputTest : public ::testing::Test {
 protected:
  GameHarness h{11, "input"};
  Game& g = h.game();

  // A key held down: its press, then `repeats` key-downs SDL marks as repeats
  // (about 30 a second on a desktop), each handled in a frame of its own.
  void hold(SDL_Keycode key, int repeats) {
    h.push_key(key);
    h.frame();
    for (int i = 0; i < repeats; ++i) {
      SDL_Event e = key_press_event(key);
      e.key.repeat = 1;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
      h.frames(2);
    }
  }
  int answers() const { return g.total_trials; }
};

TEST_F(InputTest, AHeldKeyActsOnceOnItsPress) {
  struct Case {
    const char* what;
    SDL_Keycode key;
  };
  for (const Case c : {Case{"space", SDLK_SPACE}, Case{"return", SDLK_RETURN}}) {
    SCOPED_TRACE(c.what);
    // Held two seconds on the menu: a game starts and nothing is answered.
    hold(c.key, 60);
    EXPECT_EQ(g.state, "playing");
    EXPECT_EQ(answers(), 0);
    // Held in a trial: one answer, however long the key stays down, also
    // across the answer message and into the next trial.
    hold(c.key, 90);
    EXPECT_EQ(answers(), 1);
    EXPECT_EQ(g.state, "playing");
    h.push_key(SDLK_ESCAPE);
    h.frame();
    ASSERT_EQ(g.state, "menu");
  }
  // A held arrow key moves the focus one step.
  hold(SDLK_SPACE, 0);
  hold(SDLK_RIGHT, 20);
  EXPECT_EQ(g.keyboard_focus_index, 1);
}

TEST_F(InputTest, ADoubleTapStartsAGameAndAnswersNothing) {
  struct Case {
    const char* what;
    int gap_ms;    // between the two presses
    int expected;  // answers given by the second
  };
  const Case cases[] = {
      {"same frame", 0, 0},
      {"a quick second tap", 120, 0},
      {"just inside the settling time", 299, 0},
      {"a deliberate second press", 300, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(g.state, "menu");
    h.ticks_ms += 1000;
    const Point button = [&] {
      // The answer buttons of the trial the first tap brings up.
      return compute_layout(SCREEN_WIDTH, SCREEN_HEIGHT, 4, 2).option_rects[0].center();
    }();
    h.push_press_now(button.x, button.y);
    if (c.gap_ms > 0) {
      h.frame();
      h.ticks_ms += static_cast<std::uint64_t>(c.gap_ms) - 17;
    }
    h.push_press_now(button.x, button.y);
    h.frame();
    EXPECT_EQ(answers(), c.expected);
    EXPECT_EQ(g.state, c.expected ? "feedback" : "playing");
    h.push_key(SDLK_ESCAPE);
    h.frame();
    g.total_trials = 0;
  }
}

TEST_F(InputTest, PressesRightAfterANewTrialOrSummaryAreIgnored) {
  h.push_key(SDLK_SPACE);
  h.frame();
  h.push_click(5, 5);  // nothing under it; only moves the clock on
  h.frame();
  // Answer, then tap again the moment the next trial appears.
  h.push_key(SDLK_SPACE);
  h.frames(FEEDBACK_DURATION);
  ASSERT_EQ(g.state, "playing");
  const Point first = g.option_rects[0].center();
  h.push_press_now(first.x, first.y);
  h.frame();
  EXPECT_EQ(answers(), 1) << "a tap 17 ms after the trial appeared answered it";
  // Keys are not held back.
  h.push_key(SDLK_SPACE);
  h.frame();
  EXPECT_EQ(answers(), 2);
  // The level summary: a tap as it appears does not skip it.
  h.frames(FEEDBACK_DURATION);
  for (int i = 0; i < 3; ++i) h.answer_with_space();
  ASSERT_EQ(g.state, "level_complete");
  h.push_press_now(first.x, first.y);
  h.frame();
  EXPECT_EQ(g.state, "level_complete");
  h.push_click(first.x, first.y);
  h.frame();
  EXPECT_EQ(g.state, "playing");
}

TEST_F(InputTest, LetterKeysActByTheirPlaceOnTheKeyboard) {
  struct Case {
    const char* what;
    SDL_Keycode sym;
    SDL_Scancode scancode;
    const char* state;
  };
  const Case cases[] = {
      // Hangul input mode: the I key gives the jamo ㅑ (U+3151), not 'i'.
      {"I key in Hangul mode", static_cast<SDL_Keycode>(0x3151), SDL_SCANCODE_I, "license"},
      {"I key, Latin layout", SDLK_i, SDL_SCANCODE_I, "license"},
      // A layout that puts 'i' on another key: that key is not I.
      {"'i' from another key", SDLK_i, SDL_SCANCODE_C, "menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDL_Event e = key_press_event(c.sym);
    e.key.keysym.scancode = c.scancode;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    h.frame();
    EXPECT_EQ(g.state, c.state);
    h.push_key(SDLK_ESCAPE);
    h.frame();
  }
  EXPECT_FALSE(SDL_IsTextInputActive()) << "text input (IME composition) is on";
}

TEST_F(InputTest, F11TogglesDesktopFullScreen) {
  const auto full = [&] {
    return (SDL_GetWindowFlags(g.window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  };
  ASSERT_FALSE(full());
  h.push_key(SDLK_F11);
  h.frame();
  EXPECT_TRUE(full());
  EXPECT_EQ(g.state, "menu");
  h.push_key(SDLK_F11);
  h.frame();
  EXPECT_FALSE(full());
}

// A stream of F11 presses switches the window at most once a frame: each
// switch may wait on the window manager, and a backlog of them would hold
// up everything behind it.
TEST_F(InputTest, F11SwitchesAtMostOnceAFrame) {
  const auto full = [&] {
    return (SDL_GetWindowFlags(g.window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  };
  for (int presses : {2, 3, 50}) {
    SCOPED_TRACE(presses);
    const bool was = full();
    for (int i = 0; i < presses; ++i) h.push_key(SDLK_F11);
    h.frame();
    EXPECT_NE(full(), was);
    h.frame();
    EXPECT_NE(full(), was) << "presses of an earlier frame switched it again";
  }
}

// A quit request (the close button, SIGTERM) goes before every input queued
// ahead of it: the Space presses would have started and answered a game.
TEST_F(InputTest, AQuitGoesBeforeQueuedInput) {
  for (int i = 0; i < 2000; ++i) h.push_key(i % 2 == 0 ? SDLK_SPACE : SDLK_F11);
  h.push_quit();
  EXPECT_FALSE(h.frame());
  EXPECT_EQ(g.state, "menu");
  EXPECT_FALSE(g.session_active);
  EXPECT_FALSE(std::filesystem::exists(h.session_file()));
  // One quit, carried out once: the frames after it run as before.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  EXPECT_TRUE(h.frame());
}

}  // namespace
}  // namespace mirel
