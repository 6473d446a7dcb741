#!/usr/bin/env bash
# Installs the Debian packages Korvane needs to build, run and test, when any
# is missing: make and the compiler too, so that a minimal Debian 12 can run
# `bash scripts/deps.sh && make test`. Runs apt-get as root, or through sudo.
# The libretro core takes libretro.h from retroarch-dev; its end-to-end test
# runs RetroArch itself (with a session bus and Mesa's GL drivers). make
# package needs dpkg-shlibdeps (dpkg-dev); its test checks the package with
# lintian, the desktop entry with desktop-file-validate and the manual
# pages with man and groff.
set -euo pipefail
PKGS=(make build-essential cmake pkg-config libsdl2-dev libpng-dev zlib1g-dev
      libgtest-dev libgmock-dev libbenchmark-dev cc65
      xvfb xdotool x11-apps x11-utils imagemagick sox python3 time openbox
      clang libclang-rt-14-dev
      retroarch-dev retroarch dbus libgl1-mesa-dri
      dpkg-dev lintian desktop-file-utils man-db groff-base)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || {
    echo "deps.sh: missing packages and no sudo: run it as root" >&2; exit 1; }
  SUDO=(sudo)
fi
"${SUDO[@]}" apt-get update -qq </dev/null
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
