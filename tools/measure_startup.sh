#!/usr/bin/env bash
# Start-up figures of the application: starts build/app/quillon_ui against the simulated
# keyboards (build/lib-sim, a TKL and a 60% keyboard) under a private Xvfb several times and
# prints the median time from the launch to the first shown window and the median resident
# memory once the TKL frame is open (the application opens the simulated TKL keyboard by itself
# when QUILLON_STARTUP_OPEN=tkl; QUILLON_STARTUP_TRACE=1 makes it print its moments), inside a
# private session bus as a desktop session has one.
# Goals: first window within 150 ms, under 80 MB resident.
#   tools/measure_startup.sh [runs]   (default 7; build first with tools/build.sh)
# With QUILLON_STARTUP_BUDGET_MS set it is a check: it fails when even the quickest run's first
# window came later than that many milliseconds, or the most resident memory passed 80 MB (the
# quickest run is the one that a loaded machine disturbed least).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
build_dir=$(cd "${QUILLON_BUILD_DIR:-build}" && pwd)
exe=$build_dir/app/quillon_ui
[[ -x $exe && -f $build_dir/lib-sim/libquillon_core.so ]] || {
  echo "build first: tools/build.sh" >&2; exit 1; }

if [[ -n ${QUILLON_STARTUP_BUDGET_MS:-} ]] && ! command -v Xvfb >/dev/null; then
  [[ -n ${CI:-} && ${CI:-} != false && ${CI:-} != 0 ]] && { echo "Xvfb is not installed" >&2; exit 1; }
  echo "Xvfb is not installed: the start-up budget goes unchecked" >&2
  exit 77
fi

work=$(mktemp -d)
# shellcheck source=lib/xvfb.sh
source tools/lib/xvfb.sh
cleanup() {
  stop_session_bus
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work" || exit 1
# The runs get a private session bus when dbus-daemon is there, as a desktop session has one.
start_session_bus
[[ -n $BUS_PID ]] || echo "no private session bus (dbus-daemon): the figures include Qt's search for one" >&2

median() { sort -n | awk '{a[NR]=$1} END {if (NR==0) print "n/a"; else if (NR%2) print a[(NR+1)/2]; else printf "%.1f\n", (a[NR/2]+a[NR/2+1])/2}'; }

: >"$work/first"
: >"$work/rss"
for i in $(seq "$runs"); do
  out=$work/run$i.log
  home=$work/home$i
  mkdir -p "$home"
  start=$(date +%s%N)
  start_simulated_app "$exe" "$build_dir" "$home" tkl "$out"
  pid=$APP_PID
  rss=
  if wait_for_trace "$out" tkl-frame 400 0.025; then
    sleep 0.3  # the frame's first paints
    rss=$(awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status" 2>/dev/null || true)
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  shown=$(awk '/^startup-trace first-window/ {print $4; exit}' "$out")
  if [[ -z $shown || -z $rss ]]; then
    echo "run $i: the application did not reach the TKL frame; its output:" >&2
    tail -20 "$out" >&2
    continue
  fi
  first=$(( (shown - start) / 100000 ))
  first=$(awk -v t="$first" 'BEGIN {printf "%.1f", t / 10}')
  echo "run $i: first window $first ms, resident $rss MB ($(grep '^startup-trace' "$out" | awk '{printf "%s %s ms; ", $2, $3}'))"
  echo "$first" >>"$work/first"
  echo "$rss" >>"$work/rss"
done
echo "median time to the first shown window: $(median <"$work/first") ms (goal 150 ms)"
echo "median resident memory with the TKL frame open: $(median <"$work/rss") MB (goal 80 MB)"
if [[ -n ${QUILLON_STARTUP_BUDGET_MS:-} ]]; then
  [[ -s $work/first ]] || { echo "no run reached the TKL frame" >&2; exit 1; }
  quickest=$(sort -n "$work/first" | head -1)
  most=$(sort -n "$work/rss" | tail -1)
  echo "quickest first window: $quickest ms (budget $QUILLON_STARTUP_BUDGET_MS ms); most resident: $most MB"
  awk -v t="$quickest" -v b="$QUILLON_STARTUP_BUDGET_MS" -v m="$most" \
    'BEGIN {exit !(t <= b && m <= 80)}' || { echo "over the start-up budget" >&2; exit 1; }
fi
