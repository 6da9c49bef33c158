#!/usr/bin/env bash
# Runs the partitioned examples the ways a parallel run can be started, and
# checks each against the sequential run of the same network and seeds:
#   - tavel01-parsim: tavel01 in 2 partitions;
#   - phold-parsim: PHOLD in 2 and in 4 partitions;
# each with MPI (mpirun -n N), with named pipes and with message files (N
# processes started with -p0,N ... -p(N-1),N). Every partition writes its
# own corvex-p<procId>.sca; together they must hold the sequential run's
# scalars, line for line.
#
#   examples/run-parsim.sh                        every example, every transport
#   examples/run-parsim.sh tavel01 pipes          one example, one transport
#   CORVEX_BUILD=<dir> examples/run-parsim.sh     a build other than ./build
#
# The runs happen in a scratch directory; the commands are printed as they
# run, so they can be tried by hand from the example's directory.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=$(cd "${CORVEX_BUILD:-build}" && pwd)
corvex=$build/corvex
pholdlib=$build/examples/phold-parsim/pholdpar
[ -x "$corvex" ] || { echo "no $corvex: build first (scripts/build.sh)" >&2; exit 1; }

examples=(${1:-tavel01 phold})
transports=(${2:-mpi pipes files})
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_btl=vader,self
if ! { "$corvex" -h -u Vudodu -f "$src/tests/data/empty.ini" 2>/dev/null || true; } | grep -q cMPICommunications ||
   ! command -v mpirun >/dev/null; then
  echo "(MPI not available: the MPI runs are left out)"
  transports=(${transports[@]/mpi/})
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/examples/tavel01-parsim" "$src/examples/tavel01-ned" "$src/examples/phold-parsim" "$work/"

scalars() {  # FILES... -> their scalar lines, sorted
  cat "$@" | grep '^scalar ' | sort
}

failed=0
# runOne DIR N TRANSPORT ARGS...: runs N partitions of `corvex -u Vudodu ARGS`
runOne() {
  local dir=$1 n=$2 transport=$3
  shift 3
  rm -f "$dir"/corvex-p*.sca "$dir"/corvex-p*.vec
  case $transport in
    mpi)
      echo "  \$ mpirun -n $n corvex -u Vudodu $*"
      (cd "$dir" && mpirun -n "$n" --oversubscribe "$corvex" -u Vudodu "$@" >mpi.out 2>&1) ||
        { tail -n 20 "$dir/mpi.out"; return 1; } ;;
    pipes | files)
      rm -rf "$dir/comm" && mkdir -p "$dir/comm"
      local p pids=()
      for ((p = 0; p < n; p++)); do
        [ "$p" = 0 ] && echo "  \$ corvex -u Vudodu -f $transport.ini $* -p$p,$n  (and so on up to -p$((n - 1)),$n)"
        (cd "$dir" && exec "$corvex" -u Vudodu -f "$transport.ini" "$@" "-p$p,$n" >"$transport$p.out" 2>&1) &
        pids+=($!)
      done
      local ok=0
      for p in "${pids[@]}"; do wait "$p" || ok=1; done
      [ "$ok" = 0 ] || { tail -n 20 "$dir/$transport"*.out; return 1; } ;;
  esac
}

# check NAME DIR N TRANSPORT ARGS...: one parallel run against the sequential one
check() {
  local name=$1 dir=$2 n=$3 transport=$4
  shift 4
  if ! runOne "$dir" "$n" "$transport" "$@"; then
    echo "  FAILED: $name, $n partitions, $transport"
    failed=1
    return
  fi
  local files=()
  for ((p = 0; p < n; p++)); do files+=("$dir/corvex-p$p.sca"); done
  if diff <(scalars "$dir/sequential.sca") <(scalars "${files[@]}") >/dev/null; then
    echo "  same scalars as the sequential run: $name, $n partitions, $transport ($(scalars "${files[@]}" | wc -l) scalars in ${#files[@]} files)"
  else
    echo "  DIFFERENT scalars: $name, $n partitions, $transport"
    failed=1
  fi
}

for ex in "${examples[@]}"; do
  case $ex in
    tavel01)
      dir=$work/tavel01-parsim
      echo "tavel01-parsim:"
      echo "  \$ corvex -u Vudodu -f sequential.ini"
      (cd "$dir" && "$corvex" -u Vudodu -f sequential.ini >seq.out 2>&1 && mv corvex.sca sequential.sca)
      for t in "${transports[@]}"; do
        check tavel01 "$dir" 2 "$t" -f corvex.ini
      done ;;
    phold)
      dir=$work/phold-parsim
      echo "phold-parsim:"
      echo "  \$ corvex -u Vudodu -l $pholdlib -f sequential.ini"
      (cd "$dir" && "$corvex" -u Vudodu -l "$pholdlib" -f sequential.ini >seq.out 2>&1 && mv corvex.sca sequential.sca)
      for t in "${transports[@]}"; do
        check phold "$dir" 2 "$t" -l "$pholdlib" -f corvex.ini
        check phold "$dir" 4 "$t" -l "$pholdlib" -f partitions4.ini
      done ;;
    *) echo "unknown example $ex (tavel01 or phold)" >&2; exit 2 ;;
  esac
done
exit $failed
