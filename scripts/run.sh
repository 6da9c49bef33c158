#!/usr/bin/env bash
# Installs what is missing, builds Corvex and runs the four-node network
# tavel01: in the graphical interface when a display is there, in the
# console interface otherwise. Results land beside the ini file.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh release

cd examples/tavel01
# The scalar file collects the runs of every invocation; start afresh so that
# the results are those of this run alone.
rm -f corvex.vec corvex.sca
# The help text (which exits with 1) tells whether the GUI is linked in.
if [ -n "${DISPLAY:-}" ]; then
  help=$(../../build/corvex -h -u Rovuv -f corvex.ini 2>&1 || true)
  if [[ $help == *"Rovuv-specific options"* ]]; then
    exec ../../build/corvex -u Rovuv -f corvex.ini "$@"
  fi
fi
exec ../../build/corvex -u Vudodu -f corvex.ini "$@"
