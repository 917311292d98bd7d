# Cross-built libraries, built once per machine: the shared part of
# scripts/web_deps.sh (WebAssembly) and scripts/windows_deps.sh (Windows).
# Sourced, not run.
#
# Sources come from Debian's own source packages (apt-get source) and are
# kept under the cache folder, one tree per package version. A set of
# libraries is installed into a prefix whose folder name is a hash of
# everything that shapes it: the source package versions, the toolchain's
# package versions, each library's build type, options and hook, and
# DEPS_RECIPE (raise it when something outside those changes the result). A
# fresh clone, or CI on a machine that built the same set once, finds the
# prefix complete and builds nothing.
#
#   ${MIREL_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/series-reasoning}/
#     sources/<package>_<version>/       extracted source tree + .dsc
#     <target>/<key>/prefix/              installed libraries
#     <target>/<key>/inputs.txt           what the key was made from
#     <target>/<key>/logs/                configure, build and install logs
#     <target>/<key>/.complete            written last; touched on every use
#
# A caller sets DEPS_TARGET ("web", "windows"), DEPS_LOG_TAG, DEPS_TOOLCHAIN
# (text naming its compiler and its version), DEPS_CONFIGURE (the configure
# command as an array, such as (emcmake cmake)) and defines deps_plan, which
# calls deps_lib once per library in build order. Then deps_prepare resolves
# the key and DEPS_PREFIX, and deps_build builds what is missing.

DEPS_ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS_CACHE=${MIREL_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/series-reasoning}
DEPS_SOURCES=$DEPS_CACHE/sources
DEPS_JOBS=$(nproc 2>/dev/null || echo 2)
# How many prefixes of one target are kept; older ones are removed.
DEPS_KEEP=3

DEPS_SUDO=""
if [ "$(id -u)" -ne 0 ]; then DEPS_SUDO="sudo"; fi

deps_log() { printf '[%s] %s\n' "${DEPS_LOG_TAG:-deps}" "$*" >&2; }
deps_fail() { printf '%s: %s\n' "${DEPS_LOG_TAG:-deps}" "$*" >&2; exit 1; }

# missing_packages comes from the native dependency script.
# shellcheck source=deps.sh
source "$DEPS_ROOT_DIR/scripts/deps.sh"

# ---------------------------------------------------------------- apt
DEPS_APT_UPDATED=0
deps_apt_update_once() {
  if [ "$DEPS_APT_UPDATED" -eq 0 ]; then
    $DEPS_SUDO apt-get update -qq
    DEPS_APT_UPDATED=1
  fi
}

# Installs the Debian packages among the arguments that are missing.
deps_install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  deps_log "installing: ${missing[*]}"
  deps_apt_update_once
  DEBIAN_FRONTEND=noninteractive $DEPS_SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

deps_have_deb_src() {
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
deps_ensure_deb_src() {
  if deps_have_deb_src; then
    return 0
  fi
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ] && grep -Eq '^Types:[[:space:]]*deb[[:space:]]*$' "$f"; then
      deps_log "adding source entries derived from $f"
      sed -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$f" |
        $DEPS_SUDO tee /etc/apt/sources.list.d/mirel-deb-src.sources >/dev/null
      DEPS_APT_UPDATED=0
      return 0
    fi
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ -f "$f" ] && grep -Eq '^[[:space:]]*deb[[:space:]]' "$f"; then
      deps_log "adding source entries derived from $f"
      grep -E '^[[:space:]]*deb[[:space:]]' "$f" | sed -E 's/^([[:space:]]*)deb([[:space:]])/\1deb-src\2/' |
        $DEPS_SUDO tee /etc/apt/sources.list.d/mirel-deb-src.list >/dev/null
      DEPS_APT_UPDATED=0
      return 0
    fi
  done
  deps_fail "no apt source entry to derive deb-src entries from"
}

# The version of an installed Debian package, or nothing. (Callers run with
# errexit and pipefail, which deps.sh sets: a package that is not installed
# must not end them here.)
deps_installed_version() {
  dpkg-query -W -f='${db:Status-Status} ${Version}\n' "$1" 2>/dev/null | sed -n 's/^installed //p' || true
}

# ---------------------------------------------------------------- sources
# These set DEPS_VERSION or DEPS_TREE rather than print, so that they run in
# this shell: what apt was told (source entries added, lists updated) holds
# for the next package too.

