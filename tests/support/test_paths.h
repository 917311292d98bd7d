// Where this build's files are, for the tests: the build tree, the game's
// sources, the desktop program and the helpers some tests start.
//
// The test sources name them through the macros MIREL_TEST_BINARY_DIR,
// MIREL_GAME_EXECUTABLE, MIREL_SOURCE_GAME_DIR and so on, which the build
// defines as the names below (tests/CMakeLists.txt). Their values, which hold
// the clone's own absolute paths, are compiled into test_paths.cpp alone:
// every other test source then compiles the same in any clone, and the
// compiler cache hands a second clone the first one's objects.
#pragma once

namespace mirel::test_paths {

extern const char* const test_binary_dir;
extern const char* const game_executable;
extern const char* const host_root;
extern const char* const source_game_dir;
extern const char* const source_shared_dir;
// Only in the builds that have them (see test_paths.cpp).
extern const char* const session_driver;
extern const char* const cmake_command;
extern const char* const build_dir;
extern const char* const font_fixture_dir;

}  // namespace mirel::test_paths
