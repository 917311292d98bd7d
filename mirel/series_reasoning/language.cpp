/*
 * Holds the game's Korean wording and hands it out by key. Five constant arrays of key and text
 * are copied into five maps while the program starts, and get_text searches those maps in a fixed
 * order until one has the key. Words in braces, such as {level}, come out as they stand, and
 * filling them is left to whoever asked. Because the maps are built during static initialisation,
 * get_text must not be called from another source file's static initialiser, which may run before
 * they exist.
 */
#include "language.h"

#include <cstddef>
#include <string_view>

namespace mirel {

namespace {

// The tables below are kept as plain data and turned into maps once, at
// start-up, by one loop: the program then carries the texts, not code that
// builds each entry.
struct TextEntry {
  // Both views point into string literals, which last for the whole run, so the arrays can be
  // constexpr and own nothing.
  std::string_view key;
  std::string_view text;
};

// N is deduced from the array, so a new row needs no count changed. The std::less<> comparison
// lets find take a string_view without building a std::string first.
template <std::size_t N>
std::map<std::string, std::string, std::less<>> text_table(const TextEntry (&entries)[N]) {
  std::map<std::string, std::string, std::less<>> table;
  // The map gets its own copies of key and text. emplace keeps the entry already there, so if a
  // key is listed twice in one array the first row wins and the second is silently dropped.
  for (const TextEntry& entry : entries) table.emplace(entry.key, entry.text);
  return table;
}

}  // namespace

const std::string GAME_TITLE = "모라벨";
const std::string GAME_SUBTITLE = "늘어선 것들의 규칙을 보고 다음에 올 것을 골라 보세요.";
// A constexpr view rather than a std::string, so that the constexpr table below can use it too.
// PAPER_BASIS and the "paper_basis" text thus share one wording.
constexpr std::string_view kPaperBasis = "계열 추론(모라벨) 훈련 \u00b7 관련 연구를 참고했습니다";
const std::string PAPER_BASIS{kPaperBasis};

// The compiler joins these literals into one string, so each line needs its own \n. The two
// leading spaces in one line carry on the bullet above it.
const std::string LICENSE_TEXT =
    "모라벨 안내\n"
    "\n"
    "연구 힌트\n"
    "- 늘어선 것들 사이의 규칙을 알아내는 능력을 추론이라고 합니다.\n"
    "- 대규모 연구에서 추론 훈련이 일상생활 수행을 지켜 주는 것과 이어졌다는 보고가 있습니다.\n"
    "- 숫자, 요일, 계절, 달처럼 생활에서 늘 쓰는 순서를 소재로 삼았습니다.\n"
    "\n"
    "조작 방법\n"
    "- 몇 가지가 규칙에 따라 늘어서 있고 마지막에 물음표가 있습니다.\n"
    "- 물음표 자리에 올 것을 골라 누르세요.\n"
    "- 앞 단계는 하나씩 늘어나는 규칙이고,\n"
    "  뒤 단계는 둘씩 건너뛰거나 거꾸로 가는 규칙도 나옵니다.\n"
    "- 시간 제한이 없습니다.\n"
    "\n"
    "이 게임은 인지 훈련을 돕는 도구이며, 치매를 진단하거나 치료하지 않습니다.\n"
    "특정 기관의 검사나 프로그램과는 관련이 없습니다.\n"
    "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.\n";

// This table is searched first, so a key added here hides the same key in the other four.
constexpr TextEntry kTranslations[] = {
    {"press_space", "화면을 눌러 시작하세요"},
    {"controls", "늘어선 것들의 규칙을 보고 다음에 올 것을 골라 보세요."},
    {"level", "단계"},
    {"question", "문항"},
    {"score", "점수"},
    {"study_hint", "연구 힌트"},
    {"paper_basis", kPaperBasis},
    {"study_now", "잠시 살펴보세요."},
    {"study_continue", "화면을 누르거나 스페이스를 누르세요."},
    {"complete", "단계를 마쳤습니다."},
    {"all_complete", "모든 단계를 마쳤습니다."},
    {"next_level", "화면을 누르면 다음 단계로 갑니다."},
    {"menu", "화면을 누르면 처음 화면으로 돌아갑니다."},
    {"press_i", "I: 게임 안내"},
    {"license_title", "게임 안내"},
    {"press_esc", "ESC 또는 화면 터치로 처음 화면으로 돌아갑니다."},
    {"pick_answer", "물음표 자리에 올 것을 골라 주세요."},
    {"correct", "맞았습니다."},
    {"wrong", "규칙을 다시 살펴보세요."},
};
const std::map<std::string, std::string, std::less<>> TRANSLATIONS = text_table(kTranslations);

constexpr TextEntry kReviewTexts[] = {
    {"review_all_right", "모두 맞았습니다."},
    {"review_last_all_right", "마지막 단계는 모두 맞았습니다."},
    {"review_last_level", "마지막 단계에서 다시 볼 문제"},
};
const std::map<std::string, std::string, std::less<>> REVIEW_TEXTS = text_table(kReviewTexts);

// Some texts quote the labels of buttons: menu_first_time names '연습하기', practice_done_body names
// '시작하기', and practice_done_keys repeats both '시작하기' and '처음 화면'. When a label changes, these must
// change with it.
constexpr TextEntry kPracticeTexts[] = {
    {"menu_practice_button", "연습하기"},
    {"menu_first_time", "처음이시면 '연습하기'로 해 보세요."},
    {"practice_title", "연습"},
    {"practice_wrong", "다시 한 번 골라 보세요."},
    {"practice_done_title", "잘하셨습니다. 이제 시작해 볼까요?"},
    {"practice_done_body", "'시작하기'를 누르면 1단계부터 게임이 시작됩니다."},
    {"practice_start_button", "시작하기"},
    {"practice_menu_button", "처음 화면"},
    {"practice_done_keys", "스페이스바: 시작하기    Esc: 처음 화면"},
};
const std::map<std::string, std::string, std::less<>> PRACTICE_TEXTS = text_table(kPracticeTexts);

// With 3 put in for {level}, the first text reads "3단계부터 이어서 하기". The name in braces must stay the
// same as the one the filling code looks for.
constexpr TextEntry kPlayOnTexts[] = {
    {"menu_continue_button", "{level}단계부터 이어서 하기"},
    {"menu_last_stopped", "지난 게임은 {level}단계에서 멈췄습니다. 푼 문제는 기록에 남았습니다."},
    {"menu_slow_button", "답을 천천히 보기"},
    {"menu_slow_on", "답을 천천히 보기: 켜짐"},
    {"menu_slow_off", "답을 천천히 보기: 꺼짐"},
    {"feedback_next_button", "다음"},
    {"feedback_next_hint", "다음 문제로 가려면 화면을 누르세요."},
};
const std::map<std::string, std::string, std::less<>> PLAY_ON_TEXTS = text_table(kPlayOnTexts);

// Several numbers are part of the wording and not placeholders: the 7 and 30 days, the five games
// of an average, the four weeks or 28 days, and the 64MB limit. They must be kept equal to what
// the program really counts or allows. The reading notes also quote other rows: '중간에 멈춤' is
// report_stopped, and 'N단계부터' stands for report_continued. The text of report_trend is unfinished
// by itself; {verdict} takes one of the four report_trend_ endings, two of which have a {points}
// of their own.
constexpr TextEntry kRecordsTexts[] = {
    {"menu_guide_button", "게임 안내"},
    {"menu_records_button", "나의 기록"},
    {"records_title", "나의 기록"},
    {"records_empty", "아직 기록이 없습니다. 게임을 한 번 하고 나면 여기에 점수가 나타납니다."},
    {"records_week", "지난 7일 동안 {games}번 했습니다. (모두 {time})"},
    {"records_week_none", "지난 7일 동안은 쉬었습니다."},
    {"records_month", "지난 30일 동안 {games}번, 모두 {time} 했습니다."},
    {"records_month_none", "지난 30일 동안은 쉬었습니다."},
    {"records_average_ten", "최근 다섯 번 평균 {recent}점 (그 전 다섯 번 {earlier}점)"},
    {"records_average_five", "최근 다섯 번 평균 {recent}점"},
    {"records_average_few", "끝까지 마친 {count}번의 평균 {recent}점"},
    {"records_one_completed", "끝까지 마친 게임은 한 번, {score}점입니다. ({date})"},
    {"records_none_completed", "아직 끝까지 마친 게임은 없습니다."},
    {"records_best", "가장 높은 점수 {score}점 ({date})"},
    {"records_answers", "{answered}문항 중 {right}"},
    {"records_percent", "{value}%"},
    {"records_axis", "맞힌 비율"},
    {"records_key", "중간에 멈춘 게임"},
    {"records_back_button", "돌아가기"},
    {"records_press_esc", "ESC 키로도 돌아갑니다."},
    {"records_bar_date", "{month}/{day}"},
    {"records_date", "{month}월 {day}일"},
    {"records_date_year", "{year}년 {month}월 {day}일"},
    {"records_time_hours", "{hours}시간 {minutes}분"},
    {"records_time_whole_hours", "{hours}시간"},
    {"records_time_minutes", "{minutes}분"},
    {"records_time_short", "1분 미만"},
    {"report_button", "보고서 만들기"},
    {"report_opened", "보고서를 만들어 열었습니다."},
    {"report_not_opened", "보고서를 만들었지만 열지 못했습니다. 아래 파일을 열어 보세요."},
    {"report_not_written", "보고서를 저장하지 못했습니다."},
    {"report_title", "모라벨 나의 기록"},
    {"report_period", "기간: {from} ~ {to}"},
    {"report_made", "만든 날: {date}"},
    {"report_summary_heading", "한눈에 보기"},
    {"report_chart_heading", "최근 {count}번의 맞힌 비율"},
    {"report_chart_note",
     "줄무늬 막대는 중간에 멈춘 게임입니다. 막대의 높이와 그 위의 숫자는 게임마다 답한 문항 가운데 맞힌 비율입니다."},
    // The page's chart (and the picture sent to the family) lays its bars
    // across, a row a game.
    {"records_rows_note",
     "줄무늬 막대는 중간에 멈춘 게임입니다. 막대의 길이와 그 옆의 숫자는 게임마다 답한 문항 가운데 맞힌 비율입니다."},
    {"report_reading_heading", "읽는 법"},
    {"report_reading_share",
     "맞힌 비율은 한 게임에서 답한 문항 가운데 맞힌 문항의 비율입니다. 예를 들어 100문항 중 89는 89%입니다."},
    {"report_reading_continued",
     "'N단계부터'는 멈춘 단계부터 이어서 끝까지 한 게임입니다. 처음부터 한 게임이 아니므로 평균 점수와 "
     "가장 높은 점수에는 넣지 않았습니다."},
    {"report_reading_stopped",
     "중간에 멈춘 게임은 따로 봅니다. 줄무늬 막대로 그리고 표에 '중간에 멈춤'으로 적었으며, "
     "평균 점수와 가장 높은 점수에는 넣지 않았습니다."},
    {"report_regular", "최근 4주 동안 일주일에 평균 {per_week}일 했습니다. (28일 중 {days}일)"},
    {"report_regular_few", "최근 4주 동안 {days}일 했습니다."},
    {"report_regular_none", "최근 4주 동안은 하지 않았습니다."},
    {"report_trend",
     "끝까지 마친 게임의 평균 점수는 이 기간의 앞쪽 {half}번 {first}점, 뒤쪽 {half}번 {second}점으로 {verdict}"},
    {"report_trend_up", "{points}점 올랐습니다."},
    {"report_trend_down", "{points}점 내렸습니다."},
    {"report_trend_similar", "비슷합니다."},
    {"report_trend_equal", "같습니다."},
    {"report_table_heading", "게임 목록"},
    {"report_col_when", "날짜와 시각"},
    {"report_col_status", "상태"},
    {"report_col_right", "맞힌 문항"},
    {"report_col_wrong", "틀린 문항"},
    {"report_col_score", "점수"},
    {"report_col_time", "걸린 시간"},
    {"report_completed", "끝까지 마침"},
    {"report_stopped", "중간에 멈춤"},
    // A game continued from a later level and played to the end.
    {"report_continued", "{level}단계부터"},
    {"report_datetime", "{year}년 {month}월 {day}일 {hour}:{minute}"},
    {"report_no_games", "이 기간에는 한 게임이 없습니다."},
    {"right_answer", "정답"},
    {"feedback_right_answer", "정답은 {answer}입니다."},
    {"report_skipped", "읽을 수 없는 줄 {count}개는 빼고 보여 줍니다."},
    {"records_unread", "기록 파일이 아주 길어서 최근 기록만 읽었습니다."},
    {"records_future", "날짜가 오늘보다 뒤로 적힌 게임 {count}번은 뺐습니다. 기기의 시계가 틀렸을 수 있습니다."},
    // Taking in a records file (a file dropped on the records screen; the
    // page's "기록 가져오기" says the same words).
    {"import_busy", "기록을 가져오는 중입니다…"},
    {"import_added", "기록 {added}개를 더했습니다 ({already}개는 이미 있었습니다)"},
    {"import_skipped", "읽을 수 없는 줄 {count}개는 가져오지 않았습니다."},
    {"import_none", "이 파일에서 모라벨 기록을 찾지 못했습니다."},
    {"import_reformatted",
     "다른 프로그램에서 고쳐 저장하면서 날짜의 모양이 바뀐 파일입니다. 고치기 전의 파일을 가져와 주세요."},
    {"import_too_big", "파일이 너무 커서 가져오지 않았습니다. 64MB까지 가져올 수 있습니다."},
    {"import_unreadable", "파일을 읽지 못했습니다."},
    {"import_failed", "기록을 저장하지 못했습니다. 다시 해 보세요."},
    {"report_future_heading", "날짜가 오늘보다 뒤로 적힌 게임"},
    {"report_notice",
     "모라벨은 늘어선 것들 사이의 규칙을 찾는 연습을 하는 게임입니다. "
     "어떤 질병도 진단하거나 예방하거나 치료하지 않습니다."},
};
const std::map<std::string, std::string, std::less<>> RECORDS_TEXTS = text_table(kRecordsTexts);

// Returns a fresh copy, so the caller may fill in or change the text without touching the maps.
// Keys must match exactly, including case.
std::string LanguageManager::get_text(std::string_view key) const {
  // The first map with the key decides. For "right_answer" this lookup misses and the next one, in
  // RECORDS_TEXTS, returns "정답".
  if (const auto it = TRANSLATIONS.find(key); it != TRANSLATIONS.end()) return it->second;
  if (const auto it = RECORDS_TEXTS.find(key); it != RECORDS_TEXTS.end()) return it->second;
  if (const auto it = REVIEW_TEXTS.find(key); it != REVIEW_TEXTS.end()) return it->second;
  if (const auto it = PRACTICE_TEXTS.find(key); it != PRACTICE_TEXTS.end()) return it->second;
  if (const auto it = PLAY_ON_TEXTS.find(key); it != PLAY_ON_TEXTS.end()) return it->second;
  // An unknown key is not an error: it comes back as its own text, so a mistyped "levle" would
  // show as "levle" and not as a blank.
  return std::string(key);
}

}  // namespace mirel
