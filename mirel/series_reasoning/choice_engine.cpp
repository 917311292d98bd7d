#include "choice_engine.h"

#include "constants.h"
#include "os_text.h"
#include "platform_utils.h"
#include "surface_draw.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <stdexcept>

namespace mirel {

// ---------------------------------------------------------------- frame clock

FrameClock::FrameClock() : last_(SDL_GetPerformanceCounter()) {}

void FrameClock::tick(int fps) {
  // The desktop loop's pacing (the browser paces its own animation frames).
  const std::uint64_t frequency = SDL_GetPerformanceFrequency();
  const std::uint64_t frame = frequency / static_cast<std::uint64_t>(fps);
  const std::uint64_t target = last_ + frame;
  std::uint64_t now = SDL_GetPerformanceCounter();
  // Sleep (never spin) until the frame's time is up: an idle game must cost
  // next to nothing.
  while (now < target) {
    const std::uint64_t remaining_ms = (target - now) * 1000 / frequency;
    SDL_Delay(static_cast<Uint32>(std::max<std::uint64_t>(1, remaining_ms)));
    now = SDL_GetPerformanceCounter();
  }
  // A frame that ran late starts the next one from now rather than bursting.
  last_ = (now - target > frame) ? now : target;
}

// ---------------------------------------------------------------- layout

BoardLayout compute_layout(int W, int H, int n, int c) {
  BoardLayout layout;
  const int board_width = std::min(1120, W - 80);
  const int board_x = floor_div(W - board_width, 2);
  layout.board_rect = {board_x, 130, board_width, 280};
  layout.prompt_rect = layout.board_rect.inflated(-56, -56);
  const int rows = std::max(1, floor_div(n + c - 1, c));
  const int gap = 24;
  const int button_width = static_cast<int>(static_cast<double>(board_width - gap * (c - 1)) / c);
  const int available = H - layout.board_rect.bottom() - 64;
  int button_height = static_cast<int>(static_cast<double>(available - gap * (rows - 1)) / rows);
  button_height = std::max(88, std::min(126, button_height));
  const int top = layout.board_rect.bottom() + 26;
  for (int i = 0; i < n; ++i) {
    const int row = floor_div(i, c);
    const int column = i - row * c;
    layout.option_rects.push_back(
        {board_x + column * (button_width + gap), top + row * (button_height + gap), button_width, button_height});
  }
  return layout;
}

// ---------------------------------------------------------------- construction

namespace {

// The largest window of the game's aspect ratio that fits in `room`, and
// never larger than the game's own size. Rounded up (within the room), so
// that the picture fills the limiting side exactly and leaves no margin.
SurfaceSize window_size_within(int room_w, int room_h) {
  if (room_w <= 0 || room_h <= 0) return {SCREEN_WIDTH, SCREEN_HEIGHT};
  if (room_w >= SCREEN_WIDTH && room_h >= SCREEN_HEIGHT) return {SCREEN_WIDTH, SCREEN_HEIGHT};
  const double scale =
      std::min(static_cast<double>(room_w) / SCREEN_WIDTH, static_cast<double>(room_h) / SCREEN_HEIGHT);
  const auto side = [scale](int extent, int room) {
    return std::min(room, static_cast<int>(std::ceil(extent * scale - 1e-9)));
  };
  return {side(SCREEN_WIDTH, room_w), side(SCREEN_HEIGHT, room_h)};
}

// The window's first size: as much of the game's as the usable desktop area
// (without panels and docks) holds.
SurfaceSize initial_window_size() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return {SCREEN_WIDTH, SCREEN_HEIGHT};
  return window_size_within(usable.w, usable.h);
}

// A window manager adds its frame (title bar, borders) outside the window's
// own size, so a window that just fits the usable area would still push its
// bottom off the screen: shrink it until the frame fits too, and centre it.
// True once the frame's size was known (the window manager reports it only
// after the window is on screen).
bool keep_frame_on_screen(SDL_Window* window) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return false;
  if (top == 0 && left == 0 && bottom == 0 && right == 0) return false;
  SDL_Rect usable;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return true;
  if ((SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0) return true;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const int room_w = usable.w - left - right;
  const int room_h = usable.h - top - bottom;
  if (w <= room_w && h <= room_h) return true;
  const SurfaceSize size = window_size_within(room_w, room_h);
  SDL_SetWindowSize(window, size.width, size.height);
  SDL_SetWindowPosition(window, usable.x + left + (room_w - size.width) / 2,
                        usable.y + top + (room_h - size.height) / 2);
  return true;
}

}  // namespace

