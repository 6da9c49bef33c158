#!/usr/bin/env bash
# Deep module trees built from NED: the time to build, initialize, finish and
# delete a chain of nested compound modules, 1000 levels of distinct types and
# 5000 levels (the builder's depth limit) of one type that counts its levels
# down. Each figure is a whole run of the program minus a run that loads the
# same file and builds a one-level network, so that loading is left out.
# Best of BENCH_REPS runs (default 5). Prints one line per case
#   deeptree-<levels> build_s=<s> (<s per level>)
#   bench/deeptree.sh [build dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

reps=${BENCH_REPS:-5}
B=$(cd "${1:-build}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 1000 distinct types, each holding the next one
{
  for ((i = 0; i < 999; i++)); do
    printf 'module L%d\n    submodules:\n        x: L%d;\nendmodule\n' "$i" $((i + 1))
  done
  printf 'module L999\nendmodule\n'
  # one type that holds itself while its parameter counts down
  printf 'module Down\n    parameters:\n        n: numeric const;\n    submodules:\n'
  printf '        next: Down[n > 1 ? 1 : 0];\n            parameters:\n                n = n - 1;\nendmodule\n'
  printf 'network types1000 : L0\nendnetwork\n'
  printf 'network down5000 : Down\n    parameters:\n        n = 5000;\nendnetwork\n'
  printf 'network flat : L999\nendnetwork\n'
} >"$tmp/deep.ned"
for net in types1000 down5000 flat; do
  printf '[General]\npreload-ned-files = deep.ned\nnetwork = %s\nsim-time-limit = 1s\n' "$net" >"$tmp/$net.ini"
done

# wall time of one whole run, in seconds
runTime() {
  local t0 t1
  t0=$(date +%s.%N)
  if ! "$B/corvex" -u Vudodu -f "$tmp/$1.ini" >"$tmp/out.txt" 2>&1 || grep -q 'Error' "$tmp/out.txt"; then
    echo "corvex failed on $1:" >&2
    cat "$tmp/out.txt" >&2
    exit 1
  fi
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}

declare -A best
for ((r = 0; r < reps; r++)); do
  for net in flat types1000 down5000; do
    t=$(runTime "$net")
    if [ -z "${best[$net]:-}" ] || awk -v a="$t" -v b="${best[$net]}" 'BEGIN { exit !(a < b) }'; then
      best[$net]=$t
    fi
  done
done

for c in "types1000 1000" "down5000 5000"; do
  read -r net levels <<<"$c"
  awk -v n="$levels" -v t="${best[$net]}" -v f="${best[flat]}" \
      'BEGIN { d = t - f; printf "deeptree-%d build_s=%.3f (%.1f us per level)\n", n, d, d / n * 1e6 }'
done
