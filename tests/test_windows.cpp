// Windows only: DPI awareness, the font folders and the lookup by family
// name, a user profile whose name is Hangul, the console's code page, and
// the real program's banner on a redirected standard output. The Wine pass
// of scripts/windows.sh runs it in a prefix whose user has a Hangul name
// (and sets MIREL_EXPECT_HANGUL_PROFILE=1 to say so), under a Korean and a
// C locale.
#include "os_text.h"
#include "fonts.h"
#include "platform_utils.h"
#include "shared_session_logger.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace mirel {
namespace {

namespace fs = std::filesystem;

fs::path env_path(const char* name) {
  const std::optional<std::string> value = environment_utf8(name);
  return value ? path_from_utf8(*value) : fs::path();
}

bool has_non_ascii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string family_of(TTF_Font* font) {
  const char* name = font ? TTF_FontFaceFamilyName(font) : nullptr;
  return name ? name : "";
}

std::string style_of(TTF_Font* font) {
  const char* name = font ? TTF_FontFaceStyleName(font) : nullptr;
  return name ? name : "";
}

// ---------------------------------------------------------------------------
// Start-up adjustments

TEST(PlatformSetUp, DeclaresDpiAwarenessAndNothingElse) {
  EXPECT_EQ(get_platform(), "Windows");
  EXPECT_TRUE(is_windows());
  EXPECT_EQ(get_font_name(), "malgungothic");

  // The call is looked up where it lives; where it does not, nothing fails.
  const struct {
    const wchar_t* library;
    bool declared;
  } cases[] = {
      {L"user32.dll", true},
      {L"kernel32.dll", false},  // loads, has no such function
      {L"no-such-library.dll", false},
  };
  for (const auto& c : cases) EXPECT_EQ(_declare_dpi_aware(c.library), c.declared) << std::filesystem::path(c.library);

  SetEnvironmentVariableW(L"SDL_AUDIODRIVER", nullptr);
  setup_platform_environment();
  EXPECT_TRUE(IsProcessDPIAware());
  // The audio-driver default is Linux's.
  EXPECT_EQ(environment_utf8("SDL_AUDIODRIVER"), std::nullopt);
}

// The Wine pass runs this program under more than one locale; this confirms
// that each run had the ANSI code page it was meant to have, so the Hangul
// paths above really went past a code page that cannot hold them.
TEST(Locale, TheRunHasTheAnsiCodePageItWasStartedFor) {
  const std::optional<std::string> expected = environment_utf8("MIREL_EXPECT_ACP");
  if (!expected) GTEST_SKIP() << "MIREL_EXPECT_ACP is not set";
  EXPECT_EQ(std::to_string(GetACP()), *expected);
}

// ---------------------------------------------------------------------------
// Font folders and the lookup by family name

// Copies of "Malgun Gothic" fixtures (a regular and a bold face made from
// the shipped font) put into the system font folder and the user's own,
// under the names Windows gives Malgun Gothic; removed again afterwards.
class WindowsFontFolders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() {
    while (TTF_WasInit()) TTF_Quit();
  }
  void SetUp() override {
    system_dir_ = env_path("WINDIR") / "Fonts";
    user_dir_ = env_path("LOCALAPPDATA") / "Microsoft" / "Windows" / "Fonts";
    ASSERT_FALSE(system_dir_.empty());
    ASSERT_FALSE(user_dir_.empty());
    fs::create_directories(user_dir_);
  }
  void TearDown() override { remove_all_copies(); }

  enum class Face { Regular, Bold };
  fs::path install(Face face, const fs::path& folder) {
    const fs::path source = path_from_utf8(MIREL_FONT_FIXTURE_DIR) /
                            (face == Face::Bold ? "malgun-gothic-Bold.ttf" : "malgun-gothic-Regular.ttf");
    const fs::path target = folder / (face == Face::Bold ? "malgunbd.ttf" : "malgun.ttf");
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    copies_.push_back(target);
    return target;
  }
  void remove_all_copies() {
    for (const fs::path& copy : copies_) {
      std::error_code ec;
      fs::remove(copy, ec);
    }
    copies_.clear();
  }

  fs::path system_dir_, user_dir_;
  std::vector<fs::path> copies_;
};

TEST_F(WindowsFontFolders, TheSystemFolderThenTheUsersOwn) {
  // The same folders as the environment of the logged-in user names.
  EXPECT_EQ(system_font_directories(), (std::vector<fs::path>{system_dir_, user_dir_}));
  if (environment_utf8("MIREL_EXPECT_HANGUL_PROFILE")) {
    EXPECT_TRUE(has_non_ascii(utf8_of(user_dir_))) << utf8_of(user_dir_);
  }
}

