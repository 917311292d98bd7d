// This game's content: the trial record, the two series generators, and the
// level manager that builds five trials per level and keeps the level score.
// It also declares the content contract the multiple-choice engine relies on.
#pragma once

#include "constants.h"

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace mirel {

using RandomEngine = std::mt19937;

// A new engine seeded from the operating system's entropy: the game itself
// never fixes a seed, so every run differs.
RandomEngine make_random_engine();

// One item of a series: a word from a list or a whole number.
using SeriesItem = std::variant<int, std::string>;
std::string item_text(const SeriesItem& item);

// What a series runs over.
enum class SeriesKind { Number, Weekday, Season, Month };

struct Trial {
  Trial(std::vector<SeriesItem> shown, std::string answer, std::vector<std::string> options,
        SeriesKind kind = SeriesKind::Number, int step = 1);

  std::vector<SeriesItem> shown;
  std::string prompt;  // "a , b , c , d , ?"
  std::string answer;
  std::vector<std::string> options;
  int correct_index = 0;
  // The rule, as the level table built the trial: the kind of series and the
  // step from one item to the next (numbers: what is added, negative when
  // counting down; word lists: how many places on, always 1 for seasons).
  SeriesKind kind = SeriesKind::Number;
  int step = 1;
  // Optional content the engine can show; this game leaves all of it empty.
  std::string image;
  std::string study_text;
  std::vector<std::string> option_images;
};

struct StudyScreen {
  std::string title;
  std::string image;
  std::vector<std::string> lines;
};

struct LevelInfo {
  int level = 0;
  int question = 0;
  int total_questions = 0;
  int score = 0;
  friend bool operator==(const LevelInfo&, const LevelInfo&) = default;
};

// What the engine asks of a game's content. `current_level` is 0-based.
class LevelManagerContract {
 public:
  virtual ~LevelManagerContract() = default;
  virtual void start_level(int level_index) = 0;
  virtual const Trial* get_current_trial() const = 0;
  virtual bool check_answer(int option_index) = 0;
  virtual bool next_trial() = 0;
  virtual bool is_last_level() const = 0;
  virtual void next_level() = 0;
  virtual LevelInfo get_level_info() const = 0;
  // Screens shown before a level's first trial; empty for this game.
  virtual const std::vector<StudyScreen>& study_screens() const;

  int current_level = 0;
};

LevelConfig get_level_config(int level_index);

// The rule of a series in words, for every kind and step the level table
// builds ("2씩 커집니다", "요일이 이틀씩 넘어갑니다").
struct RuleWords {
  SeriesKind kind;
  int step;
  const char* words;
};
extern const std::vector<RuleWords> RULE_WORDS;
// The words of a kind and step; empty when the table has none.
std::string rule_words(SeriesKind kind, int step);
// A trial as the level summary reviews it: the series, its answer and its
// rule, "2, 4, 6, 8 → 10: 2씩 커집니다" (without the rule when it has no words).
std::string review_line(const Trial& trial);

// The practice round: three easy trials, each with one plain line that says
// what to look at. Always the same three, in this order: counting up by one,
// the weekdays one by one, the seasons.
struct PracticeTrial {
  Trial trial;
  std::string note;
};
const std::vector<PracticeTrial>& practice_trials();

// The series generators, exposed for tests; `rng` supplies every draw. Each
// trial carries its kind and step: a cycle trial's kind is that of its word
// list (MONTHS, SEASONS, and WEEKDAYS for any other).
Trial _cycle_trial(const std::vector<std::string>& pool, int step, RandomEngine& rng);
Trial _number_trial(int step, bool increasing, RandomEngine& rng);

class LevelManager : public LevelManagerContract {
 public:
  LevelManager();
  explicit LevelManager(RandomEngine rng);

  void start_level(int level_index) override;
  const Trial* get_current_trial() const override;
  bool check_answer(int option_index) override;
  bool next_trial() override;
  bool is_last_level() const override;
  void next_level() override;
  LevelInfo get_level_info() const override;

  int current_trial_index = 0;
  int score = 0;
  std::vector<Trial> trials;

 private:
  // How often a trial equal to the one before it is drawn again. A redraw
  // repeats that trial with a chance of 1 in 4 at most (the four season
  // series), so 20 of them practically never run out.
  static constexpr int MAX_REDRAWS = 20;
  Trial draw_trial(const LevelConfig& config);
  Trial make_trial(const std::string& kind, int step);
  RandomEngine rng_;
};

}  // namespace mirel
