// The journal of a running game program. See session_journal.h.
#include "session_journal.h"

#include "os_text.h"
#include "session_history.h"
#include "session_row.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

namespace mirel {

namespace fs = std::filesystem;
namespace files = session_files;

namespace {

constexpr std::string_view FORMAT_LINE = "mirel-session-journal 1";
constexpr std::string_view JOURNAL_SUFFIX = ".journal";
constexpr std::string_view TEMP_SUFFIX = ".tmp";
// A journal is a few hundred bytes; anything far larger is not one.
constexpr std::size_t MAX_JOURNAL_BYTES = 1 << 20;
// A temporary file is locked by its program within microseconds of being
// made; one unlocked for this long belongs to a program that died.
constexpr double STALE_TEMP_SECONDS = 60;

// Values go on one line each, separated by single spaces.
std::string escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += "\\s"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 's': out += ' '; break;
      default: return std::nullopt;
    }
  }
  return out;
}

std::optional<long long> parse_integer(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

long long micros(LocalDateTime t) { return t.time_since_epoch().count(); }
LocalDateTime from_micros(long long count) { return LocalDateTime{std::chrono::microseconds{count}}; }

// A reading in microseconds, believed only within the years a row can hold.
std::optional<LocalDateTime> parse_reading(std::string_view text) {
  const auto count = parse_integer(text);
  if (!count || !in_iso_range(from_micros(*count))) return std::nullopt;
  return from_micros(*count);
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The temporary file each version of `journal` is written to before it is
// renamed over the journal. Appended to the path itself: a detour through a
// narrow string would pass a Hangul folder through the ANSI code page on
// Windows.
fs::path temp_of(const fs::path& journal) {
  fs::path temp = journal;
  temp += TEMP_SUFFIX;
  return temp;
}

// True while another program holds the lock of the file at `path`.
bool locked_elsewhere(const fs::path& path) {
  const files::Fd fd = files::open_for_reading(path);
  return fd && files::try_lock(fd.get()) == files::Lock::Busy;
}

// Locks a file this program has just made. Nobody else holds its lock, but
// for a moment another program's recovery may, looking whether it is a
// stale temporary file: a few tries within a few milliseconds, never a wait
// on another program.
bool lock_new_file(int fd) {
  for (int tries = 0; tries < 20; ++tries) {
    const files::Lock lock = files::try_lock(fd);
    if (lock != files::Lock::Busy) return lock == files::Lock::Held;
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  }
  return false;
}

// The started_at field of a row this program wrote (third column).
std::string started_field(const std::string& row) {
  std::size_t start = 0;
  for (int column = 0; column < 2; ++column) {
    start = row.find(',', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return row.substr(start, row.find(',', start) - start);
}

}  // namespace

std::string format_journal(const SessionJournal& journal) {
  std::string text(FORMAT_LINE);
  text += "\ngame " + escape(journal.game_key) + "\n";
  for (const std::string& row : journal.rows) {
    std::string_view line = row;
    if (ends_with(line, "\r\n")) line.remove_suffix(2);
    text += "row " + escape(line) + "\n";
  }
  if (journal.open) {
    const OpenSession& open = *journal.open;
    text += "open " + std::to_string(micros(open.started_at)) + "\n";
    if (open.last_answer_at) text += "answered " + std::to_string(micros(*open.last_answer_at)) + "\n";
    if (open.answered_after) text += "elapsed " + std::to_string(open.answered_after->count()) + "\n";
    text += "language " + escape(open.language) + "\n";
    if (open.level > 0) text += "level " + std::to_string(open.level) + "\n";
    for (const auto& [key, value] : open.metrics) text += "metric " + escape(key) + " " + std::to_string(value) + "\n";
  }
  text += "end\n";
  return text;
}

std::optional<SessionJournal> parse_journal(std::string_view text) {
  if (!ends_with(text, "\nend\n")) return std::nullopt;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() < 3 || lines.front() != FORMAT_LINE) return std::nullopt;

  SessionJournal journal;
  bool named = false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t space = line.find(' ');
    const std::string_view kind = line.substr(0, space);
    const std::string_view value = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (kind == "game") {
      const auto key = unescape(value);
      if (!key) return std::nullopt;
      journal.game_key = *key;
      named = true;
    } else if (kind == "row") {
      const auto row = unescape(value);
      if (!row) return std::nullopt;
      journal.rows.push_back(*row + "\r\n");
    } else if (kind == "open") {
      const auto started = parse_reading(value);
      if (!started) return std::nullopt;
      journal.open = OpenSession{*started, std::nullopt, {}, "ko", std::nullopt};
    } else if (kind == "answered" || kind == "elapsed" || kind == "language" || kind == "metric" || kind == "level") {
      if (!journal.open) return std::nullopt;
      OpenSession& open = *journal.open;
      if (kind == "answered") {
        const auto at = parse_reading(value);
        if (!at) return std::nullopt;
        open.last_answer_at = *at;
      } else if (kind == "elapsed") {
        const auto count = parse_integer(value);
        if (!count || *count < 0) return std::nullopt;
        open.answered_after = std::chrono::microseconds{*count};
      } else if (kind == "level") {
        const auto level = parse_integer(value);
        if (!level || *level < 0 || *level > 1000) return std::nullopt;
        open.level = static_cast<int>(*level);
      } else if (kind == "language") {
        const auto language = unescape(value);
        if (!language) return std::nullopt;
        open.language = *language;
      } else {
        const std::size_t split = value.find(' ');
        if (split == std::string_view::npos) return std::nullopt;
        const auto key = unescape(value.substr(0, split));
        const auto count = parse_integer(value.substr(split + 1));
        if (!key || !count) return std::nullopt;
        open.metrics[*key] = *count;
      }
    }
    // Other kinds are left for later versions of the format to add.
  }
  if (!named) return std::nullopt;
  return journal;
}

std::vector<std::string> journal_rows(const SessionJournal& journal) {
  std::vector<std::string> rows = journal.rows;
  if (journal.open) {
    const OpenSession& open = *journal.open;
    rows.push_back(session_row(journal.game_key, "stopped", open.started_at,
                               open.last_answer_at.value_or(open.started_at), open.metrics, open.language,
                               open.answered_after));
  }
  return rows;
}

std::string journal_file_name(const std::string& game_key, const std::string& tag) {
  return game_key + "-" + tag + std::string(JOURNAL_SUFFIX);
}

// ---------------------------------------------------------------------------

JournalFile::JournalFile(fs::path path) : path_(std::move(path)) {}

JournalFile::~JournalFile() = default;

bool JournalFile::write(const std::string& text, std::string& error) {
  const fs::path temp = temp_of(path_);
  files::remove_name(temp);  // left by a write that failed halfway
  files::Fd fd = files::create_new(temp, /*append=*/false);
  bool ok = static_cast<bool>(fd);
  // Locked before it bears the journal's name, so that no other program
  // ever finds this version unlocked.
  if (ok && !lock_new_file(fd.get())) {
    errno = ENOLCK;
    ok = false;
  }
  ok = ok && files::write_all(fd.get(), text) && files::sync(fd.get()) && files::rename_over_held(temp, path_, locked_);
  if (!ok) {
    error = files::error_text(errno);
    if (fd) files::remove_name(temp);
    return false;
  }
  files::sync_folder(path_.parent_path());
  locked_ = std::move(fd);  // the previous version's lock goes with it
  return true;
}

void JournalFile::remove() {
  if (!locked_) return;
  if (files::still_named(locked_.get(), path_)) {
    files::remove_name(path_);
    files::sync_folder(path_.parent_path());
  }
  locked_.reset();
}

// ---------------------------------------------------------------------------

namespace {

constexpr std::string_view BAD_SUFFIX = ".bad";
// Names looked at per batch, beyond the journals it takes: live programs'
// journals and temporary files are passed over within the same bound.
constexpr std::size_t NAMES_PER_BATCH = 4 * MAX_OPEN_JOURNALS;

// True when every row the journal stands for is one believable line of
// `game_key`.
bool rows_believable(const SessionJournal& journal, const std::string& game_key) {
  for (const std::string& row : journal_rows(journal)) {
    if (!ends_with(row, "\r\n")) return false;
    const std::string_view line = std::string_view(row).substr(0, row.size() - 2);
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    if (!is_session_row(line, game_key)) return false;
  }
  return true;
}

// Keeps the newest MAX_BAD_JOURNALS journals set aside in `folder`.
void prune_bad_journals(const fs::path& folder, const fs::path::string_type& key) {
  const fs::path::string_type suffix = fs::path(std::string(JOURNAL_SUFFIX) + std::string(BAD_SUFFIX)).native();
  std::vector<std::pair<fs::file_time_type, fs::path>> bad;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path::string_type name = it->path().filename().native();
    if (!name.starts_with(key + fs::path::value_type('-')) || !name.ends_with(suffix)) continue;
    std::error_code time_ec;
    bad.emplace_back(fs::last_write_time(it->path(), time_ec), it->path());
  }
  if (bad.size() <= MAX_BAD_JOURNALS) return;
  std::sort(bad.begin(), bad.end());
  for (std::size_t i = 0; i + MAX_BAD_JOURNALS < bad.size(); ++i) files::remove_name(bad[i].second);
}

// Renames a journal that cannot be recovered aside, while its lock is held.
void set_aside(const fs::path& path, const std::string& game_key, const char* why) {
  fs::path bad = path;
  bad += BAD_SUFFIX;
  if (!files::rename_over(path, bad)) return;
  files::sync_folder(path.parent_path());
  std::fprintf(stderr, "%s: a session journal was set aside, %s: %s\n", game_key.c_str(), why, utf8_of(bad).c_str());
  prune_bad_journals(path.parent_path(), fs::path(game_key).native());
}

}  // namespace

