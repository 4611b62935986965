// The hand-written bodies of the call bridge's functions.
//
// A free function of the table calls quillon::bridge::body::<owner>::<name>; without one, a
// function of a keyboard calls the device operation quillon::<name> with the keyboard's
// VeyraDevice in place of its device id. A record method calls the record's C++ member of the
// same name, unless a body quillon::bridge::body::<family>::<member> exists here, which then
// takes precedence (for members whose C++ types differ from the bridge's). A row without any
// of these fails the build, naming the row.
//
// Bodies receive decoded values in the codecs' types (codecs.h): handles borrowed shared as
// const T&, exclusively as T&, taken by value as T; scalars, texts and lists by value. A body
// must take each parameter by value, by const reference or (borrowed exclusively) by
// non-const reference, so that it outranks the generated fallback declaration.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/device_id.h"
#include "api/hid/hid_api.h"
#include "api/hid/hid_error.h"
#include "api/hid/hid_report_descriptor.h"
#include "api/result.h"
#include "api/utility.h"
#include "api/veyra_device/structures.h"
#include "bridge_generated/bridge_types.h"
#include "bridge_generated/handles.h"
#include "bridge_generated/host.h"

namespace quillon::bridge::body {

namespace bridge {
SafeCallbackDeviceStatus create_safe_callback_device_status(HeldCallable callback);
SafeCallbackf64 create_safe_callback_f64(HeldCallable callback);
SafeCallbackInputEvent create_safe_callback_str(HeldCallable callback);
SafeCallback2u128bool create_safe_callback_u128_bool(HeldCallable callback);
SafeCallback2u128Vecu8 create_safe_callback_u128_vecu8(HeldCallable callback);
SafeCallback2u8bool create_safe_callback_u8_bool(HeldCallable callback);
}  // namespace bridge

namespace log {
void debug_log(std::string line);
void init_app();
void log_performance(std::string name, uint64_t duration_ms);
}  // namespace log

namespace input_recorder {
void init_app();
bool start_input_record(SafeCallbackInputEvent callback);
}  // namespace input_recorder

namespace lib {
std::string get_lib_build_time();
std::string get_lib_name();
std::string get_lib_version();
}  // namespace lib

namespace gamepad {
Result<std::vector<::quillon::GamepadEvent>> get_gamepad_events();
Result<std::vector<::quillon::GamepadEvent>> get_gamepad_events_classic();
}  // namespace gamepad

namespace screens {
Result<std::vector<int32_t>> get_screens_rect();
}  // namespace screens

namespace utility {
uint64_t now_millis();
Result<std::string, UtilityError> safe_string_from_utf8(std::vector<uint8_t> bytes);
Result<Unit, UtilityError> validate_data_length(std::vector<uint8_t> bytes, uint64_t expected,
                                                std::string name);
}  // namespace utility

namespace hid_api {
void init_app();
bool is_supported();
Result<std::vector<DeviceId>, HidError> get_device_list();
Result<std::vector<DeviceId>, HidError> request_device(
    std::vector<std::pair<uint16_t, std::optional<uint16_t>>> filters);
Result<Unit, HidError> sub_connection_changed(SafeCallback2u128bool callback);
Result<Unit, HidError> unsub_connection_changed(SafeCallback2u128bool callback);
// The report listeners are borrowed unlocked (@borrow): the library keeps its own reference
// to the callback object while the listener is registered.
Result<Unit, HidError> hid_device_add_report_listener(
    DeviceId device, const Borrowed<SafeCallback2u128Vecu8, false>& callback);
Result<Unit, HidError> hid_device_remove_report_listener(
    DeviceId device, const Borrowed<SafeCallback2u128Vecu8, false>& callback);
Result<Unit, HidError> hid_device_send_report(DeviceId device, std::vector<uint8_t> bytes);
Result<Unit, HidError> hid_device_send_report_slice(DeviceId device, std::vector<uint8_t> bytes);
uint64_t hid_device_send_firmware(DeviceId device, std::vector<uint8_t> firmware, uint8_t p1,
                                  uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5, uint8_t p6,
                                  SafeCallbackf64 progress);
bool hid_device_available(DeviceId device);
Result<HidReportDescriptor, HidError> hid_device_get_collections(DeviceId device);
Result<std::optional<std::string>, HidError> hid_device_get_product_name(DeviceId device);
bool hid_device_has_report_id(DeviceId device, uint8_t report_id);
DeviceId hid_device_new(DeviceId id);
Result<uint16_t, HidError> hid_device_pid(DeviceId device);
Result<uint16_t, HidError> hid_device_vid(DeviceId device);
// The HidError value crosses as its details text.
std::string hid_error_new(std::string details);
HidReportDescriptor hid_report_descriptor_new();
}  // namespace hid_api

namespace device {
DeviceId veyra_device_from_uuid(DeviceId id);
DeviceId veyra_device_get_uuid(DeviceId device);
std::optional<std::string> veyra_device_get_product_name(DeviceId device);
uint8_t veyra_device_get_report_id(DeviceId device);
::quillon::DeviceStatus veyra_device_get_status(DeviceId device);
bool veyra_device_has_report_id(DeviceId device, uint8_t report_id);
bool veyra_device_is_hispeed(DeviceId device);
bool veyra_device_levels_updated(DeviceId device);
uint16_t veyra_device_pid(DeviceId device);
uint16_t veyra_device_vid(DeviceId device);
}  // namespace device

// The device layer, and the device operations that need more than the keyboard's handle
// (bodies_device.cpp). Every other function of a keyboard calls the device operation of its
// name directly. The callback objects that a subscription takes over are kept by the device
// layer until the subscription ends.
namespace device {
void init_app();
std::vector<DeviceId> get_device_list();
void sub_connection_changed(SafeCallback2u128bool callback);
void unsub_connection_changed(SafeCallback2u128bool callback);
void veyra_device_sub_device_status_changed(DeviceId device, SafeCallbackDeviceStatus callback);
void veyra_device_unsub_device_status_changed(DeviceId device);
bool veyra_device_active_mode(DeviceId device);
bool veyra_device_passiv_mode(DeviceId device);
bool veyra_device_is_active_mode(DeviceId device);

// Addressable data, draw data and the screen buffer. The two writes borrow their record
// unlocked (@borrow): they copy its bytes under its lock and let it go before the transfer.
// Their progress callable is called after each packet with the share done, widened to a
// double; its answer is not used.
bool veyra_device_set_script(DeviceId device, uint8_t index,
                             const Borrowed<::quillon::VeyraScript, false>& script,
                             uint64_t address, HeldCallable progress);
void veyra_device_get_display_assets_data_stream(DeviceId device, uint8_t index,
                                                 SafeCallbackVecu8 callback);
bool veyra_device_set_display_assets(DeviceId device, uint8_t index,
                                     const Borrowed<::quillon::DisplayAssets, false>& assets,
                                     uint64_t address, HeldCallable progress);
}  // namespace device
// The report decoder's functions: its handle holds the decoder behind a shared pointer.
namespace ReportDecoder {
ReportDecoderHandle new_(DeviceId device, BroadCastHandler handler);
void get_screen_buffer(const ReportDecoderHandle& self, Vecu8& buffer);
Result<Unit, CodecError> join(ReportDecoderHandle& self, Vecu8& report);
void resize_screen_buffer(ReportDecoderHandle& self, uint64_t length);
}  // namespace ReportDecoder

// Record members whose C++ types differ from the bridge's: pairs and triples of bytes cross
// as std::pair / std::tuple, the records hold GamePadPoint and U8Triple.
namespace GamePadCfg {
std::optional<GamePadPoint> point(quillon::GamePadCfg& self, uint64_t index,
                                  std::optional<std::pair<uint8_t, uint8_t>> value);
std::optional<std::vector<GamePadPoint>> points(
    quillon::GamePadCfg& self, std::optional<std::vector<std::pair<uint8_t, uint8_t>>> value);
}  // namespace GamePadCfg

namespace LedData {
std::optional<U8Triple> color(quillon::LedData& self,
                              std::optional<std::tuple<uint8_t, uint8_t, uint8_t>> value);
std::optional<U8Triple> led_color_speed(quillon::LedData& self,
                                        std::optional<std::tuple<uint8_t, uint8_t, uint8_t>> value);
}  // namespace LedData

}  // namespace quillon::bridge::body