ChoiceGame::ChoiceGame(GameTraits game_traits, EngineOptions options) : traits(std::move(game_traits)) {
  setup_platform_environment();
  // SDL itself is started by the entry point's SdlRuntime before the game.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) throw std::logic_error("start SDL (SdlRuntime) before the game");
  // The game draws into a plain surface; presenting it through SDL's OpenGL
  // texture path costs a software-rendered GL pass per frame on machines
  // without a GPU. A user's own SDL_FRAMEBUFFER_ACCELERATION still wins.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);

  Uint32 flags = SDL_WINDOW_SHOWN;
  if constexpr (!IS_WEB_PLATFORM) flags |= SDL_WINDOW_RESIZABLE;
  const SurfaceSize window_size = IS_WEB_PLATFORM ? SurfaceSize{SCREEN_WIDTH, SCREEN_HEIGHT} : initial_window_size();
  window.reset(SDL_CreateWindow(traits.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                window_size.width, window_size.height, flags));
  if (!window) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
  SDL_SetWindowTitle(window.get(), traits.caption.c_str());
  // The browser's canvas has no window frame to fit.
  frame_fitted_ = IS_WEB_PLATFORM || keep_frame_on_screen(window.get());

  // The game draws into its own surface of the computed size and copies it
  // into the window when presenting, so a resized window never invalidates it.
  canvas.reset(SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32, SDL_PIXELFORMAT_RGB888));
  if (!canvas) throw std::runtime_error(std::string("no drawing surface: ") + SDL_GetError());
  screen = canvas.get();

  clock = FrameClock();
  language_manager = LanguageManager();
  if (!options.make_level_manager) throw std::invalid_argument("a game needs a level manager");
  level_manager = options.make_level_manager();
  ui_renderer = make_screen_renderer(*this);

  state = GameState::Menu;
  feedback_timer = 0;
  feedback_text.clear();
  feedback_color = color("SUCCESS");
  option_rects.clear();
  keyboard_focus_index = 0;
  summary_lines.clear();
  wrong_trials.clear();
  review_lines.clear();
  license_scroll_offset = 0;
  total_score = 0;
  total_trials = 0;
  study_phase = false;
  study_screens.clear();
  study_index = 0;
  // The records screen reads "now" from the session clock, so that its days
  // agree with the rows' times.
  records_clock_ = options.session_clock ? options.session_clock : SessionLogger::Clock(local_now);
  open_url_ = options.open_url ? std::move(options.open_url)
                               : [](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; };
  session_logger = std::make_unique<SessionLogger>(traits.session_name, options.log_dir.value_or(default_log_dir()),
                                                   std::move(options.session_clock), std::move(options.session_write),
                                                   std::move(options.session_steady_clock));
  session_logger->program_name = PROGRAM_NAME;
  session_active = false;
  if (options.choices) {
    choice_store = std::move(*options.choices);
  } else if (!session_logger->log_dir.empty()) {
    choice_store = file_choice_store(session_logger->log_dir / choices_file_name(traits.session_name));
  } else {
    auto kept = std::make_shared<std::string>();
    choice_store = {[kept] { return *kept; }, [kept](const std::string& text) { *kept = text; }};
  }
  _note_recovered_stops();
  menu_choices = load_choices();
  _note_past_games();
  _web_content_blocks.clear();

  ticks_ = options.ticks ? std::move(options.ticks) : TickSource([] { return std::uint64_t{SDL_GetTicks64()}; });
  note_screen();
  SDL_AddEventWatch(&ChoiceGame::watch_for_quit, this);
  // A records file dropped on the window is taken in on the records screen.
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
}

