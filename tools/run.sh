#!/usr/bin/env bash
# On a fresh Debian 12 machine: installs what quillon needs, builds it, and starts it.
#   tools/run.sh              the application, against the connected keyboards
#   tools/run.sh --simulated  the application against the simulated TKL keyboards (the
#                             special edition and the standard one) and the 60% keyboard
#                             (the simulated build of the library), to see every frame
#                             without a keyboard; a few keys (QUILLON_SIM_MOVING_KEYS) go
#                             down and up by themselves, so the performance page shows live
#                             travel once they are selected
# Other arguments go to the application.
set -euo pipefail
cd "$(dirname "$0")/.."
simulated=0
args=()
for a in "$@"; do
  if [[ $a == --simulated ]]; then simulated=1; else args+=("$a"); fi
done
# Installs packages only when one is missing; builds only what it starts (the application and
# both builds of the library), not the tests and benchmarks.
tools/install-deps.sh
QUILLON_BUILD_TARGETS="quillon_ui quillon_core quillon_core_sim" tools/build.sh
build_dir=$(cd "${QUILLON_BUILD_DIR:-build}" && pwd)
if (( simulated )); then
  export QUILLON_CORE_LIBRARY_DIR="$build_dir/lib-sim"
  export QUILLON_SIM_KEYBOARDS="${QUILLON_SIM_KEYBOARDS:-tkl,tkl-standard,60}"
  export QUILLON_SIM_ADVANCED_SLOTS="${QUILLON_SIM_ADVANCED_SLOTS:-40}"
  export QUILLON_SIM_MOVING_KEYS="${QUILLON_SIM_MOVING_KEYS:-2,3,4}"
  export QUILLON_SIM_SCRIPT_SLOTS="${QUILLON_SIM_SCRIPT_SLOTS:-8}"
fi
exec "$build_dir/app/quillon_ui" "${args[@]+"${args[@]}"}"
