/*
 * Builds the questions of a level and keeps the player's place and score in them. start_level
 * picks a row of the level table, draws a kind and a step for each trial and hands them to one of
 * two generators, which lay out four items, take the fifth as the answer and shuffle it among
 * wrong options. The Trial constructor then derives the prompt and the index of the right option,
 * which check_answer compares with the player's choice. next_level moves only the level number, so
 * start_level has to follow it to build new trials and clear the score.
 */
#include "levels.h"

#include <algorithm>

namespace mirel {

RandomEngine make_random_engine() {
  std::random_device device;
  std::seed_seq seeds{device(), device(), device(), device()};
  return RandomEngine(seeds);
}

std::string item_text(const SeriesItem& item) {
  if (const int* number = std::get_if<int>(&item)) return std::to_string(*number);
  return std::get<std::string>(item);
}

// The parameters are moved from, so the body reads the members. The right option is found by its
// text: "7" among "8", "7", "5", "9" gives 1. An answer missing from the options would give their
// count, an index that matches none of them.
Trial::Trial(std::vector<SeriesItem> shown_items, std::string answer_text, std::vector<std::string> option_texts,
             SeriesKind series_kind, int series_step)
    : shown(std::move(shown_items)),
      answer(std::move(answer_text)),
      options(std::move(option_texts)),
      kind(series_kind),
      step(series_step) {
  for (const SeriesItem& item : shown) prompt += item_text(item) + " , ";
  prompt += "?";
  const auto it = std::find(options.begin(), options.end(), answer);
  correct_index = static_cast<int>(it - options.begin());
}

const std::vector<StudyScreen>& LevelManagerContract::study_screens() const {
  static const std::vector<StudyScreen> none;
  return none;
}

// The first row whose upper limit reaches the level wins, so the rows must stand in ascending
// order. Levels past the last limit keep the last row.
LevelConfig get_level_config(int level_index) {
  for (const LevelTableRow& row : LEVEL_TABLE) {
    if (level_index <= row.max_level_index) return row.config;
  }
  return LEVEL_TABLE.back().config;
}

// Every kind and step the level table builds: numbers up by 1 to 3 and down
// by 2 or 3, weekdays and months on by 1 to 3, seasons on by 1. Said as one
// would say it aloud: days and months in their own counting words.
const std::vector<RuleWords> RULE_WORDS = {
    {SeriesKind::Number, 1, "1씩 커집니다"},
    {SeriesKind::Number, 2, "2씩 커집니다"},
    {SeriesKind::Number, 3, "3씩 커집니다"},
    {SeriesKind::Number, -2, "2씩 작아집니다"},
    {SeriesKind::Number, -3, "3씩 작아집니다"},
    {SeriesKind::Weekday, 1, "요일이 하루씩 넘어갑니다"},
    {SeriesKind::Weekday, 2, "요일이 이틀씩 넘어갑니다"},
    {SeriesKind::Weekday, 3, "요일이 사흘씩 넘어갑니다"},
    {SeriesKind::Season, 1, "계절이 하나씩 넘어갑니다"},
    {SeriesKind::Month, 1, "한 달씩 넘어갑니다"},
    {SeriesKind::Month, 2, "두 달씩 넘어갑니다"},
    {SeriesKind::Month, 3, "석 달씩 넘어갑니다"},
};

std::string rule_words(SeriesKind kind, int step) {
  for (const RuleWords& entry : RULE_WORDS) {
    if (entry.kind == kind && entry.step == step) return entry.words;
  }
  return {};
}

std::string review_line(const Trial& trial) {
  std::string line;
  for (const SeriesItem& item : trial.shown) line += (line.empty() ? "" : ", ") + item_text(item);
  line += " → " + trial.answer;
  if (const std::string words = rule_words(trial.kind, trial.step); !words.empty()) line += ": " + words;
  return line;
}

const std::vector<PracticeTrial>& practice_trials() {
  // Each note names the last item its series shows, so the two must be changed together.
  static const std::vector<PracticeTrial> trials = {
      {Trial({SeriesItem{3}, SeriesItem{4}, SeriesItem{5}, SeriesItem{6}}, "7", {"8", "7", "5", "9"},
             SeriesKind::Number, 1),
       "숫자가 1씩 커집니다. 6 다음에 올 숫자를 골라 보세요."},
      {Trial({SeriesItem{WEEKDAYS[0]}, SeriesItem{WEEKDAYS[1]}, SeriesItem{WEEKDAYS[2]}, SeriesItem{WEEKDAYS[3]}},
             WEEKDAYS[4], {WEEKDAYS[6], WEEKDAYS[1], WEEKDAYS[4], WEEKDAYS[5]}, SeriesKind::Weekday, 1),
       "요일이 하루씩 넘어갑니다. 목요일 다음 요일을 골라 보세요."},
      {Trial({SeriesItem{SEASONS[0]}, SeriesItem{SEASONS[1]}, SeriesItem{SEASONS[2]}, SeriesItem{SEASONS[3]}},
             SEASONS[0], {SEASONS[2], SEASONS[1], SEASONS[3], SEASONS[0]}, SeriesKind::Season, 1),
       "봄, 여름, 가을, 겨울이 차례로 돌아옵니다. 겨울 다음 계절을 골라 보세요."},
  };
  return trials;
}

namespace {

// Compares the words themselves, so a copy of a list counts as that list.
SeriesKind kind_of_list(const std::vector<std::string>& pool) {
  if (pool == MONTHS) return SeriesKind::Month;
  if (pool == SEASONS) return SeriesKind::Season;
  return SeriesKind::Weekday;
}

// Both bounds are included.
int uniform(RandomEngine& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// The list must not be empty, as the upper bound would then fall below 0.
template <typename T>
const T& choice(const std::vector<T>& items, RandomEngine& rng) {
  return items[static_cast<std::size_t>(uniform(rng, 0, static_cast<int>(items.size()) - 1))];
}

// The remainder of a negative number is negative or zero in C++, hence the second step: for -1 in
// a list of 7, -1 becomes 6.
int wrap(int position, int n) { return ((position % n) + n) % n; }

}  // namespace

// Positions run on past the end and are wrapped only on lookup. In a list of seven, start 5 and
// step 2 show places 5, 0, 2 and 4; the answer is 13, wrapped to 6, and the wrong options are
// places 0, 5 and 1.
Trial _cycle_trial(const std::vector<std::string>& pool, int step, RandomEngine& rng) {
  const int n = static_cast<int>(pool.size());
  const int start = uniform(rng, 0, n - 1);
  std::vector<SeriesItem> shown;
  for (int i = 0; i < 4; ++i) shown.emplace_back(pool[wrap(start + step * i, n)]);
  const int answer_position = start + step * 4;
  const std::string& answer = pool[wrap(answer_position, n)];

  std::vector<std::string> options;
  // Four words are just enough for three different neighbours; in a shorter list some coincide and
  // are dropped, leaving fewer options.
  for (int offset : {1, -1, 2}) {
    const std::string& candidate = pool[wrap(answer_position + offset, n)];
    if (candidate != answer && std::find(options.begin(), options.end(), candidate) == options.end()) {
      options.push_back(candidate);
    }
  }
  options.push_back(answer);
  std::shuffle(options.begin(), options.end(), rng);
  return Trial(std::move(shown), answer, std::move(options), kind_of_list(pool), step);
}

Trial _number_trial(int step, bool increasing, RandomEngine& rng) {
  int start = uniform(rng, 2, 40);
  std::vector<SeriesItem> shown;
  int answer = 0;
  if (increasing) {
    for (int i = 0; i < 4; ++i) shown.emplace_back(start + step * i);
    answer = start + step * 4;
  } else {
    // Raised so that the answer, and every option, stays at least 1.
    start = std::max(start, step * 5 + 1);
    // With step 3 a start of 5 has become 16: the series is 16, 13, 10, 7, the answer 4 and the
    // lowest option 1.
    for (int i = 0; i < 4; ++i) shown.emplace_back(start - step * i);
    answer = start - step * 4;
  }
  std::vector<std::string> options;
  // Step 2 and answer 10 give 12, 8 and 11. With step 1 the first and third candidates are equal,
  // so one is dropped and three options remain in all.
  for (int wrong : {answer + step, answer - step, answer + 1}) {
    const std::string text = std::to_string(wrong);
    if (wrong != answer && std::find(options.begin(), options.end(), text) == options.end()) {
      options.push_back(text);
    }
  }
  options.push_back(std::to_string(answer));
  std::shuffle(options.begin(), options.end(), rng);
  // The step comes in positive for both directions; its sign is stored here so that rule_words can
  // tell counting down from counting up.
  return Trial(std::move(shown), std::to_string(answer), std::move(options), SeriesKind::Number,
               increasing ? step : -step);
}

LevelManager::LevelManager() : LevelManager(make_random_engine()) {}
LevelManager::LevelManager(RandomEngine rng) : rng_(std::move(rng)) {}

// Seasons ignore the drawn step and store 1, the only season step RULE_WORDS has. Any kind not
// named here becomes months.
Trial LevelManager::make_trial(const std::string& kind, int step) {
  if (kind == "number_add") return _number_trial(step, true, rng_);
  if (kind == "number_sub") return _number_trial(step, false, rng_);
  if (kind == "weekday") return _cycle_trial(WEEKDAYS, step, rng_);
  if (kind == "season") return _cycle_trial(SEASONS, 1, rng_);
  return _cycle_trial(MONTHS, step, rng_);
}

// Kind and step are drawn independently, so every pairing of the row's two lists can occur.
// Swapping the draws would change what a given seed builds.
Trial LevelManager::draw_trial(const LevelConfig& config) {
  const std::string kind = choice(config.kinds, rng_);
  const int step = choice(config.steps, rng_);
  return make_trial(kind, step);
}

void LevelManager::start_level(int level_index) {
  current_level = level_index;
  current_trial_index = 0;
  score = 0;
  const LevelConfig config = get_level_config(level_index);
  trials.clear();
  for (int i = 0; i < TRIALS_PER_LEVEL; ++i) {
    Trial trial = draw_trial(config);
    // Players take the same series twice in a row for a fault of the game,
    // so a trial that repeats the one before is drawn again. The number of
    // draws is bounded; every draw comes from the one engine, so a seeded
    // level manager still builds the same levels.
    for (int redraw = 0; redraw < MAX_REDRAWS && !trials.empty() && trial.shown == trials.back().shown; ++redraw) {
      // Only the shown items count as a repeat, not the order of the options.
      trial = draw_trial(config);
    }
    trials.push_back(std::move(trial));
  }
}

// Once next_trial has run past the end this still answers the last trial. The pointer is into
// trials, so it must not be kept across start_level.
const Trial* LevelManager::get_current_trial() const {
  if (trials.empty()) return nullptr;
  const int index = std::min(current_trial_index, static_cast<int>(trials.size()) - 1);
  return &trials[static_cast<std::size_t>(index)];
}

// Does not move on to the next trial, so a second right call on the same trial would score again.
bool LevelManager::check_answer(int option_index) {
  const Trial* trial = get_current_trial();
  if (trial == nullptr || option_index != trial->correct_index) return false;
  ++score;
  return true;
}

bool LevelManager::next_trial() {
  ++current_trial_index;
  return current_trial_index < static_cast<int>(trials.size());
}

bool LevelManager::is_last_level() const { return current_level >= TOTAL_LEVELS - 1; }

void LevelManager::next_level() { ++current_level; }

LevelInfo LevelManager::get_level_info() const {
  return {current_level + 1, current_trial_index + 1, static_cast<int>(trials.size()), score};
}

}  // namespace mirel
