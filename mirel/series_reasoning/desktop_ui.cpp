// The desktop's drawing of every screen but the records (records_screen.cpp),
// and its pictures.
#include "desktop_ui.h"

#include "constants.h"
#include "keyboard_nav.h"
#include "os_text.h"
#include "fonts.h"
#include "platform_utils.h"
#include "records.h"
#include "senior_helpers.h"
#include "surface_draw.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace mirel {

DesktopRenderer::DesktopRenderer(SDL_Surface* target, const LanguageManager& language_manager)
    : screen(target),
      lang(language_manager),
      font_large(load_ui_font(FONT_SIZE_LARGE)),
      font_medium(load_ui_font(FONT_SIZE_MEDIUM)),
      font_small(load_ui_font(FONT_SIZE_SMALL)) {
  bind_default_operations();
}

void DesktopRenderer::bind_default_operations() {
  draw_menu = [this](const MenuView& view) { render_menu(view); };
  draw_top_bar = [this](const Lines& left, const std::optional<std::string>& center,
                        const std::optional<Lines>& right) { render_top_bar(left, center, right); };
  draw_feedback = [this](const std::string& text, Color c, const std::string& detail,
                         const std::vector<Rect>& keep_clear,
                         bool waiting) { render_feedback(text, c, detail, keep_clear, waiting); };
  draw_level_complete = [this](const Lines& lines, bool last, const Lines& review) {
    render_level_complete(lines, last, review);
  };
  draw_game_complete = [this](const Lines& lines, const Lines& review) { render_game_complete(lines, review); };
  draw_license = [this](int offset) { render_license(offset); };
  draw_records = [this](const RecordsScreen& records) { render_records(records); };
  draw_practice_done = [this] { render_practice_done(); };
  draw_practice_note = [this](const Rect& rect, const std::string& text) { render_practice_note(rect, text); };
  draw_answer_hint = [this](const Rect& rect, double pulse) { render_answer_hint(rect, pulse); };
  begin_frame = [this] { render_background(); };
  draw_box = [this](const Rect& rect, Color fill, Color border, int radius, int border_width) {
    draw_panel(screen, rect, fill, border, radius, border_width);
  };
  draw_text_box = [this](const Rect& rect, const std::string& text, int font_size, int) {
    render_text_box(rect, text, font_size);
  };
  draw_answer = [this](const Rect& rect, const std::string& label) { render_answer(rect, label); };
  load_picture = [](const std::string& file_name, int max_size) { return load_icon(file_name, max_size); };
  draw_picture = [this](SDL_Surface* picture, Point at) { render_picture(picture, at); };
  draw_missing_picture = [this](const Rect& rect, const std::string& text) {
    render_text_box(rect, text, FONT_SIZE_MEDIUM);
  };
  draw_focus_ring = [this](const Rect& rect) { render_focus_ring(rect); };
  draw_answer_mark = [this](const Rect& rect, AnswerMark mark) { render_answer_mark(rect, mark); };
  guide_scroll_limit = [this] { return measure_guide_scroll_limit(); };
}

void DesktopRenderer::render_background() {
  const Color background = color("BACKGROUND");
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, background.r, background.g, background.b));
}

void DesktopRenderer::render_text_box(const Rect& rect, const std::string& text, int font_size) {
  TTF_Font* face = font_size == FONT_SIZE_MEDIUM  ? font_medium.get()
                   : font_size == FONT_SIZE_SMALL ? font_small.get()
                   : font_size == FONT_SIZE_LARGE ? font_large.get()
                                                  : chart_font(font_size);
  draw_wrapped_text(screen, text, face, color("BLACK"), rect);
}

void DesktopRenderer::render_answer(const Rect& rect, const std::string& label) {
  draw_button(screen, rect, label, font_medium.get(), color("WHITE"), color("PANEL_BORDER"), color("BLACK"));
}

void DesktopRenderer::render_picture(SDL_Surface* picture, Point at) { blit(screen, picture, at.x, at.y); }

