// The values behind test_paths.h, from the build (tests/CMakeLists.txt).
// A path that one build does not have (the session driver on Windows, the
// font fixtures on Linux) is empty there; no test of that build uses it.
#include "test_paths.h"

#ifndef MIREL_PATH_SESSION_DRIVER
#define MIREL_PATH_SESSION_DRIVER ""
#endif
#ifndef MIREL_PATH_FONT_FIXTURE_DIR
#define MIREL_PATH_FONT_FIXTURE_DIR ""
#endif

namespace mirel::test_paths {

const char* const test_binary_dir = MIREL_PATH_TEST_BINARY_DIR;
const char* const game_executable = MIREL_PATH_GAME_EXECUTABLE;
const char* const host_root = MIREL_PATH_HOST_ROOT;
const char* const source_game_dir = MIREL_PATH_SOURCE_GAME_DIR;
const char* const source_shared_dir = MIREL_PATH_SOURCE_SHARED_DIR;
const char* const session_driver = MIREL_PATH_SESSION_DRIVER;
const char* const cmake_command = MIREL_PATH_CMAKE_COMMAND;
const char* const build_dir = MIREL_PATH_BUILD_DIR;
const char* const font_fixture_dir = MIREL_PATH_FONT_FIXTURE_DIR;

}  // namespace mirel::test_paths
