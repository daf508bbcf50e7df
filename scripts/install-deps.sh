#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and the demo need.
# Does nothing when they are all present.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config clang-format
  qt6-base-dev qt6-websockets-dev qt6-multimedia-dev qt6-svg-dev
  libqt6sql6-sqlite qcoro-qt6-dev qtkeychain-qt6-dev libboost-json1.81-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev openssl
  fonts-noto-cjk xvfb xauth
  # Qt's own texts (standard dialogs) in Chinese
  qt6-translations-l10n
  # the Debian package: its dependencies (dpkg-shlibdeps), the checks of its
  # desktop entry and AppStream metadata, and the window class of its client
  dpkg-dev desktop-file-utils appstream x11-utils
  # runs the tests that start a stand-in again inside a trading session
  faketime
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # the stand-in makes its tutorial videos with it
  ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root (or with sudo) to install them." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