void DesktopRenderer::render_focus_ring(const Rect& rect) { draw_rect_focus(screen, rect, focus_ring_color()); }

SDL_Surface* DesktopRenderer::text_image(TTF_Font* font, const std::string& text, Color c) {
  // Screens show a few dozen distinct texts; a cache that outgrows any real
  // use is simply emptied.
  if (text_cache_.size() > 512) text_cache_.clear();
  TextKey key{font, text, c.r, c.g, c.b};
  auto it = text_cache_.find(key);
  if (it == text_cache_.end()) it = text_cache_.emplace(std::move(key), render_text(font, text, c)).first;
  return it->second.get();
}

void DesktopRenderer::text_centered(TTF_Font* font, const std::string& text, Color c, Point center) {
  blit_centered(screen, text_image(font, text, c), center);
}

void DesktopRenderer::render_menu(const MenuView& view) {
  const int cx = floor_div(screen->w, 2);
  const int h = screen->h;
  text_centered(font_large.get(), lang.get_title(), color("BLACK"), {cx, 120});
  text_centered(font_medium.get(), lang.get_subtitle(), color("DARK_GRAY"), {cx, 190});
  text_centered(font_medium.get(), lang.get_text("press_space"), color("BLACK"), {cx, h - 170});
  text_centered(font_small.get(), lang.get_text("controls"), color("DARK_GRAY"), {cx, h - 120});
  text_centered(font_small.get(), lang.get_text("press_i"), color("DARK_GRAY"), {cx, h - 85});
  // Buttons for hands that do not use the keys I and R.
  const MenuButtons buttons = menu_buttons(screen->w, h);
  draw_button(screen, buttons.guide, lang.get_text("menu_guide_button"), font_medium.get(), color("SOFT_BLUE"),
              color("HEADER"), color("BLACK"));
  draw_button(screen, buttons.records, lang.get_text("menu_records_button"), font_medium.get(), color("SOFT_BLUE"),
              color("HEADER"), color("BLACK"));
  draw_button(screen, buttons.practice, lang.get_text("menu_practice_button"), font_medium.get(), color("SOFT_BLUE"),
              color("HEADER"), color("BLACK"));
  if (view.continue_level > 0) {
    draw_button(screen, menu_continue_button(screen->w, h),
                fill_text(lang.get_text("menu_continue_button"), {{"level", std::to_string(view.continue_level)}}),
                font_small.get(), color("SOFT_BLUE"), color("HEADER"), color("BLACK"));
  } else if (view.first_time) {
    text_centered(font_small.get(), lang.get_text("menu_first_time"), color("BLACK"),
                  menu_first_time_center(screen->w, h));
  }
  if (view.stopped_level > 0) {
    const std::string line =
        fill_text(lang.get_text("menu_last_stopped"), {{"level", std::to_string(view.stopped_level)}});
    const std::vector<std::string> lines = wrap_text(line, font_small.get(), screen->w - 2 * 60);
    const int step = TTF_FontLineSkip(font_small.get());
    const Point center = menu_last_game_center(screen->w, h);
    int y = center.y - step * (static_cast<int>(lines.size()) - 1) / 2;
    for (const std::string& text : lines) {
      text_centered(font_small.get(), text, color("BLACK"), {center.x, y});
      y += step;
    }
  }
  draw_button(screen, menu_slow_button(screen->w, h),
              lang.get_text(view.slow_answers ? "menu_slow_on" : "menu_slow_off"), font_small.get(),
              view.slow_answers ? color("SUCCESS") : color("SOFT_BLUE"), color("HEADER"), color("BLACK"));
}

// ---------------------------------------------------------------- the practice round

