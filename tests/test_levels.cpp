// Trial generation and the level manager, checked with seeded engines over
// many draws (the game itself never seeds).
#include "levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace mirel {
namespace {

// Digits only, so an empty string, a minus sign or a Korean word all fail. The level tests rely on
// this to tell number answers from words: "11" passes, "11월" does not.
bool is_number(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every trial must be answerable: the answer sits at correct_index exactly once
// and no option repeats.
void expect_well_formed(const Trial& t) {
  // A failed ASSERT here returns from this helper only, and the calling test carries on. These
  // four bounds come first because the lookup of the answer below would otherwise index outside
  // the options.
  ASSERT_GE(t.options.size(), 3u);
  ASSERT_LE(t.options.size(), 4u);
  ASSERT_GE(t.correct_index, 0);
  ASSERT_LT(t.correct_index, static_cast<int>(t.options.size()));
  EXPECT_EQ(t.options[static_cast<std::size_t>(t.correct_index)], t.answer);
  // A set drops duplicates, so its size equals the option count only when every option differs.
  // Together with the check above, this means the answer appears once, at correct_index.
  EXPECT_EQ(std::set<std::string>(t.options.begin(), t.options.end()).size(), t.options.size());
  EXPECT_EQ(t.shown.size(), 4u);
  EXPECT_TRUE(t.image.empty());
  EXPECT_TRUE(t.study_text.empty());
  EXPECT_TRUE(t.option_images.empty());
}

// The cases take the first and last index of the rows 0 to 6 and 7 to 13, then the row from 14 on.
// Index 25 lies beyond 19, which the LastLevel test treats as the last level, and it must still
// get the final row.
TEST(LevelConfig, RowBoundaries) {
  struct Case {
    int index;
    std::vector<std::string> kinds;
    std::vector<int> steps;
  };
  const std::vector<std::string> early = {"number_add", "weekday", "season"};
  const std::vector<std::string> middle = {"number_add", "weekday", "season", "month"};
  const std::vector<std::string> late = {"number_add", "number_sub", "weekday", "month"};
  for (const Case& c : std::vector<Case>{{0, early, {1}},
                                         {6, early, {1}},
                                         {7, middle, {1, 2}},
                                         {13, middle, {1, 2}},
                                         {14, late, {2, 3}},
                                         {19, late, {2, 3}},
                                         {25, late, {2, 3}}}) {
    const LevelConfig config = get_level_config(c.index);
    EXPECT_EQ(config.kinds, c.kinds) << c.index;
    EXPECT_EQ(config.steps, c.steps) << c.index;
  }
}

// The worked examples: the engine is searched for the draw of `start` that
// the example names, then the whole trial is compared.
TEST(Generators, WorkedExamples) {
  struct Case {
    std::string name;
    std::function<Trial(RandomEngine&)> make;
    std::string first_shown;
    std::string prompt;
    std::string answer;
    // A set, because the options may come in any order; only which wrong answers are offered
    // matters. In the number examples they are one step either side of the answer and the answer
    // plus one: 18 with step 3 gives 21, 15 and 19. With step 1 two of these coincide, so 11 has
    // only 12 and 10.
    std::set<std::string> wrong;
    std::string review;  // the line the level summary shows for it
  };
  const std::vector<Case> cases = {
      {"weekday step 2",
       [](RandomEngine& r) { return _cycle_trial(WEEKDAYS, 2, r); },
       "월요일",
       "월요일 , 수요일 , 금요일 , 일요일 , ?",
       "화요일",
       {"수요일", "월요일", "목요일"},
       "월요일, 수요일, 금요일, 일요일 → 화요일: 요일이 이틀씩 넘어갑니다"},
      {"month step 3",
       [](RandomEngine& r) { return _cycle_trial(MONTHS, 3, r); },
       "11월",
       "11월 , 2월 , 5월 , 8월 , ?",
       "11월",
       {"12월", "10월", "1월"},
       "11월, 2월, 5월, 8월 → 11월: 석 달씩 넘어갑니다"},
      {"season",
       [](RandomEngine& r) { return _cycle_trial(SEASONS, 1, r); },
       "가을",
       "가을 , 겨울 , 봄 , 여름 , ?",
       "가을",
       {"겨울", "여름", "봄"},
       "가을, 겨울, 봄, 여름 → 가을: 계절이 하나씩 넘어갑니다"},
      {"count down step 3",
       [](RandomEngine& r) { return _number_trial(3, false, r); },
       "30",
       "30 , 27 , 24 , 21 , ?",
       "18",
       {"21", "15", "19"},
       "30, 27, 24, 21 → 18: 3씩 작아집니다"},
      {"count down step 2 raised",
       [](RandomEngine& r) { return _number_trial(2, false, r); },
       "11",
       "11 , 9 , 7 , 5 , ?",
       "3",
       {"5", "1", "4"},
       "11, 9, 7, 5 → 3: 2씩 작아집니다"},
      {"count up step 1",
       [](RandomEngine& r) { return _number_trial(1, true, r); },
       "7",
       "7 , 8 , 9 , 10 , ?",
       "11",
       {"12", "10"},
       "7, 8, 9, 10 → 11: 1씩 커집니다"},
  };
  for (const Case& c : cases) {
    bool seen = false;
    // Each seed gets a fresh engine and one trial, and the search ends at the first trial that
    // starts as the example does. A start that 2000 seeds never draw leaves `seen` false and fails
    // the case, so an example cannot be skipped silently.
    for (unsigned seed = 0; seed < 2000 && !seen; ++seed) {
      RandomEngine rng(seed);
      const Trial t = c.make(rng);
      if (item_text(t.shown[0]) != c.first_shown) continue;
      seen = true;
      EXPECT_EQ(t.prompt, c.prompt) << c.name;
      EXPECT_EQ(t.answer, c.answer) << c.name;
      std::set<std::string> wrong(t.options.begin(), t.options.end());
      // With the answer erased, only the wrong options remain to compare with the example.
      wrong.erase(t.answer);
      EXPECT_EQ(wrong, c.wrong) << c.name;
      EXPECT_EQ(review_line(t), c.review) << c.name;
      expect_well_formed(t);
    }
    EXPECT_TRUE(seen) << c.name << ": no seed drew the example's start";
  }
}

// Other tests read shown numbers with std::get<int>, which throws if the item holds a string, so
// number items must stay ints.
TEST(Generators, NumberTrialsKeepNumbersAsNumbers) {
  RandomEngine rng(3);
  const Trial t = _number_trial(2, true, rng);
  for (const SeriesItem& item : t.shown) EXPECT_TRUE(std::holds_alternative<int>(item));
}

// The ranges of answers and options for every number series the level table uses.
TEST(Generators, NumberRangesAndCounts) {
  struct Case {
    int step;
    bool increasing;
    int min_answer, max_answer, min_option, max_option;
    std::size_t option_count;
  };
  // The limits follow from the start. Counting up, starts run from 2 to 40 and the answer lies
  // four steps on: step 3 gives answers 14 to 52, and options one step further out, 11 to 55.
  // Counting down by 3, starts run from 16 to 40, so answers are 4 to 28 and options 1 to 31.
  for (const Case& c : std::vector<Case>{{1, true, 6, 44, 5, 45, 3},
                                         {2, true, 10, 48, 8, 50, 4},
                                         {3, true, 14, 52, 11, 55, 4},
                                         {2, false, 3, 32, 1, 34, 4},
                                         {3, false, 4, 28, 1, 31, 4}}) {
    // The bool adds 0 or 1, so each case has its own fixed seed, such as 21 for step 2 up and 20
    // for step 2 down, and a failure can be repeated.
    RandomEngine rng(static_cast<unsigned>(c.step * 10 + c.increasing));
    // These initial values lie outside every expected range, so the first draw replaces them.
    int lo_a = 1000, hi_a = -1000, lo_o = 1000, hi_o = -1000;
    std::set<int> raised_starts;
    // The limits are later compared for equality, so the draws must reach both ends of the range.
    // 4000 draws are plenty for the at most 39 different answers a case allows.
    for (int i = 0; i < 4000; ++i) {
      const Trial t = _number_trial(c.step, c.increasing, rng);
      expect_well_formed(t);
      ASSERT_EQ(t.options.size(), c.option_count);
      const int answer = std::stoi(t.answer);
      lo_a = std::min(lo_a, answer);
      hi_a = std::max(hi_a, answer);
      for (const std::string& o : t.options) {
        // Checked before std::stoi, which throws on text without a number. It also rejects a
        // negative option, since a minus sign is not a digit.
        ASSERT_TRUE(is_number(o)) << o;
        lo_o = std::min(lo_o, std::stoi(o));
        hi_o = std::max(hi_o, std::stoi(o));
      }
      // One wrong option always repeats the last shown number.
      const std::string last = item_text(t.shown[3]);
      EXPECT_NE(std::find(t.options.begin(), t.options.end(), last), t.options.end());
      if (!c.increasing) raised_starts.insert(std::get<int>(t.shown[0]));
    }
    // The message prints step and direction side by side: "21" is step 2 counting up, "20" step 2
    // counting down.
    EXPECT_EQ(lo_a, c.min_answer) << c.step << c.increasing;
    EXPECT_EQ(hi_a, c.max_answer) << c.step << c.increasing;
    EXPECT_EQ(lo_o, c.min_option) << c.step << c.increasing;
    EXPECT_EQ(hi_o, c.max_option) << c.step << c.increasing;
    if (!c.increasing) {
      // The set is ordered, so begin() is the lowest start drawn: 11 for step 2 and 16 for step 3.
      // That keeps every option positive, since 16 leads to the answer 4 and its lowest option 1.
      EXPECT_EQ(*raised_starts.begin(), c.step * 5 + 1);
    }
  }
}

TEST(Generators, CycleTrialsOfferFourOptionsAndWrap) {
  RandomEngine rng(11);
  for (const auto* pool : {&WEEKDAYS, &SEASONS, &MONTHS}) {
    for (int step : {1, 2, 3}) {
      for (int i = 0; i < 300; ++i) {
        const Trial t = _cycle_trial(*pool, step, rng);
        expect_well_formed(t);
        EXPECT_EQ(t.options.size(), 4u);
        // Consecutive shown items are `step` apart in the cycle.
        const auto pos = [&](const std::string& s) {
          // A word missing from the pool gets the position pool->size(). The left side of the
          // comparisons below is a remainder and stays under that, so an unknown word on the right
          // cannot match.
          return static_cast<int>(std::find(pool->begin(), pool->end(), s) - pool->begin());
        };
        const int n = static_cast<int>(pool->size());
        for (int k = 1; k < 4; ++k) {
          // The remainder carries the series past the end of the list: among 12 months, position
          // 10 plus step 3 is 13, which wraps to position 1.
          EXPECT_EQ((pos(item_text(t.shown[k - 1])) + step) % n, pos(item_text(t.shown[k])));
        }
        EXPECT_EQ((pos(item_text(t.shown[3])) + step) % n, pos(t.answer));
      }
    }
  }
}

TEST(LevelManager, LevelContentFollowsTheTable) {
  LevelManager lm{RandomEngine(5)};
  // Kinds and steps are drawn at random, so each level is built 60 times from one running engine
  // to cover its possible mixes.
  for (int round = 0; round < 60; ++round) {
    for (int level = 0; level < TOTAL_LEVELS; ++level) {
      lm.start_level(level);
      ASSERT_EQ(lm.trials.size(), 5u);
      for (const Trial& t : lm.trials) {
        expect_well_formed(t);
        const bool numeric = is_number(t.answer);
        const bool month = std::find(MONTHS.begin(), MONTHS.end(), t.answer) != MONTHS.end();
        const bool season = std::find(SEASONS.begin(), SEASONS.end(), t.answer) != SEASONS.end();
        // `numeric` must be tested first: std::get<int> throws on the strings of a word series.
        const bool down = numeric && std::get<int>(t.shown[1]) < std::get<int>(t.shown[0]);
        if (level <= 6) {
          EXPECT_FALSE(month);
          EXPECT_FALSE(down);
          // Numbers in these levels rise by 1, which leaves only two different wrong options,
          // hence three in all. Word series still offer four.
          EXPECT_EQ(t.options.size(), numeric ? 3u : 4u);
          if (numeric) {
            EXPECT_EQ(std::get<int>(t.shown[1]) - std::get<int>(t.shown[0]), 1);
          }
        } else if (level <= 13) {
          EXPECT_FALSE(down);
          if (season) {
            // Four steps of one through four seasons come back to the start, so the answer is the
            // first season shown.
            EXPECT_EQ(item_text(t.shown[0]), t.answer);
          }  // always step 1
        } else {
          EXPECT_FALSE(season);
          // Steps are 2 or 3 from here on, so number trials no longer lose an option to a
          // duplicate.
          EXPECT_EQ(t.options.size(), 4u);
        }
      }
    }
  }
}

// The rule a trial records is the one its series follows, and the word
// table says it for every kind and step that any level builds; every entry
// of the table is reached, and each says something of its own.
TEST(RuleWords, EveryTrialOfEveryLevelHasItsRuleInWords) {
  const auto list_of = [](SeriesKind kind) -> const std::vector<std::string>& {
    // Number series never get here; the caller handles them in its own branch, so the last choice
    // stands for weekdays.
    return kind == SeriesKind::Month ? MONTHS : kind == SeriesKind::Season ? SEASONS : WEEKDAYS;
  };
  std::set<std::pair<SeriesKind, int>> built;
  LevelManager lm{RandomEngine(17)};
  for (int round = 0; round < 40; ++round) {
    for (int level = 0; level < TOTAL_LEVELS; ++level) {
      lm.start_level(level);
      for (const Trial& t : lm.trials) {
        const std::string where = "level " + std::to_string(level + 1) + ": " + t.prompt;
        built.insert({t.kind, t.step});
        EXPECT_FALSE(rule_words(t.kind, t.step).empty()) << where << " (step " << t.step << ")";
        // A copy, so that the answer can be appended as the fifth item and one loop can check all
        // four gaps.
        std::vector<SeriesItem> series = t.shown;
        if (t.kind == SeriesKind::Number) {
          series.emplace_back(std::stoi(t.answer));
          for (std::size_t i = 1; i < series.size(); ++i) {
            // The step is signed: a series counting down, such as 30, 27, 24, records -3.
            ASSERT_EQ(std::get<int>(series[i]) - std::get<int>(series[i - 1]), t.step) << where;
          }
        } else {
          const std::vector<std::string>& list = list_of(t.kind);
          const int n = static_cast<int>(list.size());
          const auto pos = [&](const SeriesItem& item) {
            return static_cast<int>(std::find(list.begin(), list.end(), item_text(item)) - list.begin());
          };
          series.emplace_back(t.answer);
          for (std::size_t i = 1; i < series.size(); ++i) {
            ASSERT_LT(pos(series[i]), n) << where << ": not a word of its kind's list";
            ASSERT_EQ((pos(series[i - 1]) + t.step) % n, pos(series[i])) << where;
          }
        }
      }
    }
  }
  std::set<std::pair<SeriesKind, int>> in_table;
  std::set<std::string> words;
  for (const RuleWords& entry : RULE_WORDS) {
    in_table.insert({entry.kind, entry.step});
    words.insert(entry.words);
  }
  // Equality works both ways: a pair built without a table entry fails, and so does an entry no
  // trial used. The 40 rounds above must therefore draw every kind and step at least once.
  EXPECT_EQ(in_table, built) << "table entries no level builds";
  // The set merges repeated pairs, so a smaller size than the table's reveals a duplicate entry.
  EXPECT_EQ(in_table.size(), RULE_WORDS.size()) << "a kind and step twice in the table";
  EXPECT_EQ(words.size(), RULE_WORDS.size()) << "two rules with the same words";
  // A rule the table does not know leaves the review with the series alone.
  EXPECT_EQ(rule_words(SeriesKind::Number, 7), "");
  EXPECT_EQ(review_line(Trial({SeriesItem{1}, SeriesItem{8}, SeriesItem{15}, SeriesItem{22}}, "29", {"29", "30"},
                              SeriesKind::Number, 7)),
            "1, 8, 15, 22 → 29");
}

// Players read a series shown twice in a row as a fault of the game: over
// many seeded games no trial repeats the one before it, and a seed still
// fixes every level.
TEST(LevelManager, NoSeriesTwiceInARow) {
  for (unsigned seed = 0; seed < 40; ++seed) {
    LevelManager lm{RandomEngine(seed)};
    // Both managers must get the same start_level calls in the same order, because each call draws
    // from an engine whose state carries over to the next level.
    LevelManager same{RandomEngine(seed)};
    for (int level = 0; level < TOTAL_LEVELS; ++level) {
      lm.start_level(level);
      same.start_level(level);
      ASSERT_EQ(lm.trials.size(), 5u);
      for (std::size_t i = 0; i < lm.trials.size(); ++i) {
        const std::string where = "seed " + std::to_string(seed) + ", level " + std::to_string(level + 1) + ", trial " +
                                  std::to_string(i + 1);
        // The first trial of a level has no predecessor in lm.trials.
        if (i > 0) {
          EXPECT_NE(lm.trials[i].prompt, lm.trials[i - 1].prompt) << where << " repeats the one before";
        }
        EXPECT_EQ(lm.trials[i].prompt, same.trials[i].prompt) << where;
        // Vectors compare in order, so the seed must also fix where each option is placed.
        EXPECT_EQ(lm.trials[i].options, same.trials[i].options) << where;
      }
    }
  }
}

TEST(LevelManager, ProgressionAndScoring) {
  LevelManager lm{RandomEngine(9)};
  EXPECT_EQ(lm.get_current_trial(), nullptr);
  lm.start_level(3);
  // The fields are the level counted from 1, the trial counted from 1, the number of trials and
  // the score; index 3 therefore reads as level 4.
  EXPECT_EQ(lm.get_level_info(), (LevelInfo{4, 1, 5, 0}));

  const Trial* t = lm.get_current_trial();
  ASSERT_NE(t, nullptr);
  const int right = t->correct_index;
  // The next option, wrapping at the end: 3 of 4 becomes 0. With at least three options it is
  // never the right one.
  const int wrong = (right + 1) % static_cast<int>(t->options.size());
  EXPECT_FALSE(lm.check_answer(wrong));
  // Indexes outside the options count as wrong answers and leave the score alone.
  EXPECT_FALSE(lm.check_answer(-1));
  EXPECT_FALSE(lm.check_answer(99));
  EXPECT_EQ(lm.score, 0);
  EXPECT_TRUE(lm.check_answer(right));
  EXPECT_TRUE(lm.check_answer(right));  // no guard against a second call
  EXPECT_EQ(lm.score, 2);

  // Four moves lead from the first trial to the fifth; the next call returns false to say the
  // level is over.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(lm.next_trial());
  const Trial* last = lm.get_current_trial();
  EXPECT_FALSE(lm.next_trial());
  EXPECT_EQ(lm.get_current_trial(), last);  // stays on the fifth trial
  // The trial number still goes on to 6 of 5 after the last trial, although get_current_trial
  // keeps returning the fifth.
  EXPECT_EQ(lm.get_level_info(), (LevelInfo{4, 6, 5, 2}));

  lm.next_level();
  EXPECT_EQ(lm.current_level, 4);
  lm.start_level(lm.current_level);
  // Starting the next level leaves the trial number at 1 and the score at 0, so the 2 points do
  // not carry over.
  EXPECT_EQ(lm.get_level_info(), (LevelInfo{5, 1, 5, 0}));
}

TEST(LevelManager, LastLevel) {
  LevelManager lm{RandomEngine(1)};
  // Set directly, with no level started: is_last_level depends on the index alone. Levels count
  // from 0, so 18 is the last but one and next_level moves to 19.
  lm.current_level = 18;
  EXPECT_FALSE(lm.is_last_level());
  lm.next_level();
  EXPECT_TRUE(lm.is_last_level());
  EXPECT_TRUE(lm.study_screens().empty());
}

}  // namespace
}  // namespace mirel
