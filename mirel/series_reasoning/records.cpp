/*
 * Turns a history of finished and stopped games into what a player reads: summary sentences, chart
 * bars, table rows, a standalone HTML report with an inline SVG chart, and a JSON object for a
 * browser page. Data runs from SessionHistory through make_records_view into a RecordsView, which
 * the report and the JSON both draw on, while the report's own rows and sentences are worked out
 * from the history again. Wording comes from LanguageManager templates filled by fill_text, and
 * text is escaped only when it enters markup. History, view and now must belong together, because
 * periods, years and later games are judged against that one moment.
 */
#include "records.h"

#include "constants.h"
#include "json.h"
#include "session_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>

namespace mirel {

namespace {

using namespace std::chrono;

std::string number(long long value) { return std::to_string(value); }

// Pads with one zero at most: 5 becomes "05" and 12 stays "12". It is meant for hours and minutes,
// so a longer value passes through uncut.
std::string two_digits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// Works on local time as given, with no zone conversion, so the calendar day is the one on the
// player's clock.
year_month_day ymd_of(LocalDateTime t) { return year_month_day{floor<days>(t)}; }

// The cast to unsigned gives the plain number, so March is "3" and not "03". The templates
// therefore receive unpadded months and days.
std::string month_of(const year_month_day& d) { return number(static_cast<unsigned>(d.month())); }
std::string day_of(const year_month_day& d) { return number(static_cast<unsigned>(d.day())); }
std::string year_of(const year_month_day& d) { return number(static_cast<int>(d.year())); }

// Takes a day and not a moment, so that computed bounds such as the start of the report period can
// be written in the same form as a game's date.
std::string full_date_text(local_days day, const LanguageManager& lang) {
  const year_month_day d{day};
  return fill_text(lang.get_text("records_date_year"),
                   {{"year", year_of(d)}, {"month", month_of(d)}, {"day", day_of(d)}});
}

std::string date_time_text(LocalDateTime t, const LanguageManager& lang) {
  const year_month_day d = ymd_of(t);
  // Subtracting the midnight of the same day leaves the time since midnight, which hh_mm_ss splits
  // into hours and minutes. Seconds are dropped and not rounded, so 14:05:59 reads 14:05.
  const hh_mm_ss<seconds> time{floor<seconds>(t - floor<days>(t))};
  return fill_text(lang.get_text("report_datetime"),
                   {{"year", year_of(d)},
                    {"month", month_of(d)},
                    {"day", day_of(d)},
                    {"hour", two_digits(static_cast<int>(time.hours().count()))},
                    {"minute", two_digits(static_cast<int>(time.minutes().count()))}});
}

// Halves go away from zero: 72.5 becomes 73. The averages in the summary and in the trend both
// pass through here, so they round alike.
long long rounded(double value) { return std::llround(value); }

// "100문항 중 89": how many it answered and how many of those were right,
// the same for a completed game and a stopped one.
std::string answers_label(const SessionRecord& game, const LanguageManager& lang) {
  return fill_text(lang.get_text("records_answers"),
                   {{"answered", number(game.answered())}, {"right", number(game.correct)}});
}

// Used for the bar labels and for the marks of the value axis, which keeps the two in one format.
std::string percent_text(int value, const LanguageManager& lang) {
  return fill_text(lang.get_text("records_percent"), {{"value", number(value)}});
}

// "9:05": the hour without a leading zero, as a clock is read aloud.
std::string clock_text(LocalDateTime t) {
  const hh_mm_ss<seconds> time{floor<seconds>(t - floor<days>(t))};
  return number(time.hours().count()) + ":" + two_digits(static_cast<int>(time.minutes().count()));
}

// A completed game with fewer answers than a whole game was continued from
// a later level: the level it began at, each level after it having all its
// trials answered. 0 for a whole game or a stopped one.
int continued_from_level(const SessionRecord& game) {
  if (!game.completed || game.answered() >= GAME_ANSWERS) return 0;
  // Counts back from the last level: with two levels' worth of answers the game began at
  // TOTAL_LEVELS - 1. The division drops a partly answered level, and the clamp turns the
  // TOTAL_LEVELS + 1 that no answers would give into the last level. Its lower bound of 2 keeps
  // the result apart from the 0 that means "not continued".
  const long long level = TOTAL_LEVELS + 1 - game.answered() / TRIALS_PER_LEVEL;
  return static_cast<int>(std::clamp<long long>(level, 2, TOTAL_LEVELS));
}

std::string status_text(const SessionRecord& game, const LanguageManager& lang) {
  // The continued case has to be asked first: such a game is also marked completed and would
  // otherwise get the plain completed text.
  if (const int level = continued_from_level(game); level > 0) {
    return fill_text(lang.get_text("report_continued"), {{"level", std::to_string(level)}});
  }
  return lang.get_text(game.completed ? "report_completed" : "report_stopped");
}

// A whole number as SVG coordinates and labels take it.
std::string svg_number(int value) { return std::to_string(value); }

}  // namespace

// Replaces each "{name}" in the template by its value, wherever and however often it occurs:
// "{right} of {answered}" with 89 and 100 gives "89 of 100". Marks without a pair stay in the text
// as they are, and a pair without a mark has no effect.
std::string fill_text(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  for (const auto& [name, value] : values) {
    std::string mark(1, '{');
    mark.append(name).push_back('}');
    // The search goes on behind the inserted value, so a value that contains its own mark cannot
    // make the loop run for ever. Pairs are handled in order, though, so a mark of a later pair
    // inside an earlier value would still be filled.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

// Rounds to the nearest minute before splitting into hours, so no text can say 60 minutes: 3599
// seconds make 60 minutes, which is said as one whole hour, and 3900 seconds make 1 hour 5
// minutes. Zero and negative lengths are said as 0 minutes.
std::string duration_text(long long seconds, const LanguageManager& lang) {
  if (seconds <= 0) return fill_text(lang.get_text("records_time_minutes"), {{"minutes", "0"}});
  const long long total_minutes = (seconds + 30) / 60;
  // Reached by 1 to 29 seconds, which round to no minute. They get a wording of their own so that
  // a short game does not read like no time at all.
  if (total_minutes == 0) return lang.get_text("records_time_short");
  const long long hours = total_minutes / 60;
  const long long minutes = total_minutes % 60;
  if (hours == 0) return fill_text(lang.get_text("records_time_minutes"), {{"minutes", number(minutes)}});
  if (minutes == 0) return fill_text(lang.get_text("records_time_whole_hours"), {{"hours", number(hours)}});
  return fill_text(lang.get_text("records_time_hours"), {{"hours", number(hours)}, {"minutes", number(minutes)}});
}

// Leaves the year out when it is the year of now, so the same game reads differently once the year
// has changed.
std::string date_text(LocalDateTime t, LocalDateTime now, const LanguageManager& lang) {
  const year_month_day d = ymd_of(t);
  if (d.year() != ymd_of(now).year()) return full_date_text(floor<days>(t), lang);
  return fill_text(lang.get_text("records_date"), {{"month", month_of(d)}, {"day", day_of(d)}});
}

// The sentences come in a fixed order, first how often and how long, then scores, and each early
// return ends the list where there is nothing more to say. No games at all give an empty list, not
// a sentence.
std::vector<std::string> summary_lines(const HistorySummary& s, LocalDateTime now, const LanguageManager& lang) {
  std::vector<std::string> lines;
  if (s.games == 0) return lines;

  // How often and how long: the last 7 and 30 days, stopped games included.
  if (s.games_last_30_days == 0) {
    // One sentence stands for both periods here: with nothing in the last 30 days, a second one
    // about the last 7 would add nothing.
    lines.push_back(lang.get_text("records_month_none"));
  } else {
    lines.push_back(
        s.games_last_7_days == 0
            ? lang.get_text("records_week_none")
            : fill_text(lang.get_text("records_week"), {{"games", number(static_cast<long long>(s.games_last_7_days))},
                                                        {"time", duration_text(s.seconds_last_7_days, lang)}}));
    lines.push_back(
        fill_text(lang.get_text("records_month"), {{"games", number(static_cast<long long>(s.games_last_30_days))},
                                                   {"time", duration_text(s.seconds_last_30_days, lang)}}));
  }

  // Scores: completed games only, and no comparison the rows cannot carry.
  if (s.completed_games == 0 || !s.best || !s.recent_average) {
    // This return also guards what follows: best and recent_average are dereferenced below without
    // another check.
    lines.push_back(lang.get_text("records_none_completed"));
    return lines;
  }
  const std::string best_date = date_text(s.best->started_at, now, lang);
  // With a single completed game the average and the best would be the same number, so one
  // sentence gives its score and date and the list ends.
  if (s.completed_games == 1) {
    lines.push_back(
        fill_text(lang.get_text("records_one_completed"), {{"score", number(s.best->score)}, {"date", best_date}}));
    return lines;
  }
  const std::string recent = number(rounded(*s.recent_average));
  // An earlier average, where there is one, decides the wording before the count does, because
  // only then can two numbers be compared. Otherwise exactly five recent games have a fixed
  // sentence, and another count is named in the text.
  if (s.earlier_average) {
    lines.push_back(fill_text(lang.get_text("records_average_ten"),
                              {{"recent", recent}, {"earlier", number(rounded(*s.earlier_average))}}));
  } else if (s.recent_count == 5) {
    lines.push_back(fill_text(lang.get_text("records_average_five"), {{"recent", recent}}));
  } else {
    lines.push_back(fill_text(lang.get_text("records_average_few"),
                              {{"count", number(static_cast<long long>(s.recent_count))}, {"recent", recent}}));
  }
  lines.push_back(fill_text(lang.get_text("records_best"), {{"score", number(s.best->score)}, {"date", best_date}}));
  return lines;
}

// Integer arithmetic keeps halves exact: 1 right of 8 is 12.5 percent and gives (200 + 8) / 16 =
// 13, while 2 of 3 gives 403 / 6 = 67. No answers give 0 instead of a division by zero.
int right_share_percent(long long right, long long answered) {
  if (answered <= 0) return 0;
  // Holds the result within 0 to 100, which chart_svg relies on when it turns the value into a bar
  // height.
  right = std::clamp(right, 0LL, answered);
  // right / answered in hundredths, halves up: floor((200 right + answered) / (2 answered)).
  return static_cast<int>((200 * right + answered) / (2 * answered));
}

// The share is of the questions answered, not of a whole game, so a stopped game can have a tall
// bar. That is why stopped is carried separately and drawn as a different filling.
ChartBar chart_bar(const SessionRecord& game, LocalDateTime /*now*/, const LanguageManager& lang) {
  ChartBar bar;
  const year_month_day d = ymd_of(game.started_at);
  bar.date = fill_text(lang.get_text("records_bar_date"), {{"month", month_of(d)}, {"day", day_of(d)}});
  bar.stopped = !game.completed;
  bar.value = right_share_percent(game.correct, game.answered());
  bar.label = percent_text(bar.value, lang);
  // Left empty for other games, so start being filled is itself the sign that the game was
  // continued from a later level.
  if (continued_from_level(game) > 0) bar.start = status_text(game, lang);
  // A full sentence for those who cannot read the bar by eye; chart_svg puts it in the bar's title
  // element. It reuses bar.label, which therefore has to be set before this line.
  bar.description = date_time_text(game.started_at, lang) + ", " + status_text(game, lang) + ", " +
                    answers_label(game, lang) + " (" + bar.label + ")";
  return bar;
}

// Gathers what the screen and the report share. Bars cover at most CHART_GAMES games up to now,
// while the summary is computed from the whole history passed in.
RecordsView make_records_view(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang) {
  RecordsView view;
  view.lines = summary_lines(summarize_history(history, now, GAME_ANSWERS), now, lang);
  const std::span<const SessionRecord> shown = last_games(games_until(history, now), CHART_GAMES);
  // Adds one bar for each game in the order of shown, so view.bars[i] belongs to shown[i]. The
  // loop below depends on that pairing.
  for (const SessionRecord& game : shown) view.bars.push_back(chart_bar(game, now, lang));
  // Games of one day stand side by side (the list is in order) under equal
  // dates: each of them gets its time as well.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const local_days day = floor<days>(shown[i].started_at);
    // Comparing with the two neighbours is enough because the games are in order. For games on the
    // 3rd, the 3rd and the 5th, the first two get a time and the last does not. Only games that
    // are shown count as neighbours, and the index checks cover both ends of the list.
    const bool shared = (i > 0 && floor<days>(shown[i - 1].started_at) == day) ||
                        (i + 1 < shown.size() && floor<days>(shown[i + 1].started_at) == day);
    if (shared) view.bars[i].time = clock_text(shown[i].started_at);
  }
  if (view.bars.empty()) view.empty_message = lang.get_text("records_empty");
  view.notices = records_notices(history, now, lang);
  return view;
}

// Tells the reader what the figures leave out, in the order unread data, skipped rows, games dated
// after now. A history with none of these gives an empty list.
std::vector<std::string> records_notices(const SessionHistory& history, LocalDateTime now,
                                         const LanguageManager& lang) {
  std::vector<std::string> notices;
  if (history.unread_bytes > 0) notices.push_back(lang.get_text("records_unread"));
  if (history.skipped_rows > 0) {
    notices.push_back(
        fill_text(lang.get_text("report_skipped"), {{"count", number(static_cast<long long>(history.skipped_rows))}}));
  }
  // Counts every game after now, even though future_rows lists no more than MAX_FUTURE_GAMES of
  // them, so the number here can be larger than that table.
  const std::size_t future = games_after(history, now).size();
  if (future > 0) {
    notices.push_back(fill_text(lang.get_text("records_future"), {{"count", number(static_cast<long long>(future))}}));
  }
  return notices;
}

// ------------------------------------------------------------------ report

local_days report_period_start(LocalDateTime now) { return floor<days>(now) - days{REPORT_PERIOD_DAYS - 1}; }

namespace {

ReportRow report_row(const SessionRecord& game, const LanguageManager& lang) {
  // The values are matched to ReportRow by position, not by name. A field added or moved there has
  // to be added or moved here as well, or right and wrong could change places without a compile
  // error.
  return {date_time_text(game.started_at, lang),
          !game.completed,
          status_text(game, lang),
          game.correct,
          game.wrong,
          answers_label(game, lang),
          duration_text(game.duration_seconds, lang)};
}

}  // namespace

std::vector<ReportRow> report_rows(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang) {
  // The period includes today: the start lies REPORT_PERIOD_DAYS - 1 days back. A period of 7
  // days, for example, would run from six days ago through today.
  const local_days start = report_period_start(now);
  const std::span<const SessionRecord> games = games_until(history, now);
  std::vector<ReportRow> rows;
  // Games run oldest first: the period is the tail of the list.
  const auto first = std::partition_point(
      games.begin(), games.end(), [start](const SessionRecord& g) { return floor<days>(g.started_at) < start; });
  // The binary search above only works while the games are sorted by start. If the whole history
  // is older than the period, first equals end and the result is empty.
  for (auto it = first; it != games.end(); ++it) rows.push_back(report_row(*it, lang));
  return rows;
}

// Counts the days with at least one game in the last four weeks, today included, whether the games
// were completed or stopped. Several games on one day count once.
std::string regularity_line(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang) {
  constexpr int kDays = 28;
  const local_days first = floor<days>(now) - days{kDays - 1};
  int played = 0;
  std::optional<local_days> last;
  for (const SessionRecord& game : games_until(history, now)) {
    const local_days day = floor<days>(game.started_at);
    // An empty last compares unequal to any day, so the first game in the period is counted
    // without a special case. Checking only the last day seen is enough as long as the games are
    // in order.
    if (day < first || day == last) continue;
    ++played;  // games run in order: a new day
    last = day;
  }
  if (played == 0) return lang.get_text("report_regular_none");
  // Fewer than four days are fewer than one a week: said as days, not as a
  // fraction of a day.
  if (played < kDays / 7) return fill_text(lang.get_text("report_regular_few"), {{"days", number(played)}});
  // Days a week to the nearest half day, halves up: 5 days in 4 weeks are
  // 1.25 a week, said as 1.5.
  const int halves = (played + 1) / 2;
  // A week's share of the 28 days is played / 4, so played / 2 is the count of half days, rounded
  // up above. Five days give 3 halves, "1.5"; seven give 4, "2"; all 28 give 14, "7".
  const std::string per_week = number(halves / 2) + (halves % 2 == 1 ? ".5" : "");
  return fill_text(lang.get_text("report_regular"), {{"per_week", per_week}, {"days", number(played)}});
}

// Compares the average score of the older half of the period's whole games with that of the newer
// half. Stopped and continued games are left out because their scores rest on fewer answers. With
// fewer than TREND_MIN_GAMES scores there is no sentence at all, and the caller leaves the line
// out.
std::optional<std::string> trend_line(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang) {
  const local_days start = report_period_start(now);
  std::vector<long long> scores;
  for (const SessionRecord& game : games_until(history, now)) {
    if (game.whole_game(GAME_ANSWERS) && floor<days>(game.started_at) >= start) scores.push_back(game.score);
  }
  if (scores.size() < TREND_MIN_GAMES) return std::nullopt;
  // With an odd count the middle game belongs to neither half: of 7 scores the first three and the
  // last three are averaged. The average divides by half, so TREND_MIN_GAMES must stay at 2 or
  // more.
  const std::size_t half = scores.size() / 2;
  const auto average = [half](auto from) {
    long long sum = 0;
    for (std::size_t i = 0; i < half; ++i) sum += from[static_cast<std::ptrdiff_t>(i)];
    return rounded(static_cast<double>(sum) / static_cast<double>(half));
  };
  const long long first = average(scores.begin());
  const long long second = average(scores.end() - static_cast<std::ptrdiff_t>(half));
  // Taken from the rounded averages so that the points named agree with the two numbers in the
  // same sentence: 70.4 and 74.6 are shown as 70 and 75, and the change is 5, not 4.
  const long long change = second - first;
  // A few points either way are what one game more or less brings.
  const std::string verdict =
      change == 0                                                         ? lang.get_text("report_trend_equal")
      : change >= -TREND_SIMILAR_POINTS && change <= TREND_SIMILAR_POINTS ? lang.get_text("report_trend_similar")
      : change > 0 ? fill_text(lang.get_text("report_trend_up"), {{"points", number(change)}})
                   : fill_text(lang.get_text("report_trend_down"), {{"points", number(-change)}});
  return fill_text(lang.get_text("report_trend"), {{"half", number(static_cast<long long>(half))},
                                                   {"first", number(first)},
                                                   {"second", number(second)},
                                                   {"verdict", verdict}});
}

// Rows for games dated after now, which the other rows and the bars leave out.
std::vector<ReportRow> future_rows(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang) {
  const std::span<const SessionRecord> later = games_after(history, now);
  std::vector<ReportRow> rows;
  // The span's first(n) requires n to be no larger than its size, hence the min. A long run of
  // such games cannot fill the report with rows.
  for (const SessionRecord& game : later.first(std::min(MAX_FUTURE_GAMES, later.size()))) {
    rows.push_back(report_row(game, lang));
  }
  return rows;
}

// Escapes both kinds of quotes too, so the result fits attribute values as well as element text.
// The five characters are ASCII and never occur inside a multi-byte UTF-8 character, so Korean
// text passes through byte by byte. Apply it once per text: a second pass would turn "&lt;" into
// "&amp;lt;".
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string chart_svg(const RecordsView& view, const LanguageManager& lang) {
  // A fixed drawing of 720 x 330 units that the page scales: the value
  // axis's title over its marks at the left, twelve slots for the bars,
  // labels above them and dates (and times) below.
  //
  // Printed, the report draws it 170 mm wide (its print style): a unit is
  // 170/720 mm, so type of 18 units is 4.25 mm, 12 pt, the least a label
  // may be on paper.
  constexpr int kWidth = 720, kHeight = 330, kFont = 18;
  constexpr int kPlotX = 64, kSlot = 54, kBaseline = 272, kPlotHeight = 200, kBarWidth = 32;
  // Stops the build if the slots would run off the drawing: twelve slots end at 64 + 12 * 54 = 712
  // of 720. It checks the constant, not the view, so view.bars must hold no more than CHART_GAMES
  // bars, as make_records_view ensures.
  static_assert(kPlotX + kSlot * static_cast<int>(CHART_GAMES) <= kWidth);
  const int plot_width = kSlot * static_cast<int>(CHART_GAMES);
  // Every text in the ink of the page's body text, dark on white.
  const std::string ink = "#30323e", axis = "#6a6e80", bar_color = "#6268a8", grid = "#dcdeea";
  const std::string text_style = "font-size=\"" + svg_number(kFont) + "\" fill=\"" + ink + "\"";
  const std::string title =
      fill_text(lang.get_text("report_chart_heading"), {{"count", std::to_string(view.bars.size())}});

  // The title and the hatch pattern are found by fixed ids, so a page should hold only one copy of
  // this drawing; a second would repeat the ids.
  std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " + svg_number(kWidth) + " " + svg_number(kHeight) +
                    "\" role=\"img\" aria-labelledby=\"chart-title\">";
  svg += "<title id=\"chart-title\">" + html_escape(title) + "</title>";
  svg +=
      "<defs><pattern id=\"stopped-hatch\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
      "patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#ffffff\"/>"
      "<rect width=\"3\" height=\"8\" fill=\"" +
      bar_color + "\"/></pattern></defs>";
  svg += "<text x=\"6\" y=\"24\" " + text_style + ">" + html_escape(lang.get_text("records_axis")) + "</text>";
  for (const int mark : {0, 50, 100}) {
    // SVG's y grows downwards, so a higher value means a smaller y: the marks 0, 50 and 100 lie at
    // 272, 172 and 72.
    const int y = kBaseline - kPlotHeight * mark / 100;
    svg += "<line x1=\"" + svg_number(kPlotX) + "\" y1=\"" + svg_number(y) + "\" x2=\"" +
           svg_number(kPlotX + plot_width) + "\" y2=\"" + svg_number(y) + "\" stroke=\"" + (mark == 0 ? axis : grid) +
           "\" stroke-width=\"2\"/>";
    // The text is anchored at its end, 6 units left of the plot, so labels of different length
    // line up on the right. Its baseline sits 6 units below the line to bring the digits level
    // with it.
    svg += "<text x=\"" + svg_number(kPlotX - 6) + "\" y=\"" + svg_number(y + 6) + "\" text-anchor=\"end\" " +
           text_style + ">" + html_escape(percent_text(mark, lang)) + "</text>";
  }
  for (std::size_t i = 0; i < view.bars.size(); ++i) {
    const ChartBar& bar = view.bars[i];
    // Centres the bar in its slot with 11 free units on each side: the first bar starts at 64 + 11
    // = 75 with its centre at 91, the second at 129.
    const int x = kPlotX + static_cast<int>(i) * kSlot + (kSlot - kBarWidth) / 2;
    const int centre = x + kBarWidth / 2;
    // Uses the same scale as the axis lines: a value of 89 gives a height of 178 and a top of 94.
    // A value of 0 draws nothing, but its label still stands just above the baseline.
    const int height = kPlotHeight * bar.value / 100;
    const int top = kBaseline - height;
    // Shared by the texts of one bar, which differ only in y, so label, date and time are centred
    // on the same line.
    const std::string at = "x=\"" + svg_number(centre) + "\" text-anchor=\"middle\" " + text_style;
    svg += "<g><title>" + html_escape(bar.description) + "</title>";
    // The stopped branch closes the fill attribute itself and leaves stroke-width open, so the
    // quote added at the end closes whichever attribute was last. Both branches must therefore end
    // without a closing quote.
    svg += "<rect x=\"" + svg_number(x) + "\" y=\"" + svg_number(top) + "\" width=\"" + svg_number(kBarWidth) +
           "\" height=\"" + svg_number(height) + "\" fill=\"" +
           (bar.stopped ? "url(#stopped-hatch)\" stroke=\"" + bar_color + "\" stroke-width=\"2" : bar_color) + "\"/>";
    svg += "<text y=\"" + svg_number(top - 6) + "\" " + at + ">" + html_escape(bar.label) + "</text>";
    svg += "<text y=\"" + svg_number(kBaseline + 24) + "\" " + at + ">" + html_escape(bar.date) + "</text>";
    if (!bar.time.empty()) {
      // Lies at 272 + 46 = 318, below the date at 296 and still inside the height of 330.
      svg += "<text y=\"" + svg_number(kBaseline + 46) + "\" " + at + ">" + html_escape(bar.time) + "</text>";
    }
    svg += "</g>";
  }
  svg += "</svg>";
  return svg;
}

namespace {

// A table of games for the report, its column heads repeated on each printed
// page.
std::string report_table(const std::vector<ReportRow>& rows, const LanguageManager& lang) {
  // Looks up and escapes in one step. Use it for fixed texts only: one with marks has to be filled
  // first and then escaped, so that the inserted values are escaped too.
  const auto t = [&lang](std::string_view key) { return html_escape(lang.get_text(key)); };
  std::string html = "<table>\n<thead><tr><th scope=\"col\" class=\"when\">" + t("report_col_when") +
                     "</th><th scope=\"col\" class=\"status\">" + t("report_col_status") + "</th><th scope=\"col\">" +
                     t("report_col_right") + "</th><th scope=\"col\">" + t("report_col_wrong") +
                     "</th><th scope=\"col\">" + t("report_col_score") + "</th><th scope=\"col\">" +
                     t("report_col_time") + "</th></tr></thead>\n<tbody>\n";
  // The cells follow the order of the heads above by position alone, so a column has to be added
  // or moved in both places. The two counts are plain digits and need no escaping.
  for (const ReportRow& row : rows) {
    html += row.stopped ? "<tr class=\"stopped\">" : "<tr>";
    html += "<td class=\"when\">" + html_escape(row.when) + "</td><td class=\"status\">" + html_escape(row.status) +
            "</td><td>" + number(row.right) + "</td><td>" + number(row.wrong) + "</td><td>" + html_escape(row.score) +
            "</td><td>" + html_escape(row.time) + "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n";
  return html;
}

}  // namespace

// For callers that have no view yet. One that has already made it, such as records_json, passes it
// to the other overload and saves summarizing the history twice.
std::string report_html(const SessionHistory& history, LocalDateTime now, const LanguageManager& lang) {
  return report_html(make_records_view(history, now, lang), history, now, lang);
}

// Writes the page from top to bottom into one string. The view must have been made from the same
// history and now, since the summary and chart come from it while the table, the regularity line
// and the trend are computed here.
std::string report_html(const RecordsView& view, const SessionHistory& history, LocalDateTime now,
                        const LanguageManager& lang) {
  // Built before any markup because its size feeds the reservation below. That figure is only an
  // estimate to avoid repeated growth; a longer page still fits.
  const std::vector<ReportRow> rows = report_rows(history, now, lang);
  const auto t = [&lang](std::string_view key) { return html_escape(lang.get_text(key)); };

  std::string html;
  html.reserve(8192 + rows.size() * 400);
  html +=
      "<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing may leave the file: no scripts, pictures, fonts, frames or
      // connections, no form target and no base address; only its own
      // inline style.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
      "base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // The first ten characters of the ISO text are the date in YYYY-MM-DD form, the same piece that
  // report_file_name puts in the file's name.
  html += "<title>" + t("report_title") + " " + html_escape(format_iso_local(now).substr(0, 10)) + "</title>\n";
  html +=
      // Korean lines break between words (keep-all), never inside one.
      "<style>\n"
      "body { font-family: \"Malgun Gothic\", \"Apple SD Gothic Neo\", \"Noto Sans CJK KR\", \"NanumGothic\", "
      "sans-serif; color: #30323e; background: #f9f9fd; margin: 2rem auto; max-width: 60rem; padding: 0 1rem; "
      "font-size: 20px; line-height: 1.6; word-break: keep-all; overflow-wrap: break-word; }\n"
      "h1 { font-size: 1.8em; margin: 0 0 .2em; } h2 { font-size: 1.3em; margin: 1.4em 0 .4em; }\n"
      ".period, .made, .skipped { color: #6a6e80; margin: .1em 0; }\n"
      ".summary li, .reading li { margin: .2em 0; }\n"
      ".chart { width: 100%; height: auto; max-width: 720px; background: #ffffff; border: 1px solid #a0a4ca; "
      "border-radius: 12px; }\n"
      "table { border-collapse: collapse; width: 100%; background: #ffffff; }\n"
      "th, td { border: 1px solid #a0a4ca; padding: .3em .6em; text-align: right; }\n"
      "th { background: #e6e8fa; } .when, .status { text-align: left; }\n"
      // "100문항 중 89" and "1시간 5분" stay whole; the date and the status
      // may take two lines.
      "td { white-space: nowrap; } td.when, td.status { white-space: normal; }\n"
      "tr.stopped td { background: repeating-linear-gradient(45deg, #ffffff 0 6px, #f0f1f8 6px 9px); }\n"
      ".notice { margin-top: 2em; padding: .8em 1em; border: 2px solid #a0a4ca; border-radius: 12px; "
      "background: #ffffff; }\n"
      "@page { size: A4; margin: 15mm; }\n"
      // On paper: body text of 14 pt, headings of 18 pt and more (kept with
      // what follows them), all of it dark, and the chart 170 mm wide,
      // which its labels are drawn for.
      "@media print {\n"
      "  body { background: none; margin: 0; max-width: none; padding: 0; font-size: 14pt; color: #000000; }\n"
      "  h1 { font-size: 22pt; } h2 { font-size: 18pt; break-after: avoid; }\n"
      "  .period, .made, .skipped { color: #30323e; }\n"
      "  .chart { width: 170mm; max-width: 170mm; border-color: #808080; }\n"
      "  thead { display: table-header-group; }\n"
      "  tr, .chart, .notice { break-inside: avoid; }\n"
      "  tr.stopped td { background: none; font-style: italic; }\n"
      "}\n"
      "</style>\n</head>\n<body>\n";

  html += "<h1>" + t("report_title") + "</h1>\n";
  const local_days today = floor<days>(now);
  html +=
      "<p class=\"period\">" +
      html_escape(fill_text(lang.get_text("report_period"), {{"from", full_date_text(report_period_start(now), lang)},
                                                             {"to", full_date_text(today, lang)}})) +
      "</p>\n";
  html += "<p class=\"made\">" +
          html_escape(fill_text(lang.get_text("report_made"), {{"date", date_time_text(now, lang)}})) + "</p>\n";

  html += "<h2>" + t("report_summary_heading") + "</h2>\n";
  if (view.has_games()) {
    html += "<ul class=\"summary\">\n";
    for (const std::string& line : view.lines) html += "<li>" + html_escape(line) + "</li>\n";
    // The regularity and trend sentences are added here and are not part of view.lines, so the
    // JSON's lines do not hold them; the browser page gets them only inside reportHtml.
    html += "<li>" + html_escape(regularity_line(history, now, lang)) + "</li>\n";
    if (const std::optional<std::string> trend = trend_line(history, now, lang)) {
      html += "<li>" + html_escape(*trend) + "</li>\n";
    }
    html += "</ul>\n";
    html += "<h2>" + t("report_reading_heading") + "</h2>\n<ul class=\"reading\">\n<li>" + t("report_reading_share") +
            "</li>\n<li>" + t("report_reading_stopped") + "</li>\n";
    // Said only where such a game is on the report.
    const std::span<const SessionRecord> games = games_until(history, now);
    if (std::any_of(games.begin(), games.end(), [](const SessionRecord& g) { return continued_from_level(g) > 0; })) {
      html += "<li>" + t("report_reading_continued") + "</li>\n";
    }
    html += "</ul>\n";
    html +=
        "<h2>" +
        html_escape(fill_text(lang.get_text("report_chart_heading"), {{"count", std::to_string(view.bars.size())}})) +
        "</h2>\n";
    // Goes in without html_escape because it is markup already; chart_svg escapes the texts within
    // it.
    html += chart_svg(view, lang) + "\n";
    html += "<p>" + t("report_chart_note") + "</p>\n";
  } else {
    html += "<p>" + html_escape(view.empty_message) + "</p>\n";
  }

  html += "<h2>" + t("report_table_heading") + "</h2>\n";
  // Checked apart from the summary: a player whose games are all older than the report period has
  // a summary and a chart but no rows.
  if (rows.empty()) {
    html += "<p>" + t("report_no_games") + "</p>\n";
  } else {
    html += report_table(rows, lang);
  }
  for (const std::string& notice : view.notices) html += "<p class=\"skipped\">" + html_escape(notice) + "</p>\n";
  const std::vector<ReportRow> later = future_rows(history, now, lang);
  // Later games get a table of their own, so they are seen without being mixed into the period
  // above. Without any, the heading is left out too.
  if (!later.empty()) {
    html += "<h2>" + t("report_future_heading") + "</h2>\n" + report_table(later, lang);
  }
  html += "<p class=\"notice\">" + t("report_notice") + "</p>\n";
  html += "</body>\n</html>\n";
  return html;
}

// Depends on the day alone, so a second report on the same day gets the same name and takes the
// place of the first when saved to the same folder.
std::string report_file_name(LocalDateTime now) {
  return std::string(REPORT_FILE_STEM) + "_" + format_iso_local(now).substr(0, 10) + ".html";
}

// Writes the text to a temporary file and then renames it over the target, so a failed write does
// not leave a half-written report under the final name. Returns nothing on success and the reason
// as text on failure, so a filled result means an error. Missing folders are created first.
std::optional<std::string> write_file_replacing(const std::filesystem::path& path, std::string_view text) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return ec.message();
  }
  // A name of its own per call: two programs writing the day's report at
  // once each rename a whole file.
  static std::atomic<unsigned> counter{0};
  // The temporary file lies in the target's own folder because a rename cannot replace a file
  // across file systems. The counter tells calls within one program apart, and the clock reading
  // separates programs whose counters both start at 0.
  const fs::path temp = path.parent_path() / ("." + path.filename().string() + "." +
                                              std::to_string(steady_clock::now().time_since_epoch().count()) + "." +
                                              std::to_string(counter++) + ".tmp");
  {
    // The surrounding block ends the life of out before the rename below, since some platforms
    // refuse to rename a file that is still open. If creation fails there is nothing to remove
    // yet.
    session_files::Fd out = session_files::create_new(temp, false);
    if (!out) return session_files::error_text(errno);
    if (!session_files::write_all(out.get(), std::string(text))) {
      // The reason is taken first because closing and removing can change errno. The file is
      // closed before it is removed, as Windows does not delete an open file by default, and an
      // error of the removal is dropped in favour of the original one.
      const std::string reason = session_files::error_text(errno);
      out.reset();
      fs::remove(temp, ec);
      return reason;
    }
  }
  if (!session_files::rename_over(temp, path)) {
    // Read before the clean-up for the same reason as above; the temporary file is then removed so
    // that failed attempts do not pile up in the folder.
    const std::string reason = session_files::error_text(errno);
    std::error_code ignored;
    fs::remove(temp, ignored);
    return reason;
  }
  return std::nullopt;
}

std::string file_url(const std::filesystem::path& path) {
  const std::u8string generic = path.generic_u8string();
  // generic_u8string gives char8_t, which does not mix with std::string, so the bytes are copied
  // over unchanged.
  std::string bytes(generic.begin(), generic.end());
  // "C:/Users/..." becomes "/C:/Users/...".
  if (bytes.size() >= 2 && bytes[1] == ':') bytes.insert(bytes.begin(), '/');
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : bytes) {
    // char may be signed, and a byte from 0x80 up would then be negative and give a wrong index
    // into hex. As unsigned, 0xED splits into 14 and 13 and is written "%ED"; a space becomes
    // "%20".
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/' || byte == ':';
    if (keep) {
      url += c;
    } else {
      url += '%';
      url += hex[byte >> 4];
      url += hex[byte & 15];
    }
  }
  return url;
}

