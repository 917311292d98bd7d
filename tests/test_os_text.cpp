// UTF-8 at the operating system's edges: Hangul paths and environment values
// survive the trip through the platform's own calls. On Windows a narrow
// (ANSI code page) call anywhere on this road turns Hangul into '?'; the
// Wine pass runs this program under a Korean and a C locale.
#include "os_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace mirel {
namespace {

namespace fs = std::filesystem;

// Sets (or, with none, removes) a variable through the platform's own wide
// or narrow call, independently of the code under test.
void set_environment(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
  const auto wide = [](const std::string& text) {
    std::wstring out(static_cast<std::size_t>(
                         MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0)),
                     L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                        static_cast<int>(out.size()));
    return out;
  };
  ASSERT_TRUE(SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr) || !value);
#else
  if (value) {
    ASSERT_EQ(setenv(name, value->c_str(), 1), 0);
  } else {
    unsetenv(name);
  }
#endif
}

TEST(EnvironmentUtf8, ReadsValuesAsTheyWereSet) {
  const std::optional<std::string> cases[] = {
      std::string("C:\\Users\\홍길동\\AppData\\Roaming"), std::string("plain ascii"),
      std::string("모라벨 — 규칙 찾기 ①"),  // outside every ANSI code page at once
      std::string(300, 'x') + "끝",         // longer than a first guess at the size
  };
  for (const auto& value : cases) {
    SCOPED_TRACE(*value);
    set_environment("MIREL_OS_TEXT_TEST", value);
    EXPECT_EQ(environment_utf8("MIREL_OS_TEXT_TEST"), value);
  }
  set_environment("MIREL_OS_TEXT_TEST", std::nullopt);
  EXPECT_EQ(environment_utf8("MIREL_OS_TEXT_TEST"), std::nullopt);
}

TEST(EnvironmentUtf8, AnEmptyValueIsSetNotMissing) {
  set_environment("MIREL_OS_TEXT_TEST", std::string());
  EXPECT_EQ(environment_utf8("MIREL_OS_TEXT_TEST"), std::string());
  set_environment("MIREL_OS_TEXT_TEST", std::nullopt);
}

// A Hangul folder and file made through path_from_utf8, written and listed
// through std::filesystem, and named back by utf8_of.
TEST(PathUtf8, HangulNamesRoundTripThroughTheFileSystem) {
  const fs::path base = fs::path(MIREL_TEST_BINARY_DIR) / "os_text_tmp";
  fs::remove_all(base);
  const std::vector<std::string> names = {"홍길동", "기록 보관함", "모라벨 (2)", "ascii"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path folder = base / path_from_utf8(name);
    fs::create_directories(folder);
    const fs::path file = folder / path_from_utf8(name + ".csv");
    std::ofstream(file, std::ios::binary) << name;
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(utf8_of(file.filename()), name + ".csv");

    std::vector<std::string> listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      listed.push_back(utf8_of(entry.path().filename()));
    EXPECT_EQ(listed, std::vector<std::string>{name + ".csv"});
    EXPECT_EQ(path_from_utf8(utf8_of(file)), file);
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace mirel
