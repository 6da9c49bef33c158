#!/usr/bin/env bash
# The kernel's benchmarks in one run, so that ratios hold on a noisy machine:
#   - PHOLD (bench/phold): handleMessage style, activity() style, and a large
#     handleMessage case (16384 processes, 16 events each), run by Vudodu in
#     express mode with the plugin loaded by -l;
#   - message flow over gates and channels (bench/flow): a ring in which every
#     event copies, sends on and deletes a message;
#   - the same workloads as bare loops over std::priority_queue (phold_ref,
#     flow_ref): the limit of what any kernel can do on this machine.
#   - large networks and libraries (bench/netsetup): set-up time and heap per
#     module of the ring example at 10^4, 10^5 and 10^6 nodes; loading one NED
#     file of 60,000 generated types; 20,000 nodes connected to one hub with
#     "++" and with sized gate vectors;
#   - large event sets: PHOLD 16384 x 16 and 65536 x 16 beside ns-3's
#     schedulers running the same workload (/work/shared/peers, Debian's
#     libns3-dev; skipped with a note when either is missing);
#   - tavel01 recording its vectors and with them disabled;
#   - the GUI's graph layout (bench/graphlayout_bench) and the transports of
#     parallel runs (bench/transports.sh), deep module trees (bench/deeptree.sh),
#     batch runs and fingerprints (bench/batch.sh), and the GUI cases (express
#     mode, inspectors, the module window: bench/gui-*.sh) when Rovuv and a
#     display or Xvfb are there.
# Each case runs BENCH_REPS times (default 5), interleaved with its reference;
# the median of each counts. Prints one line per case
#   <case> events=<n> wall_s=<s> ev_per_s=<rate>
# then the ratio of each case to its reference, the heap allocations per event
# (with bench/alloccount preloaded, from two runs of different length) and the
# memory per scheduled message (malloc's figures at the end of a run, minus
# those of a run that schedules nothing), then the groups above, each with
# its goal.
#   bench/run.sh            (builds the release build first if needed)
#   BENCH_BUILD=dir bench/run.sh   (programs already built in dir, laid out
#                                   like build/: to compare with another build)
#   BENCH_ONLY="setup ned" bench/run.sh   (some groups only, of: kernel setup
#                                   ned events tavel gates layout transports deeptree
#                                   batch parsim gui)
#   BENCH_PEERS=dir        (the PHOLD peers; default /work/shared/peers)
#   BENCH_NS3_SCHEDS="pq"  (ns-3 schedulers to run; default pq heap map: its
#                           calendar queue does 8 k events/s at 65536 x 16,
#                           minutes a run; add "calendar" to see it)
#   BENCH_HUB_NODES=n      (nodes on the hub; default 20000, the goal's size)
#   BENCH_RING_NODES="10000 100000"  (ring sizes; default 10^4, 10^5 and 10^6)
#   BENCH_NED_TYPES=n      (types in the generated NED file; default 60000)
set -euo pipefail
cd "$(dirname "$0")/.."

reps=${BENCH_REPS:-5}
B=${BENCH_BUILD:-build}
only=${BENCH_ONLY:-kernel setup ned events tavel gates layout transports deeptree batch parsim gui}
peers=${BENCH_PEERS:-/work/shared/peers}
ns3scheds=${BENCH_NS3_SCHEDS:-pq heap map}
ringsizes=${BENCH_RING_NODES:-10000 100000 1000000}
nedtypes=${BENCH_NED_TYPES:-60000}
# group NAME: whether NAME is to be run
group() { [[ " $only " == *" $1 "* ]]; }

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

