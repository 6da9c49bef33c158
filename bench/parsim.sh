#!/usr/bin/env bash
# Parallel runs against the sequential run of the same network, side by side:
# PHOLD laid out for partitions (examples/phold-parsim, bench/parsim/phold-par.ini:
# 16384 LPs, 16 events each, mean delay 1 s, 2 clusters) run
#   - sequentially,
#   - in 2 partitions with the MPI transport (mpirun -n 2),
#   - in 2 partitions with named pipes (two processes, -p0,2 and -p1,2),
# for lookaheads of 1.0 (the goal case), 0.5 and 0.1 s, each with a time limit
# that gives about 5 million events. Each case runs BENCH_REPS times (default
# 3), interleaved; the fastest run counts. A parallel run's rate is all its
# events over the wall time of its slowest partition (from the start of the
# run to its end, as Vudodu measures it). Prints one line per case
#   parsim-<case>-L<lookahead> events=<n> wall_s=<s> ev_per_s=<rate> [null_per_event=<x> blocked=<n>]
# then the speedups over the sequential run, with the goals for lookahead 1.0
# and what two copies of the sequential run side by side get (the machine's
# parallelism at the time, the ceiling for two partitions)
# (MPI >= 1.6, pipes >= 1.3 on 2 cores). The machine's load average is
# printed first: on a busy machine the parallel runs lose most.
#   bench/parsim.sh              (builds the release build first if needed)
#   BENCH_BUILD=dir bench/parsim.sh
set -euo pipefail
cd "$(dirname "$0")/.."

reps=${BENCH_REPS:-3}
B=${BENCH_BUILD:-build}
if [ -z "${BENCH_BUILD:-}" ] && ! buildlog=$(scripts/build.sh release 2>&1); then
  echo "$buildlog" >&2
  exit 1
fi
B=$(cd "$B" && pwd)
src=$(pwd)
ini=$src/bench/parsim/phold-par.ini
par2=$src/bench/parsim/par2.ini
lib=$B/examples/phold-parsim/pholdpar

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/pipes"

# mpirun as root needs telling twice; one machine needs no network transport.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_btl=vader,self
havempi=0
if command -v mpirun >/dev/null && { "$B/corvex" -h -u Vudodu -f "$src/tests/data/empty.ini" 2>/dev/null || true; } | grep -q cMPICommunications; then
  havempi=1
fi

printf '[General]\nparsim-communications-class = cMPICommunications\n' >"$tmp/mpi.ini"
printf '[General]\nparsim-communications-class = cNamedPipeCommunications\nparsim-namedpipecommunications-prefix = %s/pipes/corvex\n' "$tmp" >"$tmp/pipes.ini"

# lookahead and the time limit that gives about 5 million events with it
lookaheads=("1.0 40s" "0.5 30s" "0.1 22s")
for la in "${lookaheads[@]}"; do
  read -r L limit <<<"$la"
  printf '[General]\nsim-time-limit = %s\n[Parameters]\npholdpar.lookahead = %s\n' "$limit" "$L" >"$tmp/L$L.ini"
done
setting() {  # LOOKAHEAD -> the ini that sets it and its time limit (read first)
  echo "$tmp/L$1.ini"
}

# sums over the partitions' outputs: "<events> <slowest wall_s> <null msgs> <blocked>"
summarize() {
  awk '
    /^\*\* Event #/ { sub(/^\*\* Event #/, ""); split($0, a, " "); ev += a[1]
                      for (i = 1; i <= NF; i++) if ($i == "Elapsed:") { w = $(i + 1); sub(/s$/, "", w); if (w > wall) wall = w } }
    /^cNullMessageProtocol: sent/ { for (i = 1; i <= NF; i++) { if ($i == "null") nul += $(i - 1); if ($i == "blocked") bl += $(i + 1) } }
    END { printf "%d %s %d %d\n", ev, wall, nul, bl }' "$@"
}

# Each run also writes the processor time its processes used ("cpu <user> <sys>",
# children of mpirun included) to <name>.cpu.
TIMEFORMAT='cpu %U %S'
cpuOf() {  # FILES... -> the processor seconds they add up to
  awk '/^cpu / { t += $2 + $3 } END { printf "%.2f\n", t }' "$@"
}
runSeq() {  # LOOKAHEAD
  (cd "$tmp" && { time "$B/corvex" -u Vudodu -l "$lib" -f "$(setting "$1")" -f "$ini" >seq.out 2>&1; } 2>seq.cpu) ||
    { cat "$tmp/seq.out" >&2; exit 1; }
  echo "$(summarize "$tmp/seq.out") $(cpuOf "$tmp/seq.cpu")"
}
runMpi() {
  (cd "$tmp" && { time timeout 600 mpirun -n 2 "$B/corvex" -u Vudodu -l "$lib" -f "$tmp/mpi.ini" -f "$(setting "$1")" \
     -f "$par2" -f "$ini" >mpi.out 2>&1; } 2>mpi.cpu) || { cat "$tmp/mpi.out" >&2; exit 1; }
  echo "$(summarize "$tmp/mpi.out") $(cpuOf "$tmp/mpi.cpu")"
}
runPipes() {
  local p pids=()
  for p in 0 1; do
    (cd "$tmp" && { time timeout 600 "$B/corvex" -u Vudodu -l "$lib" -f "$tmp/pipes.ini" -f "$(setting "$1")" \
       -f "$par2" -f "$ini" "-p$p,2" >"pipes$p.out" 2>&1; } 2>"pipes$p.cpu") &
    pids+=($!)
  done
  for p in "${pids[@]}"; do
    wait "$p" || { cat "$tmp"/pipes*.out >&2; exit 1; }
  done
  echo "$(summarize "$tmp/pipes0.out" "$tmp/pipes1.out") $(cpuOf "$tmp/pipes0.cpu" "$tmp/pipes1.cpu")"
}

