// The screen renderer's table of drawing operations, through which every
// screen draws (the menu, top bar, answer message, summaries, guide and
// records, and the play screen's board, text boxes, answers, pictures and
// focus ring), and where each screen's parts go at every screen size. The
// table is bound once, by the build's renderer: the desktop's drawing
// (desktop_ui.h) or the browser's, which keeps the shapes on the canvas and
// hands every text to the page (web_renderer.h). No screen draws around the
// table. Nothing here draws, loads a font or opens a picture.
#pragma once

#include "sdl_handles.h"
#include "types.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

class ChoiceGame;
struct RecordsScreen;

// What an answer button shows during the answer message.
enum class AnswerMark {
  PressedRight,  // the pressed button, the right answer: a circle
  PressedWrong,  // the pressed button, a wrong answer: a cross
  RightAnswer,   // the right answer after a wrong press: a thick outline and "정답"
};

// Where the answer message's box goes on a screen of `screen_w` x `screen_h`
// for text of `text_w` x `text_h`: centred, its bottom edge where a one-line
// message's has always been (so a second line grows it upward); when that
// would cover a rectangle of `keep_clear`, just above the highest of them.
Rect feedback_box(int screen_w, int screen_h, int text_w, int text_h, int line_h, const std::vector<Rect>& keep_clear);
// The "다음" button of an answer message that waits for a press: `w` x `h`
// at the right end of the message's `box` (whose text is made that much
// wider for it), centred on the box's height.
Rect feedback_next_button(const Rect& box, int w, int h);
// The gap between the message's text and its "다음" button.
inline constexpr int FEEDBACK_NEXT_GAP = 28;

// What the menu shows beside its fixed texts and three buttons.
struct MenuView {
  // No game played yet: the line that points a new player to the practice
  // round.
  bool first_time = false;
  // "N단계부터 이어서 하기" (0: no such button).
  int continue_level = 0;
  // "지난 게임은 N단계에서 멈췄습니다. …" (0: the last game was not stopped).
  int stopped_level = 0;
  // "답을 천천히 보기" on or off.
  bool slow_answers = false;
  friend bool operator==(const MenuView&, const MenuView&) = default;
};

// The screen renderer: the table of drawing operations the game owns for the
// whole run. Each slot is bound once, by the build's own renderer: the
// desktop's draws on the window's surface (desktop_ui.h), the browser's keeps
// the shapes on the canvas and hands every text to the page
// (web_renderer.h). Tests may rebind single slots to watch the calls.
class UIRenderer {
 public:
  using Lines = std::vector<std::string>;

  UIRenderer() = default;
  virtual ~UIRenderer() = default;
  UIRenderer(const UIRenderer&) = delete;
  UIRenderer& operator=(const UIRenderer&) = delete;

  // The menu, with what it shows beside its fixed texts (MenuView).
  std::function<void(const MenuView& view)> draw_menu;
  std::function<void(const Lines& left_lines, const std::optional<std::string>& center_line,
                     const std::optional<Lines>& right_lines)>
      draw_top_bar;
  // The answer message; after a wrong answer `detail` names the right one
  // ("정답은 9입니다.") on a second line, "" otherwise. It covers none of
  // `keep_clear` (the answer buttons, whose marks it must not hide). While
  // `waiting` (it waits for a press) it also shows a "다음" button beside
  // the text and a line saying that a press goes on.
  std::function<void(const std::string& text, Color color, const std::string& detail,
                     const std::vector<Rect>& keep_clear, bool waiting)>
      draw_feedback;
  // The summaries: the score line, then the review of the level's wrong
  // answers in the small font.
  std::function<void(const Lines& summary_lines, bool is_last_level, const Lines& review_lines)> draw_level_complete;
  std::function<void(const Lines& summary_lines, const Lines& review_lines)> draw_game_complete;
  std::function<void(int scroll_offset)> draw_license;
  // The records screen (desktop; the browser page shows its own dialog).
  std::function<void(const RecordsScreen& records)> draw_records;
  // The practice round's end screen: "잘하셨습니다. 이제 시작해 볼까요?" with
  // "시작하기" and "처음 화면" (practice_done_buttons).
  std::function<void()> draw_practice_done;
  // A practice trial's line of explanation, under its series.
  std::function<void(const Rect& rect, const std::string& text)> draw_practice_note;
  // The practice hint on the right answer's button. `pulse` runs from 0 to 1
  // through one pulse and is 1 between pulses.
  std::function<void(const Rect& rect, double pulse)> draw_answer_hint;

