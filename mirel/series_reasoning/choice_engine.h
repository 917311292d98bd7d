// The multiple-choice engine shared by the game family: the game object that
// opens the window, owns every component, runs the frame loop (input, update,
// draw), holds the six game states, drives the level flow and lays out the
// board and the answer buttons. A game supplies its caption, session key and
// column count, and its content through a level manager.
#pragma once

#include "constants.h"
#include "frame_view.h"
#include "keyboard_nav.h"
#include "platform_utils.h"
#include "language.h"
#include "player_choices.h"
#include "levels.h"
#include "records.h"
#include "sdl_handles.h"
#include "shared_session_logger.h"
#include "types.h"
#include "ui.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace mirel {

struct CaptureRecord;
struct WebOverlay;

// Milliseconds since some fixed start; only differences are used.
using TickSource = std::function<std::uint64_t()>;

// Caps the frame loop at a frame rate by waiting out the rest of each frame.
class FrameClock {
 public:
  FrameClock();
  void tick(int fps);

 private:
  std::uint64_t last_;
};

// One positioned text box handed to the browser page.
using StyleValue = std::variant<int, double, std::string>;
struct ContentBlock {
  Rect rect;
  std::string text;
  std::vector<std::pair<std::string, StyleValue>> style;
};

// "#rrggbb" for a colour, as the browser page wants it; an alpha is dropped
// and a colour already given as text passes unchanged.
struct Rgba {
  int r = 0, g = 0, b = 0, a = 255;
};
std::string _css_color(Color c);
std::string _css_color(Rgba c);
std::string _css_color(const std::string& text);

// The three values a game of the family sets.
struct GameTraits {
  std::string caption = "인지 훈련";
  std::string session_name = "choice_game";
  int option_columns = 2;
};

// What the program builds for real and tests replace.
struct EngineOptions {
  std::function<std::unique_ptr<LevelManagerContract>()> make_level_manager;
  std::optional<std::filesystem::path> log_dir;  // default: default_log_dir()
  SessionLogger::Clock session_clock;
  SessionLogger::WriteFn session_write;
  SessionLogger::SteadyClock session_steady_clock;  // default: std::chrono::steady_clock
  TickSource ticks;                                 // default: SDL's millisecond counter
  // Opens a URL with the system's default program; true when it was handed
  // on. Default: SDL_OpenURL. Tests put a fake here so that nothing opens.
  std::function<bool(const std::string& url)> open_url;
  // Where the player's choices are kept (player_choices.h). Default: the
  // preferences file beside the session file; in memory for the run when
  // there is no folder.
  std::optional<ChoiceStore> choices;
};

// Presses (mouse, touch) that come this soon after a new trial, level
// summary, final summary, menu or guide appeared are taken for the second
// half of a double tap and ignored. Keys are not affected.
inline constexpr std::uint64_t PRESS_SETTLE_MS = 300;

// The practice round's hint: after this many game frames (6 s) without a
// press, the right answer is shown, and it pulses once (over
// PRACTICE_PULSE_FRAMES) at every further such stretch.
inline constexpr int PRACTICE_HINT_FRAMES = 360;
inline constexpr int PRACTICE_PULSE_FRAMES = 60;

// With "답을 천천히 보기" on, the answer message of a game waits for a press
// after its feedback_frames, but for no longer than this from the answer
// (measured on the game's millisecond ticks, which also run while the
// browser's loop sleeps).
inline constexpr std::uint64_t SLOW_ANSWER_LIMIT_MS = 30000;

// The result of the board layout for one trial.
struct BoardLayout {
  Rect board_rect;
  Rect prompt_rect;
  std::vector<Rect> option_rects;
};
BoardLayout compute_layout(int screen_width, int screen_height, int option_count, int option_columns);

