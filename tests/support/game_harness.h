// Drives a real Game headless (SDL's dummy video driver): pushed SDL events,
// direct frame steps, a seeded level manager, a scratch session directory and
// a controllable session clock.
#pragma once

#include "game.h"
#include "sdl_runtime.h"

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mirel::testing {

// A fresh empty directory under `base` (the system temp dir by default),
// removed on destruction.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag, const std::filesystem::path& base = {});
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A temp dir in memory (/dev/shm) where there is one, else the system temp
// dir. Driven games write their journal after every answer; on a disk each
// write waits for two syncs, which would dominate long test runs.
std::filesystem::path memory_temp_dir();

std::string read_file(const std::filesystem::path& path);
std::vector<std::string> split_crlf_rows(const std::string& text);

// Input events as SDL delivers them.
SDL_Event key_press_event(SDL_Keycode key);
SDL_Event mouse_press_event(int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0);

LocalDateTime local_time(int y, unsigned mo, unsigned d, int h, int mi, int s, int micros = 0);

class GameHarness {
 public:
  explicit GameHarness(unsigned seed = 1, std::string tag = "game");
  ~GameHarness();

  Game& game() { return *game_; }
  std::filesystem::path session_file() const;

  // Session clock: what the logger reads as "now".
  LocalDateTime now;
  // The game's millisecond clock: each frame() moves it on by 17 ms, and a
  // press pushed with push_click/push_finger/push_touch_mouse comes 300 ms
  // after the last event (a player aims before pressing); push_press_now
  // pushes one at once.
  std::uint64_t ticks_ms = 100000;

  void push_key(SDL_Keycode key);
  void push_click(int x, int y, Uint8 button = SDL_BUTTON_LEFT);
  void push_touch_mouse(int x, int y);  // the synthetic mouse press of a touch
  void push_finger(float x, float y);
  void push_press_now(int x, int y);
  void push_wheel(int y);
  void push_quit();

  // One frame of the loop without the frame clock's wait. Returns the event
  // step's result (false after a quit request).
  bool frame();
  void frames(int count);

  // Presses Space until the game leaves FEEDBACK etc.: answers the current
  // trial with the focused option and runs frames until the feedback ends.
  void answer_with_space();
  // The option index of the right answer of the current trial.
  int correct_index() const;

 private:
  SdlRuntime sdl_;
  ScratchDir dir_;
  std::unique_ptr<Game> game_;
};

// Gives a test game's window the game's own size (the dummy desktop is
// smaller, so it opens shrunk), so that pushed positions are game positions.
void window_at_game_size(Game& game);

}  // namespace mirel::testing
