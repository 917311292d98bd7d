// The real desktop executable under the dummy video driver: it prints its
// banner, runs, and ends with status 0 when terminated.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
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

}  // namespace
