// Reading the session file back. One pass over the text with views into it:
// no allocation per row beyond the record itself, so a file of 100,000
// games reads in a few tens of milliseconds.
#include "session_history.h"

#include "session_files.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <unordered_set>

namespace mirel {

namespace {

constexpr std::size_t kColumns = 12;  // SessionLogger::COLUMNS
using Fields = std::array<std::string_view, kColumns + 1>;

// Without the spaces and tabs around it. (Plain loops: the library's
// find_first_not_of costs a search per character.)
std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

// Splits one line at its commas, a field in double quotes holding commas
// and doubled quotes as it may. Returns the number of fields, kColumns + 1
// for "more than a row has", or 0 when a quote is left open or followed by
// anything but a comma. Quoted fields keep their doubled quotes: no field
// that is read for a figure can hold a quote anyway. One pass over the
// characters, the hot loop of reading a long file.
std::size_t split_fields(std::string_view line, Fields& fields) {
  std::size_t count = 0;
  const char* at = line.data();
  const char* const end = at + line.size();
  while (true) {
    if (count == fields.size()) return count;
    if (at < end && *at == '"') {
      const char* const start = ++at;
      while (true) {
        if (at >= end) return 0;
        if (*at == '"') {
          if (at + 1 < end && at[1] == '"') {
            at += 2;
            continue;
          }
          break;
        }
        ++at;
      }
      fields[count++] = std::string_view(start, static_cast<std::size_t>(at - start));
      ++at;  // the closing quote
      if (at < end && *at != ',') return 0;
    } else {
      // Spaces and tabs around a field are not part of it.
      while (at < end && (*at == ' ' || *at == '\t')) ++at;
      const char* const start = at;
      while (at < end && *at != ',') ++at;
      const char* last = at;
      while (last > start && (last[-1] == ' ' || last[-1] == '\t')) --last;
      fields[count++] = std::string_view(start, static_cast<std::size_t>(last - start));
    }
    if (at >= end) return count;
    ++at;  // the comma; a comma at the very end leaves one empty field
  }
}

// A whole number in plain decimal digits, an optional "-" first; at most
// 18 digits, so that it cannot overflow. (A loop of its own: this runs seven
// times a row.)
bool parse_integer(std::string_view text, long long& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18) return false;
  long long result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  value = negative ? -result : result;
  return true;
}

// A count in plain digits: no sign, not even on 0.
bool parse_count(std::string_view text, long long& value) {
  return !text.empty() && text.front() != '-' && parse_integer(text, value);
}

// The counts a game of twenty levels of five trials can reach.
constexpr long long kMaxCount = 100;

bool parse_small_count(std::string_view text, long long& value) {
  return parse_count(text, value) && value <= kMaxCount;
}

// "ko", "en-US": letters, then parts of letters and digits after hyphens.
bool is_language_code(std::string_view text) {
  std::size_t part = 0;
  bool first = true;
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (c == '-') {
      if (part == 0) return false;
      part = 0;
      first = false;
    } else if (letter || (digit && !first)) {
      if (++part > 8) return false;
    } else {
      return false;
    }
  }
  return part > 0;
}

enum class LineKind { Blank, Header, Game, Broken };

