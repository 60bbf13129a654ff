#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the local stand-in service and the demo need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-5compat-dev qt6-svg-dev qt6-image-formats-plugins
  libqt6svg6 qt6-qpa-plugins libgl-dev
  libvlc-dev vlc-plugin-base libvlccore-dev libvlc-bin
  gsoap libgsoap-dev
  libquazip1-qt6-dev zlib1g-dev
  libcpp-httplib-dev libssl-dev openssl libsqlite3-dev sqlite3
  espeak-ng lame
  fonts-wqy-microhei
  xvfb xauth x11-apps imagemagick
  dbus-daemon libglib2.0-bin playerctl
  curl zip unzip procps
  dpkg-dev desktop-file-utils appstream
  clang libclang-rt-14-dev llvm ccache
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
