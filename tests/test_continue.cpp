// Going on with a stopped game: the level the menu offers, the game that
// continues from it (a session of its own), when the offer goes, the
// player's choices as they are kept, and the journal's level line.
#include "game_harness.h"
#include "player_choices.h"
#include "screen_probe.h"
#include "session_journal.h"
#include "ui.h"

#include <gtest/gtest.h>

namespace mirel {
namespace {

using testing::GameHarness;
using testing::local_time;
using testing::read_file;
using testing::split_crlf_rows;

// The answers of a row: its right and wrong counts (8th and 9th fields).
int answers_of(const std::string& row) {
  std::vector<std::string> f;
  std::size_t start = 0;
  for (std::size_t comma; (comma = row.find(',', start)) != std::string::npos; start = comma + 1) {
    f.push_back(row.substr(start, comma - start));
  }
  f.push_back(row.substr(start));
  return f.size() == 12 ? std::stoi(f[7]) + std::stoi(f[8]) : -1;
}

class ContinueTest : public ::testing::Test {
 protected:
  GameHarness h{11, "continue"};
  Game& g = h.game();

  std::vector<std::string> rows() { return split_crlf_rows(read_file(h.session_file())); }
  void key(SDL_Keycode k) {
    h.push_key(k);
    h.frame();
  }
  void answer(bool right) {
    const int count = static_cast<int>(g.option_rects.size());
    g.keyboard_focus_index = right ? h.correct_index() : (h.correct_index() + 1) % count;
    h.answer_with_space();
  }
  void answers(int n) {
    for (int i = 0; i < n; ++i) {
      if (g.state == GameState::LevelComplete) key(SDLK_SPACE);
      answer(i % 3 != 2);
    }
  }
  void offer(int level) {
    PlayerChoices choices = g.load_choices();
    choices.stopped_level = level;
    choices.decided_at = "2025-03-13T09:00:00";
    g.save_choices(choices);
  }
  LevelInfo level() const { return g.level_manager->get_level_info(); }
};

TEST_F(ContinueTest, AGameStoppedInALevelGoesOnThereAsAGameOfItsOwn) {
  key(SDLK_SPACE);
  answers(7);  // level 1, then two trials of level 2
  key(SDLK_ESCAPE);
  ASSERT_EQ(g.state, "menu");
  EXPECT_EQ(g.menu_view().continue_level, 2);
  EXPECT_EQ(g.menu_view().stopped_level, 2);
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_NE(rows()[1].find(",stopped,"), std::string::npos);
  EXPECT_EQ(answers_of(rows()[1]), 7);

  key(SDLK_c);
  ASSERT_EQ(g.state, "playing");
  EXPECT_EQ(level().level, 2);
  EXPECT_EQ(level().question, 1);
  EXPECT_EQ(g.total_trials, 0);
  answers(3);
  EXPECT_EQ(g.total_trials, 3);
  key(SDLK_ESCAPE);
  ASSERT_EQ(rows().size(), 3u);
  EXPECT_EQ(answers_of(rows()[2]), 3) << "no answer is counted in two rows";
  EXPECT_EQ(g.menu_view().continue_level, 2);
}

TEST_F(ContinueTest, TheOfferFollowsWhereTheGameWasLeft) {
  struct Case {
    const char* what;
    int answers;
    bool leave_message_running;
    int offered;
  };
  const Case cases[] = {
      {"on a level's summary: the next level", 10, false, 3},
      {"in the last answer's message: that level", 10, true, 2},
      {"in the first level: nothing to continue", 3, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    key(SDLK_SPACE);
    if (c.leave_message_running) {
      answers(c.answers - 1);
      g.keyboard_focus_index = h.correct_index();
      key(SDLK_SPACE);
      ASSERT_EQ(g.state, "feedback");
    } else {
      answers(c.answers);
    }
    // A summary is left through the page's "메인으로" (the desktop's Escape
    // does nothing there; its window's close button ends the game the same).
    if (g.state == GameState::LevelComplete) {
      ASSERT_TRUE(g.page_action("menu"));
    } else {
      key(SDLK_ESCAPE);
    }
    ASSERT_EQ(g.state, "menu");
    EXPECT_EQ(g.menu_view().continue_level, c.offered);
    // The line says where it stopped even when there is nothing to go on with.
    EXPECT_EQ(g.menu_view().stopped_level, c.offered == 0 ? 1 : c.offered);
    // The page asks through its word; without an offer it moves nothing.
    EXPECT_EQ(g.page_action("continue"), c.offered > 0);
    if (g.state != GameState::Menu) key(SDLK_ESCAPE);
  }
}

TEST_F(ContinueTest, TheOfferGoesOnlyWithAnAnswerFromLevelOneOrAContinuedGamesEnd) {
  testing::window_at_game_size(g);
  offer(5);
  // A press on the menu beside its buttons starts a game from level 1; left
  // before an answer, it keeps the offer.
  h.push_click(20, g.screen->h - 20);
  h.frame();
  ASSERT_EQ(g.state, "playing");
  EXPECT_EQ(level().level, 1);
  key(SDLK_ESCAPE);
  EXPECT_EQ(g.menu_view().continue_level, 5);
  // The same after a continued game left before its first answer.
  key(SDLK_c);
  EXPECT_EQ(level().level, 5);
  key(SDLK_ESCAPE);
  EXPECT_EQ(g.menu_view().continue_level, 5);
  // A continued game's answers keep it (stopped there, it is offered again).
  key(SDLK_c);
  answers(2);
  EXPECT_EQ(continue_level(g.load_choices()), 5);
  key(SDLK_ESCAPE);
  // A game from level 1 drops it at its first answer.
  key(SDLK_SPACE);
  answers(1);
  EXPECT_EQ(continue_level(g.load_choices()), 0);
  EXPECT_EQ(g.load_choices().stopped_level, 0);
}

TEST_F(ContinueTest, AContinuedGameThatEndsCountsItsOwnAnswersAndClearsTheOffer) {
  offer(20);
  h.now = local_time(2025, 3, 14, 9, 10, 0);
  ASSERT_TRUE(g.page_action("continue"));
  EXPECT_EQ(level().level, 20);
  answers(5);
  ASSERT_EQ(g.state, "game_complete");
  EXPECT_EQ(g.total_trials, 5);
  EXPECT_EQ(g.total_score, 4);
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(r[1].find(",completed,"), std::string::npos);
  EXPECT_EQ(answers_of(r[1]), 5);
  key(SDLK_ESCAPE);
  EXPECT_EQ(g.menu_view().continue_level, 0);
  EXPECT_EQ(g.menu_view().stopped_level, 0);
  EXPECT_EQ(g.load_choices().decided_at, "2025-03-14T09:10:00");
}

TEST_F(ContinueTest, TheMenuDrawsTheButtonAboveTheAnswersAndTheLineBelowThem) {
  for (const auto& [w, hgt] : {std::pair{1440, 900}, std::pair{1100, 740}}) {
    const Rect button = menu_continue_button(w, hgt);
    const MenuButtons row = menu_buttons(w, hgt);
    EXPECT_LT(button.bottom(), 436) << w;
    EXPECT_GT(button.y, row.guide.bottom()) << w;
    EXPECT_GE(button.h, 56) << w;
    const Rect slow = menu_slow_button(w, hgt);
    EXPECT_LE(slow.right(), w);
    EXPECT_LT(slow.bottom(), 190 - FONT_SIZE_MEDIUM / 2) << "clear of the subtitle";
    EXPECT_GT(menu_last_game_center(w, hgt).y, 436 + FONT_SIZE_SMALL) << w;
    EXPECT_LT(menu_last_game_center(w, hgt).y, hgt - 170 - FONT_SIZE_MEDIUM) << w;
  }

  const Rect button = menu_continue_button(g.screen->w, g.screen->h);
  const Point line = menu_last_game_center(g.screen->w, g.screen->h);
  auto drawn = [&] {
    g.redraw_requested = true;
    g.render_frame();
    const testing::Ink ink = testing::find_color(g.screen, {0, line.y - 10, g.screen->w, 20}, testing::BLACK());
    return std::pair{testing::pixel_at(g.screen, button.x + 12, button.centery()), ink};
  };
  const auto [empty_fill, empty_ink] = drawn();
  EXPECT_EQ(empty_fill, testing::BACKGROUND());
  EXPECT_FALSE(empty_ink.found);
  offer(4);
  const auto [fill, ink] = drawn();
  EXPECT_EQ(fill, color("SOFT_BLUE"));
  ASSERT_TRUE(ink.found) << "the line on the last game";
  EXPECT_GT(ink.right - ink.left, g.screen->w / 2);
}

// ------------------------------------------------------------------ kept choices

TEST(PlayerChoices, ReadsOnlyWhatItRecognises) {
  struct Case {
    const char* text;
    PlayerChoices expected;
  };
  const Case cases[] = {
      {"", {}},
      {"preferences 1\nslow_answers on\nstopped_level 7\ndecided_at 2025-03-14T10:00:00\n"
       "decided_by 2025-03-14T09:40:00\n",
       {true, 7, "2025-03-14T10:00:00", "2025-03-14T09:40:00"}},
      {"preferences 1\r\nslow_answers on\r\n", {true, 0, "", ""}},
      // Another format, or none, is not read at all.
      {"preferences 2\nslow_answers on\n", {}},
      {"slow_answers on\n", {}},
      {"\xEF\xBB\xBFpreferences 1\nslow_answers on\n", {}},
      // Strange values are the defaults; strange lines are skipped.
      {"preferences 1\nslow_answers yes\nstopped_level 21\ndecided_at yesterday\ndecided_by 9:40\n", {}},
      {"preferences 1\nstopped_level -3\n", {}},
      {"preferences 1\nstopped_level 4x\n", {}},
      {"preferences 1\nwhatever\n\ncolour blue\nstopped_level 1\n", {false, 1, "", ""}},
      {"preferences 1\nslow_answers on\nslow_answers off\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_player_choices(c.text), c.expected) << c.text;
  const std::string huge = "preferences 1\nslow_answers on\n" + std::string(5000, '#');
  EXPECT_EQ(parse_player_choices(huge), PlayerChoices{});
  const PlayerChoices kept{true, 12, "2026-01-02T03:04:05", "2026-01-02T02:50:00"};
  EXPECT_EQ(parse_player_choices(format_player_choices(kept)), kept);
}

TEST(PlayerChoices, ARecoveredGameCountsWhenItEndedLaterOrMadeTheDecisionItself) {
  // The last decision: a game begun at 9:30 had its first answer at 10:00.
  const PlayerChoices decided{false, 0, "2025-03-14T10:00:00", "2025-03-14T09:30:00"};
  struct Case {
    const char* what;
    int level;
    const char* started;
    const char* ended;
    bool taken;
  };
  const Case cases[] = {
      {"another game that ended before", 9, "2025-03-14T08:00:00", "2025-03-14T09:59:59", false},
      {"another game that ended at the same second", 9, "2025-03-14T08:00:00", "2025-03-14T10:00:00", false},
      {"another game that ended after", 9, "2025-03-14T08:00:00", "2025-03-14T10:00:01", true},
      {"the deciding game, after the clock went back", 3, "2025-03-14T09:30:00", "2025-03-14T08:10:00", true},
      {"no level", 0, "2025-03-14T08:00:00", "2025-03-14T11:00:00", false},
      {"past the last level", 21, "2025-03-14T08:00:00", "2025-03-14T11:00:00", false},
      {"an end that is no time", 4, "2025-03-14T08:00:00", "soon", false},
  };
  for (const Case& c : cases) {
    PlayerChoices choices = decided;
    EXPECT_EQ(note_recovered_stop(choices, c.level, c.started, c.ended), c.taken) << c.what;
    const PlayerChoices expected = c.taken ? PlayerChoices{false, c.level, c.ended, c.started} : decided;
    EXPECT_EQ(choices, expected) << c.what;
  }
  PlayerChoices fresh;
  EXPECT_TRUE(note_recovered_stop(fresh, 1, "2025-03-14T10:00:00", "2025-03-14T10:00:01"));
  EXPECT_EQ(continue_level(fresh), 0) << "a game stopped in level 1 is started again";
}

TEST(PlayerChoices, TheFileStoreSurvivesAndFailsQuietly) {
  testing::ScratchDir dir("choices", testing::memory_temp_dir());
  const std::filesystem::path file = dir.path() / "folder" / choices_file_name("key");
  ChoiceStore store = file_choice_store(file);
  EXPECT_EQ(store.read(), "");
  store.write(format_player_choices({true, 3, "", ""}));
  EXPECT_EQ(parse_player_choices(file_choice_store(file).read()), (PlayerChoices{true, 3, "", ""}));
  // A folder where the file should be: nothing read, nothing thrown.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(parse_player_choices(store.read()), PlayerChoices{});
  store.write("preferences 1\n");
}

// ------------------------------------------------------------------ the journal's level

TEST(JournalLevel, IsKeptAndOlderJournalsReadWithout) {
  SessionJournal journal{"orvel_52_series_reasoning", {}, OpenSession{}};
  journal.open->started_at = local_time(2025, 3, 14, 10, 0, 0);
  journal.open->last_answer_at = local_time(2025, 3, 14, 10, 3, 0);
  journal.open->level = 3;
  const std::string text = format_journal(journal);
  EXPECT_NE(text.find("\nlevel 3\n"), std::string::npos);
  const auto read = parse_journal(text);
  ASSERT_TRUE(read && read->open);
  EXPECT_EQ(read->open->level, 3);

  std::string older = text;
  older.erase(older.find("level 3\n"), 8);
  const auto old_read = parse_journal(older);
  ASSERT_TRUE(old_read && old_read->open);
  EXPECT_EQ(old_read->open->level, 0);
  EXPECT_EQ(journal_rows(*old_read), journal_rows(*read)) << "the level changes no row";

  std::string bad = text;
  bad.replace(bad.find("level 3"), 7, "level x");
  EXPECT_FALSE(parse_journal(bad));
}

}  // namespace
}  // namespace mirel