LineKind parse_line(std::string_view line, std::string_view game_key, SessionRecord& record, IsoLocalReader& days) {
  if (trim(line).empty()) return LineKind::Blank;
  Fields fields;
  const std::size_t count = split_fields(line, fields);
  if (count >= 2 && fields[0] == "game" && fields[1] == "status") return LineKind::Header;
  if (count != kColumns || fields[0] != game_key) return LineKind::Broken;

  if (fields[1] == "completed") {
    record.completed = true;
  } else if (fields[1] == "stopped") {
    record.completed = false;
  } else {
    return LineKind::Broken;
  }
  const std::optional<LocalDateTime> started = days.read(fields[2]);
  const std::optional<LocalDateTime> ended = days.read(fields[3]);
  if (!started || !ended) return LineKind::Broken;
  record.started_at = *started;
  record.ended_at = *ended;
  // A negative length is a clock that went back during the game (a time
  // zone fixed, a clock corrected): the game happened, its length is unknown.
  if (!parse_integer(fields[4], record.duration_seconds) || record.duration_seconds > MAX_GAME_SECONDS) {
    return LineKind::Broken;
  }
  record.duration_seconds = std::max(0LL, record.duration_seconds);
  if (!is_language_code(fields[5])) return LineKind::Broken;
  long long unused = 0;
  // levels_cleared, hints_used and restarts are not shown, but a row whose
  // counts cannot be is no row this program wrote.
  if (!parse_small_count(fields[6], unused) || !parse_small_count(fields[7], record.correct) ||
      !parse_small_count(fields[8], record.wrong) || !parse_small_count(fields[9], unused) ||
      !parse_small_count(fields[10], unused) || !parse_small_count(fields[11], record.score)) {
    return LineKind::Broken;
  }
  if (record.score != record.correct || record.correct + record.wrong > kMaxCount) return LineKind::Broken;
  return LineKind::Game;
}

void take(LineKind kind, const SessionRecord& record, SessionHistory& history) {
  if (kind == LineKind::Broken) {
    ++history.skipped_rows;
  } else if (kind == LineKind::Game) {
    if (record.answered() == 0) {
      ++history.empty_games;
    } else {
      history.games.push_back(record);
    }
  }
}

}  // namespace

bool is_session_row(std::string_view line, std::string_view game_key) {
  SessionRecord record;
  IsoLocalReader days;
  return parse_line(line, game_key, record, days) == LineKind::Game;
}

std::optional<std::string> session_row_key(std::string_view line, std::string_view game_key) {
  SessionRecord record;
  IsoLocalReader days;
  if (parse_line(line, game_key, record, days) != LineKind::Game) return std::nullopt;
  Fields fields;
  split_fields(line, fields);
  // A believed row's fields hold no comma and no quote: joined, they are a
  // row again.
  std::string key;
  key.reserve(line.size());
  for (std::size_t i = 0; i < kColumns; ++i) {
    std::string field(fields[i]);
    if ((i == 2 || i == 3) && field.size() > 10 && field[10] == ' ') field[10] = 'T';
    if (i > 0) key += ',';
    key += field;
  }
  return key;
}

namespace {

// A reader that walks a text from its start; each step takes what it names
// or, failing, leaves the place as it was.
struct TextWalk {
  std::string_view text;
  std::size_t at = 0;

