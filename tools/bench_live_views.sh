#!/usr/bin/env bash
# What the live views cost the user's machine: starts build/app/quillon_ui against the simulated
# keyboards (build/lib-sim, a TKL and a 60% keyboard) on the xcb platform under a private Xvfb,
# brings it to each view below with real pointer input (XTest) and measures the CPU time of the
# application's main thread (utime + stime of /proc/PID/task/PID/stat) over the run's window,
# and beside it the whole process's (every thread, /proc/PID/stat):
#   performance, at rest   the TKL performance page after "Select All" (87 keys), no key moving:
#                          ms per live-travel tick (33.333 ms), goal at most 0.3
#   performance, moving    the same with keys 17, 18 and 19 moving (QUILLON_SIM_MOVING_KEYS):
#                          ms per tick, goal at most 1.0
#   lighting, live bar     the TKL lighting page with its live light bar: % of one core, goal
#                          under 0.5
#   60% frame, at rest     the 60% frame with its 100 ms status poll: % of one core, goal under 0.5
#   tools/bench_live_views.sh [BUILD_DIR ...]   (default build; build first with tools/build.sh)
# With several build folders (a "before" and an "after"), each view runs in every build at the
# same time, each application under its own Xvfb, so that the figures side by side saw the same
# machine; the rounds repeat that. QUILLON_BENCH_SECONDS sets the measuring window (default 20,
# at least 10), QUILLON_BENCH_ROUNDS the rounds (default 2), QUILLON_BENCH_VIEWS some of the views
# (default "rest moving lighting sixty"), QUILLON_BENCH_OUT a folder for the
# screens and the applications' output (default: a new folder under /tmp, printed at the end).
# A benchmark, not a test: it prints figures beside their goals and fails only when a view could
# not be reached.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${QUILLON_BENCH_SECONDS:-20}
rounds=${QUILLON_BENCH_ROUNDS:-2}
[[ $seconds =~ ^[0-9]+$ ]] && (( seconds >= 10 )) || { echo "QUILLON_BENCH_SECONDS: at least 10" >&2; exit 2; }
[[ $rounds =~ ^[0-9]+$ ]] && (( rounds >= 1 )) || { echo "QUILLON_BENCH_ROUNDS: at least 1" >&2; exit 2; }
builds=()
for dir in "${@:-build}"; do
  dir=$(cd "$dir" && pwd)
  [[ -x $dir/app/quillon_ui && -f $dir/lib-sim/libquillon_core.so ]] || {
    echo "$dir: build first (tools/build.sh)" >&2; exit 1; }
  builds+=("$dir")
