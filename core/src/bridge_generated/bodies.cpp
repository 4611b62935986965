// Bodies of the library's identity, logging, utility, gamepad, screen, HID-level and
// device-handle questions: each forwards to the module that owns the answer.
#include "bridge_generated/bodies.h"

#include "api/gamepad.h"
#include "api/log.h"
#include "api/screens.h"
#include "api/veyra_device/device.h"

namespace quillon::bridge::body {

namespace bridge {
// The callable comes in by value and is handed on as an rvalue, so this function keeps no share in
// it. The five creators below work the same way and differ in the callback type they build.
SafeCallbackDeviceStatus create_safe_callback_device_status(HeldCallable callback) {
  return SafeCallbackDeviceStatus(std::move(callback));
}
SafeCallbackf64 create_safe_callback_f64(HeldCallable callback) {
  return SafeCallbackf64(std::move(callback));
}
// Despite the `str` in its name this builds a SafeCallbackInputEvent, the type that
// start_input_record takes.
SafeCallbackInputEvent create_safe_callback_str(HeldCallable callback) {
  return SafeCallbackInputEvent(std::move(callback));
}
SafeCallback2u128bool create_safe_callback_u128_bool(HeldCallable callback) {
  return SafeCallback2u128bool(std::move(callback));
}
SafeCallback2u128Vecu8 create_safe_callback_u128_vecu8(HeldCallable callback) {
  return SafeCallback2u128Vecu8(std::move(callback));
}
SafeCallback2u8bool create_safe_callback_u8_bool(HeldCallable callback) {
  return SafeCallback2u8bool(std::move(callback));
}
}  // namespace bridge

namespace log {
// The `quillon::` qualifier is needed: a plain `debug_log(line)` would find this very function and
// recurse without end. The same holds for the other forwards whose names match their targets.
void debug_log(std::string line) { quillon::debug_log(line); }
void log_performance(std::string name, uint64_t duration_ms) {
  quillon::log_performance(name, duration_ms);
}
}  // namespace log

namespace lib {
std::string get_lib_build_time() { return quillon::get_lib_build_time(); }
std::string get_lib_name() { return quillon::get_lib_name(); }
std::string get_lib_version() { return quillon::get_lib_version(); }
}  // namespace lib

namespace gamepad {
// The Result goes back untouched, so the caller can tell a failed query from a successful one with
// no events.
Result<std::vector<::quillon::GamepadEvent>> get_gamepad_events() { return quillon::get_gamepad_events(); }
Result<std::vector<::quillon::GamepadEvent>> get_gamepad_events_classic() {
  return quillon::get_gamepad_events_classic();
}
}  // namespace gamepad

namespace screens {
Result<std::vector<int32_t>> get_screens_rect() { return quillon::get_screens_rect(); }
}  // namespace screens

namespace utility {
uint64_t now_millis() { return quillon::now_millis(); }
Result<std::string, UtilityError> safe_string_from_utf8(std::vector<uint8_t> bytes) {
  return quillon::safe_string_from_utf8(std::move(bytes));
}
// Success carries only Unit, so the caller learns that the check passed and keeps using its own
// copy of the bytes.
Result<Unit, UtilityError> validate_data_length(std::vector<uint8_t> bytes, uint64_t expected,
                                                std::string name) {
  return quillon::validate_data_length(bytes, expected, name);
}
}  // namespace utility

namespace hid_api {
// A HidDevice is made from the id for this one call and dropped again. The id is all that crosses
// the bridge, so no device object has to be kept alive between calls.
bool hid_device_available(DeviceId device) { return HidDevice{device}.available(); }
Result<HidReportDescriptor, HidError> hid_device_get_collections(DeviceId device) {
  return HidDevice{device}.get_collections();
}
// Three outcomes reach the caller: an error, a success without a name, and a success with one.
Result<std::optional<std::string>, HidError> hid_device_get_product_name(DeviceId device) {
  return HidDevice{device}.get_product_name();
}
bool hid_device_has_report_id(DeviceId device, uint8_t report_id) {
  return HidDevice{device}.has_report_id(report_id);
}
// The id is returned as it came, because a HID device crosses the bridge as its DeviceId. Nothing
// is looked up here, so getting an id back does not show that the device is present.
DeviceId hid_device_new(DeviceId id) { return id; }
Result<uint16_t, HidError> hid_device_pid(DeviceId device) { return HidDevice{device}.pid(); }
Result<uint16_t, HidError> hid_device_vid(DeviceId device) { return HidDevice{device}.vid(); }
// The text passes through a HidError, so the answer is what the error stores as its details. It is
// returned as a string of its own and outlives the temporary error.
std::string hid_error_new(std::string details) { return HidError(std::move(details)).details; }
HidReportDescriptor hid_report_descriptor_new() { return HidReportDescriptor{}; }
}  // namespace hid_api

namespace device {
DeviceId veyra_device_from_uuid(DeviceId id) { return VeyraDevice::from_uuid(id).id; }
DeviceId veyra_device_get_uuid(DeviceId device) { return VeyraDevice{device}.get_uuid(); }
// Unlike hid_device_get_product_name this has no Result, so an absent value is the one way its
// type can say that there is no name.
std::optional<std::string> veyra_device_get_product_name(DeviceId device) {
  return VeyraDevice{device}.get_product_name();
}
uint8_t veyra_device_get_report_id(DeviceId device) { return VeyraDevice{device}.get_report_id(); }
::quillon::DeviceStatus veyra_device_get_status(DeviceId device) { return VeyraDevice{device}.get_status(); }
bool veyra_device_has_report_id(DeviceId device, uint8_t report_id) {
  return VeyraDevice{device}.has_report_id(report_id);
}
bool veyra_device_is_hispeed(DeviceId device) { return VeyraDevice{device}.is_hispeed(); }
bool veyra_device_levels_updated(DeviceId device) { return VeyraDevice{device}.levels_updated(); }
uint16_t veyra_device_pid(DeviceId device) { return VeyraDevice{device}.pid(); }
uint16_t veyra_device_vid(DeviceId device) { return VeyraDevice{device}.vid(); }
}  // namespace device

namespace GamePadCfg {
namespace {
// Absent stays absent and is not turned into a point of zeros, so the record's member can tell the
// two apart. The fields are filled by position: (10, 200) becomes GamePadPoint{10, 200}.
std::optional<GamePadPoint> to_point(std::optional<std::pair<uint8_t, uint8_t>> value) {
  if (!value) return std::nullopt;
  return GamePadPoint{value->first, value->second};
}
}  // namespace

// Only the argument needs converting, as the member already answers in GamePadPoint. `self` is the
// caller's record, not a copy, so a change the member makes stays in it.
std::optional<GamePadPoint> point(quillon::GamePadCfg& self, uint64_t index,
                                  std::optional<std::pair<uint8_t, uint8_t>> value) {
  return self.point(index, to_point(value));
}

std::optional<std::vector<GamePadPoint>> points(
    quillon::GamePadCfg& self, std::optional<std::vector<std::pair<uint8_t, uint8_t>>> value) {
  std::optional<std::vector<GamePadPoint>> converted;
  if (value) {
    // Makes the list present before anything is added. An empty input list thus arrives as an
    // empty list, not as absent, and push_back has a vector to work on.
    converted.emplace();
    // Order is kept and the first byte goes to the first field: (10, 1), (20, 5) becomes
    // GamePadPoint{10, 1}, GamePadPoint{20, 5}.
    for (const auto& [travel, level] : *value) converted->push_back(GamePadPoint{travel, level});
  }
  return self.points(std::move(converted));
}
}  // namespace GamePadCfg

namespace LedData {
namespace {
// Copies by position, so (255, 128, 0) becomes U8Triple{255, 128, 0}. An absent value stays
// absent; (0, 0, 0) is a present triple.
std::optional<U8Triple> to_triple(const std::optional<std::tuple<uint8_t, uint8_t, uint8_t>>& value) {
  if (!value) return std::nullopt;
  return U8Triple{std::get<0>(*value), std::get<1>(*value), std::get<2>(*value)};
}
}  // namespace

std::optional<U8Triple> color(quillon::LedData& self,
                              std::optional<std::tuple<uint8_t, uint8_t, uint8_t>> value) {
  return self.color(to_triple(value));
}
std::optional<U8Triple> led_color_speed(quillon::LedData& self,
                                        std::optional<std::tuple<uint8_t, uint8_t, uint8_t>> value) {
  return self.led_color_speed(to_triple(value));
}
}  // namespace LedData

}  // namespace quillon::bridge::body