ChoiceGame::~ChoiceGame() { SDL_DelEventWatch(&ChoiceGame::watch_for_quit, this); }

int SDLCALL ChoiceGame::watch_for_quit(void* game, SDL_Event* event) {
  if (event->type == SDL_QUIT) static_cast<ChoiceGame*>(game)->quit_requested_ = true;
  return 0;
}

bool ChoiceGame::level_study_active() const {
  return !study_screens.empty() && study_index < static_cast<int>(study_screens.size());
}

// ---------------------------------------------------------------- frame loop

void ChoiceGame::run() {
  // The frame in which a quit arrives still updates, draws and waits.
  bool running = true;
  while (running) {
    running = step_frame();
    clock.tick(FPS);
  }
}

bool ChoiceGame::step_frame() {
  const bool running = handle_events();
  if (before_update) before_update();
  update();
  const bool drew = draw();
  last_frame_drew = drew;
  if (after_draw) after_draw(drew);
  // Journals that ended programs left, a batch a frame after the first
  // (taken at start-up): the window shows and answers meanwhile.
  if (session_logger) {
    session_logger->continue_recovery();
    _note_recovered_stops();
    // Rows that found the session file locked by another program.
    session_logger->write_waiting_rows();
    _settle_take_in();
  }
  ++frame_count;
  // A screen that the update step (the end of an answer message) or a page
  // action brought up counts from now, not from the next frame's events.
  note_screen();
  return running;
}

void ChoiceGame::note_screen() {
  const bool in_trial = state == GameState::Playing || state == GameState::Feedback;
  const LevelInfo info = in_trial ? level_manager->get_level_info() : LevelInfo{};
  // The answer message belongs to its trial: answering is no new screen. In
  // the practice round every new attempt after a wrong answer is one.
  const bool practice = state == GameState::Practice;
  auto seen =
      std::make_tuple(in_trial ? GameState::Playing : state, practice ? practice_index : info.level,
                      practice ? static_cast<int>(practice_misses.size()) : info.question, study_index, study_phase);
  if (seen == shown_screen_) return;
  shown_screen_ = std::move(seen);
  screen_shown_at_ = ticks_();
}

bool ChoiceGame::press_too_soon() const { return ticks_() - screen_shown_at_ < PRESS_SETTLE_MS; }

bool ChoiceGame::handle_events() {
  note_screen();
  SDL_Event event;
  while (true) {
    // A quit request is carried out before any input still queued (a flood
    // of key presses must not hold up SIGTERM); its queued event goes too.
    if (quit_requested_.exchange(false)) {
      SDL_FlushEvent(SDL_QUIT);
      fullscreen_requested_ = false;
      _finish_session("stopped");
      return false;
    }
    if (!SDL_PollEvent(&event)) break;
    if (quit_requested_) continue;
    switch (event.type) {
      case SDL_QUIT: _finish_session("stopped"); return false;
      case SDL_KEYDOWN:
        // A held key repeats its key-down; it acts once, on the press.
        if (event.key.repeat == 0) {
          note_activity();
          handle_key(event.key.keysym);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        // A touch also arrives as a synthetic left-button press; the finger
        // event already stands for it, so one tap counts once.
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
          handle_press(event);
        }
        break;
      case SDL_FINGERDOWN: handle_press(event); break;
      case SDL_DROPFILE:
        _take_in_file(event.drop.file);
        SDL_free(event.drop.file);
        break;
      case SDL_DROPTEXT: SDL_free(event.drop.file); break;  // text dragged in: nothing to take
      case SDL_MOUSEWHEEL:
        // Scrolls by lines, and stops once the guide's last line is in view.
        if (state == GameState::License) {
          license_scroll_offset =
              std::clamp(license_scroll_offset - event.wheel.y, 0, ui_renderer->guide_scroll_limit());
        }
        break;
      case SDL_WINDOWEVENT:
        // Not an input: the window needs its picture again after it was
        // uncovered or resized.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN) {
          redraw_requested = true;
        }
        // The window manager's frame becomes known once the window is on
        // screen; the first window event after that fits it in.
        if (!frame_fitted_ && window) frame_fitted_ = keep_frame_on_screen(window.get());
        break;
      default: break;
    }
    // A press that follows in the same batch is measured against the
    // screen this event brought up.
    note_screen();
  }
  if (fullscreen_requested_) {
    fullscreen_requested_ = false;
    toggle_fullscreen();
  }
  return true;
}

