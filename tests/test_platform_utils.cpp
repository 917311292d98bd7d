#include "constants.h"
#include "language.h"
#include "levels.h"
#include "os_text.h"
#include "fonts.h"
#include "platform_utils.h"
#include "utf8.h"

#include <SDL.h>
#include <SDL_ttf.h>
#if defined(__linux__)
#include <fontconfig/fontconfig.h>
#endif
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace mirel {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Pointer positions

SDL_Event finger_press(float x, float y) {
  SDL_Event event{};
  event.type = SDL_FINGERDOWN;
  event.tfinger.x = x;
  event.tfinger.y = y;
  return event;
}

SDL_Event mouse_press(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = x;
  event.button.y = y;
  return event;
}

constexpr SurfaceSize kScreen{1440, 900};

// Installs a fake page for the browser rules and removes it again.
class CanvasMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_canvas_metrics_reader([this]() -> std::optional<CanvasMetrics> {
      ++reads;
      return metrics;
    });
  }
  void TearDown() override { set_canvas_metrics_reader(nullptr); }

  static CanvasMetrics canvas_at(double left, double top, double width, double height) {
    CanvasMetrics m;
    m.left = left;
    m.top = top;
    m.width = width;
    m.height = height;
    return m;
  }

  std::optional<CanvasMetrics> metrics;
  int reads = 0;
};

TEST(TouchPos, DesktopFingerPressScalesClampedFractionsOfTheScreen) {
  struct Case {
    float x, y;
    Point expected;
  };
  const Case cases[] = {
      {0.25f, 0.5f, {360, 450}}, {1.3f, 0.5f, {1440, 450}},  // clamped to 1: one past the last column
      {-0.2f, 0.5f, {0, 450}},   {0.5f, -3.0f, {720, 0}},   {0.999f, 0.999f, {1438, 899}},  // truncated, not rounded
      {1.0f, 1.0f, {1440, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "finger " << c.x << ", " << c.y);
    EXPECT_EQ(get_touch_pos(finger_press(c.x, c.y), kScreen, false), c.expected);
  }
  // The surface overload takes the size from the surface.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, 1100, 740, 32, SDL_PIXELFORMAT_RGBA32));
  ASSERT_TRUE(surface);
  EXPECT_EQ(get_touch_pos(finger_press(0.5f, 0.25f), surface.get()), (Point{550, 185}));
}

TEST(TouchPos, EventsWithoutAPositionGiveNone) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  EXPECT_EQ(get_touch_pos(key, kScreen, false), std::nullopt);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  EXPECT_EQ(get_touch_pos(wheel, kScreen, true), std::nullopt);
}

TEST(TouchPos, DesktopHasNoCanvasMetrics) {
  set_canvas_metrics_reader(nullptr);
  EXPECT_EQ(_get_web_canvas_metrics(), std::nullopt);
  EXPECT_EQ(_map_web_client_to_screen(kScreen, 100, 100), std::nullopt);
  // The browser rules then fall through to the screen fractions.
  EXPECT_EQ(get_touch_pos(finger_press(0.25f, 0.5f), kScreen, true), (Point{360, 450}));
}

TEST_F(CanvasMetricsTest, MousePressIsReturnedUnchangedInBothBuilds) {
  metrics = canvas_at(100, 50, 720, 450);
  metrics->clientX = 460;
  metrics->clientY = 275;
  for (bool web : {false, true}) {
    EXPECT_EQ(get_touch_pos(mouse_press(17, 923), kScreen, web), (Point{17, 923})) << "web " << web;
  }
  EXPECT_EQ(reads, 0) << "a mouse press must not consult the page";
}

TEST_F(CanvasMetricsTest, ClientPositionMapsOntoTheCanvas) {
  struct Case {
    double client_x, client_y;
    Point expected;
  };
  const Case cases[] = {
      {460, 275, {720, 450}},  {640, 275, {1080, 450}}, {40, 275, {0, 450}},  // left of the canvas
      {900, 600, {1440, 900}},                                                // right of and below the canvas
      {100, 50, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "client " << c.client_x << ", " << c.client_y);
    metrics = canvas_at(100, 50, 720, 450);
    EXPECT_EQ(_map_web_client_to_screen(kScreen, c.client_x, c.client_y), c.expected);
    // A press mapped through the page ignores the finger's own fractions.
    metrics->clientX = c.client_x;
    metrics->clientY = c.client_y;
    EXPECT_EQ(get_touch_pos(finger_press(0.9f, 0.9f), kScreen, true), c.expected);
  }
}

