// The game's fixed configuration: screen size, frame rate, palette, type
// scale, feedback length, state identifiers, and the content constants with
// the level table. Everything is fixed when the program loads.
#pragma once

#include "platform.h"
#include "types.h"

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel {

struct ScreenSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// The window size for a desktop of the given size: 60 px narrower and 90 px
// lower than the desktop, kept within 1100..1440 x 740..900.
ScreenSize screen_size_for_desktop(int desktop_width, int desktop_height);

// The screen size for this run: 1440 x 900 in the browser; on the desktop it
// initialises SDL's video if needed and reads the desktop size, falling back
// to 1440 x 900 when that fails.
ScreenSize get_optimal_screen_size();

struct TypeScale {
  int large = 0;
  int medium = 0;
  int small = 0;
  friend bool operator==(const TypeScale&, const TypeScale&) = default;
};
TypeScale type_scale_for_height(int screen_height);

// This run's screen size and type scale. They are the game's own 1440 x 900
// until the entry point sets them, once, at start-up: configure_screen with
// get_optimal_screen_size(), before the platform set-up (whose Windows DPI
// call would change the desktop size that the probe reads) and before the
// game is made.
extern const int& SCREEN_WIDTH;
extern const int& SCREEN_HEIGHT;
extern const int& FONT_SIZE_LARGE;
extern const int& FONT_SIZE_MEDIUM;
extern const int& FONT_SIZE_SMALL;
void configure_screen(ScreenSize size);

inline constexpr int FPS = 60;
inline constexpr int FEEDBACK_DURATION = 72;

// Palette by key; screens take colours by these names.
extern const std::map<std::string, Color, std::less<>> COLORS;
Color color(std::string_view key);  // COLORS lookup; the key must exist

// The game's states. Each has one identifier text (state_name), which the
// banner, the browser payload and the tests use; the game itself stores and
// compares the enum.
enum class GameState {
  Menu,           // "menu": the start screen
  Playing,        // "playing": a trial (or a study screen) is up
  Feedback,       // "feedback": an answer was scored and its message runs
  LevelComplete,  // "level_complete": the level summary
  GameComplete,   // "game_complete": the final summary
  License,        // "license": the guide screen
  Records,        // "records": "나의 기록", reached from the menu
  Practice,       // "practice": a practice trial (no session, no score)
  PracticeDone,   // "practice_done": the practice round's end screen
};
std::string_view state_name(GameState state);
// The state of an identifier text; none for any other text.
std::optional<GameState> state_from_name(std::string_view name);
// A state equals its identifier text, so that a state can be checked
// against the texts the payload and the logs carry.
bool operator==(GameState state, std::string_view name);
std::ostream& operator<<(std::ostream& out, GameState state);

// The states by their upper-case keys ("MENU" → GameState::Menu, ...).
extern const std::map<std::string, GameState, std::less<>> GAME_STATES;

// Content.
inline constexpr int TOTAL_LEVELS = 20;
// The game column of this game's session rows, and the file's name stem.
inline constexpr const char* SESSION_GAME_KEY = "orvel_52_series_reasoning";
inline constexpr int TRIALS_PER_LEVEL = 5;
// The answers of a whole game, from the first level to the last.
inline constexpr int GAME_ANSWERS = TOTAL_LEVELS * TRIALS_PER_LEVEL;
extern const std::vector<std::string> WEEKDAYS;
extern const std::vector<std::string> SEASONS;
extern const std::vector<std::string> MONTHS;

struct LevelConfig {
  std::vector<std::string> kinds;
  std::vector<int> steps;
};
// Rows of the level table, chosen by the first bound the level index meets.
struct LevelTableRow {
  int max_level_index;  // inclusive; the last row takes every larger index too
  LevelConfig config;
};
extern const std::vector<LevelTableRow> LEVEL_TABLE;

}  // namespace mirel
