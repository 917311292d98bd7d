// The session file read back: every game played, in the order it was
// played, and the figures the records screen and the report show (games and
// time in the last 7 and 30 days, averages of the last completed games, the
// best score). Shared by the game family beside the session logger, which
// writes the file; this module only reads.
//
// Reading never fails on the file's content: a byte-order mark, LF, CR LF or
// lone CR line ends and header rows anywhere are taken as they come. A row is
// believed only when it is this game's and its values can be (is_session_row);
// any other line is skipped and counted. Games without a single answer (a
// stray tap on the menu starts one) are left out of everything.
//
// Reading never blocks and never reads without a cap: anything but a regular
// file reads as empty, and of a file longer than MAX_HISTORY_BYTES only its
// end is read.
#pragma once

#include "local_time.h"
#include "session_row.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirel {

// The most of a session file that is read: its last 64 MB, some 600,000
// games, a lifetime of play many times over.
inline constexpr std::size_t MAX_HISTORY_BYTES = std::size_t{64} << 20;
// A game left open for days (the program left on the menu) counts at most
// this long in the time totals.
inline constexpr long long MAX_COUNTED_SECONDS = 24 * 60 * 60;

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
  // Played to the end from the first level: completed with every answer of
  // a whole game (`game_answers`; 0 takes every completed game as whole). A
  // completed game with fewer answers was continued from a later level.
  bool whole_game(long long game_answers) const { return completed && answered() >= game_answers; }
  // Its time as the totals count it: at most MAX_COUNTED_SECONDS.
  long long counted_seconds() const {
    return duration_seconds < MAX_COUNTED_SECONDS ? duration_seconds : MAX_COUNTED_SECONDS;
  }
  // The game's length in whole minutes, rounded to the nearest.
  long long minutes() const { return (duration_seconds + 30) / 60; }
  friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};

struct SessionHistory {
  // Games with at least one answer, ordered by started_at (a game recovered
  // after a crash is appended late); equal starts keep their order in the
  // file, rows still waiting to be written after the file's.
  std::vector<SessionRecord> games;
  std::size_t skipped_rows = 0;  // lines that are not a believable row
  std::size_t empty_games = 0;   // readable rows of games without an answer
  // Bytes at the start of the file that were not read (it was longer than
  // the cap); 0 when the whole file was read.
  std::uintmax_t unread_bytes = 0;
};

// True when `line` (without its line end) is a row of `game_key` whose values
// can be: twelve fields, the game's key, status "completed" or "stopped",
// times that read (years 1 to 9999), a whole number of seconds up to
// MAX_GAME_SECONDS (a negative one too: the clock went back during the game,
// and it counts as 0), a language code, and six counts of 0 to 100 in plain
// digits with score = correct_actions and right + wrong at most 100. The
// journal checks rows it recovers with it too, and the page's record store
// keeps the same rules (tests/data/session_rows.txt holds the cases both
// are held to).
bool is_session_row(std::string_view line, std::string_view game_key);

// A believable row of `game_key` (is_session_row) as the game writes it:
// its twelve fields without quotes or spaces around them, a "T" between
// date and time, joined by commas; nullopt for any other line. Two rows
// with the same key are the same game, however a spreadsheet saved them.
std::optional<std::string> session_row_key(std::string_view line, std::string_view game_key);

// What a file offered to the records holds ("기록 가져오기").
struct ImportScan {
  // The believable rows of the game, each once, as session_row_key gives
  // them, CR LF at the end, in the file's order.
  std::vector<std::string> rows;
  // Believable rows the file holds more than once (counted as already kept).
  std::size_t repeated = 0;
  // Lines that are not a believable row. Blank lines, header rows and the
  // rows of the family's other games are none of these: they are simply
  // not this game's records.
  std::size_t unreadable = 0;
  // Some of those were this game's rows whose times a spreadsheet rewrote
  // ("2025/3/14 9:05", "2025-03-14 9:05"): the file was changed by another
  // program.
  bool reformatted = false;
};

ImportScan scan_import(std::string_view text, std::string_view game_key);

// True when `text` is a date and time as a spreadsheet writes it back,
// other than the two forms a row may have: year, month and day (or month,
// day and year) parted by "-", "/" or ".", then hours and minutes (the
// seconds optional), perhaps with AM/PM or 오전/오후.
bool is_spreadsheet_time(std::string_view text);

// Calls `visit` with each line of `text` without its line end; the last line
// may lack one. A line ends at LF, CR LF or a lone CR (files saved by old Mac
// programs). The reader's hot loop, hence a template.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const char* stop = at;
    while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
    visit(std::string_view(at, static_cast<std::size_t>(stop - at)));
    if (stop < end && *stop++ == '\r' && stop < end && *stop == '\n') ++stop;
    at = stop;
  }
}

// Reads the text of a session file of `game_key` and the rows that still
// wait to be written (CSV text as the logger keeps them). A waiting row that
// the file already holds line for line counts once.
SessionHistory parse_session_history(std::string_view game_key, std::string_view csv_text,
                                     std::span<const std::string> pending_rows = {});

// The same from the file at `path` (through a symbolic link there); a
// missing or unreadable file, or anything but a regular file, reads as an
// empty one, and only the last `max_bytes` of a longer file are read. An
// empty path reads no file (the game has no data folder). Never throws.
SessionHistory read_session_history(std::string_view game_key, const std::filesystem::path& path,
                                    std::span<const std::string> pending_rows = {},
                                    std::size_t max_bytes = MAX_HISTORY_BYTES);

// The games that began up to the end of `now`'s day, and those dated later
// (rows of a device whose clock was wrong, which no figure counts).
std::span<const SessionRecord> games_until(const SessionHistory& history, LocalDateTime now);
std::span<const SessionRecord> games_after(const SessionHistory& history, LocalDateTime now);

// What the records screen says about a history at a moment `now`.
struct HistorySummary {
  std::size_t games = 0;            // every game with an answer, up to today
  std::size_t completed_games = 0;  // of those, the whole games (SessionRecord::whole_game)
  // Days count as calendar days: "the last 7 days" are today and the six
  // days before it.
  std::size_t games_last_7_days = 0;
  std::size_t games_last_30_days = 0;
  long long seconds_last_7_days = 0;
  long long seconds_last_30_days = 0;
  // The best score of a whole game; of equal bests, the latest game.
  std::optional<SessionRecord> best;
  // Mean score of the last (up to) five whole games, and how many games
  // it covers; absent without a whole game.
  std::optional<double> recent_average;
  std::size_t recent_count = 0;
  // Mean score of the five whole games before those; only with ten.
  std::optional<double> earlier_average;
  // Games dated after today: counted here and nowhere else.
  std::size_t future_games = 0;
};

// Scores count whole games only: completed with at least `game_answers`
// answers (0: every completed game).
HistorySummary summarize_history(const SessionHistory& history, LocalDateTime now, long long game_answers = 0);

// The last `count` games (all when there are fewer), oldest first.
std::span<const SessionRecord> last_games(std::span<const SessionRecord> games, std::size_t count);
std::span<const SessionRecord> last_games(const SessionHistory& history, std::size_t count);

}  // namespace mirel
