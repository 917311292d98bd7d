// Real processes and the session file: a game killed mid-game, two programs
// finishing their first games at once, a live program beside a starting one,
// a FIFO at the file's path, and an installed copy with no data folder.
//
// The real executable and the game driver (session_driver.cpp: the same
// game, played by pushed keys) run from an installed-like layout in a
// scratch folder, with HOME and XDG_DATA_HOME pointing into it, so their
// records go to a scratch data folder as an installed program's would, never
// into the source tree.
#include "game_harness.h"
#include "player_choices.h"
#include "session_journal.h"
#include "session_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mirel::LocalDateTime;
using mirel::testing::locked_by_another;
using mirel::testing::read_file;
using mirel::testing::ScratchDir;
using mirel::testing::split_crlf_rows;

namespace {

const std::string& KEY = mirel::testing::SESSION_KEY;
const std::string HEADER_LINE = mirel::testing::SESSION_HEADER.substr(0, mirel::testing::SESSION_HEADER.size() - 2);
// Slow under the sanitizers, on a shared machine.
constexpr auto PATIENCE = std::chrono::seconds(90);

// A started process with its standard input and output on pipes and its
// standard error in a file; killed outright if a test leaves it running.
class Process {
 public:
  Process(const fs::path& program, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          const fs::path& work_dir, const fs::path& err_file)
      : err_file_(err_file) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      if (::chdir(work_dir.c_str()) != 0) ::_exit(126);
      for (const auto& [name, value] : env) {
        if (value.empty()) {
          ::unsetenv(name.c_str());
        } else {
          ::setenv(name.c_str(), value.c_str(), 1);
        }
      }
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }

  // The next line of standard output, if one comes within `timeout`.
  std::optional<std::string> line(std::chrono::milliseconds timeout = PATIENCE) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Skips lines until one starts with `prefix`.
  std::optional<std::string> line_starting(const std::string& prefix) {
    while (auto text = line()) {
      if (text->rfind(prefix, 0) == 0) return text;
    }
    return std::nullopt;
  }

  void send_line() {
    const ssize_t n = ::write(in_, "\n", 1);
    (void)n;
  }
  void signal(int number) { ::kill(pid_, number); }

  // The exit status, or none when the process did not end within `timeout`
  // (it is then killed).
  std::optional<int> wait(std::chrono::milliseconds timeout = PATIENCE) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return status;
  }
  // Ends the process as a session manager would and expects exit status 0.
  void terminate_expecting_zero() {
    signal(SIGTERM);
    const auto status = wait();
    ASSERT_TRUE(status.has_value()) << "did not end on SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
  void kill_outright() {
    signal(SIGKILL);
    wait();
  }
  std::string standard_error() const { return read_file(err_file_); }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  fs::path err_file_;
};

