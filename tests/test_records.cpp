// What "나의 기록" says of a history: the summary lines, the chart's bars,
// the printable report (its table, its escaping, that it loads nothing), the
// JSON the browser page reads, and writing and addressing the report file.
#include "game_harness.h"
#include "history_fixture.h"
#include "language.h"
#include "records.h"
#include "json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace mirel {
namespace {

using testing::local_time;
using testing::ScratchDir;

using testing::history_of;
using testing::PlayedGame;

// The search resumes one character after each match, so overlapping occurrences count too: "aa" is
// found twice in "aaa". The callers pass a non-empty part; an empty one would match at every
// position and give the text's length plus one.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Friday 14 March 2025, 20:00.
const LocalDateTime NOW = local_time(2025, 3, 14, 20, 0, 0);

// The lines are compared as a whole list, so a missing line, an extra one or a changed order
// fails, not just a wrong number. A case's games are listed oldest first.
TEST(RecordsLines, SayOnlyWhatTheRowsSupport) {
  const LanguageManager lang;
  // Scores run 50, 55, ... 95 on 20 to 29 December, with each pair of counts adding up to 100. The
  // first five average (50+55+60+65+70)/5 = 60 and the last five (75+80+85+90+95)/5 = 85. The
  // best, 95, falls in an earlier year than NOW, so its date must carry the year.
  std::vector<PlayedGame> ten_last_december;
  for (int i = 0; i < 10; ++i) {
    ten_last_december.push_back(
        {true, local_time(2024, 12, static_cast<unsigned>(20 + i), 10, 0, 0), 900, 50 + 5 * i, 50 - 5 * i});
  }
  // The days are 9 to 14 March, all within the seven that end today. Six times 1300 s is 7800 s,
  // or 2 hours 10 minutes. All scores tie at 70, which pins that the latest of equal best games
  // gives the date, 14 March. Only one game precedes the last five, so no comparison with an
  // earlier five may appear.
  std::vector<PlayedGame> six_this_week;
  for (int i = 0; i < 6; ++i) {
    six_this_week.push_back({true, local_time(2025, 3, static_cast<unsigned>(9 + i), 9, 0, 0), 1300, 70, 30});
  }
  struct Case {
    const char* what;
    std::vector<PlayedGame> games;
    std::vector<std::string> lines;
  };
  // The windows decide which lines appear: with no game in seven days that line is left out, while
  // an empty thirty days gets a sentence of its own. A stopped game adds to the counts and times
  // but not to the scores. In the fourth case 900 + 900 + 1000 = 2800 s rounds to 47 minutes, the
  // game of 4 March brings it to 3400 s or 57 minutes, and the average is (80+60+91)/3 = 77.
  const std::vector<Case> cases = {
      {"no game yet", {}, {}},
      {"one stopped game today",
       {{false, local_time(2025, 3, 14, 9, 0, 0), 170, 5, 2}},
       {"지난 7일 동안 1번 했습니다. (모두 3분)", "지난 30일 동안 1번, 모두 3분 했습니다.",
        "아직 끝까지 마친 게임은 없습니다."}},
      {"one completed game forty days ago",
       {{true, local_time(2025, 2, 2, 9, 0, 0), 1000, 85, 15}},
       {"지난 30일 동안은 쉬었습니다.", "끝까지 마친 게임은 한 번, 85점입니다. (2월 2일)"}},
      {"three completed this week, one stopped before",
       {{false, local_time(2025, 3, 4, 9, 0, 0), 600, 3, 3},
        {true, local_time(2025, 3, 12, 9, 0, 0), 900, 80, 20},
        {true, local_time(2025, 3, 13, 9, 0, 0), 900, 60, 40},
        {true, local_time(2025, 3, 14, 9, 0, 0), 1000, 91, 9}},
       {"지난 7일 동안 3번 했습니다. (모두 47분)", "지난 30일 동안 4번, 모두 57분 했습니다.",
        "끝까지 마친 3번의 평균 77점", "가장 높은 점수 91점 (3월 14일)"}},
      {"six completed this week: five against nothing before",
       six_this_week,
       {"지난 7일 동안 6번 했습니다. (모두 2시간 10분)", "지난 30일 동안 6번, 모두 2시간 10분 했습니다.",
        "최근 다섯 번 평균 70점", "가장 높은 점수 70점 (3월 14일)"}},
      {"ten completed last December: last five against the five before",
       ten_last_december,
       {"지난 30일 동안은 쉬었습니다.", "최근 다섯 번 평균 85점 (그 전 다섯 번 60점)",
        "가장 높은 점수 95점 (2024년 12월 29일)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The current time is handed in rather than read from the clock, so the day windows and the
    // dates without a year stay the same on whatever day the test runs.
    const RecordsView view = make_records_view(history_of(c.games), NOW, lang);
    EXPECT_EQ(view.lines, c.lines);
    // The empty message and the lines exclude each other: the message is filled exactly when there
    // is no game at all. Old games outside the windows still count as games.
    EXPECT_EQ(view.has_games(), !c.games.empty());
    EXPECT_EQ(view.empty_message.empty(), !c.games.empty());
  }
}

TEST(RecordsLines, Durations) {
  const LanguageManager lang;
  // Seconds round to the nearest minute, halves up, before they are split into hours: 995 s is
  // 16.6 minutes and gives 17, and 3570 s is 59.5 minutes, which becomes a full hour with no
  // minutes part. A positive time that would round to zero is worded as under a minute, while zero
  // and negative times both give zero minutes.
  const std::pair<long long, const char*> cases[] = {
      {0, "0분"},     {20, "1분 미만"}, {29, "1분 미만"},     {30, "1분"},       {995, "17분"},
      {3569, "59분"}, {3570, "1시간"},  {5400, "1시간 30분"}, {36000, "10시간"}, {-5, "0분"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(duration_text(seconds, lang), text) << seconds << " s";
}

TEST(RecordsChart, TheLastTwelveGamesOldestFirst) {
  const LanguageManager lang;
  std::vector<PlayedGame> games;
  // Fourteen completed games on 1 to 14 February score 60 to 73. With the stopped game added below
  // there are fifteen, so a chart of twelve drops 1, 2 and 3 February and begins at i = 3, which
  // is 4 February with 63 right.
  for (int i = 0; i < 14; ++i) {
    games.push_back({true, local_time(2025, 2, static_cast<unsigned>(1 + i), 9, 0, 0), 900, 60 + i, 40 - i});
  }
  games.push_back({false, local_time(2025, 3, 14, 9, 5, 0), 200, 5, 2});
  const RecordsView view = make_records_view(history_of(games), NOW, lang);
  // This has to be an ASSERT: front() and back() below are undefined on an empty list.
  ASSERT_EQ(view.bars.size(), 12u);
  EXPECT_EQ(view.bars.front().date, "2/4") << "the three oldest games make way";
  EXPECT_EQ(view.bars.front().value, 63);
  EXPECT_EQ(view.bars.front().label, "63%");
  // The description is a full sentence with year, time, status and counts, while the bar itself
  // shows only the short date and the percentage.
  EXPECT_EQ(view.bars.front().description, "2025년 2월 4일 09:00, 끝까지 마침, 100문항 중 63 (63%)");
  EXPECT_FALSE(view.bars.front().stopped);

  // A stopped game stands at the share of its answers that were right too,
  // labelled the same way; only its pattern differs.
  const ChartBar& last = view.bars.back();
  EXPECT_EQ(last.date, "3/14");
  EXPECT_TRUE(last.stopped);
  EXPECT_EQ(last.value, 71);  // 5 of 7
  EXPECT_EQ(last.label, "71%");
  EXPECT_EQ(last.description, "2025년 3월 14일 09:05, 중간에 멈춤, 7문항 중 5 (71%)");

  // A score beyond the scale (not this game's row) stays on the chart.
  const RecordsView odd = make_records_view(history_of({{true, NOW, 60, 130, 0}}), NOW, lang);
  // 130 right of 130 answers is a share of 100 percent, so the bar's height is bounded by the
  // share even where the raw count of right answers exceeds 100.
  EXPECT_EQ(odd.bars.front().value, 100);
}

TEST(RecordsChart, EveryGameStandsAtItsShareRightInWholePercentHalvesUp) {
  // The pairs sit close to the rounding edge on both sides: 1 of 200 is 0.5 and goes up to 1,
  // while 1 of 201 is just below and gives 0. Likewise 199 of 200 is 99.5 and reaches 100, and 3
  // of 8 is 37.5 and gives 38.
  const std::tuple<long long, long long, int> cases[] = {
      {1, 3, 33},  {1, 2, 50},      {2, 3, 67},    {5, 8, 63},   // 62.5 rounds up
      {0, 7, 0},   {7, 7, 100},     {89, 100, 89}, {1, 200, 1},  // 0.5 rounds up
      {1, 201, 0}, {199, 200, 100}, {3, 8, 38},    {130, 130, 100},
  };
  for (const auto& [right, answered, percent] : cases) {
    EXPECT_EQ(right_share_percent(right, answered), percent) << right << " of " << answered;
  }

  // A completed game and a stopped one alike.
  const LanguageManager lang;
  // 89 of 100 is exact, while 5 of 8 is 62.5 and rounds up to 63. Value and label must agree in
  // both, and only the stopped flag tells the two kinds apart.
  const RecordsView view = make_records_view(history_of({{true, local_time(2025, 3, 12, 9, 0, 0), 900, 89, 11},
                                                         {false, local_time(2025, 3, 13, 9, 0, 0), 200, 5, 3}}),
                                             NOW, lang);
  ASSERT_EQ(view.bars.size(), 2u);
  EXPECT_EQ(std::make_tuple(view.bars[0].value, view.bars[0].label, view.bars[0].stopped),
            std::make_tuple(89, std::string("89%"), false));
  EXPECT_EQ(std::make_tuple(view.bars[1].value, view.bars[1].label, view.bars[1].stopped),
            std::make_tuple(63, std::string("63%"), true));
}

// Games of one day stand under equal dates: each of them shows its time
// too, and only they do.
TEST(RecordsChart, TimesUnderTheDatesOfOneDaysGames) {
  const LanguageManager lang;
  // Duration and score are fixed because only the start time matters here. Each of these games is
  // completed with 100 answers.
  const auto at = [](unsigned month, unsigned day, int hour, int minute) {
    return PlayedGame{true, local_time(2025, month, day, hour, minute, 0), 600, 80, 20};
  };
  // Thirteen games for a chart of twelve: 1 February is played at 8:00 and 10:00, then 2 to 12
  // February once a day. The 8:00 game is cut, which leaves its neighbour alone on its day, so no
  // bar may show a time. Shared days must therefore be looked for after the cut, not in the whole
  // history.
  std::vector<PlayedGame> thirteen;  // the first shares its day with the second, which is the oldest shown
  thirteen.push_back(at(2, 1, 8, 0));
  for (unsigned day = 1; day <= 12; ++day) thirteen.push_back(at(2, day, 10, 0));
  struct Case {
    const char* what;
    std::vector<PlayedGame> games;
    std::vector<std::string> times;
  };
  // The expected times stand in bar order, with an empty string for a bar that has its day to
  // itself. Hours carry no leading zero but minutes do, so seven minutes past midnight is "0:07".
  const std::vector<Case> cases = {
      {"a game a day", {at(3, 12, 9, 5), at(3, 13, 9, 5)}, {"", ""}},
      {"two of three on one day", {at(3, 12, 9, 5), at(3, 13, 0, 7), at(3, 13, 14, 30)}, {"", "0:07", "14:30"}},
      {"three on one day between two others",
       {at(3, 10, 9, 0), at(3, 11, 9, 5), at(3, 11, 9, 40), at(3, 11, 20, 0), at(3, 12, 9, 0)},
       {"", "9:05", "9:40", "20:00", ""}},
      {"the day's other game has left the chart", thirteen, std::vector<std::string>(12, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> times;
    for (const ChartBar& bar : make_records_view(history_of(c.games), NOW, lang).bars) times.push_back(bar.time);
    EXPECT_EQ(times, c.times);
  }
}

// ------------------------------------------------------------------ report

SessionHistory report_history() {
  // The report covers today and the 89 days before it: 17 days of December from the 15th, 31 of
  // January, 28 of February and 14 of March make 90. The first game lies outside that span, the
  // second on its first day, so the boundary is tested from both sides.
  return history_of({
      {true, local_time(2024, 12, 1, 9, 0, 0), 900, 50, 50},   // before the 90 days
      {true, local_time(2024, 12, 15, 8, 30, 0), 995, 93, 7},  // the period's first day
      {false, local_time(2025, 3, 14, 10, 0, 3), 158, 5, 2},
  });
}

TEST(RecordsReport, TableRowsOfThePeriod) {
  const LanguageManager lang;
  // Rows come oldest first and leave out the game of 1 December. A row's times are rounded as
  // elsewhere: 995 s reads as 17 minutes and 158 s as 3.
  const std::vector<ReportRow> rows = report_rows(report_history(), NOW, lang);
  ASSERT_EQ(rows.size(), 2u);
  struct Want {
    const char* when;
    bool stopped;
    const char* status;
    long long right, wrong;
    const char* score;
    const char* time;
  };
  const Want want[] = {{"2024년 12월 15일 08:30", false, "끝까지 마침", 93, 7, "100문항 중 93", "17분"},
                       {"2025년 3월 14일 10:00", true, "중간에 멈춤", 5, 2, "7문항 중 5", "3분"}};
  // The fixed bound of two holds for both lists only because the ASSERT above has already ended
  // the test if the number of rows differs.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(rows[i].when, want[i].when);
    EXPECT_EQ(rows[i].stopped, want[i].stopped);
    EXPECT_EQ(rows[i].status, want[i].status);
    EXPECT_EQ(rows[i].right, want[i].right);
    EXPECT_EQ(rows[i].wrong, want[i].wrong);
    EXPECT_EQ(rows[i].score, want[i].score);
    EXPECT_EQ(rows[i].time, want[i].time);
  }
}

// A completed game with fewer than a whole game's 100 answers was continued
// from a later level: the table, the chart's sentence and the report say
// from which, the reading notes explain it, and the scores leave it out.
TEST(RecordsReport, ContinuedGamesAreToldApartAndLeftOutOfTheScores) {
  const LanguageManager lang;
  struct Case {
    long long right, wrong;
    const char* status;
  };
  // 21 - answers / 5, within 2..20 (a row no game writes still reads).
  const Case cases[] = {{52, 13, "8단계부터"}, {90, 5, "2단계부터"},   {80, 19, "2단계부터"},  {4, 1, "20단계부터"},
                        {2, 1, "20단계부터"},  {99, 1, "끝까지 마침"}, {120, 0, "끝까지 마침"}};
  // The level comes from whole-number division of the answers: 52 + 13 = 65 gives 21 - 13 = 8, and
  // both 95 and 99 answers give 21 - 19 = 2. With 3 answers the formula yields 21, which is
  // brought down to 20. From 100 answers on, the game counts as a whole one and has the plain
  // status.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The first game is always a whole one with 91 points, so every case has one score to report
    // even when the second game is left out. The two lie on different days, which lets the best
    // score's date show which game was picked.
    const SessionHistory h = history_of({{true, local_time(2025, 3, 13, 9, 0, 0), 900, 91, 9},
                                         {true, local_time(2025, 3, 14, 9, 0, 0), 600, c.right, c.wrong}});
    const std::vector<ReportRow> rows = report_rows(h, NOW, lang);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].status, c.status);
    EXPECT_FALSE(rows[1].stopped);
    const RecordsView view = make_records_view(h, NOW, lang);
    ASSERT_EQ(view.bars.size(), 2u);
    EXPECT_NE(view.bars[1].description.find(c.status), std::string::npos) << view.bars[1].description;
    EXPECT_FALSE(view.bars[1].stopped);
    // Derived from the expected status, so the table of cases stays the single place that says
    // which games were continued.
    const bool continued = std::string(c.status) != "끝까지 마침";
    // The desktop chart writes it under the bar's date.
    EXPECT_EQ(view.bars[1].start, continued ? c.status : "");
    // With a continued second game only the 91 points remain. Otherwise both count, and adding one
    // before halving rounds a half up: 91 and 120 average 105.5 and give 106, while 91 and 99 give
    // exactly 95. The date follows whichever game holds the higher score.
    const std::vector<std::string> scores =
        continued ? std::vector<std::string>{"끝까지 마친 게임은 한 번, 91점입니다. (3월 13일)"}
                  : std::vector<std::string>{"끝까지 마친 2번의 평균 " + std::to_string((91 + c.right + 1) / 2) + "점",
                                             "가장 높은 점수 " + std::to_string(std::max(91LL, c.right)) + "점 (" +
                                                 (c.right >= 91 ? "3월 14일" : "3월 13일") + ")"};
    // The first two lines are the seven-day and thirty-day ones, present here because both games
    // are from this week. They count continued games as played, so only what follows is compared
    // with the scores.
    EXPECT_EQ(std::vector<std::string>(view.lines.begin() + 2, view.lines.end()), scores);
    const std::string html = report_html(h, NOW, lang);
    // The explaining note is there once if the table has a continued game and absent otherwise, so
    // readers are not told of something the table does not show.
    EXPECT_EQ(count_of(html, "멈춘 단계부터 이어서 끝까지 한 게임"), continued ? 1u : 0u);
  }
}

TEST(RecordsReport, ADocumentWithTheLinesTheTableAndTheNotice) {
  const LanguageManager lang;
  const SessionHistory history = report_history();
  const std::string html = report_html(history, NOW, lang);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: nothing may stand before the doctype.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"ko\">", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("@page { size: A4;"), std::string::npos);
  EXPECT_NE(html.find("@media print"), std::string::npos);
  EXPECT_NE(html.find("기간: 2024년 12월 15일 ~ 2025년 3월 14일"), std::string::npos);
  // The expected lines are taken from the view itself, not typed again, so the report's summary
  // has to match the screen's word for word. Counting to exactly one also catches a line that is
  // printed twice.
  for (const std::string& line : make_records_view(history, NOW, lang).lines) {
    EXPECT_EQ(count_of(html, "<li>" + line + "</li>"), 1u) << line;
  }
  // Whole rows are matched, from the opening tag to the closing one, so cell order, classes and
  // the absence of extra cells are fixed together. Only a stopped game's row carries a class.
  EXPECT_NE(html.find("<tr><td class=\"when\">2024년 12월 15일 08:30</td><td class=\"status\">끝까지 마침</td>"
                      "<td>93</td><td>7</td><td>100문항 중 93</td><td>17분</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("<tr class=\"stopped\"><td class=\"when\">2025년 3월 14일 10:00</td>"
                      "<td class=\"status\">중간에 멈춤</td><td>5</td><td>2</td><td>7문항 중 5</td><td>3분</td></tr>"),
            std::string::npos);
  EXPECT_EQ(count_of(html, "<tr"), 3u) << "a header row and the two games of the period";
  EXPECT_NE(html.find("<svg class=\"chart\""), std::string::npos);
  EXPECT_NE(html.find("fill=\"url(#stopped-hatch)\""), std::string::npos) << "the stopped game's bar is patterned";
  EXPECT_NE(html.find("어떤 질병도 진단하거나 예방하거나 치료하지 않습니다."), std::string::npos);
  EXPECT_NE(html.find("규칙을 찾는 연습"), std::string::npos);
  // How to read it, and how regularly the game was played (one day of the
  // last 28); two completed games are too few for a trend.
  EXPECT_NE(html.find("<li>" + html_escape(lang.get_text("report_reading_share")) + "</li>"), std::string::npos);
  EXPECT_NE(html.find("<li>" + html_escape(lang.get_text("report_reading_stopped")) + "</li>"), std::string::npos);
  // Only the game of 14 March is within the last 28 days; the one of 15 December is in the
  // report's period but too old for this line.
  EXPECT_NE(html.find("<li>최근 4주 동안 1일 했습니다.</li>"), std::string::npos);
  EXPECT_EQ(html.find("앞쪽"), std::string::npos);
  // The report goes to a doctor: it names no file of this computer.
  EXPECT_EQ(html.find("기록 파일"), std::string::npos);

  // A history with no games still has to give a complete document: the general empty message, the
  // table's own message for an empty period, and no chart element at all.
  const std::string empty = report_html(SessionHistory{}, NOW, lang);
  EXPECT_NE(empty.find(lang.get_text("records_empty")), std::string::npos);
  EXPECT_NE(empty.find(lang.get_text("report_no_games")), std::string::npos);
  EXPECT_EQ(empty.find("<svg"), std::string::npos);
}

TEST(RecordsReport, LoadsNothingFromAnywhere) {
  const LanguageManager lang;
  const std::string html = report_html(report_history(), NOW, lang);
  // The policy is compared as one literal string, because leaving out a single directive would
  // widen what the page may load. Inline styles are the one thing it allows, and the report needs
  // them for its own style block.
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">"),
            std::string::npos);
  // The policy comes before anything it governs.
  EXPECT_LT(html.find("Content-Security-Policy"), html.find("<style>"));
  // The fragments are looked for in the whole document, visible text included. An inline SVG in
  // HTML needs no namespace attribute; one would fail here, because its value contains "http:".
  // "//" also covers references that leave out the scheme.
  for (const char* reference : {"http:", "https:", "//", "src=", "href=", "@import", "<script", "<link", "<img",
                                "<iframe", "<object", "<embed", "<form", "<base", "srcset"}) {
    EXPECT_EQ(html.find(reference), std::string::npos) << reference;
  }
  // The one url() names the chart's own pattern.
  EXPECT_EQ(count_of(html, "url("), count_of(html, "url(#stopped-hatch)"));
}

