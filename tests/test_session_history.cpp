// Reading the session file back and the figures drawn from it, from
// hand-written files: headers, byte-order marks, line ends, broken rows,
// stopped and completed games, and the edges of the 7- and 30-day windows.
#include "case_table.h"
#include "game_harness.h"
#include "history_fixture.h"
#include "session_history.h"

#include <gtest/gtest.h>

#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <string>
#include <vector>

namespace mirel {
namespace {

using testing::local_time;
using testing::ScratchDir;

constexpr std::string_view GAME = "orvel_52_series_reasoning";

const std::string HEADER =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
    "hints_used,restarts,score\r\n";

// A row as the logger writes it.
std::string row(const std::string& status, const std::string& started, long long duration, long long right,
                long long wrong, const std::string& ended = "2025-03-14T23:59:59") {
  return "orvel_52_series_reasoning," + status + "," + started + "," + ended + "," + std::to_string(duration) +
         ",ko,0," + std::to_string(right) + "," + std::to_string(wrong) + ",0,0," + std::to_string(right) + "\r\n";
}

// `text` with every `dropped` character taken out (other line ends).
std::string without(char dropped, const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != dropped) out += c;
  }
  return out;
}

// started_at of each game, as text.
std::vector<std::string> starts(const SessionHistory& h) {
  std::vector<std::string> out;
  for (const SessionRecord& g : h.games) out.push_back(format_iso_local(g.started_at));
  return out;
}

TEST(SessionHistoryParse, FileShapesAndBrokenRows) {
  const std::string a = row("completed", "2025-03-10T09:00:00", 900, 93, 7);
  const std::string b = row("stopped", "2025-03-11T10:00:00", 120, 5, 2);
  const auto lf = [](const std::string& text) { return without('\r', text); };
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> starts;
    std::size_t skipped;
    std::size_t empty;
  };
  const std::vector<Case> cases = {
      {"empty file", "", {}, 0, 0},
      {"only a header", HEADER, {}, 0, 0},
      {"header and two rows", HEADER + a + b, {"2025-03-10T09:00:00", "2025-03-11T10:00:00"}, 0, 0},
      {"no header", a + b, {"2025-03-10T09:00:00", "2025-03-11T10:00:00"}, 0, 0},
      {"byte-order mark", "\xEF\xBB\xBF" + HEADER + a, {"2025-03-10T09:00:00"}, 0, 0},
      {"byte-order mark, no header", "\xEF\xBB\xBF" + a, {"2025-03-10T09:00:00"}, 0, 0},
      {"LF line ends", lf(HEADER + a + b), {"2025-03-10T09:00:00", "2025-03-11T10:00:00"}, 0, 0},
      {"last row without a line end",
       HEADER + a + b.substr(0, b.size() - 2),
       {"2025-03-10T09:00:00", "2025-03-11T10:00:00"},
       0,
       0},
      {"blank lines and a second header",
       HEADER + "\r\n" + a + "  \r\n" + HEADER + b,
       {"2025-03-10T09:00:00", "2025-03-11T10:00:00"},
       0,
       0},
      {"a game without answers is left out",
       HEADER + a + row("stopped", "2025-03-12T08:00:00", 3, 0, 0),
       {"2025-03-10T09:00:00"},
       0,
       1},
      {"quoted fields",
       "\"orvel_52_series_reasoning\",\"completed\",\"2025-03-10T09:00:00\",2025-03-10T09:15:00,900,\"ko\","
       "0,93,7,0,0,"
       "93\r\n",
       {"2025-03-10T09:00:00"},
       0,
       0},
      {"a space for the T",
       "orvel_52_series_reasoning,stopped,2025-03-10 09:00:00,2025-03-10 09:01:00,60,ko,0,1,0,0,0,1\n",
       {"2025-03-10T09:00:00"},
       0,
       0},
      {"broken rows are skipped and counted",
       HEADER +
           "orvel_52_series_reasoning,completed,2025-03-10T09:00:00,2025-03-10T09:15:00,900,ko,0,93,7,0,"
           "0\r\n"  // 11
           "orvel_52_series_reasoning,completed,2025-03-10T09:00:00,2025-03-10T09:15:00,900,ko,0,93,7,0,0,"
           "93,1\r\n"                                         // 13
           + row("paused", "2025-03-10T09:00:00", 9, 1, 1)    // unknown status
           + row("stopped", "2025-02-30T09:00:00", 9, 1, 1)   // no such day
           + row("stopped", "2025-03-10T24:00:00", 9, 1, 1)   // no such hour
           + row("stopped", "2025-03-10T9:00:00", 9, 1, 1)    // not zero-padded
           + row("stopped", "2025-03-10T09:00:00", 9, -1, 1)  // a negative count
           + "orvel_52_series_reasoning,stopped,2025-03-10T09:00:00,2025-03-10T09:01:00,60,ko,0,ten,1,0,0,"
             "1\r\n"  // not a number
           + "orvel_52_series_reasoning,stopped,2025-03-10T09:00:00,2025-03-10T09:01:00,6.5,ko,0,1,1,0,0,"
             "1\r\n"  // a fraction
           + "orvel_52_series_reasoning,\"stopped,2025-03-10T09:00:00,2025-03-10T09:01:00,60,ko,0,1,1,0,0,"
             "1\r\n"                                                                            // open quote
           + "orvel_52_series_reasoning,stopped,2025-03-10T09:00:00,bad,60,ko,0,1,1,0,0,1\r\n"  // bad end
           + "\x01\x02 garbage \xff\xfe\r\n" + b,
       {"2025-03-11T10:00:00"},
       12,
       0},
      {"a row cut short, the next on its line", HEADER + a.substr(0, 40) + "\r\n" + b, {"2025-03-11T10:00:00"}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionHistory h = parse_session_history(GAME, c.text);
    EXPECT_EQ(starts(h), c.starts);
    EXPECT_EQ(h.skipped_rows, c.skipped);
    EXPECT_EQ(h.empty_games, c.empty);
  }
}