bool poll_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<std::string> split_fields(const std::string& row) {
  std::vector<std::string> fields;
  std::stringstream in(row);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

// What the driver said it played: "answered <n> <right> <wrong>".
struct Played {
  int answers = 0, right = 0, wrong = 0;
};
std::optional<Played> parse_played(const std::optional<std::string>& line) {
  Played p;
  if (!line || std::sscanf(line->c_str(), "answered %d %d %d", &p.answers, &p.right, &p.wrong) != 3)
    return std::nullopt;
  return p;
}

// A row of this game, whole, with the counts the driver reported.
void expect_row(const std::string& row, const std::string& status, const Played& played) {
  const std::vector<std::string> f = split_fields(row);
  ASSERT_EQ(f.size(), 12u) << row;
  EXPECT_EQ(f[0], KEY);
  EXPECT_EQ(f[1], status);
  EXPECT_EQ(f[2].size(), 19u) << row;
  EXPECT_LE(f[2], f[3]) << "ended before it began: " << row;
  EXPECT_EQ(f[5], "ko");
  EXPECT_EQ(f[6], "0");
  EXPECT_EQ(f[7], std::to_string(played.right)) << row;
  EXPECT_EQ(f[8], std::to_string(played.wrong)) << row;
  EXPECT_EQ(f[9], "0");
  EXPECT_EQ(f[10], "0");
  EXPECT_EQ(f[11], std::to_string(played.right)) << row;
}

class SessionRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    // <prefix>/bin beside <prefix>/share/series-reasoning/assets makes an
    // installed copy; hard links where the file system allows.
    const fs::path bin = prefix() / "bin";
    fs::create_directories(bin);
    fs::create_directories(prefix() / "share" / "series-reasoning");
    fs::create_directory_symlink(fs::path(MIREL_SOURCE_GAME_DIR) / "assets",
                                 prefix() / "share" / "series-reasoning" / "assets");
    for (const fs::path& program : {fs::path(MIREL_GAME_EXECUTABLE), fs::path(MIREL_SESSION_DRIVER)}) {
      std::error_code ec;
      fs::create_hard_link(program, bin / program.filename(), ec);
      if (ec) fs::copy_file(program, bin / program.filename());
    }
    for (const char* dir : {"home", "data", "work"}) fs::create_directories(scratch_.path() / dir);
  }

  fs::path prefix() const { return scratch_.path() / "prefix"; }
  fs::path session_dir() const { return scratch_.path() / "data" / "mirel" / "series_reasoning" / "session_logs"; }
  fs::path csv() const { return session_dir() / (KEY + "_sessions.csv"); }
  fs::path work_dir() const { return scratch_.path() / "work"; }

  std::map<std::string, std::string> environment() const {
    return {{"SDL_VIDEODRIVER", "dummy"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"HOME", (scratch_.path() / "home").string()},
            {"XDG_DATA_HOME", (scratch_.path() / "data").string()}};
  }
  std::unique_ptr<Process> start(const std::string& program, const std::vector<std::string>& args,
                                 std::map<std::string, std::string> env = {}) {
    if (env.empty()) env = environment();
    auto process = std::make_unique<Process>(prefix() / "bin" / program, args, env, work_dir(),
                                             scratch_.path() / (program + "-" + std::to_string(++started_) + ".err"));
    EXPECT_TRUE(process->started());
    return process;
  }
  // A driver killed after `answers` answers; what it played.
  Played killed_after(int answers) {
    auto driver = start("session_driver", {std::to_string(answers)});
    const auto played = parse_played(driver->line_starting("answered"));
    EXPECT_TRUE(played.has_value()) << driver->standard_error();
    driver->kill_outright();
    return played.value_or(Played{});
  }

  std::vector<fs::path> journals() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(session_dir(), ec)) {
      if (entry.path().extension() == ".journal") found.push_back(entry.path());
    }
    return found;
  }
  std::vector<std::string> rows() const {
    return fs::exists(csv()) ? split_crlf_rows(read_file(csv())) : std::vector<std::string>{};
  }

 private:
  ScratchDir scratch_{"recovery"};
  int started_ = 0;
};

TEST_F(SessionRecovery, GameKilledMidGameBecomesExactlyOneStoppedRow) {
  const Played played = killed_after(3);
  ASSERT_EQ(played.answers, 3);
  EXPECT_EQ(journals().size(), 1u);
  EXPECT_FALSE(fs::exists(csv()));  // the death itself wrote nothing

  auto game = start("series_reasoning", {});
  ASSERT_TRUE(poll_until([&] { return rows().size() >= 2; })) << "the killed game was not recovered";
  game->terminate_expecting_zero();

  const auto lines = rows();
  ASSERT_EQ(lines.size(), 2u) << read_file(csv());
  EXPECT_EQ(lines[0], HEADER_LINE);
  expect_row(lines[1], "stopped", played);
  EXPECT_EQ(read_file(csv()).back(), '\n');
  EXPECT_TRUE(journals().empty());
}

// The killed game is the last one played here: the next start offers to go
// on from the level it was in, and a game recovered that ended before the
// last decision does not take its place.
TEST_F(SessionRecovery, AGameKilledInALevelIsOfferedAtTheNextStart) {
  const Played played = killed_after(12);  // level 3, its third trial
  ASSERT_EQ(played.answers, 12);
  auto game = start("series_reasoning", {});
  ASSERT_TRUE(poll_until([&] { return rows().size() >= 2; })) << "the killed game was not recovered";
  game->terminate_expecting_zero();
  const fs::path choices = session_dir() / mirel::choices_file_name(KEY);
  const mirel::PlayerChoices kept = mirel::parse_player_choices(read_file(choices));
  EXPECT_EQ(mirel::continue_level(kept), 3) << read_file(choices);
  EXPECT_EQ(kept.decided_at, split_fields(rows()[1])[3]) << "decided when the killed game ended";
}

