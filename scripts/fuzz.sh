#!/usr/bin/env bash
# Fuzzes every parser that reads user input with libFuzzer.
#   scripts/fuzz.sh [seconds] [target...]
# seconds: time per target (default 60); targets: any of
#   inifile patternmatcher xmlloader displaystring simtime nedparser (default: all)
# Environment: FUZZ_JOBS=n runs n targets at a time (default 1);
#   FUZZ_FLAGS adds libFuzzer options (e.g. "-fork=1 -ignore_crashes=1" to go on
#   after a crash).
#
# Builds tests/fuzz into build-fuzz/ with clang (fuzzer, ASan, UBSan), seeds
# each target's corpus from the fixtures under tests/data and examples/ plus
# the inputs kept from earlier findings, and runs each target for the given
# time. What a target finds is left as build-fuzz/artifacts/<target>/crash-*
# (or leak-*, timeout-*, oom-*); the script lists them and exits with 1.
# Keep each one as a regression input: tests/data/ned/fuzz/ for the NED
# parser, tests/data/fuzz/<target>/ for the others (replayed by the unit tests).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

all_targets=(inifile patternmatcher xmlloader displaystring simtime nedparser)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
jobs=${FUZZ_JOBS:-1}
dir=build-fuzz

case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds] [target...]" >&2; exit 2 ;;
esac
for t in "${targets[@]}"; do
  case " ${all_targets[*]} " in
    *" $t "*) ;;
    *) echo "fuzz.sh: unknown target '$t' (known: ${all_targets[*]})" >&2; exit 2 ;;
  esac
done

if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S tests/fuzz -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$dir" --target "${targets[@]/%/_fuzz}"

# ---- seed corpora (rebuilt on every run; the fuzzers' own corpora are kept)

ini_files() { find tests/data examples -name '*.ini' -type f; }
ned_files() { find tests/data examples -name '*.ned' -type f; }

seed_dir() {
  local d="$dir/seeds/$1"
  rm -rf "$d"; mkdir -p "$d"
  if [ -d "tests/data/fuzz/$1" ]; then
    cp tests/data/fuzz/"$1"/* "$d/" 2>/dev/null || true
  fi
  echo "$d"
}

# n-th seed file of a directory
put_seed() { printf '%s' "$2" >"$1/seed-$(printf '%04d' "$3")"; }

seed_inifile() {
  local d; d=$(seed_dir inifile); local n=0
  while read -r f; do cp "$f" "$d/$(echo "$f" | tr / _)"; done < <(ini_files)
}

seed_patternmatcher() {
  # flag byte (dotted path, full string, case sensitive), pattern, newline, text:
  # every key of the ini fixtures, matched against itself
  local d; d=$(seed_dir patternmatcher); local n=0
  while read -r key; do
    n=$((n + 1)); put_seed "$d" $'\x07'"$key"$'\n'"$key" "$n"
  done < <(ini_files | xargs sed -n 's/^[[:space:]]*\([^#;[][^=]*\)=.*/\1/p' | sed 's/[[:space:]]*$//' | sort -u)
  n=$((n + 1)); put_seed "$d" $'\x07'"**.node[0..3].rng-1"$'\n'"net.node[2].rng-1" "$n"
  n=$((n + 1)); put_seed "$d" $'\x06'"*.{a-f,x}?[^0-9]\\*"$'\n'"net.cq!*" "$n"
}

seed_xmlloader() {
  local d; d=$(seed_dir xmlloader)
  find tests/data -name '*.xml' -o -name '*.dtd' | while read -r f; do cp "$f" "$d/$(echo "$f" | tr / _)"; done
}

seed_displaystring() {
  # the display strings of the NED fixtures
  local d; d=$(seed_dir displaystring); local n=0
  while read -r s; do
    n=$((n + 1)); put_seed "$d" "$s" "$n"
  done < <(ned_files | xargs grep -ho 'display[: ]*"[^"]*"' | sed 's/^[^"]*"//; s/"$//' | sort -u)
  n=$((n + 1)); put_seed "$d" 'p=10,20;i=block/queue;b=,,oval;t=a\,b\x41\;' "$n"
}

seed_simtime() {
  # the values of the ini fixtures, and time constants
  local d; d=$(seed_dir simtime); local n=0
  while read -r v; do
    n=$((n + 1)); put_seed "$d" "$v" "$n"
  done < <(ini_files | xargs sed -n 's/^[^#;[][^=]*=[[:space:]]*\([^;#]*\).*/\1/p' | sort -u)
  for v in "1h 30m" "2.5ms" "1d 2h 3m 4.5s" " 1ms 1us" "2 m" "1e-3s" "0x10s"; do
    n=$((n + 1)); put_seed "$d" "$v" "$n"
  done
}

seed_nedparser() {
  local d; d=$(seed_dir nedparser)
  while read -r f; do cp "$f" "$d/$(echo "$f" | tr / _)"; done < <(ned_files)
}

dict_for() {
  case "$1" in
    nedparser) echo "-dict=$root/tests/fuzz/ned.dict" ;;
    xmlloader) echo "-dict=$root/tests/fuzz/xml.dict" ;;
  esac
}

maxlen_for() {
  case "$1" in
    patternmatcher|simtime|displaystring) echo 1024 ;;
    *) echo 8192 ;;
  esac
}

run_target() {
  local t=$1
  local corpus="$dir/corpus/$t" art="$dir/artifacts/$t" log="$dir/logs/$t.log"
  mkdir -p "$corpus" "$art" "$dir/logs"
  echo "fuzz.sh: $t for ${seconds}s (log: $log)"
  # The targets' own error output would flood the log: their standard error
  # is closed (-close_fd_mask=2), sanitizer reports go to the log through
  # the libFuzzer driver. Standard input is /dev/null: an include of
  # /dev/stdin must not block. The ini and XML targets work in a private
  # temporary directory, so every path given to them is absolute.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$root/$dir/${t}_fuzz" "$root/$corpus" "$root/$dir/seeds/$t" $(dict_for "$t") \
      -max_total_time="$seconds" -max_len="$(maxlen_for "$t")" -timeout=20 -rss_limit_mb=2048 \
      -close_fd_mask=2 -artifact_prefix="$root/$art/" -print_final_stats=1 ${FUZZ_FLAGS:-} \
      </dev/null >"$log" 2>&1 || true
  # the closing statistics, or in fork mode the last progress line
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -z "$runs" ] && runs=$(sed -n 's/^#\([0-9][0-9]*\):.*/\1/p' "$log" | tail -1)
  echo "fuzz.sh: $t done, ${runs:-?} inputs run"
}

for t in "${targets[@]}"; do
  "seed_$t"
done

# clear earlier findings so that what is listed at the end is this run's
for t in "${targets[@]}"; do rm -rf "$dir/artifacts/$t"; done

running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

found=0
for t in "${targets[@]}"; do
  for f in "$dir/artifacts/$t"/*; do
    [ -e "$f" ] || continue
    [ $found -eq 0 ] && echo "=== findings"
    found=1
    echo "  $t: $f  (replay: $dir/${t}_fuzz $f; see $dir/logs/$t.log)"
  done
done
if [ $found -ne 0 ]; then
  exit 1
fi
echo "fuzz.sh: no findings in ${targets[*]}"