class ChoiceGame {
 public:
  ChoiceGame(GameTraits traits, EngineOptions options);
  virtual ~ChoiceGame();
  ChoiceGame(const ChoiceGame&) = delete;
  ChoiceGame& operator=(const ChoiceGame&) = delete;

  const GameTraits traits;
  // The fields below that differ in the browser are set once at start-up by
  // the browser's binding (web_dom_overlay), which also runs natively: that
  // is how the browser's behaviour is tested off the browser.
  // The menu's "게임 안내" and "나의 기록" buttons are on the canvas (the
  // browser's page has its own, so there a press on the menu is a start).
  bool menu_buttons_on_canvas = true;
  // How many game frames the answer message stays (the browser's binding
  // shortens it to one second).
  int feedback_frames = FEEDBACK_DURATION;
  // "답을 천천히 보기" for the game in play, read from the player's choices
  // when it starts: its answer messages wait for a press once their frames
  // have run (the practice round's never do).
  bool slow_answers = false;
  // The answer message has run its frames and waits for a press (Space,
  // Return, a click or touch anywhere, the page's "다음"), at most until
  // SLOW_ANSWER_LIMIT_MS after the answer.
  bool answer_waiting = false;
  // When the answer message appeared, on the game's millisecond ticks.
  std::uint64_t answer_shown_at = 0;

  WindowPtr window;
  SurfacePtr canvas;              // owns the pixels of `screen`
  SDL_Surface* screen = nullptr;  // the drawing surface, SCREEN_WIDTH x SCREEN_HEIGHT
  FrameClock clock;
  LanguageManager language_manager;
  std::unique_ptr<LevelManagerContract> level_manager;
  std::unique_ptr<UIRenderer> ui_renderer;
  GameState state = GameState::Menu;
  int feedback_timer = 0;
  std::string feedback_text;
  Color feedback_color;
  // After a wrong answer, the message's second line naming the right one
  // ("정답은 9입니다."); "" otherwise.
  std::string feedback_detail;
  // During the answer message: the button that was pressed (by key, mouse
  // or touch) and the right one; -1 outside it.
  int pressed_option = -1;
  int right_option = -1;
  std::vector<Rect> option_rects;
  int keyboard_focus_index = 0;
  std::vector<std::string> summary_lines;
  // The trials of the level in play answered wrongly, in play order: copies,
  // since the level manager replaces its trials at the next level. Emptied
  // at every level start, a new game's too.
  std::vector<Trial> wrong_trials;
  // The review under a summary's score line: each wrong trial with its rule
  // (review_line), or that all were right. The final summary reviews the
  // last level, which has no summary of its own.
  std::vector<std::string> review_lines;
  int license_scroll_offset = 0;
  int total_score = 0;
  int total_trials = 0;
  // The level whose first trial would come next, should the game be left
  // now: the level in play, the next one on a level's summary.
  int resume_level = 0;
  // The level the game in play was continued from; 0 for one from level 1.
  int continued_from = 0;
  // When the game in play (or the last one) began, as its row says.
  std::string game_started_at;
  // The practice round: which of practice_trials() is up, the wrong presses
  // on it in order (each answer keeps its cross while the player tries
  // again; an answer pressed twice is there twice), and
  // the game frame (frame_count) in which the trial appeared or the player
  // last pressed anything, from which the hint counts.
  int practice_index = 0;
  std::vector<int> practice_misses;
  std::uint64_t practice_active_frame = 0;
  // Whether a game with an answer was ever played: the session file holds
  // one, or one was played since start-up. Until then the menu points a new
  // player to the practice round.
  bool ever_played = false;
  bool study_phase = false;
  std::vector<StudyScreen> study_screens;
  int study_index = 0;
  std::unique_ptr<SessionLogger> session_logger;
  bool session_active = false;
  // Where the player's choices are kept (the browser's binding puts the
  // page's storage here).
  ChoiceStore choice_store;
  // The choices as the menu shows them: read when the menu appears and
  // whenever the game changes them.
  PlayerChoices menu_choices;
  std::vector<ContentBlock> _web_content_blocks;
  // What the records screen shows; read from the session file when it opens.
  RecordsScreen records;
  // Set by the browser's binding: R on the menu calls this instead of drawing
  // the records screen on the canvas, so that the page can show its own dialog.
  std::function<void()> on_records_requested;
  // Browser build only: what the intercepted renderer recorded this frame,
  // and the overlay's own state (both absent on the desktop).
  std::shared_ptr<CaptureRecord> _mirel_overlay_capture;
  std::shared_ptr<WebOverlay> web_overlay;
  Rect board_rect;
  Rect prompt_rect;