TEST(RecordsReport, EveryTextIsEscaped) {
  const LanguageManager lang;
  // Markup in the session file's free columns is no row of this game.
  const std::string csv =
      "\"\"\"><script>alert(1)</script>\",completed,2025-03-14T09:00:00,2025-03-14T09:10:00,600,"
      "\"</svg><script>x</script>\",0,80,20,0,0,80\r\n"
      "orvel_52_series_reasoning,completed,2025-03-14T09:00:00,2025-03-14T09:10:00,600,"
      "\"</svg><script>x</script>\",0,80,20,0,0,80\r\n"
      "orvel_52_series_reasoning,completed,2025-03-14T10:00:00,2025-03-14T10:10:00,600,ko,0,80,20,0,0,80\r\n";
  // The first row has markup in the game's column, the second in the language's, and the third is
  // well formed. Doubled quotes inside a quoted field stand for one quote, so the markup reaches
  // the parser as it would from a real file.
  const SessionHistory history = parse_session_history(SESSION_GAME_KEY, csv);
  ASSERT_EQ(history.games.size(), 1u);
  // Both rows with markup are dropped as unreadable instead of being kept and escaped later, so
  // the count of skipped rows has to include each of them.
  EXPECT_EQ(history.skipped_rows, 2u);
  const std::string html = report_html(history, NOW, lang);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(count_of(html, "</svg>"), 1u) << "only the chart's own end";

  // The text "&amp;" must become "&amp;amp;": the function does not recognise text that is already
  // escaped. It has to be applied once to each text, since a second pass would show the entities
  // to the reader.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"plain 글자", "plain 글자"},
      {"<>&\"'", "&lt;&gt;&amp;&quot;&#39;"},
      {"&amp;", "&amp;amp;"},
      {"\"><script>", "&quot;&gt;&lt;script&gt;"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(html_escape(text), escaped) << text;
}

// What the records leave out is said, on the screen and in the report:
// unreadable lines, a file read only in part, and games dated after today,
// which are listed apart (twenty at most) and counted nowhere else.
TEST(RecordsView, NoticesAndGamesDatedAfterToday) {
  const LanguageManager lang;
  std::string csv =
      "orvel_52_series_reasoning,completed,2025-03-14T09:00:00,2025-03-14T09:10:00,600,ko,0,70,30,0,0,70\r\n"
      "INJECTED,completed,2025-03-14T09:00:00,2025-03-14T09:10:00,600,ko,0,50,50,0,0,50\r\n";
  // Twenty-five games in 2099, five more than may be listed. Each scores 99, higher than the one
  // valid game, so a future game that slipped into the lines would show up as the best score.
  for (int day = 1; day <= 25; ++day) {
    // Days below 10 need the leading zero, as the timestamps in the session file have a fixed
    // width.
    const std::string date = "2099-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    csv += "orvel_52_series_reasoning,completed," + date + "T09:00:00," + date + "T09:10:00,600,ko,0,99,1,0,0,99\r\n";
  }
  SessionHistory history = parse_session_history(SESSION_GAME_KEY, csv);
  // Set by hand, so that the notice about a partly read file can be tested without building a very
  // long one. Parsing a string here leaves nothing unread by itself.
  history.unread_bytes = 1000;
  const RecordsView view = make_records_view(history, NOW, lang);
  ASSERT_EQ(view.bars.size(), 1u) << "the chart shows no game of the future";
  EXPECT_EQ(view.bars[0].label, "70%");
  // The order is fixed as well: first the file read in part, then the unreadable lines, then the
  // future games. The last notice gives the full number, 25, although the list below stops at
  // twenty.
  EXPECT_EQ(view.notices, (std::vector<std::string>{
                              "기록 파일이 아주 길어서 최근 기록만 읽었습니다.",
                              "읽을 수 없는 줄 1개는 빼고 보여 줍니다.",
                              "날짜가 오늘보다 뒤로 적힌 게임 25번은 뺐습니다. 기기의 시계가 틀렸을 수 있습니다.",
                          }));
  for (const std::string& line : view.lines) EXPECT_EQ(line.find("99점"), std::string::npos) << line;
  EXPECT_EQ(report_rows(history, NOW, lang).size(), 1u) << "the report's period ends today";
  const std::vector<ReportRow> later = future_rows(history, NOW, lang);
  // The cap cuts the list at its far end: the earliest future game, 1 January, stays at the front.
  ASSERT_EQ(later.size(), MAX_FUTURE_GAMES);
  EXPECT_EQ(later.front().when, "2099년 1월 1일 09:00");

  // This overload takes a view that is already made, so the report shows the same notices as that
  // view. The second table it must contain is the one for future games, placed after the period's
  // list.
  const std::string html = report_html(view, history, NOW, lang);
  EXPECT_EQ(count_of(html, "<table>"), 2u);
  EXPECT_LT(html.find("게임 목록"), html.find("날짜가 오늘보다 뒤로 적힌 게임</h2>"));
  for (const std::string& notice : view.notices) EXPECT_NE(html.find(html_escape(notice)), std::string::npos);
  // The JSON is made from the CSV text and parses it anew, so the unread bytes set on the history
  // above play no part in it.
  const std::string json = records_json(csv, NOW);
  EXPECT_NE(json.find("\"futureRows\": [{\"when\": " + json_string("2099년 1월 1일 09:00")), std::string::npos);
}

// Days played among the last 28 (today and the 27 before), as days a week
// to the nearest half, halves up; fewer than four as days.
TEST(RecordsReport, RegularityAsDaysAWeek) {
  const LanguageManager lang;
  const auto played = [](std::vector<int> days_ago) {
    // Sorting through the reverse iterators puts the largest number of days first, so the games
    // come out oldest first whatever order a case lists them in.
    std::sort(days_ago.rbegin(), days_ago.rend());
    std::vector<PlayedGame> games;
    // Even distances give completed games and odd ones stopped games, so the expected counts hold
    // only if both kinds make a day count as played.
    for (const int ago : days_ago) games.push_back({ago % 2 == 0, NOW - std::chrono::days{ago}, 600, 60, 40});
    return games;
  };
  const auto first_days = [](int n) {
    std::vector<int> days(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) days[static_cast<std::size_t>(i)] = i;
    return days;
  };
  struct Case {
    const char* what;
    std::vector<PlayedGame> games;
    const char* line;
  };
  // Four played days and one game in 2099. Counted as a fifth day, the future game would turn the
  // average of 1 into 1.5.
  std::vector<PlayedGame> with_future = played({0, 3, 7, 9});
  with_future.push_back({true, local_time(2099, 1, 1, 9, 0, 0), 600, 60, 40});
  // Days divided by four weeks, then rounded to the nearest half: 5/4 = 1.25 goes up to 1.5, 7/4 =
  // 1.75 up to 2, and 12/4 is exactly 3. Two games on one day are one day. The window holds
  // distances 0 to 27, so a game 28 days ago is outside it.
  const Case cases[] = {
      {"none in the last 28 days", played({28, 40}), "최근 4주 동안은 하지 않았습니다."},
      {"today only, twice", played({0, 0}), "최근 4주 동안 1일 했습니다."},
      {"three days", played({0, 5, 27}), "최근 4주 동안 3일 했습니다."},
      {"four days, one of them 27 days ago, not the 28th", played({0, 1, 2, 27, 28}),
       "최근 4주 동안 일주일에 평균 1일 했습니다. (28일 중 4일)"},
      {"five days: 1.25 a week", played(first_days(5)), "최근 4주 동안 일주일에 평균 1.5일 했습니다. (28일 중 5일)"},
      {"six days", played(first_days(6)), "최근 4주 동안 일주일에 평균 1.5일 했습니다. (28일 중 6일)"},
      {"seven days: 1.75 a week", played(first_days(7)), "최근 4주 동안 일주일에 평균 2일 했습니다. (28일 중 7일)"},
      {"twelve days", played(first_days(12)), "최근 4주 동안 일주일에 평균 3일 했습니다. (28일 중 12일)"},
      {"every day", played(first_days(28)), "최근 4주 동안 일주일에 평균 7일 했습니다. (28일 중 28일)"},
      {"a game dated after today counts nowhere", with_future,
       "최근 4주 동안 일주일에 평균 1일 했습니다. (28일 중 4일)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(regularity_line(history_of(c.games), NOW, lang), c.line);
  }
}

// The completed games of the report's period: the first half's average
// against the second half's, from six games on.
TEST(RecordsReport, TrendOfThePeriodsCompletedGames) {
  const LanguageManager lang;
  // Completed games with these scores, one a day up to today, and a stopped
  // game (which counts nowhere here) between each two.
  const auto games = [](const std::vector<long long>& scores) {
    std::vector<PlayedGame> out;
    const int n = static_cast<int>(scores.size());
    for (int i = 0; i < n; ++i) {
      // NOW is 20:00, so the completed game starts at 12:00 and the stopped one at 13:00. The last
      // pair falls on today but before NOW, which keeps it from being taken for a future game.
      const LocalDateTime day = NOW - std::chrono::days{n - 1 - i} - std::chrono::hours{8};
      // Right and wrong add up to 100, which makes each of these a whole game; with fewer answers
      // it would pass for a continued one and be left out of the scores.
      out.push_back({true, day, 900, scores[static_cast<std::size_t>(i)], 100 - scores[static_cast<std::size_t>(i)]});
      out.push_back({false, day + std::chrono::hours{1}, 100, 1, 9});
    }
    return out;
  };
  // The added game lies REPORT_PERIOD_DAYS before today, one day further back than the period
  // reaches. It goes in at the front to keep the list oldest first. If it were counted there would
  // be six games, and its score of 10 would produce a rising trend in place of no line.
  std::vector<PlayedGame> one_before_the_period = games({90, 90, 90, 90, 90});
  one_before_the_period.insert(one_before_the_period.begin(),
                               {true, NOW - std::chrono::days{REPORT_PERIOD_DAYS}, 900, 10, 90});
  struct Case {
    const char* what;
    std::vector<PlayedGame> games;
    std::optional<std::string> line;
  };
  const std::string lead = "끝까지 마친 게임의 평균 점수는 이 기간의 ";
  // Each half holds n/2 games, so with seven the fourth is skipped: (80+80+81)/3 rounds to 80 and
  // (70+70+71)/3 to 70, and the 5 in the middle changes nothing. A gap of two points is still
  // called similar, three is called a rise, and equal averages have their own wording.
  const Case cases[] = {
      {"five: too few", games({50, 60, 70, 80, 90}), std::nullopt},
      {"five in the period, one before it", one_before_the_period, std::nullopt},
      {"six, up", games({60, 61, 62, 70, 71, 72}), lead + "앞쪽 3번 61점, 뒤쪽 3번 71점으로 10점 올랐습니다."},
      {"seven, the middle one left out, down", games({80, 80, 81, 5, 70, 70, 71}),
       lead + "앞쪽 3번 80점, 뒤쪽 3번 70점으로 10점 내렸습니다."},
      {"two points apart", games({70, 71, 72, 72, 73, 74}), lead + "앞쪽 3번 71점, 뒤쪽 3번 73점으로 비슷합니다."},
      {"three points apart", games({70, 71, 72, 73, 74, 75}),
       lead + "앞쪽 3번 71점, 뒤쪽 3번 74점으로 3점 올랐습니다."},
      {"equal", games({70, 80, 75, 75, 80, 70}), lead + "앞쪽 3번 75점, 뒤쪽 3번 75점으로 같습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionHistory history = history_of(c.games);
    // The whole optional is compared, so a case that expects no line fails if an empty string
    // comes back instead.
    EXPECT_EQ(trend_line(history, NOW, lang), c.line);
    const std::string html = report_html(history, NOW, lang);
    if (c.line) {
      EXPECT_EQ(count_of(html, "<li>" + *c.line + "</li>"), 1u) << "the report's summary has it";
    }
  }
}

namespace css {

// The declarations of one rule, by property.
using Declarations = std::map<std::string, std::string>;

// Strips spaces, newlines and tabs at both ends and leaves inner ones alone. Text made only of
// these gives an empty string; the early return is needed because substr would throw on the
// position of a failed search.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \n\t");
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \n\t") - first + 1));
}

// The rules of a style sheet without nested blocks, each selector of a
// list on its own: "h1, h2 { a: b }" gives h1 and h2 the declaration.
std::map<std::string, Declarations> rules_of(std::string_view sheet) {
  std::map<std::string, Declarations> rules;
  std::size_t at = 0;
  while (true) {
    // Each round reads one rule: the selectors lie between the end of the last rule and the
    // opening brace, the declarations between the braces. The closing brace is searched from the
    // opening one, so the two belong together only while blocks are not nested. A sheet that ends
    // in the middle of a rule stops the loop.
    const std::size_t open = sheet.find('{', at);
    const std::size_t close = sheet.find('}', open);
    if (open == std::string_view::npos || close == std::string_view::npos) break;
    Declarations declarations;
    std::string_view body = sheet.substr(open + 1, close - open - 1);
    while (!body.empty()) {
      // A last declaration without a semicolon runs to the end of the body; the minimum turns the
      // failed search into that length.
      const std::size_t end = std::min(body.find(';'), body.size());
      const std::string_view declaration = body.substr(0, end);
      // The split is at the first colon, so a value containing further colons stays whole. A piece
      // without one, such as the whitespace after the last semicolon, is dropped.
      if (const std::size_t colon = declaration.find(':'); colon != std::string_view::npos) {
        declarations[trimmed(declaration.substr(0, colon))] = trimmed(declaration.substr(colon + 1));
      }
      // The step skips the semicolon too. It is limited to what is left, because removing more
      // than a view holds is undefined; reaching the end empties the view and ends the loop.
      body.remove_prefix(std::min(end + 1, body.size()));
    }
    std::string_view selectors = sheet.substr(at, open - at);
    while (!selectors.empty()) {
      const std::size_t end = std::min(selectors.find(','), selectors.size());
      // Properties are merged into what a selector already has, and a later rule overwrites an
      // earlier one. For equal selectors that matches how a browser resolves them.
      for (const auto& [property, value] : declarations) rules[trimmed(selectors.substr(0, end))][property] = value;
      selectors.remove_prefix(std::min(end + 1, selectors.size()));
    }
    at = close + 1;
  }
  return rules;
}

// A property of a rule; "" when the rule or the property is not there.
std::string property(const std::map<std::string, Declarations>& rules, const std::string& selector,
                     const std::string& name) {
  const auto rule = rules.find(selector);
  if (rule == rules.end()) return "";
  const auto value = rule->second.find(name);
  return value == rule->second.end() ? "" : value->second;
}

// "14pt" as 14, in the unit asked for; nullopt in another unit.
std::optional<double> length_in(const std::string& value, std::string_view unit) {
  // The value must be longer than the unit, so a bare "pt" is refused. What stands before the unit
  // has to begin with a number, as std::stod throws otherwise.
  if (value.size() <= unit.size() || value.compare(value.size() - unit.size(), unit.size(), unit) != 0) {
    return std::nullopt;
  }
  return std::stod(value.substr(0, value.size() - unit.size()));
}

}  // namespace css

// Printed, the report is read by a doctor at arm's length: body text of
// 14 pt at least, headings of 18 pt at least, chart labels of 12 pt at
// least in dark ink, lines broken between words.
TEST(RecordsReport, PrintStyleADoctorCanRead) {
  const LanguageManager lang;
  std::vector<PlayedGame> games;
  // Eight games on eight different days give eight bars without times. Games 0, 3 and 6 are
  // stopped, so the page contains both kinds of bar and both kinds of table row.
  for (int i = 0; i < 8; ++i) {
    games.push_back({i % 3 != 0, local_time(2025, 3, static_cast<unsigned>(3 + i), 9, 0, 0), 900, 60 + i, 10});
  }
  const std::string html = report_html(history_of(games), NOW, lang);
  // Seven is the length of the opening style tag, so the text taken starts right after it.
  const std::size_t style_at = html.find("<style>") + 7;
  const std::string style = html.substr(style_at, html.find("</style>") - style_at);
  const std::size_t print_at = style.find("@media print {");
  ASSERT_NE(print_at, std::string::npos);
  std::size_t print_end = print_at + 14;
  // The walk starts just behind the block's opening brace at depth 1, adds one for each opening
  // brace and takes one off for each closing brace, and ends one past the brace that brings the
  // depth to 0. A plain search for the next closing brace would stop at the end of the first rule
  // inside.
  for (int depth = 1; depth > 0; ++print_end) depth += style[print_end] == '{' ? 1 : style[print_end] == '}' ? -1 : 0;
  // The block's contents run from 14 characters in, the length of the media rule's opening, up to
  // but not including its closing brace. What is left is flat rules, as rules_of needs.
  const auto print = css::rules_of(std::string_view(style).substr(print_at + 14, print_end - 1 - (print_at + 14)));
  // The print block is cut out and the parts on both sides are joined, so the screen rules are
  // free of nesting and no print value can pass for a screen one.
  const std::string outside = style.substr(0, print_at) + style.substr(print_end);
  const auto screen = css::rules_of(outside);

  EXPECT_EQ(css::property(screen, "body", "word-break"), "keep-all") << "Korean lines break between words";
  const std::optional<double> body = css::length_in(css::property(print, "body", "font-size"), "pt");
  ASSERT_TRUE(body);
  EXPECT_GE(*body, 14.0);
  // Every heading the report uses, at 18 pt or more on paper.
  const std::regex heading("<(h[1-6])[ >]");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), heading); it != std::sregex_iterator(); ++it) {
    const std::string tag = (*it)[1];
    SCOPED_TRACE(tag);
    const std::optional<double> size = css::length_in(css::property(print, tag, "font-size"), "pt");
    ASSERT_TRUE(size);
    EXPECT_GE(*size, 18.0);
  }
  // No text smaller than the body's: other sizes on screen are relative
  // and not below 1em, or are set again for paper.
  for (const auto& [selector, declarations] : screen) {
    // The body is exempt because its print size has been checked above. Any other rule passes
    // either by being relative and at least 1em, or by having a print size of its own, and the
    // loop after this one then holds each print size to 14 pt or more.
    if (!declarations.contains("font-size") || selector == "body") continue;
    SCOPED_TRACE(selector);
    const std::optional<double> em = css::length_in(declarations.at("font-size"), "em");
    EXPECT_TRUE((em && *em >= 1.0) || !css::property(print, selector, "font-size").empty());
  }
  for (const auto& [selector, declarations] : print) {
    if (!declarations.contains("font-size")) continue;
    const std::optional<double> pt = css::length_in(declarations.at("font-size"), "pt");
    EXPECT_TRUE(pt && *pt >= 14.0) << selector;
  }

  // The chart's labels: the drawing's units at its printed width.
  const std::optional<double> chart_mm = css::length_in(css::property(print, ".chart", "width"), "mm");
  ASSERT_TRUE(chart_mm) << "the chart's printed width is fixed";
  EXPECT_LE(*chart_mm, 180.0) << "wider than an A4 page's text";
  std::smatch box;
  // The captured number is the drawing's width in its own units. The matches point into html, so
  // that string has to outlive them.
  ASSERT_TRUE(std::regex_search(html, box, std::regex("<svg class=\"chart\" viewBox=\"0 0 (\\d+) \\d+\"")));
  const double mm_per_unit = *chart_mm / std::stod(box[1]);
  const std::regex text_element("<text([^>]*)>([^<]*)");
  const std::regex font_size(" font-size=\"(\\d+)\""), fill(" fill=\"#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})\"");
  std::size_t texts = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), text_element); it != std::sregex_iterator(); ++it) {
    ++texts;
    // Copied into a named string because the matches refer to it, and std::regex_search does not
    // accept a temporary string when it returns matches.
    const std::string attributes = (*it)[1];
    SCOPED_TRACE((*it)[2].str());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(attributes, m, font_size));
    // A point is 25.4/72 mm, about 0.353. If a chart 160 mm wide had 640 units, a unit would be
    // 0.25 mm, and a label of size 17 would measure 4.25 mm, or about 12.05 pt, just enough.
    const double points = std::stod(m[1]) * mm_per_unit / (25.4 / 72.0);
    EXPECT_GE(points, 12.0);
    ASSERT_TRUE(std::regex_search(attributes, m, fill));
    for (int channel = 1; channel <= 3; ++channel) {
      // Each colour channel is checked by itself, at most 80 of 255, so a strong single colour
      // fails just as a light grey does.
      EXPECT_LE(std::stoi(m[static_cast<std::size_t>(channel)], nullptr, 16), 0x50) << "not dark grey or black";
    }
  }
  // For eight bars this asks for at least 20 texts. Without it the loop above would pass on a
  // chart that draws no text at all.
  EXPECT_GE(texts, 8u * 2 + 3 + 1) << "a label and a date a bar, the marks, the axis's title";
}

