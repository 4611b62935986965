#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds each (default 60), as many at a
# time as there are processors. Needs the build of tools/sanitize.sh. A crash leaves its input
# in fuzz-corpus/<target>/. A target's own options (-max_len for large inputs) are in
# <target>.flags beside it when it has any, on one line.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shopt -s nullglob
targets=()
for t in build-asan/fuzz/fuzz_*; do
  [[ -x $t && $t != *.flags ]] && targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in build-asan/fuzz: run tools/sanitize.sh first" >&2
  exit 1
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
run_one() {
  local target=$1 seconds=$2 logs=$3
  local name corpus flags=()
  name=$(basename "$target")
  corpus=fuzz-corpus/$name
  mkdir -p "$corpus"
  if [[ -f $target.flags ]]; then read -r -a flags < "$target.flags"; fi
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$corpus/" \
      "${flags[@]+"${flags[@]}"}" "$corpus" > "$logs/$name.log" 2>&1; then
    echo "== $name for ${seconds}s: passed"
  else
    echo "== $name for ${seconds}s: FAILED"
    touch "$logs/$name.failed"
  fi
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$logs"
status=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  if [[ -f $logs/$name.failed ]]; then
    echo "== $name: its output"
    tail -n 60 "$logs/$name.log"
    status=1
  else
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$logs/$name.log" |
      sed "s/^/$name /" || true
  fi
done
exit $status