TEST(SessionHistoryParse, FieldsOfARow) {
  const SessionHistory h = parse_session_history(
      GAME, HEADER +
                "orvel_52_series_reasoning,completed,2025-03-14T09:05:12,2025-03-14T09:21:47,995,ko,0,93,7,0,0,93\r\n" +
                "orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:02:41,-158,ko,0,5,2,0,0,5\r\n");
  ASSERT_EQ(h.games.size(), 2u);
  const SessionRecord& done = h.games[0];
  EXPECT_TRUE(done.completed);
  EXPECT_EQ(done.started_at, local_time(2025, 3, 14, 9, 5, 12));
  EXPECT_EQ(done.ended_at, local_time(2025, 3, 14, 9, 21, 47));
  EXPECT_EQ(done.duration_seconds, 995);
  EXPECT_EQ(done.minutes(), 17);  // 16.6 minutes, to the nearest
  EXPECT_EQ(done.correct, 93);
  EXPECT_EQ(done.wrong, 7);
  EXPECT_EQ(done.score, 93);
  EXPECT_EQ(done.answered(), 100);
  const SessionRecord& left = h.games[1];
  EXPECT_FALSE(left.completed);
  EXPECT_EQ(left.duration_seconds, 0) << "a negative duration reads as 0";
  EXPECT_EQ(left.answered(), 7);
}

TEST(SessionHistoryParse, OrderedByStartNotByPlaceInTheFile) {
  // A game recovered after a crash is appended after later games; games
  // that started in the same second keep their order in the file.
  const std::string text =
      HEADER + row("completed", "2025-03-12T09:00:00", 60, 80, 20) + row("stopped", "2025-03-10T09:00:00", 60, 1, 0) +
      row("completed", "2025-03-11T09:00:00", 60, 70, 30) + row("stopped", "2025-03-11T09:00:00", 60, 2, 0);
  const SessionHistory h = parse_session_history(GAME, text);
  EXPECT_EQ(starts(h), (std::vector<std::string>{"2025-03-10T09:00:00", "2025-03-11T09:00:00", "2025-03-11T09:00:00",
                                                 "2025-03-12T09:00:00"}));
  EXPECT_TRUE(h.games[1].completed);
  EXPECT_FALSE(h.games[2].completed);
}

