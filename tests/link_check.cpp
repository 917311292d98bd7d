// A program built from the game library alone, without the desktop entry's
// object file: it links only if everything the library uses is in the
// library itself. The browser build builds it as well; natively every test
// program is such a program.
#include "game.h"
#include "web_main.h"

int main() {
  mirel::print_banner();
  const mirel::BoardLayout layout = mirel::compute_layout(1440, 900, 4, mirel::Game::OPTION_COLUMNS);
  // Referenced, not run: the browser entry must resolve from the library.
  void (*volatile entry)() = &mirel::run_web;
  return layout.option_rects.size() == 4 && entry != nullptr ? 0 : 1;
}
