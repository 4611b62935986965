#!/usr/bin/env bash
# Builds the library and the application with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (with the libFuzzer targets) into build-asan/, and runs the
# library and application tests there: all but the suites with widgets (CTest label
# "widgets"), which the release build runs (the CMake target quillon_sanitized_suites names
# what is built here).
set -euo pipefail
cd "$(dirname "$0")/.."
export CC=${CC:-clang-14} CXX=${CXX:-clang++-14}
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR=ON \
  -DQUILLON_SANITIZE=ON -DQUILLON_FUZZ=ON
cmake --build build-asan --target quillon_sanitized_suites
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -L "core|app" -LE widgets
