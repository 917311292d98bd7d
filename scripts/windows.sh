#!/usr/bin/env bash
# The Windows build of the game: cross-built here with Debian's MinGW-w64,
# packaged as a zip and an NSIS installer, tested under Debian's Wine.
#
#   scripts/windows.sh build     the libraries (scripts/windows_deps.sh, cached
#                                per machine), then the game and the native test
#                                suite for Windows in build-win/
#   scripts/windows.sh package   build, then in build-win/packages/:
#                                series-reasoning-<version>-windows-x64.zip and
#                                series-reasoning-<version>-windows-x64-setup.exe
#   scripts/windows.sh deps      only what the others install first: the Debian
#                                packages, the Korean locale and the libraries
#   scripts/windows.sh test      package, then the Wine pass (tests/windows/wine_pass.py):
#                                every test program once under one wineserver, the
#                                unzipped game played under Xvfb, the installer;
#                                ends with the line "N passed, N failed"
#
# Everything comes from Debian's packages; nothing else is downloaded.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WIN_BUILD=${MIREL_WIN_BUILD:-$ROOT/build-win}
PACKAGES=$WIN_BUILD/packages
JOBS=$(nproc 2>/dev/null || echo 2)

DEPS_LOG_TAG=windows
# shellcheck source=deps_cache.sh
source "$ROOT/scripts/deps_cache.sh"

log() { printf '[windows] %s\n' "$*" >&2; }

# What building the game and its tests takes besides the cross compilers
# (which scripts/windows_deps.sh installs): the resizer header, the icon
# maker, the Markdown converter, the font tools for a test fixture and the
# compiler cache (cmake/Ccache.cmake).
BUILD_PACKAGES=(libstb-dev imagemagick cmark python3-fonttools fonts-nanum ccache)
PACKAGE_PACKAGES=(zip nsis)
# Wine (64-bit only: the game is a 64-bit program), a Korean locale to run it
# in, and an X server with the tools that play the game in a window.
TEST_PACKAGES=(wine64 wine unzip locales xvfb xauth xdotool x11-utils imagemagick)

# ---------------------------------------------------------------- build
build() {
  deps_install_packages "${BUILD_PACKAGES[@]}"
  local deps_out line
  deps_out=$("$ROOT/scripts/windows_deps.sh")
  while IFS= read -r line; do
    case "$line" in
      export\ *=*) export "${line#export }" ;;
    esac
  done <<<"$deps_out"

  # Configure once; a different library prefix or source tree means
  # configuring anew (CMake re-runs by itself when a CMake file changes).
  local want
  want=$(printf '%s\n' "$ROOT" "$MIREL_WIN_PREFIX" "$MIREL_WIN_TOOLCHAIN" "Release")
  if [ ! -f "$WIN_BUILD/CMakeCache.txt" ] || [ "$(cat "$WIN_BUILD/.windows-configure" 2>/dev/null)" != "$want" ]; then
    log "configuring the Windows build in $WIN_BUILD"
    rm -rf "$WIN_BUILD/CMakeCache.txt" "$WIN_BUILD/CMakeFiles"
    mkdir -p "$WIN_BUILD"
    cmake -S "$ROOT" -B "$WIN_BUILD" \
      -DCMAKE_TOOLCHAIN_FILE="$MIREL_WIN_TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release \
      -DMIREL_BUILD_TESTS=ON -DMIREL_BUILD_BENCH=OFF \
      -DCMAKE_PREFIX_PATH="$MIREL_WIN_PREFIX" -DCMAKE_FIND_ROOT_PATH="$MIREL_WIN_PREFIX" \
      >"$WIN_BUILD/configure.log" 2>&1 ||
      { tail -n 40 "$WIN_BUILD/configure.log" >&2; exit 1; }
    printf '%s\n' "$want" >"$WIN_BUILD/.windows-configure"
  fi
  log "building the game and its tests for Windows"
  cmake --build "$WIN_BUILD" -j "$JOBS" >"$WIN_BUILD/build.log" 2>&1 ||
    { grep -E 'error|Error' "$WIN_BUILD/build.log" | head -n 40 >&2; exit 1; }
}

version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WIN_BUILD/CMakeCache.txt"
}

