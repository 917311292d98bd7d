// The browser entry: banner, game, the browser's bindings, and the browser's
// frame loop, which sleeps while nothing can change and wakes for every input
// and page action. It returns at once; the frames follow from the browser's
// event loop. Outside the browser build it does nothing (web_main_none.cpp).
#pragma once

namespace mirel {

void run_web();

}  // namespace mirel
