#!/usr/bin/env bash
# Configures and builds quillon into build/ (or the folder given as $QUILLON_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUILLON_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR=ON "$@"
cmake --build "$build_dir"