void DesktopRenderer::render_practice_done() {
  const int w = screen->w;
  const int mid = floor_div(screen->h, 2);
  // The title is long for the large face on a narrow screen: it wraps.
  draw_wrapped_text(screen, lang.get_text("practice_done_title"), font_large.get(), color("SUCCESS"),
                    {40, mid - 190, w - 80, 140});
  const PracticeDoneButtons buttons = practice_done_buttons(w, screen->h);
  draw_button(screen, buttons.start, lang.get_text("practice_start_button"), font_medium.get(), color("HEADER"),
              color("HEADER"), color("WHITE"));
  draw_button(screen, buttons.menu, lang.get_text("practice_menu_button"), font_medium.get(), color("SOFT_BLUE"),
              color("HEADER"), color("BLACK"));
  text_centered(font_small.get(), lang.get_text("practice_done_keys"), color("DARK_GRAY"),
                {floor_div(w, 2), buttons.start.bottom() + 60});
}

void DesktopRenderer::render_practice_note(const Rect& rect, const std::string& text) {
  draw_wrapped_text(screen, text, font_small.get(), color("HEADER"), rect, 2);
}

void DesktopRenderer::render_answer_hint(const Rect& rect, double pulse) {
  // A blue outline that swells and settles once per pulse, and the word
  // "정답" at the button's left: the hint is told by shape and word too.
  const double swell = pulse < 1.0 ? std::sin(3.14159265358979 * std::clamp(pulse, 0.0, 1.0)) : 0.0;
  const int thickness = 7 + static_cast<int>(std::lround(7.0 * swell));
  draw_rounded_outline(screen, rect, color("HEADER"), thickness, 18);
  answer_word(rect, 22);
}

void DesktopRenderer::answer_word(const Rect& rect, int inset) {
  // In the ink colour: pale green or blue type would be hard to read.
  if (SDL_Surface* word = text_image(font_small.get(), lang.get_text("right_answer"), color("BLACK"))) {
    blit(screen, word, rect.x + inset, rect.centery() - floor_div(word->h, 2));
  }
}

void DesktopRenderer::render_top_bar(const Lines& left_lines, const std::optional<std::string>& center_line,
                                     const std::optional<Lines>& right_lines) {
  const int w = screen->w;
  const Rect bar{20, 16, w - 40, 96};
  fill_rounded_rect(screen, bar, color("WHITE"), 18);
  draw_rounded_outline(screen, bar, color("PANEL_BORDER"), 2, 18);
  // Side lines step by the font's height, so that two lines never touch.
  const int step = TTF_FontHeight(font_small.get());
  int y = 30;
  for (const std::string& line : left_lines) {
    SDL_Surface* image = text_image(font_small.get(), line, color("BLACK"));
    blit(screen, image, 40, y);
    y += step;
  }
  if (center_line && !center_line->empty()) {
    text_centered(font_medium.get(), *center_line, color("HEADER"), {floor_div(w, 2), 54});
  }
  if (right_lines) {
    y = 30;
    for (const std::string& line : *right_lines) {
      SDL_Surface* image = text_image(font_small.get(), line, color("BLACK"));
      if (image) blit(screen, image, w - 40 - image->w, y);
      y += step;
    }
  }
}

