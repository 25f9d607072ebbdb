#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Does nothing when they are all present already.
set -euo pipefail
packages=(
  build-essential cmake pkg-config ccache
  clang-14 libclang-rt-14-dev llvm-14
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libusb-1.0-0-dev libcups2-dev libinih-dev
  umockdev libumockdev-dev
  cups python3 locales ansible-core
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-translations-l10n qt6-qpa-plugins libgl-dev
  fonts-wqy-microhei xvfb xauth
  weston qt6-wayland
  dpkg-dev debhelper devscripts fakeroot lintian desktop-file-utils appstream man-db
)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The tests run a second time in the locale of the users' desktops.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf8'; then
  $SUDO sh -c 'grep -qx "zh_CN.UTF-8 UTF-8" /etc/locale.gen || echo "zh_CN.UTF-8 UTF-8" >> /etc/locale.gen; locale-gen >/dev/null'
fi
