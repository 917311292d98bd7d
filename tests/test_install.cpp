// `cmake --install` of this build into a scratch prefix: the installed layout
// (program, resources, menu entry, icons, documentation), and the installed
// program itself, which must read its resources from the prefix and write
// nothing there.
#include "game_harness.h"

#include <gtest/gtest.h>

#include <fstream>

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mirel::testing::read_file;
using mirel::testing::ScratchDir;

const fs::path DATA_DIR = fs::path("share") / "series-reasoning";
const fs::path BINARY = fs::path("bin") / "series_reasoning";
const std::string APP_ID = "series-reasoning";

struct ProcessResult {
  int exit_code = -1;  // -1: did not start or did not exit normally
  std::string output;  // standard output and error together
};

// Runs `argv` (looked up on PATH) with its output collected in `log_file`.
ProcessResult run_process(const std::vector<std::string>& argv, const fs::path& log_file) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int log = open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
      close(log);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  ProcessResult result;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.output = read_file(log_file);
  return result;
}

std::optional<fs::path> find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::istringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / program;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Regular files under `root` (relative paths), leaving out dot files.
std::set<fs::path> files_under(const fs::path& root) {
  std::set<fs::path> files;
  if (!fs::is_directory(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
      files.insert(fs::relative(entry.path(), root));
    }
  }
  return files;
}

// Every entry under `root` with its type, size and modification time.
std::map<fs::path, std::string> snapshot(const fs::path& root) {
  std::map<fs::path, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::ostringstream description;
    description << static_cast<int>(entry.symlink_status().type());
    if (entry.is_regular_file()) {
      description << ' ' << entry.file_size() << ' ' << entry.last_write_time().time_since_epoch().count();
    }
    entries[fs::relative(entry.path(), root)] = description.str();
  }
  return entries;
}

