// Session log: counters in memory while the player plays, a journal of the
// open game after every answer, one CSV row appended when the session
// closes. See shared_session_logger.h.
#include "shared_session_logger.h"

#include "session_files.h"
#include "session_history.h"
#include "session_journal.h"
#include "session_row.h"

#include <algorithm>
#include <deque>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace mirel {

namespace {

namespace files = session_files;

// Why rows wait when the game found no folder to keep them in.
constexpr const char* NO_FOLDER = "no data folder was found";
// Why rows wait while another program holds the file's lock.
constexpr const char* FILE_BUSY = "another program is writing to the file";
// How often rows that found the file busy are tried again.
constexpr std::chrono::seconds BUSY_RETRY{1};
// Of the session file, the part read back to see which recovered rows are
// already in it: rows of programs that died are among its last ones.
constexpr std::size_t MAX_READ_BACK = MAX_HISTORY_BYTES;

// A row without its line end.
std::string_view line_of(const std::string& row) {
  std::string_view line = row;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The session file, open and locked for a run of appends. Each append writes
// one row whole or leaves the file as it was.
class SessionFile {
 public:
  using Hook = std::function<void(SessionLogger::AppendStep)>;

  SessionFile(const std::filesystem::path& path, std::string tag, const SessionLogger::WriteFn& write_fn,
              const Hook& hook)
      : target_(files::resolve_links(path)), tag_(std::move(tag)), write_fn_(write_fn), hook_(hook) {}
  SessionFile(const SessionFile&) = delete;
  SessionFile& operator=(const SessionFile&) = delete;

  // Opens the file (through any symbolic link at the path), creating it if
  // missing, and takes its lock. Never waits: when another program holds
  // the lock it gives up at once with `busy` set, and it refuses anything
  // that is not a regular file.
  bool open(std::string& error, bool& busy) {
    busy = false;
    if (hook_) hook_(SessionLogger::AppendStep::Opening);
    // Each round ends in an open, locked file that still bears the name,
    // unless another program removed or replaced it meanwhile.
    for (int round = 0; round < 8; ++round) {
      bool not_regular = false;
      files::Fd fd = files::open_existing_regular(target_, not_regular);
      bool created = false;
      if (not_regular) {
        error = files::NOT_REGULAR;
        return false;
      }
      if (!fd) {
        if (errno != ENOENT) {
          error = files::error_text(errno);
          return false;
        }
        fd = create_locked();
        if (!fd) {
          if (errno == EEXIST) continue;  // another program made it first
          error = files::error_text(errno);
          return false;
        }
        created = true;
      }
      // A file system without locks still gets the row.
      if (files::try_lock(fd.get()) == files::Lock::Busy) {
        busy = true;
        error = FILE_BUSY;
        return false;
      }
      if (!files::still_named(fd.get(), target_)) continue;
      fd_ = std::move(fd);
      created_ = created;
      return true;
    }
    error = "the file was replaced while being opened";
    return false;
  }

  files::FileSize size() const { return files::size_of(fd_.get()); }

  // The file from `from` to its end, at most its last `limit` bytes; `size`
  // is the file's size.
  bool read_from(files::FileSize from, std::size_t limit, std::string& text, files::FileSize& size) const {
    size = files::size_of(fd_.get());
    if (size < 0) return false;
    if (static_cast<std::uintmax_t>(size - std::min(from, size)) > limit) {
      from = size - static_cast<files::FileSize>(limit);
    }
    return files::read_range(fd_.get(), std::min(from, size), limit, text);
  }

  // Appends `rows` (one or more whole rows, CR LF included) in one write.
  bool append(const std::string& rows, std::string& error) {
    const files::FileSize old_size = files::size_of(fd_.get());
    if (old_size < 0) {
      error = files::error_text(errno);
      return false;
    }

    // Only the append that creates the file writes the header; a file found
    // empty gets none.
    const bool header = created_ && old_size == 0;
    std::string data = header ? csv_row(SessionLogger::COLUMNS) : std::string();
    // A row cut short earlier (a crash, another program) must not swallow
    // this one: it starts on a line of its own.
    if (old_size > 0) data += line_end_repair(old_size);
    data += rows;
    if (hook_) hook_(SessionLogger::AppendStep::HeaderChecked);

    // One write; a short write is not continued but undone, so the file
    // never holds half a row.
    ssize_t written;
    do {
      errno = 0;
      written = write_fn_(fd_.get(), data.data(), data.size());
    } while (written < 0 && errno == EINTR);

    bool ok = true;
    if (written < 0) {
      error = files::error_text(errno);
      ok = false;
    } else if (static_cast<std::size_t>(written) != data.size()) {
      error = "short write (" + std::to_string(written) + " of " + std::to_string(data.size()) + " bytes)";
      ok = false;
    } else if (!files::sync(fd_.get())) {
      error = files::error_text(errno);
      ok = false;
    }
    if (ok) return true;

    // Still under the lock: nobody else has written since old_size.
    files::cut_back(fd_.get(), old_size);
    if (header) {
      // Leave no empty file behind: the next attempt must create it again
      // and write the header. A program waiting for the lock finds the name
      // gone and starts over.
      if (files::still_named(fd_.get(), target_)) files::remove_name(target_);
      fd_.reset();
    }
    return false;
  }

 private:
  // What goes before a row appended to a file of `size` bytes. After a line
  // end, nothing. After a lone CR: an LF where the file's lines end in
  // CR LF (the CR is a cut-off line end), nothing where they end in CR
  // alone (an old Mac file; the CR already ends the line and the reader
  // takes CR LF rows after it). After anything else, CR LF.
  std::string line_end_repair(files::FileSize size) const {
    const int last = files::byte_at(fd_.get(), size - 1);
    if (last < 0 || last == '\n') return {};
    if (last != '\r') return "\r\n";
    // The file's own line ends, from its last few kilobytes.
    constexpr files::FileSize kLook = 4096;
    std::string tail;
    const files::FileSize from = size > kLook ? size - kLook : 0;
    if (!files::read_range(fd_.get(), from, static_cast<std::size_t>(size - from), tail)) return "\n";
    tail.pop_back();  // the lone CR itself
    if (tail.find("\r\n") != std::string::npos) return "\n";
    // CR-only ends, or a single line: the CR ends it.
    if (tail.find('\r') != std::string::npos || tail.find('\n') == std::string::npos) return {};
    return "\n";
  }

  // A new file that is locked from the moment it bears the name: made under
  // a temporary name, locked, then linked to the real name, which fails if
  // another program created the file first. Where the file system has no
  // hard links it is created in place.
  files::Fd create_locked() {
    // Appended to the path itself: a name built through std::string would
    // pass through the narrow code page on Windows.
    std::filesystem::path temp = target_;
    temp += "." + tag_ + ".tmp";
    files::remove_name(temp);
    files::Fd fd = files::create_new(temp, /*append=*/true);
    if (!fd) return fd;
    // A name only this program knows: nobody else holds its lock.
    files::try_lock(fd.get());
    const bool linked = files::link_new(temp, target_);
    const int link_error = errno;
    files::remove_name(temp);
    if (linked) {
      files::sync_folder(target_.parent_path());
      return fd;
    }
    if (link_error == EEXIST) {
      errno = EEXIST;
      return {};
    }
    return files::create_new(target_, /*append=*/true);
  }

  std::filesystem::path target_;
  std::string tag_;
  const SessionLogger::WriteFn& write_fn_;
  const Hook& hook_;
  files::Fd fd_;
  bool created_ = false;
};

// Appends the rows taken in that the file does not hold yet (by their
// twelve fields, session_row_key), in one write; `result` counts them.
bool append_taken_in(SessionFile& file, std::string_view game_key, const std::vector<std::string>& rows,
                     SessionLogger::TakeInResult& result, std::string& error) {
  std::string text;
  files::FileSize size = 0;
  if (!file.read_from(0, MAX_READ_BACK, text, size)) {
    error = files::error_text(errno);
    return false;
  }
  std::unordered_set<std::string> kept;
  for_each_line(text, [&](std::string_view line) {
    if (std::optional<std::string> key = session_row_key(line, game_key)) kept.insert(std::move(*key));
  });
  text.clear();
  std::string added;
  std::size_t count = 0;
  for (const std::string& row : rows) {
    if (kept.contains(std::string(line_of(row)))) continue;
    added += row;
    ++count;
  }
  if (!added.empty() && !file.append(added, error)) return false;
  result.added = count;
  result.already += rows.size() - count;
  return true;
}

std::chrono::microseconds steady_now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

ssize_t default_write(int fd, const void* data, std::size_t size) {
  return static_cast<ssize_t>(files::write_some(fd, data, size));
}

}  // namespace

// ---------------------------------------------------------------------------

const std::vector<std::string> SessionLogger::COLUMNS = session_columns();

SessionLogger::SessionLogger(std::string game_key_, std::filesystem::path log_dir_, Clock clock, WriteFn write_fn,
                             SteadyClock steady_clock)
    : game_key(std::move(game_key_)),
      log_dir(std::move(log_dir_)),
      clock_(clock ? std::move(clock) : Clock(local_now)),
      write_fn_(write_fn ? std::move(write_fn) : WriteFn(default_write)),
      steady_clock_(steady_clock ? std::move(steady_clock) : SteadyClock(steady_now)),
      tag_(session_files::unique_tag()) {
  if (journaling()) {
    try {
      recovery_ = std::make_unique<JournalRecovery>(log_dir, game_key);
    } catch (...) {
    }
    continue_recovery();
  }
}

SessionLogger::~SessionLogger() {
  try {
    if (pending_.empty() || flush_pending()) return;
    const std::size_t count = pending_.size();
    const char* noun = count == 1 ? "row" : "rows";
    const char* who = (program_name.empty() ? game_key : program_name).c_str();
    if (log_dir.empty()) {
      std::fprintf(stderr, "%s: %zu session %s could not be written: %s\n", who, count, noun, last_error_.c_str());
      return;
    }
    // Rows that a journal holds are not lost: the next start writes them.
    const bool kept = journal_current_ || recovered_ == count;
    std::fprintf(stderr, "%s: %zu session %s could not be written to %s: %s%s\n", who, count, noun,
                 file_path().string().c_str(), last_error_.c_str(),
                 kept ? " (kept in a journal beside it for the next start)" : "");
  } catch (...) {
  }
}

bool SessionLogger::journaling() const { return !log_dir.empty() && session_files::journals_supported(); }

std::filesystem::path SessionLogger::journal_path() const {
  return journaling() ? log_dir / journal_file_name(game_key, tag_) : std::filesystem::path();
}

// The session file's lines, for the whole recovery: a recovered row that is
// among them reached the file before its program died. The file's last
// 64 MB are read at the first write; before each later one, under the lock,
// what was appended since, for a program that was alive at the first read
// may since have appended its row and died before removing its journal.
// Lines are views into the text read, which is kept in pieces that never
// move.
struct SessionLogger::FileLines {
  std::deque<std::string> pieces;
  std::unordered_set<std::string_view> lines;
  session_files::FileSize read_to = -1;  // the file's size at the last read; -1 before the first

