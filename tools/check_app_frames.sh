#!/usr/bin/env bash
# Starts build/app/quillon_ui under a private Xvfb against the simulated keyboards (a TKL and a
# 60% keyboard, build/lib-sim) and checks, through its start-up trace, that its first window
# shows, that it lists both keyboards and that it opens the TKL frame and then the 60% frame
# (QUILLON_STARTUP_OPEN=tkl,60 picks each keyboard as the selection dialog would); then that a
# device library that cannot be loaded ends it with status 1 and the reason, instead of leaving
# it running without a window.
#   tools/check_app_frames.sh [build folder]
# Without Xvfb it is skipped (exit 77), except in CI, where that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build}" && pwd)
exe=$build_dir/app/quillon_ui
[[ -x $exe && -f $build_dir/lib-sim/libquillon_core.so ]] || { echo "build first: tools/build.sh" >&2; exit 1; }
if ! command -v Xvfb >/dev/null; then
  [[ -n ${CI:-} && ${CI:-} != false && ${CI:-} != 0 ]] && { echo "Xvfb is not installed" >&2; exit 1; }
  echo "Xvfb is not installed: the application's frames go unchecked" >&2
  exit 77
fi

work=$(mktemp -d)
# shellcheck source=lib/xvfb.sh
source tools/lib/xvfb.sh
app=
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work" || exit 1

out=$work/app.log
start_simulated_app "$exe" "$build_dir" "$work/home" tkl,60 "$out"
app=$APP_PID
wait_for_trace "$out" sixty-frame 600 0.05 || true

status=0
for event in first-window listed-several tkl-frame sixty-frame; do
  if grep -q "^startup-trace $event " "$out"; then
    echo "seen: $event"
  else
    echo "missing: $event" >&2
    status=1
  fi
done
if [[ $status -ne 0 ]]; then
  echo "the application's output:" >&2
  grep -v '^Report arrived\|^Sending report' "$out" | tail -40 >&2
fi
kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
app=

# A library file that is not one: the start-up fails before the event loop runs.
mkdir -p "$work/broken"
: >"$work/broken/libquillon_core.so"
failed=0
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$XVFB_DISPLAY" HOME="$work/home" \
  QUILLON_CORE_LIBRARY_DIR="$work/broken" timeout 30 "$exe" >"$work/broken.log" 2>&1 || failed=$?
if [[ $failed -eq 1 ]] && grep -q '^Start-up failed: ' "$work/broken.log"; then
  echo "seen: a library that cannot be loaded ends the application"
else
  echo "a library that cannot be loaded: exit status $failed (1 expected); its output:" >&2
  tail -20 "$work/broken.log" >&2
  status=1
fi
exit $status
