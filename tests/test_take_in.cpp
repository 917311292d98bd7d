// Taking in a records file: how its lines are sorted (the table shared with
// the page, tests/data/take_in_lines.txt), how the logger adds its rows to
// the session file once and never waits for the file's lock, and a file
// dropped on the records screen's window, with what the screen says.
#include "constants.h"
#include "desktop_ui.h"
#include "screen_probe.h"
#include "senior_helpers.h"
#include "session_files.h"
#include "case_table.h"
#include "session_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

namespace mirel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::SESSION_HEADER;
using testing::SESSION_KEY;

const std::string GAME_ROW_1 =
    "orvel_52_series_reasoning,completed,2025-03-12T09:05:12,2025-03-12T09:21:47,995,ko,0,93,7,0,0,93\r\n";
const std::string GAME_ROW_2 =
    "orvel_52_series_reasoning,stopped,2025-03-13T10:00:03,2025-03-13T10:02:41,158,ko,0,5,2,0,0,5\r\n";
const std::string GAME_ROW_3 =
    "orvel_52_series_reasoning,completed,2025-03-14T08:00:00,2025-03-14T08:15:00,900,ko,0,70,30,0,0,70\r\n";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// ------------------------------------------------------------------ the lines

TEST(TakeInLines, TheSharedTableOfLinesAndVerdicts) {
  const std::vector<mirel::testing::TableCase> cases = mirel::testing::read_case_table("take_in_lines.txt");
  for (const auto& [number, verdict, text] : cases) {
    ASSERT_TRUE(verdict == "row" || verdict == "ignored" || verdict == "skipped" || verdict == "changed")
        << "line " << number << ": " << verdict;
    // Alone, and between a header and a row of the game.
    for (const std::string& file : {text, SESSION_HEADER + text + "\r\n" + GAME_ROW_1}) {
      const ImportScan scan = scan_import(file, SESSION_KEY);
      const std::size_t others = file == text ? 0 : 1;
      EXPECT_EQ(scan.rows.size(), others + (verdict == "row" ? 1 : 0)) << "line " << number << ": " << text;
      EXPECT_EQ(scan.unreadable, verdict == "skipped" || verdict == "changed" ? 1u : 0u)
          << "line " << number << ": " << text;
      EXPECT_EQ(scan.reformatted, verdict == "changed") << "line " << number << ": " << text;
    }
  }
  EXPECT_GE(cases.size(), 20u) << "the table was not read whole";
}

// One game however it was saved: the key is the row as the game writes it,
// and a file holding the game twice gives it once.
TEST(TakeInLines, OneGameHoweverItWasSaved) {
  const std::string written =
      "orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:02:41,158,ko,0,5,2,0,0,5";
  for (const std::string& saved :
       {written,
        std::string("orvel_52_series_reasoning,stopped,2025-03-14 10:00:03,2025-03-14 10:02:41,158,ko,0,5,2,0,0,5"),
        std::string("\"orvel_52_series_reasoning\",\"stopped\",\"2025-03-14T10:00:03\",\"2025-03-14T10:02:41\",\"158\","
                    "\"ko\",\"0\",\"5\",\"2\",\"0\",\"0\",\"5\""),
        std::string(
            "orvel_52_series_reasoning, stopped,2025-03-14T10:00:03 ,2025-03-14T10:02:41,158,ko,0,5,2,0,0,5")}) {
    EXPECT_EQ(session_row_key(saved, SESSION_KEY), written) << saved;
  }
  const ImportScan scan = scan_import("\xEF\xBB\xBF" + SESSION_HEADER + written + "\r\n" + written + "\n" +
                                          "orvel_52_series_reasoning,stopped,2025-03-14 10:00:03,2025-03-14 10:02:41,"
                                          "158,ko,0,5,2,0,0,5\r",
                                      SESSION_KEY);
  EXPECT_EQ(scan.rows, std::vector<std::string>{written + "\r\n"});
  EXPECT_EQ(scan.repeated, 2u);
  EXPECT_EQ(scan.unreadable, 0u);
}

// ------------------------------------------------------------------ the logger

class TakeInLoggerTest : public ::testing::Test {
 protected:
  testing::ScratchDir dir_{"take-in", testing::memory_temp_dir()};
  std::shared_ptr<std::chrono::microseconds> steady = std::make_shared<std::chrono::microseconds>(0);
  SessionLogger logger{SESSION_KEY, dir_.path(), {}, {}, [s = steady] { return *s; }};
  fs::path csv() const { return logger.file_path(); }

