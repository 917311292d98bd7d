// The desktop's screen renderer: every screen drawn on the window's surface
// with the interface face at the three sizes of the type scale, text images
// kept between frames, and pictures from assets/icons. It binds every slot
// of the table (ui.h) to its own drawing. The browser build does not compile
// it (its page draws the texts).
#pragma once

#include "fonts.h"
#include "language.h"
#include "sdl_handles.h"
#include "types.h"
#include "ui.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace mirel {

struct SummaryLayout;

class DesktopRenderer : public UIRenderer {
 public:
  // Loads the three faces (starting the font library when needed).
  DesktopRenderer(SDL_Surface* screen, const LanguageManager& language_manager);

  SDL_Surface* screen;  // shared with the controller, not owned
  const LanguageManager& lang;

  FontPtr font_large;
  FontPtr font_medium;
  FontPtr font_small;

  // The drawing itself.
  void render_menu(const MenuView& view);
  void render_practice_done();
  void render_practice_note(const Rect& rect, const std::string& text);
  void render_answer_hint(const Rect& rect, double pulse);
  void render_top_bar(const Lines& left_lines, const std::optional<std::string>& center_line,
                      const std::optional<Lines>& right_lines);
  void render_feedback(const std::string& text, Color color, const std::string& detail,
                       const std::vector<Rect>& keep_clear, bool waiting);
  void render_level_complete(const Lines& summary_lines, bool is_last_level, const Lines& review_lines);
  void render_game_complete(const Lines& summary_lines, const Lines& review_lines);
  void render_license(int scroll_offset);
  void render_records(const RecordsScreen& records);  // records_screen.cpp
  void render_background();
  // In the face at `font_size`: one of the three, else one loaded for it.
  void render_text_box(const Rect& rect, const std::string& text, int font_size);
  void render_answer(const Rect& rect, const std::string& label);
  void render_picture(SDL_Surface* picture, Point at);
  void render_focus_ring(const Rect& rect);
  void render_answer_mark(const Rect& rect, AnswerMark mark);

  // Puts every slot back to the drawing above.
  void bind_default_operations();

  // The guide's line step, the top of its footer, and its scroll limit on
  // this screen with these fonts.
  int guide_line_step() const;
  int guide_footer_top();
  int measure_guide_scroll_limit();
  // The guide's rows as drawn on this screen: its lines, each wider than the
  // screen wrapped at spaces (guide_rows in ui.h).
  std::vector<GuideRow> guide_rows();

  // The step between the records screen's summary lines.
  int records_line_step() const;

 private:
  void render_summary(const Lines& summary_lines, const Lines& review_lines, const SummaryLayout& layout);
  // The word "정답" at an answer button's left, `inset` px in, centred on
  // its height: on the right answer's mark and on the practice hint.
  void answer_word(const Rect& rect, int inset);
  // Text images are kept, keyed by font, text and colour: the same texts come
  // back frame after frame, and rendering Hangul anew costs far more than a blit.
  SDL_Surface* text_image(TTF_Font* font, const std::string& text, Color c);
  void text_centered(TTF_Font* font, const std::string& text, Color c, Point center);
  using TextKey = std::tuple<TTF_Font*, std::string, int, int, int>;
  std::map<TextKey, SurfacePtr> text_cache_;
  // The interface face at a size other than the three above, loaded once
  // (the records chart's labels, a study screen's shrunk lines).
  TTF_Font* chart_font(int size);
  std::map<int, FontPtr> chart_fonts_;
};

// The desktop renderer of a game (tests reach its fonts and metrics).
DesktopRenderer& desktop_renderer(ChoiceGame& game);

// A picture from assets/icons, converted with per-pixel alpha and smoothly
// scaled down to fit max_size x max_size (never enlarged). Loaded once per
// (file name, size) for the whole run; a file that fails is remembered as
// missing and gives null.
SharedSurface load_icon(const std::string& file_name, int max_size);
// How many times load_icon actually went to the file system (for tests).
int icon_load_count();

// A file path cut after its separators ("/" or "\\") into lines of at most
// `max_width` pixels in `font` (a path has no spaces to wrap at); a single
// part wider than that keeps a line of its own.
std::vector<std::string> wrap_path(const std::string& path, TTF_Font* font, int max_width);

}  // namespace mirel
