#!/usr/bin/env bash
# Configures and builds quillon into build/ (or the folder given as $QUILLON_BUILD_DIR).
# Arguments go to CMake's configure step. $QUILLON_BUILD_TARGETS, when set, names the targets
# to build (separated by spaces) instead of all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUILLON_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_WERROR=ON "$@"
targets=()
for t in ${QUILLON_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" "${targets[@]+"${targets[@]}"}"
