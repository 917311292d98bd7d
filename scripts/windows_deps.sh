#!/usr/bin/env bash
# Builds SDL2, FreeType, SDL2_ttf, SDL2_image and GoogleTest for 64-bit
# Windows with Debian's MinGW-w64 (POSIX threads), from Debian's own source
# packages, into the per-machine cache (see scripts/deps_cache.sh). A second
# run, from this clone or any other, finds them built and returns at once.
#
# SDL2, SDL2_ttf and SDL2_image become DLLs, as a Windows program ships them;
# FreeType is linked into SDL2_ttf.dll; GoogleTest stays a static library.
#
# Usage: scripts/windows_deps.sh
# Prints "export NAME=value" lines for the caller:
#   MIREL_WIN_PREFIX      the installed libraries (CMAKE_PREFIX_PATH and
#                         CMAKE_FIND_ROOT_PATH of the game's build)
#   MIREL_WIN_TOOLCHAIN   the CMake toolchain file
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS_LOG_TAG=windows_deps
# shellcheck source=deps_cache.sh
source "$ROOT/scripts/deps_cache.sh"

TOOLCHAIN_FILE=$ROOT/cmake/mingw-w64-x86_64.cmake
# The cross compilers, and what builds and unpacks the sources.
TOOL_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  cmake make dpkg-dev xz-utils googletest
)

DEPS_TARGET=windows
DEPS_RECIPE=2
DEPS_CONFIGURE=(cmake -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE")

deps_plan() {
  # SDL2: the DLL only, without its test library and SDL2main (the game has
  # a plain main). The game plays no sound and reads no game controllers.
  deps_lib sdl2 libsdl2 libsdl2-dev Release - \
    -DBUILD_SHARED_LIBS=ON -DSDL_SHARED=ON -DSDL_STATIC=OFF \
    -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_CCACHE=OFF

  # FreeType as a static library for SDL2_ttf.dll, without its optional
  # libraries (the MinGW sysroot may carry a zlib that must not be picked).
  deps_lib freetype freetype libfreetype-dev Release - \
    -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

  # SDL2_ttf on that FreeType (Debian removed the vendored copies).
  deps_lib sdl2_ttf libsdl2-ttf libsdl2-ttf-dev Release - \
    -DBUILD_SHARED_LIBS=ON -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF

  # SDL2_image: PNG through its built-in stb_image back-end, nothing else, as
  # in the browser build; saving PNG (its built-in miniz) for the tests that
  # make picture files. SDL2IMAGE_VENDORED=ON builds no third-party library
  # here but keeps the package file from asking for a libpng package.
  deps_lib sdl2_image libsdl2-image libsdl2-image-dev Release - \
    -DBUILD_SHARED_LIBS=ON \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_VENDORED=ON \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF \
    -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
    -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
    -DSDL2IMAGE_XV=OFF

  # GoogleTest for the cross-built test programs, from the sources Debian's
  # googletest package installs (the googletest source package's own tree).
  deps_lib_installed_source googletest googletest /usr/src/googletest Release - \
    -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# Like deps_lib, for a source tree that a Debian binary package installs.
deps_lib_installed_source() {
  local name=$1 package=$2 tree=$3 build_type=$4 hook=$5
  shift 5
  local version
  version=$(deps_installed_version "$package")
  [ -n "$version" ] || deps_fail "$package is not installed"
  if [ "$DEPS_MODE" = describe ]; then
    printf '== %s: %s %s (installed tree), %s\n' "$name" "$package" "$version" "$build_type"
    printf '%s\n' "$@"
    return 0
  fi
  deps_build_one "$name" "$tree" "$build_type" "$hook" "$@"
}

main() {
  deps_install_packages "${TOOL_PACKAGES[@]}"
  local package
  DEPS_TOOLCHAIN=$(for package in g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
                                  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev; do
                     printf '%s %s\n' "$package" "$(deps_installed_version "$package")"
                   done
                   x86_64-w64-mingw32-g++-posix --version | head -n 1)
  deps_prepare
  deps_build
  deps_log "prefix: $DEPS_PREFIX"
  echo "export MIREL_WIN_PREFIX=$DEPS_PREFIX"
  echo "export MIREL_WIN_TOOLCHAIN=$TOOLCHAIN_FILE"
  echo "# configure the game with:"
  echo "#   cmake -S $ROOT -B build-win -DCMAKE_TOOLCHAIN_FILE=$TOOLCHAIN_FILE \\"
  echo "#     -DCMAKE_PREFIX_PATH=$DEPS_PREFIX -DCMAKE_FIND_ROOT_PATH=$DEPS_PREFIX"
}

main "$@"
