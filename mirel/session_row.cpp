// The session file's rows. See session_row.h.
#include "session_row.h"

#include <chrono>

namespace mirel {

namespace {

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
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      row += field;
      continue;
    }
    row += '"';
    for (const char c : field) {
      if (c == '"') row += '"';
      row += c;
    }
    row += '"';
  }
  row += "\r\n";
  return row;
}

const std::vector<std::string>& session_columns() {
  static const std::vector<std::string> columns = {
      "game",           "status",          "started_at",    "ended_at",   "duration_seconds", "language",
      "levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts",         "score",
  };
  return columns;
}

std::string session_row(const std::string& game_key, const std::string& status, LocalDateTime started_at,
                        LocalDateTime ended_at, const std::map<std::string, long long>& metrics,
                        const std::string& language) {
  // Local wall-clock readings, so a clock change in between shows up as is.
  const auto duration = std::chrono::duration_cast<std::chrono::seconds>(ended_at - started_at);
  std::vector<std::string> fields = {
      game_key, status, format_iso_local(started_at), format_iso_local(ended_at), std::to_string(duration.count()),
      language};
  for (const char* key : {"levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts", "score"}) {
    fields.push_back(std::to_string(metric_or_zero(metrics, key)));
  }
  return csv_row(fields);
}

}  // namespace mirel