// The key=value lines of the [Desktop Entry] group of a desktop file.
std::map<std::string, std::string> desktop_entry(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  bool in_group = false;
  while (std::getline(lines, line)) {
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (in_group && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// The build installed once per test program into a scratch prefix.
class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchDir>("install");
    prefix_ = scratch_->path() / "prefix";
    install_ = run_process({MIREL_CMAKE_COMMAND, "--install", MIREL_BUILD_DIR, "--prefix", prefix_.string()},
                           scratch_->path() / "install.log");
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  void SetUp() override { ASSERT_EQ(install_.exit_code, 0) << "cmake --install failed:\n" << install_.output; }

  static fs::path scratch() { return scratch_->path(); }
  static const fs::path& prefix() { return prefix_; }

 private:
  static inline std::unique_ptr<ScratchDir> scratch_;
  static inline fs::path prefix_;
  static inline ProcessResult install_;
};

TEST_F(InstalledTree, HoldsTheProgramItsResourcesMenuEntryIconsAndDocumentation) {
  const fs::path data = prefix() / DATA_DIR;
  for (const fs::path& file : {
           BINARY,
           DATA_DIR / "assets" / "fonts" / "malgun.ttf",
           DATA_DIR / "RESEARCH_BASIS.md",
           fs::path("share") / "applications" / (APP_ID + ".desktop"),
           fs::path("share") / "icons" / "hicolor" / "48x48" / "apps" / (APP_ID + ".png"),
           fs::path("share") / "icons" / "hicolor" / "256x256" / "apps" / (APP_ID + ".png"),
           fs::path("share") / "icons" / "hicolor" / "scalable" / "apps" / (APP_ID + ".svg"),
           fs::path("share") / "doc" / "series-reasoning" / "README.md",
           fs::path("share") / "doc" / "series-reasoning" / "docs" / "records.md",
           fs::path("share") / "doc" / "series-reasoning" / "docs" / "architecture.md",
           fs::path("share") / "doc" / "series-reasoning" / "LICENSE-NanumGothic.txt",
           fs::path("share") / "doc" / "series-reasoning" / "LICENSE-NotoSansCJK.txt",
       }) {
    EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
  }
  EXPECT_NE(fs::status(prefix() / BINARY).permissions() & fs::perms::owner_exec, fs::perms::none);
  // The program alone goes to bin: no test or benchmark executables.
  EXPECT_EQ(files_under(prefix() / "bin"), std::set<fs::path>{"series_reasoning"});
  // Pictures are looked up in assets/icons, which must exist even when empty.
  EXPECT_TRUE(fs::is_directory(data / "assets" / "icons"));

  // The resources are the game's own files, every one of them, unchanged.
  const fs::path source_assets = fs::path(MIREL_SOURCE_GAME_DIR) / "assets";
  const std::set<fs::path> sources = files_under(source_assets);
  EXPECT_EQ(files_under(data / "assets"), sources);
  for (const fs::path& file : sources) {
    if (!fs::is_regular_file(data / "assets" / file)) continue;  // reported above
    EXPECT_TRUE(read_file(data / "assets" / file) == read_file(source_assets / file)) << file << " differs";
  }
  EXPECT_EQ(read_file(data / "RESEARCH_BASIS.md"), read_file(fs::path(MIREL_SOURCE_GAME_DIR) / "RESEARCH_BASIS.md"));
}

TEST_F(InstalledTree, MenuEntryStartsTheInstalledProgramWithItsIcon) {
  const fs::path file = prefix() / "share" / "applications" / (APP_ID + ".desktop");
  ASSERT_TRUE(fs::is_regular_file(file));
  const auto keys = desktop_entry(read_file(file));

  const std::map<std::string, std::string> expected = {
      {"Type", "Application"},
      {"Name", "모라벨"},
      {"Name[ko]", "모라벨"},
      {"Exec", "series_reasoning"},
      {"Icon", APP_ID},
      {"Terminal", "false"},
      {"Categories", "Game;Education;LogicGame;"},
  };
  for (const auto& [key, value] : expected) {
    const auto it = keys.find(key);
    ASSERT_NE(it, keys.end()) << "missing " << key;
    EXPECT_EQ(it->second, value) << key;
  }
  // A comment for English and for Korean desktops.
  for (const std::string key : {"Comment", "Comment[ko]"}) {
    EXPECT_FALSE(keys.count(key) == 0 || keys.at(key).empty()) << "missing " << key;
  }
  if (keys.count("Comment[ko]")) {
    // Hangul syllables are three-byte UTF-8 sequences starting with 0xEA to 0xED.
    const std::string& korean = keys.at("Comment[ko]");
    EXPECT_TRUE(std::any_of(korean.begin(), korean.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte >= 0xEA && byte <= 0xED;
    })) << korean;
  }

  // Exec and Icon name what was installed beside the entry.
  EXPECT_TRUE(fs::is_regular_file(prefix() / "bin" / keys.at("Exec")));
  EXPECT_TRUE(
      fs::is_regular_file(prefix() / "share" / "icons" / "hicolor" / "48x48" / "apps" / (keys.at("Icon") + ".png")));
}

TEST_F(InstalledTree, MenuEntryPassesDesktopFileValidate) {
  const auto validator = find_on_path("desktop-file-validate");
  if (!validator) GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
  const ProcessResult result =
      run_process({validator->string(), (prefix() / "share" / "applications" / (APP_ID + ".desktop")).string()},
                  scratch() / "validate.log");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output.find("error:"), std::string::npos) << result.output;
}