void DesktopRenderer::render_feedback(const std::string& text, Color c, const std::string& detail,
                                      const std::vector<Rect>& keep_clear, bool waiting) {
  SDL_Surface* image = text_image(font_medium.get(), text, c);
  SDL_Surface* second = detail.empty() ? nullptr : text_image(font_medium.get(), detail, color("BLACK"));
  const int line_h = image ? image->h : TTF_FontHeight(font_medium.get());
  const int gap = 8;
  const std::string label = lang.get_text("feedback_next_button");
  int next_w = 0, next_h = 0;
  if (waiting) {
    int label_w = 0;
    TTF_SizeUTF8(font_medium.get(), label.c_str(), &label_w, nullptr);
    next_w = std::max(150, label_w + 64);
    next_h = line_h + 24;
  }
  // The box of the text column, the message's line and the `extra` lines
  // under it (with the "다음" button at its right while waiting), and that
  // column's size.
  int column_w = 0, column_h = 0;
  const auto box_for = [&](std::initializer_list<SDL_Surface*> extra, const std::vector<Rect>& clear) {
    column_w = image ? image->w : 0;
    column_h = line_h;
    for (SDL_Surface* line : extra) {
      if (line == nullptr) continue;
      column_w = std::max(column_w, line->w);
      column_h += gap + line->h;
    }
    const int tw = column_w + (waiting ? FEEDBACK_NEXT_GAP + next_w : 0);
    return feedback_box(screen->w, screen->h, tw, std::max(column_h, next_h), line_h, clear);
  };
  // A waiting message says how it goes on, in the small font under its
  // lines, where that fits under the answers; it is left out rather than
  // have the message rise over the series the player may want to read again.
  SDL_Surface* hint =
      waiting ? text_image(font_small.get(), lang.get_text("feedback_next_hint"), color("DARK_GRAY")) : nullptr;
  if (hint && box_for({second, hint}, keep_clear) != box_for({second, hint}, {})) hint = nullptr;
  const Rect background = box_for({second, hint}, keep_clear);
  fill_rounded_rect(screen, background, color("WHITE"), 14);
  draw_rounded_outline(screen, background, c, 3, 14);
  // The lines are centred in their column, the column at the box's bottom
  // (feedback_box leaves 18 px beside the text and 10 px above and below).
  const int column_x = background.x + 18 + floor_div(column_w, 2);
  int y = background.bottom() - 10 - column_h;
  if (image) blit(screen, image, column_x - floor_div(image->w, 2), y);
  y += line_h + gap;
  for (SDL_Surface* line : {second, hint}) {
    if (line == nullptr) continue;
    blit(screen, line, column_x - floor_div(line->w, 2), y);
    y += line->h + gap;
  }
  if (waiting) {
    draw_button(screen, feedback_next_button(background, next_w, next_h), label, font_medium.get(), color("SOFT_BLUE"),
                color("HEADER"), color("BLACK"));
  }
}

void DesktopRenderer::render_answer_mark(const Rect& rect, AnswerMark mark) {
  const Color success = color("SUCCESS");
  const Color error = color("ERROR");
  // The sign sits in the button's left part, clear of its centred label.
  const int size = std::max(20, rect.h * 9 / 20);
  const Rect sign = Rect::centered_at({rect.x + 18 + floor_div(size, 2), rect.centery()}, size, size);
  const int stroke = std::max(5, size / 8);
  switch (mark) {
    case AnswerMark::PressedRight:
      draw_rounded_outline(screen, rect, success, 5, 18);
      // A ring: a disc, its inside filled back with the button's white.
      fill_rounded_rect(screen, sign, success, floor_div(size, 2));
      fill_rounded_rect(screen, sign.inflated(-stroke, -stroke), color("WHITE"), floor_div(size, 2) - stroke);
      break;
    case AnswerMark::PressedWrong:
      draw_rounded_outline(screen, rect, error, 3, 18);
      // Two strokes corner to corner, laid as squares along each diagonal.
      for (int i = 0; i + stroke <= size; ++i) {
        fill_rect(screen, {sign.x + i, sign.y + i, stroke, stroke}, error);
        fill_rect(screen, {sign.right() - stroke - i, sign.y + i, stroke, stroke}, error);
      }
      break;
    case AnswerMark::RightAnswer: {
      draw_rounded_outline(screen, rect, success, 8, 18);
      answer_word(rect, 18);
      break;
    }
  }
}

// The level summary and the final summary share their shape: a white layer,
// a title, the summary lines 42 px apart and a prompt, placed about the
// screen's middle; the review lines go between the summary lines and the
// prompt, which moves down to make room for them.
struct SummaryLayout {
  int layer_alpha;
  const char* title_key;
  int title_dy;
  int first_line_dy;
  const char* prompt_key;
  int prompt_dy;
};

