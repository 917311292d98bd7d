// The interface face with its fall-backs: the shipped font file under the
// resource base, else the system font of the platform's Korean family (found
// through fontconfig, or by reading the font files of the system's font
// folders where there is none), else the face compiled into the program.
#pragma once

#include <SDL_ttf.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mirel {

struct FontDeleter {
  void operator()(TTF_Font* f) const {
    // A font may outlive TTF_Quit in tests that shut SDL down early; closing
    // it then would touch a freed FreeType library.
    if (TTF_WasInit()) TTF_CloseFont(f);
  }
};
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;

// "malgungothic", "applegothic" or "notosanscjkkr".
std::string get_font_name();

extern const std::filesystem::path FONT_RELATIVE_PATH;  // assets/fonts/malgun.ttf
// The first font candidate under the resource base that exists, if any.
std::optional<std::filesystem::path> get_font_path();

// A system font file whose family name, without spaces and lower-cased,
// equals `name` (with its face index inside a collection), if installed.
struct SystemFontFile {
  std::filesystem::path path;
  int face_index = 0;
};
std::optional<SystemFontFile> find_system_font(const std::string& name);
// The folders searched for system fonts where there is no fontconfig: on
// Windows the system font folder, then the user's own
// (%LOCALAPPDATA%\Microsoft\Windows\Fonts); empty with fontconfig.
std::vector<std::filesystem::path> system_font_directories();
// The same search by opening every font file (.ttf, .ttc, .otf) directly in
// `directories` (not recursively); used where there is no fontconfig.
std::optional<SystemFontFile> _find_font_in_directories(const std::string& name,
                                                        const std::vector<std::filesystem::path>& directories);

// Starts SDL_ttf unless it is running (a failure throws std::runtime_error
// with its reason), to stop with the SdlRuntime. Font loading calls it, so
// that a font never fails for want of the library (tools and tests load
// fonts without a game).
void ensure_font_library();

// The font compiled into the program; it covers every text the game shows.
std::span<const unsigned char> default_font_data();
FontPtr open_default_font(int size);

// The UI font at `size`: the shipped file, else the system font, else the
// compiled-in default. Never fails for lack of a font file.
FontPtr load_ui_font(int size);
// The fall-back chain of load_ui_font with its inputs given: `font_file`
// (if any), else the system font `system_font_name`, else the default font.
FontPtr _load_ui_font_from(const std::optional<std::filesystem::path>& font_file, const std::string& system_font_name,
                           int size);

}  // namespace mirel
