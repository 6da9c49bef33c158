#!/usr/bin/env bash
# The kernel's benchmarks in one run, so that ratios hold on a noisy machine:
#   - PHOLD (bench/phold): handleMessage style, activity() style, and a large
#     handleMessage case (16384 processes, 16 events each), run by Vudodu in
#     express mode with the plugin loaded by -l;
#   - message flow over gates and channels (bench/flow): a ring in which every
#     event copies, sends on and deletes a message;
#   - the same workloads as bare loops over std::priority_queue (phold_ref,
#     flow_ref): the limit of what any kernel can do on this machine.
# Each case runs BENCH_REPS times (default 5), interleaved with its reference;
# the fastest run of each counts. Prints one line per case
#   <case> events=<n> wall_s=<s> ev_per_s=<rate>
# then the ratio of each case to its reference, the heap allocations per event
# (with bench/alloccount preloaded, from two runs of different length) and the
# memory per scheduled message (malloc's figures at the end of a run, minus
# those of a run that schedules nothing).
#   bench/run.sh            (builds the release build first if needed)
#   BENCH_BUILD=dir bench/run.sh   (programs already built in dir, laid out
#                                   like build/: to compare with another build)
set -euo pipefail
cd "$(dirname "$0")/.."

reps=${BENCH_REPS:-5}
B=${BENCH_BUILD:-build}

if [ -z "${BENCH_BUILD:-}" ] && ! buildlog=$(scripts/build.sh release 2>&1); then
  echo "$buildlog" >&2
  exit 1
