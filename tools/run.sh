#!/usr/bin/env bash
# On a fresh Debian 12 machine: installs what quillon needs, builds it, and starts it.
# Until the application exists, this builds the device library (build/lib/libquillon_core.so).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