namespace {

constexpr int kReviewGap = 12;         // under the summary lines, above the prompt
constexpr int kReviewSideMargin = 60;  // the review wraps within the screen less these
constexpr int kReviewMinSize = 20;     // the smallest face a review shrinks to
constexpr int kSummaryBottomMargin = 12;

// The review lines wrapped to `width` in `font`.
std::vector<std::string> review_rows(const std::vector<std::string>& lines, TTF_Font* font, int width) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    for (std::string& row : wrap_text(line, font, width)) rows.push_back(std::move(row));
  }
  return rows;
}

int rows_height(TTF_Font* font, std::size_t count) {
  if (count == 0) return 0;
  return TTF_FontLineSkip(font) * static_cast<int>(count - 1) + TTF_FontHeight(font);
}

}  // namespace

void DesktopRenderer::render_summary(const Lines& summary_lines, const Lines& review_lines,
                                     const SummaryLayout& layout) {
  const int cx = floor_div(screen->w, 2);
  const int mid = floor_div(screen->h, 2);
  blend_layer(screen, color("WHITE"), layout.layer_alpha);
  text_centered(font_large.get(), lang.get_text(layout.title_key), color("SUCCESS"), {cx, mid + layout.title_dy});
  int y = mid + layout.first_line_dy;
  for (const std::string& line : summary_lines) {
    text_centered(font_medium.get(), line, color("BLACK"), {cx, y});
    y += 42;
  }
  int prompt_y = mid + layout.prompt_dy;
  const int prompt_height = TTF_FontHeight(font_small.get());
  if (!review_lines.empty()) {
    // The rows start under the last summary line's image.
    const int medium_height = TTF_FontHeight(font_medium.get());
    const int top = summary_lines.empty() ? mid + layout.first_line_dy - floor_div(medium_height, 2)
                                          : y - 42 - floor_div(medium_height, 2) + medium_height + kReviewGap;
    // What the screen holds between them and the prompt, which stays on it.
    const int room = screen->h - kSummaryBottomMargin - prompt_height - kReviewGap - top;
    const int width = screen->w - 2 * kReviewSideMargin;
    // The small font, wrapped to the screen's width; on a screen too short
    // for all the rows, a smaller face, and below the smallest one the rows
    // close up.
    TTF_Font* font = font_small.get();
    std::vector<std::string> rows = review_rows(review_lines, font, width);
    for (int size = FONT_SIZE_SMALL - 2; rows_height(font, rows.size()) > room && size >= kReviewMinSize; size -= 2) {
      font = chart_font(size);
      rows = review_rows(review_lines, font, width);
    }
    const int count = static_cast<int>(rows.size());
    const int row_height = TTF_FontHeight(font);
    int step = std::max(1, TTF_FontLineSkip(font));
    if (count > 1 && step * (count - 1) + row_height > room) step = std::max(1, (room - row_height) / (count - 1));
    for (int i = 0; i < count; ++i) {
      SDL_Surface* image = text_image(font, rows[static_cast<std::size_t>(i)], color("BLACK"));
      if (image) blit(screen, image, cx - floor_div(image->w, 2), top + i * step);
    }
    const int bottom = top + (count - 1) * step + row_height;
    prompt_y = std::max(prompt_y, bottom + kReviewGap + floor_div(prompt_height, 2));
  }
  text_centered(font_small.get(), lang.get_text(layout.prompt_key), color("DARK_GRAY"), {cx, prompt_y});
}

void DesktopRenderer::render_level_complete(const Lines& summary_lines, bool is_last_level, const Lines& review_lines) {
  render_summary(summary_lines, review_lines,
                 {215, "complete", -80, -20, is_last_level ? "press_space" : "next_level", 110});
}

void DesktopRenderer::render_game_complete(const Lines& summary_lines, const Lines& review_lines) {
  render_summary(summary_lines, review_lines, {225, "all_complete", -70, -10, "menu", 115});
}

int DesktopRenderer::guide_line_step() const { return std::max(1, TTF_FontLineSkip(font_small.get())); }

