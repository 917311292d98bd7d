// The screen renderer: menu, top bar, feedback toast, level summary, final
// summary and guide screen. Its six drawing operations are slots on the
// instance, so another build can swap all six on the existing renderer;
// every caller goes through the slots.
#pragma once

#include "language.h"
#include "sdl_handles.h"
#include "types.h"

#include <SDL.h>

#include <functional>
#include <map>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

struct SummaryLayout;

class UIRenderer {
 public:
  using Lines = std::vector<std::string>;

  UIRenderer(SDL_Surface* screen, const LanguageManager& language_manager);
  UIRenderer(const UIRenderer&) = delete;
  UIRenderer& operator=(const UIRenderer&) = delete;

  SDL_Surface* screen;  // shared with the controller, not owned
  const LanguageManager& lang;
  FontPtr font_large;
  FontPtr font_medium;
  FontPtr font_small;

  // The replaceable operations; they start out bound to the drawing below.
  std::function<void()> draw_menu;
  std::function<void(const Lines& left_lines, const std::optional<std::string>& center_line,
                     const std::optional<Lines>& right_lines)>
      draw_top_bar;
  std::function<void(const std::string& text, Color color)> draw_feedback;
  std::function<void(const Lines& summary_lines, bool is_last_level)> draw_level_complete;
  std::function<void(const Lines& summary_lines)> draw_game_complete;
  std::function<void(int scroll_offset)> draw_license;

  // The drawing itself.
  void render_menu();
  void render_top_bar(const Lines& left_lines, const std::optional<std::string>& center_line,
                      const std::optional<Lines>& right_lines);
  void render_feedback(const std::string& text, Color color);
  void render_level_complete(const Lines& summary_lines, bool is_last_level);
  void render_game_complete(const Lines& summary_lines);
  void render_license(int scroll_offset);

  // Puts the six slots back to the drawing above.
  void bind_default_operations();

  // The guide's line step, the top of its footer, and its scroll limit on
  // this screen with these fonts.
  int guide_line_step() const;
  int guide_footer_top();
  int guide_scroll_limit();

 private:
  void render_summary(const Lines& summary_lines, const SummaryLayout& layout);
  // Text images are kept, keyed by font, text and colour: the same texts come
  // back frame after frame, and rendering Hangul anew costs far more than a blit.
  SDL_Surface* text_image(TTF_Font* font, const std::string& text, Color c);
  void text_centered(TTF_Font* font, const std::string& text, Color c, Point center);
  using TextKey = std::tuple<TTF_Font*, std::string, int, int, int>;
  std::map<TextKey, SurfacePtr> text_cache_;
};

// The guide's lines step by the small font's line spacing, `line_step`, from
// y = 110, and scroll by that step. A line shows while its top is at least
// 80 and its bottom (top + step) does not reach below `lowest_bottom`, the
// top of the footer.
// The tops of the lines at a scroll offset, -1 for a hidden line.
std::vector<int> guide_line_tops(int line_count, int scroll_offset, int line_step, int lowest_bottom);
// The largest useful scroll offset: the one that brings the last line into
// view (0 when every line shows at once).
int guide_scroll_limit(int line_count, int line_step, int lowest_bottom);
// The guide text split at its line breaks; a final break adds no empty line.
std::vector<std::string> split_guide_lines(const std::string& text);

}  // namespace mirel