declare -A events wall walls
# keep NAME EVENTS WALL: note one run of NAME; wall[NAME] is the median so far.
keep() {
  events[$1]=$2
  walls[$1]="${walls[$1]:-} $3"
  wall[$1]=$(median ${walls[$1]})
}
# median VALUES...: the middle value (the lower middle one of an even count).
median() {
  printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

echo "# $(date '+%F %T'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), median of $reps runs"
group kernel && for ((r = 0; r < reps; r++)); do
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
kernelReport() {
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
}
group kernel && kernelReport

# ---- large networks: set-up time and heap per module (bench/netsetup)
nsini=bench/netsetup/netsetup.ini
# runSetup NETWORK NODES: "<modules> <build_s> <init_s> <bytes per module built> <bytes per module initialized>"
runSetup() {
  local out line
  printf '[General]\nnetwork = %s\n[Parameters]\n%s.numNodes = %s\n' "$1" "$1" "$2" >"$tmp/over.ini"
  out=$("$B/corvex" -u Vudodu -l "$B/examples/ring-ned/ringnode" -l "$B/bench/netsetup" \
        -f "$tmp/over.ini" -f "$nsini" 2>&1)
  line=$(grep '^netsetup: ' <<<"$out" | tail -n1)
  if [ -z "$line" ]; then
    echo "no netsetup line from network $1 with $2 nodes:" >&2
    echo "$out" | tail -n 20 >&2
    exit 1
  fi
  sed -E 's/^netsetup: ([0-9]+) modules built in ([0-9.]+) s, initialized in ([0-9.]+) s, heap -?[0-9]+ bytes built \((-?[0-9.]+) per module\), -?[0-9]+ initialized \((-?[0-9.]+) per module\).*/\1 \2 \3 \4 \5/' <<<"$line"
}
if group setup; then
  echo "# large networks: the ring example, set-up (build and initialization) time and heap per module, median of $reps runs"
  declare -A usper
  for n in $ringsizes; do
    ts=() bs=()
    for ((r = 0; r < reps; r++)); do
      read -r mods tb ti hb hi < <(runSetup ringsetup "$n")
      ts+=("$ti") bs+=("$hi")
    done
    t=$(median "${ts[@]}")
    b=$(median "${bs[@]}")
    usper[$n]=$(awk -v t="$t" -v m="$mods" 'BEGIN { printf "%.3f", 1e6 * t / m }')
    echo "ring-setup-$n modules=$mods setup_s=$t us_per_module=${usper[$n]} bytes_per_module=$b (built: ${tb} s, $hb bytes)"
  done
  [ -n "${usper[10000]:-}" ] && [ -n "${usper[1000000]:-}" ] &&
  awk -v a="${usper[10000]}" -v b="${usper[1000000]}" -v t="$t" -v m="$b" 'BEGIN {
    printf "goal ring-setup-1000000: %.2f s (<= 5: %s); per module %.2fx that at 10^4 (<= 1.5: %s); %.0f bytes per module (<= 1024: %s)\n",
      t, (t <= 5 ? "met" : "NOT met"), b / a, (b / a <= 1.5 ? "met" : "NOT met"), m, (m <= 1024 ? "met" : "NOT met") }'
fi

# ---- a large NED library: one file of 60,000 generated types
# runNed FILE: wall seconds of a run that loads netsetup.ned and FILE and builds the network "types"
runNed() {
  printf '[General]\nnetwork = types\npreload-ned-files = %s %s\n' "$(pwd)/bench/netsetup/netsetup.ned" "$1" >"$tmp/over.ini"
  local t0 t1 out
  t0=$(date +%s.%N)
  if ! out=$("$B/corvex" -u Vudodu -l "$B/bench/netsetup" -f "$tmp/over.ini" -f "$nsini" 2>&1) ||
     ! grep -Eq "^Run 1 ended: (No more events|Simulation time limit)" <<<"$out"; then
    echo "loading $1 failed:" >&2
    echo "$out" | tail -n 20 >&2
    exit 1
  fi
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
if group ned; then
  echo "# a large NED library: one generated file (bench/netsetup/gentypes.py), whole run minus the same run with 3 types, median of $reps runs"
  /usr/bin/python3 bench/netsetup/gentypes.py "$nedtypes" >"$tmp/types60k.ned"
  /usr/bin/python3 bench/netsetup/gentypes.py 3 >"$tmp/types3.ned"
  size=$(stat -c %s "$tmp/types60k.ned")
  ts=() t0s=()
  for ((r = 0; r < reps; r++)); do
    ts+=("$(runNed "$tmp/types60k.ned")")
    t0s+=("$(runNed "$tmp/types3.ned")")
  done
  t=$(median "${ts[@]}")
  t0=$(median "${t0s[@]}")
  awk -v n="$nedtypes" -v s="$size" -v t="$t" -v t0="$t0" 'BEGIN { d = t - t0; if (d < 0.001) d = 0.001; r = s / 1e6 / d
    printf "ned-%d-types bytes=%d run_s=%s base_s=%s load_s=%.3f MB_per_s=%.1f (goal >= 20: %s)\n", n, s, t, t0, d, r, (r >= 20 ? "met" : "NOT met") }'
fi

