/*
 * Turns the player's choices into "key value" lines and back, and decides whether a game recovered
 * later replaces the last one noted. Formatting and parsing both turn a level outside 1 to
 * LAST_CONTINUED_LEVEL into 0. The store handles only whole text, so a line the parser skips is
 * gone after the next load and save.
 */
#include "player_choices.h"

#include "local_time.h"
#include "records.h"
#include "session_files.h"

#include <charconv>
#include <utility>

namespace mirel {

namespace {

// Compared exactly by the parser: with a changed text here, files saved earlier read as all
// defaults.
constexpr std::string_view kFormatLine = "preferences 1";
// A real text is under a hundred bytes.
constexpr std::size_t kMaxText = 4096;

bool is_level(int level) { return level >= 1 && level <= LAST_CONTINUED_LEVEL; }

// The number must fill the whole text: "12" gives 12, while "", "12a" and a value too big for int
// give nullopt. "-3" passes here and is left to is_level.
std::optional<int> small_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int continue_level(const PlayerChoices& choices) {
  return choices.stopped_level >= FIRST_CONTINUED_LEVEL && choices.stopped_level <= LAST_CONTINUED_LEVEL
             ? choices.stopped_level
             : 0;
}

std::string format_player_choices(const PlayerChoices& choices) {
  std::string text(kFormatLine);
  text += "\nslow_answers ";
  text += choices.slow_answers ? "on" : "off";
  text += "\nstopped_level " + std::to_string(is_level(choices.stopped_level) ? choices.stopped_level : 0);
  if (!choices.decided_at.empty()) text += "\ndecided_at " + choices.decided_at;
  if (!choices.decided_by.empty()) text += "\ndecided_by " + choices.decided_by;
  text += "\n";
  return text;
}

PlayerChoices parse_player_choices(std::string_view text) {
  PlayerChoices choices;
  if (text.size() > kMaxText) return choices;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a final newline `end` is npos, and substr then takes all that remains, so the last
    // line still counts.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::exchange(first, false)) {
      if (line != kFormatLine) return choices;
      continue;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    // Split at the first space only: a second space stays in the value, so "slow_answers  on"
    // reads as off.
    const std::string_view key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "slow_answers") {
      choices.slow_answers = value == "on";
    } else if (key == "stopped_level") {
      const std::optional<int> level = small_number(value);
      choices.stopped_level = level && is_level(*level) ? *level : 0;
    } else if (key == "decided_at") {
      choices.decided_at = parse_iso_local(value) ? std::string(value) : std::string();
    } else if (key == "decided_by") {
      choices.decided_by = parse_iso_local(value) ? std::string(value) : std::string();
    }
  }
  return choices;
}

bool note_recovered_stop(PlayerChoices& choices, int level, const std::string& started_at,
                         const std::string& ended_at) {
  if (!is_level(level) || !parse_iso_local(ended_at)) return false;
  // The text form sorts as the times do.
  const bool same_game = !choices.decided_by.empty() && choices.decided_by == started_at;
  // A tie keeps the earlier decision: a different game that ended in the very second of decided_at
  // changes nothing.
  if (!same_game && !choices.decided_at.empty() && ended_at <= choices.decided_at) return false;
  choices.stopped_level = level;
  choices.decided_at = ended_at;
  choices.decided_by = started_at;
  return true;
}

ChoiceStore file_choice_store(std::filesystem::path file) {
  ChoiceStore store;
  store.read = [file] {
    namespace files = session_files;
    std::string text;
    const files::Fd fd = files::open_for_reading(file);
    // One byte past the limit is asked for, so an oversized file arrives as 4097 bytes and the
    // parser refuses it instead of reading a cut-off text.
    if (!fd || !files::read_range(fd.get(), 0, kMaxText + 1, text)) return std::string();
    return text;
  };
  store.write = [file](const std::string& text) { write_file_replacing(file, text); };
  return store;
}

std::string choices_file_name(const std::string& game_key) { return game_key + "_preferences.txt"; }

}  // namespace mirel
