// Sends hostile argument buffers to every synchronous function through bridge_dispatch_sync.
//
// Input: two bytes choose the function (an index into the synchronous rows of the table),
// the rest is the argument message. Every handle table of the records holds ids 1 to 4 (ids
// 1 to 3 with a large count, id 4 with count 1 so that a call may take it by value), so that
// small handle ids reach the record members. After each call the handles that the call
// created are released and the seeds restored.
//
// Whatever the input: no crash, no sanitizer report, the result is one well-formed frame
// (action 0, 1 or 3; a panic frame holds exactly one text), and a panic frame comes back for
// every refused message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/veyra_device/structures.h"
#include "bridge_generated/handles.h"
#include "bridge_generated/wire_format.h"
#include "bridge_handle_types.h"
#include "bridge_table.h"
#include "quillon/bridge_host.h"

namespace {

using namespace quillon;
using namespace quillon::bridge;

constexpr uint64_t kSeeds = 4;
constexpr int32_t kLargeCount = 1000;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

template <class T>
T seed_value() {
  if constexpr (std::is_base_of_v<RecordView, T>) {
    // Room for the fields of every record, with a pattern that makes lengths and kinds vary.
    std::vector<uint8_t> bytes(96);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return T(RwBytes::new_(std::move(bytes)));
  } else {
    return T();
  }
}

template <class T>
void reseed() {
  auto& table = handle_table<T>();
  for (const uint64_t id : table.ids()) {
    if (id > kSeeds) {
      while (table.count(id)) table.release(id);
    }
  }
  for (uint64_t id = 1; id <= kSeeds; ++id) {
    if (!table.count(id)) {
      table.set_next_id(id);
      table.insert(std::make_shared<SharedObject<T>>(seed_value<T>()));
    }
    const int32_t wanted = id == kSeeds ? 1 : kLargeCount;
    while (*table.count(id) < wanted) table.retain(id);
    while (*table.count(id) > wanted) table.release(id);
  }
}

template <class... T>
struct Types {
  static void reseed_all() { (reseed<T>(), ...); }
};

using Seeded = Types<AdvancedKeyBinding, AdvancedSystemConfig, AmbientLED, AnalogKeyInfo,
                     AnalogKeyInfo2, BroadCast, BroadCastData, ByteArray, ColorTable, DeviceInfo,
                     DeviceStatus, DisplayAssets, DisplayAssetsPacket, DisplayData, GamePadCfg,
                     GamepadEvent, HidReportHeader, InputEvent, KeyData, KeyInfo, LCDFill,
                     LCDFont, LCDInfo, LCDPic, LCDWidget, LEDInfo, LcdDrawData, LedData,
                     LedEffect, OptionalBytes, RFConfig, RwBytes, ScreenBuffer, StringContent,
                     SystemInfo, TouchSensitivity, TriggerKeyboardHid, TriggerMeidaHid,
                     TriggerMouseHid, VeyraColorData, VeyraScript, VeyraScriptPacket, Vecu8>;

std::vector<int32_t>& sync_ids() {
  static std::vector<int32_t> ids = [] {
    std::vector<int32_t> out;
    for (const auto& f : table::kFunctions) {
      if (f.kind == table::CallKind::sync) out.push_back(f.id);
    }
    return out;
  }();
  return ids;
}

void check_frame(const QuillonSyncResult& r) {
  check(r.data != nullptr && r.length >= 1, "a result frame");
  const uint8_t action = r.data[0];
  check(action == 0 || action == 1 || action == 3, "a known action byte");
  if (action == 3) {
    Reader reader(r.data + 1, static_cast<size_t>(r.length - 1));
    try {
      reader.text();
      reader.finish();
    } catch (...) {
      check(false, "a panic frame holds one text");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The HID layer and debug_log print a line per failed look-up; keep the fuzzer's output.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Seeded::reseed_all();
  const auto& ids = sync_ids();
  const size_t pick = (size_t{data[0]} | (size_t{data[1]} << 8)) % ids.size();
  const size_t length = size - 2;
  if (length > INT32_MAX) return 0;
  uint8_t* buffer = bridge_byte_buffer_new(static_cast<int32_t>(length));
  if (length) std::memcpy(buffer, data + 2, length);
  const QuillonSyncResult r =
      bridge_dispatch_sync(ids[pick], buffer, static_cast<int32_t>(length), static_cast<int32_t>(length));
  check_frame(r);
  bridge_free_sync_result_bytes(r);
  return 0;
}
