#include "web_dom_overlay.h"

#include "constants.h"
#include "senior_helpers.h"

#include <SDL.h>

#include <algorithm>

namespace mirel {

// ================================================================== records

ModalRecord _capture_level_complete(const std::vector<std::string>& lines, bool is_last,
                                    const std::vector<std::string>& review_lines) {
  return {"ROUND CLEAR",
          is_last ? "마지막 단계를 마쳤습니다" : "단계를 마쳤습니다",
          is_last ? "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다."
                  : "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.",
          lines,
          "next",
          is_last ? "마무리 보기" : "다음 단계",
          "menu",
          "메인으로",
          review_lines};
}

ModalRecord _capture_game_complete(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& review_lines) {
  return {"COMPLETE",
          "모든 단계를 마쳤습니다",
          "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.",
          lines,
          "menu",
          "메인으로",
          "",
          "",
          review_lines};
}

ModalRecord _capture_practice_done() {
  const LanguageManager lang;
  return {"PRACTICE",
          lang.get_text("practice_done_title"),
          lang.get_text("practice_done_body"),
          {},
          "start",
          lang.get_text("practice_start_button"),
          "menu",
          lang.get_text("practice_menu_button"),
          {}};
}

ModalRecord _capture_license() {
  return {"GUIDE", "게임 안내", "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.", {}, "menu", "메인으로", "",
          "",      {}};
}

// ================================================================== payload

namespace {

JsonValue strings(const std::vector<std::string>& lines) {
  JsonArray array;
  for (const std::string& line : lines) array.emplace_back(line);
  return array;
}

JsonValue style_json(const StyleValue& v) {
  return std::visit([](const auto& x) { return JsonValue(x); }, v);
}

}  // namespace

JsonValue content_block_json(const ContentBlock& block) {
  JsonObject object = {
      {"x", block.rect.x}, {"y", block.rect.y}, {"w", block.rect.w}, {"h", block.rect.h}, {"text", block.text}};
  for (const auto& [key, value] : block.style) object.emplace_back(key, style_json(value));
  return object;
}

JsonValue _build_payload(const ChoiceGame& game) {
  static const CaptureRecord empty_capture;
  const CaptureRecord& capture = game._mirel_overlay_capture ? *game._mirel_overlay_capture : empty_capture;
  const GameState state = game.state;
  const bool active = state != GameState::Menu && state != GameState::LevelComplete &&
                      state != GameState::GameComplete && state != GameState::License &&
                      state != GameState::PracticeDone;

  std::optional<ModalRecord> modal = capture.modal;
  if (!modal) {
    if (state == GameState::License)
      modal = _capture_license();
    else if (state == GameState::GameComplete)
      modal = _capture_game_complete();
    else if (state == GameState::LevelComplete)
      modal = _capture_level_complete();
    else if (state == GameState::PracticeDone)
      modal = _capture_practice_done();
  }
  const HudRecord hud = capture.hud.value_or(HudRecord{});

  JsonArray blocks;
  if (active) {
    try {
      for (const ContentBlock& block : game._build_web_content_blocks()) blocks.push_back(content_block_json(block));
    } catch (...) {
      blocks.clear();
    }
  }
  const ModalRecord m = modal.value_or(ModalRecord{});
  JsonObject payload{
      {"menuVisible", state == GameState::Menu},
      {"hudVisible", active},
      {"modalVisible", modal.has_value()},
      {"blockPointer", state == GameState::Menu || modal.has_value()},
      {"leftLines", strings(hud.left_lines)},
      {"rightLines", strings(hud.right_lines)},
      {"centerLine", hud.center_line},
      {"contentBlocks", std::move(blocks)},
      {"toastText", active ? capture.toast : std::string()},
      {"modalKicker", m.modalKicker},
      {"modalTitle", m.modalTitle},
      {"modalBody", m.modalBody},
      {"modalLines", strings(m.modalLines)},
      {"primaryAction", m.primaryAction},
      {"primaryLabel", m.primaryLabel},
      {"secondaryAction", m.secondaryAction},
      {"secondaryLabel", m.secondaryLabel},
  };
  // Added for the page's own answer buttons and guide; other payloads stay
  // exactly as they were.
  const std::string key = _trial_key(game);
  if (!key.empty()) {
    payload.emplace_back("trialKey", key);
    payload.emplace_back("answerFocus", game.keyboard_focus_index);
    // The answer message's own members: its second line, and per answer
    // button what it shows ("right", "wrong", "answer" or "").
    if (game.state == GameState::Feedback && game.pressed_option >= 0) {
      JsonArray marks;
      for (int i = 0; i < static_cast<int>(game.option_rects.size()); ++i) {
        const bool pressed = i == game.pressed_option;
        const bool right = i == game.right_option;
        marks.emplace_back(pressed ? (right ? "right" : "wrong") : (right ? "answer" : ""));
      }
      payload.emplace_back("feedbackDetail", game.feedback_detail);
      payload.emplace_back("answerMarks", std::move(marks));
    }
    // A practice trial: the answers tried wrongly keep their crosses, the
    // right one its circle once pressed; `practiceHint` is the answer the
    // hint shows (-1 while none does), which the page pulses by itself.
    if (game.state == GameState::Practice) {
      JsonArray marks;
      const auto& misses = game.practice_misses;
      for (int i = 0; i < static_cast<int>(game.option_rects.size()); ++i) {
        const bool missed = std::find(misses.begin(), misses.end(), i) != misses.end();
        marks.emplace_back(game.practice_answered() && i == game.pressed_option ? "right" : missed ? "wrong" : "");
      }
      payload.emplace_back("feedbackDetail", "");
      payload.emplace_back("answerMarks", std::move(marks));
      payload.emplace_back("practiceHint", game.practice_hint());
    }
  }
  if (state == GameState::License) {
    payload.emplace_back("guideLines", strings(split_guide_lines(game.language_manager.get_license_text())));
  }
  // The summaries' review, in their two dialogs only.
  if (state == GameState::LevelComplete || state == GameState::GameComplete) {
    payload.emplace_back("reviewLines", strings(m.reviewLines));
  }
  return payload;
}

std::string _trial_key(const ChoiceGame& game) {
  // A practice trial's key starts with "P", so that no answer meant for it
  // can reach a game's trial.
  if (game.state == GameState::Practice && !game.option_rects.empty()) {
    return "P-" + std::to_string(game.practice_index + 1) + "-" + std::to_string(game.trial_serial);
  }
  const bool answering = game.state == GameState::Playing || game.state == GameState::Feedback;
  if (!answering || game.study_phase || game.level_study_active() || game.option_rects.empty()) return {};
  const LevelInfo info = game.level_manager->get_level_info();
  return std::to_string(info.level) + "-" + std::to_string(info.question) + "-" + std::to_string(game.trial_serial);
}

// ================================================================== actions

void _reset_start_fields(ChoiceGame& game) {
  game.total_score = 0;
  game.total_trials = 0;
  game.license_scroll_offset = 0;
  game.summary_lines.clear();
  game.review_lines.clear();
  game.feedback_text.clear();
  game.feedback_timer = 0;
  game.answer_waiting = false;
}

void _go_menu(ChoiceGame& game) { game.to_menu(ChoiceGame::MenuExit::Clear); }

void _advance_level(ChoiceGame& game) { game._go_next_level(); }

std::optional<PageAnswer> parse_page_answer(const std::string& action) {
  // "<verb>:<trial key>:<index>" with an optional ":p" for a pointer press.
  PageAnswer answer;
  const std::size_t first = action.find(':');
  if (first == std::string::npos) return std::nullopt;
  answer.verb = action.substr(0, first);
  if (answer.verb != "answer" && answer.verb != "focus") return std::nullopt;
  const std::size_t second = action.find(':', first + 1);
  if (second == std::string::npos) return std::nullopt;
  answer.trial_key = action.substr(first + 1, second - first - 1);
  std::string rest = action.substr(second + 1);
  if (rest.size() > 2 && rest.compare(rest.size() - 2, 2, ":p") == 0) {
    answer.pointer = true;
    rest.resize(rest.size() - 2);
  }
  if (answer.trial_key.empty() || rest.empty() || rest.size() > 2) return std::nullopt;
  answer.index = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    answer.index = answer.index * 10 + (c - '0');
  }
  return answer;
}

