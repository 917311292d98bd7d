// The real desktop executable under the dummy video driver: it prints its
// banner, runs, and ends with status 0 when terminated.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child start_game() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(MIREL_GAME_EXECUTABLE, MIREL_GAME_EXECUTABLE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Reads until `lines` line feeds arrived or the pipe closed.
std::string read_lines(int fd, int lines) {
  std::string text;
  char c;
  while (lines > 0 && read(fd, &c, 1) == 1) {
    text += c;
    if (c == '\n') --lines;
  }
  return text;
}

TEST(DesktopExecutable, BannerThenExitZeroOnSigterm) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    Child child = start_game();
    ASSERT_GT(child.pid, 0);
    const std::string banner = read_lines(child.out, 5);
    const std::string rule(60, '=');
    EXPECT_EQ(banner, rule + "\n모라벨\n늘어선 것들의 규칙을 보고 다음에 올 것을 골라 보세요.\n" + rule +
                          "\n현재 플랫폼: Linux\n");
    // Let the window open and the loop run for a moment.
    usleep(300 * 1000);
    kill(child.pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    close(child.out);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// Without a display SDL would quietly pick its off-screen driver and run a
// game nobody sees; the program says so and ends instead.
TEST(DesktopExecutable, WithoutADisplayItSaysSoAndExitsOne) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], STDERR_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    close(err[0]);
    close(err[1]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(MIREL_GAME_EXECUTABLE, MIREL_GAME_EXECUTABLE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // One line of ours, the last (client libraries may have complained first).
  const std::size_t line = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
  const std::string last = text.substr(line == std::string::npos ? 0 : line + 1);
  EXPECT_EQ(last.rfind("no display found: ", 0), 0u) << text;
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << text;
}

}  // namespace
