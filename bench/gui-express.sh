#!/usr/bin/env bash
# Express mode in the graphical interface against the console interface:
# the same ini files run by Vudodu (express mode) and by Rovuv (its express
# mode, driven by the plug-in in bench/rovuv-plugin), interleaved, best of
# BENCH_REPS runs (default 5). Cases: tavel01 (the example, with a ten times
# longer time limit) and PHOLD (bench/phold/phold-hm.ini, five times longer).
# Needs an X display; starts Xvfb when there is none. Prints per case
#   <case>-vudodu events=<n> wall_s=<s> ev_per_s=<rate>
#   <case>-rovuv  events=<n> wall_s=<s> ev_per_s=<rate>
#   ratio <case> rovuv/vudodu=<x> (goal >= 0.9: met|NOT met)
#   bench/gui-express.sh           (builds the release build first if needed)
set -euo pipefail
cd "$(dirname "$0")/.."

reps=${BENCH_REPS:-5}
GUI_SCREEN=1280x1024x24
. bench/gui-common.sh

# long enough to measure on a busy machine: the example ten times longer, PHOLD five times
mkdir -p "$tmp/tavel01"
sed -e 's/^sim-time-limit *=.*/sim-time-limit = 1000s/' -e '/^fingerprint *=/d' examples/tavel01/corvex.ini >"$tmp/tavel01/corvex.ini"
sed 's/^sim-time-limit *=.*/sim-time-limit = 15000s/' bench/phold/phold-hm.ini >"$tmp/phold.ini"

# case: name, ini, extra options
cases=(
  "tavel01|$tmp/tavel01/corvex.ini|"
  "phold-handleMessage|$tmp/phold.ini|-l $B/bench/phold"
)

vudodu() {  # INI OPTIONS -> "<events> <wall_s>"
  local out line
  # shellcheck disable=SC2086
  out=$(cd "$(dirname "$1")" && "$B/corvex" -u Vudodu $2 -f "$1")
  line=$(grep '^\*\* Event #' <<<"$out" | tail -n1)
  sed -E 's/^\*\* Event #([0-9]+) .*Elapsed: ([0-9.]+)s.*/\1 \2/' <<<"$line"
}

rovuv() {  # INI OPTIONS -> "<events> <wall_s>"
  local out
  # shellcheck disable=SC2086
  out=$(cd "$(dirname "$1")" && CORVEX_PLUGIN_PATH="$root/bench/rovuv-plugin" timeout 600 "$B/corvex" -u Rovuv $2 -f "$1")
  if ! grep -q '^events=' <<<"$out"; then
    echo "no result from Rovuv on $1:" >&2
    echo "$out" >&2
    exit 1
  fi
  sed -n -E 's/^events=([0-9]+) wall_s=([0-9.]+).*/\1 \2/p' <<<"$out"
}

declare -A events wall
keep() {
  if [ -z "${wall[$1]:-}" ] || awk -v a="$3" -v b="${wall[$1]}" 'BEGIN { exit !(a < b) }'; then
    events[$1]=$2
    wall[$1]=$3
  fi
}

echo "# $(date '+%F %T'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), best of $reps runs, DISPLAY=$DISPLAY"
for ((r = 0; r < reps; r++)); do
  for c in "${cases[@]}"; do
    IFS='|' read -r name ini opts <<<"$c"
    read -r e w < <(vudodu "$ini" "$opts")
    keep "$name-vudodu" "$e" "$w"
    read -r e w < <(rovuv "$ini" "$opts")
    keep "$name-rovuv" "$e" "$w"
  done
done

rate() { awk -v e="$1" -v w="$2" 'BEGIN { printf "%.0f", (w > 0 ? e / w : 0) }'; }
for c in "${cases[@]}"; do
  IFS='|' read -r name _ <<<"$c"
  for ui in vudodu rovuv; do
    k="$name-$ui"
    echo "$k events=${events[$k]} wall_s=${wall[$k]} ev_per_s=$(rate "${events[$k]}" "${wall[$k]}")"
  done
  awk -v n="$name" -v e1="${events[$name-rovuv]}" -v w1="${wall[$name-rovuv]}" \
      -v e2="${events[$name-vudodu]}" -v w2="${wall[$name-vudodu]}" \
      'BEGIN { x = (e1 / w1) / (e2 / w2); printf "ratio %s rovuv/vudodu=%.2f (goal >= 0.9: %s)\n", n, x, (x >= 0.9 ? "met" : "NOT met") }'
done
