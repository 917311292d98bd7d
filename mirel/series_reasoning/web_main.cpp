// The browser entry: the banner, the game with the browser's renderer table
// and page hooks, the page's record store as the session's storage, and the
// browser's frame loop.
#include "web_main.h"

#include "constants.h"
#include "frame_pacer.h"
#include "game.h"
#include "platform_utils.h"
#include "sdl_runtime.h"
#include "web_bridge.h"
#include "web_dom_overlay.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <emscripten.h>

namespace mirel {

namespace {

// The browser calls the frame function once per screen refresh, at whatever
// rate the screen has; the pacer turns refreshes into 1/60-s game frames so
// the answer message lasts one second on any screen. While nothing can
// change the picture the loop is stopped, so a page left alone costs almost
// nothing; the page starts it again through mirel_wake() for every input on
// the canvas, every action it queues, resizes and focus changes.
struct WebRun {
  std::unique_ptr<SdlRuntime> sdl;
  std::unique_ptr<Game> game;
  FramePacer pacer;
  bool finished = false;
  bool paused = false;
  // A wake came since the last frame ended: input or a page action may
  // still be on its way, so that frame is not the last before a pause.
  bool woken = false;
  // The last game frame drew a picture that was not on screen yet.
  bool drew = false;
};

WebRun& web_run() {
  static WebRun run;
  return run;
}

void wake_web_run();

void end_web_run(WebRun& run) {
  if (run.finished) return;
  run.finished = true;
  emscripten_cancel_main_loop();
  if (run.game) {
    try {
      run.game->_finish_session("stopped");
    } catch (...) {
    }
  }
  run.game.reset();
  run.sdl.reset();
}

// Nothing can change before the next input: no answer message counting down
// and no practice hint to come (waits_on_time), no event waiting, no wake
// since the last frame, and the last frame drew the picture already on
// screen.
bool web_run_idle(const WebRun& run, bool woken) {
  return !woken && !run.drew && !run.game->waits_on_time() && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void web_frame(void* arg) {
  WebRun& run = *static_cast<WebRun*>(arg);
  try {
    const int frames = run.pacer.frames_for(emscripten_get_now());
    for (int i = 0; i < frames; ++i) {
      if (!run.game->step_frame()) {
        end_web_run(run);
        return;
      }
      // Whether a frame drew something new, for the idle check.
      run.drew = run.game->last_frame_drew;
    }
    if (frames == 0) return;
    const bool woken = std::exchange(run.woken, false);
    // The page's JavaScript runs one task at a time: no event can arrive
    // between this check and the pause, and one that arrives after it wakes
    // the loop again.
    if (web_run_idle(run, woken)) {
      run.paused = true;
      emscripten_pause_main_loop();
      // An answer message that waits for a press goes by itself at its
      // deadline: the loop wakes for it then (a wake of a running loop,
      // should input have woken it sooner, is harmless).
      if (const std::optional<std::uint64_t> left = run.game->answer_wait_left_ms()) {
        emscripten_async_call([](void*) { wake_web_run(); }, nullptr, static_cast<int>(*left) + 1);
      }
    }
  } catch (...) {
    end_web_run(run);
    throw;
  }
}

// Starts the frame loop again after it stopped while idle; harmless while it
// runs. The first frame after a pause runs at once and alone: the time asleep
// is not game time. The page calls it through mirel_wake (web_bridge.h).
void wake_web_run() {
  WebRun& run = web_run();
  if (run.finished) return;
  run.woken = true;
  if (!run.paused) return;
  run.paused = false;
  run.pacer.restart();
  emscripten_resume_main_loop();
}

}  // namespace

void run_web() {
  configure_screen(get_optimal_screen_size());
  print_banner();
  // SDL listens for keys on the canvas only, so keys reach the game while the
  // canvas has the focus and the page's buttons and the browser's own keys
  // (Tab, reload, zoom) keep working everywhere else.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  set_canvas_metrics_reader(read_page_canvas_metrics);
  set_page_wake_handler(wake_web_run);
  set_first_time_query([] {
    const WebRun& run = web_run();
    return !run.finished && run.game && !run.game->ever_played;
  });
  // Read afresh at every question: another tab, or the page's recovery of a
  // closed tab's game, may have changed them.
  set_last_game_queries(
      [] {
        const WebRun& run = web_run();
        return !run.finished && run.game ? continue_level(run.game->load_choices()) : 0;
      },
      [] {
        const WebRun& run = web_run();
        return !run.finished && run.game ? run.game->load_choices().stopped_level : 0;
      });
  WebRun& run = web_run();
  try {
    run.sdl = std::make_unique<SdlRuntime>();
    run.game = std::make_unique<Game>(EngineOptions{.choices = page_choice_store()});
    apply_web_dom_overlay(*run.game, "orvel_52");
    SessionLogger& logger = *run.game->session_logger;
    logger.journal_sink = [header = csv_row(SessionLogger::COLUMNS)](const std::string& rows, int level) {
      page_store_journal(header, rows, level);
    };
    logger.row_sink = page_store_row;
  } catch (...) {
    end_web_run(run);
    throw;
  }
  // The game has no use for pointer movement; left in the queue while the
  // loop sleeps, a long hover would pile up motion events without end.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  SDL_EventState(SDL_FINGERMOTION, SDL_IGNORE);
  // The browser owns the loop: the frame function runs once per animation
  // frame and runs as many game frames as the pacer says. This returns at
  // once; the frames follow from the browser's event loop.
  emscripten_set_main_loop_arg(web_frame, &run, 0, 0);
}

}  // namespace mirel
