// What must be known about the platform while compiling. Everything else
// that differs between Linux, macOS, Windows and the browser lives in source
// files of its own, which CMakeLists.txt picks by their name's ending
// (_linux, _macos, _windows, _web, _posix, _unix, _desktop).
#pragma once

namespace mirel {

// The WebAssembly build, run by a page in the browser.
#if defined(__EMSCRIPTEN__)
inline constexpr bool IS_WEB_PLATFORM = true;
#else
inline constexpr bool IS_WEB_PLATFORM = false;
#endif

}  // namespace mirel
