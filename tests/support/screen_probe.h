// Pixel probes for drawn frames, a game driven by hand-made content, and a
// scratch resource base for picture files. Header-only: the frame dumps go
// to the test executable's build directory (MIREL_TEST_BINARY_DIR).
#pragma once

#include "game.h"
#include "desktop_ui.h"
#include "game_harness.h"
#include "os_text.h"
#include "platform_utils.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mirel {

inline void PrintTo(const Color& c, std::ostream* os) { *os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

namespace testing {

// Palette colours, looked up on use: the palette is a static of another file.
inline Color BACKGROUND() { return color("BACKGROUND"); }
inline Color WHITE() { return color("WHITE"); }
inline Color BLACK() { return color("BLACK"); }
inline Color DARK_GRAY() { return color("DARK_GRAY"); }
inline Color BORDER() { return color("PANEL_BORDER"); }
inline Color ACCENT() { return color("ACCENT"); }

// ------------------------------------------------------------------ pixels

inline Color pixel_at(SDL_Surface* s, int x, int y) {
  Uint32 value = 0;
  const auto* row = static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
  std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * s->format->BytesPerPixel, sizeof value);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(value, s->format, &r, &g, &b);
  return {r, g, b};
}

inline void set_pixel(SDL_Surface* s, int x, int y, Color c) {
  auto* row = static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
  const Uint32 value = SDL_MapRGB(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b));
  std::memcpy(row + static_cast<std::ptrdiff_t>(x) * s->format->BytesPerPixel, &value, sizeof value);
}

// Writes the frame to <build dir>/frame-<suite>.<test>[-tag].bmp for a look
// at what was drawn; returns the path.
inline std::string save_frame(SDL_Surface* s, const std::string& tag = "") {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "frame";
  if (!tag.empty()) name += "-" + tag;
  for (char& ch : name) {
    if (ch == '/') ch = '_';
  }
  const std::string path = std::string(MIREL_TEST_BINARY_DIR) + "/frame-" + name + ".bmp";
  SDL_SaveBMP(s, path.c_str());
  return path;
}

struct Probe {
  std::string what;
  int x = 0;
  int y = 0;
  Color want;
};

// Checks every probe; on the first mismatch the frame is saved.
inline void expect_pixels(SDL_Surface* s, const std::vector<Probe>& probes, const std::string& context = "") {
  bool saved = false;
  for (const Probe& p : probes) {
    const Color got = pixel_at(s, p.x, p.y);
    if (got == p.want) continue;
    std::string where;
    if (!saved) {
      where = save_frame(s);
      saved = true;
    }
    ADD_FAILURE() << context << (context.empty() ? "" : ": ") << p.what << " at (" << p.x << ", " << p.y << ") is "
                  << ::testing::PrintToString(got) << ", want " << ::testing::PrintToString(p.want)
                  << (where.empty() ? "" : "; frame saved to " + where);
  }
}

// Probes across the middle of each side of a framed rectangle whose border
// grows `thickness` pixels inwards: one pixel outside, every border pixel,
// and one pixel inside.
inline std::vector<Probe> edge_probes(const std::string& name, const Rect& r, int thickness, Color border, Color inside,
                                      Color outside) {
  std::vector<Probe> probes;
  const int cx = r.centerx();
  const int cy = r.centery();
  struct Side {
    const char* name;
    int x0, y0, dx, dy;  // first border pixel, and the step inwards
  };
  const Side sides[] = {{"left", r.x, cy, 1, 0},
                        {"right", r.right() - 1, cy, -1, 0},
                        {"top", cx, r.y, 0, 1},
                        {"bottom", cx, r.bottom() - 1, 0, -1}};
  for (const Side& s : sides) {
    const std::string base = name + " " + s.name;
    probes.push_back({base + " outside", s.x0 - s.dx, s.y0 - s.dy, outside});
    for (int i = 0; i < thickness; ++i) {
      probes.push_back({base + " border " + std::to_string(i), s.x0 + i * s.dx, s.y0 + i * s.dy, border});
    }
    probes.push_back({base + " inside", s.x0 + thickness * s.dx, s.y0 + thickness * s.dy, inside});
  }
  return probes;
}