TEST_F(CanvasMetricsTest, ClientMappingNeedsACanvasSize) {
  for (auto [width, height] : {std::pair{0.0, 450.0}, std::pair{720.0, 0.0}}) {
    metrics = canvas_at(100, 50, width, height);
    EXPECT_EQ(_map_web_client_to_screen(kScreen, 460, 275), std::nullopt) << width << " x " << height;
  }
  metrics = canvas_at(100, 50, 720, 450);
  metrics->height.reset();
  EXPECT_EQ(_map_web_client_to_screen(kScreen, 460, 275), std::nullopt);
  metrics.reset();
  EXPECT_EQ(_map_web_client_to_screen(kScreen, 460, 275), std::nullopt);
}

TEST_F(CanvasMetricsTest, FingerFractionsOfTheViewportWhenThereIsNoClientPosition) {
  metrics = canvas_at(0, 0, 1000, 800);
  metrics->viewportWidth = 1000;
  metrics->viewportHeight = 800;
  EXPECT_EQ(get_touch_pos(finger_press(0.5f, 0.25f), kScreen, true), (Point{720, 225}));

  // The same fractions on a canvas that fills only the right half of the
  // viewport: the left half of the page is left of the canvas.
  metrics = canvas_at(500, 0, 500, 800);
  metrics->viewportWidth = 1000;
  metrics->viewportHeight = 800;
  EXPECT_EQ(get_touch_pos(finger_press(0.75f, 0.25f), kScreen, true), (Point{720, 225}));
  EXPECT_EQ(get_touch_pos(finger_press(0.25f, 0.25f), kScreen, true), (Point{0, 225}));
}

TEST_F(CanvasMetricsTest, UnusableMetricsFallBackToScreenFractions) {
  // Each of these leaves the browser rules without a position, so the finger
  // press is mapped as on the desktop: (0.5, 0.25) of 1440 x 900.
  const Point desktop{720, 225};

  metrics = canvas_at(0, 0, 0, 800);  // zero width, with client position and viewport
  metrics->clientX = 100;
  metrics->clientY = 100;
  metrics->viewportWidth = 1000;
  metrics->viewportHeight = 800;
  EXPECT_EQ(get_touch_pos(finger_press(0.5f, 0.25f), kScreen, true), desktop);

  metrics = canvas_at(500, 0, 500, 800);  // only clientX: not a client position
  metrics->clientX = 750;
  EXPECT_EQ(get_touch_pos(finger_press(0.5f, 0.25f), kScreen, true), desktop);

  metrics = canvas_at(500, 0, 500, 800);  // a zero viewport
  metrics->viewportWidth = 0;
  metrics->viewportHeight = 800;
  EXPECT_EQ(get_touch_pos(finger_press(0.5f, 0.25f), kScreen, true), desktop);

  metrics.reset();  // no metrics object at all
  EXPECT_EQ(get_touch_pos(finger_press(0.5f, 0.25f), kScreen, true), desktop);
}

TEST_F(CanvasMetricsTest, DesktopRulesNeverReadThePage) {
  metrics = canvas_at(500, 0, 500, 800);
  metrics->clientX = 750;
  metrics->clientY = 400;
  EXPECT_EQ(get_touch_pos(finger_press(0.25f, 0.5f), kScreen, false), (Point{360, 450}));
  EXPECT_EQ(reads, 0);
}

TEST(Clamp, LimitsToTheRange) {
  EXPECT_EQ(_clamp(-0.5, 0, 1), 0);
  EXPECT_EQ(_clamp(0.5, 0, 1), 0.5);
  EXPECT_EQ(_clamp(7, 0, 1), 1);
}

// ---------------------------------------------------------------------------
// Platform and environment

TEST(Platform, NameMatchesTheFlags) {
  const std::string name = get_platform();
  EXPECT_EQ(is_windows(), name == "Windows");
  EXPECT_EQ(is_macos(), name == "macOS");
  EXPECT_EQ(is_linux(), name == "Linux");
  EXPECT_LE(int{is_windows()} + int{is_macos()} + int{is_linux()}, 1);
#if defined(__linux__)
  EXPECT_EQ(name, "Linux");
  EXPECT_EQ(get_font_name(), "notosanscjkkr");
#endif
}

