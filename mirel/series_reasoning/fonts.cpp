// The interface face: the shipped font file, else a system font of the
// platform's Korean family, else the face compiled into the program. See
// fonts.h.
#include "fonts.h"

#include "os_text.h"
#include "platform_utils.h"
#include "sdl_runtime.h"

#include <stdexcept>

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#endif

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define MIREL_HAVE_FONTCONFIG 1
#include <fontconfig/fontconfig.h>
#endif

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

namespace {

// Family names are compared without spaces and in lower case, so that
// "Noto Sans CJK KR" matches "notosanscjkkr".
std::string normalise_family(std::string_view family) {
  std::string out;
  for (unsigned char c : family) {
    if (std::isspace(c)) continue;
    out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

// Among several faces of the wanted family the bold upright one is taken:
// the heavier strokes read better for older eyes. Lower rank is better; ties
// go to the smaller (path, index) so the choice does not depend on the order
// in which the fonts were listed.
struct Candidate {
  int rank = INT_MAX;
  SystemFontFile font;
};

void consider(std::optional<Candidate>& best, int rank, fs::path path, int index) {
  if (best) {
    const auto key = std::tie(rank, path, index);
    const auto best_key = std::tie(best->rank, best->font.path, best->font.face_index);
    if (!(key < best_key)) return;
  }
  best = Candidate{rank, SystemFontFile{std::move(path), index}};
}

#if defined(MIREL_HAVE_FONTCONFIG)
std::optional<SystemFontFile> find_with_fontconfig(const std::string& wanted) {
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;

  std::optional<Candidate> best;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    // A face may list its family under several names (one per language).
    bool matches = false;
    FcChar8* family = nullptr;
    for (int n = 0; !matches && FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      matches = normalise_family(reinterpret_cast<const char*>(family)) == wanted;
    }
    FcChar8* file = nullptr;
    if (!matches || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);  // variable fonts give a range: stays regular
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    const int rank = std::abs(weight - FC_WEIGHT_BOLD) + (slant == FC_SLANT_ROMAN ? 0 : 1000);
    consider(best, rank, path_from_utf8(reinterpret_cast<const char*>(file)), index);
  }

  if (fonts) FcFontSetDestroy(fonts);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  if (!best) return std::nullopt;
  return best->font;
}
#endif

#if defined(_WIN32)
// A known folder of the shell (such as FOLDERID_Fonts), or none.
std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<fs::path> result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) result = fs::path(path);
  CoTaskMemFree(path);
  return result;
}
#endif

}  // namespace

std::vector<fs::path> system_font_directories() {
  std::vector<fs::path> dirs;
#if defined(_WIN32)
  // The fonts installed for every user, then those a user installed for
  // themselves (Windows 10 1809 and later keep them in the user's local
  // application data).
  if (auto fonts = known_folder(FOLDERID_Fonts)) {
    dirs.push_back(*fonts);
  } else {
    wchar_t windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH) dirs.push_back(fs::path(windows) / "Fonts");
  }
  if (auto local = known_folder(FOLDERID_LocalAppData)) dirs.push_back(*local / "Microsoft" / "Windows" / "Fonts");
#elif defined(__APPLE__)
  dirs = {"/System/Library/Fonts", "/System/Library/Fonts/Supplemental", "/Library/Fonts"};
  if (auto home = environment_utf8("HOME")) dirs.push_back(path_from_utf8(*home) / "Library" / "Fonts");
#endif
  return dirs;
}

namespace {

bool is_font_file(const fs::path& path) {
  std::string ext = utf8_of(path.extension());
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

// Opens every face of `path` and records those of the wanted family.
void scan_font_file(const fs::path& path, const std::string& wanted, std::optional<Candidate>& best) {
  const std::string file = utf8_of(path);
  FontPtr first(TTF_OpenFontIndex(file.c_str(), 12, 0));
  if (!first) return;
  const long faces = std::clamp(TTF_FontFaces(first.get()), 1L, 64L);
  for (long index = 0; index < faces; ++index) {
    FontPtr face = index == 0 ? std::move(first) : FontPtr(TTF_OpenFontIndex(file.c_str(), 12, index));
    if (!face) continue;
    const char* family = TTF_FontFaceFamilyName(face.get());
    if (!family || normalise_family(family) != wanted) continue;
    const int style = TTF_GetFontStyle(face.get());  // the face's own bold/italic flags
    const int rank = ((style & TTF_STYLE_BOLD) ? 0 : 1) + ((style & TTF_STYLE_ITALIC) ? 2 : 0);
    consider(best, rank, path, static_cast<int>(index));
  }
}

}  // namespace

std::optional<SystemFontFile> _find_font_in_directories(const std::string& name,
                                                        const std::vector<fs::path>& directories) {
  const std::string wanted = normalise_family(name);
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
  auto named_like_family = [&](const fs::path& p) { return normalise_family(utf8_of(p.stem())).starts_with(prefix); };
  for (bool first_pass : {true, false}) {
    std::optional<Candidate> best;
    for (const fs::path& file : files) {
      if (named_like_family(file) == first_pass) scan_font_file(file, wanted, best);
    }
    if (best) return best->font;
  }
  return std::nullopt;
}

std::optional<SystemFontFile> find_system_font(const std::string& name) {
#if defined(MIREL_HAVE_FONTCONFIG)
  const std::string wanted = normalise_family(name);
  if (wanted.empty()) return std::nullopt;
  return find_with_fontconfig(wanted);
#else
  // In the browser build there are no system fonts; the list is empty there.
  const std::vector<fs::path> dirs = system_font_directories();
  if (dirs.empty()) return std::nullopt;
  return _find_font_in_directories(name, dirs);
#endif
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

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// A font file mapped into memory once for the whole run. FreeType reads
// glyphs that miss SDL_ttf's cache from its source; from a mapping that is a
// memory access instead of a seek and a read on the file.
std::optional<std::span<const unsigned char>> mapped_file(const fs::path& path) {
  static std::map<fs::path, std::span<const unsigned char>> mappings;
  if (const auto it = mappings.find(path); it != mappings.end()) return it->second;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  void* data = MAP_FAILED;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (data == MAP_FAILED) return std::nullopt;
  const std::span<const unsigned char> bytes(static_cast<const unsigned char*>(data),
                                             static_cast<std::size_t>(info.st_size));
  mappings.emplace(path, bytes);
  return bytes;
}
#endif

// Opens face `index` of a font file at `size`, from its mapping where there is one.
TTF_Font* open_font_file(const fs::path& path, int size, int index) {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
  if (const auto bytes = mapped_file(path)) {
    if (SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()))) {
      if (TTF_Font* font = TTF_OpenFontIndexRW(rw, /*freesrc=*/1, size, index)) return font;
    }
  }
#endif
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