fi
B=$(cd "$B" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# iniValue FILE KEY: the value of KEY (its first occurrence), unit "s" dropped.
iniValue() {
  sed -n "s/^$2 *= *//p" "$1" | head -n1 | sed 's/s$//'
}

# runCorvex PLUGIN INI: "<events> <wall_s>" from Vudodu's last progress line.
runCorvex() {
  local out line
  out=$("$B/corvex" -u Vudodu -l "$B/bench/$1" -f "$2")
  line=$(grep '^\*\* Event #' <<<"$out" | tail -n1)
  if [ -z "$line" ]; then
    echo "no progress line from corvex -l $1 -f $2:" >&2
    echo "$out" >&2
    exit 1
  fi
  sed -E 's/^\*\* Event #([0-9]+) .*Elapsed: ([0-9.]+)s.*/\1 \2/' <<<"$line"
}

# runRef PROGRAM ARGS...: "<events> <wall_s>".
runRef() {
  "$B/bench/$1" "${@:2}" | sed -E 's/^events=([0-9]+) wall_s=([0-9.]+).*/\1 \2/'
}

# Cases: name, plugin, ini, reference name; references: name, command.
phold1k=bench/phold/phold-hm.ini
phold16k=bench/phold/phold-16k.ini
flowini=bench/flow/flow.ini
pholdRef() {
  echo phold_ref "$(iniValue "$1" phold.numLPs)" "$(iniValue "$1" phold.initialEvents)" \
    "$(iniValue "$1" sim-time-limit)" "$(iniValue "$1" phold.lookahead)" \
    "$(iniValue "$1" phold.meanDelay)" "$(iniValue "$1" phold.remoteProb)"
}
cases=(
  "phold-handleMessage phold $phold1k ref-phold-1024x1"
  "phold-activity phold bench/phold/phold-act.ini ref-phold-1024x1"
  "phold-16384x16 phold $phold16k ref-phold-16384x16"
  "flow-ring flow $flowini ref-flow-ring"
)
declare -A refcmd=(
  [ref-phold-1024x1]="$(pholdRef $phold1k)"
  [ref-phold-16384x16]="$(pholdRef $phold16k)"
  [ref-flow-ring]="flow_ref $(iniValue $flowini flowring.numNodes) $(iniValue $flowini flowring.tokensPerNode) $(iniValue $flowini sim-time-limit) $(iniValue $flowini flowring.linkDelay)"
)
declare -A goal=([phold-handleMessage]=0.6 [phold-activity]=0.4 [phold-16384x16]=0.5)
refs=(ref-phold-1024x1 ref-phold-16384x16 ref-flow-ring)

declare -A events wall
# keep NAME EVENTS WALL: remember the fastest run of NAME.
keep() {
  if [ -z "${wall[$1]:-}" ] || awk -v a="$3" -v b="${wall[$1]}" 'BEGIN { exit !(a < b) }'; then
    events[$1]=$2
    wall[$1]=$3
  fi
}

echo "# $(date '+%F %T'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), best of $reps runs"
for ((r = 0; r < reps; r++)); do
  for c in "${cases[@]}"; do
    read -r name plugin ini ref <<<"$c"
    read -r e w < <(runCorvex "$plugin" "$ini")
    keep "$name" "$e" "$w"
  done
  for ref in "${refs[@]}"; do
    # shellcheck disable=SC2086  # the command line is split on purpose
    read -r e w < <(runRef ${refcmd[$ref]})
    keep "$ref" "$e" "$w"
  done
done

rate() { awk -v e="$1" -v w="$2" 'BEGIN { printf "%.0f", (w > 0 ? e / w : 0) }'; }
for c in "${cases[@]}"; do
  read -r name _ <<<"$c"
  echo "$name events=${events[$name]} wall_s=${wall[$name]} ev_per_s=$(rate "${events[$name]}" "${wall[$name]}")"
done
for ref in "${refs[@]}"; do
  echo "$ref events=${events[$ref]} wall_s=${wall[$ref]} ev_per_s=$(rate "${events[$ref]}" "${wall[$ref]}")"
done

echo "# ratios (events per second of the case / of its reference)"
for c in "${cases[@]}"; do
  read -r name _ _ ref <<<"$c"
  awk -v n="$name" -v r="$ref" -v e1="${events[$name]}" -v w1="${wall[$name]}" \
      -v e2="${events[$ref]}" -v w2="${wall[$ref]}" -v g="${goal[$name]:-}" \
      'BEGIN { x = (e1 / w1) / (e2 / w2); printf "ratio %s/%s=%.2f%s\n", n, r, x, (g != "" ? sprintf(" (goal >= %s: %s)", g, (x >= g ? "met" : "NOT met")) : "") }'
done

echo "# heap allocations per event (bench/alloccount preloaded; a run of half the length subtracted)"
allocRun() {  # PLUGIN INI -> "<events> <allocations>"
  local out
  out=$(LD_PRELOAD="$B/bench/alloccount.so" "$B/corvex" -u Vudodu -l "$B/bench/$1" -f "$2" 2>&1)
  echo "$(grep '^\*\* Event #' <<<"$out" | tail -n1 | sed -E 's/^\*\* Event #([0-9]+) .*/\1/')" \
       "$(sed -n 's/^alloccount: allocations=//p' <<<"$out")"
}
for c in "${cases[@]}"; do
  read -r name plugin ini _ <<<"$c"
  limit=$(iniValue "$ini" sim-time-limit)
  half=$(awk -v l="$limit" 'BEGIN { print l / 2 }')
  sed "s/^sim-time-limit *=.*/sim-time-limit = ${half}s/" "$ini" >"$tmp/half.ini"
  read -r e1 a1 < <(allocRun "$plugin" "$tmp/half.ini")
  read -r e2 a2 < <(allocRun "$plugin" "$ini")
  if [ -z "$a1" ] || [ -z "$a2" ]; then
    echo "alloc $name: no count (bench/alloccount.so could not be preloaded)"
    continue
  fi
  awk -v n="$name" -v e1="$e1" -v a1="$a1" -v e2="$e2" -v a2="$a2" \
      'BEGIN { printf "alloc %s: %d allocations in %d events, %d in %d: %.4f per event\n", n, a1, e1, a2, e2, (a2 - a1) / (e2 - e1) }'
done

echo "# memory per scheduled message (malloc's bytes in use at the end of the run, minus a run with nothing scheduled)"
out=$("$B/corvex" -u Vudodu -l "$B/bench/phold" -f "$phold16k")
sed "s/^phold.initialEvents *=.*/phold.initialEvents = 0/" "$phold16k" >"$tmp/empty.ini"
out0=$("$B/corvex" -u Vudodu -l "$B/bench/phold" -f "$tmp/empty.ini")
read -r n1 m1 size < <(sed -n -E 's/^phold: ([0-9]+) messages scheduled, heap in use ([0-9]+) bytes, sizeof\(cMessage\) ([0-9]+)/\1 \2 \3/p' <<<"$out")
read -r n0 m0 _ < <(sed -n -E 's/^phold: ([0-9]+) messages scheduled, heap in use ([0-9]+) bytes.*/\1 \2/p' <<<"$out0")
awk -v n1="$n1" -v m1="$m1" -v n0="$n0" -v m0="$m0" -v s="$size" \
    'BEGIN { x = (m1 - m0) / (n1 - n0); printf "memory phold-16384x16: %d bytes with %d messages scheduled, %d with %d: %.1f bytes per scheduled message (sizeof(cMessage)=%d; goal <= 200: %s)\n", m1, n1, m0, n0, x, s, (x <= 200 ? "met" : "NOT met") }'

echo "# graph layout (bench/graphlayout_bench): random connected graphs of unplaced 40x24 nodes, scaled into 740x500"
if [ -x "$B/bench/graphlayout_bench" ]; then
  "$B/bench/graphlayout_bench" --benchmark_format=csv 2>/dev/null | awk -F, '
    /^"BM_SpringEmbedder\// {
      split($1, a, "/"); n = a[2]; e = a[3]; ms = $3
      goal = (n <= 200 ? 1 : 10)
      printf "layout-%sx%s wall_s=%.3f steps=%s (goal < %d s: %s)\n", n, e, ms / 1000, $NF, goal, (ms / 1000 < goal ? "met" : "NOT met")
    }'
else
  echo "layout: bench/graphlayout_bench not built (needs Google Benchmark and Tcl)"
fi

echo "# transports of parallel runs (bench/transports.sh)"
BENCH_BUILD="$B" bench/transports.sh

echo "# deep module trees from NED: build, initialize, finish and delete (bench/deeptree.sh)"
BENCH_REPS=$reps bench/deeptree.sh "$B"

echo "# batch runs and fingerprints (bench/batch.sh)"
BENCH_BUILD="$B" bench/batch.sh

echo "# partitioned PHOLD against the sequential run (bench/parsim.sh)"
BENCH_BUILD="$B" bench/parsim.sh

# the GUI cases need Rovuv in the build (mwbench.so is built with it) and a display or Xvfb
gui=0
if [ -e "$B/bench/mwbench.so" ] && { [ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null 2>&1; }; then
  gui=1
fi
for g in "express mode in Rovuv against Vudodu:gui-express" \
         "inspectors against the run:gui-inspectors" \
         "the graphical module window and its animation:gui-modwindow"; do
  echo "# ${g%%:*} (bench/${g##*:}.sh)"
  if [ $gui = 1 ]; then
    BENCH_BUILD="$B" "bench/${g##*:}.sh"
  else
    echo "${g##*:}: needs the GUI build and a display (or Xvfb)"
  fi
done
