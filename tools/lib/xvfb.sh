# A private Xvfb for the scripts that start the application: source it, then
#   start_xvfb WORKDIR   sets XVFB_DISPLAY (":N") and XVFB_PID, or returns 1 with a reason
#   stop_xvfb            ends it (also safe when none was started)
#   start_simulated_app EXE BUILD_DIR HOME OPEN LOG
#                        starts the application on that display against the simulated TKL and
#                        60% keyboards with its start-up trace in LOG, opening the keyboards
#                        OPEN names (QUILLON_STARTUP_OPEN), its settings under HOME; sets APP_PID
#   start_session_bus    exports DBUS_SESSION_BUS_ADDRESS of a private session bus and sets
#                        BUS_PID, when dbus-daemon is installed (BUS_PID empty otherwise)
#   stop_session_bus     ends it (also safe when none was started)
#   wait_for_trace LOG EVENT TRIES PAUSE
#                        waits, TRIES times PAUSE seconds at most, for the trace line EVENT;
#                        returns 1 when it did not come or the application ended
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
      # Ours once its lock names it: another server may have taken the number meanwhile.
      if [[ -S /tmp/.X11-unix/X$n && $(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null) == "$XVFB_PID" ]]; then
        XVFB_DISPLAY=":$n"
        return 0
      fi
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

# A desktop session has a session bus. Without one, Qt's accessibility bridge has each
# application try to start a bus (a process of its own, and a failed search) as its event loop
# begins, which a user's start never pays.
start_session_bus() {
  local bus
  BUS_PID=
  command -v dbus-daemon >/dev/null || return 0
  if bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null); then
    export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
    BUS_PID=${bus##*$'\n'}
  fi
}

stop_session_bus() {
  if [[ -n ${BUS_PID:-} ]]; then kill "$BUS_PID" 2>/dev/null || true; fi
  BUS_PID=
}

start_simulated_app() {
  local exe=$1 build_dir=$2 home=$3 open=$4 log=$5
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$XVFB_DISPLAY" HOME="$home" \
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    QUILLON_CORE_LIBRARY_DIR="$build_dir/lib-sim" QUILLON_SIM_KEYBOARDS=tkl,60 \
    QUILLON_STARTUP_TRACE=1 QUILLON_STARTUP_OPEN="$open" "$exe" >"$log" 2>&1 &
  APP_PID=$!
}

wait_for_trace() {
  local log=$1 event=$2 tries=$3 pause=$4
  for _ in $(seq "$tries"); do
    grep -qs "^startup-trace $event" "$log" && return 0
    kill -0 "$APP_PID" 2>/dev/null || return 1
    sleep "$pause"
  done
  return 1
}
