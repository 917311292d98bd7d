// The session file's row format: its twelve columns, one CSV record per line
// with minimal quoting and CR LF, and the row of one finished game. The
// logger writes these rows and the journal keeps them; both build them here.
#pragma once

#include "local_time.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

// The longest a row may say a game lasted: a year. A longer figure is no
// game this program measured.
inline constexpr long long MAX_GAME_SECONDS = 365LL * 24 * 60 * 60;

// The header's column names, in order.
const std::vector<std::string>& session_columns();

// One CSV record: comma-separated, minimal quoting, CR LF at the end.
std::string csv_row(const std::vector<std::string>& fields);

// One session row: the game, its status, its start and end to the second,
// its length in whole seconds, the language and the six counts (a missing
// count is 0).
//
// The length is the difference of the two wall-clock readings, so that a
// change to or from daylight-saving time shows up as it is. Only where those
// readings cannot be a game's length, because the clock went back during the
// game (the end reads before the start) or jumped ahead by more than a year,
// is `measured` taken instead: the same span on a clock that never goes back.
std::string session_row(const std::string& game_key, const std::string& status, LocalDateTime started_at,
                        LocalDateTime ended_at, const std::map<std::string, long long>& metrics,
                        const std::string& language, std::optional<std::chrono::microseconds> measured = {});

// The whole seconds a row gives a game that began at `started_at` and ended
// at `ended_at` on the wall clock and lasted `measured` on a steady clock
// (see session_row).
long long row_duration_seconds(LocalDateTime started_at, LocalDateTime ended_at,
                               std::optional<std::chrono::microseconds> measured);

}  // namespace mirel
