#!/usr/bin/env bash
# Fuzzes the NED parser with libFuzzer for a while (default 120 seconds).
#   scripts/fuzz-ned.sh [seconds]        (FUZZ_MAX_LEN sets the longest input, default 4096)
# Builds tests/fuzz into build-fuzz/ with clang, seeds the corpus with the NED
# fixtures of tests/data/ned and keeps what the fuzzer finds in
# build-fuzz/corpus. A crashing input is left as build-fuzz/crash-*; copy it
# to tests/data/ned/fuzz/ so the unit tests replay it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
maxlen=${FUZZ_MAX_LEN:-4096}
dir=build-fuzz

if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S tests/fuzz -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$dir" --target nedparser_fuzz

mkdir -p "$dir/corpus" "$dir/seeds"
find tests/data/ned -name '*.ned' -exec cp {} "$dir/seeds/" \;

# The parser's error lines would flood the terminal: the target's standard
# error is closed (-close_fd_mask=2) and sanitizer reports go to files.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:log_path=$PWD/$dir/sanitizer} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:log_path=$PWD/$dir/sanitizer} \
  "$dir/nedparser_fuzz" "$dir/corpus" "$dir/seeds" \
    -dict=tests/fuzz/ned.dict -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=2 -artifact_prefix="$dir/" -print_final_stats=1
