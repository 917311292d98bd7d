// The test programs' entry: the screen size of the run is set up first, as
// the game's own entry does (under SDL's dummy driver the desktop is
// 1024 x 768, so the game's screen is 1100 x 740), then every test runs.
#include "constants.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  mirel::configure_screen(mirel::get_optimal_screen_size());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
