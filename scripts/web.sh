#!/usr/bin/env bash
# The browser build of the game.
#
#   scripts/web.sh deps    only what the others install first: Debian's packages,
#                          the node packages and the WebAssembly libraries
#   scripts/web.sh build   WebAssembly libraries (scripts/web_deps.sh), the game
#                          as series_reasoning.js + .wasm, and the site in
#                          build-web/site/ (page, scripts, style, program,
#                          manifest, icons, service worker, gzip copies)
#   scripts/web.sh serve   build, then serve the site on http://127.0.0.1:8000
#                          (scripts/serve_site.mjs)
#   scripts/web.sh test    build, then the browser tests in headless Chromium
#                          and the page's main path in Firefox and WebKit,
#                          a few at once (MIREL_WEB_JOBS, default one more
#                          than the cores, at most 4); ends with the line
#                          "N passed, N failed"
#   scripts/web.sh bench   build, then bench/web_bench.mjs (sizes, start-up
#                          time, idle main-thread load)
#
# Everything comes from Debian packages and the npm registry; nothing else is
# downloaded. A second run rebuilds only what changed.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WEB_BUILD=${MIREL_WEB_BUILD:-$ROOT/build-web}
GAME_BUILD=$WEB_BUILD/game
SITE=$WEB_BUILD/site
PORT=${MIREL_WEB_PORT:-8000}
JOBS=$(nproc 2>/dev/null || echo 2)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

log() { printf '[web] %s\n' "$*" >&2; }

# ---------------------------------------------------------------- build
# place SOURCE [runtime|page|style]: puts SOURCE into the site, minified as
# the program's runtime script, a page script or the style sheet when a kind
# is given. A
# minified file is made again only when its source or the minifier changed.
place() {
  local source=$1 kind=${2:-} name
  name=$(basename "$source")
  if [ -z "$kind" ]; then
    cmp -s "$source" "$SITE/$name" || install -m 644 "$source" "$SITE/"
    return 0
  fi
  local seen=$WEB_BUILD/minified/$name
  if [ -f "$SITE/$name" ] && cat "$source" "$ROOT/scripts/minify_site.mjs" | cmp -s - "$seen"; then
    return 0
  fi
  node "$ROOT/scripts/minify_site.mjs" "$kind" "$source" "$SITE/$name.part"
  chmod 644 "$SITE/$name.part"
  mv "$SITE/$name.part" "$SITE/$name"
  mkdir -p "$WEB_BUILD/minified"
  cat "$source" "$ROOT/scripts/minify_site.mjs" >"$seen"
}