  void add(std::string text) {
    pieces.push_back(std::move(text));
    for_each_line(pieces.back(), [this](std::string_view line) { lines.insert(line); });
  }
};

bool SessionLogger::continue_recovery() {
  if (!recovery_) return false;
  // A batch whose rows are not all written keeps its journals locked; the
  // next write tries again (a second later if the file was busy), and the
  // journals after it wait until it has gone through.
  if (recovered_ > 0) return false;
  try {
    dead_ = recovery_->next_batch();
    if (!dead_.empty()) {
      for (const DeadJournal& dead : dead_) {
        const std::optional<OpenSession>& open = dead.journal.open;
        if (open && open->level > 0 && open->last_answer_at) {
          recovered_stops_.push_back({open->level, open->started_at, *open->last_answer_at});
        }
      }
      std::vector<std::string> rows = dead_journal_rows(dead_);
      recovered_ = rows.size();
      // Before this program's own waiting rows, which its journal holds.
      pending_.insert(pending_.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
      if (recovered_ == 0) {
        settle_journals();
      } else {
        flush_pending();
      }
    }
  } catch (...) {
    // Recovery is a courtesy to the programs that died: the game goes on
    // whatever happens, and what was not written stays in the journals.
    recovery_.reset();
  }
  if (recovery_ && recovery_->done() && recovered_ == 0) recovery_.reset();
  if (!recovery_) file_lines_.reset();
  return recovery_ != nullptr && recovered_ == 0;
}

// Writes this program's journal: its game in progress and its own rows that
// wait; removes it when there are none. A journal that cannot be written
// leaves the game as it was (the row is still written when the game ends).
void SessionLogger::save_journal() {
  journal_current_ = false;
  if (!journaling() && !journal_sink) return;
  try {
    SessionJournal journal;
    journal.game_key = game_key;
    journal.rows.assign(pending_.begin() + static_cast<std::ptrdiff_t>(std::min(recovered_, pending_.size())),
                        pending_.end());
    if (active && started_at) {
      const auto language = metadata.find("language");
      journal.open = OpenSession{*started_at,     last_answer_at_,
                                 metrics,         language == metadata.end() ? std::string("ko") : language->second,
                                 answered_after_, level_};
    }
    if (journal_sink) {
      std::string rows;
      for (const std::string& row : journal_rows(journal)) rows += row;
      journal_sink(rows, journal.open ? level_ : 0);
    }
    if (!journaling()) return;
    if (!journal_) journal_ = std::make_unique<JournalFile>(journal_path());
    if (journal.rows.empty() && !journal.open) {
      journal_->remove();
      journal_current_ = true;
      return;
    }
    std::string error;
    journal_current_ = journal_->write(format_journal(journal), error);
  } catch (...) {
  }
}

// After rows were written: dead journals whose rows are all in the file go,
// and this program's journal is brought up to date.
void SessionLogger::settle_journals() {
  if (recovered_ == 0) {
    for (DeadJournal& dead : dead_) remove_dead_journal(dead);
    dead_.clear();
  }
  save_journal();
}

void SessionLogger::start(const std::string& language) {
  if (!log_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(log_dir, ec);
    if (ec) last_error_ = ec.message();  // finish tries again before writing
  }
  active = true;
  started_at = clock_();
  started_steady_ = steady_clock_();
  last_answer_at_.reset();
  answered_after_.reset();
  level_ = 0;
  metrics = {{"levels_cleared", 0}, {"correct_actions", 0}, {"wrong_actions", 0},
             {"hints_used", 0},     {"restarts", 0},        {"score", 0}};
  metadata = {{"language", language}};
  save_journal();
}

void SessionLogger::increment(const std::string& key, long long amount) {
  if (active) metrics[key] += amount;
}

void SessionLogger::set_metric(const std::string& key, long long value) {
  if (active) metrics[key] = value;
}

void SessionLogger::set_metadata(const std::string& key, const std::string& value) {
  if (active) metadata[key] = value;
}

void SessionLogger::note_level(int level) {
  if (!active || level == level_) return;
  level_ = level;
  save_journal();
}

void SessionLogger::note_answer() {
  if (!active) return;
  last_answer_at_ = clock_();
  answered_after_ = steady_clock_() - started_steady_;
  save_journal();
}

void SessionLogger::finish(const std::string& status) {
  if (!active || !started_at) return;
  const LocalDateTime ended_at = clock_();
  const std::chrono::microseconds lasted = steady_clock_() - started_steady_;
  const auto language = metadata.find("language");
  std::string row = session_row(game_key, status, *started_at, ended_at, metrics,
                                language == metadata.end() ? std::string("ko") : language->second, lasted);

  active = false;
  started_at.reset();
  last_answer_at_.reset();
  answered_after_.reset();
  level_ = 0;
  metrics.clear();
  metadata.clear();

  pending_.push_back(std::move(row));
  // The journal holds the finished row before the file does: a program that
  // dies in between leaves this exact row, not a "stopped" one.
  save_journal();
  flush_pending();
}

bool SessionLogger::take_in(std::vector<std::string> rows, std::size_t repeated) {
  if (import_) return false;
  import_ = std::make_unique<Import>(Import{std::move(rows), repeated});
  flush_pending();
  return true;
}

std::optional<SessionLogger::TakeInResult> SessionLogger::take_in_result() {
  std::optional<TakeInResult> result = std::move(import_result_);
  import_result_.reset();
  return result;
}

void SessionLogger::settle_import(TakeInResult result) {
  import_.reset();
  import_result_ = std::move(result);
}

bool SessionLogger::write_waiting_rows() {
  if (pending_.empty() && !import_) return true;
  if (!lock_busy_ || steady_clock_() - busy_at_ < BUSY_RETRY) return false;
  return flush_pending();
}

std::filesystem::path SessionLogger::file_path() const { return log_dir / (game_key + "_sessions.csv"); }

bool SessionLogger::flush_pending() {
  if (pending_.empty() && !import_) return true;
  if (log_dir.empty()) {
    last_error_ = NO_FOLDER;
    if (import_) settle_import({0, 0, NO_FOLDER});
    return pending_.empty();
  }
  std::size_t written = 0;
  try {
    std::error_code ec;
    std::filesystem::create_directories(log_dir, ec);
    if (ec) {
      last_error_ = ec.message();
      if (import_) settle_import({0, 0, last_error_});
      return false;
    }
    SessionFile file(file_path(), tag_, write_fn_, append_hook);
    std::string error;
    lock_busy_ = false;
    if (!file.open(error, lock_busy_)) {
      last_error_ = error;
      if (lock_busy_) {
        busy_at_ = steady_clock_();
      } else if (import_) {
        settle_import({0, 0, error});
      }
      return false;
    }
    bool ok = true;
    if (recovered_ > 0) {
      // The recovered rows in one write, but those the file already holds.
      if (!file_lines_) file_lines_ = std::make_unique<FileLines>();
      // A file that shrank since (cut back, replaced) is read again whole.
      if (file.size() < file_lines_->read_to) file_lines_ = std::make_unique<FileLines>();
      std::string text;
      files::FileSize size = 0;
      if (file.read_from(std::max<files::FileSize>(file_lines_->read_to, 0), MAX_READ_BACK, text, size)) {
        file_lines_->add(std::move(text));
        file_lines_->read_to = size;
      }
      std::string rows;
      for (std::size_t i = 0; i < recovered_; ++i) {
        if (!file_lines_->lines.contains(line_of(pending_[i]))) rows += pending_[i];
      }
      ok = rows.empty() || file.append(rows, error);
      if (ok) written = recovered_;
    }
    // Rows taken in from a file: after the recovered ones, before this
    // program's own.
    if (import_) {
      TakeInResult result{0, import_->repeated, ""};
      if (ok) ok = append_taken_in(file, game_key, import_->rows, result, error);
      if (!ok) result = {0, 0, error};
      settle_import(std::move(result));
    }
    while (ok && written < pending_.size() && file.append(pending_[written], error)) ++written;
    last_error_ = written == pending_.size() ? std::string() : error;
  } catch (const std::exception& e) {
    last_error_ = e.what();
    if (import_) settle_import({0, 0, last_error_});
  }
  if (row_sink) {
    const std::string header = csv_row(COLUMNS);
    for (std::size_t i = 0; i < written; ++i) row_sink(header, pending_[i]);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
  recovered_ -= std::min(recovered_, written);
  if (written > 0) settle_journals();
  return pending_.empty();
}

}  // namespace mirel
