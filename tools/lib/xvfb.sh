# A private Xvfb for the scripts that start the application: source it, then
#   start_xvfb WORKDIR   sets XVFB_DISPLAY (":N") and XVFB_PID, or returns 1 with a reason
#   stop_xvfb            ends it (also safe when none was started)
start_xvfb() {
  local work=$1 n
  XVFB_DISPLAY=
  XVFB_PID=
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed (apt-get install xvfb)" >&2; return 1; }
  for n in $(seq 150 250); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
      [[ -S /tmp/.X11-unix/X$n ]] && { XVFB_DISPLAY=":$n"; return 0; }
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    stop_xvfb  # lost the display to another server, or it did not start: the next one
  done
  echo "no X display could be started" >&2
  return 1
}

stop_xvfb() {
  if [[ -n ${XVFB_PID:-} ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  XVFB_PID=
}
