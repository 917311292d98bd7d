// The session file's row format: its twelve columns, one CSV record per line
// with minimal quoting and CR LF, and the row of one finished game. The
// logger writes these rows and the journal keeps them; both build them here.
#pragma once

#include "local_time.h"

#include <map>
#include <string>
#include <vector>

namespace mirel {

// The header's column names, in order.
const std::vector<std::string>& session_columns();

// One CSV record: comma-separated, minimal quoting, CR LF at the end.
std::string csv_row(const std::vector<std::string>& fields);

// One session row: the game, its status, its start and end to the second,
// the whole seconds between the two readings, the language and the six
// counts (a missing count is 0).
std::string session_row(const std::string& game_key, const std::string& status, LocalDateTime started_at,
                        LocalDateTime ended_at, const std::map<std::string, long long>& metrics,
                        const std::string& language);

}  // namespace mirel
