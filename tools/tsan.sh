#!/usr/bin/env bash
# Builds the suites whose code runs on several threads with clang under ThreadSanitizer into
# build-tsan/ and runs them: the HID, channel, input-recorder and call-bridge tests (those
# through the exports too), the application's codec and client tests (ports posted to from library threads), its
# calls of every bound function against the simulated library and the device model's tests
# (callbacks from the library's reader and runtime threads). The CMake target
# quillon_threaded_suites and the CTest label "threads" name them.
set -euo pipefail
cd "$(dirname "$0")/.."
export CC=${CC:-clang-14} CXX=${CXX:-clang++-14}
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR=ON \
  -DQUILLON_TSAN=ON
cmake --build build-tsan --target quillon_threaded_suites
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -L threads
