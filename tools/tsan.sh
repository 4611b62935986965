#!/usr/bin/env bash
# Builds the library with clang under ThreadSanitizer into build-tsan/ and runs the HID,
# channel and call-bridge tests (those through the exports too) there, with the application's
# codec and client tests (ports posted to from library threads) and its tests against the
# simulated library (callbacks from the library's reader and runtime threads).
set -euo pipefail
cd "$(dirname "$0")/.."
export CC=${CC:-clang-14} CXX=${CXX:-clang++-14}
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR=ON \
  -DQUILLON_TSAN=ON
# Only the suites that run here: the rest would double the build for nothing.
cmake --build build-tsan --target quillon_hid_tests quillon_channel_tests quillon_bridge_tests \
  quillon_bridge_wire_tests quillon_bridge_e2e_tests quillon_app_codec_tests \
  quillon_app_client_tests quillon_app_sim_suites
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -L 'hid|channel|bridge|codec|client|sim'