TEST(RecordsReport, FileNameByDay) {
  // The name has the day but not the time, with month and day padded to two digits. Reports made
  // on the same day therefore share one file name, and names sort by date.
  EXPECT_EQ(report_file_name(NOW), "series_reasoning_report_2025-03-14.html");
  EXPECT_EQ(report_file_name(local_time(2025, 1, 2, 0, 0, 0)), "series_reasoning_report_2025-01-02.html");
}

TEST(RecordsReport, WrittenWholeOverTheDaysEarlierReport) {
  ScratchDir dir("report");
  // Looks through the whole scratch folder, subfolders included, because a temporary file may lie
  // beside its target and not at the top.
  const auto leftovers = [&dir] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".tmp") != std::string::npos) names.push_back(name);
    }
    return names;
  };
  const auto path = dir.path() / "logs" / "report.html";
  EXPECT_FALSE(write_file_replacing(path, "first").has_value()) << "the folder is made";
  // The function returns an error text or nothing, so no value means success. Writing the same
  // path again must leave only the new content.
  EXPECT_FALSE(write_file_replacing(path, "second").has_value());
  EXPECT_EQ(testing::read_file(path), "second");

  // Where the report cannot go: a file in place of the folder, a folder
  // (not empty) in place of the file.
  { std::ofstream(dir.path() / "blocker") << "x"; }
  // The two targets fail for different reasons: here the parent is a regular file, so no folder
  // can be made there, while the other path is already a folder with something in it, which a file
  // cannot replace.
  const auto under_file = dir.path() / "blocker" / "report.html";
  const auto taken = dir.path() / "taken.html";
  std::filesystem::create_directories(taken / "inside");
  for (const auto& target : {under_file, taken}) {
    const std::optional<std::string> error = write_file_replacing(target, "text");
    ASSERT_TRUE(error.has_value()) << target;
    EXPECT_FALSE(error->empty());
  }
  // The failed write must leave the folder in place. The check for leftovers comes last, so it
  // covers the two successful writes as well as the two failures.
  EXPECT_TRUE(std::filesystem::is_directory(taken));
  EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "a temporary file was left behind";
}

