#!/usr/bin/env bash
# Batch runs and fingerprints, measured side by side in one script run:
#   jobs:        run lists in worker processes: 8 runs of tavel01 (1000
#                simulated seconds each, seeds of their own) with -j 1 and
#                -j 2, and spread over an MPI job of 3 processes (process 0
#                only hands out; when mpirun is there); wall-clock time of
#                the whole command, best of BENCH_REPS; the scalar files
#                must be identical;
#   fingerprint: PHOLD (bench/phold, phold-hm.ini) with and without the
#                fingerprint key, events per second from Vudodu's last
#                progress line, best of BENCH_REPS.
# The machine's load average is printed, and the parallelism it offers at
# the moment (two CPU-bound loops side by side against one): -j 2 cannot be
# faster than that.
#   bench/batch.sh [jobs|fingerprint]   (both by default; builds the release build first if needed)
#   BENCH_REPS=5 bench/batch.sh         (default 3)
#   BENCH_BUILD=dir bench/batch.sh      (programs already built in dir)
set -euo pipefail
cd "$(dirname "$0")/.."

part=${1:-all}
case "$part" in all | jobs | fingerprint) ;; *) echo "usage: $0 [jobs|fingerprint]" >&2; exit 2 ;; esac
reps=${BENCH_REPS:-3}
B=${BENCH_BUILD:-build}
if [ -z "${BENCH_BUILD:-}" ] && ! buildlog=$(scripts/build.sh release 2>&1); then
  echo "$buildlog" >&2
  exit 1
fi
B=$(cd "$B" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

jobsPart() {
  {
    printf '[General]\nnetwork = tavel01\nsim-time-limit = 1000s\nnum-rngs = 1\nrng-class = cMersenneTwister\n'
    for r in 1 2 3 4 5 6 7 8; do printf '[Run %d]\nseed-0-mt = %d\n' "$r" $((r * 1009)); done
    printf '[Vudodu]\nstatus-frequency = 100000s\nmodule-messages = false\n'
  } >"$tmp/tavel.ini"

  declare -A best
  # runList NAME COMMAND...: runs the list in a fresh directory, keeps its best time.
  runList() {
    local name=$1 d="$tmp/$1" t0 t1 t
    shift
    rm -rf "$d" && mkdir -p "$d" && cp "$tmp/tavel.ini" "$d/corvex.ini"
    t0=$(now)
    (cd "$d" && "$@" >out.txt 2>err.txt) || { echo "$name failed:" >&2; cat "$d/err.txt" >&2; exit 1; }
    t1=$(now)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "${best[$name]:-}" ] || awk -v a="$t" -v b="${best[$name]}" 'BEGIN { exit !(a < b) }'; then
      best[$name]=$t
    fi
  }

  local spin t0 t1 t2 parallelism mpirun
  spin() { awk 'BEGIN { for (i = 0; i < 20000000; i++) x += i; print x }' >/dev/null; }
  t0=$(now); spin; t1=$(now); spin & spin; wait; t2=$(now)
  parallelism=$(awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "%.2f", 2 * (b - a) / (c - b) }')
  echo "# parallelism available now: $parallelism (two CPU-bound loops side by side against one; 2.00 on two idle cores)"

  mpirun=$(command -v mpirun || true)
  local mpienv=(env OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_btl=vader,self)
  for ((i = 0; i < reps; i++)); do
    runList j1 "$B/corvex" -u Vudodu -f corvex.ini -r 1..8 -j 1
    runList j2 "$B/corvex" -u Vudodu -f corvex.ini -r 1..8 -j 2
    if [ -n "$mpirun" ]; then
      runList mpi3 "${mpienv[@]}" "$mpirun" --oversubscribe -np 3 "$B/corvex" -u Vudodu -f corvex.ini -r 1..8
    fi
  done
  for name in j2 mpi3; do
    [ -n "${best[$name]:-}" ] || continue
    cmp -s "$tmp/j1/corvex.sca" "$tmp/$name/corvex.sca" || { echo "$name: corvex.sca differs from -j 1's" >&2; exit 1; }
  done
  echo "batch-tavel01-8runs jobs=1 wall_s=${best[j1]}"
  echo "batch-tavel01-8runs jobs=2 wall_s=${best[j2]}"
  awk -v a="${best[j1]}" -v b="${best[j2]}" \
    'BEGIN { x = a / b; printf "speedup -j 2 / -j 1 = %.2f (goal >= 1.7: %s)\n", x, (x >= 1.7 ? "met" : "NOT met") }'
  if [ -n "${best[mpi3]:-}" ]; then
    echo "batch-tavel01-8runs mpirun-np3 wall_s=${best[mpi3]}"
    awk -v a="${best[j1]}" -v b="${best[mpi3]}" 'BEGIN { printf "speedup mpirun -np 3 (2 workers) / -j 1 = %.2f\n", a / b }'
  fi
  echo "# load average after the run lists: $(loadavg)"
}

