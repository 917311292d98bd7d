// The interface face with its fall-backs: the shipped font file under the
// resource base, else the system font of the platform's Korean family (found
// through fontconfig, or by reading the font files of the system's font
// folders where there is none), else the face compiled into the program.
//
// fonts.cpp holds what every platform does alike; each platform's search
// for its system fonts is in fonts_linux.cpp (fontconfig), fonts_macos.cpp
// and fonts_windows.cpp (font folders), and the font files mapped into
// memory on Linux and macOS in fonts_unix.cpp. The browser build has no
// fonts: its page draws the texts.
#pragma once

#include <SDL_ttf.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
// The platform's search behind find_system_font, for a family name already
// without spaces and lower-cased (and not empty).
std::optional<SystemFontFile> _find_system_family(const std::string& wanted);
// The folders searched for system fonts where there is no fontconfig: on
// Windows the system font folder, then the user's own
// (%LOCALAPPDATA%\Microsoft\Windows\Fonts); on macOS the system's, the
// computer's and the user's Fonts folders; empty with fontconfig and in the
// browser.
std::vector<std::filesystem::path> system_font_directories();
// The same search by opening every font file (.ttf, .ttc, .otf) directly in
// `directories` (not recursively); used where there is no fontconfig.
std::optional<SystemFontFile> _find_font_in_directories(const std::string& name,
                                                        const std::vector<std::filesystem::path>& directories);

// Family names are compared without spaces and in lower case, so that
// "Noto Sans CJK KR" matches "notosanscjkkr".
std::string _normalise_family(std::string_view family);

// Among several faces of the wanted family the bold upright one is taken:
// the heavier strokes read better for older eyes. Each search gives a face
// a rank (lower is better); ties go to the smaller (path, index) so the
// choice does not depend on the order in which the fonts were listed.
class FaceChoice {
 public:
  void consider(int rank, std::filesystem::path path, int index);
  const std::optional<SystemFontFile>& best() const { return best_; }

 private:
  int rank_ = INT_MAX;
  std::optional<SystemFontFile> best_;
};

// A font file's bytes mapped into memory once for the whole run, where the
// platform maps files (Linux and macOS); none elsewhere or when the file
// cannot be mapped. FreeType reads glyphs that miss SDL_ttf's cache from its
// source; from a mapping that is a memory access instead of a seek and a
// read on the file.
std::optional<std::span<const unsigned char>> _mapped_font_file(const std::filesystem::path& path);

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