// Both programs find no file. The first is held with the lock after its
// header check while the second tries to append: the second does not wait
// (its window goes on answering), keeps its row in its journal, and writes
// it at a later frame once the lock is free, with no header of its own.
TEST_F(SessionRecovery, TwoProgramsFinishingTheirFirstGamesTogetherWriteOneHeader) {
  auto first = start("session_driver", {"1", "escape", "hold"});
  const auto first_played = parse_played(first->line_starting("answered"));
  ASSERT_TRUE(first_played.has_value()) << first->standard_error();
  ASSERT_EQ(first->line(), "holding");

  auto second = start("session_driver", {"2", "escape", "announce"});
  const auto second_played = parse_played(second->line_starting("answered"));
  ASSERT_TRUE(second_played.has_value()) << second->standard_error();
  ASSERT_EQ(second->line(), "opening");
  // On a loaded machine a frame may take longer than the second after which
  // a waiting row is tried again, so the retry may announce itself before
  // "left": what counts is that the program goes on while the lock is held.
  std::optional<std::string> next = second->line();
  while (next == "opening") next = second->line();
  EXPECT_EQ(next, "left") << "the second program waited for the lock";
  EXPECT_EQ(read_file(csv()), "");

  first->send_line();
  EXPECT_EQ(first->line(), "left");
  ASSERT_TRUE(poll_until([&] { return rows().size() >= 3; })) << "the second row was not tried again";
  first->terminate_expecting_zero();
  second->terminate_expecting_zero();

  const std::string text = read_file(csv());
  const auto lines = split_crlf_rows(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0], HEADER_LINE);
  expect_row(lines[1], "stopped", *first_played);
  expect_row(lines[2], "stopped", *second_played);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 3);
}

// A program starting beside a running one takes only the journals of
// programs that died: the running game's journal is left as it is, and
// that game's row comes from its own program, once.
TEST_F(SessionRecovery, LiveGameIsLeftAloneWhileADeadOneIsRecovered) {
  auto live = start("session_driver", {"1"});
  const auto live_played = parse_played(live->line_starting("answered"));
  ASSERT_TRUE(live_played.has_value()) << live->standard_error();
  ASSERT_EQ(journals().size(), 1u);
  const fs::path live_journal = journals().at(0);
  const std::string live_text = read_file(live_journal);

  // Started after the live one, so that the live one does not recover it.
  const Played dead = killed_after(2);
  std::vector<fs::path> now = journals();
  now.erase(std::remove(now.begin(), now.end(), live_journal), now.end());
  ASSERT_EQ(now.size(), 1u);
  const fs::path dead_journal = now[0];
  EXPECT_FALSE(fs::exists(csv()));

  auto game = start("series_reasoning", {});
  ASSERT_TRUE(poll_until([&] { return rows().size() >= 2; })) << "the dead game was not recovered";
  game->terminate_expecting_zero();
  ASSERT_EQ(rows().size(), 2u);
  expect_row(rows()[1], "stopped", dead);
  EXPECT_FALSE(fs::exists(dead_journal));
  EXPECT_EQ(read_file(live_journal), live_text);
  EXPECT_TRUE(locked_by_another(live_journal));

  live->terminate_expecting_zero();
  const auto lines = rows();
  ASSERT_EQ(lines.size(), 3u) << read_file(csv());
  expect_row(lines[2], "stopped", *live_played);
  EXPECT_TRUE(journals().empty());
}

// A FIFO where the session file belongs: opening it for writing would block
// until a reader came (the game frozen, deaf to SIGTERM), and every reader
// would get the row. The program refuses it at once, keeps the row in its
// journal, says so at exit, and ends on SIGTERM with status 0.
TEST_F(SessionRecovery, FifoAtThePathNeitherBlocksNorGetsTheRow) {
  const Played dead = killed_after(1);
  const fs::path journal = journals().at(0);
  ASSERT_EQ(::mkfifo(csv().c_str(), 0644), 0);

  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "with a reader" : "without a reader");
    const int reader_fd = reader ? ::open(csv().c_str(), O_RDONLY | O_NONBLOCK) : -1;
    auto game = start("series_reasoning", {});
    // Holding the dead journal's lock: the program took it and is writing it.
    ASSERT_TRUE(poll_until([&] { return locked_by_another(journal); }));
    game->terminate_expecting_zero();
    EXPECT_NE(game->standard_error().find("series_reasoning: 1 session row could not be written to " + csv().string() +
                                          ": not a regular file (kept in a journal beside it for the next start)"),
              std::string::npos)
        << game->standard_error();
    EXPECT_TRUE(fs::is_fifo(csv()));
    EXPECT_TRUE(fs::exists(journal));
    if (reader_fd >= 0) {
      char byte;
      EXPECT_LE(::read(reader_fd, &byte, 1), 0) << "the FIFO's reader got data";
      ::close(reader_fd);
    }
  }

  // Once the FIFO is gone the kept row is written.
  fs::remove(csv());
  auto game = start("series_reasoning", {});
  ASSERT_TRUE(poll_until([&] { return rows().size() >= 2; }));
  game->terminate_expecting_zero();
  ASSERT_EQ(rows().size(), 2u);
  expect_row(rows()[1], "stopped", dead);
  EXPECT_TRUE(journals().empty());
}