JournalRecovery::JournalRecovery(fs::path folder, std::string game_key)
    : folder_(std::move(folder)), game_key_(std::move(game_key)) {
  if (!files::journals_supported() || folder_.empty()) return;
  // Names compared in the system's own form: no other file in the folder,
  // whatever its name, has to convert.
  const fs::path::string_type key = fs::path(game_key_).native();
  const fs::path::string_type journal_suffix = fs::path(JOURNAL_SUFFIX).native();
  const fs::path::string_type temp_suffix = fs::path(TEMP_SUFFIX).native();
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path::string_type name = it->path().filename().native();
    const bool journal = name.starts_with(key + fs::path::value_type('-')) && name.ends_with(journal_suffix);
    const bool temp = name.starts_with(key) && name.ends_with(temp_suffix);
    if (journal || temp) names_.push_back(it->path());
  }
  std::sort(names_.begin(), names_.end());
}

std::vector<DeadJournal> JournalRecovery::next_batch() {
  std::vector<DeadJournal> taken;
  const fs::path::string_type temp_suffix = fs::path(TEMP_SUFFIX).native();
  for (std::size_t looked = 0; next_ < names_.size() && taken.size() < MAX_OPEN_JOURNALS && looked < NAMES_PER_BATCH;
       ++looked) {
    const fs::path& path = names_[next_++];
    const bool temp = path.filename().native().ends_with(temp_suffix);

    files::Fd fd = files::open_for_reading(path);
    if (!fd) continue;
    // Busy: its program lives. Unsupported: no telling, so leave it too.
    if (files::try_lock(fd.get()) != files::Lock::Held) continue;
    // Removed or replaced since it was opened: whoever did that owns it.
    if (!files::still_named(fd.get(), path)) continue;
    // Where a journal is unlocked while its next version is renamed over it
    // (Windows), that version is locked under the temporary name meanwhile.
    if (!temp && files::renaming_over_may_unlock() && locked_elsewhere(temp_of(path))) continue;

    if (temp) {
      if (files::age_seconds(fd.get()) > STALE_TEMP_SECONDS) files::remove_name(path);
      continue;
    }
    std::string text;
    if (!files::read_up_to(fd.get(), MAX_JOURNAL_BYTES + 1, text)) continue;
    // A journal of another version of the format is that version's to read.
    if (text.starts_with("mirel-session-journal ") && !text.starts_with(std::string(FORMAT_LINE) + "\n")) continue;
    std::optional<SessionJournal> parsed = text.size() > MAX_JOURNAL_BYTES ? std::nullopt : parse_journal(text);
    if (!parsed || parsed->game_key != game_key_) {
      set_aside(path, game_key_, "it does not read as a journal of this game");
      continue;
    }
    if (!rows_believable(*parsed, game_key_)) {
      set_aside(path, game_key_, "it holds rows no game of this program can have written");
      continue;
    }
    taken.push_back(DeadJournal{path, std::move(fd), std::move(*parsed)});
  }
  return taken;
}

std::vector<DeadJournal> take_dead_journals(const fs::path& folder, const std::string& game_key) {
  JournalRecovery recovery(folder, game_key);
  std::vector<DeadJournal> taken;
  while (!recovery.done()) {
    for (DeadJournal& dead : recovery.next_batch()) taken.push_back(std::move(dead));
  }
  return taken;
}

std::vector<std::string> dead_journal_rows(const std::vector<DeadJournal>& dead) {
  std::vector<std::vector<std::string>> groups;
  for (const DeadJournal& d : dead) {
    std::vector<std::string> rows = journal_rows(d.journal);
    if (!rows.empty()) groups.push_back(std::move(rows));
  }
  // ISO date-times sort as text.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return started_field(a.front()) < started_field(b.front()); });
  std::vector<std::string> rows;
  for (auto& group : groups) rows.insert(rows.end(), group.begin(), group.end());
  return rows;
}

void remove_dead_journal(DeadJournal& dead) {
  if (!dead.locked) return;
  if (files::still_named(dead.locked.get(), dead.path)) {
    files::remove_name(dead.path);
    files::sync_folder(dead.path.parent_path());
  }
  dead.locked.reset();
}

}  // namespace mirel