TEST_F(WindowsFontFolders, FindsTheFamilyByItsNormalisedName) {
  enum class Where { Nowhere, System, User };
  struct Case {
    const char* name;
    Where regular, bold;
    // Which installed copy is found: the regular, the bold, or none.
    std::optional<Face> found;
  };
  const Case cases[] = {
      // The bold face wins, wherever it is.
      {"malgungothic", Where::System, Where::User, Face::Bold},
      {"malgungothic", Where::User, Where::System, Face::Bold},
      {"Malgun Gothic", Where::System, Where::Nowhere, Face::Regular},
      {"MALGUN GOTHIC", Where::Nowhere, Where::User, Face::Bold},
      {"malgungothic", Where::Nowhere, Where::Nowhere, std::nullopt},
      // Names match wholly, not by their beginning.
      {"malgun", Where::System, Where::User, std::nullopt},
      {"malgungothicsemilight", Where::System, Where::User, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", regular in " << static_cast<int>(c.regular) << ", bold in "
                                      << static_cast<int>(c.bold));
    std::optional<fs::path> regular, bold;
    if (c.regular != Where::Nowhere)
      regular = install(Face::Regular, c.regular == Where::System ? system_dir_ : user_dir_);
    if (c.bold != Where::Nowhere) bold = install(Face::Bold, c.bold == Where::System ? system_dir_ : user_dir_);

    const std::optional<SystemFontFile> found = find_system_font(c.name);
    if (!c.found) {
      EXPECT_EQ(found, std::nullopt) << utf8_of(found ? found->path : fs::path());
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->path, *c.found == Face::Bold ? *bold : *regular) << utf8_of(found->path);
      EXPECT_EQ(found->face_index, 0);
    }
    remove_all_copies();
  }
}

TEST_F(WindowsFontFolders, TheUiFontFallsBackToTheInstalledFamily) {
  install(Face::Regular, system_dir_);
  install(Face::Bold, user_dir_);
  const fs::path broken = user_dir_ / "not-a-font.ttf";
  std::ofstream(broken) << "not a font";
  copies_.push_back(broken);
  for (const std::optional<fs::path>& file : {std::optional<fs::path>(), std::optional<fs::path>(broken)}) {
    FontPtr font = _load_ui_font_from(file, get_font_name(), 32);
    ASSERT_TRUE(font);
    EXPECT_EQ(family_of(font.get()), "Malgun Gothic");
    EXPECT_EQ(style_of(font.get()), "Bold");
  }
}

// ---------------------------------------------------------------------------
// A user whose name is Hangul: every per-user path holds Hangul

class HangulProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = env_path("USERPROFILE");
    ASSERT_FALSE(profile_.empty());
    if (environment_utf8("MIREL_EXPECT_HANGUL_PROFILE")) {
      ASSERT_TRUE(has_non_ascii(utf8_of(profile_))) << "the profile folder is " << utf8_of(profile_);
    }
  }
  fs::path profile_;
};

TEST_F(HangulProfile, SessionRowsGoToThePerUserDataFolder) {
  // The folder a packaged copy keeps its records in.
  char* pref = SDL_GetPrefPath("mirel", "series_reasoning");
  ASSERT_NE(pref, nullptr) << SDL_GetError();
  const fs::path dir = path_from_utf8(pref) / "session_logs";
  SDL_free(pref);
  const fs::path appdata = env_path("APPDATA");
  EXPECT_EQ(dir, appdata / "mirel" / "series_reasoning" / "session_logs");

  const std::string key = "windows_profile_test";
  SessionLogger logger(key, dir);
  logger.start();
  logger.increment("correct_actions", 3);
  logger.set_metric("score", 3);
  logger.finish("completed");
  EXPECT_TRUE(logger.pending_rows().empty()) << logger.last_error();

  // Found again by listing the folder, as a player's file manager would.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(utf8_of(entry.path().filename()));
  EXPECT_NE(std::find(names.begin(), names.end(), key + "_sessions.csv"), names.end());
  const std::string text = read_all(dir / (key + "_sessions.csv"));
  EXPECT_NE(text.find("\r\nwindows_profile_test,completed,"), std::string::npos) << text;
  EXPECT_NE(text.find(",ko,0,3,0,0,0,3\r\n"), std::string::npos) << text;
  fs::remove(dir / (key + "_sessions.csv"));
}

