// The browser entry where there is no browser (the desktop and the tests):
// it does nothing, so that the library links the same everywhere
// (tests/link_check.cpp). See web_main.h.
#include "web_main.h"

namespace mirel {

void run_web() {}

}  // namespace mirel
