#include "web_dom_overlay.h"

#include "constants.h"
#include "game.h"
#include "platform_utils.h"
#include "sdl_runtime.h"
#include "utf8.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#ifdef __EMSCRIPTEN__
#include "frame_pacer.h"

#include <emscripten.h>
#endif

namespace mirel {

// ================================================================== JSON

namespace {

void append_u_escape(std::string& out, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
  out += buffer;
}

// The shortest decimal text that reads back as the same value.
std::string shortest_double(double d) {
  char buffer[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, d);
    if (std::strtod(buffer, nullptr) == d) break;
  }
  return buffer;
}

std::string number_text(double d) {
  std::string text = shortest_double(d);
  // A decimal stays a decimal even when its value is whole.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

void write_json(std::string& out, const JsonValue& v) {
  std::visit(
      [&out](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          out += x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, long long>) {
          out += std::to_string(x);
        } else if constexpr (std::is_same_v<T, double>) {
          out += number_text(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += json_string(x);
        } else if constexpr (std::is_same_v<T, JsonArray>) {
          out += '[';
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i) out += ", ";
            write_json(out, x[i]);
          }
          out += ']';
        } else {
          out += '{';
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i) out += ", ";
            out += json_string(x[i].first);
            out += ": ";
            write_json(out, x[i].second);
          }
          out += '}';
        }
      },
      v.value);
}

}  // namespace

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (char32_t cp : decode_utf8(utf8)) {
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (cp < 0x20 || cp == 0x7F || (cp > 0x7F && cp <= 0xFFFF)) {
          append_u_escape(out, static_cast<unsigned>(cp));
        } else if (cp > 0xFFFF) {
          const unsigned v = static_cast<unsigned>(cp) - 0x10000;
          append_u_escape(out, 0xD800 + (v >> 10));
          append_u_escape(out, 0xDC00 + (v & 0x3FF));
        } else {
          out += static_cast<char>(cp);
        }
    }
  }
  out += '"';
  return out;
}

std::string to_json(const JsonValue& value) {
  std::string out;
  write_json(out, value);
  return out;
}

// ================================================================== records

ModalRecord _capture_level_complete(const std::vector<std::string>& lines, bool is_last) {
  return {"ROUND CLEAR",
          is_last ? "마지막 단계를 마쳤습니다" : "단계를 마쳤습니다",
          is_last ? "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다."
                  : "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.",
          lines,
          "next",
          is_last ? "마무리 보기" : "다음 단계",
          "menu",
          "메인으로"};
}

ModalRecord _capture_game_complete(const std::vector<std::string>& lines) {
  return {"COMPLETE",
          "모든 단계를 마쳤습니다",
          "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.",
          lines,
          "menu",
          "메인으로",
          "",
          ""};
}

ModalRecord _capture_license() {
  return {"GUIDE", "게임 안내", "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.", {}, "menu", "메인으로",
          "",      ""};
}

// ================================================================== page

