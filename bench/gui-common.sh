# The common start of the GUI benchmarks, sourced from the repository's top
# folder: the release build (unless BENCH_BUILD names one), a scratch folder
# $tmp removed at exit, and an Xvfb of GUI_SCREEN (WxHxD) when there is no
# display. Sets B (the build, absolute), root (the tree) and tmp; Rovuv's
# settings of the user stay out of the runs (XDG_CONFIG_HOME).
B=${BENCH_BUILD:-build}
if [ -z "${BENCH_BUILD:-}" ] && ! buildlog=$(scripts/build.sh release 2>&1); then
  echo "$buildlog" >&2
  exit 1
fi
B=$(cd "$B" && pwd)
root=$(pwd)

tmp=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 80 89); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 "${GUI_SCREEN:-1280x1024x24}" -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      sleep 1
      break
    fi
  done
fi
export XDG_CONFIG_HOME=$tmp/config
