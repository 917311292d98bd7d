/*
 * Works out the window and font sizes for this run and holds the tables for colours, states and
 * level content. A desktop size passes through get_optimal_screen_size to configure_screen, which
 * fills one private struct; the public size names are references into it, so readers see new
 * values at once. The state lookups and GAME_STATES share a single table, which keeps names and
 * keys in step.
 */
#include "constants.h"

#include "sdl_runtime.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace mirel {

ScreenSize screen_size_for_desktop(int desktop_width, int desktop_height) {
  // The lower bound wins over the margin: a 1366 x 768 desktop gives 1306 x 740, not 678 high,
  // while 1920 x 1080 is capped at 1440 x 900.
  return {std::min(1440, std::max(1100, desktop_width - 60)), std::min(900, std::max(740, desktop_height - 90))};
}

ScreenSize get_optimal_screen_size() {
  if constexpr (IS_WEB_PLATFORM) {
    return {1440, 900};
  } else {
    const std::optional<DesktopSize> desktop = probe_desktop_size();
    if (!desktop) return {1440, 900};
    return screen_size_for_desktop(desktop->width, desktop->height);
  }
}

TypeScale type_scale_for_height(int h) {
  // The cast truncates, so height 900 gives 67, 49 and 34. The lower limits matter only below the
  // 740 that screen_size_for_desktop keeps to.
  const auto scaled = [h](double factor, int lower) { return std::max(lower, static_cast<int>(h * factor)); };
  return {scaled(0.075, 52), scaled(0.055, 38), scaled(0.038, 28)};
}

namespace {

struct ScreenConfig {
  int width = 1440;
  int height = 900;
  int large = 67;  // type_scale_for_height(900)
  int medium = 49;
  int small = 34;
};
ScreenConfig screen_config;

}  // namespace

const int& SCREEN_WIDTH = screen_config.width;
const int& SCREEN_HEIGHT = screen_config.height;
const int& FONT_SIZE_LARGE = screen_config.large;
const int& FONT_SIZE_MEDIUM = screen_config.medium;
const int& FONT_SIZE_SMALL = screen_config.small;

void configure_screen(ScreenSize size) {
  const TypeScale type = type_scale_for_height(size.height);
  // Assigns into the existing object, so the references above stay bound. Anything already derived
  // from the old values, such as a loaded font, does not follow.
  screen_config = {size.width, size.height, type.large, type.medium, type.small};
}

const std::map<std::string, Color, std::less<>> COLORS = {
    {"WHITE", {255, 255, 255}},        {"BLACK", {48, 50, 62}},         {"DARK_GRAY", {106, 110, 128}},
    {"LIGHT_GRAY", {236, 238, 246}},   {"BACKGROUND", {249, 249, 253}}, {"PANEL", {237, 238, 250}},
    {"PANEL_BORDER", {160, 164, 202}}, {"SUCCESS", {73, 171, 112}},     {"ERROR", {215, 95, 95}},
    {"ACCENT", {250, 191, 96}},        {"HEADER", {98, 104, 168}},      {"SOFT_BLUE", {230, 232, 250}},
};

Color color(std::string_view key) {
  const auto it = COLORS.find(key);
  // An unknown key throws instead of yielding a default colour.
  if (it == COLORS.end()) throw std::out_of_range("unknown colour key");
  return it->second;
}

namespace {

// The one table of the states' identifier texts and keys.
struct StateNames {
  GameState state;
  std::string_view name;
  const char* key;
};
// A new state needs a row here; without one its name is empty and neither state_from_name nor
// GAME_STATES can find it.
constexpr StateNames kStateNames[] = {
    {GameState::Menu, "menu", "MENU"},
    {GameState::Playing, "playing", "PLAYING"},
    {GameState::Feedback, "feedback", "FEEDBACK"},
    {GameState::LevelComplete, "level_complete", "LEVEL_COMPLETE"},
    {GameState::GameComplete, "game_complete", "GAME_COMPLETE"},
    {GameState::License, "license", "LICENSE"},
    {GameState::Records, "records", "RECORDS"},
    {GameState::Practice, "practice", "PRACTICE"},
    {GameState::PracticeDone, "practice_done", "PRACTICE_DONE"},
};

}  // namespace

std::string_view state_name(GameState state) {
  for (const StateNames& entry : kStateNames) {
    if (entry.state == state) return entry.name;
  }
  return {};
}

std::optional<GameState> state_from_name(std::string_view name) {
  for (const StateNames& entry : kStateNames) {
    if (entry.name == name) return entry.state;
  }
  return std::nullopt;
}

bool operator==(GameState state, std::string_view name) { return state_name(state) == name; }

std::ostream& operator<<(std::ostream& out, GameState state) { return out << state_name(state); }

const std::map<std::string, GameState, std::less<>> GAME_STATES = [] {
  std::map<std::string, GameState, std::less<>> states;
  for (const StateNames& entry : kStateNames) states.emplace(entry.key, entry.state);
  return states;
}();

const std::vector<std::string> WEEKDAYS = {"월요일", "화요일", "수요일", "목요일", "금요일", "토요일", "일요일"};
const std::vector<std::string> SEASONS = {"봄", "여름", "가을", "겨울"};
const std::vector<std::string> MONTHS = {"1월", "2월", "3월", "4월",  "5월",  "6월",
                                         "7월", "8월", "9월", "10월", "11월", "12월"};

// Bounds must rise from row to row, since the first one met decides: index 6 still takes the first
// row, index 7 the second with steps 1 and 2.
const std::vector<LevelTableRow> LEVEL_TABLE = {
    {6, {{"number_add", "weekday", "season"}, {1}}},
    {13, {{"number_add", "weekday", "season", "month"}, {1, 2}}},
    {TOTAL_LEVELS - 1, {{"number_add", "number_sub", "weekday", "month"}, {2, 3}}},
};

}  // namespace mirel
