// The test programs' entry: the screen size of the run is set up first, as
// the game's own entry does (under SDL's dummy driver the desktop is
// 1024 x 768, so the game's screen is 1100 x 740), then every test runs.
#include "constants.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Read by LeakSanitizer at exit in the sanitizer build: fontconfig 2.14 loses
// a few hundred bytes while it parses its configuration files on first use
// (the font tests), and SDL's D-Bus connection leaves one libdbus block;
// those leaks are the libraries' own, not the game's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif

int main(int argc, char** argv) {
  mirel::configure_screen(mirel::get_optimal_screen_size());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
