// Local wall-clock time as the session file writes it: a reading without a
// time zone, the clock that gives it (a seam tests replace), and its text
// form "YYYY-MM-DDTHH:MM:SS".
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// A local wall-clock reading (no time zone), microsecond precision.
using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;
// Where "now" comes from; the program reads the system clock.
using LocalClock = std::function<LocalDateTime()>;

// The current local wall-clock time.
LocalDateTime local_now();
// Fills `tm` with the calendar fields of `time` in the local time zone,
// through the system's thread-safe call (local_time_posix.cpp,
// local_time_windows.cpp); on failure `tm` is left as it was.
void local_calendar(std::time_t time, std::tm& tm);

// True for readings of the years 1 to 9999, the ones the text form holds.
bool in_iso_range(LocalDateTime t);

// "YYYY-MM-DDTHH:MM:SS", the fraction dropped. A reading outside the years 1
// to 9999 is written as the nearest one inside them.
std::string format_iso_local(LocalDateTime t);

// Reads "YYYY-MM-DDTHH:MM:SS" (a space in place of the T too); none for
// anything else, the year 0, a date that does not exist or a time past
// 23:59:59.
std::optional<LocalDateTime> parse_iso_local(std::string_view text);

// The same for a reader of many readings in a row: the rows of a session file
// come a few to a day and a game's start and end share their date, so the last
// date read is kept and most readings skip the calendar arithmetic. `text`
// must outlive the reader's next call (the cache holds a view into it).
class IsoLocalReader {
 public:
  std::optional<LocalDateTime> read(std::string_view text);

 private:
  std::string_view date_text_;
  std::chrono::local_days day_{};
};

}  // namespace mirel
