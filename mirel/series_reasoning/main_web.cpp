// The browser build's entry: it starts the game and returns; the frames
// follow from the browser's event loop (web_main.cpp). The desktop
// program's entry is main_desktop.cpp.
#include "web_main.h"

int main(int, char**) {
  mirel::run_web();
  return 0;
}
