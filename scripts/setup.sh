#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Corvane needs to build, run and test. Does nothing when
# they are all there. Runs apt-get as root, or through sudo for another user.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache clang-format clang-tidy
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool poppler-utils imagemagick
  fonts-dejavu-core fonts-liberation2
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus-daemon
  openbox x11-utils
  python3 python3-pefile
  trash-cli libglib2.0-bin lintian man-db
  desktop-file-utils appstream librsvg2-bin dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
