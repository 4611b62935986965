#!/usr/bin/env bash
# Builds quillon and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUILLON_BUILD_DIR:-build}
tools/build.sh
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
