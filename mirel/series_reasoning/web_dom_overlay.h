// The browser's side of the game: the renderer table the browser binds once
// at start-up (the canvas keeps the shapes; every text and screen becomes
// part of a JSON state payload for the page), the payload itself and its
// detail (what the page's own controls need beyond it), and the page's
// answers and words handed to the play flow. The calls to the page
// live in web_bridge.h, which documents the whole page protocol.
//
// Everything here also builds natively: the page object is an interface, so
// tests drive the payload, the detail and the page actions with a fake page.
#pragma once

#include "choice_engine.h"
#include "json.h"
#include "web_bridge.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mirel {

// ------------------------------------------------------------------ records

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
  // The summaries' review (ChoiceGame::review_lines); empty in the guide.
  std::vector<std::string> reviewLines;
};

// What the intercepted renderer recorded during one frame's drawing.
struct CaptureRecord {
  std::optional<HudRecord> hud;
  std::string toast;
  std::optional<ModalRecord> modal;
};

ModalRecord _capture_level_complete(const std::vector<std::string>& lines = {}, bool is_last = false,
                                    const std::vector<std::string>& review_lines = {});
ModalRecord _capture_game_complete(const std::vector<std::string>& lines = {},
                                   const std::vector<std::string>& review_lines = {});
ModalRecord _capture_license();
// The practice round's end screen: "시작하기" ("start") and "처음 화면" ("menu").
ModalRecord _capture_practice_done();

// ------------------------------------------------------------------ overlay

// The state payload for the game's state after the frame's drawing: the
// 17 members of the page protocol in their order, and nothing else.
JsonValue _build_payload(const ChoiceGame& game);
// The detail for the same moment (web_bridge.h): `screen` (the state's
// name), then only what applies there — `trialKey` and `answerFocus` while a
// trial is up; `feedbackDetail` and `answerMarks` during its answer message
// and in a practice trial, which adds `practiceHint` and `noteBlocks`;
// `guideLines` in the guide; `reviewLines` in the two summaries' dialogs.
JsonValue _build_detail(const ChoiceGame& game);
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
// A content block as the payload carries it: x, y, w, h, text and its
// style; a block's role (the practice line's "note") is left to the detail.
JsonValue content_block_json(const ContentBlock& block);

// Overlay state kept for the whole run.
struct WebOverlay {
  std::string bundle;
  BrowserOverlayBridge bridge;
  std::string last_payload;  // the text built for the frame on screen
};

// Binds the browser's renderer table and page hooks on the game, once, and
// returns it. Outside the browser build the game is left unchanged unless
// `force` is set (tests run the browser behaviour natively that way);
// `lookup` finds the page object.
ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, const std::string& bundle, bool force = false,
                                  PageLookup lookup = default_page_lookup());

// A page action: an answer or focus move from the page's answer buttons,
// "dismiss:<trial key>" for a waiting answer message, or one of the page's
// words (ChoiceGame::page_action); the canvas gets the focus back after a
// word that moved the game.
void _handle_action(ChoiceGame& game, const std::optional<std::string>& action, BrowserOverlayBridge& bridge);
// The steps of the page's words, as the play flow takes them
// (ChoiceGame::_reset_start_fields, _go_menu and _advance_level).
void _reset_start_fields(ChoiceGame& game);
void _go_menu(ChoiceGame& game);
void _advance_level(ChoiceGame& game);

}  // namespace mirel
