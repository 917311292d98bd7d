// The play screen probed pixel by pixel: top bar, board, answer buttons and
// focus ring at the smallest and the largest screen; the engine's optional
// content (level study screens, a trial's study text, picture prompts and
// picture answers) with a hand-made level manager; and the picture loader.
#include "constants.h"
#include "screen_probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace mirel {
namespace {

using testing::edge_probes;
using testing::expect_pixels;
using testing::find_color;
using testing::FixtureGame;
using testing::Ink;
using testing::number_trial;
using testing::PictureDir;
using testing::pixel_at;
using testing::Probe;
using testing::save_frame;

using testing::ACCENT;
using testing::BACKGROUND;
using testing::BLACK;
using testing::BORDER;
using testing::WHITE;

// Picture colours that occur nowhere else on the screen.
const Color PICTURE_A{200, 30, 150};
const Color PICTURE_B{20, 160, 40};

// Option 0, "5", is the right answer: the wrong-answer test below expects the detail line to name
// 5.
const std::vector<std::string> FOUR = {"5", "6", "7", "8"};

// Concatenation of probe lists.
std::vector<Probe> operator+(std::vector<Probe> a, const std::vector<Probe>& b) {
  // The left list is a copy, so a caller's own list changes only when the result is assigned back,
  // as in probes = probes + more. Order is kept: first a's probes, then b's.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What the top bar was last asked to show.
struct TopBarCall {
  // These are copies, not references, so a test can read them after the drawing call that passed
  // them has returned.
  std::vector<std::string> left;
  std::optional<std::string> center;
  std::optional<std::vector<std::string>> right;
};

// Records the top bar's arguments and draws it as before.
void record_top_bar(Game& g, TopBarCall& last) {
  // The old function must be copied out before it is replaced, because the new one calls it;
  // calling through g.ui_renderer instead would recurse without end. The caller's record is held
  // by reference, so it must still exist whenever a frame is drawn.
  auto draw = g.ui_renderer->draw_top_bar;
  g.ui_renderer->draw_top_bar = [&last, draw](const UIRenderer::Lines& left, const std::optional<std::string>& center,
                                              const std::optional<UIRenderer::Lines>& right) {
    // Each call overwrites the one before, so a test sees only the latest bar. A frame that does
    // not draw the bar leaves the old record in place.
    last = {left, center, right};
    draw(left, center, right);
  };
}

// The ring's left edge at the middle of a button.
Probe ring_left(const Rect& button, Color want) { return {"focus ring left", button.x - 5, button.centery(), want}; }

// ------------------------------------------------------------------ geometry

TEST(PlayScreen, PanelsButtonsAndRingAtBothScreenSizes) {
  struct Case {
    int w, h;
    Rect board;
    std::vector<Rect> buttons;
    Rect ring0;
  };
  // The rectangles are written out rather than computed, so a change in the layout code shows up
  // here. They tile the board's width: at 1100, 40 + 498 + 24 = 562 starts the second column and
  // 562 + 498 = 1060 is the board's right edge. The rows also have 24 between them: 436 + 121 + 24
  // = 581.
  const Case cases[] = {
      {1100,
       740,
       {40, 130, 1020, 280},
       {{40, 436, 498, 121}, {562, 436, 498, 121}, {40, 581, 498, 121}, {562, 581, 498, 121}},
       {34, 430, 510, 133}},
      {1440,
       900,
       {160, 130, 1120, 280},
       {{160, 436, 548, 126}, {732, 436, 548, 126}, {160, 586, 548, 126}, {732, 586, 548, 126}},
       {154, 430, 560, 138}},
  };
  for (const Case& c : cases) {
    // The first and the last button stand in opposite corners of the grid, so the ring is checked
    // in both columns and both rows.
    for (int focus : {0, 3}) {
      const std::string context = std::to_string(c.w) + "x" + std::to_string(c.h) + " focus " + std::to_string(focus);
      SCOPED_TRACE(context);
      FixtureGame fx({number_trial(FOUR)});
      Game& g = fx.game();
      fx.key(SDLK_SPACE);
      // Declared outside the if so that a replacement surface is held to the end of the pass,
      // while the probes still read the screen.
      SurfacePtr other;
      if (c.w != g.screen->w || c.h != g.screen->h) other = testing::use_drawing_surface(g, c.w, c.h);
      // Set directly after the trial has opened; the next frame then draws with both the new focus
      // and the new screen size.
      g.keyboard_focus_index = focus;
      fx.frame();
      SDL_Surface* s = g.screen;
      ASSERT_EQ(s->w, c.w);
      // The rectangles must match before a pixel is probed, as the probes below are placed by the
      // expected ones; a shifted layout would otherwise give a long list of misleading colour
      // failures.
      ASSERT_EQ(g.board_rect, c.board);
      ASSERT_EQ(g.option_rects, c.buttons);
      // Inflating by 12 adds 6 on each side: {40, 436, 498, 121} becomes {34, 430, 510, 133}.
      EXPECT_EQ(c.buttons[0].inflated(12, 12), c.ring0);

      std::vector<Probe> probes = {{"background", 0, 0, BACKGROUND()},
                                   {"background", c.w - 1, c.h - 1, BACKGROUND()},
                                   {"background", c.w - 1, 0, BACKGROUND()},
                                   {"background", 0, c.h - 1, BACKGROUND()}};
      // The numbers after the rectangle are the border's thickness and then the colours of the
      // border, the inside and the outside. The bar spans y 16 to 111.
      probes = probes + edge_probes("top bar", {20, 16, c.w - 40, 96}, 2, BORDER(), WHITE(), BACKGROUND());
      probes = probes + edge_probes("board", c.board, 2, BORDER(), WHITE(), BACKGROUND());
      for (std::size_t i = 0; i < c.buttons.size(); ++i) {
        probes = probes + edge_probes("button " + std::to_string(i), c.buttons[i], 3, BORDER(), WHITE(), BACKGROUND());
        // Only the focused button may have a ring, so the same spot beside the others must show
        // plain background.
        if (static_cast<int>(i) != focus) probes.push_back(ring_left(c.buttons[i], BACKGROUND()));
      }
      const Rect ring = c.buttons[static_cast<std::size_t>(focus)].inflated(12, 12);
      // The ring is 4 thick in a margin of 6, so a strip of 2 stays free between it and the
      // button: for button 0 the ring covers x 34 to 37 and the button starts at 40. This is why
      // its inside colour is the background too, and why ring_left probes at x - 5 = 35.
      probes = probes + edge_probes("focus ring", ring, 4, ACCENT(), BACKGROUND(), BACKGROUND());
      expect_pixels(s, probes, context);
    }
  }
}

// During the answer message the pressed button is the marked one, however
// it was pressed, and the ring (which a mouse press need not move) is
// hidden: a circle on a right answer; a cross on a wrong one, and the right
// answer outlined with the word "정답"; the message names it on a second line.
TEST(PlayScreen, TheAnswerMessageMarksThePressedAndTheRightButton) {
  const Color success = color("SUCCESS");
  const Color error = color("ERROR");
  struct Case {
    const char* what;
    std::vector<SDL_Keycode> moves;  // the ring's moves before the answer
    int pressed;                     // the button pressed (option 0 is right)
    bool by_key;
  };
  // The ring starts on button 0. Right moves it to 1, and Down from there to 3, so the last case
  // answers with button 3. In the third case the ring stands on 1 while the mouse presses 0, which
  // tells a mark on the pressed button from a mark on the ring's.
  const Case cases[] = {
      {"the ring's answer by key, right", {}, 0, true},
      {"another answer by mouse, wrong", {}, 2, false},
      {"the right answer by mouse, the ring elsewhere", {SDLK_RIGHT}, 0, false},
      {"the ring's answer by key, wrong", {SDLK_RIGHT, SDLK_DOWN}, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureGame fx({number_trial(FOUR), number_trial(FOUR)});
    Game& g = fx.game();
    fx.key(SDLK_SPACE);
    for (const SDL_Keycode move : c.moves) fx.key(move);
    if (c.by_key) {
      // A key answers with the button the ring is on, so a ring in the wrong place would test a
      // different answer from the one the case names.
      ASSERT_EQ(g.keyboard_focus_index, c.pressed);
    }
    if (c.by_key) {
      fx.key(SDLK_SPACE);
    } else {
      fx.ticks_ms() += 1000;  // a pause, as a player leaves before a press
      const Point at = g.option_rects[static_cast<std::size_t>(c.pressed)].center();
      fx.push_click(at.x, at.y);
      fx.frame();
    }
    ASSERT_EQ(g.state, "feedback");
    SDL_Surface* s = fx.screen();
    const bool right = c.pressed == 0;
    // The left part of a button, where marks and the word are drawn. Starting 12 in keeps the
    // button's own border out of the search: button 0 at {40, 436, 498, 121} gives {52, 448, 121,
    // 97}.
    const auto sign_area = [&](int i) {
      const Rect& b = g.option_rects[static_cast<std::size_t>(i)];
      return Rect{b.x + 12, b.y + 12, b.h, b.h - 24};
    };
    const Ink sign = find_color(s, sign_area(c.pressed), right ? success : error);
    EXPECT_TRUE(sign.found) << "no mark on the pressed button; frame saved to " << save_frame(s, "marks");
    // Finding the colour proves only that some pixels have it; the height shows a real sign. For a
    // button 121 high it must exceed 40.
    EXPECT_GT(sign.bottom - sign.top, g.option_rects[0].h / 3) << "the mark is too small to see";
    for (std::size_t i = 0; i < g.option_rects.size(); ++i) {
      // Every button is checked, the one that still holds the focus included, because the ring is
      // hidden and not merely moved.
      expect_pixels(s, {ring_left(g.option_rects[i], BACKGROUND())});
    }
    const Rect& answer = g.option_rects[0];
    if (!right) {
      // A thick outline, and the word in its left part.
      expect_pixels(s, {{"right answer's outline", answer.x + 6, answer.centery() + 30, success}});
      EXPECT_TRUE(find_color(s, sign_area(0), BLACK()).found) << "no word on the right answer";
      EXPECT_EQ(g.feedback_detail, "정답은 5입니다.");
    } else {
      EXPECT_EQ(g.feedback_detail, "");
    }
    for (std::size_t i = 1; i < g.option_rects.size(); ++i) {
      // Button 0 was dealt with above and the pressed one has its mark, so what remains must show
      // neither colour.
      if (static_cast<int>(i) == c.pressed) continue;
      EXPECT_FALSE(find_color(s, sign_area(static_cast<int>(i)), success).found) << "a mark on button " << i;
      EXPECT_FALSE(find_color(s, sign_area(static_cast<int>(i)), error).found) << "a mark on button " << i;
    }
  }
}

// The answer message covers no answer button at any size of the game, and
// stays where it was at 1440 x 900; a second line grows it upward.
TEST(PlayScreen, TheAnswerMessageCoversNoAnswer) {
  struct Case {
    int w, h, options;
  };
  const Case cases[] = {{1100, 740, 4}, {1100, 740, 3}, {1280, 800, 4}, {1366, 768, 4}, {1440, 900, 4}, {1440, 900, 3}};
  for (const Case& c : cases) {
    for (const int lines : {1, 2}) {
      SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", " + std::to_string(c.options) + " options, " +
                   std::to_string(lines) + " lines");
      const BoardLayout layout = compute_layout(c.w, c.h, c.options, 2);
      const int line_h = 48;
      // The text's height is its lines plus 8 between them: 48 for one line and 48 + 48 + 8 = 104
      // for two.
      const Rect box = feedback_box(c.w, c.h, 420, lines * line_h + (lines - 1) * 8, line_h, layout.option_rects);
      for (const Rect& r : layout.option_rects) {
        // Two rectangles are apart if one ends at or before the other's start in either direction.
        // The right and bottom edges are one past the last pixel, so boxes that only touch do not
        // overlap.
        const bool apart = box.right() <= r.x || r.right() <= box.x || box.bottom() <= r.y || r.bottom() <= box.y;
        EXPECT_TRUE(apart) << "the message at y " << box.y << ".." << box.bottom() << " covers an answer at y " << r.y;
      }
      EXPECT_GE(box.y, layout.board_rect.y) << "the message runs into the top bar";
      if (c.w == 1440 && c.h == 900) {
        // This is 900 - 52 + 24 + 10 = 882 for one line and for two, so the extra height can only
        // go upward.
        EXPECT_EQ(box.bottom(), 900 - 52 + line_h / 2 + 10) << "its bottom edge moved";
        if (lines == 1) {
          // The centred line spans y 824 to 872; inflating by 20 adds 10 above and below, giving
          // 814 to 882, which agrees with the bottom edge above.
          EXPECT_EQ(box, Rect::centered_at({720, 900 - 52}, 420, line_h).inflated(36, 20));
        }
      }
    }
  }
}

// A waiting message's "다음" button sits inside the message's box, beside
// its text, and so covers no answer either (their marks stay in view).
TEST(PlayScreen, TheWaitingMessagesButtonCoversNoAnswer) {
  struct Case {
    int w, h, options;
  };
  const Case cases[] = {{1100, 740, 4}, {1100, 740, 3}, {1366, 768, 4}, {1440, 900, 4}};
  const int line_h = 48, text_w = 520, button_w = 150, button_h = line_h + 24;
  for (const Case& c : cases) {
    // One line gives a text height of 48 + 8 + 30 = 86, two give 96 + 16 + 30 = 142.
    for (const int text_h : {line_h + 8 + 30, 2 * line_h + 2 * 8 + 30}) {
      SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", " + std::to_string(c.options) +
                   " options, text " + std::to_string(text_h));
      const BoardLayout layout = compute_layout(c.w, c.h, c.options, 2);
      // The box is sized for text, gap and button side by side, and for the taller of the two.
      // Here the text decides both times, as the button is 72 high.
      const Rect box = feedback_box(c.w, c.h, text_w + FEEDBACK_NEXT_GAP + button_w, std::max(text_h, button_h), line_h,
                                    layout.option_rects);
      const Rect button = feedback_next_button(box, button_w, button_h);
      // The last pixel is at right() - 1 and bottom() - 1; testing right() and bottom() themselves
      // would ask for a point just outside the button.
      EXPECT_TRUE(box.contains(button.topleft()) && box.contains({button.right() - 1, button.bottom() - 1}));
      // The 18 is the box's padding at the left, half of the 36 its width is inflated by, so the
      // text ends at box.x + 18 + text_w and the gap must follow it.
      EXPECT_GE(button.x, box.x + 18 + text_w + FEEDBACK_NEXT_GAP) << "the button runs into the text";
      for (const Rect& r : layout.option_rects) {
        const bool apart = box.right() <= r.x || r.right() <= box.x || box.bottom() <= r.y || r.bottom() <= box.y;
        EXPECT_TRUE(apart) << "the message at y " << box.y << ".." << box.bottom() << " covers an answer at y " << r.y;
      }
    }
  }
}

// ------------------------------------------------------------------ study screens

TEST(StudyScreens, ShownBeforeTheFirstTrialWithACounter) {
  PictureDir pictures;
  // Written before the game can ask for it, because the loader remembers a failed load and does
  // not try the file again.
  pictures.write_png("test-study.png", 60, 40, PICTURE_A);
  // The three screens cover a full one, one with lines but neither title nor picture, and one with
  // a title whose picture file does not exist.
  FixtureGame fx({number_trial(FOUR)},
                 {StudyScreen{"첫 화면", "test-study.png", {"첫째 줄", "둘째 줄"}}, StudyScreen{"", "", {"다음 줄"}},
                  StudyScreen{"끝", "test-no-such-study.png", {}}});
  Game& g = fx.game();
  SDL_Surface* s = fx.screen();
  TopBarCall bar;
  // Must come before the Space that opens the first study screen, or that screen's bar would not
  // be recorded.
  record_top_bar(g, bar);
  const std::string level_1 = g.language_manager.get_text("level") + " 1";
  const std::string study_now = g.language_manager.get_text("study_now");

  fx.key(SDLK_SPACE);
  ASSERT_TRUE(g.level_study_active());
  EXPECT_EQ(bar.left, std::vector<std::string>{level_1});
  EXPECT_EQ(bar.center, study_now);
  EXPECT_EQ(bar.right, std::vector<std::string>{"1 / 3"});

  // The tall board reaches down to H - 110; title, picture and lines stack
  // from its top: the title's rectangle is 64 high (40 x 1.6) from y 156,
  // the picture's top centre sits 10 below it at (550, 230).
  const Rect board{40, 130, 1020, s->h - 130 - 110};
  // The picture is 60 wide around x 550, so it starts at 520; its top is 156 + 64 + 10 = 230.
  const Rect picture{520, 230, 60, 40};
  // The pixel (289, 436) is the middle of button 0's top edge in the trial layout. The tall study
  // board covers it, so it is white here and takes the border colour once the buttons appear.
  expect_pixels(s,
                edge_probes("study board", board, 2, BORDER(), WHITE(), BACKGROUND()) +
                    std::vector<Probe>{{"picture top-left", picture.x, picture.y, PICTURE_A},
                                       {"picture bottom-right", picture.right() - 1, picture.bottom() - 1, PICTURE_A},
                                       {"above the picture", 550, picture.y - 1, WHITE()},
                                       {"below the picture", 550, picture.bottom(), WHITE()},
                                       {"left of the picture", picture.x - 1, 250, WHITE()},
                                       {"right of the picture", picture.right(), 250, WHITE()},
                                       // neither buttons nor the ring
                                       {"button 0 border", 289, 436, WHITE()},
                                       ring_left(g.option_rects[0], BACKGROUND())});
  EXPECT_TRUE(find_color(s, Rect{board.x, 156, board.w, 64}, BLACK()).found) << "no title";

  // Arrow keys do nothing here; Space and a press each show the next screen.
  fx.key(SDLK_RIGHT);
  EXPECT_EQ(g.keyboard_focus_index, 0);
  EXPECT_EQ(g.study_index, 0);
  fx.key(SDLK_SPACE);
  EXPECT_EQ(bar.right, std::vector<std::string>{"2 / 3"});
  // The press lands in the background corner, away from the board: it need not hit anything to
  // move on.
  fx.push_click(5, 5);
  fx.frame();
  EXPECT_EQ(bar.right, std::vector<std::string>{"3 / 3"});
  // This point lies inside the area the first screen's picture filled, so the check also catches a
  // picture left over from there.
  EXPECT_EQ(pixel_at(s, 550, 250), WHITE()) << "a missing picture is drawn";
  fx.key(SDLK_SPACE);

  ASSERT_FALSE(g.level_study_active());
  EXPECT_EQ(bar.center, g.language_manager.get_text("pick_answer"));
  // The bar's left part had one line, the level, during the study screens and has a second one in
  // the trial.
  EXPECT_EQ(bar.left.size(), 2u);
  expect_pixels(s, {ring_left(g.option_rects[0], ACCENT()), {"button 0 border", 289, 436, BORDER()}});
  // The same key that was ignored above moves the ring now, so the arrows were held back by the
  // study screens alone.
  fx.key(SDLK_RIGHT);
  EXPECT_EQ(g.keyboard_focus_index, 1);
}

TEST(StudyText, HidesTheButtonsAndTheRingUntilSpace) {
  Trial studied = number_trial(FOUR);
  studied.study_text = "잘 보세요";
  FixtureGame fx({studied});
  Game& g = fx.game();
  SDL_Surface* s = fx.screen();
  TopBarCall bar;
  record_top_bar(g, bar);
  fx.key(SDLK_SPACE);
  ASSERT_TRUE(g.study_phase);
  EXPECT_EQ(bar.center, g.language_manager.get_text("study_now"));

  // The study panel sits 26 below the board, 88 high (40 x 2.2).
  const Rect panel{40, 436, 1020, 88};
  // The buttons have their rectangles even while they are hidden. The lower row is probed because
  // it spans y 581 to 701, clear of the study panel, which ends at 524 and lies over the upper
  // row's place.
  const Rect button2 = g.option_rects[2], button3 = g.option_rects[3];
  expect_pixels(s, edge_probes("study panel", panel, 2, BORDER(), color("SOFT_BLUE"), BACKGROUND()) +
                       std::vector<Probe>{ring_left(g.option_rects[0], BACKGROUND()),
                                          {"button 2 border", button2.x, 650, BACKGROUND()},
                                          {"button 3 border", button3.right() - 1, 650, BACKGROUND()}});
  EXPECT_TRUE(find_color(s, panel, BLACK()).found) << "no study text";

  fx.key(SDLK_DOWN);
  EXPECT_EQ(g.keyboard_focus_index, 0);
  fx.key(SDLK_SPACE);
  ASSERT_FALSE(g.study_phase);
  // The Space that ends the study must not also count as an answer, which would have put the game
  // in its feedback state.
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(bar.center, g.language_manager.get_text("pick_answer"));
  // The same pixels that showed background during the study now show the ring and the button
  // borders.
  expect_pixels(s, {ring_left(g.option_rects[0], ACCENT()),
                    {"button 2 border", button2.x, 650, BORDER()},
                    {"button 3 border", button3.right() - 1, 650, BORDER()}});
}

// ------------------------------------------------------------------ pictures

TEST(Pictures, PromptAndAnswerPicturesInTheirPlaces) {
  PictureDir pictures;
  pictures.write_png("test-prompt.png", 41, 21, PICTURE_A);
  pictures.write_png("test-answer.png", 300, 300, PICTURE_B);
  Trial pictured = number_trial(FOUR);
  pictured.image = "test-prompt.png";
  // The pictures go by option index. The last file is never written, so button 3 shows what a
  // failed load looks like next to three good ones.
  pictured.option_images = {"test-answer.png", "test-answer.png", "test-answer.png", "test-answer-missing.png"};
  FixtureGame fx({pictured});
  Game& g = fx.game();
  fx.key(SDLK_SPACE);
  SDL_Surface* s = fx.screen();

  // 41 x 21 centred on the board's centre (550, 270); a picture answer is
  // scaled to fit 105 (121 - 16) and centred on its button.
  const Rect prompt{530, 260, 41, 21};
  // Button 0's centre is (40 + 249, 436 + 60) = (289, 496); half of 105 is 52 in whole numbers, so
  // the picture starts at (237, 444).
  const Rect answer = Rect::centered_at(g.option_rects[0].center(), 105, 105);
  ASSERT_EQ(answer, (Rect{237, 444, 105, 105}));
  // For each picture one probe lies on its outermost pixels and one just beyond them, so a picture
  // that is one pixel off or wrongly scaled fails.
  std::vector<Probe> probes = {
      {"prompt picture top-left", prompt.x, prompt.y, PICTURE_A},
      {"prompt picture bottom-right", prompt.right() - 1, prompt.bottom() - 1, PICTURE_A},
      {"left of the prompt picture", prompt.x - 1, 270, WHITE()},
      {"right of the prompt picture", prompt.right(), 270, WHITE()},
      {"above the prompt picture", 550, prompt.y - 1, WHITE()},
      {"below the prompt picture", 550, prompt.bottom(), WHITE()},
      {"answer picture left", answer.x, answer.centery(), PICTURE_B},
      {"answer picture right", answer.right() - 1, answer.centery(), PICTURE_B},
      {"answer picture top", answer.centerx(), answer.y, PICTURE_B},
      {"answer picture bottom", answer.centerx(), answer.bottom() - 1, PICTURE_B},
      {"left of the answer picture", answer.x - 1, answer.centery(), WHITE()},
      {"right of the answer picture", answer.right(), answer.centery(), WHITE()},
      {"above the answer picture", answer.centerx(), answer.y - 1, WHITE()},
      {"below the answer picture", answer.centerx(), answer.bottom(), WHITE()},
      {"second answer picture", g.option_rects[1].centerx(), g.option_rects[1].centery(), PICTURE_B},
      {"empty frame of the missing picture", g.option_rects[3].centerx(), g.option_rects[3].centery(), WHITE()},
      ring_left(g.option_rects[0], ACCENT()),
  };
  for (std::size_t i = 0; i < g.option_rects.size(); ++i) {
    probes = probes + edge_probes("button " + std::to_string(i), g.option_rects[i], 3, BORDER(), WHITE(), BACKGROUND());
  }
  expect_pixels(s, probes);
  // No prompt text and no labels.
  EXPECT_FALSE(find_color(s, g.prompt_rect, BLACK()).found);
  // Labels are drawn in black and neither test picture contains black, so a single black pixel
  // would mean that a label was drawn along with the picture.
  for (const Rect& button : g.option_rects) EXPECT_FALSE(find_color(s, button, BLACK()).found);
}

TEST(Pictures, MissingPromptPictureShowsThePromptText) {
  PictureDir pictures;
  Trial missing = number_trial(FOUR);
  missing.image = "test-prompt-missing.png";
  FixtureGame fx({missing, number_trial(FOUR)});
  Game& g = fx.game();
  SDL_Surface* s = fx.screen();
  fx.key(SDLK_SPACE);
  // A copy is needed because the next trial is drawn onto the same surface.
  const SurfacePtr fallback(SDL_DuplicateSurface(s));
  // The next trial has the same prompt as text; below the top bar the two
  // frames are the same.
  fx.key(SDLK_SPACE);
  // The key press runs the first frame of the answer message itself, so one less than the full
  // duration brings up the next trial.
  fx.frames(FEEDBACK_DURATION - 1);
  // Without this check the comparison could run on the first trial's message and fail for the
  // wrong reason.
  ASSERT_EQ(g.level_manager->get_level_info().question, 2);
  const Ink ink = find_color(s, g.prompt_rect, BLACK());
  // Two frames that both lack the prompt would be equal too, so the text must be shown to exist
  // first.
  ASSERT_TRUE(ink.found) << "frame saved to " << save_frame(s);
  // The top bar ends at y 112 and may differ between the two questions, so the comparison starts
  // below it.
  for (int y = 120; y < s->h; ++y) {
    const auto* a = static_cast<const Uint8*>(fallback->pixels) + y * fallback->pitch;
    const auto* b = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    // Rows are found by each surface's own pitch, and only the visible pixels, 4 bytes each, are
    // compared; padding at a row's end has no defined content.
    if (std::memcmp(a, b, static_cast<std::size_t>(s->w) * 4) != 0) {
      ADD_FAILURE() << "row " << y << " differs; frames saved to " << save_frame(fallback.get(), "fallback") << " and "
                    << save_frame(s, "text");
      // One differing row is enough; going on would save both frames again for every further row.
      break;
    }
  }
}

// ------------------------------------------------------------------ loader

TEST(LoadIcon, ScalesDownToFitNeverUp) {
  PictureDir pictures;
  struct Case {
    const char* name;
    int w, h, max_size, want_w, want_h;
  };
  // The longer side is brought to the limit and the other follows, cut down to a whole number:
  // 1000 x 10 scales by 0.256, so 2.56 becomes 2. For 1000 x 1 the result 0.256 would be cut to 0
  // and is raised to 1.
  const Case cases[] = {
      {"test-wide.png", 1000, 10, 256, 256, 2}, {"test-line.png", 1000, 1, 256, 256, 1},  // never 0 high
      {"test-tall.png", 10, 1000, 256, 2, 256}, {"test-bigger.png", 400, 300, 256, 256, 192},
      {"test-fits.png", 100, 80, 256, 100, 80}, {"test-exact.png", 256, 256, 256, 256, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own file name because loads are remembered by name and size; a reused name
    // could return the previous case's picture.
    pictures.write_png(c.name, c.w, c.h, PICTURE_A);
    const SharedSurface icon = load_icon(c.name, c.max_size);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->w, c.want_w);
    EXPECT_EQ(icon->h, c.want_h);
    EXPECT_EQ(pixel_at(icon.get(), icon->w / 2, icon->h / 2), PICTURE_A);
  }
}

TEST(LoadIcon, OneLoadPerNameAndSizeFailuresRemembered) {
  PictureDir pictures;
  pictures.write_png("test-cached.png", 50, 50, PICTURE_B);
  // The counter also includes loads made by earlier tests in the same run, so only its growth is
  // compared.
  const int before = icon_load_count();
  const SharedSurface large = load_icon("test-cached.png", 256);
  const SharedSurface small = load_icon("test-cached.png", 20);
  EXPECT_EQ(icon_load_count(), before + 2);
  ASSERT_TRUE(large);
  ASSERT_TRUE(small);
  // The 50 x 50 picture fits in 256 and keeps its size, while the limit of 20 shrinks it: the two
  // results cannot share one entry.
  EXPECT_EQ(large->w, 50);
  EXPECT_EQ(small->w, 20);
  // Comparing the pointers shows that the very same surface is handed out again, not an equal
  // copy.
  EXPECT_EQ(load_icon("test-cached.png", 256).get(), large.get());
  EXPECT_EQ(load_icon("test-cached.png", 20).get(), small.get());
  EXPECT_EQ(icon_load_count(), before + 2);

  EXPECT_FALSE(load_icon("test-absent.png", 64));
  // A failed load counts as a load too, which lets the next check tell a remembered failure from a
  // second attempt.
  EXPECT_EQ(icon_load_count(), before + 3);
  // Not tried again, even once the file exists.
  pictures.write_png("test-absent.png", 10, 10, PICTURE_B);
  EXPECT_FALSE(load_icon("test-absent.png", 64));
  EXPECT_EQ(icon_load_count(), before + 3);
  // A broken file fails the same way.
  std::ofstream(pictures.icons() / "test-broken.png", std::ios::binary) << "not a picture";
  // The temporary stream above closes at the end of its statement, so the bytes are written out
  // before the loader reads them.
  EXPECT_FALSE(load_icon("test-broken.png", 64));
  EXPECT_FALSE(load_icon("test-broken.png", 64));
  // Two calls for the broken file add just one load.
  EXPECT_EQ(icon_load_count(), before + 4);
}

}  // namespace
}  // namespace mirel
