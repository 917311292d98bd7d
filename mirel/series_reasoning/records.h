// "나의 기록": what the records screen shows of the session history (a
// chart of the last games and a few plain lines), the self-contained HTML
// report for printing, and both as one JSON text for the browser page, so
// that the desktop screen, the report and the page never disagree.
//
// Everything here is a function of the history, the moment "now" and the
// texts; only write_report_file touches the disk.
#pragma once

#include "language.h"
#include "session_history.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirel {

// The chart shows this many of the last games.
inline constexpr std::size_t CHART_GAMES = 12;
// At most this many games dated after today are listed (apart).
inline constexpr std::size_t MAX_FUTURE_GAMES = 20;
// The report lists the games of this many days, today included.
inline constexpr int REPORT_PERIOD_DAYS = 90;
// The report is saved as <stem>_YYYY-MM-DD.html beside the session file.
inline constexpr const char* REPORT_FILE_STEM = "series_reasoning_report";

// The share of a game's answers that were right, in whole percent, halves
// rounded up (5 of 8 is 63); 0 without an answer (no such game is shown).
int right_share_percent(long long right, long long answered);

// One bar of the chart. Every game, completed or stopped, stands at the
// share of its answers that were right and is labelled with it ("89%"); a
// stopped one is patterned.
struct ChartBar {
  std::string date;  // "3/14"
  bool stopped = false;
  int value = 0;            // 0..100, the share right
  std::string label;        // "89%"
  std::string description;  // the whole game in words, for the report's chart and screen readers
  // "9:05" when another game on the chart began the same day (the time
  // tells them apart under their equal dates); empty otherwise.
  std::string time;
  // "12단계부터" for a game continued from a later level; empty otherwise.
  std::string start;
  friend bool operator==(const ChartBar&, const ChartBar&) = default;
};

struct RecordsView {
  std::vector<std::string> lines;  // two to four plain lines; none without a game
  // What the records leave out and why: unreadable lines, a file read only
  // in part, games dated after today. Empty for a sound file.
  std::vector<std::string> notices;
  std::vector<ChartBar> bars;  // the last games, oldest first
  std::string empty_message;   // only when there is no game yet
  bool has_games() const { return !bars.empty(); }
  friend bool operator==(const RecordsView&, const RecordsView&) = default;
};

// The outcome of "보고서 만들기", shown on the records screen.
struct ReportStatus {
  enum class Kind { None, Opened, NotOpened, NotWritten };
  Kind kind = Kind::None;
  std::string path;    // the report file (or where it was to go)
  std::string detail;  // why it could not be written
  friend bool operator==(const ReportStatus&, const ReportStatus&) = default;
};

// Everything the records screen draws.
struct RecordsScreen {
  RecordsView view;
  ReportStatus report;
  // What became of a file dropped on the screen ("기록 N개를 더했습니다 ..."),
  // or that it is being taken in; shown instead of the lines. "" otherwise.
  std::string take_in;
  friend bool operator==(const RecordsScreen&, const RecordsScreen&) = default;
};

// Fills "{name}" placeholders of a text from the language table.
std::string fill_text(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> values);

// "1시간 5분", "2시간", "45분", "1분 미만" (and "0분" for nothing at all),
// to the nearest minute.
std::string duration_text(long long seconds, const LanguageManager& lang);
// "3월 14일", with the year in front when it is not the year of `now`.
std::string date_text(LocalDateTime t, LocalDateTime now, const LanguageManager& lang);

std::vector<std::string> summary_lines(const HistorySummary& summary, LocalDateTime now, const LanguageManager& lang);
ChartBar chart_bar(const SessionRecord& game, LocalDateTime now, const LanguageManager& lang);
RecordsView make_records_view(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang);

// ------------------------------------------------------------------ report

// One line of the report's table of games.
struct ReportRow {
  std::string when;  // "2025년 3월 14일 09:05"
  bool stopped = false;
  std::string status;  // "끝까지 마침" / "중간에 멈춤"
  long long right = 0;
  long long wrong = 0;
  std::string score;  // "100문항 중 93", "7문항 중 5"
  std::string time;   // "17분"
};

// The first day of the report's period (REPORT_PERIOD_DAYS up to today).
std::chrono::local_days report_period_start(LocalDateTime now);
// The games of the report's period, oldest first (none dated after today).
std::vector<ReportRow> report_rows(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang);
// The report's line on how regularly the game was played: the days with a
// game among the last 28 (today included), as days a week.
std::string regularity_line(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang);
// The report's line on how the completed games of its period went: the
// average of their first half against that of their second half (the
// middle game of an odd number left out); none with fewer than
// TREND_MIN_GAMES completed games in the period.
// TREND_SIMILAR_POINTS points or less between the two averages is "about
// the same".
inline constexpr std::size_t TREND_MIN_GAMES = 6;
inline constexpr long long TREND_SIMILAR_POINTS = 2;
std::optional<std::string> trend_line(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang);
// The games dated after today, the first MAX_FUTURE_GAMES of them.
std::vector<ReportRow> future_rows(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang);
// The notices of a history at `now` (RecordsView::notices).
std::vector<std::string> records_notices(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang);

// Text for HTML (element content and quoted attribute values alike).
std::string html_escape(std::string_view text);
// The chart as an inline SVG element.
std::string chart_svg(const RecordsView& view, const LanguageManager& lang);
// The whole report: one HTML document that loads nothing (a Content-Security-
// Policy forbids every network source), in Korean, with an A4 print style
// whose type a doctor reads at arm's length. It names no file or folder of
// the computer it was made on.
std::string report_html(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang);
// The same from the history's view already made (make_records_view at the
// same `now`), so a screen or page that shows the view reports what it shows.
std::string report_html(const RecordsView& view, const SessionHistory& history, LocalDateTime now,
                        const LanguageManager& lang);
std::string report_file_name(LocalDateTime now);

// Writes `text` to `path` through a temporary file in the same folder that
// is then renamed over it, so a reader never sees half a report. Creates
// the folder. The reason on failure.
std::optional<std::string> write_file_replacing(const std::filesystem::path& path, std::string_view text);
// A file:// URL for an absolute path, every byte but letters, digits,
// "-._~", "/" and ":" percent-encoded (Windows paths get their slashes
// turned and a leading "/").
std::string file_url(const std::filesystem::path& path);

// ------------------------------------------------------------------ browser

// For the browser page: the records of a session file's text (plus the rows
// still waiting to be written) at `now`, as one line of ASCII JSON:
//   {"title", "hasGames", "emptyMessage", "lines": [...], "chartTitle",
//    "chart": [{"date", "stopped", "value", "label", "description",
//               "time"}...],
//    "chartSvg", "chartNote", "chartAxis", "chartKey", "period",
//    "tableTitle", "tableEmpty",
//    "columns": [...], "rows": [{"when", "stopped", "status", "right",
//    "wrong", "score", "time"}...], "skippedRows", "skippedMessage",
//    "notices": [...], "futureTitle", "futureRows": [{...as "rows"}...],
//    "reportFileName", "reportHtml"}
// The browser build exports it to the page as
//   char* mirel_records(const char* csv)   (the JSON at local_now(); _free it)
std::string records_json(std::string_view csv_text, std::span<const std::string> pending_rows, LocalDateTime now);
std::string records_json(std::string_view csv_text, LocalDateTime now);

}  // namespace mirel
