#!/usr/bin/env bash
# Installs the Debian packages Korvane needs to build, run and test, when any
# is missing. Runs apt-get as root, or through sudo.
set -euo pipefail
PKGS=(build-essential cmake pkg-config libsdl2-dev libpng-dev zlib1g-dev
      libgtest-dev libgmock-dev libbenchmark-dev cc65
      xvfb xdotool x11-apps x11-utils imagemagick sox python3 time
      clang libclang-rt-14-dev)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
