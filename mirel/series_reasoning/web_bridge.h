// The browser build's bridge to its hosting page (web/index.html, app.js,
// records_store.js, records_dialog.js): every call between the program and
// the page's JavaScript lives in web_bridge_page.cpp (the browser build;
// web_bridge_none.cpp answers "no page" elsewhere, and web_bridge.cpp holds
// what both share), and this header is the whole protocol in one place.
//
// Page objects the program calls (each call guarded: a missing object or a
// throwing method never reaches the game):
//   window.__mirelGameUi          focusCanvas()   move the keyboard focus to
//                                                 the game
//                                 consumeAction() the next queued page word,
//                                                 or nothing
//                                 setDetail(text) the detail (below), just
//                                                 before setState
//                                 setState(text)  the state payload (below)
//   window.__mirelCanvasMetrics   {left, top, width, height, clientX, clientY,
//                                  viewportWidth, viewportHeight}: where the
//                                 canvas sits, for mapping a touch onto it
//   window.__mirelRecords         journal(header, rows, level)  the open
//                                 game's journal (its rows, "" when none)
//                                 and the level it would go on from
//                                 (OpenSession::level, 0 without a game)
//                                 row(header, row)       a row just written
//                                 to the session file
//   window.__mirelRecordsDialog   open()  R on the menu: "나의 기록"
//   localStorage "mirel-choices"  the player's choices (player_choices.h),
//                                 read and replaced whole; a "mirel:choices"
//                                 event on window follows each write
//
// Functions the program exports to the page:
//   mirel_wake()                  starts the frame loop again after it went
//                                 to sleep (every input, action, resize)
//   char* mirel_records(csv)      the records of a session file's text as
//                                 JSON (records.h, records_json); _free it
//   int mirel_first_time()        1 while no game with an answer was ever
//                                 played (the menu's line that points to
//                                 "연습하기"), else 0
//   int mirel_continue_level()    the level "N단계부터 이어서 하기" offers,
//                                 0 for none (the page word "continue")
//   int mirel_last_stopped_level() the level the last game played here
//                                 stopped at, 0 when it was not stopped
//
// Page words (consumeAction): "start", "continue", "next", "menu", "guide", "stop",
// "practice" (ChoiceGame::page_action), and from the page's answer buttons
// "answer:<trialKey>:<index>" (":p" appended for a pointer press) and
// "focus:<trialKey>:<index>" (web_dom_overlay.h, parse_page_answer), and
// "dismiss:<trialKey>" (its "다음", or a tap on an answer, while the answer
// message of that trial waits for a press: ChoiceGame::answer_waiting).
//
// The state payload (setState), one line of ASCII JSON with exactly these
// members in this order and no others: menuVisible, hudVisible,
// modalVisible, blockPointer, leftLines, rightLines, centerLine,
// contentBlocks [{x, y, w, h, text, fontSize, fontWeight, color, paddingX,
// paddingY, lineHeight}], toastText, modalKicker, modalTitle, modalBody,
// modalLines, primaryAction, primaryLabel, secondaryAction, secondaryLabel
// (web_dom_overlay.h, _build_payload).
//
// The detail (setDetail), a second line of ASCII JSON built with the payload
// from the same frame, carries everything the page's own controls need
// beyond the payload (web_dom_overlay.h, _build_detail). Its members, only
// those that apply, in this order:
//   screen          always: the game's state name ("menu", "playing",
//                   "feedback", "level_complete", "game_complete", "license",
//                   "practice", "practice_done", "records"), so that every
//                   change of screen brings a new detail
//   trialKey        while a trial is up: "L-Q-S" (level, question, the
//                   trial's serial), a practice trial "P-<n>-<serial>"
//   answerFocus     with trialKey: the selected answer
//   feedbackDetail  during a trial's answer message: its second line ("" after
//                   a right answer); in a practice trial ""
//   answerMarks     with feedbackDetail: per answer button "right", "wrong",
//                   "answer" or ""; in a practice trial the answers tried
//                   wrongly "wrong", the right one "right" once pressed
//   practiceHint    a practice trial: the answer the hint shows, -1 while none
//   noteBlocks      a practice trial: the indices of the content blocks that
//                   are its line of explanation
//   guideLines      the guide: its text line by line
//   reviewLines     the level summary's and the final summary's dialogs: the
//                   level's wrong answers with their rules, or that all were
//                   right
// Each is offered only when its text differs from the last one offered
// (a failed call is not repeated for the same text); the detail first, so
// that a change of the detail alone (an arrow key's move of the selection)
// reaches the page by itself, and a new payload finds its detail there.
// A page without setDetail gets none, and the payload alone still draws
// every text; app.js uses a detail only with a payload of the kind of screen
// it names.
//
// Outside the browser every call here does nothing and finds no page, so the
// bridge's users build and are tested natively with a fake page object.
#pragma once

#include "json.h"
#include "player_choices.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace mirel {

struct CanvasMetrics;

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
  virtual void setDetail(const std::string& text) = 0;
};

// Finds the page object afresh for every bridge operation; null when the
// page has none (or outside the browser).
using PageLookup = std::function<PageObject*()>;
PageLookup default_page_lookup();

class BrowserOverlayBridge {
 public:
  explicit BrowserOverlayBridge(PageLookup lookup = default_page_lookup());

  // The last payload text offered to the page.
  std::optional<std::string> _cache;
  // The last detail text offered to the page.
  std::optional<std::string> _detail_cache;

  void focus();
  std::optional<std::string> consume_action();
  // Encodes the payload and offers it when it differs from the last offer.
  void sync(const JsonValue& payload);
  // The same for an already encoded payload.
  void sync_text(const std::string& text);
  // The same for the detail (setDetail), with a cache of its own.
  void sync_detail(const JsonValue& detail);
  void sync_detail_text(const std::string& text);

 private:
  PageObject* _bridge() const;
  // Hands `text` to the page's `method` unless it equals `cache`, the last
  // text offered through it; a failing call is ignored.
  void offer(std::optional<std::string>& cache, const std::string& text,
             void (PageObject::*method)(const std::string&));
  PageLookup lookup_;
};

// The page's record store and records dialog.
void page_store_journal(const std::string& header, const std::string& rows, int level);
// The player's choices in the page's storage (empty outside the browser).
ChoiceStore page_choice_store();
void page_store_row(const std::string& header, const std::string& row);
void page_open_records();

// The page's canvas metrics; none outside the browser or without the object.
std::optional<CanvasMetrics> read_page_canvas_metrics();

// What mirel_wake() runs (the browser entry sets it).
void set_page_wake_handler(std::function<void()> handler);
// What mirel_first_time() asks (the browser entry sets it).
void set_first_time_query(std::function<bool()> query);
// What mirel_continue_level() and mirel_last_stopped_level() ask.
void set_last_game_queries(std::function<int()> continue_level, std::function<int()> stopped_level);

}  // namespace mirel
