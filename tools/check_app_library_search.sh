#!/usr/bin/env bash
# quillon_ui never opens a device library from the current working directory: a copy of the
# executable with no library beside it, started from a folder that holds a broken
# libquillon_core.so, must fail to find the library rather than try to load that file.
# Usage: check_app_library_search.sh <quillon_ui>
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/cwd"
cp "$exe" "$work/bin/quillon_ui"
printf 'not a library' > "$work/cwd/libquillon_core.so"
cd "$work/cwd"
if out=$(env -u LD_LIBRARY_PATH -u QUILLON_CORE_LIBRARY_DIR QT_QPA_PLATFORM=offscreen \
    "$work/bin/quillon_ui" 2>&1); then
  echo "quillon_ui started without a library:"; echo "$out"; exit 1
fi
if grep -q "too short\|invalid ELF header" <<<"$out"; then
  echo "quillon_ui opened the library in the current directory:"; echo "$out"; exit 1
fi
if ! grep -q "cannot open shared object file" <<<"$out"; then
  echo "unexpected failure:"; echo "$out"; exit 1
fi
echo "library search skips the current directory"
