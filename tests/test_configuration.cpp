// Screen-size rule, type scale, palette and texts.
#include "constants.h"
#include "language.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace mirel {
namespace {

TEST(ScreenSize, DesktopTable) {
  struct Case {
    int dw, dh, w, h;
  };
  // The expected sizes fit the desktop less 60 in width and 90 in height, held within 1100..1440
  // by 740..900. 1536 x 864 leaves 1476 x 774, so only the width is capped; 1160 x 830 lands
  // exactly on both lower bounds. Those bounds win even over a smaller desktop, as 800 x 600
  // shows.
  for (const Case& c : std::vector<Case>{{1920, 1080, 1440, 900},
                                         {3840, 2160, 1440, 900},
                                         {1536, 864, 1440, 774},
                                         {1440, 900, 1380, 810},
                                         {1366, 768, 1306, 740},
                                         {1280, 720, 1220, 740},
                                         {1024, 768, 1100, 740},
                                         {1160, 830, 1100, 740},
                                         {800, 600, 1100, 740}}) {
    EXPECT_EQ(screen_size_for_desktop(c.dw, c.dh), (ScreenSize{c.w, c.h})) << c.dw << "x" << c.dh;
  }
}

TEST(ScreenSize, DummyDesktopGivesTheSmallestWindow) {
  // The tests run under SDL's dummy video driver, whose desktop is 1024 x 768.
  EXPECT_EQ(SCREEN_WIDTH, 1100);
  EXPECT_EQ(SCREEN_HEIGHT, 740);
  EXPECT_EQ(FONT_SIZE_LARGE, 55);
  EXPECT_EQ(FONT_SIZE_MEDIUM, 40);
  EXPECT_EQ(FONT_SIZE_SMALL, 28);
}

TEST(TypeScale, Heights) {
  // The sizes fit 7.5, 5.5 and 3.8 percent of the height with the fraction dropped, not rounded:
  // 810 gives 60.75, 44.55 and 30.78, hence 60, 44 and 30.
  EXPECT_EQ(type_scale_for_height(900), (TypeScale{67, 49, 34}));
  EXPECT_EQ(type_scale_for_height(810), (TypeScale{60, 44, 30}));
  EXPECT_EQ(type_scale_for_height(774), (TypeScale{58, 42, 29}));
  EXPECT_EQ(type_scale_for_height(740), (TypeScale{55, 40, 28}));
}

TEST(Palette, KeysAndValues) {
  EXPECT_EQ(COLORS.size(), 12u);
  EXPECT_EQ(color("BLACK"), (Color{48, 50, 62}));
  EXPECT_EQ(color("ACCENT"), (Color{250, 191, 96}));
  EXPECT_EQ(color("BACKGROUND"), (Color{249, 249, 253}));
  // An unknown name has to throw; a fallback colour would let a misspelt name pass unnoticed.
  EXPECT_THROW(color("PURPLE"), std::out_of_range);
  EXPECT_EQ(GAME_STATES.at("LICENSE"), "license");
  EXPECT_EQ(GAME_STATES.at("RECORDS"), "records");
  EXPECT_EQ(GAME_STATES.size(), 9u);
}

// Every state has one identifier text, read back to the same state; the
// texts are the ones the payload, the banner and the records use.
TEST(GameStates, EachStateHasOneTextThatReadsBack) {
  // The loop checks only the states listed here, so a new state needs a row as well as a new count
  // in KeysAndValues.
  const std::vector<std::pair<std::string, GameState>> table = {
      {"MENU", GameState::Menu},
      {"PLAYING", GameState::Playing},
      {"FEEDBACK", GameState::Feedback},
      {"LEVEL_COMPLETE", GameState::LevelComplete},
      {"GAME_COMPLETE", GameState::GameComplete},
      {"LICENSE", GameState::License},
      {"RECORDS", GameState::Records},
      {"PRACTICE", GameState::Practice},
      {"PRACTICE_DONE", GameState::PracticeDone},
  };
  std::set<std::string> texts;
  for (const auto& [key, state] : table) {
    EXPECT_EQ(GAME_STATES.at(key), state) << key;
    const std::string text(state_name(state));
    EXPECT_EQ(text, [&key] {
      std::string lower = key;
      // The cast matters because std::tolower is undefined for negative values, which a plain char
      // can hold.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return lower;
    }()) << key;
    EXPECT_EQ(state_from_name(text), state) << text;
    texts.insert(text);
  }
  // The set drops duplicates, so equal sizes prove that no two states share a text.
  EXPECT_EQ(texts.size(), table.size());
  // Matching is exact: the empty text, a capital letter, a trailing space and an unknown word must
  // each give no state.
  for (const char* other : {"", "Menu", "menu ", "paused"}) EXPECT_FALSE(state_from_name(other)) << other;
}

TEST(Language, Lookup) {
  const LanguageManager lang;
  EXPECT_EQ(lang.get_current_language(), "ko");
  EXPECT_EQ(lang.get_text("no_such_key"), "no_such_key");
  EXPECT_EQ(lang.get_text("controls"), lang.get_subtitle());
  EXPECT_EQ(lang.get_text("paper_basis"), PAPER_BASIS);
  EXPECT_EQ(lang.get_text("correct"), "맞았습니다.");
  EXPECT_EQ(lang.get_title(), "모라벨");
  EXPECT_EQ(TRANSLATIONS.size(), 19u);
  // The middle dot is U+00B7.
  EXPECT_NE(PAPER_BASIS.find("\xC2\xB7"), std::string::npos);
}

TEST(Language, GuideText) {
  const std::string& text = LanguageManager().get_license_text();
  ASSERT_EQ(text.back(), '\n');
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // std::getline yields no extra empty line after the final newline. The check is an ASSERT
  // because the fixed indexes below, up to 16, would otherwise read past the end.
  ASSERT_EQ(lines.size(), 17u);
  for (int empty : {1, 6, 13}) EXPECT_TRUE(lines[static_cast<std::size_t>(empty)].empty()) << empty;
  EXPECT_EQ(lines[0], "모라벨 안내");
  // substr counts bytes, so three bytes are the two spaces and the first byte of a multi-byte
  // UTF-8 character.
  EXPECT_EQ(lines[11].substr(0, 3), "  \xEB");  // two spaces before the Hangul
  EXPECT_EQ(lines[16], "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.");
}

}  // namespace
}  // namespace mirel