// Names and sizes of every file under `root`.
std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string entry = fs::relative(it->path(), root).string();
    if (it->is_regular_file() && !it->is_symlink()) entry += " " + std::to_string(it->file_size());
    entries.insert(entry);
  }
  return entries;
}

// An installed copy with neither HOME nor XDG_DATA_HOME has no per-user data
// folder: the finished game's row waits, is reported at exit, and nothing is
// written into the installation or the working directory.
TEST_F(SessionRecovery, InstalledCopyWithoutADataFolderWritesNothing) {
  const auto before = listing(prefix());
  auto env = environment();
  env["HOME"] = "";
  env["XDG_DATA_HOME"] = "";
  auto driver = start("session_driver", {"1", "escape"}, env);
  ASSERT_TRUE(parse_played(driver->line_starting("answered")).has_value()) << driver->standard_error();
  ASSERT_EQ(driver->line(), "left");
  driver->terminate_expecting_zero();
  EXPECT_NE(
      driver->standard_error().find("series_reasoning: 1 session row could not be written: no data folder was found\n"),
      std::string::npos)
      << driver->standard_error();
  EXPECT_EQ(listing(prefix()), before);
  EXPECT_TRUE(fs::is_empty(work_dir()));
}

// Two copies recover the same thousands of dead journals at once and one of
// them is killed at a random moment, round after round (MIREL_RACE_ROUNDS,
// default 1): the copies never wait for each other's lock, a copy killed
// after writing a batch and before removing its journals leaves journals
// whose rows the other finds in the file, and a last start takes the rest.
// Every game's row is in the file exactly once, and nothing is set aside.
TEST(SessionRecoveryRace, TwoCopiesOneKilledNoRowTwiceNoneLost) {
  constexpr int kJournals = 2000;
  const char* rounds_text = std::getenv("MIREL_RACE_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::max(1, std::atoi(rounds_text)) : 1;
  std::mt19937 random(20261218);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir scratch("race");
    const fs::path dir = scratch.path();
    std::vector<std::string> expected;
    for (int i = 0; i < kJournals; ++i) {
      const LocalDateTime start = mirel::testing::local_time(2025, 3, 1 + i / 1440, i % 1440 / 60, i % 60, 0);
      mirel::SessionJournal journal{
          KEY, {}, mirel::OpenSession{start, start + 30s, {{"correct_actions", 1}, {"score", 1}}, "ko", std::nullopt}};
      std::ofstream(dir / mirel::journal_file_name(KEY, std::to_string(100000 + i)), std::ios::binary)
          << mirel::format_journal(journal);
      expected.push_back(mirel::journal_rows(journal).front());
    }
    // A copy: recovers until nothing is left, trying a busy file again at
    // once (its steady clock moves a second a reading).
    const auto copy = [&dir] {
      auto seconds = std::make_shared<long long>(0);
      mirel::SessionLogger logger(KEY, dir, {}, {},
                                  [seconds] { return std::chrono::microseconds{++*seconds * 1'000'000}; });
      while (logger.continue_recovery() || !logger.write_waiting_rows()) std::this_thread::sleep_for(1ms);
      std::fflush(nullptr);
      ::_exit(0);
    };
    pid_t pids[2];
    for (pid_t& pid : pids) {
      pid = ::fork();
      if (pid == 0) copy();
      ASSERT_GT(pid, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    const int victim = std::uniform_int_distribution<int>(0, 1)(random);
    ::kill(pids[victim], SIGKILL);
    for (const pid_t pid : pids) ::waitpid(pid, nullptr, 0);

    {
      mirel::SessionLogger last(KEY, dir);
      while (last.continue_recovery()) {
      }
      EXPECT_TRUE(last.pending_rows().empty()) << last.last_error();
    }
    const std::string text = read_file(dir / (KEY + "_sessions.csv"));
    std::map<std::string, int> seen;
    for (const std::string& line : split_crlf_rows(text)) ++seen[line + "\r\n"];
    for (const std::string& row : expected) ASSERT_EQ(seen[row], 1) << row;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.ends_with(".journal") || name.ends_with(".bad")) << name;
    }
  }
}

}  // namespace
