#!/usr/bin/env bash
# Soak of the application's memory: starts build/app/quillon_ui against the simulated keyboards
# (build/lib-sim, a TKL and a 60% keyboard, keys 17, 18 and 19 moving: 1, 2 and 3 on the
# TKL) under a private Xvfb and session bus, opens the TKL frame, goes to the performance page
# and selects every key with real pointer input (XTest), leaves it there for the run's length
# and prints the resident memory after the warm-up and at the end, and the growth between
# them. Goal: under 1 MB of growth.
#   tools/soak_performance.sh [minutes]   (default 10; build first with tools/build.sh)
# QUILLON_SOAK_WARMUP_S sets the warm-up (default 60 s, at most half the run);
# QUILLON_SOAK_OUT names a folder for the figures (samples.txt: seconds and resident kB every
# 5 s) and the screen pictures after the selection and at the end (default: a new folder
# under /tmp, printed at the end). QUILLON_BUILD_DIR names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
[[ $minutes =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "usage: $0 [minutes]" >&2; exit 2; }
total=$(awk -v m="$minutes" 'BEGIN {printf "%d", m * 60}')
(( total >= 10 )) || { echo "a run of at least 10 seconds" >&2; exit 2; }
warmup=${QUILLON_SOAK_WARMUP_S:-60}
(( warmup > total / 2 )) && warmup=$(( total / 2 ))
build_dir=$(cd "${QUILLON_BUILD_DIR:-build}" && pwd)
exe=$build_dir/app/quillon_ui
[[ -x $exe && -f $build_dir/lib-sim/libquillon_core.so ]] || {
  echo "build first: tools/build.sh" >&2; exit 1; }
out=${QUILLON_SOAK_OUT:-$(mktemp -d /tmp/quillon-soak.XXXXXX)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
xinput() { python3 tools/lib/xinput.py "$@"; }

work=$(mktemp -d)
# shellcheck source=lib/xvfb.sh
source tools/lib/xvfb.sh
APP_PID=
cleanup() {
  if [[ -n $APP_PID ]]; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  stop_session_bus
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work" || exit 1
start_session_bus
export DISPLAY=$XVFB_DISPLAY
export QUILLON_SIM_ADVANCED_SLOTS=40 QUILLON_SIM_SCRIPT_SLOTS=8 QUILLON_SIM_MOVING_KEYS=17,18,19
mkdir -p "$work/home"
start_simulated_app "$exe" "$build_dir" "$work/home" tkl "$out/app.log"
fail() {
  echo "$1; the screen: $out/failed.png, the application's output: $out/app.log" >&2
  xinput shot "$out/failed.png" 2>/dev/null || true
  exit 1
}
wait_for_trace "$out/app.log" tkl-frame 400 0.05 || fail "the application did not open the TKL frame"
sleep 1  # the frame's first paints
geometry=$(xinput window) || fail "no window of the application"
read -r wx wy _ _ <<<"$geometry"

# The frame's layout at its default size, from its top-left corner: the performance tab, the
# page's Select All button and a point of the Esc key beside its caption.
xinput click $((wx + 620)) $((wy + 92))
sleep 1.5
esc_before=$(xinput pixel $((wx + 322)) $((wy + 212)))
xinput click $((wx + 1224)) $((wy + 359))
sleep 1.5
xinput shot "$out/selected.png"
esc_after=$(xinput pixel $((wx + 322)) $((wy + 212)))
# A selected key is drawn dark: its centre darker than the unselected key was.
luma() { local c=$1; echo $(( (16#${c:0:2} * 3 + 16#${c:2:2} * 6 + 16#${c:4:2}) / 10 )); }
(( $(luma "$esc_after") < 100 && $(luma "$esc_before") > 150 )) ||
  fail "the keys of the performance page were not selected (Esc key $esc_before, then $esc_after)"
# The moving keys (1, 2 and 3 of the number row) take turns as the deepest selected key, which
# the page marks: their part of the screen changes within a cycle of 3 s.
declare -A seen=()
for _ in $(seq 14); do
  seen[$(xinput digest $((wx + 358)) $((wy + 234)) 130 41)]=1
  sleep 0.25
done
(( ${#seen[@]} > 1 )) || fail "the moving keys do not show on the performance page"
echo "on the performance page with every key selected and keys moving (picture: $out/selected.png)"

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$APP_PID/status" 2>/dev/null; }
: >"$out/samples.txt"
start=$(date +%s)
rss_warm=
last=
while :; do
  now=$(( $(date +%s) - start ))
  kill -0 "$APP_PID" 2>/dev/null || fail "the application ended after $now s"
  last=$(rss_kb)
  echo "$now $last" >>"$out/samples.txt"
  if [[ -z $rss_warm ]] && (( now >= warmup )); then
    rss_warm=$last
    echo "resident after the ${warmup} s warm-up: $(awk -v k="$last" 'BEGIN {printf "%.1f", k / 1024}') MB"
  fi
  (( now >= total )) && break
  sleep 5
done
xinput shot "$out/end.png"
awk -v w="$rss_warm" -v e="$last" -v t="$total" -v u="$warmup" 'BEGIN {
  printf "resident at the end (%d s): %.1f MB\n", t, e / 1024
  printf "growth after the warm-up: %.2f MB in %.1f min (goal under 1 MB)\n", (e - w) / 1024, (t - u) / 60
}'
echo "figures and pictures: $out"
