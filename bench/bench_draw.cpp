// bench_draw: what one frame costs, per game state.
//
// The program opens the real game window (run it on an X display, e.g. under
// xvfb-run), puts the game into each of its six states by the same key
// presses a player would use, and then times, over many frames each:
//
//   render   ChoiceGame::render_frame()  rasterising the picture into `screen`
//   draw     ChoiceGame::draw() with the picture marked as changed
//            (redraw_requested = true): render + present + the bookkeeping
//   present  ChoiceGame::present()       copying `screen` to the window
//   skip     ChoiceGame::draw() when nothing changed (the idle path)
//
// The main figures are the CPU time of this thread (CLOCK_THREAD_CPUTIME_ID),
// which other programs on the machine do not inflate. Beside them: the CPU
// time of the whole process (SDL may present through a driver that works in
// threads of its own), the wall-clock time, and the X server's CPU, read from
// its /proc/<pid>/stat, since presenting makes the server work too.
//
// Usage: bench_draw [--frames N] [--state NAME]... [--server-pid PID]

#include "bench_support.h"
#include "constants.h"
#include "game.h"
#include "sdl_runtime.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using namespace mirel;

namespace {

// ------------------------------------------------------------------ clocks

using bench::process_cpu_ms;
using bench::thread_cpu_ms;
using bench::wall_ms;

// utime + stime of a process in clock ticks, from /proc/<pid>/stat; nullopt
// when the process cannot be read.
std::optional<long long> process_ticks(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses: fields are counted
  // after the last ')'. Field 3 (state) is the first one after it; utime
  // and stime are fields 14 and 15.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  long long utime = 0, stime = 0;
  for (int index = 3; index <= 15 && (fields >> field); ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) stime = std::stoll(field);
  }
  if (!fields) return std::nullopt;
  return utime + stime;
}

double ticks_to_ms(long long ticks) { return static_cast<double>(ticks) * 1000.0 / sysconf(_SC_CLK_TCK); }

// ------------------------------------------------------------------ statistics

struct Stats {
  double median = 0;
  double p99 = 0;
  double max = 0;
};

// Nearest-rank percentiles: p99 is the smallest sample that at least 99 % of
// the samples do not exceed.
Stats summarise(std::vector<double> samples) {
  Stats s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  const auto rank = [&samples](double p) {
    const std::size_t n = samples.size();
    const std::size_t k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(n)));
    return samples[std::min(n - 1, k == 0 ? 0 : k - 1)];
  };
  s.median = rank(0.5);
  s.p99 = rank(0.99);
  s.max = samples.back();
  return s;
}

// ------------------------------------------------------------------ machine

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(std::min(line.size(), colon + 2));
    }
  }
  return "unknown";
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// The Xvfb process that serves $DISPLAY (":97" or ":97.0"): a process named
// Xvfb with the display's ":97" among its arguments.
std::optional<long> find_display_server() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] != ':') return std::nullopt;
  std::string wanted = display;
  wanted = wanted.substr(0, wanted.find('.'));
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    if (command != "Xvfb" && command != "Xorg" && command != "X") continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string arg;
    while (std::getline(cmdline, arg, '\0')) {
      if (arg == wanted) return std::stol(name);
    }
  }
  return std::nullopt;
}

// ------------------------------------------------------------------ driving the game

// A key press as SDL would deliver it, handled by the game's own event step.
void press(Game& game, SDL_Keycode key) {
  bench::push_key(key);
  game.handle_events();
}

// Runs the update step until the answer toast is over (the game then moves on
// to the next trial or the level's end).
void finish_feedback(Game& game) {
  for (int i = 0; i <= FEEDBACK_DURATION && game.state == GameState::Feedback; ++i) game.update();
}

// Answers the current trial with the focused option and lets the toast end.
void answer(Game& game) {
  press(game, SDLK_SPACE);
  finish_feedback(game);
}

