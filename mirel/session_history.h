// The session file read back: every game played, in the order it was
// played, and the figures the records screen and the report show (games and
// time in the last 7 and 30 days, averages of the last completed games, the
// best score). Shared by the game family beside the session logger, which
// writes the file; this module only reads.
//
// Reading never fails on the file's content: a byte-order mark, LF or CR LF
// line ends and header rows anywhere are taken as they come; a line with the
// wrong number of fields or a value that does not parse is skipped and
// counted. Games without a single answer (a stray tap on the menu starts
// one) are left out of everything.
#pragma once

#include "local_time.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirel {

// One game as its row tells it.
struct SessionRecord {
  bool completed = false;  // "completed"; otherwise "stopped"
  LocalDateTime started_at;
  LocalDateTime ended_at;
  long long duration_seconds = 0;  // a negative figure in the file reads as 0
  long long correct = 0;
  long long wrong = 0;
  long long score = 0;

  long long answered() const { return correct + wrong; }
  // The game's length in whole minutes, rounded to the nearest.
  long long minutes() const { return (duration_seconds + 30) / 60; }
  friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};

struct SessionHistory {
  // Games with at least one answer, ordered by started_at (a game recovered
  // after a crash is appended late); equal starts keep their order in the
  // file, rows still waiting to be written after the file's.
  std::vector<SessionRecord> games;
  std::size_t skipped_rows = 0;  // lines that are not a readable row
  std::size_t empty_games = 0;   // readable rows of games without an answer
};

// Reads the text of a session file and the rows that still wait to be
// written (CSV text as the logger keeps them). A waiting row that the file
// already holds line for line counts once.
SessionHistory parse_session_history(std::string_view csv_text, std::span<const std::string> pending_rows = {});

// The same from the file at `path`; a missing or unreadable file reads as
// an empty one. An empty path reads no file (the game has no data folder).
SessionHistory read_session_history(const std::filesystem::path& path, std::span<const std::string> pending_rows = {});

// What the records screen says about a history at a moment `now`.
struct HistorySummary {
  std::size_t games = 0;            // every game with an answer
  std::size_t completed_games = 0;  // of those, the completed ones
  // Days count as calendar days: "the last 7 days" are today and the six
  // days before it.
  std::size_t games_last_7_days = 0;
  std::size_t games_last_30_days = 0;
  long long seconds_last_7_days = 0;
  long long seconds_last_30_days = 0;
  // The best score of a completed game; of equal bests, the latest game.
  std::optional<SessionRecord> best;
  // Mean score of the last (up to) five completed games, and how many games
  // it covers; absent without a completed game.
  std::optional<double> recent_average;
  std::size_t recent_count = 0;
  // Mean score of the five completed games before those; only with ten.
  std::optional<double> earlier_average;
};

HistorySummary summarize_history(const SessionHistory& history, LocalDateTime now);

// The last `count` games (all when there are fewer), oldest first.
std::span<const SessionRecord> last_games(const SessionHistory& history, std::size_t count);

}  // namespace mirel
