// The play flow: every change of the game's state, and the session and score
// bookkeeping that goes with it. Desktop input (choice_engine.cpp), the
// browser page's words (page_action, called by web_dom_overlay) and the tests
// call these functions; nothing else assigns `state`.
//
//   menu ──start──▶ playing ──answer──▶ feedback ──message over──▶ playing
//                      ▲                                  │
//                      └──────next level── level_complete ◀┤ (level done)
//                                                         └─▶ game_complete
//   menu ──guide──▶ license, menu ──records──▶ records; every screen ──▶ menu
//
//   menu ──practice──▶ practice ──right answer, message over──▶ practice
//                         │  ▲ (a wrong answer: crossed out,     │ (after
//                         └──┘  tried again)                     ▼  the third)
//                                        menu ◀──── practice_done ──start──▶ playing
#include "choice_engine.h"

#include "os_text.h"
#include "session_files.h"
#include "session_history.h"

#include <algorithm>

namespace mirel {

void ChoiceGame::enter(GameState next) {
  state = next;
  // A waiting answer message belongs to its trial's answer only.
  if (next != GameState::Feedback) answer_waiting = false;
  // Another program or tab may have ended a game meanwhile.
  if (next == GameState::Menu) menu_choices = load_choices();
}

// ---------------------------------------------------------------- a game

void ChoiceGame::_start_new_game() { _start_game_at(1); }

void ChoiceGame::_start_game_at(int level) {
  continued_from = level > 1 ? level : 0;
  total_score = 0;
  total_trials = 0;
  // An answer message still running from a game left with Escape belongs to
  // that game, not to this one's first trial.
  feedback_timer = 0;
  feedback_text.clear();
  answer_waiting = false;
  // Read afresh: the choice may have changed on the menu (or in another
  // program) since the last game.
  slow_answers = load_choices().slow_answers;
  start_level(level - 1);
}

void ChoiceGame::start_level(int level_index) {
  _ensure_session_started();
  wrong_trials.clear();
  review_lines.clear();
  level_manager->start_level(level_index);
  _note_resume_level(level_index + 1);
  study_screens = level_manager->study_screens();
  study_index = 0;
  _prepare_trial();
}

void ChoiceGame::_advance_study() { ++study_index; }

namespace {

// What every new trial starts from, a level's or the practice round's.
void reset_trial_fields(ChoiceGame& game, const Trial* trial) {
  game._layout(trial ? static_cast<int>(trial->options.size()) : 0);
  game.keyboard_focus_index = 0;
  game.pressed_option = game.right_option = -1;
  game.feedback_detail.clear();
  ++game.trial_serial;
}

}  // namespace

void ChoiceGame::_prepare_trial() {
  const Trial* trial = level_manager->get_current_trial();
  reset_trial_fields(*this, trial);
  study_phase = trial != nullptr && !trial->study_text.empty();
  enter(GameState::Playing);
}

void ChoiceGame::_layout(int option_count) {
  BoardLayout layout = compute_layout(SCREEN_WIDTH, SCREEN_HEIGHT, option_count, traits.option_columns);
  board_rect = layout.board_rect;
  prompt_rect = layout.prompt_rect;
  option_rects = std::move(layout.option_rects);
}

void ChoiceGame::_set_feedback(const std::string& message_key, Color c) {
  feedback_text = language_manager.get_text(message_key);
  feedback_color = c;
  feedback_timer = feedback_frames;
}

void ChoiceGame::_handle_choice(int option_index) {
  if (option_index < 0 || option_index >= static_cast<int>(option_rects.size())) return;
  if (state == GameState::Practice) {
    _practice_choice(option_index);
    return;
  }
  if (state != GameState::Playing || study_phase || level_study_active()) return;
  const Trial& trial = *level_manager->get_current_trial();
  const bool is_correct = level_manager->check_answer(option_index);
  ++total_trials;
  ever_played = true;
  // A game from the first level, once played, is the one to go on with: the
  // offer to continue an older one goes.
  if (continued_from == 0 && total_trials == 1) _note_last_game(0);
  pressed_option = option_index;
  right_option = trial.correct_index;
  if (is_correct) {
    ++total_score;
    session_logger->increment("correct_actions");
    _set_feedback("correct", color("SUCCESS"));
    feedback_detail.clear();
  } else {
    session_logger->increment("wrong_actions");
    // For the level's review on its summary.
    if (const Trial* trial = level_manager->get_current_trial()) wrong_trials.push_back(*trial);
    _set_feedback("wrong", color("ERROR"));
    const std::size_t right = static_cast<std::size_t>(trial.correct_index);
    feedback_detail = right < trial.options.size() ? fill_text(language_manager.get_text("feedback_right_answer"),
                                                               {{"answer", trial.options[right]}})
                                                   : std::string();
  }
  session_logger->set_metric("score", total_score);
  // The journal now holds this answer, should the program die before the
  // game's row is written.
  session_logger->note_answer();
  answer_shown_at = ticks_();
  enter(GameState::Feedback);
}

void ChoiceGame::update() {
  // A waiting message goes by itself once its time is up, however long the
  // loop slept meanwhile.
  if (answer_waiting && ticks_() - answer_shown_at >= SLOW_ANSWER_LIMIT_MS) {
    answer_waiting = false;
    _advance_after_feedback();
    return;
  }
  if (feedback_timer > 0) {
    --feedback_timer;
    if (feedback_timer == 0 && state == GameState::Feedback) {
      if (slow_answers && ticks_() - answer_shown_at < SLOW_ANSWER_LIMIT_MS) {
        answer_waiting = true;
      } else {
        _advance_after_feedback();
      }
    } else if (feedback_timer == 0 && practice_answered()) {
      _advance_practice();
    }
  }
}

// ---------------------------------------------------------------- the practice round

void ChoiceGame::_start_practice() {
  // An answer message left from a game left with Escape is not this round's.
  feedback_timer = 0;
  feedback_text.clear();
  summary_lines.clear();
  review_lines.clear();
  practice_index = 0;
  _prepare_practice_trial();
}

void ChoiceGame::_prepare_practice_trial() {
  reset_trial_fields(*this, &practice_trials()[static_cast<std::size_t>(practice_index)].trial);
  practice_misses.clear();
  practice_active_frame = frame_count;
  study_phase = false;
  enter(GameState::Practice);
}

const Trial* ChoiceGame::shown_trial() const {
  if (state == GameState::Practice) return &practice_trials()[static_cast<std::size_t>(practice_index)].trial;
  return level_manager->get_current_trial();
}

bool ChoiceGame::practice_answered() const {
  return state == GameState::Practice && pressed_option >= 0 && pressed_option == right_option;
}

int ChoiceGame::practice_hint() const {
  if (state != GameState::Practice || practice_answered() || practice_idle_frames() < PRACTICE_HINT_FRAMES) return -1;
  return shown_trial()->correct_index;
}

int ChoiceGame::practice_hint_phase() const {
  if (practice_hint() < 0) return PRACTICE_PULSE_FRAMES;
  return std::min((practice_idle_frames() - PRACTICE_HINT_FRAMES) % PRACTICE_HINT_FRAMES, PRACTICE_PULSE_FRAMES);
}

bool ChoiceGame::waits_on_time() const {
  // Asked between frames, when frame_count is already the next frame's: the
  // hint first shows in the frame that reaches PRACTICE_HINT_FRAMES.
  return feedback_timer > 0 ||
         (state == GameState::Practice && !practice_answered() && practice_idle_frames() <= PRACTICE_HINT_FRAMES);
}

int ChoiceGame::practice_idle_frames() const {
  // Capped far beyond any wait (some 200 days of frames) to stay an int.
  return static_cast<int>(std::min<std::uint64_t>(frame_count - practice_active_frame, std::uint64_t{1} << 30));
}

void ChoiceGame::note_activity() { practice_active_frame = frame_count; }

void ChoiceGame::_practice_choice(int option_index) {
  if (state != GameState::Practice || practice_answered()) return;
  const Trial& trial = *shown_trial();
  note_activity();
  right_option = trial.correct_index;
  if (option_index == trial.correct_index) {
    pressed_option = option_index;
    _set_feedback("correct", color("SUCCESS"));
    return;
  }
  // Crossed out; the player tries again. Every wrong press is kept, the
  // same answer again too: each attempt is a new screen for the press guard
  // (note_screen counts them).
  pressed_option = -1;
  practice_misses.push_back(option_index);
  _set_feedback("practice_wrong", color("ERROR"));
}

void ChoiceGame::_advance_practice() {
  if (++practice_index < static_cast<int>(practice_trials().size())) {
    _prepare_practice_trial();
    return;
  }
  pressed_option = right_option = -1;
  option_rects.clear();
  enter(GameState::PracticeDone);
}

void ChoiceGame::_start_game_afresh() { _start_afresh_at(1); }

bool ChoiceGame::_continue_game() {
  const int level = continue_level(load_choices());
  if (level > 0) _start_afresh_at(level);
  return level > 0;
}

void ChoiceGame::_start_afresh_at(int level) {
  _reset_start_fields();
  _start_game_at(level);
}

void ChoiceGame::_reset_start_fields() {
  total_score = 0;
  total_trials = 0;
  license_scroll_offset = 0;
  summary_lines.clear();
  review_lines.clear();
  feedback_text.clear();
  feedback_timer = 0;
  answer_waiting = false;
}

void ChoiceGame::_go_menu() { to_menu(MenuExit::Clear); }

void ChoiceGame::_advance_level() { _go_next_level(); }

namespace {

// A summary's review of the level just played: each trial answered wrongly,
// with its answer and rule, or that all were right. The final summary's
// score line counts the whole game, so there the review says that it is the
// last level's.
std::vector<std::string> level_review(const std::vector<Trial>& wrong, bool last_level, const LanguageManager& lang) {
  if (wrong.empty()) return {lang.get_text(last_level ? "review_last_all_right" : "review_all_right")};
  std::vector<std::string> lines;
  if (last_level) lines.push_back(lang.get_text("review_last_level"));
  for (const Trial& trial : wrong) lines.push_back(review_line(trial));
  return lines;
}

}  // namespace

void ChoiceGame::_release_answer() {
  if (!answer_waiting || state != GameState::Feedback) return;
  answer_waiting = false;
  _advance_after_feedback();
}

std::optional<std::uint64_t> ChoiceGame::answer_wait_left_ms() const {
  if (!answer_waiting) return std::nullopt;
  const std::uint64_t waited = ticks_() - answer_shown_at;
  return waited >= SLOW_ANSWER_LIMIT_MS ? 0 : SLOW_ANSWER_LIMIT_MS - waited;
}

void ChoiceGame::_advance_after_feedback() {
  if (level_manager->next_trial()) {
    _prepare_trial();
    return;
  }
  const LevelInfo info = level_manager->get_level_info();
  summary_lines = {"이번 단계 점수 " + std::to_string(info.score) + " / " + std::to_string(info.total_questions)};
  review_lines = level_review(wrong_trials, level_manager->is_last_level(), language_manager);
  if (level_manager->is_last_level()) {
    enter(GameState::GameComplete);
    _finish_session("completed");
  } else {
    _note_resume_level(level_manager->current_level + 2);
    enter(GameState::LevelComplete);
  }
}

void ChoiceGame::_go_next_level() {
  // The last level goes straight to the final summary, so its level summary
  // is never shown; should one be, it ends the game as that would.
  if (level_manager->is_last_level()) {
    review_lines = level_review(wrong_trials, /*last_level=*/true, language_manager);
    enter(GameState::GameComplete);
    try {
      _finish_session("completed");
    } catch (...) {
    }
    return;
  }
  level_manager->next_level();
  start_level(level_manager->current_level);
}

// ---------------------------------------------------------------- other screens

void ChoiceGame::to_menu(MenuExit how) {
  if (how == MenuExit::Keep) {
    _finish_session("stopped");
    enter(GameState::Menu);
    return;
  }
  if (state != GameState::Menu && state != GameState::GameComplete) {
    try {
      _finish_session("stopped");
    } catch (...) {
    }
  }
  license_scroll_offset = 0;
  feedback_text.clear();
  feedback_timer = 0;
  answer_waiting = false;
  summary_lines.clear();
  review_lines.clear();
  enter(GameState::Menu);
}

void ChoiceGame::open_guide(bool from_top) {
  if (from_top) license_scroll_offset = 0;
  enter(GameState::License);
}

namespace {

// The session file, when the game has a folder for it.
std::filesystem::path session_file_of(const SessionLogger& logger) {
  return logger.log_dir.empty() ? std::filesystem::path() : logger.file_path();
}

}  // namespace

void ChoiceGame::_note_past_games() {
  // The file's last 64 KB hold its latest games: enough to tell whether
  // there was one, and cheap on a file of any size.
  constexpr std::size_t kLookBack = std::size_t{64} << 10;
  const SessionHistory history = read_session_history(session_logger->game_key, session_file_of(*session_logger),
                                                      session_logger->pending_rows(), kLookBack);
  ever_played = ever_played || !history.games.empty();
}

void ChoiceGame::_open_records() {
  if (on_records_requested) {
    // The page shows the records in a dialog of its own.
    on_records_requested();
    return;
  }
  // Rows that could not be written yet (a full disk) count too.
  const SessionHistory history =
      read_session_history(session_logger->game_key, session_file_of(*session_logger), session_logger->pending_rows());
  records = RecordsScreen{make_records_view(history, records_clock_(), language_manager), {}, {}};
  // A file taken in while the screen was left is still on its way.
  if (session_logger->taking_in()) records.take_in = language_manager.get_text("import_busy");
  enter(GameState::Records);
}

void ChoiceGame::_take_in_file(const char* path) {
  if (path == nullptr || state != GameState::Records || on_records_requested) return;
  // One file at a time: a second one dropped meanwhile is not taken.
  if (session_logger->taking_in()) return;
  namespace files = session_files;
  records.report = {};
  std::string text;
  {
    const files::Fd fd = files::open_for_reading(files::resolve_links(path_from_utf8(path)));
    const files::FileSize size = fd ? files::size_of(fd.get()) : -1;
    if (size > static_cast<files::FileSize>(MAX_HISTORY_BYTES)) {
      records.take_in = language_manager.get_text("import_too_big");
      return;
    }
    if (size < 0 || !files::read_range(fd.get(), 0, MAX_HISTORY_BYTES, text)) {
      records.take_in = language_manager.get_text("import_unreadable");
      return;
    }
  }
  const ImportScan scan = scan_import(text, session_logger->game_key);
  text.clear();
  if (scan.rows.empty()) {
    records.take_in = language_manager.get_text("import_none");
    if (scan.reformatted) {
      records.take_in += ' ';
      records.take_in += language_manager.get_text("import_reformatted");
    }
    return;
  }
  take_in_skipped_ = scan.unreadable;
  records.take_in = language_manager.get_text("import_busy");
  session_logger->take_in(scan.rows, scan.repeated);
  _settle_take_in();
}

void ChoiceGame::_settle_take_in() {
  const std::optional<SessionLogger::TakeInResult> result = session_logger->take_in_result();
  if (!result || state != GameState::Records) return;
  std::string message;
  if (!result->error.empty()) {
    message = language_manager.get_text("import_failed");
  } else {
    message = fill_text(language_manager.get_text("import_added"),
                        {{"added", std::to_string(result->added)}, {"already", std::to_string(result->already)}});
    if (take_in_skipped_ > 0) {
      message += ". ";
      message += fill_text(language_manager.get_text("import_skipped"), {{"count", std::to_string(take_in_skipped_)}});
    }
  }
  // The records as they are now, with the rows just added.
  const SessionHistory history =
      read_session_history(session_logger->game_key, session_file_of(*session_logger), session_logger->pending_rows());
  records = RecordsScreen{make_records_view(history, records_clock_(), language_manager), {}, std::move(message)};
}

void ChoiceGame::_make_report() {
  if (!records.view.has_games()) return;
  records.take_in.clear();
  const LocalDateTime now = records_clock_();
  const std::filesystem::path file = session_file_of(*session_logger);
  const SessionHistory history = read_session_history(session_logger->game_key, file, session_logger->pending_rows());
  records.view = make_records_view(history, now, language_manager);
  if (file.empty()) {
    records.report = {ReportStatus::Kind::NotWritten, "", ""};
  } else {
    const std::string html = report_html(records.view, history, now, language_manager);
    std::error_code ec;
    std::filesystem::path report = session_logger->log_dir / report_file_name(now);
    if (const std::filesystem::path absolute = std::filesystem::absolute(report, ec); !ec) report = absolute;
    if (const std::optional<std::string> error = write_file_replacing(report, html)) {
      records.report = {ReportStatus::Kind::NotWritten, utf8_of(report), *error};
    } else {
      const bool opened = open_url_(file_url(report));
      records.report = {opened ? ReportStatus::Kind::Opened : ReportStatus::Kind::NotOpened, utf8_of(report), ""};
    }
  }
  // The message is new on the screen: the second tap of a double tap on the
  // button must not make (and open) the report again.
  screen_shown_at_ = ticks_();
}

// ---------------------------------------------------------------- the page's words

bool ChoiceGame::page_action(std::string_view word) {
  const bool playing = state == GameState::Playing || state == GameState::Feedback;
  if (word == "guide" && state == GameState::Menu) {
    open_guide(/*from_top=*/true);
  } else if (word == "stop" && playing) {
    _go_menu();
  } else if (word == "stop" && state == GameState::Practice) {
    // Nothing of the practice round is kept: no question, no row.
    _go_menu();
  } else if (word == "practice" && state == GameState::Menu) {
    _start_practice();
  } else if (word == "start" && (state == GameState::Menu || state == GameState::PracticeDone)) {
    _start_game_afresh();
  } else if (word == "continue" && state == GameState::Menu) {
    if (!_continue_game()) return false;
  } else if (word == "next" && state == GameState::LevelComplete) {
    _advance_level();
  } else if (word == "menu" && (state == GameState::LevelComplete || state == GameState::GameComplete ||
                                state == GameState::License || state == GameState::PracticeDone)) {
    // From the level summary this writes the game's row as "stopped".
    _go_menu();
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- sessions

void ChoiceGame::_ensure_session_started() {
  if (session_active) return;
  session_logger->start(language_manager.get_current_language());
  session_active = true;
  game_started_at = session_logger->started_at ? format_iso_local(*session_logger->started_at) : std::string();
}

void ChoiceGame::_finish_session(const std::string& status) {
  if (!session_active) return;
  session_logger->finish(status);
  session_active = false;
  // A game stopped after an answer is the one the menu offers to go on
  // with (one stopped before any leaves the offer as it was); a continued
  // game that reached the end needs no more going on.
  if (status == "stopped" && total_trials > 0) {
    _note_last_game(resume_level);
  } else if (status == "completed" && continued_from > 0) {
    _note_last_game(0);
  }
}

void ChoiceGame::_note_resume_level(int level) {
  resume_level = level;
  session_logger->note_level(level);
}

void ChoiceGame::_note_last_game(int stopped_level) {
  PlayerChoices choices = load_choices();
  choices.stopped_level = stopped_level;
  choices.decided_at = format_iso_local(records_clock_());
  choices.decided_by = game_started_at;
  save_choices(choices);
}

void ChoiceGame::_note_recovered_stops() {
  std::vector<SessionLogger::RecoveredStop> stops = session_logger->take_recovered_stops();
  if (stops.empty()) return;
  PlayerChoices choices = load_choices();
  bool changed = false;
  for (const SessionLogger::RecoveredStop& stop : stops) {
    changed =
        note_recovered_stop(choices, stop.level, format_iso_local(stop.started_at), format_iso_local(stop.ended_at)) ||
        changed;
  }
  if (changed) save_choices(choices);
}

void ChoiceGame::_toggle_slow_answers() {
  PlayerChoices choices = load_choices();
  choices.slow_answers = !choices.slow_answers;
  save_choices(choices);
}

MenuView ChoiceGame::menu_view() const {
  return {!ever_played, continue_level(menu_choices), menu_choices.stopped_level, menu_choices.slow_answers};
}

PlayerChoices ChoiceGame::load_choices() const {
  try {
    return parse_player_choices(choice_store.read ? choice_store.read() : std::string());
  } catch (...) {
    return {};
  }
}

void ChoiceGame::save_choices(const PlayerChoices& choices) {
  menu_choices = choices;
  try {
    if (choice_store.write) choice_store.write(format_player_choices(choices));
  } catch (...) {
  }
}

}  // namespace mirel
