#!/usr/bin/env bash
# Builds SDL2, FreeType, SDL2_ttf and SDL2_image for WebAssembly into a cached
# prefix, from Debian's own source packages and Debian's emscripten.
#
# Emscripten's "ports" (-sUSE_SDL=2 and friends) download their sources at
# build time, which this build must never rely on, so every library is
# compiled here with emcmake and installed as a static library with its CMake
# package files. Each library is rebuilt only when its sources or options
# change (a stamp file in the prefix records what was built), so a second run
# returns within seconds and needs no network.
#
# Usage: scripts/web_deps.sh
#   MIREL_WEB_BUILD   build directory (default: <repo>/build-web)
#   MIREL_WEB_SDL2_BUILD_TYPE  CMake build type of SDL2 (default: Release)
#   MIREL_WEB_DEPS_BUILD_TYPE  build type of FreeType, SDL2_ttf, SDL2_image (default: MinSizeRel)
# At the end it prints the prefix and the variables a caller exports.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WEB_BUILD=${MIREL_WEB_BUILD:-$ROOT/build-web}
SRC_DIR=$WEB_BUILD/src
OBJ_DIR=$WEB_BUILD/deps-obj
PREFIX=$WEB_BUILD/prefix
# SDL2 fills and blits the whole canvas every frame, so it is optimised for
# speed; the font and image libraries run rarely and are optimised for size.
SDL2_BUILD_TYPE=${MIREL_WEB_SDL2_BUILD_TYPE:-Release}
SIZE_BUILD_TYPE=${MIREL_WEB_DEPS_BUILD_TYPE:-MinSizeRel}
JOBS=$(nproc 2>/dev/null || echo 2)

# Debian's emscripten finds its JavaScript helpers (acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

log() { printf '[web_deps] %s\n' "$*"; }

# ---------------------------------------------------------------- apt helpers
APT_UPDATED=0
apt_update_once() {
  if [ "$APT_UPDATED" -eq 0 ]; then
    $SUDO apt-get update -qq
    APT_UPDATED=1
  fi
}

# missing_packages comes from the native dependency script.
# shellcheck source=deps.sh
source "$ROOT/scripts/deps.sh"

install_tools() {
  local missing
  mapfile -t missing < <(missing_packages emscripten nodejs cmake make dpkg-dev xz-utils)
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  log "installing: ${missing[*]}"
  apt_update_once
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

have_deb_src() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && grep -Eq '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -Eq '^Types:.*\bdeb-src\b' "$f" && return 0
  done
  return 1
}

# apt-get source needs source entries. They are copied from the binary entries
# this machine already uses, so the same mirror serves both.
ensure_deb_src() {
  if have_deb_src; then
    return 0
  fi
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ] && grep -Eq '^Types:[[:space:]]*deb[[:space:]]*$' "$f"; then
      log "adding source entries derived from $f"
      sed -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$f" |
        $SUDO tee /etc/apt/sources.list.d/mirel-deb-src.sources >/dev/null
      APT_UPDATED=0
      return 0
    fi
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ -f "$f" ] && grep -Eq '^[[:space:]]*deb[[:space:]]' "$f"; then
      log "adding source entries derived from $f"
      grep -E '^[[:space:]]*deb[[:space:]]' "$f" | sed -E 's/^([[:space:]]*)deb([[:space:]])/\1deb-src\2/' |
        $SUDO tee /etc/apt/sources.list.d/mirel-deb-src.list >/dev/null
      APT_UPDATED=0
      return 0
    fi
  done
  echo "web_deps: no apt source entry to derive deb-src entries from" >&2
  exit 1
}

# Source packages and the directory glob dpkg-source extracts each one to
# ("<package>-<upstream version>").
SOURCE_PACKAGES=(
  "libsdl2:libsdl2-[0-9]*"
  "freetype:freetype-[0-9]*"
  "libsdl2-ttf:libsdl2-ttf-[0-9]*"
  "libsdl2-image:libsdl2-image-[0-9]*"
)

# Prints the extracted source directory matching a glob, if any.
find_source_dir() {
  local dir
  dir=$(find "$SRC_DIR" -maxdepth 1 -type d -name "$1" 2>/dev/null | sort | tail -n 1)
  if [ -n "$dir" ] && [ -f "$dir/CMakeLists.txt" ]; then
    printf '%s\n' "$dir"
  fi
}