# Two copies of the sequential run side by side, in directories of their
# own: what two processes get from the machine at the moment. Their
# summed rate over the sequential run's is the most two partitions could
# reach then (2 on two idle cores).
runTwoSeq() {  # LOOKAHEAD
  local c pids=()
  for c in 0 1; do
    mkdir -p "$tmp/copy$c"
    (cd "$tmp/copy$c" && { time "$B/corvex" -u Vudodu -l "$lib" -f "$(setting "$1")" -f "$ini" >seq.out 2>&1; } 2>seq.cpu) &
    pids+=($!)
  done
  for c in "${pids[@]}"; do
    wait "$c" || { cat "$tmp"/copy*/seq.out >&2; exit 1; }
  done
  # the events of one copy over the slower copy's wall time, times two
  read -r e0 w0 _ <<<"$(summarize "$tmp/copy0/seq.out")"
  read -r e1 w1 _ <<<"$(summarize "$tmp/copy1/seq.out")"
  awk -v e0="$e0" -v w0="$w0" -v e1="$e1" -v w1="$w1" -v c="$(cpuOf "$tmp"/copy*/seq.cpu)" \
    'BEGIN { w = (w0 > w1 ? w0 : w1); printf "%d %s 0 0 %s\n", e0 + e1, w, c }'
}

declare -A events wall nulls blocked cpu
keep() {  # NAME EVENTS WALL NULLS BLOCKED CPU: the fastest run counts
  if [ -z "${wall[$1]:-}" ] || awk -v a="$3" -v b="${wall[$1]}" 'BEGIN { exit !(a < b) }'; then
    events[$1]=$2 wall[$1]=$3 nulls[$1]=$4 blocked[$1]=$5 cpu[$1]=$6
  fi
}

kinds=(seq pipes)
[ "$havempi" = 1 ] && kinds=(seq mpi pipes)
echo "# $(date '+%F %T'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), best of $reps runs"
for ((r = 0; r < reps; r++)); do
  for la in "${lookaheads[@]}"; do
    read -r L _ <<<"$la"
    for k in "${kinds[@]}" twoseq; do
      [ "$k" = twoseq ] && [ "$L" != 1.0 ] && continue
      case $k in
        seq) read -r e w n b c < <(runSeq "$L") ;;
        twoseq) read -r e w n b c < <(runTwoSeq "$L") ;;
        mpi) read -r e w n b c < <(runMpi "$L") ;;
        pipes) read -r e w n b c < <(runPipes "$L") ;;
      esac
      keep "$k-L$L" "$e" "$w" "$n" "$b" "$c"
    done
  done
done
echo "# load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

rate() { awk -v e="$1" -v w="$2" 'BEGIN { printf "%.0f", (w > 0 ? e / w : 0) }'; }
for la in "${lookaheads[@]}"; do
  read -r L _ <<<"$la"
  for k in "${kinds[@]}"; do
    n="$k-L$L"
    line="parsim-$n events=${events[$n]} wall_s=${wall[$n]} ev_per_s=$(rate "${events[$n]}" "${wall[$n]}") cpu_s=${cpu[$n]}"
    [ "$k" != seq ] && line+=" null_per_event=$(awk -v x="${nulls[$n]}" -v e="${events[$n]}" 'BEGIN { printf "%.6f", x / e }') blocked=${blocked[$n]}"
    echo "$line"
  done
done
echo "# speedup (events per second of the parallel run / of the sequential run)"
for la in "${lookaheads[@]}"; do
  read -r L _ <<<"$la"
  for k in "${kinds[@]}"; do
    [ "$k" = seq ] && continue
    goal=""
    if [ "$L" = 1.0 ]; then
      [ "$k" = mpi ] && goal=1.6
      [ "$k" = pipes ] && goal=1.3
    fi
    awk -v k="$k" -v L="$L" -v e1="${events[$k-L$L]}" -v w1="${wall[$k-L$L]}" -v e0="${events[seq-L$L]}" -v w0="${wall[seq-L$L]}" -v g="$goal" \
      'BEGIN { x = (e1 / w1) / (e0 / w0); printf "speedup %s lookahead=%s: %.2f%s\n", k, L, x, (g != "" ? sprintf(" (goal >= %s: %s)", g, (x >= g ? "met" : "NOT met")) : "") }'
  done
done
# On a busy machine the partitions do not get a processor each. What they
# would do on two idle cores follows from the processor time they used:
# half of the run's processor time each, if the halves are even (a partition
# that waits by spinning, as MPI's does, counts its waiting too).
awk -v e1="${events[twoseq-L1.0]}" -v w1="${wall[twoseq-L1.0]}" -v e0="${events[seq-L1.0]}" -v w0="${wall[seq-L1.0]}" \
  'BEGIN { printf "# two sequential runs side by side at lookahead=1.0: %.2f times one (the most two partitions could reach on the machine as it was; 2 on two idle cores)\n", (e1 / w1) / (e0 / w0) }'
echo "# speedup on two idle cores, estimated from processor time (sequential cpu_s / (parallel cpu_s / 2))"
for la in "${lookaheads[@]}"; do
  read -r L _ <<<"$la"
  for k in "${kinds[@]}"; do
    [ "$k" = seq ] && continue
    awk -v k="$k" -v L="$L" -v c1="${cpu[$k-L$L]}" -v c0="${cpu[seq-L$L]}" \
      'BEGIN { printf "cpu-speedup %s lookahead=%s: %.2f\n", k, L, (c1 > 0 ? c0 / (c1 / 2) : 0) }'
  done
done