int DesktopRenderer::guide_footer_top() {
  SDL_Surface* footer = text_image(font_small.get(), lang.get_text("press_esc"), color("DARK_GRAY"));
  const int height = footer ? footer->h : TTF_FontHeight(font_small.get());
  return screen->h - 26 - floor_div(height, 2);
}

// The guide's left margin; its right margin is as wide.
constexpr int kGuideMargin = 42;

std::vector<GuideRow> DesktopRenderer::guide_rows() {
  TTF_Font* font = font_small.get();
  auto measure = [font](const std::string& text) {
    int width = 0;
    if (!text.empty()) TTF_SizeUTF8(font, text.c_str(), &width, nullptr);
    return width;
  };
  return mirel::guide_rows(split_guide_lines(lang.get_license_text()), measure, kGuideMargin,
                           screen->w - 2 * kGuideMargin, guide_line_step(), guide_footer_top() - 110);
}

namespace {
std::vector<int> heights_of(const std::vector<GuideRow>& rows) {
  std::vector<int> heights;
  for (const GuideRow& row : rows) heights.push_back(row.height);
  return heights;
}
}  // namespace

int DesktopRenderer::measure_guide_scroll_limit() {
  return guide_row_scroll_limit(heights_of(guide_rows()), guide_footer_top());
}

void DesktopRenderer::render_license(int scroll_offset) {
  const int cx = floor_div(screen->w, 2);
  text_centered(font_large.get(), lang.get_text("license_title"), color("BLACK"), {cx, 54});
  const std::vector<GuideRow> rows = guide_rows();
  const std::vector<int> tops = guide_row_tops(heights_of(rows), scroll_offset, guide_footer_top());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (tops[i] < 0) continue;
    SDL_Surface* image = text_image(font_small.get(), rows[i].text.empty() ? " " : rows[i].text, color("BLACK"));
    blit(screen, image, rows[i].x, tops[i]);
  }
  text_centered(font_small.get(), lang.get_text("press_esc"), color("DARK_GRAY"), {cx, screen->h - 26});
}

// ---------------------------------------------------------------- pictures

namespace {

struct IconKey {
  std::string file_name;
  int max_size;
  bool operator<(const IconKey& o) const { return std::tie(file_name, max_size) < std::tie(o.file_name, o.max_size); }
};

// Every (file name, size) pair is loaded once; failures are remembered too.
std::map<IconKey, SharedSurface>& icon_cache() {
  static std::map<IconKey, SharedSurface> cache;
  return cache;
}

int icon_loads = 0;

SharedSurface load_and_scale(const std::string& file_name, int max_size) {
  ++icon_loads;
  // File names are UTF-8 at both ends (content texts, SDL's file calls).
  const std::filesystem::path path =
      get_resource_path(std::filesystem::path("assets") / "icons" / path_from_utf8(file_name));
  SurfacePtr loaded(IMG_Load(utf8_of(path).c_str()));
  if (!loaded) return nullptr;
  SurfacePtr picture(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!picture || picture->w <= 0 || picture->h <= 0) return nullptr;
  SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND);
  const double scale =
      std::min({static_cast<double>(max_size) / picture->w, static_cast<double>(max_size) / picture->h, 1.0});
  if (scale < 1.0) {
    const int w = std::max(1, static_cast<int>(picture->w * scale));
    const int h = std::max(1, static_cast<int>(picture->h * scale));
    picture = scale_smooth(picture.get(), w, h);
    if (!picture) return nullptr;
  }
  return share_surface(picture.release());
}

}  // namespace

SharedSurface load_icon(const std::string& file_name, int max_size) {
  const IconKey key{file_name, max_size};
  auto& cache = icon_cache();
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  SharedSurface picture = load_and_scale(file_name, max_size);
  cache.emplace(key, picture);
  return picture;
}

int icon_load_count() { return icon_loads; }

}  // namespace mirel
