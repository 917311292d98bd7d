// The browser build's renderer: the page draws the texts (web_renderer.h).
#include "ui.h"
#include "web_renderer.h"

namespace mirel {

std::unique_ptr<UIRenderer> make_screen_renderer(ChoiceGame& game) { return make_page_renderer(game); }

}  // namespace mirel