namespace {

// An answer or a focus move from the page's answer buttons. It counts only
// for the trial it names, so one that arrives late (the trial answered, the
// next one shown) or twice is ignored; a pointer press also waits out the
// double-tap guard, as a press on the canvas does.
void handle_page_answer(ChoiceGame& game, const PageAnswer& answer) {
  if (answer.trial_key != _trial_key(game)) return;
  if (answer.index < 0 || answer.index >= static_cast<int>(game.option_rects.size())) return;
  game.note_activity();
  if (answer.verb == "focus") {
    game.keyboard_focus_index = answer.index;
    return;
  }
  const bool answering = game.state == GameState::Playing || game.state == GameState::Practice;
  if (!answering || (answer.pointer && game.press_too_soon())) return;
  game.keyboard_focus_index = answer.index;
  game._handle_choice(answer.index);
}

}  // namespace

void _handle_action(ChoiceGame& game, const std::optional<std::string>& action, BrowserOverlayBridge& bridge) {
  if (!action || action->empty()) return;
  // "dismiss:<trial key>": the page's "다음" (or a tap on an answer) while
  // the answer message waits. It counts only for the trial whose message is
  // up; the keyboard goes back to the game, whose next trial comes.
  constexpr std::string_view kDismiss = "dismiss:";
  if (action->starts_with(kDismiss)) {
    if (game.answer_waiting && std::string_view(*action).substr(kDismiss.size()) == _trial_key(game)) {
      game._release_answer();
      bridge.focus();
    }
    return;
  }
  if (const std::optional<PageAnswer> answer = parse_page_answer(*action)) {
    // The page's focus stays where the player put it.
    handle_page_answer(game, *answer);
    return;
  }
  if (game.page_action(*action)) bridge.focus();
}

// ================================================================== set-up

