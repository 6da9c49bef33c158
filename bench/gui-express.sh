#!/usr/bin/env bash
# Express mode in the graphical interface against the console interface:
# the same ini files run by Vudodu (express mode) and by Rovuv (its express
# mode, driven by the plug-in in bench/rovuv-plugin), interleaved, the median
# of BENCH_REPS runs (default 5). Cases: tavel01 (the example, with a ten
# times longer time limit) and PHOLD (bench/phold/phold-hm.ini, five times
# longer). Needs an X display; starts Xvfb when there is none. Prints per case
#   <case>-vudodu events=<n> wall_s=<median> ev_per_s=<rate> best_wall_s=<s>
#   <case>-rovuv  events=<n> wall_s=<median> ev_per_s=<rate> best_wall_s=<s>
#   ratio <case> rovuv/vudodu=<x> (goal >= 0.9: met|NOT met); median of the rounds <y> (<each round's>)
# BENCH_BASE=<build folder> runs a second build (say, a copy of main's) in the
# same rounds, for before and after on one machine state: its lines begin
# with "base:".
#   bench/gui-express.sh           (builds the release build first if needed)
#   BENCH_BASE=../main-build BENCH_REPS=9 bench/gui-express.sh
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

builds=("|$B")
if [ -n "${BENCH_BASE:-}" ]; then
  builds=("base:|$(cd "$BENCH_BASE" && pwd)" "|$B")
fi

vudodu() {  # BUILD INI OPTIONS -> "<events> <wall_s>"
  local out line
  # shellcheck disable=SC2086
  out=$(cd "$(dirname "$2")" && "$1/corvex" -u Vudodu $3 -f "$2")
  line=$(grep '^\*\* Event #' <<<"$out" | tail -n1)
  sed -E 's/^\*\* Event #([0-9]+) .*Elapsed: ([0-9.]+)s.*/\1 \2/' <<<"$line"
}

rovuv() {  # BUILD INI OPTIONS -> "<events> <wall_s>"
  local out
  # shellcheck disable=SC2086
  out=$(cd "$(dirname "$2")" && CORVEX_PLUGIN_PATH="$root/bench/rovuv-plugin" timeout 600 "$1/corvex" -u Rovuv $3 -f "$2")
  if ! grep -q '^events=' <<<"$out"; then
    echo "no result from Rovuv on $2:" >&2
    echo "$out" >&2
    exit 1
  fi
  sed -n -E 's/^events=([0-9]+) wall_s=([0-9.]+).*/\1 \2/p' <<<"$out"
}

declare -A events walls ratios
keep() {  # KEY EVENTS WALL
  events[$1]=$2
  walls[$1]="${walls[$1]:-} $3"
}
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
best() { tr ' ' '\n' <<<"$1" | grep . | sort -g | head -n1; }

echo "# $(date '+%F %T'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), median of $reps runs, DISPLAY=$DISPLAY"
for ((r = 0; r < reps; r++)); do
  for c in "${cases[@]}"; do
    IFS='|' read -r name ini opts <<<"$c"
    for b in "${builds[@]}"; do
      IFS='|' read -r prefix dir <<<"$b"
      read -r e w < <(vudodu "$dir" "$ini" "$opts")
      keep "$prefix$name-vudodu" "$e" "$w"
      read -r e2 w2 < <(rovuv "$dir" "$ini" "$opts")
      keep "$prefix$name-rovuv" "$e2" "$w2"
      # the ratio of the round's pair: steadier than medians taken apart when the load changes
      ratios[$prefix$name]="${ratios[$prefix$name]:-} $(awk -v e1="$e2" -v w1="$w2" -v e2="$e" -v w2="$w" 'BEGIN { printf "%.3f", (e1 / w1) / (e2 / w2) }')"
    done
  done
done

rate() { awk -v e="$1" -v w="$2" 'BEGIN { printf "%.0f", (w > 0 ? e / w : 0) }'; }
for b in "${builds[@]}"; do
  IFS='|' read -r prefix _ <<<"$b"
  for c in "${cases[@]}"; do
    IFS='|' read -r name _ <<<"$c"
    n="$prefix$name"
    for ui in vudodu rovuv; do
      k="$n-$ui"
      m=$(median "${walls[$k]}")
      echo "$k events=${events[$k]} wall_s=$m ev_per_s=$(rate "${events[$k]}" "$m") best_wall_s=$(best "${walls[$k]}")"
    done
    awk -v n="$n" -v e1="${events[$n-rovuv]}" -v w1="$(median "${walls[$n-rovuv]}")" \
        -v e2="${events[$n-vudodu]}" -v w2="$(median "${walls[$n-vudodu]}")" \
        -v pr="$(median "${ratios[$n]}")" -v all="${ratios[$n]}" \
        'BEGIN { x = (e1 / w1) / (e2 / w2); printf "ratio %s rovuv/vudodu=%.2f (goal >= 0.9: %s); median of the rounds %.2f (%s)\n", n, x, (x >= 0.9 ? "met" : "NOT met"), pr, substr(all, 2) }'
  done
done
echo "# load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