build() {
  mkdir -p "$WEB_BUILD"
  # The library script prints the variables the compiler needs
  # ("export NAME=value" lines); its progress goes to the terminal.
  local deps_out
  deps_out=$(MIREL_WEB_BUILD="$WEB_BUILD" "$ROOT/scripts/web_deps.sh" | tee /dev/stderr)
  local line
  while IFS= read -r line; do
    case "$line" in
      export\ *=*) export "${line#export }" ;;
    esac
  done <<<"$deps_out"
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  local prefix=${MIREL_WEB_PREFIX:-$WEB_BUILD/prefix}

  # Configure once; later builds re-run CMake by themselves when a CMake file
  # changes. A different prefix or source tree means configuring anew.
  local want
  want=$(printf '%s\n' "$ROOT" "$prefix" "Release")
  if [ ! -f "$GAME_BUILD/CMakeCache.txt" ] || [ "$(cat "$GAME_BUILD/.web-configure" 2>/dev/null)" != "$want" ]; then
    log "configuring the game in $GAME_BUILD"
    rm -rf "$GAME_BUILD/CMakeCache.txt" "$GAME_BUILD/CMakeFiles"
    emcmake cmake -S "$ROOT" -B "$GAME_BUILD" \
      -DCMAKE_BUILD_TYPE=Release \
      -DMIREL_BUILD_TESTS=OFF -DMIREL_BUILD_BENCH=OFF \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >"$WEB_BUILD/game-configure.log" 2>&1 ||
      { tail -n 40 "$WEB_BUILD/game-configure.log" >&2; exit 1; }
    printf '%s\n' "$want" >"$GAME_BUILD/.web-configure"
  fi
  log "building series_reasoning (WebAssembly)"
  # library_link_check: the game library links without the desktop entry.
  cmake --build "$GAME_BUILD" --target series_reasoning library_link_check -j "$JOBS" >"$WEB_BUILD/game-build.log" 2>&1 ||
    { grep -E 'error|Error' "$WEB_BUILD/game-build.log" | head -n 40 >&2; exit 1; }

  # The site: the page, the program, the manifest and icons for installing
  # it, nothing else (the canvas shows no text and no picture in the browser,
  # so no font file is shipped and the program links no font library).
  # The scripts go in minified (scripts/minify_site.mjs, with the terser
  # package from web/package.json).
  mkdir -p "$SITE/icons"
  ensure_node_modules
  place "$ROOT/web/index.html"
  place "$ROOT/web/style.css" style
  place "$ROOT/web/manifest.webmanifest"
  place "$GAME_BUILD/series_reasoning.wasm"
  place "$GAME_BUILD/series_reasoning.js" runtime
  local f
  for f in app.js records_store.js records_dialog.js install.js; do
    place "$ROOT/web/$f" page
  done
  # The icons are drawn by packaging/make_icon.py and kept in web/icons/.
  for f in "$ROOT"/web/icons/*.png; do
    if ! cmp -s "$f" "$SITE/icons/$(basename "$f")"; then
      install -m 644 "$f" "$SITE/icons/"
    fi
  done
  for f in "$SITE"/* "$SITE"/icons/*; do
    local name=${f#"$SITE"/}
    case "${name%.gz}" in
      index.html|app.js|records_store.js|records_dialog.js|style.css|install.js|manifest.webmanifest|sw.js) ;;
      series_reasoning.js|series_reasoning.wasm|icons) ;;
      icons/*) [ -f "$ROOT/web/$name" ] || rm -f "$f" ;;
      *) rm -rf "$f" ;;
    esac
  done
  # The service worker (its list of files and cache key) and the gzip copies.
  node "$ROOT/scripts/make_sw.mjs" "$SITE" "$ROOT/web/sw.js"
  log "site: $SITE"
}

# ---------------------------------------------------------------- test tools
have_package() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

ensure_chromium() {
  if [ -x /usr/bin/chromium ] && have_package chromium; then return 0; fi
  log "installing Debian's chromium"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends chromium >&2
}

# Firefox and WebKit for the page's main path (web/tests/engines.test.mjs):
# Debian's firefox-esr, and webkit2gtk-driver, whose WebKitWebDriver starts
# the MiniBrowser of the WebKitGTK it depends on (libwebkit2gtk-4.1-0) in an
# Xvfb screen.
OTHER_ENGINES=(firefox-esr webkit2gtk-driver xvfb)
ensure_other_engines() {
  local missing=() pkg
  for pkg in "${OTHER_ENGINES[@]}"; do
    have_package "$pkg" || missing+=("$pkg")
  done
  if [ "${#missing[@]}" -eq 0 ]; then return 0; fi
  log "installing Debian's ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

ensure_node() {
  if command -v node >/dev/null && command -v npm >/dev/null; then return 0; fi
  log "installing node and npm"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >&2
}

# playwright-core, puppeteer-core, axe-core and terser, at the versions
# pinned in web/package-lock.json. puppeteer-core fetches no browser (the
# tests use Debian's); the variable says so to any package that might.
ensure_node_modules() {
  ensure_node
  local web=$ROOT/web
  local installed=$web/node_modules/.package-lock.json
  if [ ! -f "$installed" ] || [ ! -d "$web/node_modules/playwright-core" ] ||
     [ ! -d "$web/node_modules/puppeteer-core" ] ||
     [ ! -f "$web/node_modules/axe-core/axe.min.js" ] ||
     [ "$web/package-lock.json" -nt "$installed" ]; then
    log "installing node packages (npm ci)"
    (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >&2)
  fi
  strip_resolved "$web/package-lock.json"
}

# The lock file names packages by name, version and checksum only; a
# registry address that an npm run may have added is taken out again.
strip_resolved() {
  grep -q '"resolved"' "$1" || return 0
  node -e '
    const fs = require("fs");
    const file = process.argv[1];
    const lock = JSON.parse(fs.readFileSync(file, "utf8"));
    for (const entry of Object.values(lock.packages || {})) delete entry.resolved;
    fs.writeFileSync(file, JSON.stringify(lock, null, 2) + "\n");
  ' "$1"
}

# ---------------------------------------------------------------- commands
cmd=${1:-build}
case "$cmd" in
  deps)
    mkdir -p "$WEB_BUILD"
    MIREL_WEB_BUILD="$WEB_BUILD" "$ROOT/scripts/web_deps.sh" >/dev/null
    ensure_chromium
    ensure_other_engines
    ensure_node_modules
    ;;
  build)
    build
    ;;
  serve)
    build
    ensure_node
    log "serving $SITE on http://127.0.0.1:$PORT (Ctrl+C stops)"
    exec node "$ROOT/scripts/serve_site.mjs" "$SITE" "$PORT"
    ;;
  test)
    # Any failure before the tests run counts as one failed test. The tests
    # print the stage's time (build and tests) before their last line.
    stage_started=$(date +%s%3N)
    if ! (build && ensure_chromium && ensure_other_engines && ensure_node_modules); then
      echo "0 passed, 1 failed"
      exit 1
    fi
    mkdir -p "$WEB_BUILD/screenshots"
    MIREL_SITE="$SITE" MIREL_SCREENSHOTS="$WEB_BUILD/screenshots" MIREL_STAGE_STARTED="$stage_started" \
      node "$ROOT/web/tests/run.mjs"
    ;;
  bench)
    build
    ensure_chromium
    ensure_node_modules
    MIREL_SITE="$SITE" node "$ROOT/bench/web_bench.mjs"
    ;;
  *)
    echo "usage: scripts/web.sh deps|build|serve|test|bench" >&2
    exit 2
    ;;
esac