#if defined(__linux__)
// Keeps the test's own SDL_AUDIODRIVER (CTest sets one) around each case.
class AudioDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("SDL_AUDIODRIVER")) saved_ = value;
  }
  void TearDown() override {
    if (saved_) {
      setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(AudioDriverTest, UnsetBecomesPulseaudio) {
  unsetenv("SDL_AUDIODRIVER");
  setup_platform_environment();
  const char* value = std::getenv("SDL_AUDIODRIVER");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "pulseaudio");
}

TEST_F(AudioDriverTest, AValueAlreadySetStaysEvenWhenEmpty) {
  for (const char* preset : {"", "alsa", "dummy"}) {
    setenv("SDL_AUDIODRIVER", preset, 1);
    setup_platform_environment();
    const char* value = std::getenv("SDL_AUDIODRIVER");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, preset);
  }
}
#endif

// ---------------------------------------------------------------------------
// Resources

TEST(Resources, BuildTreeRunResolvesFromTheGameSources) {
  EXPECT_FALSE(is_installed_copy());
  EXPECT_EQ(resource_base(), fs::path(MIREL_SOURCE_GAME_DIR));
  EXPECT_EQ(get_resource_path(fs::path("assets") / "icons" / "x.png"),
            fs::path(MIREL_SOURCE_GAME_DIR) / "assets" / "icons" / "x.png");
  EXPECT_EQ(FONT_RELATIVE_PATH, fs::path("assets") / "fonts" / "malgun.ttf");
  EXPECT_EQ(get_font_path(), fs::path(MIREL_SOURCE_GAME_DIR) / FONT_RELATIVE_PATH);
}

// A scratch directory removed at the end of the test.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(MIREL_TEST_BINARY_DIR) / "platform_utils_tmp" /
           (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

using InstalledCopyTest = TempDirTest;

#if defined(_WIN32)
TEST_F(InstalledCopyTest, WindowsCopiesKeepTheirDataBesideTheExecutable) {
  const fs::path copy = dir_ / "series-reasoning";
  fs::create_directories(copy);
  // Without the assets folder this is not an installed or unzipped copy.
  EXPECT_EQ(_installed_resource_base(copy), std::nullopt);
  fs::create_directories(copy / "assets" / "fonts");
  EXPECT_EQ(_installed_resource_base(copy), copy.lexically_normal());
  // SDL reports the executable's folder with a trailing separator.
  EXPECT_EQ(_installed_resource_base(fs::path(copy) += "\\"), copy.lexically_normal());
  // A Linux layout around it means nothing here.
  EXPECT_EQ(_installed_resource_base(copy / "bin"), std::nullopt);
}
#else
TEST_F(InstalledCopyTest, DataDirectoryBesideTheExecutablesDirectory) {
  const fs::path prefix = dir_ / "prefix";
  fs::create_directories(prefix / "bin");
  const fs::path data = prefix / "share" / "series-reasoning";

  // Without the assets directory this is not an installed copy.
  fs::create_directories(data);
  EXPECT_EQ(_installed_resource_base(prefix / "bin"), std::nullopt);
  EXPECT_EQ(_installed_resource_base(fs::path(prefix / "bin") += "/"), std::nullopt);

  fs::create_directories(data / "assets" / "fonts");
  EXPECT_EQ(_installed_resource_base(prefix / "bin"), data.lexically_normal());
  // SDL reports the executable's directory with a trailing separator.
  EXPECT_EQ(_installed_resource_base(fs::path(prefix / "bin") += "/"), data.lexically_normal());
  // The data directory belongs to the prefix, not to the bin directory.
  EXPECT_EQ(_installed_resource_base(prefix), std::nullopt);
}
#endif

// ---------------------------------------------------------------------------
// Fonts

std::string family_of(TTF_Font* font) {
  const char* name = font ? TTF_FontFaceFamilyName(font) : nullptr;
  return name ? name : "";
}

std::string style_of(TTF_Font* font) {
  const char* name = font ? TTF_FontFaceStyleName(font) : nullptr;
  return name ? name : "";
}

// A Hangul syllable that appears in no text of the game, so it is not in the
// subset of the compiled-in font but is in every full Korean font.
constexpr Uint32 kRareSyllable = 0xBDC1;  // 뷁

class FontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() {
    while (TTF_WasInit()) TTF_Quit();
  }
};