  bool level_study_active() const;

  // The frame loop and its three steps.
  void run();
  bool handle_events();
  void update();
  // Draws and presents the frame unless its picture is the one on screen;
  // true when it drew.
  bool draw();
  // One game frame: every pending event, the update step and the draw step
  // (which presents), counted in `frame_count`. False once a quit was
  // requested. The desktop loop, the browser loop and the test drivers all
  // run the game through it; the pacing (the desktop's frame clock, the
  // browser's animation frames) stays with the caller.
  bool step_frame();
  std::uint64_t frame_count = 0;
  // Whether the last game frame drew a new picture.
  bool last_frame_drew = false;
  // Runs at the start of every update step, before the answer message counts
  // down: the browser's binding takes the page's actions here.
  std::function<void()> before_update;
  // Runs after every draw step with whether the step drew a new picture: the
  // browser's binding offers the page its payload here.
  std::function<void(bool drew)> after_draw;

  // ------------------------------------------------------------ play flow
  // The only code that changes `state` (play_flow.cpp). Desktop input, the
  // browser page's words and the tests all move the game through these.

  // Menu → the first trial of a new game (totals and an answer message left
  // from a game left with Escape cleared).
  void _start_new_game();
  // The same from `level` (1 to 20): a game of its own that begins there.
  void _start_game_at(int level);
  // A level's first trial (its study screens first, where it has them).
  void start_level(int level_index);
  // Answering → the answer message; ignored outside answering and for an
  // index with no button.
  void _handle_choice(int option_index);
  // The answer message over → the next trial, the level summary, or the
  // final summary after the last level (the game's row written "completed").
  void _advance_after_feedback();
  // A press while the answer message waits for one: the message goes and
  // the next trial comes (as _advance_after_feedback). Nothing otherwise: a
  // press before the message's frames have run is ignored.
  void _release_answer();
  // Whether the answer message is on the screen (counting down or waiting).
  bool feedback_showing() const { return feedback_timer > 0 || answer_waiting; }
  // While the answer message waits: the milliseconds until it goes by
  // itself (the browser's loop sleeps no longer); nothing otherwise.
  std::optional<std::uint64_t> answer_wait_left_ms() const;
  // Level summary → the next level; after the last level the final summary.
  void _go_next_level();
  // How a way back to the menu leaves the screen it comes from.
  enum class MenuExit {
    Keep,   // keys and presses: the guide keeps its place, nothing is cleared
    Clear,  // the page's words: the guide's place, the answer message and the
            // summary cleared, a failing session finish ignored
  };
  // Back to the menu; a game still open is written as "stopped".
  void to_menu(MenuExit how);
  // Menu → the practice round's first trial. It opens no session and keeps
  // no score: nothing of it reaches the session file.
  void _start_practice();
  // A practice trial's answer (an index with a button; _handle_choice
  // checks): a right one shows its message and then the
  // next practice trial (or the end screen); a wrong one is crossed out and
  // the player tries again.
  void _practice_choice(int option_index);
  // The right answer's message over → the next practice trial, or the end
  // screen after the last.
  void _advance_practice();
  // A new game with the guide back at its top and no summary left over: the
  // page's "start", and the practice end screen's "시작하기".
  void _start_game_afresh();
  void _start_afresh_at(int level);
  // The fields a game started from the page (or afresh) begins with
  // cleared: the totals, the guide's place, the summary and its review, and
  // an answer message left from a game before.
  void _reset_start_fields();
  // The page's "menu" and "stop": back to the menu (MenuExit::Clear).
  void _go_menu();
  // The page's "next": the level summary's next level (_go_next_level).
  void _advance_level();
  // Menu → a new game from the level the last game stopped at (C, the
  // menu's button, the page's "continue"); nothing without an offer (false).
  bool _continue_game();
  // The level whose first trial would come next (kept in the journal).
  void _note_resume_level(int level);
  // The last game played here: stopped with `stopped_level` to go on from,
  // or (0) not stopped.
  void _note_last_game(int stopped_level);
  // "답을 천천히 보기" on or off (T and its button on the menu).
  void _toggle_slow_answers();
  // Games recovered from journals of programs that died.
  void _note_recovered_stops();
  // Menu → the guide, at its top when `from_top`, else where it was left.
  void open_guide(bool from_top);
  // Menu → the records screen, read from the session file (or the page's own
  // dialog where the page has one).
  void _open_records();
  // The page's words ("start", "continue", "next", "menu", "guide", "stop",
  // "practice"),
  // each taken only where the page offers it; true when the word moved the
  // game.
  bool page_action(std::string_view word);