void expect_state(const Game& game, GameState wanted) {
  if (game.state != wanted) {
    throw std::runtime_error("expected state " + std::string(state_name(wanted)) + ", the game is in " +
                             std::string(state_name(game.state)));
  }
}

// ------------------------------------------------------------------ measuring

struct Samples {
  std::vector<double> thread;   // CPU of this thread
  std::vector<double> process;  // CPU of all threads of the process
  std::vector<double> wall;
};

struct Timed {
  Stats thread, process, wall;
};

struct StateFigures {
  std::string name;
  Timed render;
  Timed draw;
  Timed present;
  Timed skip;
  double server_ms_per_present = -1;  // X server CPU per present(), < 0 if unknown
  double server_ms_per_draw = -1;
};

template <typename Step>
Timed time_step(int frames, Step step) {
  Samples s;
  for (std::vector<double>* v : {&s.thread, &s.process, &s.wall}) v->reserve(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double wall0 = wall_ms();
    const double process0 = process_cpu_ms();
    const double thread0 = thread_cpu_ms();
    step();
    s.thread.push_back(thread_cpu_ms() - thread0);
    s.process.push_back(process_cpu_ms() - process0);
    s.wall.push_back(wall_ms() - wall0);
  }
  return {summarise(std::move(s.thread)), summarise(std::move(s.process)), summarise(std::move(s.wall))};
}

// Times `frames` calls of `step` and the X server's CPU over all of them
// (per call, in ms; < 0 when the server cannot be read).
template <typename Step>
Timed time_step_with_server(int frames, std::optional<long> server, double& server_ms_per_call, Step step) {
  const std::optional<long long> before = server ? process_ticks(*server) : std::nullopt;
  Timed timed = time_step(frames, step);
  const std::optional<long long> after = server ? process_ticks(*server) : std::nullopt;
  server_ms_per_call = before && after ? ticks_to_ms(*after - *before) / frames : -1;
  return timed;
}

StateFigures measure(Game& game, const std::string& name, int frames, std::optional<long> server) {
  StateFigures f;
  f.name = name;
  // Warm-up: font glyph caches, first-use allocations, the window's surface.
  for (int i = 0; i < 30; ++i) {
    game.redraw_requested = true;
    game.draw();
  }

  f.render = time_step(frames, [&] { game.render_frame(); });
  f.draw = time_step_with_server(frames, server, f.server_ms_per_draw, [&] {
    game.redraw_requested = true;
    game.draw();
  });
  f.present = time_step_with_server(frames, server, f.server_ms_per_present, [&] { game.present(); });

  // The idle path: the picture on screen is current, draw() only compares.
  game.redraw_requested = true;
  game.draw();
  if (!game.frame_unchanged()) throw std::runtime_error(name + ": the picture changes by itself; no idle path");
  f.skip = time_step(frames, [&] { game.draw(); });
  return f;
}

// How SDL puts the window surface on screen: a renderer behind the window
// (SDL's texture framebuffer, e.g. OpenGL) or the video driver's own
// framebuffer (X11: shared-memory images).
std::string framebuffer_path(SDL_Window* window) {
  const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  const std::string hint_text = std::string(" (SDL_FRAMEBUFFER_ACCELERATION=") + (hint ? hint : "unset") + ")";
  if (SDL_Renderer* renderer = SDL_GetRenderer(window)) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
      return std::string("texture framebuffer through the '") + info.name + "' renderer" + hint_text;
    }
    return "texture framebuffer through a renderer" + hint_text;
  }
  return std::string("the video driver's own framebuffer") + hint_text;
}

// ------------------------------------------------------------------ report

