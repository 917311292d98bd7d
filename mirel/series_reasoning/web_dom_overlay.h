// The browser build's bridge to its hosting page. The canvas keeps the
// shapes; the page draws the menu, heads-up display, toast, dialogs and every
// text from a JSON state payload that the game offers whenever it changes,
// and hands back the player's button actions ("start", "next", "menu").
//
// Everything here also builds natively: the page object is an interface, so
// tests drive the bridge, the payload and the page actions with a fake page.
#pragma once

#include "choice_engine.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mirel {

// ------------------------------------------------------------------ JSON

// A JSON value with members kept in insertion order (the page compares whole
// texts, so the order must never vary).
struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;
struct JsonValue {
  std::variant<bool, long long, double, std::string, JsonArray, JsonObject> value;

  JsonValue(bool b) : value(b) {}
  JsonValue(int i) : value(static_cast<long long>(i)) {}
  JsonValue(long long i) : value(i) {}
  JsonValue(double d) : value(d) {}
  JsonValue(const char* s) : value(std::string(s)) {}
  JsonValue(std::string s) : value(std::move(s)) {}
  JsonValue(JsonArray a) : value(std::move(a)) {}
  JsonValue(JsonObject o) : value(std::move(o)) {}
};

// One line of pure-ASCII JSON: ": " after keys, ", " between members and
// elements, non-ASCII text as lowercase \u escapes (surrogate pairs above
// U+FFFF), decimals in their shortest exact form.
std::string to_json(const JsonValue& value);
std::string json_string(const std::string& utf8);

// ------------------------------------------------------------------ records

inline constexpr const char* MENU_STATE = "menu";
inline constexpr const char* LEVEL_COMPLETE_STATE = "level_complete";
inline constexpr const char* GAME_COMPLETE_STATE = "game_complete";
inline constexpr const char* LICENSE_STATE = "license";

struct HudRecord {
  std::vector<std::string> left_lines;
  std::string center_line;
  std::vector<std::string> right_lines;
};

struct ModalRecord {
  std::string modalKicker;
  std::string modalTitle;
  std::string modalBody;
  std::vector<std::string> modalLines;
  std::string primaryAction;
  std::string primaryLabel;
  std::string secondaryAction;
  std::string secondaryLabel;
};

// What the intercepted renderer recorded during one frame's drawing.
struct CaptureRecord {
  std::optional<HudRecord> hud;
  std::string toast;
  std::optional<ModalRecord> modal;
};

ModalRecord _capture_level_complete(const std::vector<std::string>& lines = {}, bool is_last = false);
ModalRecord _capture_game_complete(const std::vector<std::string>& lines = {});
ModalRecord _capture_license();

// ------------------------------------------------------------------ page

// A result of the page's consumeAction(): nothing, a boolean, a number or a text.
using PageValue = std::variant<std::monostate, bool, double, std::string>;

// The page's __mirelGameUi object. Any call may fail (throw); the bridge
// ignores failures.
class PageObject {
 public:
  virtual ~PageObject() = default;
  virtual void focusCanvas() = 0;
  virtual PageValue consumeAction() = 0;
  virtual void setState(const std::string& text) = 0;
};

// Finds the page object afresh for every bridge operation; null when the
// page has none (or outside the browser).
using PageLookup = std::function<PageObject*()>;
PageLookup default_page_lookup();

class BrowserOverlayBridge {
 public:
  explicit BrowserOverlayBridge(PageLookup lookup = default_page_lookup());

  // The last JSON text offered to the page.
  std::optional<std::string> _cache;

  void focus();
  std::optional<std::string> consume_action();
  // Encodes the payload and offers it when it differs from the last offer.
  void sync(const JsonValue& payload);
  // The same for an already encoded payload.
  void sync_text(const std::string& text);

 private:
  PageObject* _bridge() const;
  PageLookup lookup_;
};

// ------------------------------------------------------------------ overlay

// The state payload for the game's state after the frame's drawing. While a
// trial is up it also carries `trialKey` (level, question and the trial's
// serial, "L-Q-S") and `answerFocus` (the selected answer); the guide's
// dialog carries `guideLines`, the guide's text line by line.
JsonValue _build_payload(const ChoiceGame& game);
// The trial a page answer must name; empty when no trial is up.
std::string _trial_key(const ChoiceGame& game);

// A page action from the page's answer buttons: "answer:<trial key>:<index>"
// (":p" appended for a pointer press) answers, "focus:<trial key>:<index>"
// moves the game's selection.
struct PageAnswer {
  std::string verb;  // "answer" or "focus"
  std::string trial_key;
  int index = 0;
  bool pointer = false;
};
std::optional<PageAnswer> parse_page_answer(const std::string& action);
JsonValue content_block_json(const ContentBlock& block);

// Overlay state kept for the whole run.
struct WebOverlay {
  std::string bundle;
  BrowserOverlayBridge bridge;
  std::function<void()> original_update;
  std::function<void()> original_draw;
  std::string last_payload;  // the text built for the frame on screen
};

// Sets the overlay up on the game and returns it. Outside the browser build
// the game is left unchanged unless `force` is set (tests run the browser
// behaviour natively that way); `lookup` finds the page object.
ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, const std::string& bundle, bool force = false,
                                  PageLookup lookup = default_page_lookup());

void _handle_action(ChoiceGame& game, const std::optional<std::string>& action, BrowserOverlayBridge& bridge);
void _reset_start_fields(ChoiceGame& game);
void _go_menu(ChoiceGame& game);
void _advance_level(ChoiceGame& game);

// The browser entry: banner, game, overlay, and the browser's frame loop.
void run_web();

}  // namespace mirel
