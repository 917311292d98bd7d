#!/usr/bin/env bash
# Installs the Debian packages the desktop build and its tests need.
# Idempotent: does nothing (and needs no network) when everything is present.
set -euo pipefail

# ccache: every build compiles through it (cmake/Ccache.cmake).
NATIVE_PACKAGES=(
  g++ cmake make pkg-config ccache
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libfontconfig-dev libgtest-dev libstb-dev
  fonts-nanum fonts-noto-cjk python3-fonttools
  xvfb xauth desktop-file-utils
  xdotool x11-utils imagemagick openbox
  faketime
)

missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$pkg"
    fi
  done
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  install_packages "${NATIVE_PACKAGES[@]}"
fi