TEST_F(HangulProfile, AnUnzippedCopyInAHangulFolderFindsItsResources) {
  const fs::path copy = profile_ / path_from_utf8("내려받기") / path_from_utf8("모라벨 게임");
  fs::remove_all(copy);
  EXPECT_EQ(_installed_resource_base(copy), std::nullopt);
  fs::create_directories(copy / "assets" / "fonts");
  fs::copy_file(path_from_utf8(MIREL_SOURCE_GAME_DIR) / FONT_RELATIVE_PATH, copy / FONT_RELATIVE_PATH);

  // SDL reports the executable's folder with a trailing separator.
  EXPECT_EQ(_installed_resource_base(copy), copy);
  EXPECT_EQ(_installed_resource_base(path_from_utf8(utf8_of(copy) + "\\")), copy);

  set_resource_base_override(copy);
  EXPECT_EQ(get_font_path(), copy / FONT_RELATIVE_PATH);
  {
    FontPtr font = load_ui_font(30);
    ASSERT_TRUE(font);
    EXPECT_EQ(family_of(font.get()), "NanumGothic");  // the shipped face, read through the Hangul path
  }
  set_resource_base_override(std::nullopt);
  while (TTF_WasInit()) TTF_Quit();
  fs::remove_all(profile_ / path_from_utf8("내려받기"));
}

// ---------------------------------------------------------------------------
// Console output

// Puts the standard handles back as they were.
class StdHandles {
 public:
  StdHandles() : out_(GetStdHandle(STD_OUTPUT_HANDLE)), err_(GetStdHandle(STD_ERROR_HANDLE)) {}
  ~StdHandles() {
    SetStdHandle(STD_OUTPUT_HANDLE, out_);
    SetStdHandle(STD_ERROR_HANDLE, err_);
  }

 private:
  HANDLE out_, err_;
};

TEST(Utf8Console, OnlyAConsoleIsSwitchedToUtf8) {
  StdHandles saved;
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  const fs::path file_path = fs::path(MIREL_TEST_BINARY_DIR) / "console_test.txt";
  const HANDLE file = CreateFileW(file_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);

  struct Case {
    const char* name;
    HANDLE out, err;
    UINT expected;
  };
  const Case cases[] = {
      {"both redirected to a file", file, file, 949},
      {"output on the console", console, file, CP_UTF8},
      {"only errors on the console", file, console, CP_UTF8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetConsoleOutputCP(949));
    SetStdHandle(STD_OUTPUT_HANDLE, c.out);
    SetStdHandle(STD_ERROR_HANDLE, c.err);
    use_utf8_console();
    EXPECT_EQ(GetConsoleOutputCP(), c.expected);
  }
  CloseHandle(file);
  CloseHandle(console);
  FreeConsole();
  fs::remove(file_path);
}

// ---------------------------------------------------------------------------
// The real program

// The subsystem field of a program's PE header.
int subsystem_of(const fs::path& program) {
  std::ifstream in(program, std::ios::binary);
  IMAGE_DOS_HEADER dos{};
  in.read(reinterpret_cast<char*>(&dos), sizeof dos);
  in.seekg(dos.e_lfanew);
  IMAGE_NT_HEADERS64 nt{};
  in.read(reinterpret_cast<char*>(&nt), sizeof nt);
  return in ? nt.OptionalHeader.Subsystem : -1;
}

TEST(DesktopExecutable, IsAGuiProgramWhoseBannerStillReachesARedirectedOutput) {
  const fs::path program = path_from_utf8(MIREL_GAME_EXECUTABLE);
  // No console window opens when a player double-clicks it.
  EXPECT_EQ(subsystem_of(program), IMAGE_SUBSYSTEM_WINDOWS_GUI);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  SetEnvironmentVariableW(L"SDL_VIDEODRIVER", L"dummy");
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + program.wstring() + L"\"";
  ASSERT_TRUE(
      CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
      << GetLastError();
  CloseHandle(write_end);

  std::string text;
  char c;
  DWORD got = 0;
  for (int lines = 0; lines < 5 && ReadFile(read_end, &c, 1, &got, nullptr) && got == 1;) {
    text += c;
    if (c == '\n') ++lines;
  }
  // The program ran on (it waits for a player); its banner is all this needs.
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(read_end);

  // The text-mode standard output of a Windows program ends lines with CR LF.
  const std::string rule(60, '=');
  EXPECT_EQ(text, rule + "\r\n모라벨\r\n늘어선 것들의 규칙을 보고 다음에 올 것을 골라 보세요.\r\n" + rule +
                      "\r\n현재 플랫폼: Windows\r\n");
}

}  // namespace
}  // namespace mirel