// ------------------------------------------------------------------ browser

std::string records_json(std::string_view csv_text, std::span<const std::string> pending_rows, LocalDateTime now) {
  // The caller passes no language here, so a default-constructed manager supplies the texts for
  // the whole object.
  const LanguageManager lang;
  // The pending rows are parsed together with the CSV text into one history, so they count in the
  // summary, chart and tables like the rows already in the file.
  const SessionHistory history = parse_session_history(SESSION_GAME_KEY, csv_text, pending_rows);
  const RecordsView view = make_records_view(history, now, lang);

  JsonArray lines;
  for (const std::string& line : view.lines) lines.emplace_back(line);
  JsonArray chart;
  for (const ChartBar& bar : view.bars) {
    // The key names are a contract with the page that reads them. bar.start is not sent on its
    // own, but its text reaches the page as part of the description.
    chart.emplace_back(JsonObject{{"date", bar.date},
                                  {"stopped", bar.stopped},
                                  {"value", bar.value},
                                  {"label", bar.label},
                                  {"description", bar.description},
                                  {"time", bar.time}});
  }
  // Shared by the period's rows and the later ones, so the page can draw both tables with the same
  // code.
  const auto rows_json = [](const std::vector<ReportRow>& list) {
    JsonArray out;
    for (const ReportRow& row : list) {
      out.emplace_back(JsonObject{{"when", row.when},
                                  {"stopped", row.stopped},
                                  {"status", row.status},
                                  {"right", row.right},
                                  {"wrong", row.wrong},
                                  {"score", row.score},
                                  {"time", row.time}});
    }
    return out;
  };
  JsonArray rows = rows_json(report_rows(history, now, lang));
  JsonArray notices;
  for (const std::string& notice : view.notices) notices.emplace_back(notice);
  JsonArray columns;
  // The same order as the heads in report_table, so the page's table and the saved report match.
  for (const char* key : {"report_col_when", "report_col_status", "report_col_right", "report_col_wrong",
                          "report_col_score", "report_col_time"}) {
    columns.emplace_back(lang.get_text(key));
  }
  // The arrays are moved in and must not be used after this. The view and history made above also
  // feed reportHtml, so the page and the report it offers show the same games. Without games
  // chartSvg is an empty string, and skippedMessage is empty when no row was skipped.
  const JsonObject result{
      {"title", lang.get_text("records_title")},
      {"hasGames", view.has_games()},
      {"emptyMessage", view.empty_message},
      {"lines", std::move(lines)},
      {"chartTitle", fill_text(lang.get_text("report_chart_heading"), {{"count", std::to_string(view.bars.size())}})},
      {"chart", std::move(chart)},
      {"chartSvg", view.has_games() ? chart_svg(view, lang) : std::string()},
      // The page draws its own chart from `chart`, a row a game: its note,
      // the value axis's title and the key to the striped bars.
      {"chartNote", lang.get_text("records_rows_note")},
      {"chartAxis", lang.get_text("records_axis")},
      {"chartKey", lang.get_text("records_key")},
      {"period", fill_text(lang.get_text("report_period"), {{"from", full_date_text(report_period_start(now), lang)},
                                                            {"to", full_date_text(floor<days>(now), lang)}})},
      {"tableTitle", lang.get_text("report_table_heading")},
      {"tableEmpty", lang.get_text("report_no_games")},
      {"columns", std::move(columns)},
      {"rows", std::move(rows)},
      {"skippedRows", static_cast<long long>(history.skipped_rows)},
      {"skippedMessage", history.skipped_rows == 0 ? std::string()
                                                   : fill_text(lang.get_text("report_skipped"),
                                                               {{"count", std::to_string(history.skipped_rows)}})},
      {"notices", std::move(notices)},
      {"futureTitle", lang.get_text("report_future_heading")},
      {"futureRows", rows_json(future_rows(history, now, lang))},
      {"reportFileName", report_file_name(now)},
      {"reportHtml", report_html(view, history, now, lang)},
  };
  return to_json(result);
}

// For callers without pending rows: an empty span is passed, and only the CSV text counts.
std::string records_json(std::string_view csv_text, LocalDateTime now) { return records_json(csv_text, {}, now); }

}  // namespace mirel
