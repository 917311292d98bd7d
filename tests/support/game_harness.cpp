/*
 * Drives a real Game from tests by queueing SDL events and stepping frames by hand. The
 * constructor connects the game to a scratch log directory, a seeded level manager and two clocks
 * held in the harness, so a test controls time by changing them. A push only queues its event; the
 * game gets to it when frame() next steps it.
 */
#include "game_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace mirel::testing {

namespace {
std::atomic<int> scratch_counter{0};
}

// The process id keeps parallel test programs apart, the counter the directories within one
// process: tag game, pid 812 and the third directory give mirel-game-812-2.
ScratchDir::ScratchDir(const std::string& tag, const std::filesystem::path& base) {
  path_ = (base.empty() ? std::filesystem::temp_directory_path() : base) /
          ("mirel-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(scratch_counter++));
  // An ended process with the same id may have left a directory of this name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path memory_temp_dir() {
#ifndef _WIN32  // Windows has no memory-backed folder of this kind
  const std::filesystem::path shm = "/dev/shm";
  std::error_code ec;
  if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) return shm;
#endif
  return std::filesystem::temp_directory_path();
}

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps the \r\n pairs that split_crlf_rows looks for; a file that cannot be opened
  // gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> split_crlf_rows(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  // A closing \r\n adds no empty row, while an unterminated tail counts as one: "a\r\n\r\nb" gives
  // "a", "" and "b".
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      rows.push_back(text.substr(start));
      break;
    }
    rows.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return rows;
}

LocalDateTime local_time(int y, unsigned mo, unsigned d, int h, int mi, int s, int micros) {
  using namespace std::chrono;
  return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + microseconds{micros};
}

GameHarness::GameHarness(unsigned seed, std::string tag)
    : now(local_time(2025, 3, 14, 9, 0, 0)), dir_(tag, memory_temp_dir()) {
  EngineOptions options;
  options.make_level_manager = [seed] { return std::make_unique<LevelManager>(RandomEngine(seed)); };
  options.log_dir = dir_.path() / "session_logs";
  // Both clocks read the harness members at each call, so a change to now or ticks_ms reaches the
  // running game.
  options.session_clock = [this] { return now; };
  options.ticks = [this] { return ticks_ms; };
  // A report made on the records screen is never opened from a test.
  options.open_url = [](const std::string&) { return true; };
  game_ = std::make_unique<Game>(std::move(options));
  window_at_game_size(*game_);
  // Drops whatever opening and resizing the window has queued, so that a test starts from its own
  // events.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The game goes first, while SDL, the scratch directory and the clocks it was given still exist.
GameHarness::~GameHarness() { game_.reset(); }

void window_at_game_size(Game& game) {
  SDL_SetWindowSize(game.window.get(), game.screen->w, game.screen->h);
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(game.window.get(), &w, &h);
  ASSERT_EQ(w, game.screen->w);
  ASSERT_EQ(h, game.screen->h);
}

std::filesystem::path GameHarness::session_file() const {
  return dir_.path() / "session_logs" / "orvel_52_series_reasoning_sessions.csv";
}

SDL_Event key_press_event(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  return e;
}

SDL_Event mouse_press_event(int x, int y, Uint8 button, Uint32 which) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.which = which;
  e.button.button = button;
  e.button.state = SDL_PRESSED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

void GameHarness::push_key(SDL_Keycode key) {
  SDL_Event e = key_press_event(key);
  // SDL_PushEvent returns 1 only for a queued event; 0 means an event filter dropped it.
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void GameHarness::push_click(int x, int y, Uint8 button) {
  ticks_ms += PRESS_SETTLE_MS;
  SDL_Event e = mouse_press_event(x, y, button);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// The synthetic mouse press SDL makes of a touch.
void GameHarness::push_touch_mouse(int x, int y) {
  ticks_ms += PRESS_SETTLE_MS;
  SDL_Event e = mouse_press_event(x, y, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void GameHarness::push_finger(float x, float y) {
  ticks_ms += PRESS_SETTLE_MS;
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  // SDL gives finger positions as fractions of the window, 0 to 1, not as pixels.
  e.tfinger.x = x;
  e.tfinger.y = y;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void GameHarness::push_press_now(int x, int y) {
  SDL_Event e = mouse_press_event(x, y);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void GameHarness::push_wheel(int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void GameHarness::push_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

bool GameHarness::frame() {
  // The clock moves before the step, so the frame already sees the new time.
  ticks_ms += 17;
  return game_->step_frame();
}

void GameHarness::frames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

int GameHarness::correct_index() const { return game_->level_manager->get_current_trial()->correct_index; }

void GameHarness::answer_with_space() {
  push_key(SDLK_SPACE);
  frames(FEEDBACK_DURATION);
}

}  // namespace mirel::testing
