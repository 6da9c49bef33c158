#!/usr/bin/env bash
# Speed of the parallel-simulation transports between two processes on this
# machine: round trips of a 64-byte buffer, 64-byte buffers sent one way,
# and 1 MB buffers sent one way (bench/transports/transportbench.cc). One
# line per transport:
#   transport=<class> roundtrip_64B_per_s=<n> oneway_64B_per_s=<n> oneway_1MB_MB_per_s=<x>
# followed by the goals. The MPI transport runs under mpirun (when built),
# followed by the same phases written with bare MPI calls (mpi_pingpong_ref):
# on a busy machine both drop, and their ratio is what to compare.
#   bench/transports.sh [seconds per phase, default 1]
#   BENCH_BUILD=dir bench/transports.sh   (programs already built in dir)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-1}
B=${BENCH_BUILD:-build}
if [ -z "${BENCH_BUILD:-}" ] && ! buildlog=$(scripts/build.sh release 2>&1); then
  echo "$buildlog" >&2
  exit 1
fi
B=$(cd "$B" && pwd)
prog="$B/bench/transport_bench"

tmp=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/comm" "$tmp/pipes"
chmod 700 "$tmp/pipes"
printf '[General]\nparsim-filecommunications-prefix = %s/comm/\nparsim-namedpipecommunications-prefix = %s/pipes/bench\n' \
  "$tmp" "$tmp" >"$tmp/bench.ini"

results=()
for transport in cFileCommunications cNamedPipeCommunications; do
  "$prog" "$transport" "$tmp" "$seconds" -p1,2 2>"$tmp/p1.err" &
  pids=($!)
  line=$("$prog" "$transport" "$tmp" "$seconds" -p0,2 2>"$tmp/p0.err") || { cat "$tmp/p0.err" "$tmp/p1.err" >&2; exit 1; }
  wait "${pids[0]}"
  pids=()
  echo "$line"
  results+=("$line")
done

help=$("$B/corvex" -h -u Vudodu -f /dev/null 2>/dev/null || true)
if grep -q '^    cMPICommunications$' <<<"$help" && command -v mpirun >/dev/null; then
  # as root mpirun refuses to start unless told twice; shared memory between the two
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_btl=vader,self
  out=$(mpirun -n 2 "$prog" cMPICommunications "$tmp" "$seconds" 2>&1) || { echo "$out" >&2; exit 1; }
  line=$(grep '^transport=' <<<"$out") || { echo "$out" >&2; exit 1; }
  echo "$line"
  results+=("$line")
  # the same with bare MPI calls: what any transport on MPI can reach on this machine now
  if [ -x "$B/bench/mpi_pingpong_ref" ]; then
    out=$(mpirun -n 2 "$B/bench/mpi_pingpong_ref" "$seconds" 2>&1) || { echo "$out" >&2; exit 1; }
    grep '^transport=' <<<"$out" || { echo "$out" >&2; exit 1; }
  fi
else
  echo "transport=cMPICommunications not built (or mpirun missing)"
fi

# goals: MPI >= 1 GB/s for 1 MB buffers and >= 200,000 small round trips/s; pipes >= 100,000 small buffers/s
for line in "${results[@]}"; do
  awk -v l="$line" 'BEGIN {
    n = split(l, f, /[ =]/); for (i = 1; i < n; i += 2) v[f[i]] = f[i + 1]
    if (v["transport"] == "cMPICommunications") {
      printf "goal MPI 1 MB buffers >= 1000 MB/s: %s (%s); small round trips >= 200000/s: %s (%s)\n",
        (v["oneway_1MB_MB_per_s"] >= 1000 ? "met" : "NOT met"), v["oneway_1MB_MB_per_s"],
        (v["roundtrip_64B_per_s"] >= 200000 ? "met" : "NOT met"), v["roundtrip_64B_per_s"]
    }
    if (v["transport"] == "cNamedPipeCommunications")
      printf "goal pipes small buffers >= 100000/s: %s (%s)\n",
        (v["oneway_64B_per_s"] >= 100000 ? "met" : "NOT met"), v["oneway_64B_per_s"]
  }'
done