TEST(SessionHistoryParse, RowsWaitingToBeWrittenCountOnce) {
  const std::string in_file = row("completed", "2025-03-10T09:00:00", 60, 90, 10);
  const std::string waiting = row("stopped", "2025-03-09T09:00:00", 60, 3, 1);
  struct Case {
    const char* what;
    std::vector<std::string> pending;
    std::vector<std::string> starts;
    std::size_t skipped;
  };
  const std::vector<Case> cases = {
      {"a waiting row joins in order of its start", {waiting}, {"2025-03-09T09:00:00", "2025-03-10T09:00:00"}, 0},
      {"a waiting row the file already holds", {in_file, waiting}, {"2025-03-09T09:00:00", "2025-03-10T09:00:00"}, 0},
      {"a broken waiting row is counted", {"not,a,row\r\n"}, {"2025-03-10T09:00:00"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionHistory h = parse_session_history(GAME, HEADER + in_file, c.pending);
    EXPECT_EQ(starts(h), c.starts);
    EXPECT_EQ(h.skipped_rows, c.skipped);
  }
  // With no file at all the waiting rows are the whole history.
  EXPECT_EQ(parse_session_history(GAME, "", std::vector<std::string>{waiting}).games.size(), 1u);
}

TEST(SessionHistoryParse, IsoLocalTimes) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"2025-03-14T09:05:12", true},
      {"2024-02-29T23:59:59", true},
      {"2025-02-29T00:00:00", false},
      {"2025-13-01T00:00:00", false},
      {"2025-00-10T00:00:00", false},
      {"2025-03-14T09:60:00", false},
      {"2025-03-14T09:05:60", false},
      {"2025-03-14T09:05:1", false},
      {"2025-03-14T09:05:12Z", false},
      {"2025/03/14T09:05:12", false},
      {"", false},
      {"2025-03-14X09:05:12", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_iso_local(c.text).has_value(), c.ok) << c.text;
  EXPECT_EQ(*parse_iso_local("2024-02-29T23:59:59"), local_time(2024, 2, 29, 23, 59, 59));
}

