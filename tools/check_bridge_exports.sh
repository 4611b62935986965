#!/usr/bin/env bash
# Checks that the shared library exports the call bridge's entry points: the library's own
# exports and the retain/release pair of every handle type of the function table (52).
#
#   tools/check_bridge_exports.sh path/to/libquillon_core.so path/to/functions.table
set -euo pipefail
lib=$1
table=$2
symbols=$(nm -D --defined-only "$lib" | awk '$2 == "T" { print $3 }')
missing=0
expect() {
  if ! grep -qx -- "$1" <<<"$symbols"; then
    echo "missing export: $1"
    missing=$((missing + 1))
  fi
}
for name in bridge_content_hash bridge_dispatch_primary bridge_dispatch_sync \
    bridge_deliver_callback_output bridge_byte_buffer_new bridge_byte_buffer_resize \
    bridge_byte_buffer_free bridge_free_sync_result_bytes bridge_free_sync_result_object \
    bridge_store_post_function bridge_init_host_api bridge_create_shutdown_callback \
    bridge_host_handle_encode bridge_host_handle_decode bridge_host_handle_drop; do
  expect "$name"
done
# The handle types as the bridge's generators read them (tools/bridge_table.py).
types=$(python3 - "$(dirname "$0")" "$table" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import bridge_table
print("\n".join(bridge_table.load(sys.argv[2]).handles))
EOF
)
count=$(wc -w <<<"$types")
if [ "$count" -ne 52 ]; then
  echo "the table declares $count handle types, not 52"
  missing=$((missing + 1))
fi
for type in $types; do
  expect "bridge_handle_retain_$type"
  expect "bridge_handle_release_$type"
done
pairs=$(grep -c '^bridge_handle_retain_' <<<"$symbols" || true)
if [ "$pairs" -ne 52 ]; then
  echo "the library exports $pairs retain functions, not 52"
  missing=$((missing + 1))
fi
if [ "$missing" -ne 0 ]; then
  exit 1
fi
echo "all bridge exports present: $count retain/release pairs"
