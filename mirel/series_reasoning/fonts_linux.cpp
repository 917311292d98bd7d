// Linux's system fonts, found through fontconfig. See fonts.h.
#include "fonts.h"

#include "os_text.h"

#include <cstdlib>

#include <fontconfig/fontconfig.h>

namespace mirel {

// fontconfig knows every font; no folder is read by hand.
std::vector<std::filesystem::path> system_font_directories() { return {}; }

std::optional<SystemFontFile> _find_system_family(const std::string& wanted) {
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;

  FaceChoice choice;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    // A face may list its family under several names (one per language).
    bool matches = false;
    FcChar8* family = nullptr;
    for (int n = 0; !matches && FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      matches = _normalise_family(reinterpret_cast<const char*>(family)) == wanted;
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
    choice.consider(rank, path_from_utf8(reinterpret_cast<const char*>(file)), index);
  }

  if (fonts) FcFontSetDestroy(fonts);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return choice.best();
}

}  // namespace mirel