TEST_F(InstalledTree, EveryIconIsAPictureOfTheSizeItsFolderNames) {
  const fs::path hicolor = prefix() / "share" / "icons" / "hicolor";
  std::set<int> sizes;
  for (const auto& entry : fs::directory_iterator(hicolor)) {
    const std::string name = entry.path().filename().string();
    int width = 0, height = 0;
    char rest = 0;
    if (std::sscanf(name.c_str(), "%dx%d%c", &width, &height, &rest) != 2) continue;  // "scalable"
    SCOPED_TRACE(name);
    EXPECT_EQ(width, height);
    const fs::path icon = entry.path() / "apps" / (APP_ID + ".png");
    SDL_Surface* picture = IMG_Load(icon.c_str());
    ASSERT_NE(picture, nullptr) << IMG_GetError();
    EXPECT_EQ(picture->w, width);
    EXPECT_EQ(picture->h, height);
    // The tile has rounded corners over a transparent background.
    EXPECT_TRUE(SDL_ISPIXELFORMAT_ALPHA(picture->format->format));
    SDL_FreeSurface(picture);
    sizes.insert(width);
  }
  EXPECT_TRUE(sizes.count(48)) << "no 48x48 icon";
  EXPECT_TRUE(sizes.count(256)) << "no 256x256 icon";
}

// The files process `pid` has open or mapped (fonts are read through a
// mapping, so they appear among the mapped files).
std::vector<fs::path> open_files(pid_t pid) {
  std::vector<fs::path> files;
  std::error_code ec;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  for (const auto& entry : fs::directory_iterator(proc / "fd", ec)) {
    std::error_code link_ec;
    const fs::path target = fs::read_symlink(entry.path(), link_ec);
    if (!link_ec) files.push_back(target);
  }
  std::ifstream maps(proc / "maps");
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.find('/');
    if (slash != std::string::npos) files.emplace_back(line.substr(slash));
  }
  return files;
}

// A started program, killed outright if a test leaves it running.
struct RunningProgram {
  pid_t pid = -1;
  int output = -1;
  ~RunningProgram() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (output >= 0) close(output);
  }
};

TEST_F(InstalledTree, InstalledProgramUsesThePrefixAndWritesOnlyToTheUsersDataFolder) {
  const fs::path executable = prefix() / BINARY;
  ASSERT_TRUE(fs::is_regular_file(executable));
  const fs::path home = scratch() / "home";
  const fs::path user_data = scratch() / "user-data";
  const fs::path work_dir = scratch() / "work";
  for (const fs::path& dir : {home, user_data, work_dir}) fs::create_directories(dir);
  const auto before = snapshot(prefix());

  RunningProgram program;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  program.pid = fork();
  if (program.pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (chdir(work_dir.c_str()) != 0) _exit(126);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", user_data.c_str(), 1);
    execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  program.output = fds[0];
  ASSERT_GT(program.pid, 0);

  // The banner's first line, then wait for the UI font to be opened: it must
  // be the installed copy, not the file in the source tree.
  char c = 0;
  while (read(program.output, &c, 1) == 1 && c != '\n') {
  }
  const fs::path installed_font = fs::weakly_canonical(prefix() / DATA_DIR / "assets" / "fonts" / "malgun.ttf");
  std::vector<fs::path> files;
  bool font_open = false;
  for (int attempt = 0; attempt < 400 && !font_open; ++attempt) {  // gives up after about 8 s
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    files = open_files(program.pid);
    font_open = std::find(files.begin(), files.end(), installed_font) != files.end();
  }
  std::ostringstream listing;
  for (const fs::path& file : files) listing << "\n  " << file;
  EXPECT_TRUE(font_open) << "open files:" << listing.str();
  const std::string source_dir = fs::weakly_canonical(MIREL_SOURCE_GAME_DIR).string();
  for (const fs::path& file : files) EXPECT_NE(file.string().rfind(source_dir, 0), 0u) << file;

  // Let the main loop run a moment, then end it as a session manager would.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(kill(program.pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(program.pid, &status, 0), program.pid);
  program.pid = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Nothing under the prefix was created, changed or removed, and nothing
  // landed in the working directory; the session folder is the per-user one.
  EXPECT_EQ(snapshot(prefix()), before);
  EXPECT_TRUE(fs::is_empty(work_dir));
  EXPECT_TRUE(fs::is_directory(user_data / "mirel" / "series_reasoning"));
}

}  // namespace
