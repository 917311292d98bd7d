// Local wall-clock readings and their text. See local_time.h.
#include "local_time.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace mirel {

namespace {

// The number in text[at, at + count), all digits; clears `ok` otherwise.
int digits(std::string_view text, std::size_t at, std::size_t count, bool& ok) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') {
      ok = false;
      return 0;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// A time of day as seconds, whose count is 64 bits everywhere. Added as
// hours and minutes instead, a day count would be multiplied in `long`,
// which is 32 bits in the browser build and wraps after the year 6053.
std::chrono::seconds time_of_day(int h, int mi, int s) { return std::chrono::seconds{h * 3600 + mi * 60 + s}; }

}  // namespace

LocalDateTime local_now() {
  using namespace std::chrono;
  const auto now = time_point_cast<microseconds>(system_clock::now());
  const auto whole = floor<seconds>(now);
  const std::time_t tt = system_clock::to_time_t(whole);
  std::tm tm{};
  local_calendar(tt, tm);
  const local_days date{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                        day{static_cast<unsigned>(tm.tm_mday)}};
  return date + time_of_day(tm.tm_hour, tm.tm_min, tm.tm_sec) + (now - whole);
}

namespace {

using namespace std::chrono;
constexpr LocalDateTime kFirst{local_days{year{1} / January / 1}};
constexpr LocalDateTime kLast{local_days{year{9999} / December / 31} + seconds{23 * 3600 + 59 * 60 + 59}};
// Checked where it is compiled: the browser build's `long` is 32 bits.
static_assert(year_month_day{floor<days>(kLast)} == year{9999} / December / 31);
static_assert(kLast - floor<days>(kLast) == seconds{86399});

}  // namespace

bool in_iso_range(LocalDateTime t) { return t >= kFirst && t <= kLast; }

std::string format_iso_local(LocalDateTime t) {
  using namespace std::chrono;
  // Outside these years the calendar arithmetic below would leave the
  // ranges of its types.
  t = std::clamp(t, kFirst, kLast);
  const auto date = floor<days>(t);
  const year_month_day ymd{date};
  const hh_mm_ss<seconds> time{floor<seconds>(t - date)};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::optional<LocalDateTime> IsoLocalReader::read(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  bool ok = true;
  const int h = digits(text, 11, 2, ok);
  const int mi = digits(text, 14, 2, ok);
  const int s = digits(text, 17, 2, ok);
  if (!ok || h > 23 || mi > 59 || s > 59) return std::nullopt;
  const std::string_view date_text = text.substr(0, 10);
  if (date_text != date_text_ || date_text_.empty()) {
    const int y = digits(text, 0, 4, ok);
    const int mo = digits(text, 5, 2, ok);
    const int d = digits(text, 8, 2, ok);
    if (!ok || y < 1) return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    date_text_ = date_text;
    day_ = local_days{date};
  }
  return LocalDateTime{day_ + time_of_day(h, mi, s)};
}

std::optional<LocalDateTime> parse_iso_local(std::string_view text) { return IsoLocalReader().read(text); }

}  // namespace mirel