// The extent of the pixels inside `area` that satisfy `match`.
struct Ink {
  bool found = false;
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};
template <typename Match>
Ink find_ink(SDL_Surface* s, const Rect& area, Match match) {
  Ink ink;
  for (int y = std::max(0, area.y); y < std::min(s->h, area.bottom()); ++y) {
    for (int x = std::max(0, area.x); x < std::min(s->w, area.right()); ++x) {
      if (!match(pixel_at(s, x, y))) continue;
      if (!ink.found) {
        ink = {true, x, y, x, y};
      } else {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
  }
  return ink;
}
inline Ink find_color(SDL_Surface* s, const Rect& area, Color c) {
  return find_ink(s, area, [c](Color p) { return p == c; });
}
inline Ink find_not(SDL_Surface* s, const Rect& area, Color c) {
  return find_ink(s, area, [c](Color p) { return p != c; });
}

// Where a text image is placed: by its centre or by a top corner.
enum class Anchor { Center, TopLeft, TopRight };

// The bounding box of the fully opaque pixels of a rendered text (32-bit).
inline Ink opaque_ink(SDL_Surface* image) {
  Ink opaque;
  for (int y = 0; y < image->h; ++y) {
    for (int x = 0; x < image->w; ++x) {
      Uint32 value = 0;
      std::memcpy(&value, static_cast<const Uint8*>(image->pixels) + y * image->pitch + x * 4, sizeof value);
      Uint8 r = 0, g = 0, b = 0, a = 0;
      SDL_GetRGBA(value, image->format, &r, &g, &b, &a);
      if (a != 255) continue;
      opaque = opaque.found ? Ink{true, std::min(opaque.left, x), std::min(opaque.top, y), std::max(opaque.right, x),
                                  std::max(opaque.bottom, y)}
                            : Ink{true, x, y, x, y};
    }
  }
  return opaque;
}

// Checks that `text` in `font` and colour `c` was drawn with its image
// placed at `at` by `anchor`. The text is rendered again with the same font;
// its fully opaque pixels are the ones a blit leaves in exactly `c`, so
// their bounding box, moved to the placement, must be the bounding box of
// the pixels in `c` inside the placed image rectangle.
inline void expect_text(SDL_Surface* s, TTF_Font* font, const std::string& text, Color c, Anchor anchor, Point at,
                        const std::string& what) {
  const SDL_Color sdl{static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 255};
  SurfacePtr image(TTF_RenderUTF8_Blended(font, text.c_str(), sdl));
  ASSERT_TRUE(image) << what << ": " << TTF_GetError();
  const Rect placed = anchor == Anchor::Center    ? Rect::centered_at(at, image->w, image->h)
                      : anchor == Anchor::TopLeft ? Rect::topleft_at(at, image->w, image->h)
                                                  : Rect::topright_at(at, image->w, image->h);
  const Ink opaque = opaque_ink(image.get());
  ASSERT_TRUE(opaque.found) << what << ": the text has no opaque pixel to look for";
  const Ink drawn = find_color(s, placed, c);
  const bool same = drawn.found && drawn.left == placed.x + opaque.left && drawn.right == placed.x + opaque.right &&
                    drawn.top == placed.y + opaque.top && drawn.bottom == placed.y + opaque.bottom;
  if (same) return;
  ADD_FAILURE() << what << ": ink in " << ::testing::PrintToString(c) << " expected at x " << placed.x + opaque.left
                << ".." << placed.x + opaque.right << ", y " << placed.y + opaque.top << ".."
                << placed.y + opaque.bottom << "; found "
                << (drawn.found ? "x " + std::to_string(drawn.left) + ".." + std::to_string(drawn.right) + ", y " +
                                      std::to_string(drawn.top) + ".." + std::to_string(drawn.bottom)
                                : std::string("none"))
                << "; frame saved to " << save_frame(s);
}

// ------------------------------------------------------------------ content

// A level manager with fixed, hand-made content: the same trials in every
// level, optional study screens, and a chosen number of levels.
class FixtureLevels : public LevelManagerContract {
 public:
  FixtureLevels(std::vector<Trial> level_trials, std::vector<StudyScreen> screens, int level_count)
      : trials(std::move(level_trials)), screens_(std::move(screens)), levels_(level_count) {}

  void start_level(int level_index) override {
    current_level = level_index;
    index_ = 0;
    score_ = 0;
  }
  const Trial* get_current_trial() const override {
    return index_ < static_cast<int>(trials.size()) ? &trials[static_cast<std::size_t>(index_)] : nullptr;
  }
  bool check_answer(int option_index) override {
    const bool right = option_index == trials[static_cast<std::size_t>(index_)].correct_index;
    if (right) ++score_;
    return right;
  }
  bool next_trial() override {
    if (index_ + 1 >= static_cast<int>(trials.size())) return false;
    ++index_;
    return true;
  }
  bool is_last_level() const override { return current_level >= levels_ - 1; }
  void next_level() override { ++current_level; }
  LevelInfo get_level_info() const override {
    return {current_level + 1, index_ + 1, static_cast<int>(trials.size()), score_};
  }
  const std::vector<StudyScreen>& study_screens() const override { return screens_; }

  std::vector<Trial> trials;

 private:
  std::vector<StudyScreen> screens_;
  int levels_;
  int index_ = 0;
  int score_ = 0;
};

// A number trial "1 , 2 , 3 , 4 , ?" whose options are `options`, the first
// one right.
inline Trial number_trial(std::vector<std::string> options) {
  const std::string answer = options.front();
  return Trial({SeriesItem{1}, SeriesItem{2}, SeriesItem{3}, SeriesItem{4}}, answer, std::move(options));
}

// A real Game running on FixtureLevels, driven headless like GameHarness.
class FixtureGame {
 public:
  // `customize` may set further options (a session clock, a URL opener).
  explicit FixtureGame(std::vector<Trial> trials, std::vector<StudyScreen> screens = {}, int levels = 2,
                       const std::function<void(EngineOptions&)>& customize = {})
      : dir_("screens") {
    EngineOptions options;
    // A report made on the records screen is never opened from a test.
    options.open_url = [](const std::string&) { return true; };
    if (customize) customize(options);
    options.make_level_manager = [&] {
      return std::make_unique<FixtureLevels>(std::move(trials), std::move(screens), levels);
    };
    options.log_dir = dir_.path() / "session_logs";
    // Each frame is 17 ms and each pushed click comes 300 ms later than the
    // event before it, as a player's deliberate press would.
    options.ticks = [this] { return ticks_ms_; };
    game_ = std::make_unique<Game>(std::move(options));
    testing::window_at_game_size(*game_);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  ~FixtureGame() { game_.reset(); }
  FixtureGame(const FixtureGame&) = delete;
  FixtureGame& operator=(const FixtureGame&) = delete;

  Game& game() { return *game_; }
  SDL_Surface* screen() { return game_->screen; }
  std::uint64_t& ticks_ms() { return ticks_ms_; }

  static void push_key(SDL_Keycode key) {
    SDL_Event e = testing::key_press_event(key);
    SDL_PushEvent(&e);
  }
  void push_click(int x, int y) {
    ticks_ms_ += PRESS_SETTLE_MS;
    SDL_Event e = testing::mouse_press_event(x, y);
    SDL_PushEvent(&e);
  }
  bool frame() {
    ticks_ms_ += 17;
    return game_->step_frame();
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) frame();
  }
  // Presses a key and runs the frame that handles it.
  void key(SDL_Keycode k) {
    push_key(k);
    frame();
  }

 private:
  SdlRuntime sdl_;
  ScratchDir dir_;
  std::uint64_t ticks_ms_ = 100000;
  std::unique_ptr<Game> game_;
};

// Gives the game a drawing surface of another size, laid out for it, as if
// the screen had been computed at that size. Keep the result alive while
// the game draws.
inline SurfacePtr use_drawing_surface(Game& g, int width, int height) {
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
  g.screen = surface.get();
  desktop_renderer(g).screen = surface.get();
  SDL_SetWindowSize(g.window.get(), width, height);
  const BoardLayout layout =
      compute_layout(width, height, static_cast<int>(g.option_rects.size()), g.traits.option_columns);
  g.board_rect = layout.board_rect;
  g.prompt_rect = layout.prompt_rect;
  g.option_rects = layout.option_rects;
  g.redraw_requested = true;
  return surface;
}

// ------------------------------------------------------------------ pictures

// A scratch resource base with an assets/icons directory for picture files
// and the real fonts linked in; the game resolves its files from here while
// the object lives.
class PictureDir {
 public:
  PictureDir() : dir_("pictures") {
    std::filesystem::create_directories(icons());
    const std::filesystem::path fonts = std::filesystem::path(MIREL_SOURCE_GAME_DIR) / "assets" / "fonts";
#if defined(_WIN32)
    // Links need extra rights on Windows (and Wine has none): a copy.
    std::filesystem::copy(fonts, dir_.path() / "assets" / "fonts", std::filesystem::copy_options::recursive);
#else
    std::filesystem::create_directory_symlink(fonts, dir_.path() / "assets" / "fonts");
#endif
    set_resource_base_override(dir_.path());
  }
  ~PictureDir() { set_resource_base_override(std::nullopt); }
  PictureDir(const PictureDir&) = delete;
  PictureDir& operator=(const PictureDir&) = delete;

  std::filesystem::path icons() const { return dir_.path() / "assets" / "icons"; }

  // An opaque PNG of one colour.
  void write_png(const std::string& name, int w, int h, Color c) const {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    ASSERT_TRUE(s) << SDL_GetError();
    SDL_FillRect(
        s.get(), nullptr,
        SDL_MapRGBA(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 255));
    ASSERT_EQ(IMG_SavePNG(s.get(), utf8_of(icons() / path_from_utf8(name)).c_str()), 0) << IMG_GetError();
  }

 private:
  ScratchDir dir_;
};

}  // namespace testing
}  // namespace mirel