  SessionLogger::TakeInResult take_in(const std::string& file) {
    const ImportScan scan = scan_import(file, SESSION_KEY);
    EXPECT_TRUE(logger.take_in(scan.rows, scan.repeated));
    EXPECT_FALSE(logger.taking_in());
    std::optional<SessionLogger::TakeInResult> result = logger.take_in_result();
    EXPECT_TRUE(result.has_value());
    EXPECT_FALSE(logger.take_in_result().has_value()) << "a result is read once";
    return result.value_or(SessionLogger::TakeInResult{});
  }
};

// A desktop session file taken in: its rows once, a second time none; rows
// the file already holds in another form (a spreadsheet's quotes, a space
// for the T) are not added again; a file cut in its last row adds the rest
// once, the cut row never.
TEST_F(TakeInLoggerTest, RowsAreAddedOnceWhateverTheirForm) {
  // The session file already holds game 1, as a spreadsheet saved it.
  write_text(csv(), SESSION_HEADER +
                        "\"orvel_52_series_reasoning\",\"completed\",\"2025-03-12 09:05:12\",\"2025-03-12 09:21:47\","
                        "\"995\",\"ko\",\"0\",\"93\",\"7\",\"0\",\"0\",\"93\"\r\n");
  const std::string before = read_text(csv());
  const std::string file = SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2 + GAME_ROW_3.substr(0, 60);

  SessionLogger::TakeInResult first = take_in(file);
  EXPECT_EQ(first.error, "");
  EXPECT_EQ(first.added, 1u);
  EXPECT_EQ(first.already, 1u);
  EXPECT_EQ(read_text(csv()), before + GAME_ROW_2);

  SessionLogger::TakeInResult second = take_in(file);
  EXPECT_EQ(second.added, 0u);
  EXPECT_EQ(second.already, 2u);
  EXPECT_EQ(read_text(csv()), before + GAME_ROW_2);

  // The same file whole now: only the row that was cut is new.
  SessionLogger::TakeInResult whole = take_in(file.substr(0, file.size() - 60) + GAME_ROW_3);
  EXPECT_EQ(whole.added, 1u);
  EXPECT_EQ(whole.already, 2u);
  EXPECT_EQ(read_text(csv()), before + GAME_ROW_2 + GAME_ROW_3);
}

// The session file of its own cut in its last row (a program that died while
// writing): the rows taken in start on a line of their own, and the cut row
// does not count as one already kept.
TEST_F(TakeInLoggerTest, ASessionFileCutInItsLastRowKeepsItsCutRowApart) {
  write_text(csv(), SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2.substr(0, 50));
  SessionLogger::TakeInResult result = take_in(SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2);
  EXPECT_EQ(result.added, 1u);
  EXPECT_EQ(result.already, 1u);
  const std::string text = read_text(csv());
  EXPECT_EQ(text, SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2.substr(0, 50) + "\r\n" + GAME_ROW_2);
  const SessionHistory history = parse_session_history(SESSION_KEY, text);
  EXPECT_EQ(history.games.size(), 2u);
  EXPECT_EQ(history.skipped_rows, 1u);
}

// Another program holds the session file's lock: nothing waits, the rows
// wait and are tried again a second later by the steady clock.
TEST_F(TakeInLoggerTest, ALockedFileHoldsUpNothing) {
  write_text(csv(), SESSION_HEADER + GAME_ROW_1);
  auto holder = std::make_unique<session_files::Fd>(session_files::open_for_reading(csv()));
  ASSERT_EQ(session_files::lock(holder->get()), session_files::Lock::Held);

  const ImportScan scan = scan_import(SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2, SESSION_KEY);
  EXPECT_TRUE(logger.take_in(scan.rows, scan.repeated));
  EXPECT_TRUE(logger.taking_in());
  EXPECT_FALSE(logger.take_in_result().has_value());
  EXPECT_FALSE(logger.take_in({GAME_ROW_3})) << "one file at a time";

  *steady = 1500ms;
  EXPECT_FALSE(logger.write_waiting_rows());
  EXPECT_TRUE(logger.taking_in());
  holder.reset();
  *steady = 2000ms;
  EXPECT_FALSE(logger.write_waiting_rows()) << "tried again within a second of the last try";
  EXPECT_TRUE(logger.taking_in());
  *steady = 2600ms;
  EXPECT_TRUE(logger.write_waiting_rows());
  EXPECT_FALSE(logger.taking_in());
  const std::optional<SessionLogger::TakeInResult> result = logger.take_in_result();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->added, 1u);
  EXPECT_EQ(result->already, 1u);
  EXPECT_EQ(read_text(csv()), SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2);
}

