#!/usr/bin/env bash
# Fails when an X server started by a test program of the given build folder (default: every
# test X server) is still running once the tests have ended. Test servers carry
# QUILLON_TEST_X_SERVER=<path of the program that started them> in their environment and end
# with that program; a short grace period lets servers of programs that just ended go.
#   tools/check_x_servers.sh [build folder]
set -euo pipefail
prefix=""
if [[ $# -gt 0 ]]; then prefix=$(cd "$1" && pwd)/; fi
left() {
  local found=""
  local env pid mark parent
  for env in $(grep -a -l -F "QUILLON_TEST_X_SERVER=$prefix" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${env#/proc/}; pid=${pid%/environ}
    mark=$( { tr '\0' '\n' < "$env"; } 2>/dev/null | sed -n 's/^QUILLON_TEST_X_SERVER=//p' | head -n1) || true
    [[ -n "$mark" && "$mark" == "$prefix"* ]] || continue
    # Only servers whose starter is gone: a program still running owns its server.
    parent=$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ') || continue
    [[ -n "$parent" && "$(readlink "/proc/$parent/exe" 2>/dev/null)" == "$mark" ]] && continue
    found+="$pid ($mark) "
  done
  echo "$found"
}
for _ in $(seq 1 30); do
  servers=$(left)
  [[ -z "$servers" ]] && exit 0
  sleep 0.1
done
echo "X servers of ended test programs still running: $servers" >&2
exit 1