# deps_source_version PACKAGE HINT: sets DEPS_VERSION to the version of
# source package PACKAGE to build. It is the source version of the installed
# binary package HINT (the same library as this machine's own -dev package),
# so no network is needed to know it; without HINT installed it is the newest
# version already in the cache; failing that, whatever apt-get source gives now.
deps_source_version() {
  local package=$1 hint=$2
  DEPS_VERSION=$(dpkg-query -W -f='${db:Status-Status} ${source:Version}\n' "$hint" 2>/dev/null |
    sed -n 's/^installed //p' || true)
  if [ -n "$DEPS_VERSION" ]; then
    return 0
  fi
  DEPS_VERSION=$(find "$DEPS_SOURCES" -mindepth 2 -maxdepth 2 -name .complete -path "*/${package}_*/.complete" 2>/dev/null |
    sed -e "s|^$DEPS_SOURCES/${package}_||" -e 's|/\.complete$||' | sort -V | tail -n 1 || true)
  if [ -n "$DEPS_VERSION" ]; then
    return 0
  fi
  deps_fetch_source "$package" ""
}

# deps_fetch_source PACKAGE VERSION: fetches and unpacks one source package
# (VERSION, or the current one when empty) into the cache; sets DEPS_VERSION
# to the version fetched.
deps_fetch_source() {
  local package=$1 version=$2
  mkdir -p "$DEPS_SOURCES"
  local work
  work=$(mktemp -d "$DEPS_SOURCES/.fetch-$package-XXXXXX")
  deps_ensure_deb_src
  deps_apt_update_once
  deps_log "fetching Debian source package $package${version:+ $version}"
  # As root, apt warns that the download is not sandboxed as user _apt; harmless.
  if ! (cd "$work" && apt-get source -qq "$package${version:+=$version}" >&2); then
    rm -rf "$work"
    deps_fail "apt-get source $package${version:+=$version} failed"
  fi
  local dsc
  dsc=$(find "$work" -maxdepth 1 -name "${package}_*.dsc" | head -n 1)
  DEPS_VERSION=$(sed -n 's/^Version: //p' "$dsc" | head -n 1)
  [ -n "$DEPS_VERSION" ] || { rm -rf "$work"; deps_fail "no version in $dsc"; }
  local dest=$DEPS_SOURCES/${package}_$DEPS_VERSION
  if [ -f "$dest/.complete" ]; then
    rm -rf "$work"
  else
    rm -rf "$dest"
    # The tarballs are not needed once unpacked.
    find "$work" -maxdepth 1 -type f ! -name '*.dsc' -delete
    touch "$work/.complete"
    mv "$work" "$dest"
  fi
}

# deps_source_tree PACKAGE VERSION: sets DEPS_TREE to the unpacked tree (with
# Debian's patches applied), fetched when the cache does not have it.
deps_source_tree() {
  local package=$1 version=$2
  local dest=$DEPS_SOURCES/${package}_$version
  if [ ! -f "$dest/.complete" ]; then
    deps_fetch_source "$package" "$version"
    [ "$DEPS_VERSION" = "$version" ] || deps_fail "asked apt for $package $version, got $DEPS_VERSION"
  fi
  DEPS_TREE=$(find "$dest" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -f "$DEPS_TREE/CMakeLists.txt" ] || deps_fail "no CMake source tree in $dest"
}

# ---------------------------------------------------------------- plan
# Within deps_plan: deps_lib NAME PACKAGE HINT BUILD_TYPE HOOK [CMAKE ARGS...]
# HOOK is "-" or a function run with the build directory between configuring
# and building. While the key is worked out, this only records the inputs.
DEPS_MODE=describe
declare -A DEPS_VERSIONS=()

deps_lib() {
  local name=$1 package=$2 hint=$3 build_type=$4 hook=$5
  shift 5
  local version=${DEPS_VERSIONS[$package]:-}
  if [ -z "$version" ]; then
    deps_source_version "$package" "$hint"
    version=$DEPS_VERSION
    [ -n "$version" ] || deps_fail "no version of source package $package"
    DEPS_VERSIONS[$package]=$version
  fi
  if [ "$DEPS_MODE" = describe ]; then
    printf '== %s: %s %s, %s\n' "$name" "$package" "$version" "$build_type"
    printf '%s\n' "$@"
    if [ "$hook" != "-" ]; then declare -f "$hook"; fi
    return 0
  fi
  deps_source_tree "$package" "$version"
  deps_build_one "$name" "$DEPS_TREE" "$build_type" "$hook" "$@"
}

deps_build_one() {
  local name=$1 src=$2 build_type=$3 hook=$4
  shift 4
  local obj=$DEPS_WORK/obj/$name logs=$DEPS_WORK/logs
  mkdir -p "$obj" "$logs"
  deps_log "$name: building from $src"
  "${DEPS_CONFIGURE[@]}" -S "$src" -B "$obj" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_INSTALL_PREFIX="$DEPS_PREFIX" \
    -DCMAKE_PREFIX_PATH="$DEPS_PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$DEPS_PREFIX" \
    "$@" >"$logs/$name-configure.log" 2>&1 ||
    { tail -n 40 "$logs/$name-configure.log" >&2; deps_fail "$name: configure failed"; }
  if [ "$hook" != "-" ]; then "$hook" "$obj"; fi
  cmake --build "$obj" -j "$DEPS_JOBS" >"$logs/$name-build.log" 2>&1 ||
    { tail -n 40 "$logs/$name-build.log" >&2; deps_fail "$name: build failed"; }
  cmake --install "$obj" >"$logs/$name-install.log" 2>&1 ||
    { tail -n 40 "$logs/$name-install.log" >&2; deps_fail "$name: install failed"; }
  deps_copy_licences "$name" "$src"
  rm -rf "$obj"
}

