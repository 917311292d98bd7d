#include "platform_utils.h"

#include "constants.h"
#include "os_text.h"
#include "sdl_runtime.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <cstdlib>
#include <system_error>
#include <tuple>
#include <utility>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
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

#if defined(MIREL_HAVE_FONTCONFIG) && defined(__SANITIZE_ADDRESS__)
// fontconfig 2.14 loses a few hundred bytes while it parses its configuration
// files on first use, and SDL's D-Bus connection leaves one libdbus block at
// exit; those leaks are the libraries' own, not this program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif


namespace mirel {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Platform name and start-up adjustments

std::string get_platform() {
#if defined(__EMSCRIPTEN__)
  return "Emscripten";
#elif defined(_WIN32)
  return "Windows";
#elif defined(__APPLE__)
  return "macOS";
#elif defined(__linux__)
  return "Linux";
#else
  return SDL_GetPlatform();
#endif
}

bool is_windows() {
#if defined(_WIN32) && !defined(__EMSCRIPTEN__)
  return true;
#else
  return false;
#endif
}

bool is_macos() {
#if defined(__APPLE__) && !defined(__EMSCRIPTEN__)
  return true;
#else
  return false;
#endif
}

bool is_linux() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  return true;
#else
  return false;
#endif
}

#if defined(_WIN32)
bool _declare_dpi_aware(const wchar_t* library) {
  // Looked up at run time: the call does not exist on every Windows version,
  // and the game must start either way.
  HMODULE module = LoadLibraryW(library);
  if (!module) return false;
  using SetProcessDpiAwareFn = BOOL(WINAPI*)();
  FARPROC proc = GetProcAddress(module, "SetProcessDPIAware");
  const bool declared = proc && reinterpret_cast<SetProcessDpiAwareFn>(reinterpret_cast<void*>(proc))() != FALSE;
  FreeLibrary(module);
  return declared;
}
#endif

void setup_platform_environment() {
#if defined(_WIN32)
  _declare_dpi_aware(L"user32.dll");  // a failure changes nothing
#elif defined(__linux__) && !defined(__EMSCRIPTEN__)
  // Only a default: a value the user set, even an empty one, stays.
  setenv("SDL_AUDIODRIVER", "pulseaudio", /*overwrite=*/0);
#endif
}

void use_utf8_console() {
#if defined(_WIN32)
  // Only a console decodes what is written with its output code page; a
  // file or pipe takes the UTF-8 bytes as they are.
  const auto is_console = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
  };
  if (!is_console(STD_OUTPUT_HANDLE) && !is_console(STD_ERROR_HANDLE)) return;
  // The code page belongs to the console, which outlives the program: the
  // one it had is put back at exit.
  static UINT previous = 0;
  previous = GetConsoleOutputCP();
  if (previous == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit([] { SetConsoleOutputCP(previous); });
  }
#endif
}

std::string get_font_name() {
  if (is_windows()) return "malgungothic";
  if (is_macos()) return "applegothic";
  return "notosanscjkkr";
}

// ---------------------------------------------------------------------------
// Resources

std::optional<fs::path> _installed_resource_base(const fs::path& executable_dir) {
#if defined(_WIN32)
  // A Windows copy, installed or unzipped, keeps its resources beside the
  // executable (named without the trailing separator SDL reports).
  fs::path data_dir = executable_dir.lexically_normal();
  if (!data_dir.has_filename() && data_dir.has_relative_path()) data_dir = data_dir.parent_path();
#else
  const fs::path data_dir = ((executable_dir / "..").lexically_normal() / MIREL_INSTALL_DATA_SUBDIR).lexically_normal();
#endif
  std::error_code ec;
  if (fs::is_directory(data_dir / "assets", ec)) return data_dir;
  return std::nullopt;
}

namespace {

#if !defined(__EMSCRIPTEN__)
std::optional<fs::path> installed_base_of_running_program() {
  char* base = SDL_GetBasePath();
  if (!base) return std::nullopt;
  const fs::path executable_dir = path_from_utf8(base);
  SDL_free(base);
  return _installed_resource_base(executable_dir);
}
#endif

}  // namespace