done
out=${QUILLON_BENCH_OUT:-$(mktemp -d /tmp/quillon-live-views.XXXXXX)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tick_ms=33.333
hz=$(getconf CLK_TCK)

# shellcheck source=lib/xvfb.sh
source tools/lib/xvfb.sh
work=$(mktemp -d)
declare -a displays=() servers=() apps=()
cleanup() {
  local pid
  for pid in "${apps[@]}" "${servers[@]}"; do
    [[ -n $pid ]] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  stop_session_bus
  rm -rf "$work"
}
trap cleanup EXIT
# One private X server per build, for the whole run.
for i in "${!builds[@]}"; do
  mkdir -p "$work/x$i"
  start_xvfb "$work/x$i" || exit 1
  displays[i]=$XVFB_DISPLAY
  servers[i]=$XVFB_PID
  XVFB_PID=
done
start_session_bus

xinput() { local display=$1; shift; DISPLAY=$display python3 tools/lib/xinput.py "$@"; }
# The main thread's processor time in ms so far; with "all", the whole process's (every thread).
cpu_ms() {
  local stat file=/proc/$1/task/$1/stat
  [[ ${2:-} == all ]] && file=/proc/$1/stat
  stat=$(<"$file") || return 1
  # The fields after the name (which is in parentheses): utime and stime are the 12th and 13th.
  awk -v hz="$hz" '{print ($12 + $13) * 1000 / hz}' <<<"${stat##*) }"
}
luma() { local c=$1; echo $(( (16#${c:0:2} * 3 + 16#${c:2:2} * 6 + 16#${c:4:2}) / 10 )); }

# Starts the application of build i for a view; sets apps[i]. The window's places below are
# those of the frame at its default size, from the window's top-left corner.
launch() {
  local i=$1 view=$2 open=tkl moving=
  [[ $view == sixty ]] && open=60
  [[ $view == moving ]] && moving=17,18,19
  local home=$work/home-$view-$i
  rm -rf "$home"
  mkdir -p "$home"
  if [[ -n $moving ]]; then export QUILLON_SIM_MOVING_KEYS=$moving; else unset QUILLON_SIM_MOVING_KEYS; fi
  XVFB_DISPLAY=${displays[i]}
  start_simulated_app "${builds[i]}/app/quillon_ui" "${builds[i]}" "$home" "$open" "$log"
  apps[i]=$APP_PID
}

# Brings the application of build i to the view; returns 1 with a reason when it cannot.
reach() {
  local i=$1 view=$2 d=${displays[i]} event=tkl-frame wx wy before after
  APP_PID=${apps[i]}
  [[ $view == sixty ]] && event=sixty-frame
  wait_for_trace "$log" "$event" 400 0.05 || { echo "the frame did not open"; return 1; }
  sleep 1  # the frame's first paints
  read -r wx wy _ _ <<<"$(xinput "$d" window)" || { echo "no window"; return 1; }
  case $view in
    rest | moving)
      xinput "$d" click $((wx + 620)) $((wy + 92))  # the performance tab
      sleep 1.5
      before=$(xinput "$d" pixel $((wx + 322)) $((wy + 212)))
      xinput "$d" click $((wx + 1224)) $((wy + 359))  # Select All
      sleep 1.5
      after=$(xinput "$d" pixel $((wx + 322)) $((wy + 212)))
      # A selected key is drawn dark: the Esc key's centre darker than before.
      (( $(luma "$after") < 100 && $(luma "$before") > 150 )) ||
        { echo "the keys were not selected (Esc key $before, then $after)"; return 1; }
      ;;
    lighting)
      xinput "$d" click $((wx + 386)) $((wy + 92))  # the LED tab
      sleep 2
      ;;
    sixty) ;;
  esac
  sleep 2  # settled: the page's first load and paints are over
}

read -r -a views <<<"${QUILLON_BENCH_VIEWS:-rest moving lighting sixty}"
declare -A title=([rest]="TKL performance, 87 keys, at rest" [moving]="TKL performance, 87 keys, 3 moving"
  [lighting]="TKL lighting, live light bar" [sixty]="60% frame, at rest")
declare -A unit=([rest]="ms/tick" [moving]="ms/tick" [lighting]="% core" [sixty]="% core")
declare -A goal=([rest]="<= 0.3" [moving]="<= 1.0" [lighting]="< 0.5" [sixty]="< 0.5")
declare -A figures=()

for round in $(seq "$rounds"); do
  for view in "${views[@]}"; do
    for i in "${!builds[@]}"; do
      log=$out/round$round-$view-build$i.log
      launch "$i" "$view"
    done
    for i in "${!builds[@]}"; do
      log=$out/round$round-$view-build$i.log
      if ! reason=$(reach "$i" "$view"); then
        xinput "${displays[i]}" shot "$out/failed-$view-build$i.png" 2>/dev/null || true
        echo "${builds[i]}: $view: $reason (screen: $out/failed-$view-build$i.png, output: $log)" >&2
        exit 1
      fi
    done
    declare -A start=() startAll=()
    for i in "${!builds[@]}"; do
      start[$i]=$(cpu_ms "${apps[i]}")
      startAll[$i]=$(cpu_ms "${apps[i]}" all)
    done
    sleep "$seconds"
    for i in "${!builds[@]}"; do
      used=$(awk -v a="${start[$i]}" -v b="$(cpu_ms "${apps[i]}")" 'BEGIN {print b - a}')
      usedAll=$(awk -v a="${startAll[$i]}" -v b="$(cpu_ms "${apps[i]}" all)" 'BEGIN {print b - a}')
      xinput "${displays[i]}" shot "$out/round$round-$view-build$i.png" 2>/dev/null || true
      for what in main all; do
        u=$used
        [[ $what == all ]] && u=$usedAll
        case $view in
          rest | moving) figure=$(awk -v u="$u" -v s="$seconds" -v t="$tick_ms" 'BEGIN {printf "%.3f", u / (s * 1000 / t)}') ;;
          *) figure=$(awk -v u="$u" -v s="$seconds" 'BEGIN {printf "%.3f", u / (s * 1000) * 100}') ;;
        esac
        figures[$view,$what,$i]="${figures[$view,$what,$i]:-}${figures[$view,$what,$i]:+ }$figure"
      done
      kill "${apps[i]}" 2>/dev/null || true
      wait "${apps[i]}" 2>/dev/null || true
      apps[i]=
    done
    unset start startAll
  done
done

median() { tr ' ' '\n' | sort -n | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else printf "%.3f\n", (a[NR/2]+a[NR/2+1])/2}'; }
echo "main thread's CPU time over ${seconds} s per run, ${rounds} round(s); median (each run)"
for i in "${!builds[@]}"; do echo "  build $((i + 1)): ${builds[i]}"; done
for view in "${views[@]}"; do
  printf '%-38s goal %-7s %-8s' "${title[$view]}" "${goal[$view]}" "${unit[$view]}"
  for i in "${!builds[@]}"; do
    printf '  build %d: %s (%s)' $((i + 1)) "$(median <<<"${figures[$view,main,$i]}")" "${figures[$view,main,$i]}"
  done
  echo
  # The same over every thread of the process (the library's and the pollers' too), for
  # comparison: work moved off the main thread shows here.
  printf '%-38s %-12s %-8s' "  whole process" "" "${unit[$view]}"
  for i in "${!builds[@]}"; do
    printf '  build %d: %s (%s)' $((i + 1)) "$(median <<<"${figures[$view,all,$i]}")" "${figures[$view,all,$i]}"
  done
  echo
done
echo "screens and output: $out"