void print_machine(const char* video_driver) {
  std::printf("machine : %ld cores online, %s\n", sysconf(_SC_NPROCESSORS_ONLN), cpu_model().c_str());
  std::printf("load    : %s (1/5/15 min; other work on the machine shows up in wall times, not CPU times)\n",
              load_average().c_str());
  const char* display = std::getenv("DISPLAY");
  std::printf("display : %s, SDL video driver %s, SDL %d.%d.%d\n", display ? display : "(none)",
              video_driver ? video_driver : "?", SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL);
  std::printf("screen  : %d x %d (fonts %d/%d/%d px)\n", SCREEN_WIDTH, SCREEN_HEIGHT, FONT_SIZE_LARGE, FONT_SIZE_MEDIUM,
              FONT_SIZE_SMALL);
}

std::string pair(const Stats& s) {
  char text[32];
  std::snprintf(text, sizeof text, "%6.3f / %6.3f", s.median, s.p99);
  return text;
}

void print_table(const std::vector<StateFigures>& all, int frames, bool have_server) {
  std::printf("\n1. CPU time of this thread per call, ms (median / p99 over %d calls each)\n\n", frames);
  std::printf("%-15s | %-15s | %-15s | %-15s\n", "state", "render_frame", "draw (changed)", "present");
  std::printf("%s\n", std::string(15 + 3 * 18, '-').c_str());
  for (const StateFigures& f : all) {
    std::printf("%-15s | %-15s | %-15s | %-15s\n", f.name.c_str(), pair(f.render.thread).c_str(),
                pair(f.draw.thread).c_str(), pair(f.present.thread).c_str());
  }

  std::printf(
      "\n2. The whole cost of a changed frame, ms (median / p99): CPU of every thread of the\n"
      "   process, wall-clock time, and the X server's CPU per call (mean from its /proc\n"
      "   ticks, 10 ms each, so coarse)\n\n");
  std::printf("%-15s | %-15s | %-15s | %-15s | %-15s | %-8s | %-8s\n", "state", "draw: process", "draw: wall",
              "present: process", "present: wall", "X/draw", "X/pres.");
  std::printf("%s\n", std::string(15 + 4 * 18 + 2 * 11, '-').c_str());
  for (const StateFigures& f : all) {
    const auto server = [have_server](double ms) {
      char text[16] = "n/a";
      if (have_server && ms >= 0) std::snprintf(text, sizeof text, "%6.3f", ms);
      return std::string(text);
    };
    std::printf("%-15s | %-15s | %-15s | %-16s| %-15s | %-8s | %-8s\n", f.name.c_str(), pair(f.draw.process).c_str(),
                pair(f.draw.wall).c_str(), pair(f.present.process).c_str(), pair(f.present.wall).c_str(),
                server(f.server_ms_per_draw).c_str(), server(f.server_ms_per_present).c_str());
  }

  std::printf("\n3. draw() when nothing changed (the idle path), CPU of this thread, microseconds\n\n");
  std::printf("%-15s   median      p99      max\n", "state");
  for (const StateFigures& f : all) {
    std::printf("%-15s %8.2f %8.2f %8.2f\n", f.name.c_str(), f.skip.thread.median * 1e3, f.skip.thread.p99 * 1e3,
                f.skip.thread.max * 1e3);
  }

  constexpr double kBudgetMs = 4.0;
  std::printf("\n4. Budget: p99 <= %.1f ms per changed frame (CPU of this thread; process CPU beside it)\n\n",
              kBudgetMs);
  bool render_ok = true, draw_ok = true, draw_process_ok = true;
  for (const StateFigures& f : all) {
    render_ok = render_ok && f.render.thread.p99 <= kBudgetMs;
    draw_ok = draw_ok && f.draw.thread.p99 <= kBudgetMs;
    draw_process_ok = draw_process_ok && f.draw.process.p99 <= kBudgetMs;
    const auto verdict = [](double v) { return v <= kBudgetMs ? "ok  " : "OVER"; };
    std::printf("%-15s render %s %6.3f   draw %s %6.3f   draw (process) %s %6.3f   present = %3.0f %% of draw\n",
                f.name.c_str(), verdict(f.render.thread.p99), f.render.thread.p99, verdict(f.draw.thread.p99),
                f.draw.thread.p99, verdict(f.draw.process.p99), f.draw.process.p99,
                f.draw.thread.median > 0 ? 100.0 * f.present.thread.median / f.draw.thread.median : 0.0);
  }
  std::printf("\nall states: render_frame %s; full draw %s (this thread), %s (whole process)\n",
              render_ok ? "within budget" : "OVER budget", draw_ok ? "within budget" : "OVER budget",
              draw_process_ok ? "within budget" : "OVER budget");
}

