#!/usr/bin/env bash
# Installs the Debian 12 packages that Corvex builds, tests and runs with.
# Idempotent: only packages that are not yet installed are fetched.
set -euo pipefail

packages=(
  # dpkg-dev and file: cpack -G DEB finds the package's dependencies with dpkg-shlibdeps
  build-essential cmake ninja-build pkg-config ccache dpkg-dev file
  tcl-dev tk-dev libxml2-dev flex bison
  libboost-context-dev libgtest-dev libgmock-dev libbenchmark-dev
  libopenmpi-dev openmpi-bin
  xvfb xauth x11-apps imagemagick xdotool
  # scripts/gen-icons.py, to redraw the committed icons
  python3-pil
  clang libclang-rt-14-dev
  python3 python3-pandas python3-matplotlib python3-pytest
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

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