namespace {

using Style = std::vector<std::pair<std::string, StyleValue>>;

Style text_style(int font_size, int weight, int padding_x, int padding_y, double line_height) {
  return {{"fontSize", font_size}, {"fontWeight", weight},  {"color", _css_color(color("BLACK"))},
          {"paddingX", padding_x}, {"paddingY", padding_y}, {"lineHeight", line_height}};
}

CaptureRecord& capture_of(ChoiceGame& game) {
  if (!game._mirel_overlay_capture) game._mirel_overlay_capture = std::make_unique<CaptureRecord>();
  return *game._mirel_overlay_capture;
}

// The browser's renderer table: the canvas keeps the background, panels,
// answer-button shapes, focus ring and pictures; the screens' texts become
// the capture record (top bar, answer message, dialogs) and content blocks
// (the play screen's texts and answer labels), which the payload carries to
// the page. The menu and the records are the page's own.
void bind_browser_renderer(ChoiceGame& game) {
  UIRenderer& ui = *game.ui_renderer;
  ChoiceGame* g = &game;
  ui.begin_frame = [g] {
    g->_mirel_overlay_capture = std::make_unique<CaptureRecord>();
    g->_reset_web_content_blocks();
    const Color background = color("BACKGROUND");
    SDL_FillRect(g->screen, nullptr, SDL_MapRGB(g->screen->format, background.r, background.g, background.b));
  };
  ui.draw_menu = [](const MenuView&) {};
  ui.draw_practice_done = [g] { capture_of(*g).modal = _capture_practice_done(); };
  // The practice line is a text box of its own kind ("role": "note"), which
  // the page sets under the series rather than among the answers.
  ui.draw_practice_note = [g](const Rect& rect, const std::string& text) {
    Style style = text_style(FONT_SIZE_SMALL, 700, 16, 2, 1.15);
    for (auto& [key, value] : style) {
      if (key == "color") value = _css_color(color("HEADER"));
    }
    style.emplace_back("role", std::string("note"));
    g->_add_web_content_block(rect, text, std::move(style));
  };
  // The page pulses its own hint (the payload's practiceHint).
  ui.draw_answer_hint = [](const Rect&, double) {};
  ui.draw_top_bar = [g](const UIRenderer::Lines& left, const std::optional<std::string>& center,
                        const std::optional<UIRenderer::Lines>& right) {
    capture_of(*g).hud = HudRecord{left, center.value_or(""), right.value_or(UIRenderer::Lines{})};
  };
  // The page shows its own "다음" button (it knows the player's choice).
  ui.draw_feedback = [g](const std::string& text, Color, const std::string&, const std::vector<Rect>&, bool) {
    capture_of(*g).toast = text;
  };
  // The page marks its own answer buttons (the payload's answerMarks).
  ui.draw_answer_mark = [](const Rect&, AnswerMark) {};
  ui.draw_level_complete = [g](const UIRenderer::Lines& lines, bool is_last, const UIRenderer::Lines& review) {
    capture_of(*g).modal = _capture_level_complete(lines, is_last, review);
  };
  ui.draw_game_complete = [g](const UIRenderer::Lines& lines, const UIRenderer::Lines& review) {
    capture_of(*g).modal = _capture_game_complete(lines, review);
  };
  ui.draw_license = [g](int) { capture_of(*g).modal = _capture_license(); };
  ui.draw_text_box = [g](const Rect& rect, const std::string& text, TTF_Font*, int font_size, int weight) {
    g->_add_web_content_block(rect, text, text_style(font_size, weight, 16, 10, 1.25));
  };
  ui.draw_answer = [g](const Rect& rect, const std::string& label) {
    draw_panel(g->screen, rect, color("WHITE"), color("PANEL_BORDER"), 18, 3);
    g->_add_web_content_block(rect, label, text_style(FONT_SIZE_MEDIUM, 800, 14, 8, 1.15));
  };
  ui.draw_missing_picture = [](const Rect&, const std::string&) {};
}

}  // namespace

ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, const std::string& bundle, bool force, PageLookup lookup) {
  if (!IS_WEB_PLATFORM && !force) return game;
  game.menu_buttons_on_canvas = false;
  // The page's answer message lasts one second.
  game.feedback_frames = std::min(FEEDBACK_DURATION, FPS);
  game.on_records_requested = [] { page_open_records(); };
  game.web_overlay = std::make_unique<WebOverlay>(WebOverlay{bundle, BrowserOverlayBridge(std::move(lookup)), {}});
  game._mirel_overlay_capture = std::make_unique<CaptureRecord>();
  bind_browser_renderer(game);
  ChoiceGame* g = &game;
  // The page's actions are taken before the update step, as input is.
  game.before_update = [g] {
    WebOverlay& o = *g->web_overlay;
    _handle_action(*g, o.bridge.consume_action(), o.bridge);
  };
  // A frame whose picture is unchanged keeps its payload; the payload is
  // still offered, for a page object installed late.
  game.after_draw = [g](bool drew) {
    WebOverlay& o = *g->web_overlay;
    if (drew || o.last_payload.empty()) o.last_payload = to_json(_build_payload(*g));
    o.bridge.sync_text(o.last_payload);
  };
  return game;
}

}  // namespace mirel