// The dates and times a spreadsheet writes back in place of the game's own:
// which a file taken in is reformatted for, and which are left as unknown.
TEST(SessionHistoryParse, SpreadsheetTimes) {
  struct Case {
    const char* text;
    bool spreadsheet;
  };
  const Case cases[] = {
      {"2025-03-14 09:05", true},
      {"2025/3/4 9:05:12", true},
      {"2025. 3. 14. 오후 2:05:00", true},
      {"2025-03-14 PM 2:05", true},
      {"3/14/2025 2:05 PM", true},
      {"14.03.2025 14:05", true},
      {"  2025-03-14 09:05  ", true},
      {"2025-03-14T09:05:12", false},  // the game's own form
      {"2025-03-14", false},
      {"2025-03-14 9:5", false},
      {"2025-03-14 123:05", false},
      {"2025-03-14 09:05:123", false},
      {"2025-03-14 09:05 XM", false},
      {"20250-3-14 09:05", false},
      {"3/14/25 09:05", false},
      {"2025-03-145 09:05", false},
      {"2025-03-1409:05", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_spreadsheet_time(c.text), c.spreadsheet) << c.text;
}

TEST(SessionHistoryRead, FromTheFileSystem) {
  ScratchDir dir("history");
  const auto file = dir.path() / "sessions.csv";
  EXPECT_TRUE(read_session_history(GAME, file).games.empty()) << "a missing file is an empty history";
  EXPECT_TRUE(read_session_history(GAME, dir.path()).games.empty()) << "a folder is no file";
  EXPECT_EQ(read_session_history(GAME, {}, std::vector<std::string>{row("stopped", "2025-03-09T09:00:00", 6, 1, 0)})
                .games.size(),
            1u)
      << "without a folder only the waiting rows";
  {
    std::ofstream out(file, std::ios::binary);
    out << HEADER << row("completed", "2025-03-10T09:00:00", 60, 90, 10) << "broken\r\n";
  }
  const SessionHistory h = read_session_history(GAME, file);
  EXPECT_EQ(h.games.size(), 1u);
  EXPECT_EQ(h.skipped_rows, 1u);
}

// ------------------------------------------------------------------ figures

using testing::history_of;
using testing::PlayedGame;

TEST(SessionHistorySummary, WindowsOfSevenAndThirtyCalendarDays) {
  // Now is Wednesday 2 April 2025, 08:00. The last 7 days are 27 March to
  // today, the last 30 days 4 March to today: across a month's end, and
  // counted by calendar day, not by the hour.
  const LocalDateTime now = local_time(2025, 4, 2, 8, 0, 0);
  const SessionHistory h = history_of({
      {true, local_time(2025, 3, 3, 23, 59, 59), 1000, 90, 10},  // 30 days before: outside both
      {false, local_time(2025, 3, 4, 0, 0, 0), 200, 4, 1},       // first day of the 30
      {true, local_time(2025, 3, 26, 23, 59, 0), 300, 80, 20},   // a day before the 7
      {false, local_time(2025, 3, 27, 0, 0, 1), 40, 1, 1},       // first day of the 7
      {true, local_time(2025, 3, 31, 22, 0, 0), 600, 70, 30},    // the month's last day
      {true, local_time(2025, 4, 2, 7, 59, 0), 60, 60, 40},      // today
  });
  const HistorySummary s = summarize_history(h, now);
  EXPECT_EQ(s.games, 6u);
  EXPECT_EQ(s.games_last_7_days, 3u);
  EXPECT_EQ(s.seconds_last_7_days, 40 + 600 + 60);
  EXPECT_EQ(s.games_last_30_days, 5u);
  EXPECT_EQ(s.seconds_last_30_days, 200 + 300 + 40 + 600 + 60);
}

TEST(SessionHistorySummary, AveragesAndBestFromCompletedGamesOnly) {
  const LocalDateTime now = local_time(2025, 3, 31, 12, 0, 0);
  // `n` completed games on consecutive days with the given scores, and a
  // stopped game with more right answers than any after each.
  const auto games = [](std::vector<long long> scores) {
    std::vector<PlayedGame> out;
    for (std::size_t i = 0; i < scores.size(); ++i) {
      const LocalDateTime day = local_time(2025, 3, static_cast<unsigned>(1 + i), 10, 0, 0);
      out.push_back({true, day, 900, scores[i], 100 - scores[i]});
      out.push_back({false, day + std::chrono::hours(1), 100, 99, 0});
    }
    return history_of(out);
  };
  struct Case {
    const char* what;
    std::vector<long long> scores;  // completed games, oldest first
    std::size_t recent_count;
    std::optional<double> recent;
    std::optional<double> earlier;
    std::optional<long long> best;
    int best_day;  // day of March of the best game
  };
  const std::vector<Case> cases = {
      {"none", {}, 0, std::nullopt, std::nullopt, std::nullopt, 0},
      {"one", {70}, 1, 70.0, std::nullopt, 70, 1},
      {"four", {60, 80, 70, 50}, 4, 65.0, std::nullopt, 80, 2},
      {"five", {60, 80, 70, 50, 90}, 5, 70.0, std::nullopt, 90, 5},
      {"nine", {10, 20, 30, 40, 50, 60, 70, 80, 90}, 5, 70.0, std::nullopt, 90, 9},
      {"ten", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 5, 80.0, 30.0, 100, 10},
      {"twelve; equal bests, the later one", {99, 20, 30, 40, 50, 99, 70, 80, 90, 10, 11, 12}, 5, 40.6, 57.8, 99, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HistorySummary s = summarize_history(games(c.scores), now);
    EXPECT_EQ(s.games, c.scores.size() * 2);
    EXPECT_EQ(s.completed_games, c.scores.size());
    EXPECT_EQ(s.recent_count, c.recent_count);
    ASSERT_EQ(s.recent_average.has_value(), c.recent.has_value());
    if (c.recent) {
      EXPECT_DOUBLE_EQ(*s.recent_average, *c.recent);
    }
    ASSERT_EQ(s.earlier_average.has_value(), c.earlier.has_value());
    if (c.earlier) {
      EXPECT_DOUBLE_EQ(*s.earlier_average, *c.earlier);
    }
    ASSERT_EQ(s.best.has_value(), c.best.has_value());
    if (c.best) {
      EXPECT_EQ(s.best->score, *c.best);
      EXPECT_TRUE(s.best->completed);
      EXPECT_EQ(s.best->started_at, local_time(2025, 3, static_cast<unsigned>(c.best_day), 10, 0, 0));
    }
  }
}

TEST(SessionHistorySummary, LastGames) {
  const SessionHistory h = history_of({{true, local_time(2025, 3, 1, 9, 0, 0), 1, 1, 0},
                                       {false, local_time(2025, 3, 2, 9, 0, 0), 1, 2, 0},
                                       {true, local_time(2025, 3, 3, 9, 0, 0), 1, 3, 0}});
  EXPECT_EQ(last_games(h, 12).size(), 3u);
  const auto two = last_games(h, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].correct, 2);
  EXPECT_EQ(two[1].correct, 3);
  EXPECT_TRUE(last_games(SessionHistory{}, 12).empty());
}

TEST(SessionHistoryParse, AHundredThousandRows) {
  // A long life of play, one row every two hours, with a broken line now
  // and then and the last rows out of order.
  std::string text = HEADER;
  text.reserve(100'000 * 110);
  const LocalDateTime first = local_time(2002, 1, 1, 8, 0, 0);
  for (int i = 0; i < 100'000; ++i) {
    const LocalDateTime start = first + std::chrono::hours(2 * i);
    const int right = i % 101;
    text += "orvel_52_series_reasoning," + std::string(i % 4 == 0 ? "stopped" : "completed") + "," +
            format_iso_local(start) + "," + format_iso_local(start + std::chrono::minutes(15)) + ",900,ko,0," +
            std::to_string(right) + "," + std::to_string(100 - right) + ",0,0," + std::to_string(right) + "\r\n";
    if (i % 10'000 == 0) text += "orvel_52_series_reasoning,completed,2025-01-01T00:00:00\r\n";
  }
  text += row("completed", "2002-01-01T07:00:00", 60, 50, 50);  // recovered late, played first
  const SessionHistory h = parse_session_history(GAME, text);
  ASSERT_EQ(h.games.size(), 100'001u);
  EXPECT_EQ(h.skipped_rows, 10u);
  EXPECT_EQ(format_iso_local(h.games.front().started_at), "2002-01-01T07:00:00");
  EXPECT_EQ(h.games.back().started_at, first + std::chrono::hours(2 * 99'999));
  const HistorySummary s = summarize_history(h, h.games.back().started_at);
  EXPECT_EQ(s.games_last_7_days, 6u * 12 + 8);  // 12 a day; the last day 00:00 to 14:00
  EXPECT_EQ(s.completed_games, 75'001u);
  EXPECT_EQ(s.best->score, 100);
}

// Rows no run of this game can have written: another game's, counts out of
// range, a score that is not the right answers, a language that is no code.
// Each is skipped and counted, never shown as a game.
TEST(SessionHistoryParse, HostileAndAbsurdRowsAreNotBelieved) {
  const std::string key = "orvel_52_series_reasoning";
  const std::string times = ",2025-03-10T09:00:00,2025-03-10T09:15:00,";
  // The twelve fields after the key and status, with one of them replaced.
  const auto game = [&](std::string duration, std::string language, std::string counts) {
    return key + ",completed" + times + duration + "," + language + "," + counts + "\r\n";
  };
  struct Case {
    const char* what;
    std::string line;
    bool believed;
  };
  const std::vector<Case> cases = {
      {"a row as written", game("900", "ko", "20,50,50,0,0,50"), true},
      {"another game's row", "INJECTED,completed" + times + "900,ko,0,50,50,0,0,50\r\n", false},
      {"a key that only begins like ours", key + "x,completed" + times + "900,ko,0,50,50,0,0,50\r\n", false},
      {"an absurd score", game("900", "ko", "0,50,0,0,0,999999999999999999"), false},
      {"more right answers than trials", game("900", "ko", "0,101,0,0,0,101"), false},
      {"more answers than trials", game("900", "ko", "0,60,41,0,0,60"), false},
      {"a score that is not the right answers", game("900", "ko", "0,50,50,0,0,49"), false},
      {"levels past the last", game("900", "ko", "101,50,50,0,0,50"), false},
      {"hints out of range", game("900", "ko", "0,50,50,101,0,50"), false},
      {"restarts out of range", game("900", "ko", "0,50,50,0,101,50"), false},
      {"an hour back across a clock change", game("-3600", "ko", "0,50,50,0,0,50"), true},
      {"hours back: the clock was set back during the game", game("-7192", "ko", "0,50,50,0,0,50"), true},
      {"a language with markup", game("900", "<script>alert(1)</script>", "0,50,50,0,0,50"), false},
      {"a language with a region", game("900", "en-US", "0,50,50,0,0,50"), true},
      {"a NUL byte in a field", game("900", std::string("k\0o", 3), "0,50,50,0,0,50"), false},
      {"an empty language", game("900", "", "0,50,50,0,0,50"), false},
      {"a comma in a quoted key", "\"orvel_52,series_reasoning\",completed" + times + "900,ko,0,50,50,0,0,50\r\n",
       false},
      {"a line of half a megabyte", std::string(500'001, 'x') + "\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionHistory h = parse_session_history(GAME, HEADER + c.line);
    EXPECT_EQ(h.games.size(), c.believed ? 1u : 0u);
    EXPECT_EQ(h.skipped_rows, c.believed ? 0u : 1u);
    std::string_view line = c.line;
    line.remove_suffix(2);
    EXPECT_EQ(is_session_row(line, GAME), c.believed);
  }
}

// The rules every row is held to, as a table of cases that the page's record
// store is tested against too: both must give each row the same verdict.
TEST(SessionRowRules, TheSharedTableOfRowsAndVerdicts) {
  const std::vector<testing::TableCase> cases = testing::read_case_table("session_rows.txt");
  for (const testing::TableCase& c : cases) {
    ASSERT_TRUE(c.verdict == "yes" || c.verdict == "no") << "line " << c.line << ": " << c.verdict;
    EXPECT_EQ(is_session_row(c.text, GAME), c.verdict == "yes") << "line " << c.line << ": " << c.text;
    // The reader counts the row as a game exactly when it believes it.
    const SessionHistory h = parse_session_history(GAME, HEADER + c.text + "\r\n");
    EXPECT_EQ(h.games.size() + h.empty_games, c.verdict == "yes" ? 1u : 0u) << "line " << c.line;
  }
  EXPECT_GE(cases.size(), 50u) << "the table was not read whole";
}

TEST(SessionHistorySummary, LongAndNegativeGamesInTheTotals) {
  // Ten games left open for a year, one that crossed a clock change and one
  // whose clock was set back hours: a day at most each, nothing negative.
  // A row that says more than a year is no game at all.
  std::string text = HEADER;
  for (int i = 0; i < 10; ++i) text += row("stopped", "2025-03-14T09:00:00", MAX_GAME_SECONDS, 1, 0);
  text += row("completed", "2025-03-14T10:00:00", -3000, 90, 10);
  text += row("stopped", "2025-03-14T11:00:00", -7192, 2, 0, "2025-03-14T09:02:00");
  text += row("stopped", "2025-03-14T09:00:00", 999'999'999'999'999'999LL, 1, 0);
  const SessionHistory h = parse_session_history(GAME, text);
  ASSERT_EQ(h.games.size(), 12u);
  EXPECT_EQ(h.skipped_rows, 1u);
  EXPECT_EQ(h.games.back().duration_seconds, 0);
  const HistorySummary s = summarize_history(h, local_time(2025, 3, 14, 12, 0, 0));
  EXPECT_EQ(s.seconds_last_7_days, 10 * MAX_COUNTED_SECONDS);
  EXPECT_EQ(s.seconds_last_30_days, 10 * MAX_COUNTED_SECONDS);
}

TEST(SessionHistoryParse, LoneCarriageReturnsEndLines) {
  const std::string a = row("completed", "2025-03-10T09:00:00", 900, 93, 7);
  const std::string b = row("stopped", "2025-03-11T10:00:00", 120, 5, 2);
  const auto cr_only = [](const std::string& text) { return without('\n', text); };
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"CR only", cr_only(HEADER + a + b)},
      {"CR only, then a CR LF row appended", cr_only(HEADER + a) + b},
      {"CR only, the last row's LF added", cr_only(HEADER + a + b) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionHistory h = parse_session_history(GAME, c.text);
    EXPECT_EQ(starts(h), (std::vector<std::string>{"2025-03-10T09:00:00", "2025-03-11T10:00:00"}));
    EXPECT_EQ(h.skipped_rows, 0u);
  }
}

TEST(SessionHistorySummary, GamesDatedAfterTodayStandApart) {
  // A device whose clock ran ahead wrote nine games in 2099.
  std::string text = HEADER + row("completed", "2025-03-14T09:00:00", 600, 60, 40);
  for (int i = 0; i < 9; ++i) text += row("completed", "2099-01-0" + std::to_string(i + 1) + "T09:00:00", 600, 99, 1);
  text += row("stopped", "2025-03-15T00:00:00", 60, 1, 0);  // tomorrow is the future too
  const SessionHistory h = parse_session_history(GAME, text);
  const LocalDateTime now = local_time(2025, 3, 14, 23, 59, 59);
  EXPECT_EQ(games_until(h, now).size(), 1u);
  EXPECT_EQ(games_after(h, now).size(), 10u);
  const HistorySummary s = summarize_history(h, now);
  EXPECT_EQ(s.games, 1u);
  EXPECT_EQ(s.games_last_7_days, 1u);
  EXPECT_EQ(s.future_games, 10u);
  ASSERT_TRUE(s.best.has_value());
  EXPECT_EQ(s.best->score, 60);
}

#ifndef _WIN32
// What sits at the file's path must not stop the game: a FIFO nobody writes
// to (opening it for reading would wait for a writer), a file of 40 GB
// (only its end is read), a folder.
TEST(SessionHistoryRead, NeverBlocksAndNeverReadsWithoutACap) {
  ScratchDir dir("history-hostile");
  const auto fifo = dir.path() / "fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> waiting{row("stopped", "2025-03-09T09:00:00", 6, 1, 0)};
  const SessionHistory from_fifo = read_session_history(GAME, fifo, waiting);
  EXPECT_EQ(from_fifo.games.size(), 1u) << "a FIFO reads as an empty file; the waiting rows still count";

  const auto huge = dir.path() / "huge.csv";
  const std::string last = row("completed", "2025-03-10T09:00:00", 60, 90, 10);
  {
    std::ofstream out(huge, std::ios::binary);
    out << HEADER;
  }
  constexpr off_t kSize = off_t{40} << 30;
  ASSERT_EQ(::truncate(huge.c_str(), kSize), 0);
  {
    std::ofstream out(huge, std::ios::binary | std::ios::app);
    out << "\r\n" << last;
  }
  const SessionHistory from_huge = read_session_history(GAME, huge);
  EXPECT_EQ(from_huge.games.size(), 1u);
  EXPECT_GT(from_huge.unread_bytes, static_cast<std::uintmax_t>(kSize - MAX_HISTORY_BYTES));
  EXPECT_EQ(from_huge.skipped_rows, 0u) << "the line the cut falls in is not read";

  // A small cap: reading starts at the first whole line inside it.
  const auto small = dir.path() / "small.csv";
  const std::string a = row("completed", "2025-03-10T09:00:00", 60, 90, 10);
  const std::string b = row("completed", "2025-03-11T09:00:00", 60, 80, 20);
  {
    std::ofstream out(small, std::ios::binary);
    out << HEADER << a << b;
  }
  const SessionHistory tail = read_session_history(GAME, small, {}, b.size() + 5);
  EXPECT_EQ(starts(tail), (std::vector<std::string>{"2025-03-11T09:00:00"}));
  EXPECT_EQ(tail.skipped_rows, 0u);
  EXPECT_EQ(tail.unread_bytes, HEADER.size() + a.size());
  const SessionHistory exact = read_session_history(GAME, small, {}, b.size());
  EXPECT_EQ(starts(exact), (std::vector<std::string>{"2025-03-11T09:00:00"}));
}
#endif

}  // namespace
}  // namespace mirel