# ---- large event sets: PHOLD beside ns-3 (the peers' ns3_phold, all its schedulers)
if group events; then
  echo "# large event sets: PHOLD events per second, median of $reps runs, beside ns-3 on the same workload"
  ns3=""
  if [ -f "$peers/ns3_phold.cc" ] && pkg-config --exists ns3-core 2>/dev/null; then
    mkdir -p "$tmp/peers"
    if make -s -C "$tmp/peers" -f "$peers/Makefile" VPATH="$peers" build/ns3_phold >"$tmp/peers/make.log" 2>&1; then
      ns3="$tmp/peers/build/ns3_phold"
    else
      echo "note: ns3_phold did not build (see make output below); no ns-3 figures"
      cat "$tmp/peers/make.log"
    fi
  else
    echo "note: no ns-3 figures (needs $peers and Debian's libns3-dev: apt-get install libns3-dev)"
  fi
  for ini in bench/phold/phold-16k.ini bench/phold/phold-64k.ini; do
    n=$(iniValue "$ini" phold.numLPs) e=$(iniValue "$ini" phold.initialEvents)
    name="phold-${n}x${e}"
    args="n=$n e=$e l=$(iniValue "$ini" phold.lookahead) m=$(iniValue "$ini" phold.meanDelay) p=$(iniValue "$ini" phold.remoteProb) t=$(iniValue "$ini" sim-time-limit) seed=1"
    declare -A rates=()
    for ((r = 0; r < reps; r++)); do
      read -r ev w < <(runCorvex phold "$ini")
      rates[corvex]+=" $(rate "$ev" "$w")"
      if [ -n "$ns3" ]; then
        for s in $ns3scheds; do
          # shellcheck disable=SC2086  # the arguments are split on purpose
          out=$("$ns3" $args scheduler="$s" | tail -n1)
          rates[ns3-$s]+=" $(sed -n 's/.*ev_per_s=\([0-9.e+-]*\).*/\1/p' <<<"$out")"
        done
      fi
    done
    c=$(median ${rates[corvex]})
    echo "$name corvex ev_per_s=$c"
    best=0 bestname=""
    if [ -n "$ns3" ]; then
      for s in $ns3scheds; do
        m=$(median ${rates[ns3-$s]})
        echo "$name ns3-$s ev_per_s=$m"
        if awk -v a="$m" -v b="$best" 'BEGIN { exit !(a > b) }'; then best=$m bestname=ns3-$s; fi
      done
      awk -v n="$name" -v c="$c" -v b="$best" -v bn="$bestname" 'BEGIN {
        printf "ratio %s corvex/%s (the fastest ns-3)=%.2f (goal >= 1.2: %s)\n", n, bn, c / b, (c / b >= 1.2 ? "met" : "NOT met") }'
    fi
  done
fi

# ---- vector recording: tavel01 with its HopCount vectors and without
if group tavel; then
  echo "# vector recording: tavel01 with and without its vectors, median of $reps runs"
  printf '[General]\noutput-vector-file = %s\noutput-scalar-file = %s\n' "$tmp/tavel.vec" "$tmp/tavel.sca" >"$tmp/vec.ini"
  { cat "$tmp/vec.ini"; printf '[OutVectors]\n**.enabled = no\n'; } >"$tmp/novec.ini"
  vr=() nr=()
  for ((r = 0; r < reps; r++)); do
    for v in vec novec; do
      out=$("$B/corvex" -u Vudodu -f "$tmp/$v.ini" -f bench/tavel01/tavel01.ini)
      line=$(grep '^\*\* Event #' <<<"$out" | tail -n1)
      read -r ev w < <(sed -E 's/^\*\* Event #([0-9]+) .*Elapsed: ([0-9.]+)s.*/\1 \2/' <<<"$line")
      if [ $v = vec ]; then
        vr+=("$(rate "$ev" "$w")")
        vecsum=$(md5sum <"$tmp/tavel.vec" | cut -d' ' -f1)
        vecsize=$(stat -c %s "$tmp/tavel.vec")
      else
        nr+=("$(rate "$ev" "$w")")
      fi
    done
  done
  a=$(median "${vr[@]}") b=$(median "${nr[@]}")
  echo "tavel01-vectors events=$ev ev_per_s=$a (.vec: $vecsize bytes, md5 $vecsum)"
  echo "tavel01-novectors events=$ev ev_per_s=$b"
  awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio tavel01 vectors/no vectors=%.2f (goal >= 0.85: %s)\n", a / b, (a / b >= 0.85 ? "met" : "NOT met") }'
fi

# ---- gate growth: 20,000 nodes connected to one hub
if group gates; then
  hub=${BENCH_HUB_NODES:-20000}
  echo "# gate growth: $hub nodes connected to one hub, build time, median of $reps runs"
  for net in hubplusplus hubsized; do
    ts=()
    for ((r = 0; r < reps; r++)); do
      read -r mods tb ti hb hi < <(runSetup "$net" "$hub")
      ts+=("$tb")
    done
    t=$(median "${ts[@]}")
    awk -v n="$net" -v h="$hub" -v m="$mods" -v t="$t" 'BEGIN { printf "%s-%d modules=%d build_s=%s%s\n", n, h, m, t, (h == 20000 ? sprintf(" (goal <= 2: %s)", (t <= 2 ? "met" : "NOT met")) : "") }'
  done
fi

if group layout; then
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
fi

if group transports; then
  echo "# transports of parallel runs (bench/transports.sh)"
  BENCH_BUILD="$B" bench/transports.sh
fi

if group deeptree; then
  echo "# deep module trees from NED: build, initialize, finish and delete (bench/deeptree.sh)"
  BENCH_REPS=$reps bench/deeptree.sh "$B"
fi

if group batch; then
  echo "# batch runs and fingerprints (bench/batch.sh)"
  BENCH_BUILD="$B" bench/batch.sh
fi

if group parsim; then
  echo "# partitioned PHOLD against the sequential run (bench/parsim.sh)"
  BENCH_BUILD="$B" bench/parsim.sh
fi

if group gui; then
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
fi
exit 0
