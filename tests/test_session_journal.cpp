// The journal of the open game: its record format, the rows a journal left
// behind stands for, how the logger keeps it while a game is open, and how a
// later logger recovers the journals of programs that ended (and leaves
// those of live programs alone). A logger destroyed with a game open stands
// for a program killed mid-game: either way its lock goes and its journal
// stays.
#include "game_harness.h"
#include "session_history.h"
#include "session_journal.h"
#include "session_support.h"
#include "shared_session_logger.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mirel::LocalDateTime;
using mirel::SessionJournal;
using mirel::SessionLogger;
using mirel::testing::clock_of;
using mirel::testing::local_time;
using mirel::testing::locked_by_another;
using mirel::testing::read_file;
using mirel::testing::ScratchDir;

namespace {

const std::string& KEY = mirel::testing::SESSION_KEY;
const std::string& HEADER = mirel::testing::SESSION_HEADER;

LocalDateTime at(int h, int mi, int s, int us = 0) { return local_time(2025, 3, 14, h, mi, s, us); }

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Answers as the controller counts them: right answers first, each followed
// by the journal write.
void answer(SessionLogger& logger, int correct, int wrong) {
  int score = static_cast<int>(logger.metrics["score"]);
  for (int i = 0; i < correct + wrong; ++i) {
    const bool right = i < correct;
    logger.increment(right ? "correct_actions" : "wrong_actions");
    if (right) ++score;
    logger.set_metric("score", score);
    logger.note_answer();
  }
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// ---------------------------------------------------------------------------
// The record

SessionJournal sample_journal() {
  SessionJournal journal;
  journal.game_key = KEY;
  journal.rows = {mirel::csv_row({KEY, "completed", "2025-03-14T09:00:00", "2025-03-14T09:10:00", "600", "ko", "0",
                                  "93", "7", "0", "0", "93"}),
                  // Fields this game never writes, but a row may hold.
                  mirel::csv_row({"a b", "say \"hi\"", "cr\r\nlf", "back\\slash", ""})};
  journal.open = mirel::OpenSession{at(10, 0, 3),
                                    at(10, 2, 41, 600000),
                                    {{"correct_actions", 5}, {"wrong_actions", 2}, {"score", 5}},
                                    "ko",
                                    std::chrono::microseconds{158'600'000}};
  return journal;
}

TEST(JournalRecord, ReadsBackWhatItWrote) {
  const SessionJournal journal = sample_journal();
  const std::string text = mirel::format_journal(journal);
  const auto back = mirel::parse_journal(text);
  ASSERT_TRUE(back.has_value()) << text;
  EXPECT_EQ(back->game_key, journal.game_key);
  EXPECT_EQ(back->rows, journal.rows);
  ASSERT_TRUE(back->open.has_value());
  EXPECT_EQ(back->open->started_at, journal.open->started_at);
  EXPECT_EQ(back->open->last_answer_at, journal.open->last_answer_at);
  EXPECT_EQ(back->open->metrics, journal.open->metrics);
  EXPECT_EQ(back->open->language, "ko");
  EXPECT_EQ(back->open->answered_after, journal.open->answered_after);

  // Nothing open, nothing answered yet.
  SessionJournal idle{KEY, {}, mirel::OpenSession{at(9, 0, 0), std::nullopt, {}, "ko", std::nullopt}};
  const auto idle_back = mirel::parse_journal(mirel::format_journal(idle));
  ASSERT_TRUE(idle_back.has_value());
  EXPECT_TRUE(idle_back->rows.empty());
  EXPECT_FALSE(idle_back->open->last_answer_at.has_value());
}

// A journal cut off anywhere (a torn copy, a full disk) is no journal.
TEST(JournalRecord, EveryCutOffOrDamagedTextIsRefused) {
  const std::string text = mirel::format_journal(sample_journal());
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(mirel::parse_journal(text.substr(0, length)).has_value()) << "first " << length << " bytes";
  }
  const std::string good_start = "mirel-session-journal 1\ngame " + KEY + "\n";
  const struct {
    const char* name;
    std::string text;
  } damaged[] = {
      {"another format version", "mirel-session-journal 2\ngame " + KEY + "\nend\n"},
      {"no game named", "mirel-session-journal 1\nrow x\nend\n"},
      {"unknown escape", good_start + "row a\\qb\nend\n"},
      {"start not a number", good_start + "open 12x\nend\n"},
      {"count not a number", good_start + "open 1\nmetric score five\nend\n"},
      {"count outside an open game", good_start + "metric score 5\nend\n"},
      {"answer outside an open game", good_start + "answered 5\nend\n"},
      {"steady span outside an open game", good_start + "elapsed 5\nend\n"},
      {"negative steady span", good_start + "open 1\nelapsed -5\nend\n"},
      {"steady span not a number", good_start + "open 1\nelapsed 5s\nend\n"},
  };
  for (const auto& d : damaged) EXPECT_FALSE(mirel::parse_journal(d.text).has_value()) << d.name;
  // A later version may add lines of its own kind.
  EXPECT_TRUE(mirel::parse_journal(good_start + "mood calm\nend\n").has_value());
}

TEST(JournalRecord, StandsForItsWaitingRowsThenItsGameStoppedAtTheLastAnswer) {
  const std::string waiting =
      "orvel_52_series_reasoning,completed,2025-03-14T09:00:00,2025-03-14T09:10:00,600,ko,0,93,"
      "7,0,0,93\r\n";
  const struct {
    const char* name;
    SessionJournal journal;
    std::vector<std::string> rows;
  } cases[] = {
      {"game with answers: ended at the last one, duration truncated",
       {KEY,
        {},
        mirel::OpenSession{at(10, 0, 3),
                           at(10, 2, 41, 600000),
                           {{"correct_actions", 5}, {"wrong_actions", 2}, {"score", 5}},
                           "ko",
                           std::nullopt}},
       {"orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:02:41,158,ko,0,5,2,0,0,5\r\n"}},
      {"game without answers: ended at its start, every count 0",
       {KEY, {}, mirel::OpenSession{at(10, 0, 3, 900000), std::nullopt, {}, "ko", std::nullopt}},
       {"orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:00:03,0,ko,0,0,0,0,0,0\r\n"}},
      {"waiting row first, then the open game",
       {KEY, {waiting}, mirel::OpenSession{at(10, 0, 0), at(10, 0, 9), {{"wrong_actions", 1}}, "ko", std::nullopt}},
       {waiting, "orvel_52_series_reasoning,stopped,2025-03-14T10:00:00,2025-03-14T10:00:09,9,ko,0,0,1,0,0,0\r\n"}},
      {"waiting row alone", {KEY, {waiting}, std::nullopt}, {waiting}},
      // The wall clock went back two hours before the last answer: the row
      // keeps both readings, and its length is the steady clock's.
      {"clock set back: the steady span is the length",
       {KEY,
        {},
        mirel::OpenSession{at(10, 0, 3),
                           at(8, 2, 41),
                           {{"correct_actions", 2}, {"score", 2}},
                           "ko",
                           std::chrono::microseconds{158'999'999}}},
       {"orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T08:02:41,158,ko,0,2,0,0,0,2\r\n"}},
      {"clock set back, journal of a version that measured no span: the difference as it is",
       {KEY,
        {},
        mirel::OpenSession{at(10, 0, 3), at(8, 2, 41), {{"correct_actions", 2}, {"score", 2}}, "ko", std::nullopt}},
       {"orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T08:02:41,-7042,ko,0,2,0,0,0,2\r\n"}},
      // A clock that runs forward is believed, whatever the steady span says
      // (an hour forward into daylight-saving time reads as it is).
      {"clock moved forward an hour: the difference of the readings",
       {KEY,
        {},
        mirel::OpenSession{
            at(10, 0, 3), at(11, 2, 41), {{"wrong_actions", 1}}, "ko", std::chrono::microseconds{158'000'000}}},
       {"orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T11:02:41,3758,ko,0,0,1,0,0,0\r\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(mirel::journal_rows(c.journal), c.rows) << c.name;
}

// ---------------------------------------------------------------------------
// The logger's journal

class JournalTest : public ::testing::Test {
 protected:
  fs::path dir() const { return scratch_.path(); }
  fs::path csv() const { return dir() / (KEY + "_sessions.csv"); }
  std::string csv_text() const { return fs::exists(csv()) ? read_file(csv()) : std::string("(none)"); }
  std::optional<SessionJournal> journal_of(const SessionLogger& logger) const {
    if (!fs::exists(logger.journal_path())) return std::nullopt;
    return mirel::parse_journal(read_file(logger.journal_path()));
  }

 private:
  ScratchDir scratch_{"journal"};
};

TEST_F(JournalTest, FollowsTheOpenGameAndGoesWithItsRow) {
  SessionLogger logger(KEY, dir(), clock_of({at(10, 0, 3), at(10, 0, 20), at(10, 1, 5), at(10, 2, 0)}));
  EXPECT_TRUE(names_in(dir()).empty());  // nothing before a game opens

  logger.start();
  auto journal = journal_of(logger);
  ASSERT_TRUE(journal.has_value()) << "no journal when the game opened";
  ASSERT_TRUE(journal->open.has_value());
  EXPECT_EQ(journal->open->started_at, at(10, 0, 3));
  EXPECT_FALSE(journal->open->last_answer_at.has_value());
  EXPECT_TRUE(locked_by_another(logger.journal_path()));

  answer(logger, 1, 1);
  journal = journal_of(logger);
  ASSERT_TRUE(journal.has_value() && journal->open.has_value());
  EXPECT_EQ(journal->open->last_answer_at, at(10, 1, 5));
  EXPECT_EQ(journal->open->metrics.at("correct_actions"), 1);
  EXPECT_EQ(journal->open->metrics.at("wrong_actions"), 1);
  EXPECT_EQ(journal->open->metrics.at("hints_used"), 0);
  EXPECT_TRUE(locked_by_another(logger.journal_path()));  // every version, not just the first

  logger.finish("stopped");
  EXPECT_EQ(csv_text(), HEADER +
                            "orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:02:00,117,ko,0,"
                            "1,1,0,0,1\r\n");
  EXPECT_EQ(names_in(dir()), std::set<std::string>{KEY + "_sessions.csv"});
}

// A build whose files vanish with the program (the browser's) keeps the
// journal and the rows in storage of its own: it sees every version of the
// journal as the rows it stands for, each written row with the header, and
// the empty journal after the row, in that order.
TEST_F(JournalTest, StorageSinksSeeTheJournalThenTheRow) {
  SessionLogger logger(KEY, dir(), clock_of({at(10, 0, 3), at(10, 0, 20), at(10, 1, 5), at(10, 2, 0)}));
  std::vector<std::string> seen;
  logger.journal_sink = [&](const std::string& rows, int /*level*/) { seen.push_back("journal:" + rows); };
  logger.row_sink = [&](const std::string& header, const std::string& row) { seen.push_back("row:" + header + row); };

  logger.start();
  answer(logger, 1, 1);
  logger.finish("stopped");

  const std::string prefix = KEY + ",stopped,2025-03-14T10:00:03,";
  const std::string row = prefix + "2025-03-14T10:02:00,117,ko,0,1,1,0,0,1\r\n";
  const std::vector<std::string> expected = {
      "journal:" + prefix + "2025-03-14T10:00:03,0,ko,0,0,0,0,0,0\r\n",  // opened, no answer yet
      "journal:" + prefix + "2025-03-14T10:00:20,17,ko,0,1,0,0,0,1\r\n",
      "journal:" + prefix + "2025-03-14T10:01:05,62,ko,0,1,1,0,0,1\r\n",
      "journal:" + row,  // finished, not yet in the file
      "row:" + HEADER + row,
      "journal:",
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(csv_text(), HEADER + row);
}

// A logger destroyed mid-game leaves its journal like a killed program; the
// next logger writes the row that game would have written at its last
// answer, once, before anything else, and removes the journal.
TEST_F(JournalTest, DeadJournalBecomesTheStoppedRowOfItsGame) {
  const std::string earlier =
      "orvel_52_series_reasoning,completed,2025-03-13T08:00:00,2025-03-13T08:20:00,1200,ko,0,"
      "90,10,0,0,90\r\n";
  const struct {
    const char* name;
    std::string before;  // the session file beforehand ("" for none)
    int correct, wrong;
    std::string row;
  } cases[] = {
      {"three answers, first row of a new file", "", 1, 2,
       "orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:00:40,37,ko,0,1,2,0,0,1\r\n"},
      {"no answer: ended at its start", "", 0, 0,
       "orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:00:03,0,ko,0,0,0,0,0,0\r\n"},
      {"after the rows already there", HEADER + earlier, 2, 0,
       "orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:00:30,27,ko,0,2,0,0,0,2\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : names_in(dir())) fs::remove(dir() / name);
    if (!c.before.empty()) write_text(csv(), c.before);
    {
      SessionLogger dying(KEY, dir(), clock_of({at(10, 0, 3), at(10, 0, 20), at(10, 0, 30), at(10, 0, 40)}));
      dying.start();
      answer(dying, c.correct, c.wrong);
    }
    EXPECT_EQ(csv_text(), c.before.empty() ? "(none)" : c.before);  // nothing written by the death itself

    SessionLogger next(KEY, dir(), clock_of({at(11, 0, 0), at(11, 0, 10)}));
    EXPECT_EQ(csv_text(), (c.before.empty() ? HEADER : c.before) + c.row);
    EXPECT_EQ(names_in(dir()), std::set<std::string>{KEY + "_sessions.csv"});
    EXPECT_TRUE(next.pending_rows().empty());

    // A third start finds nothing more; the next game's row follows.
    SessionLogger third(KEY, dir());
    next.start();
    next.finish("stopped");
    EXPECT_EQ(csv_text(), (c.before.empty() ? HEADER : c.before) + c.row +
                              "orvel_52_series_reasoning,stopped,2025-03-14T11:00:00,2025-03-14T11:00:10,10,ko,0,0,"
                              "0,0,0,0\r\n");
  }
}

TEST_F(JournalTest, SeveralDeadJournalsInTheOrderTheirGamesBegan) {
  {
    // Alive at the same time, so none recovers another's journal.
    std::vector<std::unique_ptr<SessionLogger>> dying;
    for (const LocalDateTime start : {at(10, 5, 0), at(10, 0, 0), at(10, 9, 0)}) {
      dying.push_back(std::make_unique<SessionLogger>(KEY, dir(), clock_of({start})));
      dying.back()->start();
    }
  }
  SessionLogger next(KEY, dir());
  const auto rows = mirel::testing::split_crlf_rows(csv_text());
  ASSERT_EQ(rows.size(), 4u) << csv_text();
  EXPECT_EQ(rows[1].substr(0, 53), "orvel_52_series_reasoning,stopped,2025-03-14T10:00:00");
  EXPECT_EQ(rows[2].substr(0, 53), "orvel_52_series_reasoning,stopped,2025-03-14T10:05:00");
  EXPECT_EQ(rows[3].substr(0, 53), "orvel_52_series_reasoning,stopped,2025-03-14T10:09:00");
}

// The journal of a program still running is its own business: another
// program starting beside it neither writes its game nor touches its
// journal.
TEST_F(JournalTest, LiveJournalIsLeftAlone) {
  SessionLogger live(KEY, dir(), clock_of({at(10, 0, 0), at(10, 0, 10), at(10, 0, 20)}));
  live.start();
  answer(live, 1, 0);
  const std::string journal = read_file(live.journal_path());
  {
    SessionLogger other(KEY, dir());
    EXPECT_EQ(csv_text(), "(none)");
    EXPECT_EQ(read_file(live.journal_path()), journal);
    EXPECT_TRUE(locked_by_another(live.journal_path()));
  }
  live.finish("completed");
  EXPECT_EQ(csv_text(), HEADER +
                            "orvel_52_series_reasoning,completed,2025-03-14T10:00:00,2025-03-14T10:00:20,20,ko,0,"
                            "1,0,0,0,1\r\n");
}

// A finished game whose row could not be written waits in the journal too:
// at exit the program says it is kept, and the next start writes it — the
// row itself, not a "stopped" one — exactly once.
TEST_F(JournalTest, WaitingRowsOutliveTheProgram) {
  const std::string row =
      "orvel_52_series_reasoning,completed,2025-03-14T10:00:00,2025-03-14T10:16:40,1000,ko,0,1,0,0,0,1\r\n";
  fs::create_directory(csv());  // something that is not a file stands in the way
  ::testing::internal::CaptureStderr();
  {
    SessionLogger blocked(KEY, dir(), clock_of({at(10, 0, 0), at(10, 5, 0), at(10, 16, 40)}));
    blocked.start();
    answer(blocked, 1, 0);
    blocked.finish("completed");
    EXPECT_EQ(blocked.pending_rows(), std::vector<std::string>{row});
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            KEY + ": 1 session row could not be written to " + csv().string() +
                ": not a regular file (kept in a journal beside it for the next start)\n");

  // Still in the way at the next start: the row waits in the old journal.
  ::testing::internal::CaptureStderr();
  { SessionLogger still_blocked(KEY, dir()); }
  ::testing::internal::GetCapturedStderr();

  fs::remove(csv());
  SessionLogger next(KEY, dir());
  EXPECT_EQ(csv_text(), HEADER + row);
  EXPECT_EQ(names_in(dir()), std::set<std::string>{KEY + "_sessions.csv"});
}

// A program that died after its row reached the file but before its journal
// went leaves a journal holding that row: it is not written twice.
TEST_F(JournalTest, RowAlreadyInTheFileIsNotWrittenAgain) {
  const std::string row =
      "orvel_52_series_reasoning,completed,2025-03-14T10:00:00,2025-03-14T10:16:40,1000,ko,0,1,0,0,0,1\r\n";
  const std::string other =
      "orvel_52_series_reasoning,stopped,2025-03-14T11:00:00,2025-03-14T11:00:05,5,ko,0,0,1,0,0,0\r\n";
  write_text(csv(), HEADER + row);
  write_text(dir() / mirel::journal_file_name(KEY, "1-dead"), mirel::format_journal({KEY, {row, other}, std::nullopt}));
  SessionLogger next(KEY, dir());
  EXPECT_EQ(csv_text(), HEADER + row + other);
  EXPECT_EQ(names_in(dir()), std::set<std::string>{KEY + "_sessions.csv"});
}

// Only whole journals of this game are taken; temporary files are removed
// once they are clearly left over (unlocked and a minute old).
// A file named like this game's journal that does not read as a whole one is
// renamed aside ("<name>.bad"), never recovered and never in the way again;
// other files are left alone, but temporary files dead programs left.
TEST_F(JournalTest, WhatIsNotAWholeJournalOfThisGameIsSetAside) {
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  const struct {
    std::string name;
    std::string text;
    bool old;
    std::string after;  // its name afterwards, "" when removed
  } files[] = {
      {KEY + "-1-cut.journal", mirel::format_journal({KEY, {}, std::nullopt}).substr(0, 30), true,
       KEY + "-1-cut.journal.bad"},
      {KEY + "-2-foreign.journal", mirel::format_journal({"another_game", {"x\r\n"}, std::nullopt}), true,
       KEY + "-2-foreign.journal.bad"},
      {"another_game-3.journal", mirel::format_journal({"another_game", {"x\r\n"}, std::nullopt}), true,
       "another_game-3.journal"},
      {KEY + "-4.journal.tmp", "half a journ", true, ""},
      {KEY + "-5.journal.tmp", "being written", false, KEY + "-5.journal.tmp"},
      {KEY + "_sessions.csv.6-ab.tmp", "", true, ""},
      {KEY + "-7-later.journal", "mirel-session-journal 2\ngame " + KEY + "\nend\n", true, KEY + "-7-later.journal"},
      {"notes.txt", "mine", true, "notes.txt"},
  };
  std::set<std::string> expected;
  for (const auto& f : files) {
    write_text(dir() / f.name, f.text);
    if (f.old) fs::last_write_time(dir() / f.name, old_time);
    if (!f.after.empty()) expected.insert(f.after);
  }
  SessionLogger next(KEY, dir());
  EXPECT_EQ(csv_text(), "(none)");
  EXPECT_EQ(names_in(dir()), expected);
  SessionLogger again(KEY, dir());
  EXPECT_EQ(names_in(dir()), expected) << "a journal set aside stays aside";
}

// Journals that no game of this program can have written: their rows would
// add lines (an escaped CR LF), bytes or games to the file that are no
// game's. None reaches the file; each is set aside, and a sound journal
// beside them is recovered as usual.
TEST_F(JournalTest, HostileJournalsNeverReachTheFile) {
  const std::string good_row =
      "orvel_52_series_reasoning,completed,2025-03-14T09:00:00,2025-03-14T09:10:00,600,ko,0,50,50,0,0,50\r\n";
  const auto journal_text = [](const std::string& body) {
    return "mirel-session-journal 1\ngame " + KEY + "\n" + body + "end\n";
  };
  const std::string good_escaped = "row " + good_row.substr(0, good_row.size() - 2) + "\n";
  const struct {
    const char* what;
    std::string text;
  } hostile[] = {
      {"an escaped CR LF adds a line",
       journal_text("row " + good_row.substr(0, good_row.size() - 2) +
                    "\\r\\nINJECTED,completed,2025-03-14T09:00:00,2025-03-14T09:10:00,600,ko,0,50,50,0,0,50\n")},
      {"a NUL byte", journal_text("row " + KEY + ",completed,2025-03-14T09:00:00,2025-03-14T09:10:00,600,k" +
                                  std::string(1, '\0') + "o,0,50,50,0,0,50\n")},
      {"a line of half a megabyte", journal_text("row " + std::string(500'001, 'x') + "\n")},
      {"an empty row", journal_text("row \n")},
      {"markup",
       journal_text("row " + KEY + ",completed,2025-03-14T09:00:00,2025-03-14T09:10:00,600,<script>,0,50,50,0,0,50\n")},
      {"another game's row", journal_text("row INJECTED,completed,2025-03-14T09:00:00,2025-03-14T09:10:00,600,ko,0,"
                                          "50,50,0,0,50\n")},
      {"an absurd score", journal_text("open 1000000\nmetric score 999999999999999999\n")},
      {"an open game in the year -28164", journal_text("open -950814000000000000\nanswered 1\n")},
      {"an open game past the year 9999", journal_text("open 9000000000000000000\n")},
      {"more than a megabyte", journal_text(std::string(1 << 20, '#') + "\n")},
  };
  std::set<std::string> expected{KEY + "_sessions.csv"};
  int n = 0;
  for (const auto& h : hostile) {
    const std::string name = KEY + "-" + std::to_string(++n) + "-hostile.journal";
    write_text(dir() / name, h.text);
    expected.insert(name + ".bad");
  }
  write_text(dir() / (KEY + "-99-good.journal"), journal_text(good_escaped));
  testing::internal::CaptureStderr();
  SessionLogger next(KEY, dir());
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(csv_text(), HEADER + good_row);
  EXPECT_EQ(names_in(dir()), expected);
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), static_cast<long>(std::size(hostile))) << told;
}

#ifndef _WIN32
// Thousands of journals left behind (a program killed again and again) with
// few files allowed open: recovery takes them a batch at a time, the first
// before the window and the rest between frames, every row once, and the
// game played meanwhile keeps its own row.
TEST_F(JournalTest, ThousandsOfJournalsWithFewOpenFiles) {
  constexpr int kJournals = 700;
  for (int i = 0; i < kJournals; ++i) {
    mirel::SessionJournal journal;
    journal.game_key = KEY;
    journal.open = mirel::OpenSession{
        at(8, i / 60, i % 60), std::nullopt, {{"correct_actions", 1}, {"score", 1}}, "ko", std::nullopt};
    write_text(dir() / mirel::journal_file_name(KEY, std::to_string(1000 + i)), mirel::format_journal(journal));
  }
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit few = before;
  few.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  std::size_t steps = 0;
  {
    SessionLogger next(KEY, dir(), clock_of({at(12, 0, 0), at(12, 0, 5), at(12, 0, 9)}));
    EXPECT_GT(names_in(dir()).size(), kJournals - mirel::MAX_OPEN_JOURNALS) << "one batch before the first frame";
    // A game played while recovery goes on.
    next.start();
    answer(next, 1, 0);
    while (next.continue_recovery()) {
      ++steps;
      ASSERT_LT(steps, 1000u);
    }
    next.finish("completed");
    EXPECT_TRUE(next.pending_rows().empty()) << next.last_error();
  }
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_GE(steps, static_cast<std::size_t>(kJournals / mirel::MAX_OPEN_JOURNALS - 1));
  EXPECT_EQ(names_in(dir()), std::set<std::string>{KEY + "_sessions.csv"}) << "no journal left";
  const std::string text = csv_text();
  for (int i = 0; i < kJournals; ++i) {
    const std::string start = mirel::format_iso_local(at(8, i / 60, i % 60));
    const std::string row = KEY + ",stopped," + start + "," + start + ",0,ko,0,1,0,0,0,1\r\n";
    std::size_t count = 0;
    for (std::size_t p = text.find(row); p != std::string::npos; p = text.find(row, p + 1)) ++count;
    ASSERT_EQ(count, 1u) << row;
  }
  EXPECT_NE(text.find(KEY + ",completed,2025-03-14T12:00:00,2025-03-14T12:00:09,9,ko,0,1,0,0,0,1\r\n"),
            std::string::npos);
}
#endif

// The wall clock set back two hours after the second answer (a time zone
// put right, the network correcting a clock that ran fast): the game killed
// at its third answer still becomes its row, with the steady clock's length,
// and the reader counts it. Nothing is set aside.
TEST_F(JournalTest, AClockSetBackMidGameLosesNothing) {
  {
    SessionLogger dying(KEY, dir(), clock_of({at(10, 0, 3), at(10, 0, 20), at(10, 0, 30), at(8, 0, 40)}), {},
                        mirel::testing::steady_of({0s, 17s, 27s, 37'500'000us}));
    dying.start();
    answer(dying, 2, 1);
  }
  testing::internal::CaptureStderr();
  SessionLogger next(KEY, dir());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(csv_text(), HEADER + KEY + ",stopped,2025-03-14T10:00:03,2025-03-14T08:00:40,37,ko,0,2,1,0,0,2\r\n");
  EXPECT_EQ(names_in(dir()), std::set<std::string>{KEY + "_sessions.csv"});
  const mirel::SessionHistory history = mirel::read_session_history(KEY, csv());
  ASSERT_EQ(history.games.size(), 1u);
  EXPECT_EQ(history.skipped_rows, 0u);
}

#ifndef _WIN32
// A program alive when recovery began appends its row and dies before
// removing its journal. The recovery, by then past its first batch, takes
// that journal in a later one: the row is in the file once, because each
// batch first reads what was appended since the last.
TEST_F(JournalTest, ARowAppendedAfterTheFirstBatchIsNotWrittenAgain) {
  // More dead journals than one batch takes, and the live one sorted last.
  const int dead = static_cast<int>(mirel::MAX_OPEN_JOURNALS) + 6;
  for (int i = 0; i < dead; ++i) {
    mirel::SessionJournal journal{
        KEY, {}, mirel::OpenSession{at(8, i / 60, i % 60), std::nullopt, {}, "ko", std::nullopt}};
    write_text(dir() / mirel::journal_file_name(KEY, std::to_string(1000 + i)), mirel::format_journal(journal));
  }
  const std::string late_row = KEY + ",completed,2025-03-14T09:30:00,2025-03-14T09:50:00,1200,ko,0,90,10,0,0,90\r\n";
  const fs::path live = dir() / mirel::journal_file_name(KEY, "zzzz");
  write_text(live, mirel::format_journal({KEY, {late_row}, std::nullopt}));
  auto held = std::make_unique<mirel::session_files::Fd>(mirel::session_files::open_for_reading(live));
  ASSERT_EQ(mirel::session_files::lock(held->get()), mirel::session_files::Lock::Held);

  SessionLogger next(KEY, dir());
  ASSERT_NE(csv_text(), "(none)") << "the first batch is written at start-up";
  {
    // The live program appends its row under the file's lock...
    const mirel::session_files::Fd file = mirel::session_files::open_for_reading(csv());
    ASSERT_EQ(mirel::session_files::lock(file.get()), mirel::session_files::Lock::Held);
    std::ofstream(csv(), std::ios::binary | std::ios::app) << late_row;
  }
  held.reset();  // ...and dies with its journal still there.
  while (next.continue_recovery()) {
  }
  EXPECT_TRUE(next.pending_rows().empty()) << next.last_error();
  const std::string text = csv_text();
  std::size_t count = 0;
  for (std::size_t p = text.find(late_row); p != std::string::npos; p = text.find(late_row, p + 1)) ++count;
  EXPECT_EQ(count, 1u) << text;
  EXPECT_EQ(names_in(dir()), std::set<std::string>{KEY + "_sessions.csv"});
  EXPECT_EQ(mirel::read_session_history(KEY, csv()).empty_games, static_cast<std::size_t>(dead));
}

// Another program holds the session file's lock for a long time. Nothing
// waits for it: the finished game's row stays in the journal, the logger
// tries again a second later by its steady clock, and writes the row once
// the lock is free. A program that ends meanwhile leaves the row in its
// journal for the next start.
TEST_F(JournalTest, ALockedFileHoldsUpNothing) {
  write_text(csv(), HEADER);
  auto holder = std::make_unique<mirel::session_files::Fd>(mirel::session_files::open_for_reading(csv()));
  ASSERT_EQ(mirel::session_files::lock(holder->get()), mirel::session_files::Lock::Held);
  const std::string row = KEY + ",stopped,2025-03-14T10:00:03,2025-03-14T10:00:30,27,ko,0,2,0,0,0,2\r\n";
  {
    auto steady = std::make_shared<std::chrono::microseconds>(0);
    SessionLogger logger(KEY, dir(), clock_of({at(10, 0, 3), at(10, 0, 20), at(10, 0, 30)}), {},
                         [steady] { return *steady; });
    logger.start();
    answer(logger, 2, 0);
    const auto before = std::chrono::steady_clock::now();
    logger.finish("stopped");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << "the finish waited for the lock";
    EXPECT_EQ(logger.pending_rows(), std::vector<std::string>{row});
    EXPECT_NE(logger.last_error(), "");
    ASSERT_TRUE(journal_of(logger).has_value());
    EXPECT_EQ(journal_of(logger)->rows, std::vector<std::string>{row});

    // Within the second, no new try; after it, one that finds the lock taken.
    *steady = 900ms;
    EXPECT_FALSE(logger.write_waiting_rows());
    *steady = 1100ms;
    EXPECT_FALSE(logger.write_waiting_rows());
    EXPECT_EQ(csv_text(), HEADER);

    holder.reset();
    EXPECT_FALSE(logger.write_waiting_rows()) << "tried again within a second of the last try";
    *steady = 2200ms;
    EXPECT_TRUE(logger.write_waiting_rows());
    EXPECT_EQ(csv_text(), HEADER + row);
    EXPECT_FALSE(fs::exists(logger.journal_path()));

    // Held again: the next game's row outlives the program in its journal.
    holder = std::make_unique<mirel::session_files::Fd>(mirel::session_files::open_for_reading(csv()));
    ASSERT_EQ(mirel::session_files::lock(holder->get()), mirel::session_files::Lock::Held);
    logger.start();
    logger.finish("stopped");
    testing::internal::CaptureStderr();
  }
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("kept in a journal"), std::string::npos) << told;
  holder.reset();
  SessionLogger next(KEY, dir());
  EXPECT_EQ(csv_text(), HEADER + row + KEY + ",stopped,2025-03-14T10:00:30,2025-03-14T10:00:30,0,ko,0,0,0,0,0,0\r\n");
  EXPECT_EQ(names_in(dir()), std::set<std::string>{KEY + "_sessions.csv"});
}
#endif

// Only the newest journals set aside are kept.
TEST_F(JournalTest, AtMostTwentyJournalsAreKeptAside) {
  for (int i = 0; i < 25; ++i) {
    const fs::path bad = dir() / (KEY + "-" + std::to_string(100 + i) + "-old.journal.bad");
    write_text(bad, "old");
    fs::last_write_time(bad, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
  }
  write_text(dir() / (KEY + "-1-new.journal"), "not a journal");
  testing::internal::CaptureStderr();
  SessionLogger next(KEY, dir());
  testing::internal::GetCapturedStderr();
  const std::set<std::string> names = names_in(dir());
  EXPECT_EQ(names.size(), mirel::MAX_BAD_JOURNALS);
  EXPECT_TRUE(names.contains(KEY + "-1-new.journal.bad"));
  EXPECT_TRUE(names.contains(KEY + "-124-old.journal.bad"));
  EXPECT_FALSE(names.contains(KEY + "-105-old.journal.bad")) << "the oldest go first";
}

// A folder whose name is Hangul, as every per-user folder of a Korean user
// name on Windows: the journal and its temporary file are made in that
// folder (not in one of a garbled name), and a game left there is
// recovered from it.
TEST_F(JournalTest, JournalInAHangulFolder) {
  const fs::path folder = dir() / u8"홍길동의 기록";
  {
    SessionLogger dying(KEY, folder, clock_of({at(10, 0, 3), at(10, 0, 20)}));
    dying.start();
    answer(dying, 1, 0);
    EXPECT_EQ(dying.journal_path().parent_path(), folder);
    const auto journal = journal_of(dying);
    ASSERT_TRUE(journal.has_value() && journal->open.has_value()) << "no journal in the folder";
    EXPECT_EQ(journal->open->last_answer_at, at(10, 0, 20));
    EXPECT_TRUE(locked_by_another(dying.journal_path()));
  }
  EXPECT_EQ(names_in(dir()).size(), 1u);  // the folder, and nothing beside it

  SessionLogger next(KEY, folder);
  EXPECT_EQ(read_file(folder / (KEY + "_sessions.csv")),
            HEADER + "orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:00:20,17,ko,0,1,0,0,0,1\r\n");
  EXPECT_EQ(names_in(folder), std::set<std::string>{KEY + "_sessions.csv"});
}

// Where a journal goes unlocked while its next version is renamed over it
// (renaming_over_may_unlock: Windows), that version, locked under the
// temporary name, shows that the journal's program lives. Elsewhere the
// journal's own lock is all that counts.
TEST_F(JournalTest, AJournalWhoseNextVersionIsLockedIsLeftAloneWhereRenamingUnlocks) {
  const fs::path journal = dir() / mirel::journal_file_name(KEY, "1-live");
  fs::path temp = journal;
  temp += ".tmp";
  const std::string text =
      mirel::format_journal({KEY, {}, mirel::OpenSession{at(10, 0, 0), std::nullopt, {}, "ko", std::nullopt}});
  write_text(journal, text);
  write_text(temp, text);
  const mirel::session_files::Fd next = mirel::session_files::open_for_reading(temp);
  ASSERT_TRUE(next);
  ASSERT_EQ(mirel::session_files::lock(next.get()), mirel::session_files::Lock::Held);

  const auto taken = mirel::take_dead_journals(dir(), KEY);
  EXPECT_EQ(taken.size(), mirel::session_files::renaming_over_may_unlock() ? 0u : 1u);
  EXPECT_EQ(read_file(journal), text);
}

// With no data folder (an installed copy that found no home folder) nothing
// is written anywhere, not even into the working directory: rows wait and
// are reported at exit.
TEST_F(JournalTest, NoFolderWritesNothing) {
  const fs::path work = dir() / "work";
  fs::create_directory(work);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  ::testing::internal::CaptureStderr();
  {
    SessionLogger logger(KEY, fs::path(), clock_of({at(10, 0, 0), at(10, 0, 5), at(10, 0, 9)}));
    EXPECT_TRUE(logger.journal_path().empty());
    logger.start();
    answer(logger, 1, 0);
    logger.finish("stopped");
    EXPECT_EQ(logger.pending_rows().size(), 1u);
    EXPECT_EQ(logger.last_error(), "no data folder was found");
  }
  const std::string report = ::testing::internal::GetCapturedStderr();
  fs::current_path(before);
  EXPECT_EQ(report, KEY + ": 1 session row could not be written: no data folder was found\n");
  EXPECT_TRUE(fs::is_empty(work));
}

}  // namespace