void ChoiceGame::handle_press(const SDL_Event& event) {
  note_activity();
  if (press_too_soon()) return;
  int window_w = screen->w;
  int window_h = screen->h;
  if (window) SDL_GetWindowSize(window.get(), &window_w, &window_h);
  const std::optional<Point> pos = get_touch_pos(event, {screen->w, screen->h}, {window_w, window_h}, web_touch_rules_);
  if (pos) _pointer_pressed(*pos);
}

void ChoiceGame::toggle_fullscreen() {
  if (!window || !fullscreen_toggle_) return;
  const bool full = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw_requested = true;
}

void ChoiceGame::handle_key(const SDL_Keysym& keysym) {
  const bool answering =
      (state == GameState::Playing && !study_phase && !level_study_active()) || state == GameState::Practice;
  // Letter keys go by their place on the keyboard, so that I opens the guide
  // whatever input language (Hangul mode, say) the keyboard is in.
  if (keysym.scancode == SDL_SCANCODE_I) {
    if (state == GameState::Menu) open_guide(/*from_top=*/false);
    return;
  }
  if (keysym.scancode == SDL_SCANCODE_R) {
    if (state == GameState::Menu) _open_records();
    return;
  }
  if (keysym.scancode == SDL_SCANCODE_E) {
    if (state == GameState::Menu) _start_practice();
    return;
  }
  if (keysym.scancode == SDL_SCANCODE_C) {
    if (state == GameState::Menu) _continue_game();
    return;
  }
  if (keysym.scancode == SDL_SCANCODE_T) {
    if (state == GameState::Menu) _toggle_slow_answers();
    return;
  }
  if (keysym.scancode == SDL_SCANCODE_P) {
    if (state == GameState::Records) _make_report();
    return;
  }
  if (keysym.scancode == SDL_SCANCODE_F11) {
    fullscreen_requested_ = true;
    return;
  }
  const SDL_Keycode key = keysym.sym;
  switch (key) {
    case SDLK_ESCAPE:
      // Escape leaves the guide, the records, the practice round and a game
      // (written as "stopped"); on the summaries it does nothing.
      if (state == GameState::License || state == GameState::Records || state == GameState::Playing ||
          state == GameState::Feedback || state == GameState::Practice || state == GameState::PracticeDone) {
        to_menu(MenuExit::Keep);
      }
      break;
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_UP:
    case SDLK_DOWN: {
      if (!answering) break;
      const NavKey nav = key == SDLK_LEFT    ? NavKey::Left
                         : key == SDLK_RIGHT ? NavKey::Right
                         : key == SDLK_UP    ? NavKey::Up
                                             : NavKey::Down;
      keyboard_focus_index = move_rect_focus(option_rects, keyboard_focus_index, nav);
      break;
    }
    case SDLK_SPACE:
    case SDLK_RETURN: confirm([this] { _handle_choice(keyboard_focus_index); }, /*leaves_guide=*/false); break;
    default: break;
  }
}

