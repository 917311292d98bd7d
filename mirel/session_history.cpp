// Reading the session file back. One pass over the text with views into it:
// no allocation per row beyond the record itself, so a file of 100,000
// games reads in a few tens of milliseconds.
#include "session_history.h"

#include <algorithm>
#include <array>
#include <fstream>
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

bool parse_count(std::string_view text, long long& value) { return parse_integer(text, value) && value >= 0; }

enum class LineKind { Blank, Header, Game, Broken };

LineKind parse_line(std::string_view line, SessionRecord& record, IsoLocalReader& days) {
  if (trim(line).empty()) return LineKind::Blank;
  Fields fields;
  const std::size_t count = split_fields(line, fields);
  if (count >= 2 && fields[0] == "game" && fields[1] == "status") return LineKind::Header;
  if (count != kColumns) return LineKind::Broken;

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
  if (!parse_integer(fields[4], record.duration_seconds)) return LineKind::Broken;
  record.duration_seconds = std::max(0LL, record.duration_seconds);
  long long unused = 0;
  // levels_cleared, hints_used and restarts are not shown, but a row whose
  // counts do not read is no row this program wrote.
  if (!parse_count(fields[6], unused) || !parse_count(fields[7], record.correct) ||
      !parse_count(fields[8], record.wrong) || !parse_count(fields[9], unused) || !parse_count(fields[10], unused) ||
      !parse_count(fields[11], record.score)) {
    return LineKind::Broken;
  }
  // Counts this large are no game's; their sum must not overflow either.
  constexpr long long kMaxCount = 1'000'000'000;
  if (record.correct > kMaxCount || record.wrong > kMaxCount) return LineKind::Broken;
  return LineKind::Game;
}

// Each line of `text` without its line end; the last line may lack one.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    start = next;
  }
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

SessionHistory parse_session_history(std::string_view text, std::span<const std::string> pending_rows) {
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
    take(parse_line(line, record, days), record, history);
  });
  for (const std::string& row : pending_rows) {
    for_each_line(row, [&](std::string_view line) {
      if (file_lines.contains(line)) return;
      take(parse_line(line, record, days), record, history);
    });
  }

  const auto earlier = [](const SessionRecord& a, const SessionRecord& b) { return a.started_at < b.started_at; };
  if (!std::is_sorted(history.games.begin(), history.games.end(), earlier)) {
    std::stable_sort(history.games.begin(), history.games.end(), earlier);
  }
  return history;
}

SessionHistory read_session_history(const std::filesystem::path& path, std::span<const std::string> pending_rows) {
  std::string text;
  if (!path.empty()) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (!ec && in) {
      text.resize(static_cast<std::size_t>(size));
      in.read(text.data(), static_cast<std::streamsize>(size));
      // A file that shrank meanwhile, or a read that failed part-way, gives
      // what was read.
      text.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    }
  }
  return parse_session_history(text, pending_rows);
}

HistorySummary summarize_history(const SessionHistory& history, LocalDateTime now) {
  using namespace std::chrono;
  HistorySummary summary;
  const local_days today = floor<days>(now);
  const local_days week_start = today - days{6};
  const local_days month_start = today - days{29};
  for (const SessionRecord& game : history.games) {
    ++summary.games;
    const local_days day = floor<days>(game.started_at);
    if (day >= week_start) {
      ++summary.games_last_7_days;
      summary.seconds_last_7_days += game.duration_seconds;
    }
    if (day >= month_start) {
      ++summary.games_last_30_days;
      summary.seconds_last_30_days += game.duration_seconds;
    }
    if (!game.completed) continue;
    ++summary.completed_games;
    // Games run oldest first: of equal bests the later one wins.
    if (!summary.best || game.score >= summary.best->score) summary.best = game;
  }

  // The last ten completed games' scores, newest first.
  std::vector<long long> scores;
  for (auto it = history.games.rbegin(); it != history.games.rend() && scores.size() < 10; ++it) {
    if (it->completed) scores.push_back(it->score);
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

std::span<const SessionRecord> last_games(const SessionHistory& history, std::size_t count) {
  const std::span<const SessionRecord> all(history.games);
  return all.last(std::min(count, all.size()));
}

}  // namespace mirel
