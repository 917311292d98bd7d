// The desktop's records screen ("나의 기록"): the chart, the summary lines
// and the footer drawn where records_layout (ui.h) puts them, with the
// renderer's fonts and text images and the shared drawing helpers.
#include "constants.h"
#include "fonts.h"
#include "platform_utils.h"
#include "records.h"
#include "senior_helpers.h"
#include "surface_draw.h"
#include "desktop_ui.h"

#include <algorithm>

namespace mirel {

namespace {

constexpr int kTitleY = 50;  // the title's centre, and the key's beside it
constexpr int kChartPadding = 20;
constexpr int kSmallestChartFont = 16;
// Stripes of a stopped game's bar: 4 pixels of colour every 10.
constexpr int kHatchPeriod = 10;
constexpr int kHatchWidth = 4;
// The key to the striped bars: a swatch this wide, then its words.
constexpr int kKeySwatchWidth = 36;
constexpr int kKeyGap = 12;
// Between the value axis's title and its marks.
constexpr int kAxisGap = 10;

// Where the chart's bars go inside the chart panel.
struct ChartGeometry {
  int plot_x = 0;
  int plot_w = 0;
  int top = 0;       // the height of a share of 100 %
  int baseline = 0;  // the height of 0; bars stand on it
  int slot = 0;      // each game's share of the width
  int bar_w = 0;
  int height_of(int value) const { return (baseline - top) * std::clamp(value, 0, 100) / 100; }
  int bar_left(int index) const { return plot_x + index * slot + (slot - bar_w) / 2; }
};

int text_width(TTF_Font* font, const std::string& text) {
  int w = 0;
  if (TTF_SizeUTF8(font, text.c_str(), &w, nullptr) != 0) return 0;
  return w;
}

}  // namespace

std::vector<std::string> wrap_path(const std::string& path, TTF_Font* font, int max_width) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t cut = path.find_first_of("/\\", start);
    const std::size_t end = cut == std::string::npos ? path.size() : cut + 1;
    pieces.push_back(path.substr(start, end - start));
    start = end;
  }
  std::vector<std::string> lines;
  for (const std::string& piece : pieces) {
    if (!lines.empty() && text_width(font, lines.back() + piece) <= max_width) {
      lines.back() += piece;
    } else {
      lines.push_back(piece);
    }
  }
  return lines;
}

int DesktopRenderer::records_line_step() const { return TTF_FontLineSkip(font_medium.get()) + 8; }

TTF_Font* DesktopRenderer::chart_font(int size) {
  auto it = chart_fonts_.find(size);
  if (it == chart_fonts_.end()) it = chart_fonts_.emplace(size, load_ui_font(size)).first;
  return it->second.get();
}