void ChoiceGame::_pointer_pressed(Point pos) {
  // The menu's buttons (drawn on the desktop only; the browser page has its
  // own menu); a press anywhere else starts a game.
  if (state == GameState::Menu && menu_buttons_on_canvas) {
    const MenuButtons buttons = menu_buttons(screen->w, screen->h);
    if (buttons.guide.contains(pos)) {
      open_guide(/*from_top=*/false);
      return;
    }
    if (buttons.records.contains(pos)) {
      _open_records();
      return;
    }
    if (buttons.practice.contains(pos)) {
      _start_practice();
      return;
    }
    if (menu_slow_button(screen->w, screen->h).contains(pos)) {
      _toggle_slow_answers();
      return;
    }
    // Without an offer its place is part of the menu, where a press starts
    // a game.
    if (continue_level(menu_choices) > 0 && menu_continue_button(screen->w, screen->h).contains(pos)) {
      _continue_game();
      return;
    }
  }
  // The practice end screen answers only its two buttons: a game starts
  // from "시작하기" and nowhere else.
  if (state == GameState::PracticeDone) {
    const PracticeDoneButtons buttons = practice_done_buttons(screen->w, screen->h);
    if (buttons.start.contains(pos)) {
      _start_game_afresh();
    } else if (buttons.menu.contains(pos)) {
      to_menu(MenuExit::Keep);
    }
    return;
  }
  // The records screen answers only its two buttons: a press on the chart
  // (a finger following the bars, a hand resting on the screen) leaves
  // nothing.
  if (state == GameState::Records) {
    if (records_back_button_rect(screen->w, screen->h).contains(pos)) {
      to_menu(MenuExit::Keep);
    } else if (records.view.has_games() && report_button_rect(screen->w, screen->h).contains(pos)) {
      _make_report();
    }
    return;
  }
  confirm(
      [this, pos] {
        // The first button that contains the press; a press elsewhere does nothing.
        for (int i = 0; i < static_cast<int>(option_rects.size()); ++i) {
          if (option_rects[static_cast<std::size_t>(i)].contains(pos)) {
            _handle_choice(i);
            break;
          }
        }
      },
      /*leaves_guide=*/true);
}

void ChoiceGame::confirm(const std::function<void()>& answer, bool leaves_guide) {
  switch (state) {
    case GameState::Menu: _start_new_game(); break;
    case GameState::Practice: answer(); break;
    case GameState::PracticeDone: _start_game_afresh(); break;
    case GameState::Playing:
      if (level_study_active()) {
        _advance_study();
      } else if (study_phase) {
        study_phase = false;
      } else {
        answer();
      }
      break;
    case GameState::LevelComplete: _go_next_level(); break;
    case GameState::GameComplete: to_menu(MenuExit::Keep); break;
    case GameState::License:
      if (leaves_guide) to_menu(MenuExit::Keep);
      break;
    case GameState::Feedback:
      // Only a message that waits for a press goes on one; the press is
      // spent on it, and the next trial is a new screen for the press guard.
      _release_answer();
      break;
    case GameState::Records: break;
  }
}

// ---------------------------------------------------------------- drawing

const FrameView& ChoiceGame::record_frame() {
  if (!recorder_ || recorder_for_ != ui_renderer.get()) {
    recorder_ = make_recorder(recorded_, *ui_renderer);
    recorder_for_ = ui_renderer.get();
  }
  recorded_.clear();
  draw_screen(*recorder_);
  return recorded_;
}

bool ChoiceGame::view_is_shown() const {
  return skip_unchanged_frames && !redraw_requested && shown_view_ && *shown_view_ == recorded_;
}

bool ChoiceGame::frame_unchanged() {
  record_frame();
  return view_is_shown();
}

bool ChoiceGame::draw() {
  // The frame is recorded first, as the calls it makes on the table: when
  // they are the calls that drew the picture on screen, that picture is
  // still correct and is neither drawn nor presented again.
  record_frame();
  if (view_is_shown()) return false;
  replay(recorded_, *ui_renderer);
  present();
  if (!shown_view_) shown_view_.emplace();
  // The recorder keeps appending to `recorded_`; the view drawn moves over.
  std::swap(*shown_view_, recorded_);
  redraw_requested = false;
  return true;
}

