#include "web_renderer.h"

#include "choice_engine.h"
#include "constants.h"
#include "keyboard_nav.h"
#include "surface_draw.h"
#include "web_dom_overlay.h"

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirel {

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

}  // namespace

std::unique_ptr<UIRenderer> make_page_renderer(ChoiceGame& game) {
  auto table = std::make_unique<UIRenderer>();
  UIRenderer& ui = *table;
  ChoiceGame* g = &game;
  ui.begin_frame = [g] {
    g->_mirel_overlay_capture = std::make_unique<CaptureRecord>();
    g->_reset_web_content_blocks();
    const Color background = color("BACKGROUND");
    SDL_FillRect(g->screen, nullptr, SDL_MapRGB(g->screen->format, background.r, background.g, background.b));
  };
  ui.draw_menu = [](const MenuView&) {};
  ui.draw_practice_done = [g] { capture_of(*g).modal = _capture_practice_done(); };
  // The practice line is a text box of its own kind ("role": "note"; the
  // detail's noteBlocks names it), which the page sets under the series
  // rather than among the answers.
  ui.draw_practice_note = [g](const Rect& rect, const std::string& text) {
    Style style = text_style(FONT_SIZE_SMALL, 700, 16, 2, 1.15);
    for (auto& [key, value] : style) {
      if (key == "color") value = _css_color(color("HEADER"));
    }
    style.emplace_back("role", std::string("note"));
    g->_add_web_content_block(rect, text, std::move(style));
  };
  // The page pulses its own hint (the detail's practiceHint).
  ui.draw_answer_hint = [](const Rect&, double) {};
  ui.draw_top_bar = [g](const UIRenderer::Lines& left, const std::optional<std::string>& center,
                        const std::optional<UIRenderer::Lines>& right) {
    capture_of(*g).hud = HudRecord{left, center.value_or(""), right.value_or(UIRenderer::Lines{})};
  };
  // The page shows its own "다음" button (it knows the player's choice).
  ui.draw_feedback = [g](const std::string& text, Color, const std::string&, const std::vector<Rect>&, bool) {
    capture_of(*g).toast = text;
  };
  // The page marks its own answer buttons (the detail's answerMarks).
  ui.draw_answer_mark = [](const Rect&, AnswerMark) {};
  ui.draw_level_complete = [g](const UIRenderer::Lines& lines, bool is_last, const UIRenderer::Lines& review) {
    capture_of(*g).modal = _capture_level_complete(lines, is_last, review);
  };
  ui.draw_game_complete = [g](const UIRenderer::Lines& lines, const UIRenderer::Lines& review) {
    capture_of(*g).modal = _capture_game_complete(lines, review);
  };
  ui.draw_license = [g](int) { capture_of(*g).modal = _capture_license(); };
  ui.draw_text_box = [g](const Rect& rect, const std::string& text, int font_size, int weight) {
    g->_add_web_content_block(rect, text, text_style(font_size, weight, 16, 10, 1.25));
  };
  ui.draw_answer = [g](const Rect& rect, const std::string& label) {
    draw_panel(g->screen, rect, color("WHITE"), color("PANEL_BORDER"), 18, 3);
    g->_add_web_content_block(rect, label, text_style(FONT_SIZE_MEDIUM, 800, 14, 8, 1.15));
  };
  // The page shows no stand-in for a picture, and there are none to load.
  ui.draw_missing_picture = [](const Rect&, const std::string&) {};
  ui.load_picture = [](const std::string&, int) { return SharedSurface{}; };
  ui.draw_picture = [](SDL_Surface*, Point) {};
  // The shapes stay on the canvas.
  ui.draw_box = [g](const Rect& rect, Color fill, Color border, int radius, int border_width) {
    draw_panel(g->screen, rect, fill, border, radius, border_width);
  };
  ui.draw_focus_ring = [g](const Rect& rect) { draw_rect_focus(g->screen, rect, focus_ring_color()); };
  // The records are the page's dialog, and the page scrolls its own guide.
  ui.draw_records = [](const RecordsScreen&) {};
  ui.guide_scroll_limit = [] { return 0; };
  return table;
}

}  // namespace mirel