  bool done() const { return at == text.size(); }
  // From `least` to `most` digits; how many were taken (0 when fewer than
  // `least` stand here).
  std::size_t digits(std::size_t least, std::size_t most) {
    std::size_t n = 0;
    while (n < most && at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9') ++n;
    if (n < least) return 0;
    at += n;
    return n;
  }
  bool take(std::string_view word) {
    if (text.substr(at).substr(0, word.size()) != word) return false;
    at += word.size();
    return true;
  }
  bool take_any(std::string_view chars) {
    if (done() || chars.find(text[at]) == std::string_view::npos) return false;
    ++at;
    return true;
  }
  std::size_t spaces() {
    std::size_t n = 0;
    while (take(" ")) ++n;
    return n;
  }
  bool half_day() {
    for (const std::string_view word : {"AM", "PM", "am", "pm", "오전", "오후"}) {
      if (take(word)) return true;
    }
    return false;
  }
  // A date part's separator: "-", "/" or ".", perhaps followed by a space.
  bool separator() {
    if (!take_any("-/.")) return false;
    take(" ");
    return true;
  }
};

}  // namespace

bool is_spreadsheet_time(std::string_view text) {
  const std::string_view t = trim(text);
  IsoLocalReader days;
  if (days.read(t)) return false;  // a time as the game writes it
  TextWalk w{t};
  // The date: year first (4 digits), or month and day first with the year
  // last.
  const std::size_t first = w.digits(1, 4);
  if (first == 4) {
    if (!w.separator() || !w.digits(1, 2) || !w.separator() || !w.digits(1, 2)) return false;
  } else if (first >= 1 && first <= 2) {
    if (!w.separator() || !w.digits(1, 2) || !w.separator() || w.digits(4, 4) != 4) return false;
  } else {
    return false;
  }
  w.take(".");
  if (w.spaces() == 0) return false;
  // The time, with AM/PM or 오전/오후 before or after it.
  if (w.half_day()) w.spaces();
  if (!w.digits(1, 2) || !w.take(":") || w.digits(2, 2) != 2) return false;
  if (w.take(":") && w.digits(2, 2) != 2) return false;
  if (w.done()) return true;
  w.spaces();
  return w.half_day() && w.done();
}

namespace {

// A game key of the family: "orvel_52_series_reasoning" (letters, "_",
// digits, "_", then letters, digits and "_"). A plain loop: a long file of
// other lines asks this of each.
bool looks_like_game_key(std::string_view text) {
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  const auto run = [&](auto&& accept) {
    const std::size_t from = i;
    while (i < text.size() && accept(text[i])) ++i;
    return i > from;
  };
  const auto underscore = [&] { return i < text.size() && text[i++] == '_'; };
  return run(lower) && underscore() && run(digit) && underscore() &&
         run([&](char c) { return lower(c) || digit(c) || c == '_'; }) && i == text.size();
}

}  // namespace

ImportScan scan_import(std::string_view text, std::string_view game_key) {
  ImportScan scan;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::unordered_set<std::string> seen;
  for_each_line(text, [&](std::string_view line) {
    if (trim(line).empty()) return;
    if (std::optional<std::string> key = session_row_key(line, game_key)) {
      if (seen.insert(*key).second) {
        scan.rows.push_back(*key + "\r\n");
      } else {
        ++scan.repeated;
      }
      return;
    }
    Fields fields;
    const std::size_t count = split_fields(line, fields);
    if (count >= 2 && fields[0] == "game" && fields[1] == "status") return;
    if (count == kColumns && fields[0] != game_key && looks_like_game_key(fields[0])) return;
    ++scan.unreadable;
    if (count == kColumns && fields[0] == game_key &&
        (is_spreadsheet_time(fields[2]) || is_spreadsheet_time(fields[3]))) {
      scan.reformatted = true;
    }
  });
  return scan;
}

SessionHistory parse_session_history(std::string_view game_key, std::string_view text,
                                     std::span<const std::string> pending_rows) {
  SessionHistory history;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A session file holds about a hundred bytes a game.
  history.games.reserve(text.size() / 90 + pending_rows.size());

  // Lines of the file, kept only to recognise a waiting row that did reach
  // the file (the program that kept it died just after writing it).
  std::unordered_set<std::string_view> file_lines;
  const bool check_pending = !pending_rows.empty();

  SessionRecord record;
  IsoLocalReader days;
  for_each_line(text, [&](std::string_view line) {
    if (check_pending) file_lines.insert(line);
    take(parse_line(line, game_key, record, days), record, history);
  });
  for (const std::string& row : pending_rows) {
    for_each_line(row, [&](std::string_view line) {
      if (file_lines.contains(line)) return;
      take(parse_line(line, game_key, record, days), record, history);
    });
  }

  const auto earlier = [](const SessionRecord& a, const SessionRecord& b) { return a.started_at < b.started_at; };
  if (!std::is_sorted(history.games.begin(), history.games.end(), earlier)) {
    std::stable_sort(history.games.begin(), history.games.end(), earlier);
  }
  return history;
}

namespace {

// The last `max_bytes` of the regular file at `path`, from the start of its
// first whole line; `unread` is what came before. Empty for anything that is
// not a regular file, without blocking on a FIFO or a device.
std::string read_tail(const std::filesystem::path& path, std::size_t max_bytes, std::uintmax_t& unread) {
  namespace files = session_files;
  unread = 0;
  const files::Fd fd = files::open_for_reading(files::resolve_links(path));
  if (!fd) return {};
  const files::FileSize size = files::size_of(fd.get());
  if (size <= 0) return {};
  const auto whole = static_cast<std::uintmax_t>(size);
  const std::uintmax_t from = whole > max_bytes ? whole - max_bytes : 0;
  std::string text;
  if (!files::read_range(fd.get(), static_cast<files::FileSize>(from), max_bytes, text)) return {};
  if (from > 0) {
    // The cut falls inside a line: start after it, unless the byte before
    // the cut ended a line already.
    const int before = files::byte_at(fd.get(), static_cast<files::FileSize>(from - 1));
    std::size_t skip = 0;
    if (before != '\n' && before != '\r') {
      skip = text.find_first_of("\r\n");
      if (skip == std::string::npos) {
        skip = text.size();
      } else if (text[skip++] == '\r' && skip < text.size() && text[skip] == '\n') {
        ++skip;
      }
    }
    text.erase(0, skip);
    unread = from + skip;
  }
  return text;
}

}  // namespace

SessionHistory read_session_history(std::string_view game_key, const std::filesystem::path& path,
                                    std::span<const std::string> pending_rows, std::size_t max_bytes) {
  // Nothing in a file may end the program: a read that runs out of memory
  // shows what is waiting, and then nothing.
  try {
    std::uintmax_t unread = 0;
    const std::string text = path.empty() ? std::string() : read_tail(path, max_bytes, unread);
    SessionHistory history = parse_session_history(game_key, text, pending_rows);
    history.unread_bytes = unread;
    return history;
  } catch (...) {
  }
  try {
    return parse_session_history(game_key, {}, pending_rows);
  } catch (...) {
    return {};
  }
}

std::span<const SessionRecord> games_until(const SessionHistory& history, LocalDateTime now) {
  const LocalDateTime tomorrow{std::chrono::floor<std::chrono::days>(now) + std::chrono::days{1}};
  const auto end = std::partition_point(history.games.begin(), history.games.end(),
                                        [tomorrow](const SessionRecord& g) { return g.started_at < tomorrow; });
  return std::span<const SessionRecord>(history.games.data(), static_cast<std::size_t>(end - history.games.begin()));
}

std::span<const SessionRecord> games_after(const SessionHistory& history, LocalDateTime now) {
  return std::span<const SessionRecord>(history.games).subspan(games_until(history, now).size());
}

HistorySummary summarize_history(const SessionHistory& history, LocalDateTime now, long long game_answers) {
  using namespace std::chrono;
  HistorySummary summary;
  const local_days today = floor<days>(now);
  const local_days week_start = today - days{6};
  const local_days month_start = today - days{29};
  const std::span<const SessionRecord> games = games_until(history, now);
  summary.future_games = history.games.size() - games.size();
  for (const SessionRecord& game : games) {
    ++summary.games;
    const local_days day = floor<days>(game.started_at);
    // At most a day per game and at most some 600,000 games a file: the
    // sums stay far inside their type.
    if (day >= week_start) {
      ++summary.games_last_7_days;
      summary.seconds_last_7_days += game.counted_seconds();
    }
    if (day >= month_start) {
      ++summary.games_last_30_days;
      summary.seconds_last_30_days += game.counted_seconds();
    }
    if (!game.whole_game(game_answers)) continue;
    ++summary.completed_games;
    // Games run oldest first: of equal bests the later one wins.
    if (!summary.best || game.score >= summary.best->score) summary.best = game;
  }

  // The last ten whole games' scores, newest first.
  std::vector<long long> scores;
  for (auto it = games.rbegin(); it != games.rend() && scores.size() < 10; ++it) {
    if (it->whole_game(game_answers)) scores.push_back(it->score);
  }
  const auto mean = [&scores](std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(scores[i]);
    return sum / static_cast<double>(to - from);
  };
  summary.recent_count = std::min<std::size_t>(5, scores.size());
  if (summary.recent_count > 0) summary.recent_average = mean(0, summary.recent_count);
  if (scores.size() == 10) summary.earlier_average = mean(5, 10);
  return summary;
}

std::span<const SessionRecord> last_games(std::span<const SessionRecord> games, std::size_t count) {
  return games.last(std::min(count, games.size()));
}

std::span<const SessionRecord> last_games(const SessionHistory& history, std::size_t count) {
  return last_games(std::span<const SessionRecord>(history.games), count);
}

}  // namespace mirel
