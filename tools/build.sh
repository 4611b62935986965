#!/usr/bin/env bash
# Configures and builds quillon into build/ (or the folder given as $QUILLON_BUILD_DIR).
# Arguments go to CMake's configure step. $QUILLON_BUILD_TARGETS, when set, names the targets
# to build (separated by spaces) instead of all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUILLON_BUILD_DIR:-build}
# clang compiles the application's Qt and GoogleTest code in about half the time GCC takes
# (the sanitizer runs use it too); a folder configured before keeps its compiler.
if [[ -z ${CC:-} && -z ${CXX:-} ]] && command -v clang-14 > /dev/null &&
    command -v clang++-14 > /dev/null; then
  export CC=clang-14 CXX=clang++-14
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_WERROR=ON "$@"
targets=()
for t in ${QUILLON_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" "${targets[@]+"${targets[@]}"}"
