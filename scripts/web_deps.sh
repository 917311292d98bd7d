#!/usr/bin/env bash
# Builds SDL2 for WebAssembly into a cached prefix, from Debian's own source
# package and Debian's emscripten. The browser build draws no text and no
# picture on its canvas (its page sets the texts), so it needs neither
# SDL2_ttf, FreeType nor SDL2_image.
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
deps_plan() {
  # SDL2: static only, no test library; the game has no sound and no game
  # controllers, so audio, joystick, haptic, HIDAPI, sensor and power are left out.
  # It draws into the window's own surface, which the browser's video driver
  # copies to the canvas, so the renderers (and OpenGL ES behind them) and the
  # locale queries are left out too. The canvas only fills and copies
  # rectangles, so SDL's lean build drops its hundreds of specialised pixel
  # converters (two fifths of the program); its one general converter stays.
  deps_lib sdl2 libsdl2 libsdl2-dev "$SDL2_BUILD_TYPE" - \
    -DCMAKE_C_FLAGS=-DSDL_LEAN_AND_MEAN=1 \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=OFF \
    -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_LOCALE=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_CCACHE=OFF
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
