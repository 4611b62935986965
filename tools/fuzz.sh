#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds each (default 60).
# Needs the build of tools/sanitize.sh. A crash leaves its input in fuzz-corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shopt -s nullglob
targets=(build-asan/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in build-asan/fuzz: run tools/sanitize.sh first" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  # Beside a target, <target>.flags may hold its own options (-max_len for large inputs).
  [[ "$target" == *.flags ]] && continue
  [ -x "$target" ] || continue
  flags=()
  if [ -f "$target.flags" ]; then read -r -a flags < "$target.flags"; fi
  name=$(basename "$target")
  corpus=fuzz-corpus/$name
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$corpus/" \
    ${flags[@]+"${flags[@]}"} "$corpus"
done
