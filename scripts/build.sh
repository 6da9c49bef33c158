#!/usr/bin/env bash
# Configures and builds one variant of Corvex.
#   scripts/build.sh [release|asan]   (default: release)
# release -> build/        optimised, with debug info
# asan    -> build-asan/   Debug with AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."

variant=${1:-release}
werror=${CORVEX_WERROR:-ON}
case "$variant" in
  release) dir=build; opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    dir=build-asan; opts=(-DCMAKE_BUILD_TYPE=Debug -DCORVEX_SANITIZE=ON -DCORVEX_BUILD_BENCH=OFF) ;;
  *) echo "usage: $0 [release|asan]" >&2; exit 2 ;;
esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCORVEX_WERROR="$werror" "${opts[@]}"
fi
cmake --build "$dir" -j "$(nproc)"
