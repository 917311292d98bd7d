#!/usr/bin/env bash
# Builds SDL2, FreeType, SDL2_ttf and SDL2_image for WebAssembly into a cached
# prefix, from Debian's own source packages and Debian's emscripten.
#
# Emscripten's "ports" (-sUSE_SDL=2 and friends) download their sources at
# build time, which this build must never rely on, so every library is
# compiled here with emcmake and installed as a static library with its CMake
# package files. The set is rebuilt only when its sources, the toolchain or
# the options change, so a second run returns within seconds and needs no
# network.
#
# Usage: scripts/web_deps.sh
#   MIREL_WEB_SDL2_BUILD_TYPE  CMake build type of SDL2 (default: MinSizeRel)
#   MIREL_WEB_DEPS_BUILD_TYPE  build type of FreeType, SDL2_ttf, SDL2_image (default: MinSizeRel)
# The libraries are built once per machine into the cache folder that
# scripts/deps_cache.sh describes (${XDG_CACHE_HOME:-$HOME/.cache}/series-reasoning/web/<key>),
# so a fresh clone reuses them.
# At the end it prints the prefix and the variables a caller exports.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS_LOG_TAG=web_deps
# shellcheck source=deps_cache.sh
source "$ROOT/scripts/deps_cache.sh"

# Everything is optimised for size: the program is downloaded by every
# player, often over a slow mobile line, while the game draws only when its
# picture changes (an answer, a new screen), so SDL's blitters optimised for
# size still draw a frame in a few milliseconds.
SDL2_BUILD_TYPE=${MIREL_WEB_SDL2_BUILD_TYPE:-MinSizeRel}
SIZE_BUILD_TYPE=${MIREL_WEB_DEPS_BUILD_TYPE:-MinSizeRel}

# Debian's emscripten finds its JavaScript helpers (acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# emcc and emcmake start "python3" from PATH for every call, and configuring
# SDL alone makes hundreds of calls; a version manager's wrapper found first
# in PATH costs most of a second each time. Debian's own interpreter is the
# one its emscripten is made for.
if [ -z "${EMSDK_PYTHON:-}" ] && [ -x /usr/bin/python3 ]; then
  export EMSDK_PYTHON=/usr/bin/python3
fi

# ccache: the game's own build compiles through it (cmake/Ccache.cmake).
TOOL_PACKAGES=(emscripten nodejs cmake make dpkg-dev xz-utils ccache)
# The compiler behind emcc: its own version and those of the LLVM tools it runs.
TOOLCHAIN_PACKAGES=(emscripten binaryen clang-14 lld-14 llvm-14)

DEPS_TARGET=web
DEPS_RECIPE=1
DEPS_CONFIGURE=(emcmake cmake)

# ---------------------------------------------------------------- emscripten
# Debian's emscripten ships its system libraries prebuilt in a frozen cache.
# When that cache is not writable (not root), emscripten cannot take its lock
# there, so a private copy in the cache folder is used instead.
setup_em_cache() {
  local system_cache=/usr/share/emscripten/cache
  if [ -n "${EM_CACHE:-}" ] || [ -w "$system_cache" ]; then
    return 0
  fi
  export EM_CACHE=$DEPS_CACHE/web/em-cache-$(deps_installed_version emscripten)
  if [ ! -f "$EM_CACHE/sysroot_install.stamp" ]; then
    deps_log "copying emscripten's system library cache to $EM_CACHE"
    mkdir -p "$EM_CACHE"
    cp -a "$system_cache/." "$EM_CACHE/"
  fi
}

# ---------------------------------------------------------------- builds
# FreeType registers every font driver it has, so the linker keeps them all.
# The game opens TrueType fonts and its default font, which has CFF outlines;
# this module list (picked up before the source tree's own, since the build
# tree's include directory comes first) keeps only what those need and makes
# the WebAssembly binary about 120 KB smaller. The auto-hinter stays so that
# unhinted fonts look as they do on the desktop.
freetype_modules() {
  cat >"$1/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Driver_ClassRec, cff_driver_class )
FT_USE_MODULE( FT_Module_Class, psaux_module_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, pshinter_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
MODULES
}

deps_plan() {
  # SDL2: static only, no test library; the game has no sound and no game
  # controllers, so audio, joystick, haptic, HIDAPI, sensor and power are left out.
  # It draws into the window's own surface, which the browser's video driver
  # copies to the canvas, so the renderers (and OpenGL ES behind them) and the
  # locale queries are left out too.
  deps_lib sdl2 libsdl2 libsdl2-dev "$SDL2_BUILD_TYPE" - \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=OFF \
    -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_LOCALE=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_CCACHE=OFF

  # FreeType: TrueType and CFF outlines only (see freetype_modules), none of
  # its optional libraries.
  deps_lib freetype freetype libfreetype-dev "$SIZE_BUILD_TYPE" freetype_modules \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

  # SDL2_ttf on the FreeType above (Debian removed the vendored copies).
  deps_lib sdl2_ttf libsdl2-ttf libsdl2-ttf-dev "$SIZE_BUILD_TYPE" - \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF

  # SDL2_image: PNG through its built-in stb_image back-end, nothing else.
  # SDL2IMAGE_VENDORED=ON builds no third-party library here (stb needs none,
  # every other format is off) but stops the installed package file from
  # demanding a libpng package that this prefix does not have.
  deps_lib sdl2_image libsdl2-image libsdl2-image-dev "$SIZE_BUILD_TYPE" - \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=ON -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF \
    -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
    -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
    -DSDL2IMAGE_XV=OFF
}

main() {
  deps_install_packages "${TOOL_PACKAGES[@]}"
  setup_em_cache
  local package
  DEPS_TOOLCHAIN=$(for package in "${TOOLCHAIN_PACKAGES[@]}"; do
                     printf '%s %s\n' "$package" "$(deps_installed_version "$package")"
                   done)
  deps_prepare
  deps_build
  local PREFIX=$DEPS_PREFIX WEB_BUILD=${MIREL_WEB_BUILD:-$ROOT/build-web}

  deps_log "prefix: $PREFIX"
  echo "export NODE_PATH=$NODE_PATH"
  if [ -n "${EMSDK_PYTHON:-}" ]; then echo "export EMSDK_PYTHON=$EMSDK_PYTHON"; fi
  if [ -n "${EM_CACHE:-}" ]; then echo "export EM_CACHE=$EM_CACHE"; fi
  echo "export MIREL_WEB_PREFIX=$PREFIX"
  echo "# configure the game with:"
  echo "#   emcmake cmake -S $ROOT -B $WEB_BUILD/game -DCMAKE_BUILD_TYPE=Release \\"
  echo "#     -DCMAKE_PREFIX_PATH=$PREFIX -DCMAKE_FIND_ROOT_PATH=$PREFIX"
  echo "# (without CMAKE_FIND_ROOT_PATH, find_package(SDL2) picks emscripten's download-only port)"
  echo "# run an output under node (whose fetch() cannot read a local .wasm) with:"
  echo "#   node --no-experimental-fetch <output>.js"
}

main "$@"