void ChoiceGame::render_frame() { draw_screen(*ui_renderer); }

void ChoiceGame::draw_screen(UIRenderer& ui) {
  struct Target {
    UIRenderer*& to;
    explicit Target(UIRenderer*& slot, UIRenderer& table) : to(slot) { to = &table; }
    ~Target() { to = nullptr; }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
  } target(drawing_to_, ui);
  ui.begin_frame();
  switch (state) {
    case GameState::Menu: ui.draw_menu(menu_view()); break;
    case GameState::Playing:
    case GameState::Feedback:
    case GameState::Practice:
      _draw_gameplay();
      if (feedback_showing()) {
        ui.draw_feedback(feedback_text, feedback_color, feedback_detail, option_rects, answer_waiting);
      }
      break;
    case GameState::LevelComplete: ui.draw_level_complete(summary_lines, false, review_lines); break;
    case GameState::GameComplete:
      ui.draw_game_complete({"전체 점수 " + std::to_string(total_score) + " / " + std::to_string(total_trials)},
                            review_lines);
      break;
    case GameState::License: ui.draw_license(license_scroll_offset); break;
    case GameState::Records: ui.draw_records(records); break;
    case GameState::PracticeDone: ui.draw_practice_done(); break;
  }
}

PictureFit ChoiceGame::picture_fit() const {
  SDL_Surface* target = window ? SDL_GetWindowSurface(window.get()) : nullptr;
  if (target == nullptr) return fit_picture({screen->w, screen->h}, {screen->w, screen->h});
  return fit_picture({screen->w, screen->h}, {target->w, target->h});
}

void ChoiceGame::present() {
  SDL_Surface* target = SDL_GetWindowSurface(window.get());
  if (target == nullptr) return;
  const PictureFit fit = fit_picture({screen->w, screen->h}, {target->w, target->h});
  // The browser's window is the canvas, always of the game's own size (the
  // page scales it), so the browser build carries no scaler.
  if (IS_WEB_PLATFORM || fit.one_to_one) {
    SDL_BlitSurface(screen, nullptr, target, nullptr);
  } else {
    const Color background = color("BACKGROUND");
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, background.r, background.g, background.b));
    // Filtered scaling: box filter when shrinking, so thin strokes of the
    // text stay legible; smooth interpolation when enlarging.
    if (SurfacePtr scaled = fit.w > 0 ? scale_smooth(screen, fit.w, fit.h) : SurfacePtr{}) {
      SDL_SetSurfaceBlendMode(scaled.get(), SDL_BLENDMODE_NONE);
      blit(target, scaled.get(), fit.x, fit.y);
    }
  }
  SDL_UpdateWindowSurface(window.get());
}

// ---------------------------------------------------------------- play screen

namespace {

std::string level_line(const LanguageManager& lang, int level) {
  return lang.get_text("level") + " " + std::to_string(level);
}

}  // namespace

std::string _css_color(const std::string& text) { return text; }

std::string _css_color(Rgba c) { return _css_color(Color{c.r, c.g, c.b}); }

std::string _css_color(Color c) {
  static const char* digits = "0123456789abcdef";
  std::string text = "#";
  for (int channel : {c.r, c.g, c.b}) {
    text += digits[(channel >> 4) & 15];
    text += digits[channel & 15];
  }
  return text;
}