  void _advance_study();
  void _prepare_trial();
  void _prepare_practice_trial();
  // The trial on the screen: the practice trial in the practice round, the
  // level's current trial otherwise (null when there is none).
  const Trial* shown_trial() const;
  // In the practice round, while the right answer's message runs.
  bool practice_answered() const;
  // The answer the practice hint shows (the right one), or -1 while none
  // shows: before PRACTICE_HINT_FRAMES without a press, or once answered.
  int practice_hint() const;
  // Where the hint's pulse is: 0 to PRACTICE_PULSE_FRAMES - 1 during a
  // pulse, PRACTICE_PULSE_FRAMES between pulses (and without a hint).
  int practice_hint_phase() const;
  // Whether the game's picture will change with time alone (an answer
  // message counting down, a practice hint still to come): the browser's
  // loop does not sleep while it will.
  bool waits_on_time() const;
  // Any key or press: the practice hint waits anew.
  void note_activity();
  // Game frames since the practice trial appeared or the last press.
  int practice_idle_frames() const;
  // Reads whether the session file holds a game with an answer (its end
  // only: the menu's line needs no more).
  void _note_past_games();
  void _set_feedback(const std::string& message_key, Color color);
  void _pointer_pressed(Point pointer_pos);
  void _layout(int option_count);
  // The report of the records screen, written beside the session file and
  // opened (P or its button).
  void _make_report();
  // A file dropped on the records screen's window: its rows of this game go
  // into the session file (SessionLogger::take_in) and the screen says how
  // many were added; other screens ignore it.
  void _take_in_file(const char* path);
  // Once the rows taken in are written (or could not be): the sentence and
  // the records as they are now.
  void _settle_take_in();

  // What the menu shows of the player's choices and past games.
  MenuView menu_view() const;
  // The player's choices as kept now (another program or tab may have
  // changed them), and keeping them (menu_choices follows).
  PlayerChoices load_choices() const;
  void save_choices(const PlayerChoices& choices);

  // Session bookkeeping: one session spans one game.
  void _ensure_session_started();
  void _finish_session(const std::string& status);

  // Play screen, study screens and content blocks.
  void _draw_gameplay();
  void _draw_study_screen();
  // A practice trial's marks: a cross on every answer tried wrongly, a
  // circle on the right one once pressed, else the hint and the ring.
  void _draw_practice_marks();
  void _draw_center_text(const Rect& rect, const std::string& text, int font_size, int weight = 800);
  void _reset_web_content_blocks();
  void _add_web_content_block(const Rect& rect, const std::string& text,
                              std::vector<std::pair<std::string, StyleValue>> style);
  std::vector<ContentBlock> _build_web_content_blocks() const;