TEST(RecordsReport, FileUrlsArePercentEncoded) {
  // Slashes, colons and the characters - _ . ~ stay as they are, like letters and digits; other
  // characters are encoded byte by byte from UTF-8 with capital hex digits, so one Korean syllable
  // becomes three groups. A percent sign is encoded too, or it would be read as the start of a
  // group. A drive path gets a slash in front.
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/report.html", "file:///tmp/report.html"},
      {"/tmp/a b/c#d?e%f.html", "file:///tmp/a%20b/c%23d%3Fe%25f.html"},
      {"/home/사용자/r.html", "file:///home/%EC%82%AC%EC%9A%A9%EC%9E%90/r.html"},
      {"/a/b-c_d.e~f:g", "file:///a/b-c_d.e~f:g"},
      {"C:/Users/me/r.html", "file:///C:/Users/me/r.html"},
  };
  for (const auto& [path, url] : cases) {
    // Going through a UTF-8 string makes the path read these bytes as UTF-8. Built from a plain
    // string, it would use the system's narrow encoding on Windows and change the Korean name.
    const std::u8string u8(path.begin(), path.end());
    EXPECT_EQ(file_url(std::filesystem::path(u8)), url) << path;
  }
}

// ------------------------------------------------------------------ browser

// True when every part is in `text`, each after the one before.
bool in_order(const std::string& text, const std::vector<std::string>& parts) {
  // The search goes on behind each match, so a part listed twice has to occur twice and matches
  // cannot overlap. Other text may stand between the parts, and an empty list always holds.
  std::size_t at = 0;
  for (const std::string& part : parts) {
    at = text.find(part, at);
    if (at == std::string::npos) return false;
    at += part.size();
  }
  return true;
}

