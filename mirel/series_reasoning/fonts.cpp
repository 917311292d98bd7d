// The interface face: the shipped font file, else a system font of the
// platform's Korean family, else the face compiled into the program. How a
// platform finds its system fonts is in fonts_<platform>.cpp. See fonts.h.
#include "fonts.h"

#include "os_text.h"
#include "platform_utils.h"
#include "sdl_runtime.h"

#include <stdexcept>

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <tuple>
#include <utility>

namespace mirel {

void ensure_font_library() {
  if (TTF_WasInit() != 0) return;
  if (TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf could not start: ") + TTF_GetError());
  at_sdl_quit([] {
    while (TTF_WasInit() > 0) TTF_Quit();
  });
}

namespace fs = std::filesystem;

std::string get_font_name() {
  if (is_windows()) return "malgungothic";
  if (is_macos()) return "applegothic";
  return "notosanscjkkr";
}

const fs::path FONT_RELATIVE_PATH = fs::path("assets") / "fonts" / "malgun.ttf";

std::optional<fs::path> get_font_path() {
  const fs::path base = resource_base();
  for (const fs::path& candidate : {FONT_RELATIVE_PATH, fs::path("malgun.ttf"), fs::path("NotoSansKR-VF.ttf")}) {
    const fs::path path = base / candidate;
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// System fonts

std::string _normalise_family(std::string_view family) {
  std::string out;
  for (unsigned char c : family) {
    if (std::isspace(c)) continue;
    out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

void FaceChoice::consider(int rank, fs::path path, int index) {
  if (best_) {
    const auto key = std::tie(rank, path, index);
    const auto best_key = std::tie(rank_, best_->path, best_->face_index);
    if (!(key < best_key)) return;
  }
  rank_ = rank;
  best_ = SystemFontFile{std::move(path), index};
}

namespace {

bool is_font_file(const fs::path& path) {
  std::string ext = utf8_of(path.extension());
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

// Opens every face of `path` and records those of the wanted family.
void scan_font_file(const fs::path& path, const std::string& wanted, FaceChoice& choice) {
  const std::string file = utf8_of(path);
  FontPtr first(TTF_OpenFontIndex(file.c_str(), 12, 0));
  if (!first) return;
  const long faces = std::clamp(TTF_FontFaces(first.get()), 1L, 64L);
  for (long index = 0; index < faces; ++index) {
    FontPtr face = index == 0 ? std::move(first) : FontPtr(TTF_OpenFontIndex(file.c_str(), 12, index));
    if (!face) continue;
    const char* family = TTF_FontFaceFamilyName(face.get());
    if (!family || _normalise_family(family) != wanted) continue;
    const int style = TTF_GetFontStyle(face.get());  // the face's own bold/italic flags
    const int rank = ((style & TTF_STYLE_BOLD) ? 0 : 1) + ((style & TTF_STYLE_ITALIC) ? 2 : 0);
    choice.consider(rank, path, static_cast<int>(index));
  }
}

}  // namespace

std::optional<SystemFontFile> _find_font_in_directories(const std::string& name,
                                                        const std::vector<fs::path>& directories) {
  const std::string wanted = _normalise_family(name);
  if (wanted.empty()) return std::nullopt;
  ensure_font_library();

  std::vector<fs::path> files;
  for (const fs::path& dir : directories) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_regular_file(type_ec) && is_font_file(it->path())) files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());

  // Opening every font takes a while on a system with many of them, so the
  // files whose name starts like the family (malgun*.ttf for "malgungothic",
  // AppleGothic.ttf for "applegothic") are tried first.
  const std::string prefix = wanted.substr(0, 4);
  auto named_like_family = [&](const fs::path& p) { return _normalise_family(utf8_of(p.stem())).starts_with(prefix); };
  for (bool first_pass : {true, false}) {
    FaceChoice choice;
    for (const fs::path& file : files) {
      if (named_like_family(file) == first_pass) scan_font_file(file, wanted, choice);
    }
    if (choice.best()) return choice.best();
  }
  return std::nullopt;
}

std::optional<SystemFontFile> find_system_font(const std::string& name) {
  const std::string wanted = _normalise_family(name);
  if (wanted.empty()) return std::nullopt;
  return _find_system_family(wanted);
}

// ---------------------------------------------------------------------------
// Font loading

FontPtr open_default_font(int size) {
  ensure_font_library();
  const std::span<const unsigned char> data = default_font_data();
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (!rw) return nullptr;
  return FontPtr(TTF_OpenFontRW(rw, /*freesrc=*/1, size));
}

namespace {

// Opens face `index` of a font file at `size`, from its mapping where there is one.
TTF_Font* open_font_file(const fs::path& path, int size, int index) {
  if (const auto bytes = _mapped_font_file(path)) {
    if (SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()))) {
      if (TTF_Font* font = TTF_OpenFontIndexRW(rw, /*freesrc=*/1, size, index)) return font;
    }
  }
  return TTF_OpenFontIndex(utf8_of(path).c_str(), size, index);
}

}  // namespace

FontPtr _load_ui_font_from(const std::optional<fs::path>& font_file, const std::string& system_font_name, int size) {
  ensure_font_library();
  if (font_file) {
    if (TTF_Font* font = open_font_file(*font_file, size, 0)) return FontPtr(font);
  }
  if (auto system = find_system_font(system_font_name)) {
    if (TTF_Font* font = open_font_file(system->path, size, system->face_index)) return FontPtr(font);
  }
  return open_default_font(size);
}

FontPtr load_ui_font(int size) { return _load_ui_font_from(get_font_path(), get_font_name(), size); }

}  // namespace mirel
