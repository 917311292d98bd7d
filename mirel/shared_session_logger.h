// Session log shared by the game family: counts one play session in memory
// and appends one CSV row per finished session to
// <log_dir>/<game_key>_sessions.csv.
//
// A row that cannot be written (directory not creatable, read-only file
// system, disk full, short write, something other than a regular file at the
// path, no data folder at all) never ends the game: the session closes as
// usual, the row stays pending in memory and is written, in order, before the
// next row at the next finish. Each row is appended whole or not at all.
//
// Programs running at once append in turn: each takes the file's advisory
// lock for its header check, write, sync and any cut-back, so the header is
// written once and a cut-back only ever removes the program's own bytes. No
// program waits for that lock: one that finds it taken keeps its rows (and
// its journal) and tries again a second later (write_waiting_rows), so the
// window answers whatever another program does with the file.
//
// While a game is open, and while rows wait, the logger keeps a journal
// beside the file (session_journal.h), written when the game opens and after
// every answer. It turns the journals of programs that died into the rows
// they stood for, a batch at a time: the first batch at construction, the
// rest through continue_recovery, which the game calls between frames, so
// that thousands of journals neither hold up the window nor take the game's
// own rows down with them. Rows already in the file (a program that died
// just after writing its row) are found in an index of the file's lines:
// its last 64 MB read at the first write, then, before each later batch,
// what was appended since (another program's row among them).
#pragma once

#include "local_time.h"
#include "session_row.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirel {

#ifdef _MSC_VER
using ssize_t = std::ptrdiff_t;  // POSIX type used by the write seam
#endif

class JournalFile;
class JournalRecovery;
struct DeadJournal;

class SessionLogger {
 public:
  using Clock = LocalClock;
  // A reading of a clock that never goes back (std::chrono::steady_clock in
  // the program); a seam for tests.
  using SteadyClock = std::function<std::chrono::microseconds()>;
  // Same contract as POSIX write(2); a seam for tests.
  using WriteFn = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

  static const std::vector<std::string> COLUMNS;

  // Where an append has got to, for append_hook.
  enum class AppendStep {
    Opening,        // about to open the file and wait for its lock
    HeaderChecked,  // lock held, header and line end decided; the write comes next
  };

  // `game_key` names the file (<game_key>_sessions.csv) and the rows' game
  // column; `log_dir` is the folder the game keeps its session files in, or
  // empty when there is none (no data folder): rows then stay pending.
  // Recovers the journals that ended programs left in `log_dir`.
  SessionLogger(std::string game_key, std::filesystem::path log_dir, Clock clock = {}, WriteFn write_fn = {},
                SteadyClock steady_clock = {});
  // Reports rows that were never written on standard error. The journal of
  // a game still open, or of rows still waiting, stays for the next start.
  ~SessionLogger();

  SessionLogger(const SessionLogger&) = delete;
  SessionLogger& operator=(const SessionLogger&) = delete;

  std::string game_key;
  std::filesystem::path log_dir;
  // Begins the line reported at exit for rows never written; the game key
  // when empty.
  std::string program_name;
  bool active = false;
  std::optional<LocalDateTime> started_at;
  std::map<std::string, long long> metrics;
  std::map<std::string, std::string> metadata;

  void start(const std::string& language = "ko");
  void increment(const std::string& key, long long amount = 1);
  void set_metric(const std::string& key, long long value);
  void set_metadata(const std::string& key, const std::string& value);
  // Called after each answer is counted: its time becomes the end of the
  // open game should the program die, and the journal is written.
  void note_answer();
  // The level whose first trial would come next in the open game, kept in
  // its journal (OpenSession::level); written at once when it changes.
  void note_level(int level);
  void finish(const std::string& status);