TEST_F(FontTest, ShippedFontLoadsAtTheRequestedSize) {
  for (int size : {28, 49, 67}) {
    FontPtr font = load_ui_font(size);
    ASSERT_TRUE(font) << "size " << size;
    // assets/fonts/malgun.ttf is NanumGothic Bold.
    EXPECT_EQ(family_of(font.get()), "NanumGothic");
    EXPECT_EQ(style_of(font.get()), "Bold");
    EXPECT_GE(TTF_FontHeight(font.get()), size);
    EXPECT_LE(TTF_FontHeight(font.get()), size * 2);
    EXPECT_TRUE(TTF_GlyphIsProvided32(font.get(), kRareSyllable));
  }
}

TEST_F(FontTest, LoadUiFontInitialisesTheFontLibraryItself) {
  while (TTF_WasInit()) TTF_Quit();
  FontPtr font = load_ui_font(30);
  EXPECT_TRUE(font);
  EXPECT_TRUE(TTF_WasInit());
}

TEST_F(FontTest, DefaultFontIsTheNotoSubset) {
  FontPtr font = open_default_font(40);
  ASSERT_TRUE(font) << TTF_GetError();
  EXPECT_EQ(family_of(font.get()), "Noto Sans CJK KR");
  EXPECT_GE(TTF_FontHeight(font.get()), 40);
  EXPECT_FALSE(TTF_GlyphIsProvided32(font.get(), kRareSyllable));
}

// The file of an installed face of `family`, asked of fontconfig directly.
std::optional<std::string> fontconfig_has_family(const char* family) {
#if !defined(__linux__)
  (void)family;
  return std::nullopt;
#else
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::optional<std::string> file;
  FcChar8* name = nullptr;
  if (fonts && fonts->nfont > 0 && FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &name) == FcResultMatch) {
    file = reinterpret_cast<const char*>(name);
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return file;
#endif
}

TEST_F(FontTest, SystemFontByNormalisedFamilyName) {
  if (!fontconfig_has_family("Noto Sans CJK KR")) GTEST_SKIP() << "Noto Sans CJK KR is not installed";
  for (const char* name : {"notosanscjkkr", "Noto Sans CJK KR"}) {
    SCOPED_TRACE(name);
    const std::optional<SystemFontFile> found = find_system_font(name);
    ASSERT_TRUE(found);
    // The face inside the collection must be the Korean one, and bold.
    FontPtr font(TTF_OpenFontIndex(utf8_of(found->path).c_str(), 30, found->face_index));
    ASSERT_TRUE(font) << found->path << " #" << found->face_index;
    EXPECT_EQ(family_of(font.get()), "Noto Sans CJK KR");
    EXPECT_EQ(style_of(font.get()), "Bold");
  }
}

TEST_F(FontTest, SystemFontNamesMustMatchWholly) {
  for (const char* name : {"", "notosanscjk", "notosanscjkkrx", "no-such-font-family"}) {
    EXPECT_EQ(find_system_font(name), std::nullopt) << '"' << name << '"';
  }
}

#if defined(__linux__)
// Makes fontconfig see only the fonts linked into a scratch directory, so
// that the choice among several faces of one family can be observed.
class FontconfigChoiceTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    saved_ = FcConfigReference(nullptr);
  }
  void TearDown() override {
    FcConfigSetCurrent(saved_);
    FcConfigDestroy(saved_);
    TempDirTest::TearDown();
  }
  bool link(const fs::path& target, const std::string& name) {
    if (!fs::exists(target)) return false;
    fs::create_symlink(target, dir_ / name);
    return true;
  }
  void use_only_the_scratch_fonts() {
    FcConfig* config = FcConfigCreate();
    // A cache directory of its own keeps fontconfig from complaining.
    const std::string setup = "<fontconfig><cachedir>" + (dir_ / "cache").string() + "</cachedir></fontconfig>";
    ASSERT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(setup.c_str()), FcTrue));
    ASSERT_TRUE(FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir_.c_str())));
    ASSERT_TRUE(FcConfigSetCurrent(config));
    FcConfigDestroy(config);  // the current configuration keeps its own reference
  }
  FcConfig* saved_ = nullptr;
};

