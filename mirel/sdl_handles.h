// RAII owners for the SDL objects the game keeps: each handle frees its
// object exactly once, and moves but never copies.
#pragma once

#include <SDL.h>

#include <memory>

namespace mirel {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;

// Shared ownership where several holders use one picture (the picture cache
// hands out the same surface to every caller).
using SharedSurface = std::shared_ptr<SDL_Surface>;
inline SharedSurface share_surface(SDL_Surface* s) { return SharedSurface(s, SurfaceDeleter{}); }

}  // namespace mirel