// One session file, four games (two stopped, three on one day): the screen's
// bars, the page's JSON and the report's chart and table say the same.
TEST(RecordsJson, TheScreenThePageAndTheReportShowTheSameLabels) {
  const LanguageManager lang;
  const std::string csv =
      "orvel_52_series_reasoning,completed,2025-03-13T09:05:00,2025-03-13T09:20:00,900,ko,0,89,11,0,0,89\r\n"
      "orvel_52_series_reasoning,stopped,2025-03-14T09:05:00,2025-03-14T09:08:00,180,ko,0,4,3,0,0,4\r\n"
      "orvel_52_series_reasoning,stopped,2025-03-14T14:30:00,2025-03-14T14:33:00,180,ko,0,5,3,0,0,5\r\n"
      "orvel_52_series_reasoning,completed,2025-03-14T16:00:00,2025-03-14T16:15:00,900,ko,0,100,0,0,0,100\r\n";
  // 4 of 7 is 57.1 and gives 57, and 5 of 8 is 62.5 and gives 63. The game of 13 March is alone on
  // its day and has no time, while the three of 14 March each show theirs.
  const std::vector<std::string> labels = {"89%", "57%", "63%", "100%"};
  const std::vector<std::string> times = {"", "9:05", "14:30", "16:00"};
  const std::vector<std::string> scores = {"100문항 중 89", "7문항 중 4", "8문항 중 5", "100문항 중 100"};

  const SessionHistory history = parse_session_history(SESSION_GAME_KEY, csv);
  const RecordsView view = make_records_view(history, NOW, lang);
  ASSERT_EQ(view.bars.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(view.bars[i].label, labels[i]);
    EXPECT_EQ(view.bars[i].time, times[i]);
  }
  const std::string json = records_json(csv, NOW);
  std::vector<std::string> json_bars, json_scores, svg_texts, table_cells;
  for (std::size_t i = 0; i < 4; ++i) {
    json_bars.push_back("\"label\": " + json_string(labels[i]));
    // The closing brace belongs to the pattern: the time is a bar's last field, so label and time
    // are tied to the same bar even where the time is empty.
    json_bars.push_back("\"time\": " + json_string(times[i]) + "}");
    json_scores.push_back("\"score\": " + json_string(scores[i]));
    svg_texts.push_back(">" + labels[i] + "</text>");
    // An empty time has no text in the drawing, so only the bars that share a day add one to the
    // expected order.
    if (!times[i].empty()) svg_texts.push_back(">" + times[i] + "</text>");
    table_cells.push_back("<td>" + scores[i] + "</td>");
  }
  EXPECT_TRUE(in_order(json, json_bars)) << json;
  // Cutting the text at the rows keeps the search from matching something in the chart's part. If
  // the key were absent, substr would throw and the test would fail there.
  EXPECT_TRUE(in_order(json.substr(json.find("\"rows\": ")), json_scores)) << json;
  const std::string svg = chart_svg(view, lang);
  EXPECT_TRUE(in_order(svg, svg_texts)) << svg;
  EXPECT_NE(svg.find(">맞힌 비율</text>"), std::string::npos) << "the value axis's title";
  const std::string html = report_html(history, NOW, lang);
  // The drawing must occur byte for byte in the report, and in the JSON as an escaped string, so
  // all three places rest on the same chart_svg output.
  EXPECT_NE(html.find(svg), std::string::npos) << "the report draws the screen's chart";
  EXPECT_NE(json.find("\"chartSvg\": " + json_string(svg)), std::string::npos) << "so does the page";
  EXPECT_TRUE(in_order(html, table_cells));
}