# Fetches and unpacks, in one apt-get call, every source package that has no
# extracted copy yet.
fetch_sources() {
  local entry missing=()
  for entry in "${SOURCE_PACKAGES[@]}"; do
    if [ -z "$(find_source_dir "${entry#*:}")" ]; then
      missing+=("${entry%%:*}")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  ensure_deb_src
  apt_update_once
  log "fetching Debian source packages: ${missing[*]}"
  # As root, apt warns that the download is not sandboxed as user _apt; harmless.
  (cd "$SRC_DIR" && apt-get source -qq "${missing[@]}")
}

source_dir() {
  local dir
  dir=$(find_source_dir "$1")
  if [ -z "$dir" ]; then
    echo "web_deps: no source tree matching $1 under $SRC_DIR" >&2
    exit 1
  fi
  printf '%s\n' "$dir"
}

# ---------------------------------------------------------------- emscripten
# Debian's emscripten ships its system libraries prebuilt in a frozen cache.
# When that cache is not writable (not root), emscripten cannot take its lock
# there, so a private copy under the build directory is used instead.
setup_em_cache() {
  local system_cache=/usr/share/emscripten/cache
  if [ -n "${EM_CACHE:-}" ] || [ -w "$system_cache" ]; then
    return 0
  fi
  export EM_CACHE=$WEB_BUILD/em-cache
  if [ ! -f "$EM_CACHE/sysroot_install.stamp" ]; then
    log "copying emscripten's system library cache to $EM_CACHE"
    mkdir -p "$EM_CACHE"
    cp -a "$system_cache/." "$EM_CACHE/"
  fi
}

# ---------------------------------------------------------------- builds
# build_lib NAME SOURCE_DIR BUILD_TYPE HOOK [CMAKE ARGS...]: configures, builds
# and installs one library into the prefix, unless its stamp shows that the same
# sources, build type, hook and options were installed already. HOOK is "-" or
# the name of a function run with the build directory between configuring and
# building.
build_lib() {
  local name=$1 src=$2 build_type=$3 hook=$4
  shift 4
  local stamp=$PREFIX/.stamp-$name
  local want
  want=$(printf '%s\n' "$src" "$build_type" "$@"
    if [ "$hook" != "-" ]; then declare -f "$hook"; fi)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    log "$name: up to date"
    return 0
  fi
  log "$name: building from $src"
  local obj=$OBJ_DIR/$name manifest=$PREFIX/.manifest-$name
  rm -rf "$obj" "$stamp"
  # Files of an earlier install with other options (such as a package file
  # named after another build type) would otherwise linger in the prefix.
  if [ -f "$manifest" ]; then
    xargs -d '\n' rm -f <"$manifest"
    rm -f "$manifest"
  fi
  emcmake cmake -S "$src" -B "$obj" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    "$@" >"$OBJ_DIR/$name-configure.log" 2>&1 ||
    { tail -n 40 "$OBJ_DIR/$name-configure.log" >&2; exit 1; }
  if [ "$hook" != "-" ]; then "$hook" "$obj"; fi
  cmake --build "$obj" -j "$JOBS" >"$OBJ_DIR/$name-build.log" 2>&1 ||
    { tail -n 40 "$OBJ_DIR/$name-build.log" >&2; exit 1; }
  cmake --install "$obj" >"$OBJ_DIR/$name-install.log" 2>&1 ||
    { tail -n 40 "$OBJ_DIR/$name-install.log" >&2; exit 1; }
  cp "$obj/install_manifest.txt" "$manifest"
  printf '%s\n' "$want" >"$stamp"
}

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

main() {
  install_tools
  mkdir -p "$SRC_DIR" "$OBJ_DIR" "$PREFIX"
  setup_em_cache

  fetch_sources
  local sdl2_src ttf_src image_src freetype_src
  sdl2_src=$(source_dir 'libsdl2-[0-9]*')
  freetype_src=$(source_dir 'freetype-[0-9]*')
  ttf_src=$(source_dir 'libsdl2-ttf-[0-9]*')
  image_src=$(source_dir 'libsdl2-image-[0-9]*')

  # SDL2: static only, no test library; the game has no sound and no game
  # controllers, so audio, joystick, haptic, HIDAPI, sensor and power are left out.
  build_lib sdl2 "$sdl2_src" "$SDL2_BUILD_TYPE" - \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=OFF \
    -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_CCACHE=OFF

  # FreeType: TrueType and CFF outlines only (see freetype_modules), none of
  # its optional libraries.
  build_lib freetype "$freetype_src" "$SIZE_BUILD_TYPE" freetype_modules \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

  # SDL2_ttf on the FreeType above (Debian removed the vendored copies).
  build_lib sdl2_ttf "$ttf_src" "$SIZE_BUILD_TYPE" - \
    -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF

  # SDL2_image: PNG through its built-in stb_image back-end, nothing else.
  # SDL2IMAGE_VENDORED=ON builds no third-party library here (stb needs none,
  # every other format is off) but stops the installed package file from
  # demanding a libpng package that this prefix does not have.
  build_lib sdl2_image "$image_src" "$SIZE_BUILD_TYPE" - \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=ON -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF \
    -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
    -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
    -DSDL2IMAGE_XV=OFF

  log "prefix: $PREFIX"
  echo "export NODE_PATH=$NODE_PATH"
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
