// Where each screen's parts go at every screen size, and the guide's rows:
// the geometry that the desktop's drawing, the browser's renderer, input
// handling and the tests share. Nothing here draws.
#include "ui.h"

#include "constants.h"

#include <algorithm>
#include <cmath>

namespace mirel {

namespace {

constexpr int kMenuButtonHeight = 80;
// The subtitle's centre and the top of a trial's answer buttons (y 436 at
// every size).
constexpr int kSubtitleY = 190, kAnswersTop = 436;

// The records screen: its side margin, the chart's top, the gap between its
// parts, the room for the Escape hint beside the footer's buttons, and the
// most summary lines there are.
constexpr int kMargin = 40;
constexpr int kChartTop = 96;
constexpr int kGap = 16;
constexpr int kFooterHintGap = 24;
constexpr int kLineCount = 4;
// The footer's two buttons, 64 pixels tall (more than the 44 a finger
// needs), 20 from the bottom: "돌아가기" at the left, the report at the right.
constexpr int kFooterButtonHeight = 64;
constexpr int kFooterBottomGap = 20;

}  // namespace

Color focus_ring_color() {
  const auto it = COLORS.find("ACCENT");
  return it == COLORS.end() ? Color{59, 130, 246} : it->second;
}

// ---------------------------------------------------------------- the menu

MenuButtons menu_buttons(int W, int /*H*/) {
  constexpr int kWidth = 300, kBetween = 48;
  // Half-way between the subtitle's centre and the top of a trial's answer
  // buttons: a double tap on the menu where an answer button will appear
  // still starts a game, and the start line and hints below keep the whole
  // lower half to themselves.
  const int center_y = (kSubtitleY + kAnswersTop) / 2;
  const int top = center_y - kMenuButtonHeight / 2;
  const int center_x = floor_div(W, 2);
  // "연습하기" | "게임 안내" | "나의 기록", the middle one centred.
  const Rect guide{center_x - kWidth / 2, top, kWidth, kMenuButtonHeight};
  return {guide, Rect{guide.right() + kBetween, top, kWidth, kMenuButtonHeight},
          Rect{guide.x - kBetween - kWidth, top, kWidth, kMenuButtonHeight}};
}

Point menu_first_time_center(int W, int H) {
  const int buttons_bottom = menu_buttons(W, H).guide.bottom();
  return {floor_div(W, 2), (buttons_bottom + kAnswersTop) / 2};
}

Rect menu_continue_button(int W, int H) {
  constexpr int kWidth = 560, kHeight = 64;
  const int band_top = menu_buttons(W, H).guide.bottom();
  return {floor_div(W, 2) - kWidth / 2, band_top + (kAnswersTop - band_top - kHeight) / 2, kWidth, kHeight};
}

Point menu_last_game_center(int W, int H) {
  // The start line ("press_space") is centred 170 above the bottom.
  const int start_line_top = H - 170 - FONT_SIZE_MEDIUM / 2;
  return {floor_div(W, 2), (kAnswersTop + start_line_top) / 2};
}

Rect menu_slow_button(int W, int /*H*/) {
  constexpr int kWidth = 420, kHeight = 64, kInset = 24;
  return {W - kInset - kWidth, kInset, kWidth, kHeight};
}

// ---------------------------------------------------------------- the records screen

Rect report_button_rect(int W, int H) {
  constexpr int kWidth = 360;
  return {W - kMargin - kWidth, H - kFooterBottomGap - kFooterButtonHeight, kWidth, kFooterButtonHeight};
}

Rect records_back_button_rect(int /*W*/, int H) {
  constexpr int kWidth = 240;
  return {kMargin, H - kFooterBottomGap - kFooterButtonHeight, kWidth, kFooterButtonHeight};
}

RecordsLayout records_layout(int W, int H, int line_step) {
  RecordsLayout layout;
  layout.report_button = report_button_rect(W, H);
  layout.back_button = records_back_button_rect(W, H);
  layout.footer_center_y = layout.report_button.centery();
  const int hint_x = layout.back_button.right() + kFooterHintGap;
  layout.hint = {hint_x, layout.back_button.y, layout.report_button.x - kFooterHintGap - hint_x, layout.back_button.h};
  const int lines_h = kLineCount * line_step;
  layout.lines = {kMargin, layout.report_button.y - kGap - lines_h, W - 2 * kMargin, lines_h};
  layout.chart = {kMargin, kChartTop, W - 2 * kMargin, layout.lines.y - kGap - kChartTop};
  return layout;
}

// ---------------------------------------------------------------- the play screen, summaries and guide

PracticeDoneButtons practice_done_buttons(int W, int H) {
  constexpr int kWidth = 320, kHeight = 96, kBetween = 48;
  const int center_x = floor_div(W, 2);
  const int top = floor_div(H, 2) - 20;
  return {Rect{center_x - kBetween / 2 - kWidth, top, kWidth, kHeight},
          Rect{center_x + kBetween / 2, top, kWidth, kHeight}};
}

PracticeBoard practice_board(const Rect& board, int small_size) {
  // Two lines of the small face at most, 24 px from the board's edges.
  const int note_height = static_cast<int>(small_size * 2.6);
  const Rect note{board.x + 24, board.bottom() - 14 - note_height, board.w - 48, note_height};
  const Rect series{board.x + 56, board.y + 24, board.w - 112, note.y - board.y - 24};
  return {series, note};
}

Rect feedback_box(int screen_w, int screen_h, int text_w, int text_h, int line_h, const std::vector<Rect>& keep_clear) {
  // The text of a one-line message sits where it always has; the box is the
  // text's rectangle grown by 36 x 20.
  const Rect one_line = Rect::centered_at({floor_div(screen_w, 2), screen_h - 52}, text_w, line_h);
  Rect box = Rect{one_line.x, one_line.bottom() - text_h, text_w, text_h}.inflated(36, 20);
  const auto covers = [&box](const Rect& r) {
    return box.x < r.right() && r.x < box.right() && box.y < r.bottom() && r.y < box.bottom();
  };
  if (std::any_of(keep_clear.begin(), keep_clear.end(), covers)) {
    int top = screen_h;
    for (const Rect& r : keep_clear) top = std::min(top, r.y);
    box.y = top - 6 - box.h;
  }
  return box;
}

Rect feedback_next_button(const Rect& box, int w, int h) {
  return {box.right() - 18 - w, box.y + floor_div(box.h - h, 2), w, h};
}

std::vector<int> guide_row_tops(const std::vector<int>& heights, int scroll_offset, int lowest_bottom) {
  // A row's top at offset k is 110 plus the heights of the rows between
  // row k and it; scrolled past the last row, each further step counts as
  // the last row's height.
  const int count = static_cast<int>(heights.size());
  auto before = [&](int row) {
    int sum = 0;
    for (int i = 0; i < row; ++i) sum += heights[static_cast<std::size_t>(std::min(i, count - 1))];
    return sum;
  };
  const int scrolled = count == 0 ? 0 : before(scroll_offset);
  std::vector<int> tops;
  int y = 110 - scrolled;
  for (int i = 0; i < count; ++i) {
    const int h = heights[static_cast<std::size_t>(i)];
    tops.push_back(y >= 80 && y + h <= lowest_bottom ? y : -1);
    y += h;
  }
  return tops;
}

int guide_row_scroll_limit(const std::vector<int>& heights, int lowest_bottom) {
  // The first offset at which the last row shows.
  for (int k = 0; k < static_cast<int>(heights.size()); ++k) {
    if (heights.back() <= 0) return 0;
    if (guide_row_tops(heights, k, lowest_bottom).back() != -1) return k;
  }
  return 0;
}

std::vector<int> guide_line_tops(int line_count, int scroll_offset, int line_step, int lowest_bottom) {
  return guide_row_tops(std::vector<int>(static_cast<std::size_t>(std::max(0, line_count)), line_step), scroll_offset,
                        lowest_bottom);
}

int guide_scroll_limit(int line_count, int line_step, int lowest_bottom) {
  if (line_count <= 0 || line_step <= 0) return 0;
  return guide_row_scroll_limit(std::vector<int>(static_cast<std::size_t>(line_count), line_step), lowest_bottom);
}

std::vector<std::string> split_guide_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> wrap_at_spaces(const std::string& text, const std::function<int(const std::string&)>& measure,
                                        int max_width) {
  if (text.empty() || measure(text) <= max_width) return {text};
  // Leading spaces (an indented line) stay with the first word.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {text};
  std::vector<std::string> rows;
  std::string row;
  std::size_t at = first;
  while (at <= text.size()) {
    std::size_t space = text.find(' ', at);
    if (space == std::string::npos) space = text.size();
    const std::string word = text.substr(at, space - at);
    if (row.empty()) {
      row = rows.empty() ? text.substr(0, first) + word : word;
    } else if (measure(row + " " + word) <= max_width) {
      row += " " + word;
    } else {
      rows.push_back(row);
      row = word;
    }
    at = space + 1;
  }
  rows.push_back(row);
  return rows;
}

std::string guide_continuation_indent(const std::string& line) {
  if (line.rfind("- ", 0) == 0) return "  ";
  return line.substr(0, std::min(line.size(), line.find_first_not_of(' ')));
}

std::vector<GuideRow> guide_rows(const std::vector<std::string>& lines,
                                 const std::function<int(const std::string&)>& measure, int left, int max_width,
                                 int step, int room) {
  std::vector<GuideRow> rows;
  for (const std::string& line : lines) {
    const std::string indent = guide_continuation_indent(line);
    const int indent_width = indent.empty() ? 0 : measure(indent);
    // The first row keeps the line as it is; the rows after it start at the
    // indent and have that much less room.
    std::vector<std::string> pieces = wrap_at_spaces(line, measure, max_width);
    if (pieces.size() > 1) {
      const std::vector<std::string> first = {pieces.front()};
      std::string rest;
      for (std::size_t i = 1; i < pieces.size(); ++i) rest += (i > 1 ? " " : "") + pieces[i];
      pieces = first;
      for (const std::string& piece : wrap_at_spaces(rest, measure, max_width - indent_width)) pieces.push_back(piece);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      rows.push_back({pieces[i], left + (i == 0 ? 0 : indent_width), step});
    }
  }
  int total = 0;
  for (const GuideRow& row : rows) total += row.height;
  if (total > room) {
    for (GuideRow& row : rows) {
      if (row.text.find_first_not_of(' ') == std::string::npos) row.height = std::max(1, step / 2);
    }
  }
  return rows;
}

}  // namespace mirel
