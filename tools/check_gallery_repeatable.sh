#!/usr/bin/env bash
# Renders the gallery twice, the second time with its shots in the opposite order, and compares
# the two pictures of every shot pixel by pixel. A shot that shows what an earlier shot left
# behind (a key's assignment, the language, the look) or what depends on timing (a reply that
# lands before the picture or after it) makes the two runs differ.
#
#   tools/check_gallery_repeatable.sh [BUILD_DIR] [quillon_shots options: --filter, --locale]
#
# Prints the pictures that differ with their count of differing pixels; fails when any does.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build
if [[ $# -gt 0 && $1 != -* ]]; then
  build_dir=$1
  shift
fi
shots="$build_dir/app/quillon_shots"
if [[ ! -x $shots ]]; then
  echo "check_gallery_repeatable: no $shots (build the quillon_shots target)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program's own output of the simulated library is long; the summary and failures count.
run() {
  local log="$work/$1.log"
  shift
  if ! "$shots" "$@" > "$log" 2>&1; then
    grep '^quillon_shots: ' "$log" >&2 || tail -n 20 "$log" >&2
    return 1
  fi
  # Without the simulated keyboards the pages' shots picture nothing, the same both times.
  if grep -q 'the simulated library could not be bound' "$log"; then
    grep '^quillon_shots: ' "$log" >&2
    return 1
  fi
  grep '^quillon_shots: ' "$log"
}
run first --out "$work/first" "$@"
run second --out "$work/second" --backwards --compare-with "$work/first" "$@"