struct Options {
  int frames = 600;
  std::vector<std::string> states;  // empty: all six
  std::optional<long> server_pid;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--frames") {
      o.frames = std::stoi(value());
      if (o.frames < 1) throw std::invalid_argument("--frames must be at least 1");
    } else if (arg == "--state") {
      o.states.push_back(value());
    } else if (arg == "--server-pid") {
      o.server_pid = std::stol(value());
    } else if (arg == "-h" || arg == "--help") {
      std::printf(
          "usage: bench_draw [--frames N] [--state NAME]... [--server-pid PID]\n"
          "  states: menu license playing feedback level_complete game_complete\n"
          "  the X server's pid is found from $DISPLAY when not given\n");
      std::exit(0);
    } else {
      throw std::invalid_argument("unknown argument " + arg);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    configure_screen(get_optimal_screen_size());
    const Options options = parse(argc, argv);
    const auto wanted = [&options](const std::string& state) {
      return options.states.empty() ||
             std::find(options.states.begin(), options.states.end(), state) != options.states.end();
    };

    SdlRuntime sdl;
    bench::ScratchDir dir("draw");
    EngineOptions engine;
    engine.make_level_manager = [] { return std::make_unique<LevelManager>(RandomEngine(7)); };
    engine.log_dir = dir.path() / "session_logs";
    auto game = std::make_unique<Game>(std::move(engine));
    Game& g = *game;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    g.draw();  // the first frame creates the window's surface

    print_machine(SDL_GetCurrentVideoDriver());
    const std::optional<long> server = options.server_pid ? options.server_pid : find_display_server();
    std::printf("present : %s\n", framebuffer_path(g.window.get()).c_str());
    std::printf("server  : %s\n", server ? ("X server pid " + std::to_string(*server)).c_str()
                                         : "X server not found (no server figures)");
    if (SCREEN_WIDTH != 1440 || SCREEN_HEIGHT != 900) {
      std::printf("note    : the screen is not 1440 x 900; a 1920x1080 display gives that size\n");
    }
    std::fflush(stdout);

    std::vector<StateFigures> all;
    const auto take = [&](const std::string& name) {
      expect_state(g, *state_from_name(name));
      if (!wanted(name)) return;
      std::fprintf(stderr, "measuring %s ...\n", name.c_str());
      all.push_back(measure(g, name, options.frames, server));
    };

    expect_state(g, GameState::Menu);
    take("menu");

    press(g, SDLK_i);
    take("license");
    press(g, SDLK_ESCAPE);
    expect_state(g, GameState::Menu);

    press(g, SDLK_SPACE);
    take("playing");

    // Right after an answer the toast is up; the update step is not run while
    // measuring, so it stays up.
    press(g, SDLK_SPACE);
    take("feedback");
    finish_feedback(g);

    for (int i = 1; i < TRIALS_PER_LEVEL; ++i) answer(g);
    take("level_complete");

    g.start_level(TOTAL_LEVELS - 1);
    for (int i = 0; i < TRIALS_PER_LEVEL; ++i) answer(g);
    take("game_complete");

    print_table(all, options.frames, server.has_value());
    std::printf("\nload after: %s\n", load_average().c_str());

    game.reset();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_draw: %s\n", e.what());
    return 1;
  }
}
