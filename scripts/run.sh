#!/usr/bin/env bash
# Installs what is missing, builds Corvex and runs the four-node network
# tavel01: in the graphical interface when a display is there, in the
# console interface otherwise. Results land beside the ini file.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh release

cd examples/tavel01
if [ -n "${DISPLAY:-}" ] && ../../build/corvex -h -u Rovuv >/dev/null 2>&1; then
  exec ../../build/corvex -u Rovuv -f corvex.ini "$@"
fi
exec ../../build/corvex -u Vudodu -f corvex.ini "$@"
