// The game's fixed configuration: screen size, frame rate, palette, type
// scale, feedback length, state identifiers, and the content constants with
// the level table. Everything is fixed when the program loads.
#pragma once

#include "types.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mirel {

#ifdef __EMSCRIPTEN__
inline constexpr bool IS_WEB_PLATFORM = true;
#else
inline constexpr bool IS_WEB_PLATFORM = false;
#endif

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

// Computed once when the program loads (see constants.cpp).
extern const int SCREEN_WIDTH;
extern const int SCREEN_HEIGHT;
extern const int FONT_SIZE_LARGE;
extern const int FONT_SIZE_MEDIUM;
extern const int FONT_SIZE_SMALL;

inline constexpr int FPS = 60;
inline constexpr int FEEDBACK_DURATION = 72;

// Palette by key; screens take colours by these names.
extern const std::map<std::string, Color, std::less<>> COLORS;
Color color(std::string_view key);  // COLORS lookup; the key must exist

// State identifiers by key; states are stored and compared as these texts.
extern const std::map<std::string, std::string, std::less<>> GAME_STATES;
inline constexpr std::string_view STATE_MENU = "menu";
inline constexpr std::string_view STATE_PLAYING = "playing";
inline constexpr std::string_view STATE_FEEDBACK = "feedback";
inline constexpr std::string_view STATE_LEVEL_COMPLETE = "level_complete";
inline constexpr std::string_view STATE_GAME_COMPLETE = "game_complete";
inline constexpr std::string_view STATE_LICENSE = "license";
inline constexpr std::string_view STATE_RECORDS = "records";  // "나의 기록", reached from the menu

// Content.
inline constexpr int TOTAL_LEVELS = 20;
inline constexpr int TRIALS_PER_LEVEL = 5;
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