# ---------------------------------------------------------------- package
# write_nsis_files STAGE OUT: the macros INSTALL_FILES and UNINSTALL_FILES
# for installer.nsi, naming every file and folder of the package.
write_nsis_files() {
  local stage=$1 out=$2 dir rel file
  {
    echo '!macro INSTALL_FILES'
    while IFS= read -r dir; do
      rel=${dir#.}
      rel=${rel#/}
      echo "  SetOutPath \"\$INSTDIR${rel:+\\${rel//\//\\}}\""
      while IFS= read -r file; do
        echo "  File \"$stage/${rel:+$rel/}$file\""
      done < <(cd "$stage/$dir" && find . -maxdepth 1 -type f -printf '%P\n' | sort)
    done < <(cd "$stage" && find . -type d | sort)
    echo '  SetOutPath "$INSTDIR"'
    echo '!macroend'
    echo '!macro UNINSTALL_FILES'
    while IFS= read -r file; do
      echo "  Delete \"\$INSTDIR\\${file//\//\\}\""
    done < <(cd "$stage" && find . -type f -printf '%P\n' | sort)
    # Deepest folders first; RMDir leaves a folder that still holds anything.
    while IFS= read -r dir; do
      echo "  RMDir \"\$INSTDIR\\${dir//\//\\}\""
    done < <(cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | sort -r)
    echo '!macroend'
  } >"$out"
}

package() {
  build
  deps_install_packages "${PACKAGE_PACKAGES[@]}"
  local version name stage zip setup
  version=$(version)
  name=series-reasoning-$version-windows-x64
  stage=$PACKAGES/$name
  zip=$PACKAGES/$name.zip
  setup=$PACKAGES/$name-setup.exe
  log "laying out the package in $stage"
  rm -rf "$stage" "$zip" "$setup"
  mkdir -p "$PACKAGES"
  cmake --install "$WIN_BUILD" --prefix "$stage" >"$WIN_BUILD/install.log" 2>&1 ||
    { tail -n 40 "$WIN_BUILD/install.log" >&2; exit 1; }
  # Symbols are of no use to a player (Debian's libstdc++-6.dll alone carries
  # about 20 MB of them).
  find "$stage" -maxdepth 1 \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

  log "writing $zip"
  # -X: no Unix owners or extra attributes; the folder itself is the zip's top.
  (cd "$PACKAGES" && TZ=UTC zip -q -r -X -9 "$zip" "$name")

  log "writing $setup"
  write_nsis_files "$stage" "$WIN_BUILD/installer-files.nsh"
  makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DOUTFILE="$setup" \
    -DICON="$WIN_BUILD/generated/series-reasoning.ico" \
    -DFILES="$WIN_BUILD/installer-files.nsh" \
    "$ROOT/packaging/windows/installer.nsi" >"$WIN_BUILD/makensis.log" 2>&1 ||
    { tail -n 40 "$WIN_BUILD/makensis.log" >&2; exit 1; }

  echo "Windows packages:"
  echo "  $zip ($(du -h "$zip" | cut -f1))"
  echo "  $setup ($(du -h "$setup" | cut -f1))"
}

# ---------------------------------------------------------------- test
# The Korean locale the Wine pass runs programs in.
ensure_korean_locale() {
  if locale -a 2>/dev/null | grep -qix 'ko_KR.utf8'; then return 0; fi
  log "generating the ko_KR.UTF-8 locale"
  $DEPS_SUDO localedef -i ko_KR -f UTF-8 ko_KR.UTF-8
}

cmd=${1:-build}
case "$cmd" in
  deps)
    deps_install_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    ensure_korean_locale
    "$ROOT/scripts/windows_deps.sh" >/dev/null
    ;;
  build)
    build
    ;;
  package)
    package
    ;;
  test)
    # Any failure before the tests run counts as one failed test.
    if ! (mkdir -p "$WIN_BUILD" && package >"$WIN_BUILD/package.log" && deps_install_packages "${TEST_PACKAGES[@]}" && ensure_korean_locale); then
      cat "$WIN_BUILD/package.log" 2>/dev/null || true
      echo "0 passed, 1 failed"
      exit 1
    fi
    cat "$WIN_BUILD/package.log"
    version=$(version)
    exec /usr/bin/python3 "$ROOT/tests/windows/wine_pass.py" \
      --build "$WIN_BUILD" --source "$ROOT" \
      --zip "$PACKAGES/series-reasoning-$version-windows-x64.zip" \
      --installer "$PACKAGES/series-reasoning-$version-windows-x64-setup.exe"
    ;;
  *)
    echo "usage: scripts/windows.sh deps|build|package|test" >&2
    exit 2
    ;;
esac