// Rows that cannot be written are not kept waiting: the outcome says why at
// once (no folder, a full disk), the file stays as it was, and the next file
// is taken as usual.
TEST(TakeInLogger, AFailedWriteSaysSoAndLeavesTheFileAsItWas) {
  {
    SessionLogger nowhere(SESSION_KEY, {});
    EXPECT_TRUE(nowhere.take_in({GAME_ROW_1}));
    EXPECT_FALSE(nowhere.taking_in());
    const std::optional<SessionLogger::TakeInResult> result = nowhere.take_in_result();
    ASSERT_TRUE(result.has_value());
    EXPECT_NE(result->error, "");
    EXPECT_EQ(result->added, 0u);
  }
  testing::ScratchDir dir("take-in-full", testing::memory_temp_dir());
  const fs::path csv = dir.path() / (SESSION_KEY + "_sessions.csv");
  write_text(csv, SESSION_HEADER + GAME_ROW_1);
  {
    SessionLogger full(SESSION_KEY, dir.path(), {}, [](int, const void*, std::size_t) -> ssize_t {
      errno = ENOSPC;
      return -1;
    });
    EXPECT_TRUE(full.take_in({GAME_ROW_1, GAME_ROW_2}));
    EXPECT_FALSE(full.taking_in());
    const std::optional<SessionLogger::TakeInResult> result = full.take_in_result();
    ASSERT_TRUE(result.has_value());
    EXPECT_NE(result->error, "");
    EXPECT_EQ(result->added, 0u);
    EXPECT_EQ(read_text(csv), SESSION_HEADER + GAME_ROW_1);
  }
  SessionLogger logger(SESSION_KEY, dir.path());
  EXPECT_TRUE(logger.take_in({GAME_ROW_1, GAME_ROW_2}));
  const std::optional<SessionLogger::TakeInResult> result = logger.take_in_result();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->error, "");
  EXPECT_EQ(result->added, 1u);
  EXPECT_EQ(read_text(csv), SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2);
}

// ------------------------------------------------------------------ the screen

const LocalDateTime NOW = testing::local_time(2025, 3, 14, 20, 0, 0);

class TakeInScreenTest : public ::testing::Test {
 protected:
  std::shared_ptr<std::chrono::microseconds> steady = std::make_shared<std::chrono::microseconds>(0);
  testing::FixtureGame fx{{testing::number_trial({"5", "6", "7", "8"})}, {}, 2, [this](EngineOptions& options) {
                            options.session_clock = [] { return NOW; };
                            options.session_steady_clock = [s = steady] { return *s; };
                          }};
  Game& g = fx.game();
  testing::ScratchDir files_{"take-in-files", testing::memory_temp_dir()};

  fs::path session_file() const { return g.session_logger->file_path(); }
  fs::path file(const std::string& name, const std::string& text) const {
    const fs::path path = files_.path() / name;
    write_text(path, text);
    return path;
  }
  void drop(const fs::path& path) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(utf8_of(path).c_str());
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    fx.frame();
  }
  std::string text(const char* key) const { return g.language_manager.get_text(key); }
  // The sentence, its first line where the summary lines stand.
  void expect_shown(const std::string& sentence) {
    EXPECT_EQ(g.records.take_in, sentence);
    const RecordsLayout l = records_layout(g.screen->w, g.screen->h, desktop_renderer(g).records_line_step());
    const std::vector<std::string> lines = wrap_text(sentence, desktop_renderer(g).font_medium.get(), l.lines.w - 16);
    ASSERT_FALSE(lines.empty());
    testing::expect_text(g.screen, desktop_renderer(g).font_medium.get(), lines[0], testing::BLACK(),
                         testing::Anchor::TopLeft, {l.lines.x + 8, l.lines.y}, "the sentence");
  }
};

// A desktop session file dropped on the records screen: its rows go into
// the session file once, the hostile row and the cut one are counted, the
// chart shows the games; dropped again, it adds nothing. Elsewhere a drop
// does nothing.
TEST_F(TakeInScreenTest, ADroppedFileIsTakenInOnce) {
  const fs::path other = file("other_sessions.csv", SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2 +
                                                        "orvel_51_other_game,stopped,2025-03-13T10:00:03,"
                                                        "2025-03-13T10:02:41,158,ko,0,5,2,0,0,5\r\n"
                                                        "orvel_52_series_reasoning,completed,2025-03-14T08:00:00,"
                                                        "2025-03-14T08:15:00,900,<b>ko</b>,0,70,30,0,0,70\r\n" +
                                                        GAME_ROW_3.substr(0, 70));
  drop(other);  // on the menu
  EXPECT_FALSE(fs::exists(session_file()));

  fx.key(SDLK_r);
  ASSERT_EQ(g.state, GameState::Records);
  EXPECT_FALSE(g.records.view.has_games());
  drop(other);
  expect_shown("기록 2개를 더했습니다 (0개는 이미 있었습니다). 읽을 수 없는 줄 2개는 가져오지 않았습니다.");
  EXPECT_EQ(read_text(session_file()), SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2);
  EXPECT_EQ(g.records.view.bars.size(), 2u);

  drop(other);
  expect_shown("기록 0개를 더했습니다 (2개는 이미 있었습니다). 읽을 수 없는 줄 2개는 가져오지 않았습니다.");
  EXPECT_EQ(read_text(session_file()), SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2);

  // The session file itself, renamed: nothing new, nothing unreadable.
  drop(file("orvel_52_series_reasoning_sessions (1).csv", read_text(session_file())));
  expect_shown("기록 0개를 더했습니다 (2개는 이미 있었습니다)");

  // The report's message takes the sentence's place.
  fx.key(SDLK_p);
  EXPECT_EQ(g.records.take_in, "");
  EXPECT_EQ(g.records.report.kind, ReportStatus::Kind::Opened);
}