  // Starts a frame's picture: the background.
  std::function<void()> begin_frame;
  // A panel: filled rounded rectangle with its border.
  std::function<void(const Rect& rect, Color fill, Color border, int radius, int border_width)> draw_box;
  // Centred text wrapped into `rect` in black, in the interface face at
  // `font_size`; `weight` is the page's.
  std::function<void(const Rect& rect, const std::string& text, int font_size, int weight)> draw_text_box;
  // An answer button with its label.
  std::function<void(const Rect& rect, const std::string& label)> draw_answer;
  // A picture from assets/icons within max_size × max_size (load_icon); null
  // when there is none to show.
  std::function<SharedSurface(const std::string& file_name, int max_size)> load_picture;
  // A loaded picture with its top-left corner at `at`.
  std::function<void(SDL_Surface* picture, Point at)> draw_picture;
  // In place of a trial's picture that failed to load: its prompt as text
  // (the page shows no stand-in).
  std::function<void(const Rect& rect, const std::string& text)> draw_missing_picture;
  // The ring around the selected answer.
  std::function<void(const Rect& rect)> draw_focus_ring;
  // During the answer message, what became of an answer button (drawn over
  // it): the pressed one marked right or wrong, and after a wrong press the
  // right one. Never told by colour alone: a circle, a cross, the word "정답".
  std::function<void(const Rect& rect, AnswerMark mark)> draw_answer_mark;
  // The guide's largest useful scroll offset on this screen (0 where the
  // guide does not scroll on the canvas).
  std::function<int()> guide_scroll_limit;
};

// The colour of the ring around the selected answer: the palette's accent,
// blue in a palette without one.
Color focus_ring_color();

// The build's renderer for `game`: the desktop's drawing in the desktop
// builds, the page's in the browser build (each build links one definition).
std::unique_ptr<UIRenderer> make_screen_renderer(ChoiceGame& game);

// The menu's three buttons, "연습하기", "게임 안내" and "나의 기록", side by
// side in the free band under the subtitle (centred at y 190) and above where
// a trial's answer buttons begin (y 436), so that none of the menu's texts
// moves.
struct MenuButtons {
  Rect guide;
  Rect records;
  Rect practice;
};
MenuButtons menu_buttons(int screen_width, int screen_height);
// Where the menu's line for a new player is centred: under the buttons,
// above where the answers begin.
Point menu_first_time_center(int screen_width, int screen_height);
// "N단계부터 이어서 하기": centred in the band under the three buttons and
// above where a trial's answer buttons begin (y 436), where a new player's
// line would be (the two never show together).
Rect menu_continue_button(int screen_width, int screen_height);
// The line on the last game, centred between the answers' top (y 436) and
// the start line; it wraps to two lines on a narrow screen.
Point menu_last_game_center(int screen_width, int screen_height);
// "답을 천천히 보기": a switch at the menu's top right, clear of the title.
Rect menu_slow_button(int screen_width, int screen_height);

// The practice end screen's two buttons, side by side under its title.
struct PracticeDoneButtons {
  Rect start;  // "시작하기"
  Rect menu;   // "처음 화면"
};
PracticeDoneButtons practice_done_buttons(int screen_width, int screen_height);

// A practice trial's board: the series in its upper part, the line that
// explains it (in the small font of `small_size`) in its lower part.
struct PracticeBoard {
  Rect series;
  Rect note;
};
PracticeBoard practice_board(const Rect& board, int small_size);

// The records screen's parts: the chart panel under the title, the summary
// lines (or the report's message) under it, and at the foot the button
// "돌아가기" (left), the hint that Escape goes back too (between) and the
// report button (right). The two buttons are the screen's only places that
// answer a press. `line_step` is records_line_step().
struct RecordsLayout {
  Rect chart;
  Rect lines;
  Rect back_button;
  Rect hint;  // the room for the Escape hint, between the buttons
  Rect report_button;
  int footer_center_y = 0;
};
RecordsLayout records_layout(int screen_width, int screen_height, int line_step);
Rect report_button_rect(int screen_width, int screen_height);
Rect records_back_button_rect(int screen_width, int screen_height);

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

// A line of the guide wider than the screen goes on in further rows: it is
// cut at spaces (the space itself is not drawn), each row as long as fits
// in `max_width` pixels by `measure`. A word wider than that on its own
// keeps a row of its own. A line that fits is one row, unchanged.
std::vector<std::string> wrap_at_spaces(const std::string& text, const std::function<int(const std::string&)>& measure,
                                        int max_width);
// What a wrapped line's further rows are indented by: a list item ("- ...")
// goes on under two spaces, as the guide's own second line of an item
// does; a line that starts with spaces keeps them; any other line none.
std::string guide_continuation_indent(const std::string& line);

// One row of the guide as drawn: its text ("" for an empty line), the x of
// its left edge and its height (the step to the next row).
struct GuideRow {
  std::string text;
  int x = 0;
  int height = 0;
  bool operator==(const GuideRow& o) const { return text == o.text && x == o.x && height == o.height; }
};
// The guide's rows for a screen: `lines` wrapped into `max_width` pixels of
// `measure`, from x = `left`. Every row is `step` high when all of them fit
// in `room` pixels; when they do not (wrapped lines add rows on a narrow
// screen), the empty lines take half a step, so that the guide still shows
// at once without scrolling.
std::vector<GuideRow> guide_rows(const std::vector<std::string>& lines,
                                 const std::function<int(const std::string&)>& measure, int left, int max_width,
                                 int step, int room);
// guide_line_tops and guide_scroll_limit for rows of their own heights: the
// rows scroll row by row, the first row's top at y = 110 at offset 0.
std::vector<int> guide_row_tops(const std::vector<int>& heights, int scroll_offset, int lowest_bottom);
int guide_row_scroll_limit(const std::vector<int>& heights, int lowest_bottom);

}  // namespace mirel