TEST(RecordsJson, TheSameNumbersAsTheScreenAndTheReport) {
  const LanguageManager lang;
  // The header line must not count as unreadable: the skipped total expected further down is 1,
  // for the broken line alone.
  const std::string csv =
      "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
      "hints_used,restarts,score\r\n"
      "orvel_52_series_reasoning,completed,2025-03-12T09:00:00,2025-03-12T09:15:00,900,ko,0,80,20,0,0,80\r\n"
      "a broken line\r\n";
  // A row that is not in the file's text but handed over separately. It has to be treated like a
  // stored one in the JSON and in the history parsed below.
  const std::vector<std::string> pending = {
      "orvel_52_series_reasoning,stopped,2025-03-14T10:00:00,2025-03-14T10:02:00,120,ko,0,5,2,0,0,5\r\n"};
  const std::string json = records_json(csv, pending, NOW);
  // Korean text must be written as escapes, so no byte reaches 0x80. The cast is needed because
  // plain char may be signed, and such bytes would then be negative and pass.
  for (const char c : json) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "not pure ASCII";

  const SessionHistory history = parse_session_history(SESSION_GAME_KEY, csv, pending);
  const RecordsView view = make_records_view(history, NOW, lang);
  ASSERT_EQ(view.bars.size(), 2u) << "the waiting row counts";
  // Another prefix test: title and flag come first, in this order, and the exact spacing after
  // colons and commas is part of what is compared.
  EXPECT_EQ(json.rfind("{\"title\": " + json_string("나의 기록") + ", \"hasGames\": true, ", 0), 0u);
  JsonArray lines;
  for (const std::string& line : view.lines) lines.emplace_back(line);
  EXPECT_NE(json.find("\"lines\": " + to_json(lines) + ", "), std::string::npos);
  EXPECT_NE(json.find("{\"date\": \"3/14\", \"stopped\": true, \"value\": 71, \"label\": \"71%\", \"description\": " +
                      json_string("2025년 3월 14일 10:00, 중간에 멈춤, 7문항 중 5 (71%)") + ", \"time\": \"\"}"),
            std::string::npos);
  EXPECT_NE(json.find("\"chartSvg\": " + json_string(chart_svg(view, lang))), std::string::npos);
  EXPECT_NE(json.find("{\"when\": " + json_string("2025년 3월 12일 09:00") +
                      ", \"stopped\": false, \"status\": " + json_string("끝까지 마침") +
                      ", \"right\": 80, \"wrong\": 20, \"score\": " + json_string("100문항 중 80") +
                      ", \"time\": " + json_string("15분") + "}"),
            std::string::npos);
  EXPECT_NE(
      json.find("\"skippedRows\": 1, \"skippedMessage\": " + json_string("읽을 수 없는 줄 1개는 빼고 보여 줍니다.")),
      std::string::npos);
  // The texts the page puts around the chart and the table.
  EXPECT_NE(json.find("\"chartNote\": " + json_string(lang.get_text("records_rows_note")) + ", \"chartAxis\": " +
                      json_string("맞힌 비율") + ", \"chartKey\": " + json_string("중간에 멈춘 게임") +
                      ", \"period\": " + json_string("기간: 2024년 12월 15일 ~ 2025년 3월 14일") +
                      ", \"tableTitle\": " + json_string("게임 목록") +
                      ", \"tableEmpty\": " + json_string("이 기간에는 한 게임이 없습니다.") + ", "),
            std::string::npos);
  EXPECT_NE(json.find("\"reportFileName\": \"series_reasoning_report_2025-03-14.html\""), std::string::npos);
  // The complete report travels as one escaped string in the last field, and the closing brace in
  // the pattern fixes that position. It equals what report_html gives for the same history,
  // waiting row included.
  EXPECT_NE(json.find("\"reportHtml\": " + json_string(report_html(history, NOW, lang)) + "}"), std::string::npos);

  // Empty text is a valid input: every key is still there, with empty lists, an empty drawing and
  // no skipped message, so the reader of the JSON need not test for absent fields.
  const std::string empty = records_json("", NOW);
  EXPECT_NE(empty.find("\"hasGames\": false, \"emptyMessage\": " + json_string(lang.get_text("records_empty"))),
            std::string::npos);
  EXPECT_NE(empty.find("\"lines\": [], "), std::string::npos);
  EXPECT_NE(empty.find("\"chart\": [], \"chartSvg\": \"\", "), std::string::npos);
  EXPECT_NE(empty.find("\"skippedRows\": 0, \"skippedMessage\": \"\", "), std::string::npos);
}

}  // namespace
}  // namespace mirel