// Files with no row of the game are refused with a sentence, and say when
// a spreadsheet changed the dates; nothing is written.
TEST_F(TakeInScreenTest, FilesWithoutRowsAreRefused) {
  struct Case {
    const char* what;
    std::string content;
    std::string sentence;
  };
  const std::string none = "이 파일에서 모라벨 기록을 찾지 못했습니다.";
  const std::string changed = none + " " +
                              "다른 프로그램에서 고쳐 저장하면서 날짜의 모양이 바뀐 파일입니다. "
                              "고치기 전의 파일을 가져와 주세요.";
  // The first bytes of a PNG file, NULs included.
  static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10";
  const Case cases[] = {
      {"a picture", std::string(png, sizeof png - 1), none},
      {"the header alone", SESSION_HEADER, none},
      {"an empty file", "", none},
      {"another game's rows",
       SESSION_HEADER + "orvel_51_other_game,stopped,2025-03-13T10:00:03,2025-03-13T10:02:41,158,ko,0,5,2,0,0,5\r\n",
       none},
      {"a spreadsheet's dates",
       SESSION_HEADER + "orvel_52_series_reasoning,completed,2025/3/12 9:05,2025/3/12 9:21,995,ko,0,93,7,0,0,93\r\n",
       changed},
  };
  fx.key(SDLK_r);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drop(file("dropped.csv", c.content));
    expect_shown(c.sentence);
    EXPECT_FALSE(fs::exists(session_file()));
  }
  // A folder, a file that is gone: not read.
  drop(files_.path());
  EXPECT_EQ(g.records.take_in, text("import_unreadable"));
  drop(files_.path() / "gone.csv");
  EXPECT_EQ(g.records.take_in, text("import_unreadable"));
  // Over 64 MB: refused without being read.
  const fs::path big = file("big.csv", SESSION_HEADER + GAME_ROW_1);
  fs::resize_file(big, MAX_HISTORY_BYTES + 1);
  drop(big);
  EXPECT_EQ(g.records.take_in, "파일이 너무 커서 가져오지 않았습니다. 64MB까지 가져올 수 있습니다.");
  EXPECT_FALSE(fs::exists(session_file()));
}

// While another program holds the session file, the screen says the file
// is being taken in and the window goes on answering; a second later by the
// steady clock, with the lock free, the rows are in and the screen says so.
TEST_F(TakeInScreenTest, ALockedSessionFileShowsTheWait) {
  write_text(session_file(), SESSION_HEADER + GAME_ROW_1);
  auto holder = std::make_unique<session_files::Fd>(session_files::open_for_reading(session_file()));
  ASSERT_EQ(session_files::lock(holder->get()), session_files::Lock::Held);
  fx.key(SDLK_r);
  const fs::path dropped = file("dropped.csv", SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2);
  drop(dropped);
  expect_shown("기록을 가져오는 중입니다…");
  *steady = 5s;
  fx.frame();
  expect_shown("기록을 가져오는 중입니다…");
  drop(dropped);  // a second file meanwhile is not taken
  holder.reset();
  *steady = 10s;
  fx.frame();  // the rows go in after the frame is drawn; the next one shows it
  EXPECT_EQ(g.records.take_in, "기록 1개를 더했습니다 (1개는 이미 있었습니다)");
  fx.frame();
  expect_shown("기록 1개를 더했습니다 (1개는 이미 있었습니다)");
  EXPECT_EQ(read_text(session_file()), SESSION_HEADER + GAME_ROW_1 + GAME_ROW_2);
  EXPECT_EQ(g.records.view.bars.size(), 2u);
}

}  // namespace
}  // namespace mirel
