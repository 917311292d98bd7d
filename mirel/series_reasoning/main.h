// Entry points: the console banner and the desktop entry.
#pragma once

namespace mirel {

// Five lines: a rule, the title, the subtitle, a rule, the platform.
void print_banner();

// Runs the desktop game; returns the process exit status, which is 0 on
// every path.
int run_desktop();

}  // namespace mirel