void DesktopRenderer::render_records(const RecordsScreen& records) {
  const int W = screen->w;
  const int H = screen->h;
  const RecordsView& view = records.view;
  const RecordsLayout layout = records_layout(W, H, records_line_step());
  const Color black = color("BLACK");
  const Color gray = color("DARK_GRAY");
  const Color bar_color = color("HEADER");

  text_centered(font_large.get(), lang.get_text("records_title"), black, {floor_div(W, 2), kTitleY});
  draw_panel(screen, layout.chart, color("WHITE"), color("PANEL_BORDER"), 24);
  // The way back: the button at the foot on the left, and beside it the
  // hint that Escape goes back too.
  draw_button(screen, layout.back_button, lang.get_text("records_back_button"), font_medium.get(), color("SOFT_BLUE"),
              bar_color, black);
  {
    const std::vector<std::string> hint =
        wrap_text(lang.get_text("records_press_esc"), font_small.get(), layout.hint.w);
    const int hint_line = TTF_FontLineSkip(font_small.get());
    int y = layout.footer_center_y - floor_div(static_cast<int>(hint.size()) * hint_line, 2);
    for (const std::string& line : hint) {
      if (SDL_Surface* image = text_image(font_small.get(), line, gray)) blit(screen, image, layout.hint.x, y);
      y += hint_line;
    }
  }

  // What the records leave out, one paragraph at the top of the panel in
  // the small type; the chart (or the message) takes the room below.
  std::string notices;
  for (const std::string& notice : view.notices) notices += (notices.empty() ? "" : " ") + notice;
  int notices_bottom = layout.chart.y + kChartPadding;
  const std::vector<std::string> notice_lines =
      notices.empty() ? std::vector<std::string>{}
                      : wrap_text(notices, font_small.get(), layout.chart.w - 2 * kChartPadding);
  for (const std::string& line : notice_lines) {
    if (SDL_Surface* image = text_image(font_small.get(), line, gray)) {
      blit(screen, image, layout.chart.x + kChartPadding, notices_bottom);
    }
    notices_bottom += TTF_FontLineSkip(font_small.get());
  }
  const int notices_h = notices_bottom - (layout.chart.y + kChartPadding);

  // What became of a file dropped on the window, in the lines' place.
  const auto draw_take_in = [&] {
    int y = layout.lines.y;
    for (const std::string& line : wrap_text(records.take_in, font_medium.get(), layout.lines.w - 16)) {
      blit(screen, text_image(font_medium.get(), line, black), layout.lines.x + 8, y);
      y += records_line_step();
    }
  };

  if (!view.has_games()) {
    if (!records.take_in.empty()) draw_take_in();
    Rect message = layout.chart.inflated(-120, -60);
    message.y += notices_h;
    message.h -= notices_h;
    draw_wrapped_text(screen, view.empty_message, font_medium.get(), black, message);
    return;
  }

  // The key to the striped bars, at the right of the title row, when a
  // stopped game is on the chart: a striped swatch like its bar, and words.
  const bool any_stopped = std::any_of(view.bars.begin(), view.bars.end(), [](const ChartBar& b) { return b.stopped; });
  if (any_stopped) {
    if (SDL_Surface* words = text_image(font_small.get(), lang.get_text("records_key"), black)) {
      const int swatch_h = TTF_FontHeight(font_small.get()) * 3 / 5;
      const int right = layout.chart.right();  // the chart panel's right edge
      const Rect swatch{right - words->w - kKeyGap - kKeySwatchWidth, kTitleY - floor_div(swatch_h, 2), kKeySwatchWidth,
                        swatch_h};
      fill_rect(screen, swatch, color("WHITE"));
      fill_hatched_rect(screen, swatch, bar_color, kHatchPeriod, kHatchWidth);
      draw_rounded_outline(screen, swatch, bar_color, 2, 0);
      blit(screen, words, right - words->w, kTitleY - floor_div(words->h, 2));
    }
  }

  // The chart's font: the small type, or smaller where a label, a date or
  // a time would not fit its slot on a narrow screen.
  const Rect& chart = layout.chart;
  const std::string axis_title = lang.get_text("records_axis");
  const auto percent = [this](int value) {
    return fill_text(lang.get_text("records_percent"), {{"value", std::to_string(value)}});
  };
  TTF_Font* font = nullptr;
  int title_w = 0;
  int axis_w = 0;
  int slot = 0;
  for (int size = FONT_SIZE_SMALL; size >= kSmallestChartFont; size -= 2) {
    font = chart_font(size);
    if (font == nullptr) continue;
    // The value axis: its title a word a line ("맞힌" over "비율"), then
    // its marks.
    title_w = 0;
    for (const std::string& word : wrap_text(axis_title, font, 0)) title_w = std::max(title_w, text_width(font, word));
    axis_w = title_w + kAxisGap + text_width(font, percent(100)) + 8;
    slot = (chart.w - 2 * kChartPadding - axis_w) / static_cast<int>(CHART_GAMES);
    bool fits = true;
    for (const ChartBar& bar : view.bars) {
      for (const std::string* text : {&bar.date, &bar.label, &bar.time}) {
        fits = fits && text_width(font, *text) <= slot - 6;
      }
      // A continued game's start at least as "13단계" over "부터".
      fits = fits && text_width(font, bar.start.substr(0, bar.start.rfind("부터"))) <= slot - 12;
    }
    if (fits) break;
  }
  if (font == nullptr) font = font_small.get();
  const int line_h = TTF_FontLineSkip(font);
  const bool any_time =
      std::any_of(view.bars.begin(), view.bars.end(), [](const ChartBar& b) { return !b.time.empty(); });
  // Where a continued game began, under its date (and time): one line where
  // it fits the slot, else its particle "부터" on a line of its own.
  const auto start_lines = [&](const ChartBar& bar) -> std::vector<std::string> {
    if (bar.start.empty()) return {};
    const std::size_t particle = bar.start.rfind("부터");
    if (text_width(font, bar.start) <= slot - 6 || particle == std::string::npos || particle == 0) return {bar.start};
    return {bar.start.substr(0, particle), bar.start.substr(particle)};
  };
  std::size_t start_rows = 0;
  for (const ChartBar& bar : view.bars) start_rows = std::max(start_rows, start_lines(bar).size());
  // Under a date, its time: a little closer than a line, still clear of it.
  const int time_step = line_h - 6;

  ChartGeometry g;
  g.plot_x = chart.x + kChartPadding + axis_w;
  g.plot_w = slot * static_cast<int>(CHART_GAMES);
  g.top = chart.y + kChartPadding + notices_h + line_h + 6;
  g.baseline =
      chart.bottom() - kChartPadding - line_h - (any_time ? time_step : 0) - static_cast<int>(start_rows) * line_h - 6;
  g.slot = slot;
  g.bar_w = slot * 3 / 5;

  // The 50 and 100 lines under the bars, the base line, the value axis:
  // its marks, and its title at their left, level with the middle.
  for (const int mark : {100, 50}) {
    fill_rect(screen, {g.plot_x, g.baseline - g.height_of(mark) - 1, g.plot_w, 2}, color("LIGHT_GRAY"));
  }
  fill_rect(screen, {g.plot_x, g.baseline, g.plot_w, 2}, gray);
  for (const int mark : {0, 50, 100}) {
    if (SDL_Surface* image = text_image(font, percent(mark), gray)) {
      blit(screen, image, g.plot_x - 8 - image->w, g.baseline - g.height_of(mark) - floor_div(image->h, 2));
    }
  }
  {
    const std::vector<std::string> words = wrap_text(axis_title, font, 0);
    const int title_x = chart.x + kChartPadding + floor_div(title_w, 2);
    int y = g.baseline - g.height_of(50) - floor_div(static_cast<int>(words.size()) * line_h, 2);
    for (const std::string& word : words) {
      if (SDL_Surface* image = text_image(font, word, gray)) blit(screen, image, title_x - floor_div(image->w, 2), y);
      y += line_h;
    }
  }

  for (std::size_t i = 0; i < view.bars.size(); ++i) {
    const ChartBar& bar = view.bars[i];
    const int height = g.height_of(bar.value);
    const Rect shape{g.bar_left(static_cast<int>(i)), g.baseline - height, g.bar_w, height};
    if (bar.stopped) {
      // A stopped game: stripes inside an outline, told apart by pattern,
      // not by colour.
      fill_rect(screen, shape, color("WHITE"));
      fill_hatched_rect(screen, shape, bar_color, kHatchPeriod, kHatchWidth);
      draw_rounded_outline(screen, shape, bar_color, 2, 0);
    } else {
      fill_rect(screen, shape, bar_color);
    }
    const int center_x = shape.centerx();
    if (SDL_Surface* image = text_image(font, bar.label, black)) {
      blit(screen, image, center_x - floor_div(image->w, 2), shape.y - 6 - line_h);
    }
    if (SDL_Surface* image = text_image(font, bar.date, gray)) {
      blit(screen, image, center_x - floor_div(image->w, 2), g.baseline + 8);
    }
    // Under the date, its time (where another game shares the day) and
    // where a continued game began, each a little closer than a line.
    int under_y = g.baseline + 8 + (bar.time.empty() ? 0 : time_step);
    if (!bar.time.empty()) {
      if (SDL_Surface* image = text_image(font, bar.time, gray))
        blit(screen, image, center_x - floor_div(image->w, 2), under_y);
    }
    for (const std::string& line : start_lines(bar)) {
      under_y += line_h;
      if (SDL_Surface* image = text_image(font, line, black))
        blit(screen, image, center_x - floor_div(image->w, 2), under_y);
    }
  }

  // Under the chart: the summary lines, or what became of the report.
  const int step = records_line_step();
  const ReportStatus& report = records.report;
  if (!records.take_in.empty()) {
    draw_take_in();
  } else if (report.kind == ReportStatus::Kind::None) {
    int y = layout.lines.y;
    for (const std::string& line : view.lines) {
      blit(screen, text_image(font_medium.get(), line, black), layout.lines.x + 8, y);
      y += step;
    }
  } else {
    const char* key = report.kind == ReportStatus::Kind::Opened      ? "report_opened"
                      : report.kind == ReportStatus::Kind::NotOpened ? "report_not_opened"
                                                                     : "report_not_written";
    const Color message_color = report.kind == ReportStatus::Kind::NotWritten ? color("ERROR") : black;
    int y = layout.lines.y;
    for (const std::string& line : wrap_text(lang.get_text(key), font_medium.get(), layout.lines.w - 16)) {
      blit(screen, text_image(font_medium.get(), line, message_color), layout.lines.x + 8, y);
      y += step;
    }
    std::vector<std::string> details = wrap_path(report.path, font_small.get(), layout.lines.w - 16);
    if (!report.detail.empty()) details.push_back(report.detail);
    for (const std::string& line : details) {
      blit(screen, text_image(font_small.get(), line, gray), layout.lines.x + 8, y);
      y += TTF_FontLineSkip(font_small.get());
    }
  }

  draw_button(screen, layout.report_button, lang.get_text("report_button"), font_medium.get(), color("SOFT_BLUE"),
              bar_color, black);
}

}  // namespace mirel