# A program that ships a library ships its licence: the upstream licence
# files and Debian's copyright file (which covers every file of the source
# package, bundled code included) go to share/licenses/<name>/.
deps_copy_licences() {
  local name=$1 src=$2 dest=$DEPS_PREFIX/share/licenses/$1 f existing
  # The library's own install may have made the folder already (SDL2 does),
  # under its own spelling; Windows would take two spellings as one folder.
  existing=$(find "$DEPS_PREFIX/share/licenses" -mindepth 1 -maxdepth 1 -type d -iname "$name" 2>/dev/null | head -n 1)
  if [ -n "$existing" ]; then dest=$existing; fi
  mkdir -p "$dest"
  for f in "$src"/LICENSE* "$src"/COPYING* "$src"/docs/FTL.TXT "$src"/docs/LICENSE.TXT; do
    if [ -f "$f" ]; then cp "$f" "$dest/"; fi
  done
  if [ -f "$src/debian/copyright" ]; then cp "$src/debian/copyright" "$dest/debian-copyright.txt"; fi
}

# Works out the key from deps_plan and sets DEPS_KEY, DEPS_WORK (the key's
# folder) and DEPS_PREFIX.
deps_prepare() {
  [ -n "${DEPS_TARGET:-}" ] && [ -n "${DEPS_TOOLCHAIN:-}" ] || deps_fail "DEPS_TARGET and DEPS_TOOLCHAIN must be set"
  mkdir -p "$DEPS_CACHE/$DEPS_TARGET"
  DEPS_MODE=describe
  # Sources are resolved once, here; deps_plan runs in this shell so the
  # versions it finds are kept for the build.
  local plan_text
  deps_plan >"$DEPS_CACHE/$DEPS_TARGET/.plan.$$"
  plan_text=$(cat "$DEPS_CACHE/$DEPS_TARGET/.plan.$$")
  rm -f "$DEPS_CACHE/$DEPS_TARGET/.plan.$$"
  DEPS_INPUTS=$(printf 'recipe %s\ntoolchain:\n%s\ncmake %s\n%s\n' \
    "${DEPS_RECIPE:-1}" "$DEPS_TOOLCHAIN" "$(cmake --version | head -n 1)" "$plan_text")
  DEPS_KEY=$(printf '%s' "$DEPS_INPUTS" | sha256sum | cut -c1-16)
  DEPS_WORK=$DEPS_CACHE/$DEPS_TARGET/$DEPS_KEY
  DEPS_PREFIX=$DEPS_WORK/prefix
}

# Builds the prefix unless it is complete. One build of a target at a time on
# this machine: a second caller waits, then finds the prefix complete.
deps_build() {
  local lock=$DEPS_CACHE/$DEPS_TARGET/.lock
  exec {DEPS_LOCK_FD}>"$lock"
  if ! flock -n "$DEPS_LOCK_FD"; then
    deps_log "waiting for another build of the $DEPS_TARGET libraries"
    flock "$DEPS_LOCK_FD"
  fi
  if [ -f "$DEPS_WORK/.complete" ]; then
    deps_log "libraries up to date: $DEPS_PREFIX"
  else
    deps_log "building the $DEPS_TARGET libraries into $DEPS_WORK"
    rm -rf "$DEPS_WORK"
    mkdir -p "$DEPS_WORK"
    printf '%s\n' "$DEPS_INPUTS" >"$DEPS_WORK/inputs.txt"
    DEPS_MODE=build
    deps_plan
    rm -rf "$DEPS_WORK/obj"
    touch "$DEPS_WORK/.complete"
    deps_prune
  fi
  touch "$DEPS_WORK/.complete"
  flock -u "$DEPS_LOCK_FD"
  exec {DEPS_LOCK_FD}>&-
}

# Keeps the DEPS_KEEP most recently used prefixes of the target (by the time
# their .complete was last touched) and removes folders of builds that never
# completed.
deps_prune() {
  local dir
  for dir in "$DEPS_CACHE/$DEPS_TARGET"/*/; do
    dir=${dir%/}
    if [ "$dir" != "$DEPS_WORK" ] && [ ! -f "$dir/.complete" ]; then rm -rf "$dir"; fi
  done
  ls -1t "$DEPS_CACHE/$DEPS_TARGET"/*/.complete 2>/dev/null | tail -n +"$((DEPS_KEEP + 1))" |
    while IFS= read -r dir; do
      dir=${dir%/.complete}
      deps_log "removing an older prefix: $dir"
      rm -rf "$dir"
    done || true
}
