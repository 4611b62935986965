#!/usr/bin/env bash
# Builds quillon and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUILLON_BUILD_DIR:-build}
tools/build.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log"; then
  exit 0
fi
# The end of a long log is what a reader sees first: repeat each failed expectation there,
# one line each.
echo "== failed expectations"
grep -E -A5 '^[^ ]+\.(cpp|h):[0-9]+: (Failure|error)|^\[  FAILED  \] [A-Za-z]' "$log" |
  grep -v '^--$' | paste -sd' ' | sed 's/\[  FAILED  \]/\n[  FAILED  ]/g; s/\([^ ]*\.\(cpp\|h\):[0-9]*: \)/\n\1/g' |
  grep -v '^ *$' | cut -c1-480 | tail -n 40
exit 1
