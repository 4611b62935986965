// What a representative function of each family answers through the exports, against the
// values the record tests establish for the records themselves: field read-back and writes,
// the fit rule, view reads that share the buffer and copies that do not, bytes, texts,
// sub-record lists, plain records, the worker-pool constructors, utilities and the HID-level
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "table_types.h"
#include "wire_fixture.h"

namespace quillon::bridge::test {
namespace {

using table::CallKind;

Bytes counting(size_t n, uint8_t from = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(from + i);
  return b;
}

Bytes with(Bytes b, size_t at, const Bytes& part) {
  std::copy(part.begin(), part.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// A by-value RwBytes argument over `bytes`.
std::function<Bytes()> rw_bytes(Bytes bytes) {
  return [bytes] { return handle_arg(record_handle("RwBytes", bytes)); };
}
std::function<Bytes()> fixed(Bytes bytes) {
  return [bytes] { return bytes; };
}

struct Case {
  const char* what;
  const char* fn;
  // The record the function is called on (by reference), or none.
  const char* receiver;
  Bytes receiver_bytes;
  std::function<Bytes()> args;  // after the receiver
  // The frame with every returned handle left out (its id and size figure).
  Bytes frame;
  // What each returned handle views, in order.
  std::vector<Bytes> returned = {};
  // The receiver's bytes after the call.
  std::optional<Bytes> receiver_after = std::nullopt;
  // Writes 0xEE into byte 0 of the first returned handle's view before receiver_after is
  // checked (sharing or independence of the buffer).
  bool write_returned = false;
  // A further call on the same receiver, and its frame.
  const char* then_fn = nullptr;
  Bytes then_args = {};
  Bytes then_frame = {};
};

const table::FunctionInfo& info(const char* name) { return function_info(function_id(name)); }

Bytes call(const table::FunctionInfo& f, const Bytes& args) {
  return f.kind == CallKind::sync ? call_sync(f.id, args) : call_primary(f.id, args);
}

class RecordResults : public WireTest {};

TEST_F(RecordResults, RepresentativeFunctionsOfEachFamily) {
  const Bytes effect = with(Bytes(48, 0), 0, {0x11, 0x22, 0x33, 0xFF, 0x05, 0x0C, 0x64, 0x32});
  const Bytes profile_1 = with(Bytes(48, 0), 12, {0x11, 0x22, 0x33, 0xFF});
  const Bytes key_info = with(Bytes(24, 0), 4, {0x34, 0x12});
  const Bytes draw_item = with(with(Bytes(24, 0), 0, {4}), 8, {0xFE, 0xFF});
  const Bytes draw_text = with(Bytes(24, 0), 0, {4});
  const Bytes ambient = with(Bytes(36, 0), 20, {0x05});
  Bytes ambient_flags = le(128, 4);
  for (int i = 0; i < 128; ++i) ambient_flags.push_back(i == 0 || i == 2 ? 1 : 0);
  Bytes zero_levels = le(1600, 4);
  zero_levels.resize(4 + 3200, 0);

  const Case cases[] = {
      // Field accessors: read, write and read back, the fit rule.
      {"8-bit read", "LedEffect_mode", "LedEffect", effect, fixed({0}), {0, 1, 0x05}},
      {"8-bit write", "LedEffect_mode", "LedEffect", effect, fixed({1, 0x09}), {0, 1, 0x09}, {},
       with(effect, 4, {0x09})},
      {"16-bit read", "KeyInfo_key_site_x", "KeyInfo", key_info, fixed({0}), {0, 1, 0x34, 0x12}},
      {"16-bit past the buffer", "KeyInfo_key_site_x", "KeyInfo", Bytes(5, 0x77),
       fixed({1, 0x01, 0x02}), {0, 0}, {}, Bytes(5, 0x77)},
      {"32-bit write", "RfConfig_rf_addr", "RFConfig", Bytes(16, 0),
       fixed(cat({{1}, le(0x11223344, 4)})), cat({{0, 1}, le(0x11223344, 4)}), {},
       with(Bytes(16, 0), 0, {0x44, 0x33, 0x22, 0x11})},
      {"signed 16-bit read", "LcdDrawData_site_x", "LcdDrawData", draw_item, fixed({0}),
       {0, 1, 0xFE, 0xFF}},
      {"byte list read", "KeyData_key_val", "KeyData", counting(8, 1), fixed({0}),
       cat({{0, 1}, le(4, 4), {5, 6, 7, 8}})},
      {"colour word of a profile", "LedEffect_profile_color", "LedEffect", profile_1,
       fixed({1, 0}), cat({{0, 1}, le(0xFF112233, 4)})},
      {"flags", "AmbientLed_led_map", "AmbientLED", ambient, fixed({0}), cat({{0, 1}, ambient_flags})},
      // The view families.
      {"view read shares the buffer", "LedEffect_auto_accessor_get_bytes", "LedEffect", effect,
       fixed({}), {0}, {effect}, with(effect, 0, {0xEE}), true},
      {"deep copy is independent", "LedEffect_deep_clone", "LedEffect", effect, fixed({}), {0},
       {effect}, effect, true},
      {"bytes", "LedEffect_into_vec", "LedEffect", effect, fixed({}), cat({{0}, le(48, 4), effect})},
      {"constructor views the given bytes", "LedEffect_new", nullptr, {}, rw_bytes(effect), {0},
       {effect}},
      {"view replace", "KeyData_auto_accessor_set_bytes", "KeyData", Bytes(8, 0),
       rw_bytes(counting(8, 0x30)), {0}, {}, counting(8, 0x30)},
      // Sub-record lists share their parent's buffer.
      {"key slots", "AdvancedKeyBinding_key_datas", "AdvancedKeyBinding", counting(48),
       fixed({0}), cat({{0, 1}, le(4, 4)}),
       {counting(8, 4), counting(8, 12), counting(8, 20), counting(8, 28)},
       with(counting(48), 4, {0xEE}), true},
      {"colours", "ColorTable_data", "ColorTable", {2, 0, 1, 2, 3, 4, 5, 6}, fixed({}),
       cat({{0, 1}, le(2, 4)}), {{1, 2, 3}, {4, 5, 6}}},
      {"broadcast entries", "BroadCast_data", "BroadCast", {0x04, 0x37, 0x05, 0x02, 0x03, 0x01},
       fixed({}), cat({{0, 1}, le(3, 4)}), {{0x04, 0x37}, {0x05, 0x02}, {0x03, 0x01}}},
      // Texts.
      {"broadcast entry name", "BroadCastData_type_str", "BroadCastData", {0xE0, 0x05, 1, 2, 3, 4},
       fixed({}), cat({{0}, text("BRD_TYPE_EX")})},
      {"draw item text write", "LcdDrawData_str", "LcdDrawData", draw_text, fixed(cat({{1}, text("hi")})),
       cat({{0, 1}, text("hi")}), {}, std::nullopt, false, "LcdDrawData_str", {0},
       cat({{0, 1}, text("hi")})},
      // Plain records: getters answer copies, setters replace.
      {"status levels", "DeviceStatus_auto_accessor_get_levels", "DeviceStatus", {}, fixed({}),
       cat({{0}, zero_levels})},
      {"status layer", "DeviceStatus_auto_accessor_set_fn_layer", "DeviceStatus", {},
       fixed({1, 7}), {0}, {}, std::nullopt, false, "DeviceStatus_auto_accessor_get_fn_layer", {},
       {0, 1, 7}},
      {"input event key code", "InputEvent_auto_accessor_set_key_code", "InputEvent", {},
       fixed(cat({{1}, le(static_cast<uint32_t>(-5), 4)})), {0}, {}, std::nullopt, false,
       "InputEvent_auto_accessor_get_key_code", {}, cat({{0, 1}, le(static_cast<uint32_t>(-5), 4)})},
      // Worker-pool functions.
      {"empty record", "AnalogKeyInfo_empty", nullptr, {}, fixed({}), {0}, {Bytes{}}},
      {"packed mode, colour mode and speed", "LedData_led_color_speed", "LedData",
       {0x93, 0, 0, 0, 0, 0, 0, 0}, fixed({0}), {0, 1, 3, 1, 2}},
      {"invalid UTF-8", "safe_string_from_utf8", nullptr, {}, fixed(cat({le(2, 4), {0xC3, 0x28}})),
       cat({{1}, le(5, 4), text("UTF-8转换失败: invalid utf-8 sequence of 1 bytes from index 0")})},
      {"length check", "validate_data_length", nullptr, {},
       fixed(cat({le(3, 4), {1, 2, 3}, le(4, 8), text("data")})),
       cat({{1}, le(6, 4), text("data 数据长度错误: 期望 4, 实际 3")})},
      // HID-level values.
      {"device value", "hid_device_new", nullptr, {}, fixed(text("5")), cat({{0}, text("5")})},
      {"error value", "hid_error_new", nullptr, {}, fixed(text("Device not found")),
       cat({{0}, text("Device not found")})},
      {"descriptor value", "hid_report_descriptor_new", nullptr, {}, fixed({}),
       cat({{0}, le(0, 4), le(0, 4), le(0, 4)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + c.fn + ")");
    const auto& f = info(c.fn);
    uint64_t receiver = 0;
    Bytes args;
    if (c.receiver) {
      receiver = record_handle(c.receiver, c.receiver_bytes);
      retain_named(c.receiver, receiver);
      args = handle_arg(receiver);
    }
    args = cat({args, c.args()});
    const Bytes frame = call(f, args);
    // The frame without its handles, and the handles.
    std::vector<std::pair<std::string, uint64_t>> handles;
    std::vector<size_t> ends;  // in the frame, after the action byte
    const Outcome o =
        judge(frame, parse_type(f.result), [&](const std::string& type, uint64_t id, size_t end) {
          handles.emplace_back(type, id);
          ends.push_back(end);
        });
    ASSERT_TRUE(o.kind) << hex(frame);
    Bytes stripped = frame;
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
      const auto at = stripped.begin() + static_cast<std::ptrdiff_t>(1 + *end);
      stripped.erase(at - 12, at);
    }
    EXPECT_EQ(hex(stripped), hex(c.frame));
    ASSERT_EQ(handles.size(), c.returned.size());
    for (size_t i = 0; i < handles.size(); ++i) {
      EXPECT_EQ(hex(view_bytes(handles[i].first, handles[i].second)), hex(c.returned[i])) << i;
    }
    if (c.write_returned) write_view_byte(handles[0].first, handles[0].second, 0, 0xEE);
    if (c.receiver_after) {
      EXPECT_EQ(hex(view_bytes(c.receiver, receiver)), hex(*c.receiver_after));
    }
    if (c.then_fn) {
      retain_named(c.receiver, receiver);
      EXPECT_EQ(hex(call(info(c.then_fn), cat({handle_arg(receiver), c.then_args}))),
                hex(c.then_frame));
    }
    for (const auto& [type, id] : handles) release_named(type, id);
    if (c.receiver) {
      EXPECT_EQ(count_named(c.receiver, receiver), 1);
      release_named(c.receiver, receiver);
    }
  }
}

}  // namespace
}  // namespace quillon::bridge::test
