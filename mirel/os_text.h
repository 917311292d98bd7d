// Text at the operating system's edges — file names and environment
// variables — as UTF-8 everywhere in the program. Windows hands the narrow
// (char) calls its ANSI code page, which cannot hold a Korean user name in
// a path, so there every call here is the wide one; elsewhere the bytes pass
// through unchanged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// A path from UTF-8 text (SDL and SDL_ttf take and give file names in UTF-8
// on every platform).
std::filesystem::path path_from_utf8(std::string_view text);
// The path as UTF-8 text, for SDL's file calls and for messages.
std::string utf8_of(const std::filesystem::path& path);

// An environment variable's value in UTF-8, or none when it is not set.
std::optional<std::string> environment_utf8(const char* name);

}  // namespace mirel
