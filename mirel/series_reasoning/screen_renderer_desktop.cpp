// The desktop builds' renderer: every screen drawn with the interface face
// (desktop_ui.h).
#include "choice_engine.h"
#include "desktop_ui.h"

namespace mirel {

std::unique_ptr<UIRenderer> make_screen_renderer(ChoiceGame& game) {
  return std::make_unique<DesktopRenderer>(game.screen, game.language_manager);
}

DesktopRenderer& desktop_renderer(ChoiceGame& game) { return dynamic_cast<DesktopRenderer&>(*game.ui_renderer); }

}  // namespace mirel
