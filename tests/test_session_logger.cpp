// Session log: row contents and times, the header rule, the idle logger, and
// real write faults (full device, read-only mount, short write, a directory
// that cannot be created) that must neither throw nor lose a row.
#include "platform_utils.h"
#include "session_history.h"
#include "session_support.h"
#include "shared_session_logger.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono;
using mirel::LocalDateTime;
using mirel::SessionLogger;
using mirel::testing::clock_of;

namespace {

const std::string& KEY = mirel::testing::SESSION_KEY;
const std::string& HEADER = mirel::testing::SESSION_HEADER;

LocalDateTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, int us = 0) {
  return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_all(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A session of `correct` right and `wrong` wrong answers, counted as the
// controller counts them.
void play(SessionLogger& logger, int correct, int wrong, const std::string& status) {
  logger.start();
  for (int i = 0; i < correct; ++i) logger.increment("correct_actions");
  for (int i = 0; i < wrong; ++i) logger.increment("wrong_actions");
  logger.set_metric("score", correct);
  logger.finish(status);
}

class SessionLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Windows has no mkdtemp: a folder named after the test, made afresh
    // (in the temporary folder read with a wide call: GoogleTest's TempDir()
    // reads it through the ANSI code page, which may not hold the user name).
    dir_ = fs::temp_directory_path() /
           ("session_logger_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
#else
    std::string pattern = (fs::path(::testing::TempDir()) / "session_logger_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
#endif
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path csv() const { return dir_ / (KEY + "_sessions.csv"); }

  fs::path dir_;
};

// ---------------------------------------------------------------------------
// Row contents

struct RowCase {
  const char* name;
  LocalDateTime begin, end;
  double lasted;  // seconds between start and finish on the steady clock
  int correct, wrong;
  const char* status;
  const char* row;
};

// The length is the difference of the wall-clock readings, a daylight-saving
// hour included, unless those readings cannot be a game's length: then it
// is the steady clock's.
TEST_F(SessionLoggerTest, RowHoldsTruncatedTimesAndDuration) {
  const RowCase cases[] = {
      {"whole game", at(2025, 3, 14, 9, 5, 12, 300000), at(2025, 3, 14, 9, 21, 47, 800000), 990, 93, 7, "completed",
       "orvel_52_series_reasoning,completed,2025-03-14T09:05:12,2025-03-14T09:21:47,995,ko,0,93,7,"
       "0,0,93\r\n"},
      {"left with Escape", at(2025, 3, 14, 10, 0, 3), at(2025, 3, 14, 10, 2, 41, 600000), 158.6, 5, 2, "stopped",
       "orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T10:02:41,158,ko,0,5,2,0,0,"
       "5\r\n"},
      // The printed times differ by 10 s, the readings by 9.2 s.
      {"fractions dropped, not rounded", at(2025, 3, 14, 10, 0, 0, 900000), at(2025, 3, 14, 10, 0, 10, 100000), 9.2, 0,
       0, "stopped",
       "orvel_52_series_reasoning,stopped,2025-03-14T10:00:00,2025-03-14T10:00:10,9,ko,0,0,0,0,0,"
       "0\r\n"},
      {"across midnight and a year", at(2024, 12, 31, 23, 59, 59, 999999), at(2025, 1, 1, 0, 0, 1), 1, 0, 1, "stopped",
       "orvel_52_series_reasoning,stopped,2024-12-31T23:59:59,2025-01-01T00:00:01,1,ko,0,0,1,0,0,"
       "0\r\n"},
      // Daylight-saving time begins: an hour more on the wall than elapsed.
      {"local clock moved ahead an hour", at(2025, 3, 30, 1, 59, 0), at(2025, 3, 30, 3, 1, 0), 120, 1, 0, "completed",
       "orvel_52_series_reasoning,completed,2025-03-30T01:59:00,2025-03-30T03:01:00,3720,ko,0,1,0,"
       "0,0,1\r\n"},
      // Daylight-saving time ends: the end reads before the start.
      {"local clock set back an hour", at(2025, 10, 26, 2, 59, 0, 200000), at(2025, 10, 26, 2, 0, 0, 500000), 60.3, 1,
       0, "completed",
       "orvel_52_series_reasoning,completed,2025-10-26T02:59:00,2025-10-26T02:00:00,60,ko,0,1,0,"
       "0,0,1\r\n"},
      // A clock corrected by hand or by the network mid-game.
      {"local clock set back two hours", at(2025, 3, 14, 10, 0, 3), at(2025, 3, 14, 8, 2, 41, 600000), 158.6, 2, 0,
       "stopped",
       "orvel_52_series_reasoning,stopped,2025-03-14T10:00:03,2025-03-14T08:02:41,158,ko,0,2,0,0,0,"
       "2\r\n"},
      // A computer whose clock began in 1970 (a flat battery) set right.
      {"local clock set ahead by decades", at(1970, 1, 1, 0, 0, 10), at(2026, 12, 18, 10, 0, 0), 300, 3, 1, "stopped",
       "orvel_52_series_reasoning,stopped,1970-01-01T00:00:10,2026-12-18T10:00:00,300,ko,0,3,1,0,0,"
       "3\r\n"},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(csv());
    const auto lasted = std::chrono::microseconds{static_cast<long long>(c.lasted * 1e6 + 0.5)};
    SessionLogger logger(KEY, dir_, clock_of({c.begin, c.end}), {},
                         mirel::testing::steady_of({std::chrono::microseconds{5'000'000}, 5'000'000us + lasted}));
    play(logger, c.correct, c.wrong, c.status);
    EXPECT_EQ(read_all(csv()), HEADER + c.row);
    EXPECT_TRUE(logger.pending_rows().empty());
    // The reader believes every row the logger writes.
    const std::string row = c.row;
    EXPECT_TRUE(mirel::is_session_row(std::string_view(row).substr(0, row.size() - 2), KEY));
  }
}

TEST_F(SessionLoggerTest, MissingKeysFallBackAndExtraKeysStayOut) {
  SessionLogger logger(KEY, dir_, clock_of({at(2025, 3, 14, 9, 0, 0), at(2025, 3, 14, 9, 0, 5)}));
  logger.start("en");
  logger.metrics.clear();
  logger.metadata.clear();
  logger.increment("correct_actions", 4);
  logger.set_metric("bonus", 99);
  logger.set_metadata("player", "kim");
  logger.finish("stopped");
  EXPECT_EQ(read_all(csv()), HEADER +
                                 "orvel_52_series_reasoning,stopped,2025-03-14T09:00:00,"
                                 "2025-03-14T09:00:05,5,ko,0,4,0,0,0,0\r\n");

  logger.start("en");
  logger.finish("stopped");
  EXPECT_NE(read_all(csv()).find(",5,ko,0,4,0,0,0,0\r\norvel_52_series_reasoning,stopped,"
                                 "2025-03-14T09:00:05,2025-03-14T09:00:05,0,en,0,0,0,0,0,0\r\n"),
            std::string::npos);
}

TEST(FormatIsoLocal, SecondsWithoutFractionOrZone) {
  const struct {
    LocalDateTime t;
    const char* text;
  } cases[] = {
      {at(2025, 3, 14, 9, 5, 12, 999999), "2025-03-14T09:05:12"},
      {at(2000, 2, 29, 0, 0, 0), "2000-02-29T00:00:00"},
      {at(987, 1, 2, 3, 4, 5, 500000), "0987-01-02T03:04:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(mirel::format_iso_local(c.t), c.text);
}

#ifndef _WIN32
// The reading is local civil time, not UTC: under a fixed +9 h zone it
// matches the UTC fields of the same second shifted by nine hours.
TEST(LocalNow, ReadsLocalCivilTime) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "KST-9", 1);
  ::tzset();
  const std::time_t before = std::time(nullptr);
  const LocalDateTime now = mirel::local_now();
  const std::time_t after = std::time(nullptr);
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();

  auto shifted = [](std::time_t t) {
    return mirel::format_iso_local(
        LocalDateTime{duration_cast<microseconds>(sys_seconds{seconds{t}}.time_since_epoch() + hours{9})});
  };
  const std::string text = mirel::format_iso_local(now);
  EXPECT_TRUE(text == shifted(before) || text == shifted(after))
      << text << " not in [" << shifted(before) << ", " << shifted(after) << "]";
}
#endif

// A build-tree run keeps its session files beside the shared components.
TEST(DefaultLogDir, BuildTreeRunWritesBesideTheSharedComponents) {
  const fs::path expected = fs::path(MIREL_SOURCE_SHARED_DIR) / "session_logs";
  EXPECT_EQ(mirel::default_log_dir(), expected);
  const SessionLogger logger(KEY, mirel::default_log_dir());
  EXPECT_EQ(logger.file_path(), expected / "orvel_52_series_reasoning_sessions.csv");
}

TEST(CsvRow, QuotesOnlyWhenNeeded) {
  const struct {
    std::vector<std::string> fields;
    const char* row;
  } cases[] = {
      {{"plain", "42", ""}, "plain,42,\r\n"},     {{"a,b"}, "\"a,b\"\r\n"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"}, {{"cr\rhere", "lf\nhere"}, "\"cr\rhere\",\"lf\nhere\"\r\n"},
      {{"모라벨", "x"}, "모라벨,x\r\n"},          {{}, "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(mirel::csv_row(c.fields), c.row);
}

// ---------------------------------------------------------------------------
// The header rule and the file found on disk

TEST_F(SessionLoggerTest, HeaderOnlyFromTheAppendThatCreatesTheFile) {
  const std::string row1 =
      "orvel_52_series_reasoning,stopped,2025-03-14T10:00:00,2025-03-14T10:00:30,30,ko,0,1,0,0,0,"
      "1\r\n";
  const std::string row2 =
      "orvel_52_series_reasoning,completed,2025-03-14T10:00:30,2025-03-14T10:00:30,0,ko,0,0,2,0,0,"
      "0\r\n";
  const struct {
    const char* name;
    bool exists;
    std::string before;    // file contents before the first session
    std::string expected;  // after the first session
  } cases[] = {
      {"no file", false, "", HEADER + row1},
      {"empty file", true, "", row1},
      {"ends with a line break", true, HEADER + "old\r\n", HEADER + "old\r\n" + row1},
      {"last row cut", true, HEADER + "orvel_52,stop", HEADER + "orvel_52,stop\r\n" + row1},
      {"bare LF ending", true, "x\n", "x\n" + row1},
      // Cut between CR and LF: only the LF is missing, and CR CR LF would
      // make an empty record.
      {"lone CR ending", true, HEADER + "orvel_52,stop\r", HEADER + "orvel_52,stop\r\n" + row1},
      // Lines ended by CR alone (an old Mac program saved the file): the CR
      // ends the last line already, and an LF after it would join every
      // earlier line into one for a reader that takes LF as the only end.
      {"CR-only line ends", true, "game,status\rold,row\r", "game,status\rold,row\r" + row1},
      {"one line ended by CR", true, "game,status\r", "game,status\r" + row1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path log_dir = dir_ / c.name / "nested" / "session_logs";
    const fs::path file = log_dir / (KEY + "_sessions.csv");
    if (c.exists) {
      fs::create_directories(log_dir);
      write_all(file, c.before);
    }
    testing::internal::CaptureStderr();
    {
      SessionLogger logger(KEY, log_dir, clock_of({at(2025, 3, 14, 10, 0, 0), at(2025, 3, 14, 10, 0, 30)}));
      logger.start();
      EXPECT_TRUE(fs::is_directory(log_dir));  // the directory comes with the session...
      EXPECT_EQ(fs::exists(file), c.exists);   // ...the file only with its end
      logger.increment("correct_actions");
      logger.set_metric("score", 1);
      logger.finish("stopped");
      EXPECT_EQ(read_all(file), c.expected);

      play(logger, 0, 2, "completed");
      EXPECT_EQ(read_all(file), c.expected + row2);
      EXPECT_EQ(logger.last_error(), "");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing printed when all went well
  }
}

// ---------------------------------------------------------------------------
// Lifecycle

TEST_F(SessionLoggerTest, IdleLoggerTouchesNothing) {
  const fs::path log_dir = dir_ / "session_logs";
  SessionLogger logger(KEY, log_dir);
  EXPECT_FALSE(fs::exists(log_dir));  // construction creates nothing

  logger.increment("correct_actions");
  logger.set_metric("score", 3);
  logger.set_metadata("language", "en");
  logger.finish("stopped");
  EXPECT_FALSE(logger.active);
  EXPECT_TRUE(logger.metrics.empty());
  EXPECT_TRUE(logger.metadata.empty());
  EXPECT_FALSE(fs::exists(log_dir));
}

TEST_F(SessionLoggerTest, SecondFinishWritesNothing) {
  SessionLogger logger(KEY, dir_, clock_of({at(2025, 3, 14, 9, 0, 0), at(2025, 3, 14, 9, 1, 0)}));
  play(logger, 2, 1, "stopped");
  EXPECT_FALSE(logger.active);
  EXPECT_FALSE(logger.started_at.has_value());
  EXPECT_TRUE(logger.metrics.empty());
  EXPECT_TRUE(logger.metadata.empty());
  const std::string once = read_all(csv());
  logger.finish("stopped");
  logger.increment("correct_actions");
  EXPECT_EQ(read_all(csv()), once);
  EXPECT_TRUE(logger.metrics.empty());
}

TEST_F(SessionLoggerTest, StartWhileOpenDiscardsTheCounts) {
  SessionLogger logger(KEY, dir_,
                       clock_of({at(2025, 3, 14, 9, 0, 0), at(2025, 3, 14, 9, 0, 20), at(2025, 3, 14, 9, 0, 50)}));
  logger.start("en");
  logger.increment("correct_actions", 3);
  logger.set_metric("score", 3);
  logger.set_metadata("player", "kim");
  logger.start();
  EXPECT_EQ(logger.metrics, (std::map<std::string, long long>{{"levels_cleared", 0},
                                                              {"correct_actions", 0},
                                                              {"wrong_actions", 0},
                                                              {"hints_used", 0},
                                                              {"restarts", 0},
                                                              {"score", 0}}));
  EXPECT_EQ(logger.metadata, (std::map<std::string, std::string>{{"language", "ko"}}));
  EXPECT_FALSE(fs::exists(csv()));
  logger.finish("stopped");
  EXPECT_EQ(read_all(csv()), HEADER +
                                 "orvel_52_series_reasoning,stopped,2025-03-14T09:00:20,"
                                 "2025-03-14T09:00:50,30,ko,0,0,0,0,0,0\r\n");
}

// ---------------------------------------------------------------------------
// Write faults: the session closes, the row waits in memory, and it is
// written before the next row once writing works again.

#ifndef _WIN32

const LocalDateTime T0 = at(2025, 3, 14, 9, 0, 0);
std::string row_at(int minute, const char* status) {
  char text[160];
  std::snprintf(text, sizeof text,
                "orvel_52_series_reasoning,%s,2025-03-14T09:%02d:00,2025-03-14T09:%02d:00,0,ko,0,0,"
                "0,0,0,0\r\n",
                status, minute, minute);
  return text;
}
SessionLogger::Clock minutes_clock(std::vector<int> minutes) {
  std::vector<LocalDateTime> readings;
  for (const int m : minutes) readings.push_back(T0 + std::chrono::minutes{m});
  return clock_of(readings);
}

void expect_closed(const SessionLogger& logger) {
  EXPECT_FALSE(logger.active);
  EXPECT_FALSE(logger.started_at.has_value());
  EXPECT_TRUE(logger.metrics.empty());
  EXPECT_TRUE(logger.metadata.empty());
}

// Something other than a regular file at the path is refused at once,
// before anything is written into it: a device (/dev/full would refuse the
// row, /dev/null would swallow it), a FIFO (opening one for writing blocks
// until a reader comes, and every reader would get the row again), a folder,
// a socket. The row waits, and is written once the name leads to a file.
std::function<bool(const fs::path&)> link_to(const fs::path& device) {
  return [device](const fs::path& p) {
    if (!fs::exists(device)) return false;
    fs::create_symlink(device, p);
    return true;
  };
}

TEST_F(SessionLoggerTest, NonRegularFileIsRefusedWithoutBlocking) {
  const struct {
    const char* name;
    std::function<bool(const fs::path&)> make;
    bool reader;
  } cases[] = {
      {"link to /dev/full", link_to("/dev/full"), false},
      {"link to /dev/null", link_to("/dev/null"), false},
      {"FIFO without a reader", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, false},
      {"FIFO with a reader", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, true},
      {"folder", [](const fs::path& p) { return fs::create_directory(p); }, false},
      {"socket",
       [](const fs::path& p) {
         const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         const bool bound = ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(sock);
         return bound;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(csv());
    fs::remove(dir_ / "real.csv");
    if (!c.make(csv())) continue;  // no such device here
    const fs::file_type type = fs::symlink_status(csv()).type();
    const int reader = c.reader ? ::open(csv().c_str(), O_RDONLY | O_NONBLOCK) : -1;

    SessionLogger logger(KEY, dir_, minutes_clock({1, 1, 2, 2}));
    logger.start();
    ::alarm(20);  // an open that blocks ends this test program instead of hanging it
    EXPECT_NO_THROW(logger.finish("stopped"));
    ::alarm(0);
    expect_closed(logger);
    EXPECT_EQ(logger.pending_rows(), std::vector<std::string>{row_at(1, "stopped")});
    EXPECT_EQ(logger.last_error(), "not a regular file");
    EXPECT_EQ(fs::symlink_status(csv()).type(), type);
    if (reader >= 0) {
      char byte;
      EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO's reader got data";
      ::close(reader);
    }

    // Point the name at a normal (not yet existing) file: both rows arrive,
    // oldest first, under a header, and the link stays a link.
    fs::remove_all(csv());
    fs::create_symlink(dir_ / "real.csv", csv());
    logger.start();
    logger.finish("completed");
    EXPECT_TRUE(logger.pending_rows().empty());
    EXPECT_EQ(logger.last_error(), "");
    EXPECT_EQ(read_all(dir_ / "real.csv"), HEADER + row_at(1, "stopped") + row_at(2, "completed"));
    EXPECT_TRUE(fs::is_symlink(csv()));
  }
}

// The directory cannot be made because a regular file stands where its
// parent should be. Rows still unwritten at the end are reported once.
TEST_F(SessionLoggerTest, UncreatableDirectoryKeepsRowsAndReportsThemAtExit) {
  const fs::path blocker = dir_ / "blocker";
  const fs::path log_dir = blocker / "session_logs";
  write_all(blocker, "not a directory");
  const fs::path file = log_dir / (KEY + "_sessions.csv");

  {
    SessionLogger logger(KEY, log_dir, minutes_clock({1, 1, 2, 2, 3, 3}));
    EXPECT_NO_THROW(logger.start());
    EXPECT_TRUE(logger.active);
    EXPECT_NO_THROW(logger.finish("stopped"));
    expect_closed(logger);
    EXPECT_EQ(logger.last_error(), "Not a directory");
    play(logger, 0, 0, "stopped");
    EXPECT_EQ(logger.pending_rows(), (std::vector<std::string>{row_at(1, "stopped"), row_at(2, "stopped")}));

    testing::internal::CaptureStderr();
    {
      SessionLogger doomed(KEY, log_dir, minutes_clock({4, 4}));
      play(doomed, 0, 0, "stopped");
      play(doomed, 0, 0, "stopped");
    }
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "orvel_52_series_reasoning: 2 session rows could not be written to " + file.string() + ": Not a directory\n");

    // Once the way is clear, even after the session began, finish creates
    // the directory and writes everything in order.
    logger.start();
    fs::remove(blocker);
    logger.finish("completed");
    EXPECT_TRUE(logger.pending_rows().empty());
    EXPECT_EQ(read_all(file), HEADER + row_at(1, "stopped") + row_at(2, "stopped") + row_at(3, "completed"));
  }
}

// A write seam that really writes, but can be told to stop halfway or to be
// interrupted before writing.
struct ScriptedWrite {
  enum Step { Ok, Half, Interrupt };
  std::deque<Step> script;
  int calls = 0;

  SessionLogger::WriteFn fn() {
    return [this](int fd, const void* data, std::size_t size) -> ssize_t {
      ++calls;
      const Step step = script.empty() ? Ok : script.front();
      if (!script.empty()) script.pop_front();
      if (step == Interrupt) {
        errno = EINTR;
        return -1;
      }
      return ::write(fd, data, step == Half ? size / 2 : size);
    };
  }
};

TEST_F(SessionLoggerTest, TornWriteIsCutBackAndRetriedLater) {
  const std::string old_contents = HEADER + row_at(0, "completed");
  const struct {
    const char* name;
    bool file_exists;
    std::vector<ScriptedWrite::Step> first;
    bool first_written;
  } cases[] = {
      {"short write to an existing file", true, {ScriptedWrite::Half}, false},
      {"short write to a new file", false, {ScriptedWrite::Half}, false},
      {"interrupted write is repeated", false, {ScriptedWrite::Interrupt, ScriptedWrite::Ok}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(csv());
    if (c.file_exists) write_all(csv(), old_contents);
    const std::string before = c.file_exists ? old_contents : HEADER;

    ScriptedWrite writer;
    writer.script.assign(c.first.begin(), c.first.end());
    SessionLogger logger(KEY, dir_, minutes_clock({1, 1, 2, 2}), writer.fn());
    logger.start();
    EXPECT_NO_THROW(logger.finish("stopped"));
    expect_closed(logger);
    if (c.first_written) {
      EXPECT_TRUE(logger.pending_rows().empty());
      EXPECT_EQ(read_all(csv()), before + row_at(1, "stopped"));
      EXPECT_EQ(writer.calls, 2);
      continue;
    }
    EXPECT_EQ(logger.pending_rows().size(), 1u);
    EXPECT_NE(logger.last_error().find("short write"), std::string::npos) << logger.last_error();
    EXPECT_EQ(fs::exists(csv()), c.file_exists);  // a file made for the row goes again
    if (c.file_exists) {
      EXPECT_EQ(read_all(csv()), old_contents);
    }

    play(logger, 0, 0, "completed");
    EXPECT_TRUE(logger.pending_rows().empty());
    EXPECT_EQ(logger.last_error(), "");
    EXPECT_EQ(read_all(csv()), before + row_at(1, "stopped") + row_at(2, "completed"));
    EXPECT_EQ(writer.calls, 3);  // one write per row
  }
}

// Runs `body` in a child process with a private mount namespace (entered as
// root where the test runs as root, else as root of a new user namespace),
// after `mounts` made its mounts there, and returns what `body` returned.
// The child exits with 77 when namespaces or the mounts are not allowed.
std::string run_with_private_mounts(const std::function<bool()>& mounts, const std::function<std::string()>& body,
                                    int& status) {
  int report[2];
  if (::pipe(report) != 0) return "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    auto enter = [&] {
      if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) return true;
      const uid_t uid = ::geteuid();
      const gid_t gid = ::getegid();
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
      write_all("/proc/self/setgroups", "deny");
      write_all("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      write_all("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
      return true;
    };
    if (!enter() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mounts()) ::_exit(77);
    const std::string out = body();
    const ssize_t n = ::write(report[1], out.data(), out.size());
    ::_exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  ::close(report[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  ::waitpid(pid, &status, 0);
  return out;
}

// Writes fail with EROFS inside a private mount namespace in which the temp
// directory is bind-mounted read-only. The child process reports back
// "pending|last_error|stderr".
std::string run_in_read_only_dir(const fs::path& dir, int& status) {
  const char* d = dir.c_str();
  return run_with_private_mounts(
      [d] {
        return ::mount(d, d, nullptr, MS_BIND, nullptr) == 0 &&
               ::mount(nullptr, d, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
      },
      [&dir] {
        std::string out;
        testing::internal::CaptureStderr();
        {
          SessionLogger logger(KEY, dir, minutes_clock({1, 1}));
          logger.start();
          logger.finish("stopped");
          out = std::to_string(logger.pending_rows().size()) + "|" + logger.last_error() + "|";
        }
        return out + testing::internal::GetCapturedStderr();
      },
      status);
}

TEST_F(SessionLoggerTest, ReadOnlyFileSystemKeepsTheRowAndReportsItAtExit) {
  const std::string old_contents = HEADER + row_at(0, "completed");
  write_all(csv(), old_contents);

  int status = 0;
  const std::string report = run_in_read_only_dir(dir_, status);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private read-only mount allowed here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(report, "1|Read-only file system|orvel_52_series_reasoning: 1 session row could not be written to " +
                        csv().string() + ": Read-only file system\n");
  EXPECT_EQ(read_all(csv()), old_contents);
}

// ---------------------------------------------------------------------------
// A full disk: a small tmpfs of its own mounted over the session folder in a
// private mount namespace, filled up before the session ends.

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// A session file of exactly `size` bytes: the header, then lines of x.
std::string file_of_size(std::size_t size) {
  std::string text = HEADER;
  while (text.size() < size) {
    const std::size_t line = std::min<std::size_t>(100, size - text.size());
    text += std::string(line - 2, 'x') + "\r\n";
  }
  return text;
}

// Writes until the file system refuses: no free page is left.
void fill_up(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string block(page_size(), 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

std::string names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

TEST_F(SessionLoggerTest, FullDiskLeavesTheFileAsItWasAndTheRowWaiting) {
  const std::size_t page = page_size();
  const std::string row1 = row_at(1, "stopped");
  const std::string csv_name = KEY + "_sessions.csv";
  const struct {
    const char* name;
    std::optional<std::string> before;  // the file before the session; none: no file
    std::string error;
  } cases[] = {
      // The file ends at a page boundary: the write gets no byte in.
      {"no room at all", file_of_size(page), "No space left on device"},
      // Ten bytes free in the file's last page: a short write, undone.
      {"room for part of the row", file_of_size(page - 10),
       "short write (10 of " + std::to_string(row1.size()) + " bytes)"},
      // The file is created for the row and removed again with it.
      {"no file yet", std::nullopt, "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = dir_ / "disk";
    fs::create_directories(dir);
    const std::string size = "size=" + std::to_string(16 * page);
    int status = 0;
    const std::string report = run_with_private_mounts(
        [&] { return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) == 0; },
        [&] {
          const fs::path file = dir / csv_name;
          if (c.before) write_all(file, *c.before);
          fill_up(dir / "filler");
          SessionLogger logger(KEY, dir, minutes_clock({1, 1, 2, 2}));
          logger.start();
          logger.finish("stopped");
          const bool unchanged = c.before ? read_all(file) == *c.before : !fs::exists(file);
          std::string out = std::to_string(logger.pending_rows().size()) + "|" + logger.last_error() + "|" +
                            (unchanged ? "unchanged" : "changed") + "|" + names_in(dir) + "\n";
          // Room again: both rows arrive, in order.
          fs::remove(dir / "filler");
          logger.start();
          logger.finish("completed");
          const bool both = read_all(file) == c.before.value_or(HEADER) + row1 + row_at(2, "completed");
          return out + std::to_string(logger.pending_rows().size()) + "|" + (both ? "both rows" : read_all(file)) +
                 "|" + names_in(dir);
        },
        status);
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private tmpfs mount allowed here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Nothing else is left behind: no temporary file, no journal.
    const std::string names = c.before ? "filler " + csv_name : std::string("filler");
    EXPECT_EQ(report, "1|" + c.error + "|unchanged|" + names + "\n0|both rows|" + csv_name);
  }
}

// ---------------------------------------------------------------------------
// Two programs at once

// The first program's write fails (it reports itself short, as on a disk
// that fills up) while a second program tries to append: the second finds
// the lock taken and keeps its row without waiting, so the cut-back cannot
// take the second program's row with it; the second's next try writes it.
TEST_F(SessionLoggerTest, LockIsHeldAcrossACutBack) {
  const std::string before = HEADER + row_at(0, "completed");
  write_all(csv(), before);
  SessionLogger second(KEY, dir_, minutes_clock({5, 5}));
  second.start();
  bool tried = false;
  SessionLogger first(KEY, dir_, minutes_clock({1, 1}), [&](int fd, const void* data, std::size_t size) -> ssize_t {
    const ssize_t n = ::write(fd, data, size);
    if (tried) return n;  // later writes (at exit) go through
    tried = true;
    // On a thread of its own, as another program would be.
    std::thread([&] { second.finish("stopped"); }).join();
    EXPECT_EQ(second.pending_rows(), std::vector<std::string>{row_at(5, "stopped")})
        << "the second program wrote while the first held the lock";
    return n - 1;
  });
  first.start();
  first.finish("stopped");
  EXPECT_TRUE(tried);
  EXPECT_EQ(first.pending_rows(), std::vector<std::string>{row_at(1, "stopped")});
  EXPECT_EQ(read_all(csv()), before);
  EXPECT_TRUE(second.flush_pending()) << second.last_error();
  EXPECT_EQ(read_all(csv()), before + row_at(5, "stopped"));
}

#endif  // _WIN32

}  // namespace