  // The drawing of one frame onto `screen`, through the table, without
  // presenting it.
  void render_frame();
  // The calls the drawing of the frame would make on the table now, recorded
  // without drawing (see frame_view.h). The view is valid until the next
  // recording or draw step.
  const FrameView& record_frame();
  // Shows the finished surface in the window: copied 1:1 when the window has
  // the game's size, otherwise scaled to fit with its aspect ratio kept,
  // centred on the background colour.
  void present();
  // Where the picture sits in the window now (see fit_picture).
  PictureFit picture_fit() const;
  // F11: desktop full screen on and off.
  void toggle_fullscreen();

  // Frames whose picture equals the one on screen are skipped (see draw).
  // Off, every frame is drawn and presented, as code that replaces the
  // renderer's operations and counts their calls may want.
  bool skip_unchanged_frames = true;
  // Set when the window needs its picture again (exposed, resized).
  bool redraw_requested = true;
  // Counts the trials shown since the program started, so that an answer
  // given elsewhere (the browser page) can name the trial it was meant for.
  std::uint64_t trial_serial = 0;
  // True within PRESS_SETTLE_MS of a new screen: a pointer press then is the
  // second tap of a double tap meant for the screen before.
  bool press_too_soon() const;
  // Whether the frame now would be skipped: its view equals the one on
  // screen, and neither a redraw is requested nor skipping is off.
  bool frame_unchanged();

 private:
  // The drawing of the state's screen through `ui`: the real table, or the
  // recorder that keeps the calls as the frame's view.
  void draw_screen(UIRenderer& ui);
  // The table the drawing goes to while draw_screen runs.
  UIRenderer& drawing_table() { return drawing_to_ != nullptr ? *drawing_to_ : *ui_renderer; }
  bool view_is_shown() const;
  UIRenderer* drawing_to_ = nullptr;
  // The view recorded last, the view of the picture on screen (none before
  // the first frame drawn), and the recorder that fills the former, bound to
  // the table `recorder_for_`.
  FrameView recorded_;
  std::optional<FrameView> shown_view_;
  std::unique_ptr<UIRenderer> recorder_;
  UIRenderer* recorder_for_ = nullptr;
  TickSource ticks_;
  bool frame_fitted_ = false;
  SessionLogger::Clock records_clock_;
  std::function<bool(const std::string& url)> open_url_;
  // What the player sees, for the double-tap guard: it changes when a new
  // trial, a summary, the menu or the guide appears.
  std::tuple<GameState, int, int, int, bool> shown_screen_;
  std::uint64_t screen_shown_at_ = 0;
  // Lines of the file being taken in that are not rows, for the sentence.
  std::size_t take_in_skipped_ = 0;
  // Touch positions by the browser's rules (the canvas is the picture).
  bool web_touch_rules_ = IS_WEB_PLATFORM;
  // F11 switches the desktop's full screen (the browser has its own).
  bool fullscreen_toggle_ = !IS_WEB_PLATFORM;
  // F11 was pressed this frame: the window switches once at the frame's end,
  // however many presses came (each switch may wait on the window manager).
  bool fullscreen_requested_ = false;
  // Set the moment a quit request (the window's close button, SIGTERM)
  // enters SDL's queue, so that it goes before any input queued ahead of it.
  std::atomic<bool> quit_requested_{false};
  static int SDLCALL watch_for_quit(void* game, SDL_Event* event);
  void enter(GameState next);
  void note_screen();
  void handle_key(const SDL_Keysym& key);
  // Space, Return and pointer presses move the game on alike; they differ in
  // how they answer a trial and whether they leave the guide screen.
  void confirm(const std::function<void()>& answer, bool leaves_guide);
  void handle_press(const SDL_Event& event);
};

}  // namespace mirel