  std::filesystem::path file_path() const;
  // Rows finished but not yet written (CSV text, CR LF included).
  const std::vector<std::string>& pending_rows() const { return pending_; }
  // Why the last write failed ("" after a successful one).
  const std::string& last_error() const { return last_error_; }
  // Tries again to write every pending row; true when none is left.
  bool flush_pending();
  // Called once a frame: rows that wait because another program held the
  // session file's lock are tried again, at most once a second; true when
  // none wait. (Rows that wait for another reason, a full disk say, are
  // tried with the next finished game.)
  bool write_waiting_rows();
  // Recovers the next batch of dead journals; false once there are none
  // left to look at, and while a batch waits to be written (its rows go
  // with the next write, and the journals after it follow once they are).
  bool continue_recovery();
  // Rows taken in from a file the player handed the records screen: rows
  // of this game as session_row_key gives them (CR LF at the end), and how
  // many more the file held twice. They are appended under the lock like
  // every other row, in one write, after a look at the whole file (its last
  // 64 MB): a row whose twelve fields the file already holds is not added
  // again. Never waits: while another program holds the lock they wait, and
  // write_waiting_rows tries again a second later. One file at a time; false
  // (and nothing queued) while one still waits.
  bool take_in(std::vector<std::string> rows, std::size_t repeated = 0);
  // True while rows taken in wait to be written.
  bool taking_in() const { return import_ != nullptr; }
  struct TakeInResult {
    std::size_t added = 0;
    std::size_t already = 0;  // in the file before, or twice in the one taken in
    std::string error;        // why nothing was added ("" when it went through)
  };
  // The outcome of the last take_in once it is settled, once: reading it
  // clears it.
  std::optional<TakeInResult> take_in_result();

  // This program's journal (it exists while a game is open or rows wait);
  // empty where there are no journals (no folder, or a platform without
  // file locks).
  std::filesystem::path journal_path() const;

  // Test seam, empty in the program: called at each AppendStep of every
  // append, so that a test can hold one program there while another writes.
  std::function<void(AppendStep)> append_hook;

  // Storage outside the file system, for a build whose files do not outlive
  // the program (the browser's): `journal_sink` receives the rows this
  // program's journal stands for (CR LF included; the open game as its
  // "stopped" row) every time the journal changes, "" once it holds nothing;
  // `row_sink` receives the header line and each row just written to the
  // session file. Both are called at once, in the frame that caused them.
  // The sink also receives the open game's level (OpenSession::level; 0
  // without an open game).
  std::function<void(const std::string& rows, int level)> journal_sink;

  // A game recovered from a dead journal that had an answer and a level:
  // the player's "last game" may be it (player_choices.h).
  struct RecoveredStop {
    int level = 0;
    LocalDateTime started_at;
    LocalDateTime ended_at;
  };
  // The games recovered since the last call.
  std::vector<RecoveredStop> take_recovered_stops() { return std::exchange(recovered_stops_, {}); }
  std::function<void(const std::string& header, const std::string& row)> row_sink;

 private:
  struct FileLines;
  struct Import {
    std::vector<std::string> rows;
    std::size_t repeated = 0;
  };

  void settle_import(TakeInResult result);

  bool journaling() const;
  void save_journal();
  void settle_journals();

  Clock clock_;
  WriteFn write_fn_;
  SteadyClock steady_clock_;
  // The open game's start on the steady clock, and its span to the last
  // answer there (for the row should the wall clock go back meanwhile).
  std::chrono::microseconds started_steady_{};
  std::optional<std::chrono::microseconds> answered_after_;
  // The last write found the file's lock taken; when, on the steady clock.
  bool lock_busy_ = false;
  std::chrono::microseconds busy_at_{};
  std::string tag_;  // this program's part of its journal's name
  std::vector<std::string> pending_;
  // The first `recovered_` pending rows came from dead journals, which stay
  // (locked by this program) until those rows are written.
  std::size_t recovered_ = 0;
  std::vector<DeadJournal> dead_;
  std::unique_ptr<JournalRecovery> recovery_;
  // The session file's lines as the recovery last read them (see the top).
  std::unique_ptr<FileLines> file_lines_;
  std::unique_ptr<JournalFile> journal_;
  bool journal_current_ = false;  // the journal holds every own pending row
  std::optional<LocalDateTime> last_answer_at_;
  int level_ = 0;
  std::vector<RecoveredStop> recovered_stops_;
  std::string last_error_;
  std::unique_ptr<Import> import_;
  std::optional<TakeInResult> import_result_;
};

}  // namespace mirel
