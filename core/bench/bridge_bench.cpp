// One field read through the call bridge beside the direct C++ call: KeyData_key_val with
// its argument encoding (the retain, the handle id, an absent new value), bridge_dispatch_sync
// and the result's decoding and release, as the application pays for it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <vector>

#include "api/veyra_device/structures.h"
#include "bridge_generated/handles.h"
#include "bridge_generated/wire_format.h"
#include "bridge_handle_types.h"
#include "bridge_table.h"
#include "quillon/bridge_host.h"

extern "C" void bridge_handle_retain_KeyData(uintptr_t id);

namespace {

using namespace quillon;
using namespace quillon::bridge;

int32_t key_val_id() {
  for (const auto& f : table::kFunctions) {
    if (f.name == "KeyData_key_val") return f.id;
  }
  return 0;
}

KeyData sample() { return KeyData(RwBytes::new_({1, 0, 0, 0, 0x04, 0x05, 0x06, 0x07})); }

void BM_KeyValDirect(benchmark::State& state) {
  KeyData record = sample();
  for (auto _ : state) {
    std::optional<std::vector<uint8_t>> v = record.key_val();
    benchmark::DoNotOptimize(v);
  }
}

void BM_KeyValThroughBridge(benchmark::State& state) {
  const int32_t id = key_val_id();
  const uint64_t handle = new_handle(sample());
  for (auto _ : state) {
    // Arguments: the record by reference (retained first), an absent new value.
    bridge_handle_retain_KeyData(handle);
    Writer w;
    w.u64(handle);
    w.u8(0);
    const auto& args = w.data();
    uint8_t* buffer = bridge_byte_buffer_new(static_cast<int32_t>(args.size()));
    std::memcpy(buffer, args.data(), args.size());
    const QuillonSyncResult r = bridge_dispatch_sync(id, buffer, static_cast<int32_t>(args.size()),
                                                     static_cast<int32_t>(args.size()));
    // Result: action 0, present, the byte list.
    Reader reader(r.data, static_cast<size_t>(r.length));
    std::optional<std::vector<uint8_t>> v;
    if (reader.u8() == 0 && reader.u8() != 0) v = reader.bytes();
    bridge_free_sync_result_bytes(r);
    benchmark::DoNotOptimize(v);
  }
  handle_table<KeyData>().release(handle);
}

BENCHMARK(BM_KeyValDirect);
BENCHMARK(BM_KeyValThroughBridge);

}  // namespace

BENCHMARK_MAIN();
