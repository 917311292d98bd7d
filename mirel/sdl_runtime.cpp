/*
 * Starts and stops SDL for the lifetime of one object, and refuses to go on when SDL chose a
 * driver that shows nothing without being asked to. Libraries built on SDL register stop functions
 * in a process-wide list, which the destructor empties before it quits SDL. The desktop size query
 * stands apart and leaves video as it found it, running or not.
 */
#include "sdl_runtime.h"

#include "os_text.h"

#include <SDL.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace mirel {

namespace {

// Matches whole items, ignoring case. The length check comes first because a prefix comparison
// alone would accept "dummy2" for "dummy".
bool driver_listed(std::string_view list, std::string_view driver) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (item.size() == driver.size() && SDL_strncasecmp(item.data(), driver.data(), driver.size()) == 0) {
      return true;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> missing_display_reason(const char* chosen_driver, const char* requested) {
  if (chosen_driver == nullptr) return "SDL has no video driver";
  const std::string_view chosen(chosen_driver);
  if (chosen != "offscreen" && chosen != "dummy") return std::nullopt;
  if (requested != nullptr && driver_listed(requested, chosen)) return std::nullopt;
  return "SDL fell back to its \"" + std::string(chosen) + "\" video driver (is DISPLAY or WAYLAND_DISPLAY set?)";
}

SdlRuntime::SdlRuntime() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    // The message is copied before SDL_Quit, since SDL owns the text behind SDL_GetError. A
    // constructor that throws gets no destructor call, so both failure paths here quit SDL
    // themselves.
    const std::string reason = std::string("SDL could not start: ") + SDL_GetError();
    SDL_Quit();
    throw std::runtime_error(reason);
  }
  const std::optional<std::string> requested = environment_utf8("SDL_VIDEODRIVER");
  if (auto reason = missing_display_reason(SDL_GetCurrentVideoDriver(), requested ? requested->c_str() : nullptr)) {
    SDL_Quit();
    throw NoDisplayError(*reason);
  }
  for (Uint32 optional :
       {SDL_INIT_AUDIO, SDL_INIT_JOYSTICK, SDL_INIT_HAPTIC, SDL_INIT_GAMECONTROLLER, SDL_INIT_SENSOR}) {
    // Started one at a time with the result ignored, so one that fails does not hold back the
    // rest.
    SDL_InitSubSystem(optional);
  }
  // The game takes no typed text; SDL would otherwise start an input method's
  // composition on some systems and swallow letter keys into it.
  SDL_StopTextInput();
}

namespace {

// Built on first use, so a hook can be registered even during static initialisation.
std::vector<void (*)()>& quit_hooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

}  // namespace

void at_sdl_quit(void (*stop)()) { quit_hooks().push_back(stop); }

SdlRuntime::~SdlRuntime() {
  std::vector<void (*)()> hooks;
  // The list is emptied before the hooks run: each registration runs once, and one made by a hook
  // waits for the next SdlRuntime. Reverse order stops the latest library first.
  hooks.swap(quit_hooks());
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
  SDL_Quit();
}

std::optional<DesktopSize> probe_desktop_size() {
  const bool started_here = SDL_WasInit(SDL_INIT_VIDEO) == 0;
  if (started_here && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::nullopt;
  std::optional<DesktopSize> size;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) size = DesktopSize{mode.w, mode.h};
  if (started_here) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return size;
}

}  // namespace mirel
