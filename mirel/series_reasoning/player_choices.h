// What the game keeps for its player between runs besides the session file:
// how long the answer message stays ("답을 천천히 보기"), and how the last
// game played on this device ended, so that the menu can say so and offer to
// go on from the level where it stopped.
//
// The choices are a few "key value" lines of text. The desktop keeps them in
// a small file beside the session file; the browser page in its storage,
// under the same text. A reader believes only what it recognises: a missing,
// unreadable, too long or strange text, or a strange line, leaves that
// choice at its default (off, nothing stopped).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace mirel {

// The levels a game can be continued from: a game stopped in level 1 is
// simply started again.
inline constexpr int FIRST_CONTINUED_LEVEL = 2;
inline constexpr int LAST_CONTINUED_LEVEL = 20;

struct PlayerChoices {
  // The answer message stays until the player presses (at most a while).
  bool slow_answers = false;
  // The level whose first trial would have come next when the last game
  // played here was stopped after an answer (1 to 20); 0 when that game was
  // not stopped or nothing was played.
  int stopped_level = 0;
  // When stopped_level was last set or cleared, local "YYYY-MM-DDTHH:MM:SS"
  // ("" never): a game recovered from a journal later counts only when it
  // ended after that.
  std::string decided_at;
  // The start of the game that made that decision, as its row has it:
  // that game, recovered later, is still the last one whatever the clock
  // said meanwhile.
  std::string decided_by;
  friend bool operator==(const PlayerChoices&, const PlayerChoices&) = default;
};

// The level the menu offers to continue from, or 0 for none.
int continue_level(const PlayerChoices& choices);

std::string format_player_choices(const PlayerChoices& choices);
PlayerChoices parse_player_choices(std::string_view text);

// A game that began at `started_at` and ended stopped at `level` (1 to 20)
// at `ended_at`, found afterwards (a program that died, a tab that was
// closed): it becomes the last game when it made the last decision itself or
// ended later than that. True when it did.
bool note_recovered_stop(PlayerChoices& choices, int level, const std::string& started_at, const std::string& ended_at);

// Where the choices' text is kept. `read` gives "" when there is none;
// `write` replaces it whole and may fail silently (the game goes on).
struct ChoiceStore {
  std::function<std::string()> read;
  std::function<void(const std::string& text)> write;
};

// The desktop's store: `file`, read only up to a few kilobytes (a larger
// file is strange) and replaced whole through a temporary file.
ChoiceStore file_choice_store(std::filesystem::path file);
// "<game_key>_preferences.txt", beside the session file.
std::string choices_file_name(const std::string& game_key);

}  // namespace mirel
