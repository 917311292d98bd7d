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

 private:
  void render_summary(const Lines& summary_lines, const SummaryLayout& layout);
  // Text images are kept, keyed by font, text and colour: the same texts come
  // back frame after frame, and rendering Hangul anew costs far more than a blit.
  SDL_Surface* text_image(TTF_Font* font, const std::string& text, Color c);
  void text_centered(TTF_Font* font, const std::string& text, Color c, Point center);
  using TextKey = std::tuple<TTF_Font*, std::string, int, int, int>;
  std::map<TextKey, SurfacePtr> text_cache_;
};

// The tops of the guide's lines at a scroll offset, -1 for a hidden line:
// lines step by 24 pixels from y = 110 and show while 80 <= top <= H - 60.
std::vector<int> guide_line_tops(int line_count, int scroll_offset, int screen_height);
// The guide text split at its line breaks; a final break adds no empty line.
std::vector<std::string> split_guide_lines(const std::string& text);

}  // namespace mirel
