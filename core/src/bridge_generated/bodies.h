// The hand-written bodies of the call bridge's functions.
//
// A free function of the table calls quillon::bridge::body::<owner>::<name>; a record method
// calls the record's C++ member of the same name, unless a body
// quillon::bridge::body::<family>::<member> exists here, which then takes precedence (for
// members whose C++ types differ from the bridge's). A row without either answers the panic
// result "not implemented: <name>".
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

// The device layer and the device operations (bodies_device.cpp). A device argument is the
// keyboard's VeyraDevice; records are the operations' own. The callback objects that a
// subscription takes over are kept by the device layer until the subscription ends.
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

// Keys, Hall sensors, touch, analog and advanced keys, gamepad.
std::vector<::quillon::KeyInfo> veyra_device_get_key_infos(DeviceId device);
std::optional<::quillon::KeyInfo> veyra_device_set_key_info(DeviceId device, uint8_t index,
                                                            const ::quillon::KeyInfo& info);
std::vector<uint8_t> veyra_device_get_key_phyical_status(DeviceId device);
bool veyra_device_set_key_phyical_status(DeviceId device, std::vector<uint8_t> bytes);
std::optional<::quillon::ByteArray> veyra_device_get_hall_50um(DeviceId device,
                                                               std::optional<uint8_t> index);
std::optional<::quillon::ByteArray> veyra_device_get_hall_info_um(DeviceId device,
                                                                  std::optional<uint8_t> index);
std::optional<::quillon::TouchSensitivity> veyra_device_get_touch_sensitivity(DeviceId device,
                                                                              uint8_t index);
std::vector<::quillon::TouchSensitivity> veyra_device_get_touch_sensitivitys(DeviceId device);
std::optional<::quillon::TouchSensitivity> veyra_device_set_touch_sensitivity(
    DeviceId device, uint8_t index, const ::quillon::TouchSensitivity& sensitivity);
std::optional<::quillon::AnalogKeyInfo> veyra_device_get_analog_key_info(DeviceId device,
                                                                         uint8_t index);
std::vector<::quillon::AnalogKeyInfo> veyra_device_get_analog_key_infos(DeviceId device);
std::optional<::quillon::AnalogKeyInfo> veyra_device_set_analog_key_info(
    DeviceId device, uint8_t index, const ::quillon::AnalogKeyInfo& info);
std::optional<::quillon::AnalogKeyInfo2> veyra_device_get_analog_key_info2(DeviceId device,
                                                                           uint8_t index);
std::vector<::quillon::AnalogKeyInfo2> veyra_device_get_analog_key_infos2(DeviceId device);
// The record is borrowed exclusively (mut<>).
std::optional<::quillon::AnalogKeyInfo2> veyra_device_set_analog_key_info2(
    DeviceId device, uint8_t index, ::quillon::AnalogKeyInfo2& info);
std::optional<::quillon::AdvancedKeyBinding> veyra_device_get_advanced_key(DeviceId device,
                                                                           uint8_t index);
std::vector<::quillon::AdvancedKeyBinding> veyra_device_get_advanced_keys(DeviceId device);
std::optional<::quillon::AdvancedKeyBinding> veyra_device_set_advanced_key(
    DeviceId device, uint8_t index, const ::quillon::AdvancedKeyBinding& key);
std::optional<::quillon::GamePadCfg> veyra_device_get_gamepad_cfg(DeviceId device);
std::optional<::quillon::GamePadCfg> veyra_device_set_gamepad_cfg(DeviceId device,
                                                                  const ::quillon::GamePadCfg& cfg);

// Lighting.
std::vector<::quillon::LEDInfo> veyra_device_get_led_infos(DeviceId device);
std::optional<::quillon::LEDInfo> veyra_device_set_led_info(DeviceId device, uint8_t index,
                                                            const ::quillon::LEDInfo& info);
std::vector<::quillon::ColorTable> veyra_device_get_color_tables(DeviceId device);
std::optional<::quillon::ColorTable> veyra_device_set_color_table(
    DeviceId device, uint8_t index, const ::quillon::ColorTable& table);
std::optional<::quillon::LedEffect> veyra_device_get_led_effect(DeviceId device);
std::optional<::quillon::LedEffect> veyra_device_set_led_effect(
    DeviceId device, const ::quillon::LedEffect& effect);
std::optional<::quillon::ByteArray> veyra_device_get_led_status(DeviceId device,
                                                                std::optional<uint8_t> index);
