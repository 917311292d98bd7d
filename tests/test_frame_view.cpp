// A frame's view: the calls its drawing makes on the renderer's table, kept
// as data. Replaying a recorded view draws what the drawing draws; a frame
// is drawn exactly when its view changed (or a redraw is asked for).
#include "frame_view.h"
#include "screen_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace mirel {
namespace {

using testing::FixtureGame;
using testing::number_trial;
using testing::PictureDir;
using testing::pixel_at;

// Every call that reaches the real table, by the name of its slot, in order.
using CallLog = std::vector<std::string>;

template <typename R, typename... A>
void log_calls(std::function<R(A...)>& slot, CallLog& log, const char* name) {
  slot = [old = slot, &log, name](A... args) -> R {
    log.emplace_back(name);
    return old(args...);
  };
}

void log_every_slot(UIRenderer& ui, CallLog& log) {
  log_calls(ui.draw_menu, log, "draw_menu");
  log_calls(ui.draw_top_bar, log, "draw_top_bar");
  log_calls(ui.draw_feedback, log, "draw_feedback");
  log_calls(ui.draw_level_complete, log, "draw_level_complete");
  log_calls(ui.draw_game_complete, log, "draw_game_complete");
  log_calls(ui.draw_license, log, "draw_license");
  log_calls(ui.draw_records, log, "draw_records");
  log_calls(ui.draw_practice_done, log, "draw_practice_done");
  log_calls(ui.draw_practice_note, log, "draw_practice_note");
  log_calls(ui.draw_answer_hint, log, "draw_answer_hint");
  log_calls(ui.begin_frame, log, "begin_frame");
  log_calls(ui.draw_box, log, "draw_box");
  log_calls(ui.draw_text_box, log, "draw_text_box");
  log_calls(ui.draw_answer, log, "draw_answer");
  log_calls(ui.load_picture, log, "load_picture");
  log_calls(ui.draw_picture, log, "draw_picture");
  log_calls(ui.draw_missing_picture, log, "draw_missing_picture");
  log_calls(ui.draw_focus_ring, log, "draw_focus_ring");
  log_calls(ui.draw_answer_mark, log, "draw_answer_mark");
  log_calls(ui.guide_scroll_limit, log, "guide_scroll_limit");
}

std::vector<Uint8> pixels_of(SDL_Surface* s) {
  const auto* bytes = static_cast<const Uint8*>(s->pixels);
  return {bytes, bytes + static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h)};
}

// Fills the surface with a colour no screen uses, so that a part left
// undrawn shows.
void scribble(SDL_Surface* s) { SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 1, 2, 3)); }

// In every kind of screen: the drawing straight onto the table and the
// replay of its recorded view make the same calls in the same order and
// leave the same pixels; recording alone draws nothing (it only asks the
// table for pictures).
TEST(FrameView, ReplayDrawsWhatTheDrawingDraws) {
  PictureDir pictures;
  pictures.write_png("test-view.png", 60, 40, Color{200, 40, 40});
  Trial studied = number_trial({"5", "6", "7", "8"});
  studied.study_text = "잘 살펴보세요";
  FixtureGame fx({studied}, {StudyScreen{"제목", "test-view.png", {"첫 줄", "둘째 줄"}}}, 2);
  Game& g = fx.game();
  SDL_Surface* s = fx.screen();
  CallLog log;
  log_every_slot(*g.ui_renderer, log);

  struct Step {
    SDL_Keycode key;  // SDLK_UNKNOWN: none
    const char* state;
    const char* what;
  };
  const Step script[] = {
      {SDLK_UNKNOWN, "menu", "menu"},
      {SDLK_i, "license", "guide"},
      {SDLK_ESCAPE, "menu", "menu again"},
      {SDLK_SPACE, "playing", "level study screen with its picture"},
      {SDLK_SPACE, "playing", "trial study phase"},
      {SDLK_SPACE, "playing", "answering"},
      {SDLK_RIGHT, "playing", "the ring moved"},
      {SDLK_SPACE, "feedback", "a wrong answer's message and marks"},
  };
  for (const Step& step : script) {
    SCOPED_TRACE(step.what);
    if (step.key != SDLK_UNKNOWN) FixtureGame::push_key(step.key);
    fx.frame();
    ASSERT_EQ(g.state, step.state);

    scribble(s);
    log.clear();
    g.render_frame();
    const CallLog direct_calls = log;
    const std::vector<Uint8> direct = pixels_of(s);

    scribble(s);
    log.clear();
    const FrameView view = g.record_frame();
    for (const std::string& call : log) EXPECT_EQ(call, "load_picture") << "recording drew";
    EXPECT_EQ(pixel_at(s, 0, 0), (Color{1, 2, 3})) << "recording drew";
    ASSERT_FALSE(view.empty());
    EXPECT_TRUE(std::holds_alternative<frame_call::BeginFrame>(view.front()));

    log.clear();
    replay(view, *g.ui_renderer);
    EXPECT_EQ(log, direct_calls);
    EXPECT_TRUE(pixels_of(s) == direct) << "the replay's pixels differ";
  }
}

// Something only the drawing shows (a line of the level's study screen),
// changed between frames, is drawn in the next frame; a change that shows
// nowhere draws nothing; an idle frame draws nothing, not even the real
// table's start of a frame; a redraw request draws the same view again, and
// with skipping off every frame draws.
TEST(FrameView, AFrameIsDrawnWhenWhatItDrawsChanges) {
  FixtureGame fx({number_trial({"5", "6", "7", "8"})}, {StudyScreen{"제목", "", {"첫 줄", "둘째 줄"}}}, 2);
  Game& g = fx.game();
  int begun = 0;
  std::vector<std::string> texts;
  UIRenderer& ui = *g.ui_renderer;
  ui.begin_frame = [&begun, old = ui.begin_frame] {
    ++begun;
    old();
  };
  ui.draw_text_box = [&texts, old = ui.draw_text_box](const Rect& rect, const std::string& text, int size, int weight) {
    texts.push_back(text);
    old(rect, text, size, weight);
  };
  fx.key(SDLK_SPACE);
  ASSERT_TRUE(g.level_study_active());

  // Each frame: the change before it, whether it draws.
  struct Case {
    const char* what;
    std::function<void()> change;
    bool drawn;
  };
  const Case cases[] = {
      {"idle", [] {}, false},
      {"a study line", [&] { g.study_screens[0].lines[1] = "바뀐 줄"; }, true},
      {"idle after it", [] {}, false},
      {"the study title", [&] { g.study_screens[0].title = "새 제목"; }, true},
      {"the answer message's length, shown nowhere", [&] { g.feedback_frames = 5; }, false},
      {"a redraw request", [&] { g.redraw_requested = true; }, true},
      {"idle after the redraw", [] {}, false},
      {"skipping off", [&] { g.skip_unchanged_frames = false; }, true},
      {"skipping off, idle", [] {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(g.frame_unchanged(), !c.drawn);
    const int begun_before = begun;
    texts.clear();
    fx.frame();
    EXPECT_EQ(g.last_frame_drew, c.drawn);
    EXPECT_EQ(begun - begun_before, c.drawn ? 1 : 0);
    EXPECT_EQ(texts.empty(), !c.drawn);
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), "바뀐 줄"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "새 제목"), texts.end());
}

}  // namespace
}  // namespace mirel