bool is_installed_copy() {
#if defined(__EMSCRIPTEN__)
  return false;
#else
  return installed_base_of_running_program().has_value();
#endif
}

namespace {
std::optional<fs::path>& resource_base_override() {
  static std::optional<fs::path> base;
  return base;
}
}  // namespace

void set_resource_base_override(std::optional<fs::path> base) { resource_base_override() = std::move(base); }

fs::path resource_base() {
  if (const std::optional<fs::path>& forced = resource_base_override()) return *forced;
#if defined(__EMSCRIPTEN__)
  // The browser build packs the resources at the root of its virtual file
  // system, so they are found at /assets/...
  return fs::path("/");
#else
  if (auto installed = installed_base_of_running_program()) return *installed;
  return fs::path(MIREL_SOURCE_GAME_DIR);
#endif
}

fs::path get_resource_path(const fs::path& relative_path) { return resource_base() / relative_path; }

std::filesystem::path default_log_dir() {
#if defined(__EMSCRIPTEN__)
  // A folder the page mounts on persistent browser storage.
  return "/persistent/session_logs";
#else
  if (is_installed_copy()) {
    // Never the installation: with no per-user data folder (SDL finds none
    // when neither XDG_DATA_HOME nor HOME is set) there is no folder, and
    // the rows wait in memory and are reported at exit.
    if (char* pref = SDL_GetPrefPath("mirel", "series_reasoning")) {
      std::filesystem::path dir(reinterpret_cast<const char8_t*>(pref));
      SDL_free(pref);
      return dir / "session_logs";
    }
    return {};
  }
#ifdef MIREL_SOURCE_SHARED_DIR
  // A build-tree run keeps them beside the shared components. A lone
  // executable copied away from its build tree (and from any installation)
  // has no such folder and uses the per-user data folder.
  const std::filesystem::path shared_dir(MIREL_SOURCE_SHARED_DIR);
  std::error_code ec;
  if (std::filesystem::is_directory(shared_dir, ec)) return shared_dir / "session_logs";
  if (char* pref = SDL_GetPrefPath("mirel", "series_reasoning")) {
    const std::filesystem::path dir = path_from_utf8(pref);
    SDL_free(pref);
    return dir / "session_logs";
  }
  return {};
#else
  return std::filesystem::path("session_logs");
#endif
#endif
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

// ---------------------------------------------------------------------------
// Pointer positions

namespace {

// Until the browser entry installs the page's reader there is no page.
std::optional<CanvasMetrics> no_canvas_metrics() { return std::nullopt; }

CanvasMetricsReader& canvas_metrics_reader() {
  static CanvasMetricsReader reader = no_canvas_metrics;
  return reader;
}

int scale_fraction(double fraction, int extent) {
  return static_cast<int>(_clamp(fraction, 0.0, 1.0) * extent);  // truncates toward zero
}

}  // namespace

void set_canvas_metrics_reader(CanvasMetricsReader reader) {
  canvas_metrics_reader() = reader ? std::move(reader) : CanvasMetricsReader(no_canvas_metrics);
}

std::optional<CanvasMetrics> _get_web_canvas_metrics() { return canvas_metrics_reader()(); }

double _clamp(double value, double minimum, double maximum) { return std::max(minimum, std::min(maximum, value)); }

std::optional<Point> _map_web_client_to_screen(SurfaceSize screen, double client_x, double client_y) {
  const std::optional<CanvasMetrics> metrics = _get_web_canvas_metrics();
  if (!metrics) return std::nullopt;
  const auto& m = *metrics;
  if (!m.width || !m.height || *m.width == 0 || *m.height == 0) return std::nullopt;
  // The page always sends left/top with width/height; without them the
  // canvas position is unknown and the press is not mapped this way.
  if (!m.left || !m.top) return std::nullopt;
  const double rel_x = (client_x - *m.left) / *m.width;
  const double rel_y = (client_y - *m.top) / *m.height;
  return Point{scale_fraction(rel_x, screen.width), scale_fraction(rel_y, screen.height)};
}

PictureFit fit_picture(SurfaceSize picture, SurfaceSize window) {
  if (window.width == picture.width && window.height == picture.height) {
    return {0, 0, picture.width, picture.height, true};
  }
  if (picture.width <= 0 || picture.height <= 0 || window.width <= 0 || window.height <= 0) {
    return {0, 0, 0, 0, false};
  }
  const double scale =
      std::min(static_cast<double>(window.width) / picture.width, static_cast<double>(window.height) / picture.height);
  const int w = std::clamp(static_cast<int>(picture.width * scale), 1, window.width);
  const int h = std::clamp(static_cast<int>(picture.height * scale), 1, window.height);
  return {floor_div(window.width - w, 2), floor_div(window.height - h, 2), w, h, false};
}

std::optional<Point> window_to_picture(Point pos, const PictureFit& fit, SurfaceSize picture) {
  if (fit.one_to_one) return pos;
  if (fit.w <= 0 || fit.h <= 0) return std::nullopt;
  if (!Rect{fit.x, fit.y, fit.w, fit.h}.contains(pos)) return std::nullopt;
  const auto map = [](int offset, int shown, int extent) {
    return std::min(extent - 1, static_cast<int>(static_cast<double>(offset) * extent / shown));
  };
  return Point{map(pos.x - fit.x, fit.w, picture.width), map(pos.y - fit.y, fit.h, picture.height)};
}

std::optional<Point> get_touch_pos(const SDL_Event& event, SurfaceSize screen, SurfaceSize window, bool web) {
  const PictureFit fit = web ? PictureFit{0, 0, screen.width, screen.height, true} : fit_picture(screen, window);
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return window_to_picture({event.button.x, event.button.y}, fit, screen);
    case SDL_MOUSEMOTION: return window_to_picture({event.motion.x, event.motion.y}, fit, screen);
    default: break;
  }

  // Finger events carry fractions 0..1 instead of a position.
  const bool is_finger = event.type == SDL_FINGERDOWN || event.type == SDL_FINGERUP || event.type == SDL_FINGERMOTION;
  const double fx = is_finger ? static_cast<double>(event.tfinger.x) : 0.0;
  const double fy = is_finger ? static_cast<double>(event.tfinger.y) : 0.0;

  if (web) {
    if (const std::optional<CanvasMetrics> metrics = _get_web_canvas_metrics()) {
      if (metrics->clientX && metrics->clientY) {
        if (auto pos = _map_web_client_to_screen(screen, *metrics->clientX, *metrics->clientY)) return pos;
      }
      // In the page the finger fractions are of the viewport, not the canvas.
      if (is_finger && metrics->viewportWidth && metrics->viewportHeight && *metrics->viewportWidth != 0 &&
          *metrics->viewportHeight != 0) {
        if (auto pos = _map_web_client_to_screen(screen, fx * *metrics->viewportWidth, fy * *metrics->viewportHeight)) {
          return pos;
        }
      }
    }
    if (is_finger) return Point{scale_fraction(fx, screen.width), scale_fraction(fy, screen.height)};
    return std::nullopt;
  }

  // On the desktop the fractions are of the window, which may be larger or
  // smaller than the picture it shows.
  if (is_finger) {
    return window_to_picture({scale_fraction(fx, window.width), scale_fraction(fy, window.height)}, fit, screen);
  }
  return std::nullopt;
}

std::optional<Point> get_touch_pos(const SDL_Event& event, SurfaceSize screen, bool web) {
  return get_touch_pos(event, screen, screen, web);
}

std::optional<Point> get_touch_pos(const SDL_Event& event, SDL_Surface* screen) {
  const SurfaceSize size = screen ? SurfaceSize{screen->w, screen->h} : SurfaceSize{};
  return get_touch_pos(event, size, IS_WEB_PLATFORM);
}

}  // namespace mirel
