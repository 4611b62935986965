// Keyboard commands of the key side: the key map, the raw key status, the Hall-sensor
// travel of every key, the touch sensors, the analog key settings in both record
// generations, the advanced keys and the gamepad configuration.
//
// Every operation asks the keyboard's report id once and sends each request with echo 0x13.
// A read sends an empty payload and answers the reply as a record over a buffer of its own;
// a write sends exactly the bytes its record views and answers the keyboard's echo as a new
// record, leaving the argument alone. Failures are told only by the result (no record, an
// empty or shorter list, false) and by the device layer's lines on standard output. The
// list reads walk the indexes from 0 as DeviceLayer::request_all_index does and keep every
// record read before the list ended.
//
// Commands: key infos 0x10, touch sensitivity 0x13, analog key info 0x14, Hall values 0x15,
// analog key info (second form) 0x1C, advanced keys 0x1D, key physical status 0x1E,
// gamepad configuration 0x28.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "api/veyra_device/device.h"
#include "api/veyra_device/structures/buffer_records.h"
#include "api/veyra_device/structures/key_records.h"

namespace quillon {

inline constexpr uint8_t kCmdKeyInfo = 0x10;
inline constexpr uint8_t kCmdTouchSensitivity = 0x13;
inline constexpr uint8_t kCmdAnalogKeyInfo = 0x14;
inline constexpr uint8_t kCmdHall = 0x15;
inline constexpr uint8_t kCmdAnalogKeyInfo2 = 0x1C;
inline constexpr uint8_t kCmdAdvancedKey = 0x1D;
inline constexpr uint8_t kCmdKeyPhysicalStatus = 0x1E;
inline constexpr uint8_t kCmdGamepadCfg = 0x28;

// --- key map ---

// Every key record (at most 255). Prints "get_key_infos" before its first request.
std::vector<KeyInfo> veyra_device_get_key_infos(VeyraDevice device,
                                                DeviceLayer& layer = device_layer());
// Writes one key record at `index`.
std::optional<KeyInfo> veyra_device_set_key_info(VeyraDevice device, uint8_t index,
                                                 const KeyInfo& info,
                                                 DeviceLayer& layer = device_layer());

// --- raw key status (the keyboard's own layout, passed through) ---

// The reply payload; empty without an accepted reply.
std::vector<uint8_t> veyra_device_get_key_phyical_status(VeyraDevice device,
                                                         DeviceLayer& layer = device_layer());
// Sends `status` whole; true when an accepted reply came.
bool veyra_device_set_key_phyical_status(VeyraDevice device, const std::vector<uint8_t>& status,
                                         DeviceLayer& layer = device_layer());

// --- Hall-sensor travel ---

// One byte per key in steps of 50 um (index 0). `value`, when given, is the one payload byte.
std::optional<ByteArray> veyra_device_get_hall_50um(VeyraDevice device,
                                                    std::optional<uint8_t> value,
                                                    DeviceLayer& layer = device_layer());
// One little-endian 16-bit value per key in micrometres (index 1); `value` as above.
std::optional<ByteArray> veyra_device_get_hall_info_um(VeyraDevice device,
                                                       std::optional<uint8_t> value,
                                                       DeviceLayer& layer = device_layer());

// --- touch sensors ---

std::optional<TouchSensitivity> veyra_device_get_touch_sensitivity(
    VeyraDevice device, uint8_t index, DeviceLayer& layer = device_layer());
std::vector<TouchSensitivity> veyra_device_get_touch_sensitivitys(
    VeyraDevice device, DeviceLayer& layer = device_layer());
std::optional<TouchSensitivity> veyra_device_set_touch_sensitivity(
    VeyraDevice device, uint8_t index, const TouchSensitivity& sensitivity,
    DeviceLayer& layer = device_layer());

// --- analog key settings, first form ---

std::optional<AnalogKeyInfo> veyra_device_get_analog_key_info(
    VeyraDevice device, uint8_t index, DeviceLayer& layer = device_layer());
std::vector<AnalogKeyInfo> veyra_device_get_analog_key_infos(
    VeyraDevice device, DeviceLayer& layer = device_layer());
std::optional<AnalogKeyInfo> veyra_device_set_analog_key_info(
    VeyraDevice device, uint8_t index, const AnalogKeyInfo& info,
    DeviceLayer& layer = device_layer());

// --- analog key settings, second form ---

std::optional<AnalogKeyInfo2> veyra_device_get_analog_key_info2(
    VeyraDevice device, uint8_t index, DeviceLayer& layer = device_layer());
std::vector<AnalogKeyInfo2> veyra_device_get_analog_key_infos2(
    VeyraDevice device, DeviceLayer& layer = device_layer());
// Any index goes out as given, 255 included (the calibration write uses it).
std::optional<AnalogKeyInfo2> veyra_device_set_analog_key_info2(
    VeyraDevice device, uint8_t index, const AnalogKeyInfo2& info,
    DeviceLayer& layer = device_layer());

// --- advanced keys ---

std::optional<AdvancedKeyBinding> veyra_device_get_advanced_key(
    VeyraDevice device, uint8_t index, DeviceLayer& layer = device_layer());
std::vector<AdvancedKeyBinding> veyra_device_get_advanced_keys(
    VeyraDevice device, DeviceLayer& layer = device_layer());
std::optional<AdvancedKeyBinding> veyra_device_set_advanced_key(
    VeyraDevice device, uint8_t index, const AdvancedKeyBinding& binding,
    DeviceLayer& layer = device_layer());

// --- gamepad configuration (one record, index 0) ---

std::optional<GamePadCfg> veyra_device_get_gamepad_cfg(VeyraDevice device,
                                                       DeviceLayer& layer = device_layer());
std::optional<GamePadCfg> veyra_device_set_gamepad_cfg(VeyraDevice device, const GamePadCfg& cfg,
                                                       DeviceLayer& layer = device_layer());

}  // namespace quillon
