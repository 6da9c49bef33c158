#!/usr/bin/env bash
# Inspectors against the run: fast mode on tavel01 in Rovuv with no inspector
# open and with ten (the network, the future event set, the four nodes, two
# messages, a node's hop count statistic and a node's output window),
# interleaved, best of BENCH_REPS runs (default 5); and a container inspector
# over a queue of 100,000 messages: from the command to the list on the
# screen, for its children and for all levels (best of 3). The plug-in in
# bench/rovuv-inspectors drives Rovuv. Needs an X display; starts Xvfb when
# there is none. Prints
#   fast-none  events=<n> wall_s=<s> ev_per_s=<rate> cpu_s=<s>
#   fast-ten   events=<n> wall_s=<s> ev_per_s=<rate> cpu_s=<s>
#   ratio ten/none=<x> (goal >= 0.8: met|NOT met)
#   fill-100000 children_s=<s> deep_s=<s> (goal < 1 s: met|NOT met)
#   bench/gui-inspectors.sh        (builds the release build first if needed)
set -euo pipefail
cd "$(dirname "$0")/.."

reps=${BENCH_REPS:-5}
GUI_SCREEN=1920x1280x24
. bench/gui-common.sh
export BENCH_LIB=$B/bench

# about 140,000 events: a few seconds in fast mode
sed -e 's/^sim-time-limit *=.*/sim-time-limit = 100s/' -e '/^fingerprint *=/d' examples/tavel01/corvex.ini >"$tmp/corvex.ini"

rovuv() {  # CASE -> the plug-in's result line
  local out
  out=$(cd "$tmp" && BENCH_CASE=$1 CORVEX_PLUGIN_PATH="$root/bench/rovuv-inspectors" timeout 600 \
        "$B/corvex" -u Rovuv -f "$tmp/corvex.ini")
  if ! grep -qE '^(events|fill_s)=' <<<"$out"; then
    echo "no result from Rovuv ($1):" >&2
    echo "$out" >&2
    exit 1
  fi
  grep -E '^(events|fill_s|deep_s)=' <<<"$out"
}

declare -A events wall cpu
keep() {  # CASE EVENTS WALL CPU: the fastest run counts
  if [ -z "${wall[$1]:-}" ] || awk -v a="$3" -v b="${wall[$1]}" 'BEGIN { exit !(a < b) }'; then
    events[$1]=$2
    wall[$1]=$3
    cpu[$1]=$4
  fi
}

echo "# $(date '+%F %T'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), best of $reps runs, DISPLAY=$DISPLAY"
for ((r = 0; r < reps; r++)); do
  for c in none ten; do
    line=$(rovuv "$c")
    read -r e w cp < <(sed -E 's/^events=([0-9]+) wall_s=([0-9.]+) cpu_s=([0-9.]+).*/\1 \2 \3/' <<<"$line")
    keep "$c" "$e" "$w" "$cp"
  done
done
fill="" deep=""
for ((r = 0; r < 3; r++)); do
  out=$(rovuv fill)
  f=$(sed -n -E 's/^fill_s=([0-9.]+).*/\1/p' <<<"$out")
  d=$(sed -n -E 's/^deep_s=([0-9.]+).*/\1/p' <<<"$out")
  if [ -z "$fill" ] || awk -v a="$f" -v b="$fill" 'BEGIN { exit !(a < b) }'; then fill=$f; fi
  if [ -z "$deep" ] || awk -v a="$d" -v b="$deep" 'BEGIN { exit !(a < b) }'; then deep=$d; fi
done

rate() { awk -v e="$1" -v w="$2" 'BEGIN { printf "%.0f", (w > 0 ? e / w : 0) }'; }
for c in none ten; do
  echo "fast-$c events=${events[$c]} wall_s=${wall[$c]} ev_per_s=$(rate "${events[$c]}" "${wall[$c]}") cpu_s=${cpu[$c]}"
done
awk -v e1="${events[ten]}" -v w1="${wall[ten]}" -v e2="${events[none]}" -v w2="${wall[none]}" \
    'BEGIN { x = (e1 / w1) / (e2 / w2); printf "ratio ten/none=%.2f (goal >= 0.8: %s)\n", x, (x >= 0.8 ? "met" : "NOT met") }'
awk -v f="$fill" -v d="$deep" \
    'BEGIN { printf "fill-100000 children_s=%s deep_s=%s (goal < 1 s: %s)\n", f, d, (f < 1 && d < 1 ? "met" : "NOT met") }'
