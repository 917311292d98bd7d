// The browser build's answer to the font and picture libraries: nothing loads.
//
// In the browser the page draws every text over the canvas, and this game's
// content names no picture, so the canvas never shows a glyph or an image.
// Linking FreeType, SDL_ttf, SDL_image and the embedded default face would
// only make the download larger (they were two thirds of the program), so
// the browser build links this file instead: the calls the shared code makes
// keep their meaning of "no font could be opened" and "no picture could be
// loaded", which the game already handles everywhere (texts become content
// blocks for the page; a missing picture is not drawn). The desktop builds
// link the real libraries and never compile this file.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <span>

namespace mirel {

// The desktop build embeds its default face here (cmake/DefaultFont.cmake).
std::span<const unsigned char> default_font_data() { return {}; }

}  // namespace mirel

namespace {

int init_count = 0;

TTF_Font* no_font(SDL_RWops* src, int freesrc) {
  if (src && freesrc) SDL_RWclose(src);
  SDL_SetError("the browser build draws no text on its canvas");
  return nullptr;
}

}  // namespace

extern "C" {

int TTF_Init(void) {
  ++init_count;
  return 0;
}

int TTF_WasInit(void) { return init_count; }

void TTF_Quit(void) {
  if (init_count > 0) --init_count;
}

TTF_Font* TTF_OpenFontIndex(const char*, int, long) { return no_font(nullptr, 0); }

TTF_Font* TTF_OpenFontRW(SDL_RWops* src, int freesrc, int) { return no_font(src, freesrc); }

TTF_Font* TTF_OpenFontIndexRW(SDL_RWops* src, int freesrc, int, long) { return no_font(src, freesrc); }

void TTF_CloseFont(TTF_Font*) {}

int TTF_FontHeight(const TTF_Font*) { return 0; }

int TTF_FontLineSkip(const TTF_Font*) { return 0; }

long TTF_FontFaces(const TTF_Font*) { return 0; }

const char* TTF_FontFaceFamilyName(const TTF_Font*) { return nullptr; }

int TTF_GetFontStyle(const TTF_Font*) { return TTF_STYLE_NORMAL; }

int TTF_SizeUTF8(TTF_Font*, const char*, int* w, int* h) {
  if (w) *w = 0;
  if (h) *h = 0;
  return -1;
}

SDL_Surface* TTF_RenderUTF8_Blended(TTF_Font*, const char*, SDL_Color) { return nullptr; }

SDL_Surface* IMG_Load(const char*) {
  SDL_SetError("the browser build loads no pictures");
  return nullptr;
}

}  // extern "C"