uint8_t veyra_device_get_led_index_count(DeviceId device);
std::optional<::quillon::AmbientLED> veyra_device_get_ambient_led(DeviceId device, uint8_t index);
std::vector<::quillon::AmbientLED> veyra_device_get_ambient_leds(DeviceId device);
std::optional<::quillon::AmbientLED> veyra_device_set_ambient_led(DeviceId device, uint8_t index,
                                                                  const ::quillon::AmbientLED& led);

// System, configuration, commands and texts.
std::optional<::quillon::DeviceInfo> veyra_device_get_device_info(DeviceId device);
std::optional<::quillon::DeviceInfo> veyra_device_set_device_info(
    DeviceId device, const ::quillon::DeviceInfo& info);
std::optional<std::pair<std::string, uint64_t>> veyra_device_get_device_name(DeviceId device);
std::optional<std::string> veyra_device_set_device_name(DeviceId device, std::string name,
                                                        uint64_t len);
std::optional<::quillon::SystemInfo> veyra_device_get_system_info(DeviceId device);
std::optional<::quillon::SystemInfo> veyra_device_set_system_info(
    DeviceId device, const ::quillon::SystemInfo& info);
std::optional<::quillon::OptionalBytes> veyra_device_get_optional_bytes(DeviceId device);
std::optional<::quillon::OptionalBytes> veyra_device_set_optional_bytes(
    DeviceId device, const ::quillon::OptionalBytes& options);
std::optional<::quillon::RFConfig> veyra_device_get_rf_config(DeviceId device);
std::optional<::quillon::RFConfig> veyra_device_set_rf_config(DeviceId device,
                                                              const ::quillon::RFConfig& config);
bool veyra_device_save_all(DeviceId device);
bool veyra_device_reboot(DeviceId device);
bool veyra_device_recovery(DeviceId device);
bool veyra_device_into_bootloader(DeviceId device);
std::vector<::quillon::StringContent> veyra_device_get_passwords(DeviceId device);
std::optional<::quillon::StringContent> veyra_device_set_password(
    DeviceId device, uint8_t index, ::quillon::StringContent password);
std::vector<::quillon::StringContent> veyra_device_get_strings(DeviceId device);
std::optional<::quillon::StringContent> veyra_device_set_string(DeviceId device, uint8_t index,
                                                                ::quillon::StringContent text);
std::vector<::quillon::StringContent> veyra_device_get_script_names(DeviceId device);
std::optional<::quillon::StringContent> veyra_device_set_script_name(
    DeviceId device, uint8_t index, ::quillon::StringContent name);

// Addressable data, draw data and the screen buffer. The two writes borrow their record
// unlocked (@borrow): they copy its bytes under its lock and let it go before the transfer.
// Their progress callable is called after each packet with the share done, widened to a
// double; its answer is not used.
uint32_t veyra_device_get_script_address_len(DeviceId device, uint8_t index);
std::optional<::quillon::VeyraScriptPacket> veyra_device_get_script_with_addr(DeviceId device,
                                                                             uint8_t index,
                                                                             uint32_t address);
std::optional<std::pair<uint32_t, ::quillon::VeyraScript>> veyra_device_get_script(
    DeviceId device, uint8_t index);
std::vector<std::pair<uint32_t, ::quillon::VeyraScript>> veyra_device_get_all_scripts(
    DeviceId device);
bool veyra_device_set_script(DeviceId device, uint8_t index,
                             const Borrowed<::quillon::VeyraScript, false>& script,
                             uint64_t address, HeldCallable progress);
uint32_t veyra_device_get_display_assets_address_len(DeviceId device, uint8_t index);
std::optional<::quillon::DisplayAssetsPacket> veyra_device_get_display_assets_with_addr(
    DeviceId device, uint8_t index, uint32_t address);
std::optional<std::pair<uint32_t, ::quillon::DisplayAssets>> veyra_device_get_display_assets(
    DeviceId device, uint8_t index);
void veyra_device_get_display_assets_data_stream(DeviceId device, uint8_t index,
                                                 SafeCallbackVecu8 callback);
bool veyra_device_set_display_assets(DeviceId device, uint8_t index,
                                     const Borrowed<::quillon::DisplayAssets, false>& assets,
                                     uint64_t address, HeldCallable progress);
std::vector<::quillon::LcdDrawData> veyra_device_get_lcd_draw_datas(DeviceId device,
                                                                    ::quillon::ScreenLayer layer);
std::optional<::quillon::LcdDrawData> veyra_device_set_lcd_draw_data(
    DeviceId device, uint8_t cmd, uint8_t index, const ::quillon::LcdDrawData& data);
std::vector<uint8_t> veyra_device_pull_screen_buffer(DeviceId device, uint32_t size);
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