namespace {

std::string page_value_text(const PageValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (const auto* d = std::get_if<double>(&v)) return shortest_double(*d);
  return "";
}

bool page_value_is_action(const PageValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return false;
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
  return !std::get<std::string>(v).empty();
}

#ifdef __EMSCRIPTEN__

// The JavaScript inside EM_JS is not C++: the formatter leaves it alone.
// clang-format off
// The page object as the browser has it; every call is guarded in the page's
// own JavaScript so a failing page method never reaches the game.
EM_JS(int, mirel_page_present, (), {
  try {
    var ui = globalThis.__mirelGameUi;
    return (ui !== undefined && ui !== null) ? 1 : 0;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, mirel_page_focus, (), {
  try {
    globalThis.__mirelGameUi.focusCanvas();
  } catch (e) {
  }
});

// Runs once per frame. No pending action (nothing, null or the empty text)
// returns a null pointer without allocating; otherwise a malloc'ed tagged
// text: "b0"/"b1" a boolean, "d<number>" a number, "s<text>" a text, "x" a
// failure.
EM_JS(char*, mirel_page_consume, (), {
  var out = "x";
  try {
    var v = globalThis.__mirelGameUi.consumeAction();
    if (v === undefined || v === null || v === "")
      return 0;
    else if (typeof v === "boolean")
      out = v ? "b1" : "b0";
    else if (typeof v === "number")
      out = "d" + String(v);
    else
      out = "s" + String(v);
  } catch (e) {
    out = "x";
  }
  // A new C string that the caller frees, made from the runtime methods the
  // link exports (the library's own helper for it is not linked).
  var size = lengthBytesUTF8(out) + 1;
  var copy = _malloc(size);
  stringToUTF8(out, copy, size);
  return copy;
});

EM_JS(void, mirel_page_set_state, (const char* text), {
  try {
    globalThis.__mirelGameUi.setState(UTF8ToString(text));
  } catch (e) {
  }
});

// The page's record store (web/records_store.js) keeps the session rows and
// the open game's journal in the browser's storage; the file the game
// writes lives in memory and is gone with the tab.
EM_JS(void, mirel_store_journal, (const char* header, const char* rows), {
  try {
    globalThis.__mirelRecords.journal(UTF8ToString(header), UTF8ToString(rows));
  } catch (e) {
  }
});

EM_JS(void, mirel_store_row, (const char* header, const char* row), {
  try {
    globalThis.__mirelRecords.row(UTF8ToString(header), UTF8ToString(row));
  } catch (e) {
  }
});

// R on the menu: the page shows "나의 기록" in a dialog of its own
// (web/records_dialog.js), which reads the records through mirel_records().
EM_JS(void, mirel_page_open_records, (), {
  try {
    globalThis.__mirelRecordsDialog.open();
  } catch (e) {
  }
});
// clang-format on

class BrowserPage : public PageObject {
 public:
  void focusCanvas() override { mirel_page_focus(); }
  PageValue consumeAction() override {
    char* raw = mirel_page_consume();
    if (raw == nullptr) return std::monostate{};
    const std::string tagged = raw;
    std::free(raw);
    switch (tagged.empty() ? 'x' : tagged[0]) {
      case 'b': return tagged == "b1";
      case 'd': return std::strtod(tagged.c_str() + 1, nullptr);
      case 's': return tagged.substr(1);
      default: throw std::runtime_error("consumeAction failed");
    }
  }
  void setState(const std::string& text) override { mirel_page_set_state(text.c_str()); }
};

#endif

}  // namespace

PageLookup default_page_lookup() {
#ifdef __EMSCRIPTEN__
  return []() -> PageObject* {
    static BrowserPage page;
    return mirel_page_present() ? &page : nullptr;
  };
#else
  return []() -> PageObject* { return nullptr; };
#endif
}

BrowserOverlayBridge::BrowserOverlayBridge(PageLookup lookup) : lookup_(std::move(lookup)) {}

PageObject* BrowserOverlayBridge::_bridge() const {
  try {
    return lookup_ ? lookup_() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void BrowserOverlayBridge::focus() {
  PageObject* page = _bridge();
  if (page == nullptr) return;
  try {
    page->focusCanvas();
  } catch (...) {
  }
}

std::optional<std::string> BrowserOverlayBridge::consume_action() {
  PageObject* page = _bridge();
  if (page == nullptr) return std::nullopt;
  try {
    const PageValue v = page->consumeAction();
    if (!page_value_is_action(v)) return std::nullopt;
    return page_value_text(v);
  } catch (...) {
    return std::nullopt;
  }
}

void BrowserOverlayBridge::sync(const JsonValue& payload) {
  if (_bridge() == nullptr) return;
  sync_text(to_json(payload));
}

void BrowserOverlayBridge::sync_text(const std::string& text) {
  PageObject* page = _bridge();
  if (page == nullptr) return;
  if (_cache && *_cache == text) return;
  _cache = text;
  try {
    page->setState(text);
  } catch (...) {
    // Not offered again until the payload changes.
  }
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
  const std::string& state = game.state;
  const bool active =
      state != MENU_STATE && state != LEVEL_COMPLETE_STATE && state != GAME_COMPLETE_STATE && state != LICENSE_STATE;

  std::optional<ModalRecord> modal = capture.modal;
  if (!modal) {
    if (state == LICENSE_STATE)
      modal = _capture_license();
    else if (state == GAME_COMPLETE_STATE)
      modal = _capture_game_complete();
    else if (state == LEVEL_COMPLETE_STATE)
      modal = _capture_level_complete();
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
      {"menuVisible", state == MENU_STATE},
      {"hudVisible", active},
      {"modalVisible", modal.has_value()},
      {"blockPointer", state == MENU_STATE || modal.has_value()},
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
  }
  if (state == LICENSE_STATE) {
    payload.emplace_back("guideLines", strings(split_guide_lines(game.language_manager.get_license_text())));
  }
  return payload;
}

std::string _trial_key(const ChoiceGame& game) {
  const bool answering = game.state == STATE_PLAYING || game.state == STATE_FEEDBACK;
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
  game.feedback_text.clear();
  game.feedback_timer = 0;
}

void _go_menu(ChoiceGame& game) {
  if (game.state != MENU_STATE && game.state != GAME_COMPLETE_STATE) {
    try {
      game._finish_session("stopped");
    } catch (...) {
    }
  }
  game.license_scroll_offset = 0;
  game.feedback_text.clear();
  game.feedback_timer = 0;
  game.summary_lines.clear();
  game.state = MENU_STATE;
}

void _advance_level(ChoiceGame& game) {
  if (game.level_manager->is_last_level()) {
    game.state = GAME_COMPLETE_STATE;
    try {
      game._finish_session("completed");
    } catch (...) {
    }
    return;
  }
  game.level_manager->next_level();
  game.start_level(game.level_manager->current_level);
}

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
  if (answer.verb == "focus") {
    game.keyboard_focus_index = answer.index;
    return;
  }
  if (game.state != STATE_PLAYING || (answer.pointer && game.press_too_soon())) return;
  game.keyboard_focus_index = answer.index;
  game._handle_choice(answer.index);
}

}  // namespace

void _handle_action(ChoiceGame& game, const std::optional<std::string>& action, BrowserOverlayBridge& bridge) {
  if (!action || action->empty()) return;
  const std::string& state = game.state;
  if (const std::optional<PageAnswer> answer = parse_page_answer(*action)) {
    // The page's focus stays where the player put it.
    handle_page_answer(game, *answer);
    return;
  }
  const bool playing = state == STATE_PLAYING || state == STATE_FEEDBACK;
  if (*action == "guide" && state == MENU_STATE) {
    game.license_scroll_offset = 0;
    game.state = LICENSE_STATE;
  } else if (*action == "stop" && playing) {
    _go_menu(game);
  } else if (*action == "start" && state == MENU_STATE) {
    _reset_start_fields(game);
    game.start_level(0);
  } else if (*action == "next" && state == LEVEL_COMPLETE_STATE) {
    _advance_level(game);
  } else if (*action == "menu" &&
             (state == LEVEL_COMPLETE_STATE || state == GAME_COMPLETE_STATE || state == LICENSE_STATE)) {
    _go_menu(game);
  } else {
    return;
  }
  bridge.focus();
}

// ================================================================== set-up

namespace {

CaptureRecord& capture_of(ChoiceGame& game) {
  if (!game._mirel_overlay_capture) game._mirel_overlay_capture = std::make_unique<CaptureRecord>();
  return *game._mirel_overlay_capture;
}

void intercept_renderer(ChoiceGame& game) {
  UIRenderer& ui = *game.ui_renderer;
  ChoiceGame* g = &game;
  ui.draw_menu = [] {};
  ui.draw_top_bar = [g](const UIRenderer::Lines& left, const std::optional<std::string>& center,
                        const std::optional<UIRenderer::Lines>& right) {
    capture_of(*g).hud = HudRecord{left, center.value_or(""), right.value_or(UIRenderer::Lines{})};
  };
  ui.draw_feedback = [g](const std::string& text, Color) { capture_of(*g).toast = text; };
  ui.draw_level_complete = [g](const UIRenderer::Lines& lines, bool is_last) {
    capture_of(*g).modal = _capture_level_complete(lines, is_last);
  };
  ui.draw_game_complete = [g](const UIRenderer::Lines& lines) { capture_of(*g).modal = _capture_game_complete(lines); };
  ui.draw_license = [g](int) { capture_of(*g).modal = _capture_license(); };
}

}  // namespace

ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, const std::string& bundle, bool force, PageLookup lookup) {
  if (!IS_WEB_PLATFORM && !force) return game;
  game.web_platform = true;
  game.web_overlay =
      std::make_unique<WebOverlay>(WebOverlay{bundle, BrowserOverlayBridge(std::move(lookup)), {}, {}, {}});
  game._mirel_overlay_capture = std::make_unique<CaptureRecord>();
  intercept_renderer(game);
  WebOverlay& overlay = *game.web_overlay;
  overlay.original_update = game.update_step;
  overlay.original_draw = game.draw_step;
  ChoiceGame* g = &game;

  game.update_step = [g] {
    WebOverlay& o = *g->web_overlay;
    _handle_action(*g, o.bridge.consume_action(), o.bridge);
    o.original_update();
  };

  game.draw_step = [g] {
    WebOverlay& o = *g->web_overlay;
    // A frame whose picture is unchanged keeps its canvas and its payload;
    // the payload is still offered, for a page object installed late.
    if (g->frame_unchanged() && !o.last_payload.empty()) {
      o.bridge.sync_text(o.last_payload);
      return;
    }
    g->_mirel_overlay_capture = std::make_unique<CaptureRecord>();
    try {
      g->_reset_web_content_blocks();
    } catch (...) {
    }
    o.original_draw();
    o.last_payload = to_json(_build_payload(*g));
    o.bridge.sync_text(o.last_payload);
  };
  return game;
}

// ================================================================== entry

#ifdef __EMSCRIPTEN__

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

// Nothing can change before the next input: no answer message counting down,
// no event waiting, no wake since the last frame, and the last frame drew the
// picture already on screen.
bool web_run_idle(const WebRun& run, bool woken) {
  return !woken && !run.drew && run.game->feedback_timer == 0 && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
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
    }
    if (frames == 0) return;
    const bool woken = std::exchange(run.woken, false);
    // The page's JavaScript runs one task at a time: no event can arrive
    // between this check and the pause, and one that arrives after it wakes
    // the loop again.
    if (web_run_idle(run, woken)) {
      run.paused = true;
      emscripten_pause_main_loop();
    }
  } catch (...) {
    end_web_run(run);
    throw;
  }
}

}  // namespace

