// The browser's screen renderer: the canvas keeps the background, the
// panels, the answer buttons' shapes and the focus ring; every text and
// screen becomes part of the frame's capture record (top bar, answer
// message, dialogs) and content blocks (the play screen's texts and answer
// labels), which the state payload carries to the page (web_dom_overlay.h).
// The menu and the records are the page's own.
//
// It draws no text and no picture: the page sets every text, and this
// game's content names no picture (a trial with one shows its prompt
// instead). Content with pictures would need a picture path on the canvas.
//
// The browser build makes it the game's renderer from the start; natively,
// apply_web_dom_overlay(…, force) puts it in place of the desktop's, so
// that the browser's behaviour is tested off the browser.
#pragma once

#include "ui.h"

#include <memory>

namespace mirel {

class ChoiceGame;

// A complete renderer table that writes into `game`'s capture record and
// content blocks and draws the shapes on `game.screen`.
std::unique_ptr<UIRenderer> make_page_renderer(ChoiceGame& game);

}  // namespace mirel
