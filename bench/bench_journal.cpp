// bench_journal: what the journal of the open game costs per answer.
//
// After every answer the session logger replaces its journal: a temporary
// file is made, locked, written, synced (fsync), renamed over the journal,
// and the folder is synced. The two syncs wait for the disk, so the figure
// depends on the disk the session folder lives on, not on the CPU. The
// program runs the real SessionLogger in a folder on that disk and times,
// per answer:
//
//   count    increment + set_metric, what an answer cost before the journal
//   answer   the same plus note_answer(), i.e. the journal write
//
// and per finished game the finish() that appends the row (journal, append
// under the file's lock, sync, journal removed). It prints the wall-clock
// time (what the game's frame waits for) and the CPU time of this thread.
//
// Usage: bench_journal [--dir FOLDER] [--answers N] [--games N]
//   FOLDER defaults to a new folder in the current directory: run it where
//   the session folder would be (an installed game keeps it under
//   ~/.local/share). The folder is removed at the end.

#include "shared_session_logger.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown CPU";
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

std::string file_system_of(const fs::path& dir) {
  struct statfs st {};
  if (::statfs(dir.c_str(), &st) != 0) return "unknown";
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x01021994: return "tmpfs (memory: syncs cost nothing)";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(st.f_type));
      return text;
    }
  }
}

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Samples {
  std::vector<double> wall, cpu;
  void time(const std::function<void()>& work) {
    const double w0 = wall_ms(), c0 = thread_cpu_ms();
    work();
    cpu.push_back(thread_cpu_ms() - c0);
    wall.push_back(wall_ms() - w0);
  }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void print_row(const char* name, const Samples& s) {
  std::printf("%-8s %6zu  %9.3f %9.3f %9.3f %9.3f   %9.3f %9.3f\n", name, s.wall.size(), percentile(s.wall, 0.5),
              percentile(s.wall, 0.9), percentile(s.wall, 0.99), percentile(s.wall, 1.0), percentile(s.cpu, 0.5),
              percentile(s.cpu, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir;
  int answers = 300;
  int games = 30;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--answers" && i + 1 < argc) {
      answers = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--games" && i + 1 < argc) {
      games = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: bench_journal [--dir FOLDER] [--answers N] [--games N]\n");
      return 2;
    }
  }
  if (dir.empty()) dir = fs::current_path() / ("bench-journal-" + std::to_string(::getpid()));
  const fs::path folder = dir / "session_logs";
  fs::create_directories(folder);

  std::printf("machine : %ld cores online, %s\n", sysconf(_SC_NPROCESSORS_ONLN), cpu_model().c_str());
  std::printf("load    : %s (1/5/15 min)\n", load_average().c_str());
  std::printf("folder  : %s (%s)\n\n", folder.c_str(), file_system_of(folder).c_str());

  Samples count, answer, finish;
  {
    mirel::SessionLogger logger("orvel_52_series_reasoning", folder);
    // Answers without the journal write: the cost an answer had before.
    logger.start();
    for (int i = 0; i < answers; ++i) {
      count.time([&] {
        logger.increment("correct_actions");
        logger.set_metric("score", i + 1);
      });
    }
    // Answers as the game gives them now.
    for (int i = 0; i < answers; ++i) {
      answer.time([&] {
        logger.increment("correct_actions");
        logger.set_metric("score", i + 1);
        logger.note_answer();
      });
    }
    logger.finish("stopped");
    // Whole games of a few answers each, timing the finish.
    for (int g = 0; g < games; ++g) {
      logger.start();
      for (int i = 0; i < 3; ++i) {
        logger.increment("wrong_actions");
        logger.note_answer();
      }
      finish.time([&] { logger.finish("completed"); });
    }
    if (!logger.pending_rows().empty()) std::printf("warning: rows not written: %s\n", logger.last_error().c_str());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);

  std::printf("per call   count  wall ms:  median       p90       p99       max   cpu ms: median       p99\n");
  print_row("count", count);
  print_row("answer", answer);
  print_row("finish", finish);
  std::printf("\nThe journal adds %.3f ms (median wall time) to each answer; a frame lasts 16.7 ms.\n",
              percentile(answer.wall, 0.5) - percentile(count.wall, 0.5));
  return 0;
}