TEST_F(FontconfigChoiceTest, PrefersTheBoldFace) {
  // The regular faces sort (and are usually listed) before the bold ones.
  if (!link("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "a-regular.ttc") ||
      !link("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", "b-bold.ttc") ||
      !link("/usr/share/fonts/truetype/nanum/NanumGothic.ttf", "a-nanum.ttf") ||
      !link("/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf", "b-nanum.ttf")) {
    GTEST_SKIP() << "fonts-noto-cjk or fonts-nanum is not installed";
  }
  use_only_the_scratch_fonts();

  const auto noto = find_system_font("notosanscjkkr");
  ASSERT_TRUE(noto);
  EXPECT_EQ(noto->path, dir_ / "b-bold.ttc");
  EXPECT_EQ(noto->face_index, 1);  // "Noto Sans CJK KR" inside the collection

  const auto nanum = find_system_font("nanumgothic");
  ASSERT_TRUE(nanum);
  EXPECT_EQ(nanum->path, dir_ / "b-nanum.ttf");
  EXPECT_EQ(nanum->face_index, 0);

  EXPECT_EQ(find_system_font("dejavusans"), std::nullopt);  // installed, but not seen now
}
#endif

// The lookup used where there is no fontconfig (Windows, macOS), run here on
// copies of Debian's fonts (under Wine, through its drive for this machine).
class FontDirectoryTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() {
    while (TTF_WasInit()) TTF_Quit();
  }

  // False when the font is not installed here.
  bool link(const fs::path& target, const std::string& name) {
    const fs::path host_target = fs::path(MIREL_HOST_ROOT) += target;
    if (!fs::exists(host_target)) return false;
#if defined(_WIN32)
    fs::copy_file(host_target, dir_ / name);  // links need extra rights on Windows
#else
    fs::create_symlink(host_target, dir_ / name);
#endif
    return true;
  }
};

TEST_F(FontDirectoryTest, FindsTheBoldFaceOfTheFamilyByOpeningTheFiles) {
  const fs::path nanum = "/usr/share/fonts/truetype/nanum";
  if (!link(nanum / "NanumGothic.ttf", "aaa-regular.ttf") ||  // sorts first, is regular
      !link(nanum / "NanumGothicBold.ttf", "zzz-bold.TTF") ||
      !link(nanum / "NanumGothicCodingBold.ttf", "nanumgothic.ttf")) {  // named like it, other family
    GTEST_SKIP() << "fonts-nanum is not installed";
  }
  std::ofstream(dir_ / "broken.ttf") << "not a font";
  std::ofstream(dir_ / "notes.txt") << "not a font either";

  const auto found = _find_font_in_directories("NanumGothic", {dir_ / "missing", dir_});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, dir_ / "zzz-bold.TTF");
  EXPECT_EQ(found->face_index, 0);

  const auto coding = _find_font_in_directories("nanumgothiccoding", {dir_});
  ASSERT_TRUE(coding);
  EXPECT_EQ(coding->path, dir_ / "nanumgothic.ttf");

  EXPECT_EQ(_find_font_in_directories("malgungothic", {dir_}), std::nullopt);
}

TEST_F(FontDirectoryTest, FindsTheFaceInsideACollection) {
  if (!link("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", "NotoSansCJK-Bold.ttc")) {
    GTEST_SKIP() << "fonts-noto-cjk is not installed";
  }
  const auto found = _find_font_in_directories("notosanscjkkr", {dir_});
  ASSERT_TRUE(found);
  FontPtr font(TTF_OpenFontIndex(utf8_of(found->path).c_str(), 20, found->face_index));
  ASSERT_TRUE(font);
  EXPECT_EQ(family_of(font.get()), "Noto Sans CJK KR");
}

class FontFallbackTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() {
    while (TTF_WasInit()) TTF_Quit();
  }
};

