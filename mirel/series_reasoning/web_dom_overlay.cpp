#include "web_dom_overlay.h"

#include "constants.h"
#include "ui.h"
#include "web_renderer.h"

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
  for (const auto& [key, value] : block.style) {
    if (key != "role") object.emplace_back(key, style_json(value));
  }
  return object;
}

namespace {

// The screens whose texts the page draws over the game (the top bar, the
// trial's boxes and the answer message); the others are the menu and dialogs.
bool game_screen_active(GameState state) {
  return state != GameState::Menu && state != GameState::LevelComplete && state != GameState::GameComplete &&
         state != GameState::License && state != GameState::PracticeDone;
}

// The dialog the frame drew, or the one its state stands for when the frame
// drew none (a payload built before the first drawing).
std::optional<ModalRecord> modal_of(const ChoiceGame& game) {
  if (game._mirel_overlay_capture && game._mirel_overlay_capture->modal) return game._mirel_overlay_capture->modal;
  switch (game.state) {
    case GameState::License: return _capture_license();
    case GameState::GameComplete: return _capture_game_complete();
    case GameState::LevelComplete: return _capture_level_complete();
    case GameState::PracticeDone: return _capture_practice_done();
    default: return std::nullopt;
  }
}

std::vector<ContentBlock> content_blocks_of(const ChoiceGame& game) {
  if (!game_screen_active(game.state)) return {};
  try {
    return game._build_web_content_blocks();
  } catch (...) {
    return {};
  }
}

}  // namespace

JsonValue _build_payload(const ChoiceGame& game) {
  static const CaptureRecord empty_capture;
  const CaptureRecord& capture = game._mirel_overlay_capture ? *game._mirel_overlay_capture : empty_capture;
  const GameState state = game.state;
  const bool active = game_screen_active(state);
  const std::optional<ModalRecord> modal = modal_of(game);
  const HudRecord hud = capture.hud.value_or(HudRecord{});

  JsonArray blocks;
  for (const ContentBlock& block : content_blocks_of(game)) blocks.push_back(content_block_json(block));
  const ModalRecord m = modal.value_or(ModalRecord{});
  // Exactly the protocol's members, in its order: a page written to the
  // protocol gets nothing it does not know. The rest is the detail's.
  return JsonObject{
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
}

JsonValue _build_detail(const ChoiceGame& game) {
  const GameState state = game.state;
  // The state's name always leads, so that every change of screen brings a
  // new detail, and the page can tell a detail left from another screen.
  JsonObject detail{{"screen", std::string(state_name(state))}};
  // What the page's own answer buttons need: the trial to name, the selection.
  const std::string key = _trial_key(game);
  if (!key.empty()) {
    detail.emplace_back("trialKey", key);
    detail.emplace_back("answerFocus", game.keyboard_focus_index);
    // The answer message's own members: its second line, and per answer
    // button what it shows ("right", "wrong", "answer" or "").
    if (state == GameState::Feedback && game.pressed_option >= 0) {
      JsonArray marks;
      for (int i = 0; i < static_cast<int>(game.option_rects.size()); ++i) {
        const bool pressed = i == game.pressed_option;
        const bool right = i == game.right_option;
        marks.emplace_back(pressed ? (right ? "right" : "wrong") : (right ? "answer" : ""));
      }
      detail.emplace_back("feedbackDetail", game.feedback_detail);
      detail.emplace_back("answerMarks", std::move(marks));
    }
    // A practice trial: the answers tried wrongly keep their crosses, the
    // right one its circle once pressed; `practiceHint` is the answer the
    // hint shows (-1 while none does), which the page pulses by itself;
    // `noteBlocks` are the content blocks that are its line of explanation,
    // which the page sets under the series rather than among the answers.
    if (state == GameState::Practice) {
      JsonArray marks;
      const auto& misses = game.practice_misses;
      for (int i = 0; i < static_cast<int>(game.option_rects.size()); ++i) {
        const bool missed = std::find(misses.begin(), misses.end(), i) != misses.end();
        marks.emplace_back(game.practice_answered() && i == game.pressed_option ? "right" : missed ? "wrong" : "");
      }
      JsonArray notes;
      const std::vector<ContentBlock> blocks = content_blocks_of(game);
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (const auto& [name, value] : blocks[i].style) {
          const auto* role = std::get_if<std::string>(&value);
          if (name == "role" && role != nullptr && *role == "note") notes.emplace_back(static_cast<int>(i));
        }
      }
      detail.emplace_back("feedbackDetail", "");
      detail.emplace_back("answerMarks", std::move(marks));
      detail.emplace_back("practiceHint", game.practice_hint());
      detail.emplace_back("noteBlocks", std::move(notes));
    }
  }
  if (state == GameState::License) {
    detail.emplace_back("guideLines", strings(split_guide_lines(game.language_manager.get_license_text())));
  }
  // The summaries' review, in their two dialogs only.
  if (state == GameState::LevelComplete || state == GameState::GameComplete) {
    detail.emplace_back("reviewLines", strings(modal_of(game).value_or(ModalRecord{}).reviewLines));
  }
  return detail;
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

void _reset_start_fields(ChoiceGame& game) { game._reset_start_fields(); }

void _go_menu(ChoiceGame& game) { game._go_menu(); }

void _advance_level(ChoiceGame& game) { game._advance_level(); }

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

ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, const std::string& bundle, bool force, PageLookup lookup) {
  if (!IS_WEB_PLATFORM && !force) return game;
  game.menu_buttons_on_canvas = false;
  // The page's answer message lasts one second.
  game.feedback_frames = std::min(FEEDBACK_DURATION, FPS);
  game.on_records_requested = [] { page_open_records(); };
  game.web_overlay = std::make_unique<WebOverlay>(WebOverlay{bundle, BrowserOverlayBridge(std::move(lookup)), {}});
  game._mirel_overlay_capture = std::make_unique<CaptureRecord>();
  game.ui_renderer = make_page_renderer(game);
  ChoiceGame* g = &game;
  // The page's actions are taken before the update step, as input is.
  game.before_update = [g] {
    WebOverlay& o = *g->web_overlay;
    _handle_action(*g, o.bridge.consume_action(), o.bridge);
  };
  // A frame whose picture is unchanged keeps its payload; payload and
  // detail are still offered, for a page object installed late. The detail
  // is built every frame: it also names what the canvas need not show (the
  // selection the page moved during the answer message, whose marks hide
  // the ring), so an undrawn frame can change it; the bridge passes it on
  // only when it changed. It goes first, so that the page has it when the
  // payload comes, and on its own when only the detail changed.
  game.after_draw = [g](bool drew) {
    WebOverlay& o = *g->web_overlay;
    if (drew || o.last_payload.empty()) o.last_payload = to_json(_build_payload(*g));
    o.bridge.sync_detail(_build_detail(*g));
    o.bridge.sync_text(o.last_payload);
  };
  return game;
}

}  // namespace mirel
