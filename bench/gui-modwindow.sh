#!/usr/bin/env bash
# The graphical module window and its animation, in the real Rovuv on an X
# display (starts Xvfb when there is none):
#   - layout: a network of N unplaced submodules with 2N connections opened
#     in its graphical window (the spring layout and the first drawing, until
#     painted), then laid out again; N = 200 and 1000;
#   - redraw: the same 1000 submodules placed by their display strings in a
#     matrix: opening is drawing alone; then a step (animation off) and a
#     refresh of the window, per step;
#   - animation: tavel01 in normal mode with animation on for a few seconds:
#     frame rate and gaps, and how long each hop took against its planned
#     time (length / speed): movements are paced by the clock.
# Beside the layout cases, the layouter alone (bench/graphlayout_bench) for
# the same sizes. Prints one line per case.
#   bench/gui-modwindow.sh           (builds the release build first if needed)
set -euo pipefail
cd "$(dirname "$0")/.."

GUI_SCREEN=1600x1200x24
. bench/gui-common.sh
export CORVEX_PLUGIN_PATH=$root/bench/modwindow/plugin

# net NAME N DISPLAY: N nodes, node i connected to two pseudo-random others
net() {
  awk -v name="$1" -v n="$2" -v ds="$3" 'BEGIN {
    print "simple MwBenchNode\n    parameters:\n        tokens: numeric;\n    gates:\n        in: in[];\n        out: out[];\nendsimple"
    print "module " name "Net\n    submodules:\n        node: MwBenchNode[" n "];\n            parameters:\n                tokens = index % 10 == 0 ? 1 : 0;"
    if (ds != "") print "            display: \"" ds "\";"
    print "    connections nocheck:"
    s = 12345
    for (i = 0; i < n; i++)
      for (k = 0; k < 2; k++) {
        s = (s * 1103515245 + 12345) % 2147483648
        j = s % n
        if (j == i) j = (j + 1) % n
        print "        node[" i "].out++ --> node[" j "].in++;"
      }
    print "endmodule\nnetwork " name " : " name "Net\nendnetwork"
  }' >"$tmp/$1.ned"
  printf '[General]\nnetwork = %s\npreload-ned-files = %s.ned\nsim-time-limit = 1000s\n' "$1" "$1" >"$tmp/$1.ini"
}

rovuv() {  # INI MODE -> the plug-in's line
  local out
  out=$(cd "$(dirname "$1")" && BENCH_MW=$2 BENCH_MW_SECONDS=${3:-0} timeout 900 \
        "$B/corvex" -u Rovuv -l "$B/bench/mwbench" -f "$1" 2>&1)
  if ! grep -q '=' <<<"$(grep -v '^Warning\|^Loading\|^Setting\|^Corvex\|^End' <<<"$out")"; then
    echo "no result from Rovuv on $1:" >&2
    echo "$out" >&2
    exit 1
  fi
  grep -E '^(submodules|wall_s)=|^error' <<<"$out"
}

echo "# $(date '+%F %T'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), DISPLAY=$DISPLAY"
net layout200 200 "i=device/pc_s"
net layout1000 1000 "i=device/pc_s"
net placed1000 1000 "p=30,30,m,40,50,50;i=device/pc_s"
echo "layout-200     $(rovuv "$tmp/layout200.ini" window)"
echo "layout-1000    $(rovuv "$tmp/layout1000.ini" window)"
echo "redraw-1000    $(rovuv "$tmp/placed1000.ini" window)"
mkdir -p "$tmp/tavel01"
cp examples/tavel01/corvex.ini "$tmp/tavel01/corvex.ini"
echo "animation-tavel01 $(cd "$tmp/tavel01" && BENCH_MW=animation BENCH_MW_SECONDS=${BENCH_MW_SECONDS:-8} timeout 300 \
      "$B/corvex" -u Rovuv -f corvex.ini 2>&1 | grep -E '^wall_s=|^error')"
if [ -x "$B/bench/graphlayout_bench" ]; then
  echo "# the layouter alone:"
  "$B/bench/graphlayout_bench" --benchmark_filter='200|1000' 2>/dev/null | grep -E '^BM_' || true
fi
