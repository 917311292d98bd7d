// bench_records: what "나의 기록" costs with a long history.
//
// It writes a session file of 100,000 games (one every two hours up to
// now, a stopped one now and then, a few broken lines) and times:
//
//   read      read_session_history: the file read and parsed, sorted
//   summary   summarize_history over all games
//   view      make_records_view: the summary lines and the chart's bars
//   report    report_html (the last 90 days' games in its table)
//   json      records_json: what the browser page gets from the same text
//   open      R on the menu of a real game up to its first picture: the
//             file read, the figures computed, the screen drawn and
//             presented (the first time, with nothing cached yet, and again)
//   idle      a frame on the records screen while nothing changes
//
// Figures are the CPU time of this thread and the wall-clock time, median
// and slowest of the runs. Run it on an X display (xvfb-run) for a real
// present; with SDL_VIDEODRIVER=dummy the present costs nothing.
//
// Usage: bench_records [--rows N] [--runs N]

#include "bench_support.h"
#include "constants.h"
#include "game.h"
#include "os_text.h"
#include "records.h"
#include "sdl_runtime.h"
#include "session_history.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace mirel;

namespace {

using bench::thread_cpu_ms;
using bench::wall_ms;

struct Timing {
  std::vector<double> cpu, wall;
  void add(double c, double w) {
    cpu.push_back(c);
    wall.push_back(w);
  }
};

Timing time_runs(int runs, const std::function<void()>& step) {
  Timing t;
  for (int i = 0; i < runs; ++i) {
    const double w0 = wall_ms();
    const double c0 = thread_cpu_ms();
    step();
    t.add(thread_cpu_ms() - c0, wall_ms() - w0);
  }
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double slowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void print(const char* what, const Timing& t) {
  std::printf("%-34s %9.2f %9.2f %9.2f %9.2f\n", what, median(t.cpu), slowest(t.cpu), median(t.wall), slowest(t.wall));
}

// A session file of `rows` games, the last one two hours before `now`.
std::string session_text(int rows, LocalDateTime now) {
  std::string text =
      "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
      "hints_used,restarts,score\r\n";
  text.reserve(static_cast<std::size_t>(rows) * 110);
  for (int i = 0; i < rows; ++i) {
    const LocalDateTime start = now - std::chrono::hours(2 * (rows - i));
    const bool stopped = i % 7 == 3;
    const int right = stopped ? i % 40 : 50 + i % 51;
    const int wrong = stopped ? 3 : 100 - right;
    text += "orvel_52_series_reasoning," + std::string(stopped ? "stopped" : "completed") + "," +
            format_iso_local(start) + "," + format_iso_local(start + std::chrono::minutes(16)) + ",960,ko,0," +
            std::to_string(right) + "," + std::to_string(wrong) + ",0,0," + std::to_string(right) + "\r\n";
    if (i % 25'000 == 0) text += "orvel_52_series_reasoning,completed,broken\r\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int rows = 100'000;
    int runs = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string arg = argv[i];
      if (arg == "--rows")
        rows = std::stoi(argv[i + 1]);
      else if (arg == "--runs")
        runs = std::stoi(argv[i + 1]);
      else
        throw std::invalid_argument("unknown argument " + arg);
    }
    const LocalDateTime now = local_now();
    bench::ScratchDir dir("records");
    const fs::path log_dir = dir.path() / "session_logs";
    fs::create_directories(log_dir);
    const fs::path file = log_dir / "orvel_52_series_reasoning_sessions.csv";
    const std::string text = session_text(rows, now);
    std::ofstream(file, std::ios::binary) << text;

    double load[3] = {};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
      std::fclose(f);
    }
    std::printf("machine : %ld cores online, load %.2f %.2f %.2f\n", sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1],
                load[2]);
    std::printf("history : %d games, %.1f MB\n", rows, static_cast<double>(text.size()) / 1e6);

    const LanguageManager lang;
    SessionHistory history;
    std::printf("\n%-34s %9s %9s %9s %9s\n", "ms per run", "cpu med", "cpu max", "wall med", "wall max");
    print("read (file -> sorted games)",
          time_runs(runs, [&] { history = read_session_history(SESSION_GAME_KEY, file); }));
    std::printf("%-34s %zu games, %zu lines skipped\n", "", history.games.size(), history.skipped_rows);
    print("summary", time_runs(runs, [&] { (void)summarize_history(history, now); }));
    print("view (lines and bars)", time_runs(runs, [&] { (void)make_records_view(history, now, lang); }));
    std::size_t report_size = 0;
    print("report html", time_runs(runs, [&] { report_size = report_html(history, now, lang).size(); }));
    std::size_t json_size = 0;
    print("records_json (browser)",
          time_runs(std::max(1, runs / 4), [&] { json_size = records_json(text, now).size(); }));
    std::printf("%-34s report %.0f kB, json %.0f kB\n", "", static_cast<double>(report_size) / 1e3,
                static_cast<double>(json_size) / 1e3);

    // A real game on this history: R on the menu to the first picture.
    SdlRuntime sdl;
    EngineOptions options;
    options.make_level_manager = [] { return std::make_unique<LevelManager>(RandomEngine(7)); };
    options.log_dir = log_dir;
    options.open_url = [](const std::string&) { return true; };
    auto game = std::make_unique<Game>(std::move(options));
    Game& g = *game;
    // The window at the game's own size, so that the picture is presented
    // 1:1 as on a desktop big enough for it (SDL's dummy desktop is not).
    SDL_SetWindowSize(g.window.get(), SCREEN_WIDTH, SCREEN_HEIGHT);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    g.step_frame();  // the menu's first frame
    std::printf("screen  : %d x %d, SDL video driver %s\n", SCREEN_WIDTH, SCREEN_HEIGHT, SDL_GetCurrentVideoDriver());

    const auto open = [&] {
      bench::push_key(SDLK_r);
      g.step_frame();
      if (g.state != GameState::Records) throw std::runtime_error("R did not open the records screen");
    };
    const auto back = [&] {
      bench::push_key(SDLK_ESCAPE);
      g.step_frame();
    };
    Timing first;
    {
      const double w0 = wall_ms();
      const double c0 = thread_cpu_ms();
      open();
      first.add(thread_cpu_ms() - c0, wall_ms() - w0);
    }
    back();
    print("open: R to first picture, first", first);
    Timing again;
    for (int i = 0; i < runs; ++i) {
      const double w0 = wall_ms();
      const double c0 = thread_cpu_ms();
      open();
      again.add(thread_cpu_ms() - c0, wall_ms() - w0);
      back();
    }
    print("open: R to first picture, again", again);
    open();
    const Timing idle = time_runs(runs * 10, [&] { g.step_frame(); });
    std::printf("%-34s %9.4f %9.4f %9.4f %9.4f  (%s)\n", "idle frame on the records screen", median(idle.cpu),
                slowest(idle.cpu), median(idle.wall), slowest(idle.wall),
                g.frame_unchanged() ? "nothing drawn" : "DRAWN");
    // CPU time: wall-clock time on a shared machine also counts other work.
    std::printf("\nbudget: open under 100 ms of CPU, first and again -> %s\n",
                first.cpu[0] < 100 && median(again.cpu) < 100 ? "within" : "OVER");
    game.reset();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_records: %s\n", e.what());
    return 1;
  }
}
