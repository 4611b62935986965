#!/usr/bin/env bash
# On a fresh Debian 12 machine: installs what quillon needs, builds it, and starts it.
# Until the screens exist, the application binds the device library, runs its initialisers
# and says whether HID is supported.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
exec "${QUILLON_BUILD_DIR:-build}/app/quillon_ui" "$@"