fingerprintPart() {
  # runPhold [-f EXTRA.INI]: "<events> <wall_s> <cpu_s>": events and wall time
  # from Vudodu's last progress line, the process's user CPU time (less
  # moved by other work on the machine than the wall time). A fingerprint
  # mismatch at the end does not matter here.
  runPhold() {
    local line cpu
    { TIMEFORMAT=%U; time "$B/corvex" -u Vudodu -l "$B/bench/phold" -f bench/phold/phold-hm.ini "$@" \
        >"$tmp/phold.out" 2>/dev/null; } 2>"$tmp/phold.time" || true
    line=$(grep '^\*\* Event #' "$tmp/phold.out" | tail -n1)
    [ -n "$line" ] || { echo "no progress line from PHOLD $*" >&2; exit 1; }
    cpu=$(tail -n1 "$tmp/phold.time")
    echo "$(sed -E 's/^\*\* Event #([0-9]+) .*Elapsed: ([0-9.]+)s.*/\1 \2/' <<<"$line") $cpu"
  }
  declare -A rate cpu
  keep() {
    local r
    r=$(awk -v e="$2" -v w="$3" 'BEGIN { printf "%.0f", e / w }')
    if [ -z "${rate[$1]:-}" ] || [ "$r" -gt "${rate[$1]}" ]; then rate[$1]=$r; fi
    if [ -z "${cpu[$1]:-}" ] || awk -v a="$4" -v b="${cpu[$1]}" 'BEGIN { exit !(a < b) }'; then cpu[$1]=$4; fi
  }
  printf '[General]\nfingerprint = 0\n' >"$tmp/fp.ini"
  local e w c
  for ((i = 0; i < reps; i++)); do
    read -r e w c < <(runPhold)
    keep plain "$e" "$w" "$c"
    read -r e w c < <(runPhold -f "$tmp/fp.ini")
    keep fingerprint "$e" "$w" "$c"
  done
  echo "phold-handleMessage ev_per_s=${rate[plain]} cpu_s=${cpu[plain]}"
  echo "phold-handleMessage-fingerprint ev_per_s=${rate[fingerprint]} cpu_s=${cpu[fingerprint]}"
  awk -v a="${rate[plain]}" -v b="${rate[fingerprint]}" -v ca="${cpu[plain]}" -v cb="${cpu[fingerprint]}" \
    'BEGIN { x = b / a; printf "fingerprint rate / plain rate = %.3f (goal >= 0.9: %s); CPU time plain / fingerprint = %.3f\n", x, (x >= 0.9 ? "met" : "NOT met"), ca / cb }'
}

echo "# $(date '+%F %T'), $(nproc) cores, load average $(loadavg), best of $reps runs"
[ "$part" = fingerprint ] || jobsPart
[ "$part" = jobs ] || fingerprintPart
echo "# load average at the end: $(loadavg)"