void ChoiceGame::_draw_gameplay() {
  if (level_study_active()) {
    _draw_study_screen();
    return;
  }
  const Trial* trial = shown_trial();
  if (trial == nullptr) return;
  const LanguageManager& lang = language_manager;
  UIRenderer& ui = drawing_table();
  const bool practice = state == GameState::Practice;

  if (practice) {
    // No level and no score: this round counts for nothing.
    ui.draw_top_bar(
        {lang.get_text("practice_title"), lang.get_text("question") + " " + std::to_string(practice_index + 1) + " / " +
                                              std::to_string(practice_trials().size())},
        lang.get_text("pick_answer"), std::nullopt);
  } else {
    const LevelInfo info = level_manager->get_level_info();
    ui.draw_top_bar({level_line(lang, info.level), lang.get_text("question") + " " + std::to_string(info.question) +
                                                       " / " + std::to_string(info.total_questions)},
                    lang.get_text(study_phase ? "study_now" : "pick_answer"),
                    UIRenderer::Lines{lang.get_text("score") + " " + std::to_string(info.score)});
  }

  ui.draw_box(board_rect, color("WHITE"), color("PANEL_BORDER"), 24, 2);

  if (practice) {
    // The series moves up in the board, and the line that explains it goes
    // under it.
    const PracticeBoard parts = practice_board(board_rect, FONT_SIZE_SMALL);
    _draw_center_text(parts.series, trial->prompt, FONT_SIZE_MEDIUM);
    ui.draw_practice_note(parts.note, practice_trials()[static_cast<std::size_t>(practice_index)].note);
  } else if (!trial->image.empty()) {
    const SharedSurface picture = ui.load_picture(trial->image, std::min(300, board_rect.h - 24));
    if (picture) {
      ui.draw_picture(picture.get(), Rect::centered_at(board_rect.center(), picture->w, picture->h).topleft());
    } else {
      ui.draw_missing_picture(prompt_rect, trial->prompt);
    }
  } else {
    _draw_center_text(prompt_rect, trial->prompt, FONT_SIZE_MEDIUM);
  }

  if (study_phase) {
    const Rect study{board_rect.x, board_rect.bottom() + 26, board_rect.w, static_cast<int>(FONT_SIZE_MEDIUM * 2.2)};
    ui.draw_box(study, color("SOFT_BLUE"), color("PANEL_BORDER"), 18, 2);
    _draw_center_text(study, trial->study_text, FONT_SIZE_MEDIUM, 800);
    const Rect hint{board_rect.x, study.bottom() + 18, board_rect.w, static_cast<int>(FONT_SIZE_SMALL * 1.8)};
    _draw_center_text(hint, lang.get_text("study_continue"), FONT_SIZE_SMALL, 700);
    return;
  }

  for (std::size_t i = 0; i < option_rects.size(); ++i) {
    const Rect& button = option_rects[i];
    if (!trial->option_images.empty()) {
      ui.draw_box(button, color("WHITE"), color("PANEL_BORDER"), 18, 3);
      // A picture list shorter than the options leaves the rest as empty frames.
      if (i < trial->option_images.size()) {
        const SharedSurface picture = ui.load_picture(trial->option_images[i], std::min(button.w, button.h) - 16);
        if (picture)
          ui.draw_picture(picture.get(), Rect::centered_at(button.center(), picture->w, picture->h).topleft());
      }
      continue;
    }
    ui.draw_answer(button, i < trial->options.size() ? trial->options[i] : std::string());
  }

  if (practice) {
    _draw_practice_marks();
    return;
  }
  // During the answer message the marks tell what happened, and the ring
  // (which a mouse press need not have moved) is hidden.
  if (state == GameState::Feedback && pressed_option >= 0) {
    const auto rect_of = [this](int i) { return option_rects[static_cast<std::size_t>(i)]; };
    const int count = static_cast<int>(option_rects.size());
    if (pressed_option < count) {
      const bool right = pressed_option == right_option;
      ui.draw_answer_mark(rect_of(pressed_option), right ? AnswerMark::PressedRight : AnswerMark::PressedWrong);
      if (!right && right_option >= 0 && right_option < count) {
        ui.draw_answer_mark(rect_of(right_option), AnswerMark::RightAnswer);
      }
    }
    return;
  }
  if (!option_rects.empty()) ui.draw_focus_ring(option_rects[static_cast<std::size_t>(keyboard_focus_index)]);
}