// Starts the frame loop again after it stopped while idle; harmless while it
// runs. The first frame after a pause runs at once and alone: the time asleep
// is not game time.
extern "C" EMSCRIPTEN_KEEPALIVE void mirel_wake() {
  WebRun& run = web_run();
  if (run.finished) return;
  run.woken = true;
  if (!run.paused) return;
  run.paused = false;
  run.pacer.restart();
  emscripten_resume_main_loop();
}

void run_web() {
  print_banner();
  // SDL listens for keys on the canvas only, so keys reach the game while the
  // canvas has the focus and the page's buttons and the browser's own keys
  // (Tab, reload, zoom) keep working everywhere else.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  WebRun& run = web_run();
  try {
    run.sdl = std::make_unique<SdlRuntime>();
    run.game = std::make_unique<Game>();
    apply_web_dom_overlay(*run.game, "orvel_52");
    SessionLogger& logger = *run.game->session_logger;
    logger.journal_sink = [header = csv_row(SessionLogger::COLUMNS)](const std::string& rows) {
      mirel_store_journal(header.c_str(), rows.c_str());
    };
    logger.row_sink = [](const std::string& header, const std::string& row) {
      mirel_store_row(header.c_str(), row.c_str());
    };
    run.game->on_records_requested = [] { mirel_page_open_records(); };
  } catch (...) {
    end_web_run(run);
    throw;
  }
  // The game has no use for pointer movement; left in the queue while the
  // loop sleeps, a long hover would pile up motion events without end.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  SDL_EventState(SDL_FINGERMOTION, SDL_IGNORE);
  // Whether a frame drew something new, for the idle check.
  Game& game = *run.game;
  game.draw_step = [&game, &run, draw = std::move(game.draw_step)] {
    run.drew = !game.frame_unchanged();
    draw();
  };
  // The browser owns the loop: the frame function runs once per animation
  // frame and runs as many game frames as the pacer says. This returns at
  // once; the frames follow from the browser's event loop.
  emscripten_set_main_loop_arg(web_frame, &run, 0, 0);
}

#else

void run_web() {
  // The browser entry exists only in the browser build.
}

#endif

}  // namespace mirel
