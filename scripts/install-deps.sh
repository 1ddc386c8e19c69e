#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tarnel needs.
# Does nothing when all of them are already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format nodejs
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-svg-dev qt6-webengine-dev
  qt6-webengine-dev-tools qt6-webchannel-dev qt6-qpa-plugins qt6-image-formats-plugins
  qtkeychain-qt6-dev libgl-dev libxkbcommon-dev libxcb1-dev libicu-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libmd4c-dev libmd4c-html0-dev libcmark-gfm-dev libcmark-gfm-extensions-dev
  xvfb xauth x11-utils dbus dbus-x11 gnome-keyring libsecret-tools
  at-spi2-core gir1.2-atspi-2.0 python3-gi
  fonts-noto-cjk imagemagick xclip qt6-translations-l10n xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
