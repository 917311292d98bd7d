/*
 * Renders text and draws the labelled buttons and wrapped text blocks made from it. Wrapping
 * splits the text into words and fills each line by measuring it in the given font; drawing then
 * renders line by line and places the block in its rectangle. Surfaces made on the way are freed
 * as soon as they have been copied to the screen.
 */
#include "senior_helpers.h"

#include "surface_draw.h"
#include "utf8.h"

#include <algorithm>
#include <climits>

namespace mirel {

namespace {

// Whitespace of any kind: ASCII spaces, tabs and line breaks, and the Unicode
// spaces and separators (no-break, ideographic, line and paragraph ...).
bool is_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Runs of whitespace give no empty words, and line breaks count as plain spaces, so they do not
// survive wrapping.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // A malformed byte decodes as U+FFFD, which is never a space: it stays
    // in its word as it was.
    if (is_space(next_code_point(text, pos))) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      // Copies the original bytes from start up to where next_code_point moved pos, not the
      // decoded character.
      word.append(text, start, pos - start);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The rendered width of `text`; a failed measurement counts as too wide.
int text_width(TTF_Font* font, const std::string& text) {
  int w = 0;
  int h = 0;
  if (font == nullptr || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return INT_MAX;
  return w;
}

}  // namespace

// The result may be null: for a null font, for empty text, or when SDL_ttf fails.
SurfacePtr render_text(TTF_Font* font, const std::string& text, Color color) {
  if (font == nullptr || text.empty()) return {};
  const SDL_Color sdl_color{static_cast<Uint8>(color.r), static_cast<Uint8>(color.g), static_cast<Uint8>(color.b), 255};
  return SurfacePtr(TTF_RenderUTF8_Blended(font, text.c_str(), sdl_color));
}

void draw_button(SDL_Surface* screen, const Rect& rect, const std::string& label, TTF_Font* font, Color fill,
                 Color border, Color text_color) {
  // The panel goes first because the label is drawn over it. The label is neither wrapped nor
  // shrunk to fit rect.
  draw_panel(screen, rect, fill, border, 18, 3);
  const SurfacePtr image = render_text(font, label, text_color);
  blit_centered(screen, image.get(), rect.center());
}

// The first word of a line is taken without measuring, so a word wider than max_width gets a line
// of its own and sticks out. Text without words gives one empty line, never an empty list.
std::vector<std::string> wrap_text(const std::string& text, TTF_Font* font, int max_width) {
  const std::vector<std::string> words = split_words(text);
  if (words.empty()) return {std::string()};
  std::vector<std::string> lines;
  std::string current = words.front();
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string candidate = current + ' ' + words[i];
    if (text_width(font, candidate) <= max_width) {
      current = std::move(candidate);
    } else {
      lines.push_back(std::move(current));
      current = words[i];
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

void draw_wrapped_text(SDL_Surface* screen, const std::string& text, TTF_Font* font, Color color, const Rect& rect,
                       int line_gap, std::string_view align) {
  if (font == nullptr) return;
  const std::vector<std::string> lines = wrap_text(text, font, rect.w);
  const int step = TTF_FontLineSkip(font) + line_gap;
  // The gap after the last line is not counted. Three lines with a step of 30 and a gap of 6 make
  // 84; in a rectangle 100 high the text starts 8 below its top. A block taller than the rectangle
  // starts at the top and runs past the bottom.
  const int block = static_cast<int>(lines.size()) * step - line_gap;
  int y = rect.y + std::max(0, floor_div(rect.h - block, 2));
  const bool left = align == "left";
  for (const std::string& line : lines) {
    const SurfacePtr image = render_text(font, line, color);
    // A line without an image is skipped, but y still advances, so the lines below keep their
    // places.
    if (image) blit(screen, image.get(), left ? rect.x : rect.centerx() - floor_div(image->w, 2), y);
    y += step;
  }
}

}  // namespace mirel
