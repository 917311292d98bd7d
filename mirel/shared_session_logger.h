// Session log shared by the game family: counts one play session in memory
// and appends one CSV row per finished session to
// <log_dir>/<game_key>_sessions.csv.
//
// A row that cannot be written (directory not creatable, read-only file
// system, disk full, short write) never ends the game: the session closes as
// usual, the row stays pending in memory and is written, in order, before the
// next row at the next finish. Each row is appended whole or not at all.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

#ifdef _MSC_VER
using ssize_t = std::ptrdiff_t;  // POSIX type used by the write seam
#endif

// A local wall-clock reading (no time zone), microsecond precision.
using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

// The current local wall-clock time.
LocalDateTime local_now();
// "YYYY-MM-DDTHH:MM:SS", the fraction dropped.
std::string format_iso_local(LocalDateTime t);

class SessionLogger {
 public:
  using Clock = std::function<LocalDateTime()>;
  // Same contract as POSIX write(2); a seam for tests.
  using WriteFn = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

  static const std::vector<std::string> COLUMNS;

  // `game_key` names the file (<game_key>_sessions.csv) and the rows' game
  // column; `log_dir` is the folder the game keeps its session files in.
  SessionLogger(std::string game_key, std::filesystem::path log_dir, Clock clock = {}, WriteFn write_fn = {});
  ~SessionLogger();  // reports rows that were never written on standard error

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
  void finish(const std::string& status);

  std::filesystem::path file_path() const;
  // Rows finished but not yet written (CSV text, CR LF included).
  const std::vector<std::string>& pending_rows() const { return pending_; }
  // Why the last write failed ("" after a successful one).
  const std::string& last_error() const { return last_error_; }
  // Tries again to write every pending row; true when none is left.
  bool flush_pending();

 private:
  Clock clock_;
  WriteFn write_fn_;
  std::vector<std::string> pending_;
  std::string last_error_;
};

// One CSV record: comma-separated, minimal quoting, CR LF at the end.
std::string csv_row(const std::vector<std::string>& fields);

}  // namespace mirel