void ChoiceGame::_draw_practice_marks() {
  UIRenderer& ui = drawing_table();
  const auto rect_of = [this](int i) { return option_rects[static_cast<std::size_t>(i)]; };
  const int count = static_cast<int>(option_rects.size());
  for (const int miss : practice_misses) {
    if (miss >= 0 && miss < count) ui.draw_answer_mark(rect_of(miss), AnswerMark::PressedWrong);
  }
  if (practice_answered()) {
    if (pressed_option < count) ui.draw_answer_mark(rect_of(pressed_option), AnswerMark::PressedRight);
    return;
  }
  // The hint goes on the right answer; the player's selection stays where
  // it is.
  if (const int hint = practice_hint(); hint >= 0 && hint < count) {
    ui.draw_answer_hint(rect_of(hint), static_cast<double>(practice_hint_phase()) / PRACTICE_PULSE_FRAMES);
  }
  if (!option_rects.empty()) ui.draw_focus_ring(option_rects[static_cast<std::size_t>(keyboard_focus_index)]);
}

void ChoiceGame::_draw_study_screen() {
  const int M = FONT_SIZE_MEDIUM;
  const int S = FONT_SIZE_SMALL;
  const StudyScreen& entry = study_screens[static_cast<std::size_t>(study_index)];
  const LevelInfo info = level_manager->get_level_info();
  const LanguageManager& lang = language_manager;
  UIRenderer& ui = drawing_table();
  const int text_line = static_cast<int>(M * 1.6);
  const int small_line = static_cast<int>(S * 1.8);

  ui.draw_top_bar({level_line(lang, info.level)}, lang.get_text("study_now"),
                  UIRenderer::Lines{std::to_string(study_index + 1) + " / " + std::to_string(study_screens.size())});

  const Rect board{board_rect.x, board_rect.y, board_rect.w, SCREEN_HEIGHT - board_rect.y - 110};
  ui.draw_box(board, color("WHITE"), color("PANEL_BORDER"), 24, 2);

  const SharedSurface picture = entry.image.empty() ? nullptr : ui.load_picture(entry.image, 260);
  const int used = 52 + (entry.title.empty() ? 0 : text_line) + (picture ? picture->h + 14 : 0);
  const int room = board.h - used;
  int line_size = M;
  int line_step = text_line + 4;
  const int line_count = static_cast<int>(entry.lines.size());
  if (line_count > 0 && line_step * line_count > room) {
    line_step = std::max(static_cast<int>(S * 1.25), floor_div(room, line_count));
    line_size = std::max(S, static_cast<int>(line_step / 1.5));
  }

  int y = board.y + 26;
  if (!entry.title.empty()) {
    const Rect title{board.x + 24, y, board.w - 48, text_line};
    _draw_center_text(title, entry.title, M, 800);
    y = title.bottom() + 10;
  }
  if (picture) {
    const Rect placed = Rect::midtop_at({board.centerx(), y}, picture->w, picture->h);
    ui.draw_picture(picture.get(), placed.topleft());
    y = placed.bottom() + 14;
  }
  for (const std::string& line : entry.lines) {
    const Rect line_rect{board.x + 30, y, board.w - 60, line_step};
    // The face at the line's size is the renderer's to choose (and keep).
    _draw_center_text(line_rect, line, line_size, 800);
    y += line_step;
  }
  const Rect hint{board.x, board.bottom() + 16, board.w, small_line};
  _draw_center_text(hint, lang.get_text("study_continue"), S, 700);
}

void ChoiceGame::_draw_center_text(const Rect& rect, const std::string& text, int font_size, int weight) {
  drawing_table().draw_text_box(rect, text, font_size, weight);
}

void ChoiceGame::_reset_web_content_blocks() { _web_content_blocks.clear(); }

void ChoiceGame::_add_web_content_block(const Rect& rect, const std::string& text,
                                        std::vector<std::pair<std::string, StyleValue>> style) {
  if (text.empty()) return;
  _web_content_blocks.push_back({rect, text, std::move(style)});
}

std::vector<ContentBlock> ChoiceGame::_build_web_content_blocks() const { return _web_content_blocks; }

}  // namespace mirel
