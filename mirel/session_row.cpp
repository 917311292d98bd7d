// The session file's rows. See session_row.h.
#include "session_row.h"

#include <algorithm>
#include <chrono>

namespace mirel {

namespace {

// Looks the key up with find because operator[] would insert a missing key and cannot be used on a
// const map.
long long metric_or_zero(const std::map<std::string, long long>& metrics, const char* key) {
  const auto it = metrics.find(key);
  return it == metrics.end() ? 0 : it->second;
}

}  // namespace

std::string csv_row(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    const std::string& field = fields[i];
    // A field is quoted only if it holds a comma, a quote or a line end; an empty one stays empty.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      row += field;
      continue;
    }
    row += '"';
    for (const char c : field) {
      // A quote inside a quoted field is doubled: a"b becomes "a""b".
      if (c == '"') row += '"';
      row += c;
    }
    row += '"';
  }
  row += "\r\n";
  return row;
}

// Built on the first call, so SessionLogger::COLUMNS can copy it during static initialization in
// another source file, whatever the order.
const std::vector<std::string>& session_columns() {
  static const std::vector<std::string> columns = {
      "game",           "status",          "started_at",    "ended_at",   "duration_seconds", "language",
      "levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts",         "score",
  };
  return columns;
}

long long row_duration_seconds(LocalDateTime started_at, LocalDateTime ended_at,
                               std::optional<std::chrono::microseconds> measured) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  const auto wall = ended_at - started_at;
  const bool believable = wall >= wall.zero() && wall <= seconds{MAX_GAME_SECONDS};
  // With no measured span the wall difference is returned even when negative or over a year.
  if (believable || !measured) return duration_cast<seconds>(wall).count();
  // With a start at 10:00:00, an end at 09:59:30 and 90.7 s measured, wall is -30 s, so the row
  // gets 90: the cast drops the fraction.
  return duration_cast<seconds>(std::clamp(*measured, std::chrono::microseconds::zero(),
                                           std::chrono::microseconds{seconds{MAX_GAME_SECONDS}}))
      .count();
}

std::string session_row(const std::string& game_key, const std::string& status, LocalDateTime started_at,
                        LocalDateTime ended_at, const std::map<std::string, long long>& metrics,
                        const std::string& language, std::optional<std::chrono::microseconds> measured) {
  std::vector<std::string> fields = {game_key,
                                     status,
                                     format_iso_local(started_at),
                                     format_iso_local(ended_at),
                                     std::to_string(row_duration_seconds(started_at, ended_at, measured)),
                                     language};
  // These keys follow the last six names in session_columns, in the same order; other metrics are
  // left out.
  for (const char* key : {"levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts", "score"}) {
    fields.push_back(std::to_string(metric_or_zero(metrics, key)));
  }
  return csv_row(fields);
}

}  // namespace mirel