TEST_F(FontFallbackTest, UnreadableFontFileFallsBackToTheSystemFont) {
  if (!fontconfig_has_family("Noto Sans CJK KR")) GTEST_SKIP() << "Noto Sans CJK KR is not installed";
  const fs::path broken = dir_ / "malgun.ttf";
  std::ofstream(broken) << "not a font";
  for (const std::optional<fs::path>& file : {std::optional<fs::path>(broken), std::optional<fs::path>()}) {
    FontPtr font = _load_ui_font_from(file, "notosanscjkkr", 36);
    ASSERT_TRUE(font);
    EXPECT_EQ(family_of(font.get()), "Noto Sans CJK KR");
    // A full system face, not the compiled-in subset of the same family.
    EXPECT_TRUE(TTF_GlyphIsProvided32(font.get(), kRareSyllable));
  }
}

TEST_F(FontFallbackTest, WithoutFileOrSystemFontTheDefaultFontIsUsed) {
  const fs::path broken = dir_ / "malgun.ttf";
  std::ofstream(broken) << "not a font";
  for (const std::optional<fs::path>& file :
       {std::optional<fs::path>(broken), std::optional<fs::path>(dir_ / "missing.ttf"), std::optional<fs::path>()}) {
    FontPtr font = _load_ui_font_from(file, "no-such-font-family", 36);
    ASSERT_TRUE(font);
    EXPECT_EQ(family_of(font.get()), "Noto Sans CJK KR");
    EXPECT_FALSE(TTF_GlyphIsProvided32(font.get(), kRareSyllable));
    EXPECT_GE(TTF_FontHeight(font.get()), 36);
  }
}

// ---------------------------------------------------------------------------
// Glyph coverage of the compiled-in font

// Code points of a UTF-8 text; malformed input fails the test.
std::vector<char32_t> decode_game_text(const std::string& text) {
  std::vector<char32_t> out = decode_utf8(text);
  for (char32_t cp : out) EXPECT_NE(cp, REPLACEMENT_CHARACTER) << "malformed UTF-8 in: " << text;
  return out;
}

std::vector<std::string> every_game_text() {
  std::vector<std::string> texts = {GAME_TITLE, GAME_SUBTITLE, LICENSE_TEXT, PAPER_BASIS};
  for (const auto& [key, text] : TRANSLATIONS) texts.push_back(text);
  for (const auto& [key, text] : RECORDS_TEXTS) texts.push_back(text);
  for (const auto& [key, text] : REVIEW_TEXTS) texts.push_back(text);
  for (const auto& [key, text] : PRACTICE_TEXTS) texts.push_back(text);
  for (const auto& [key, text] : PLAY_ON_TEXTS) texts.push_back(text);
  for (const PracticeTrial& practice : practice_trials()) texts.push_back(practice.note);
  for (const auto* list : {&WEEKDAYS, &SEASONS, &MONTHS}) texts.insert(texts.end(), list->begin(), list->end());
  // The summaries' review: the rules in words, and a line's own marks.
  for (const RuleWords& rule : RULE_WORDS) texts.push_back(rule.words);
  texts.push_back(review_line(Trial({SeriesItem{1}, SeriesItem{2}, SeriesItem{3}, SeriesItem{4}}, "5", {"5", "6"})));
  // Texts of the summaries, the console banner and the browser page's dialogs.
  const char* fixed[] = {
      "이번 단계 점수",
      "전체 점수",
      "현재 플랫폼: ",
      "단계를 마쳤습니다",
      "마지막 단계를 마쳤습니다",
      "모든 단계를 마쳤습니다",
      "게임 안내",
      "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.",
      "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다.",
      "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.",
      "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.",
      "다음 단계",
      "마무리 보기",
      "메인으로",
  };
  texts.insert(texts.end(), std::begin(fixed), std::end(fixed));
  // Every printable ASCII character (numbers, scores, key names).
  std::string ascii;
  for (char c = 0x20; c < 0x7F; ++c) ascii.push_back(c);
  texts.push_back(ascii);
  return texts;
}

TEST_F(FontTest, DefaultFontHasAGlyphForEveryCharacterTheGameShows) {
  FontPtr font = open_default_font(30);
  ASSERT_TRUE(font) << TTF_GetError();
  int checked = 0;
  for (const std::string& text : every_game_text()) {
    for (char32_t cp : decode_game_text(text)) {
      if (cp < 0x20) continue;  // line breaks are not drawn
      ++checked;
      EXPECT_TRUE(TTF_GlyphIsProvided32(font.get(), static_cast<Uint32>(cp)))
          << "U+" << std::hex << std::uppercase << static_cast<Uint32>(cp) << " in: " << text;
    }
  }
  EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace mirel
