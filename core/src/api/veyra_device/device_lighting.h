// Keyboard commands of the lighting: the LED infos, the colour tables, the backlight
// effect, the live LED status with the number of LED indexes, and the zones of the ambient
// light bar.
//
// The conventions are those of device_keys.h: the report id asked once per operation, echo
// 0x13, an empty payload for reads, exactly the record's bytes for writes, the keyboard's
// echo as a new record, and failures told only by the result and the device layer's lines.
//
// Commands: LED infos 0x11, colour tables 0x12, LED effect 0x26, LED status and index count
// 0x27, ambient LEDs 0x2A.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "api/veyra_device/device.h"
#include "api/veyra_device/structures/buffer_records.h"
#include "api/veyra_device/structures/lighting_records.h"

namespace quillon {

inline constexpr uint8_t kCmdLedInfo = 0x11;
inline constexpr uint8_t kCmdColorTable = 0x12;
inline constexpr uint8_t kCmdLedEffect = 0x26;
inline constexpr uint8_t kCmdLedStatus = 0x27;
inline constexpr uint8_t kCmdAmbientLed = 0x2A;

// --- LED infos ---

std::vector<LEDInfo> veyra_device_get_led_infos(VeyraDevice device,
                                                DeviceLayer& layer = device_layer());
std::optional<LEDInfo> veyra_device_set_led_info(VeyraDevice device, uint8_t index,
                                                 const LEDInfo& info,
                                                 DeviceLayer& layer = device_layer());

// --- colour tables ---

std::vector<ColorTable> veyra_device_get_color_tables(VeyraDevice device,
                                                      DeviceLayer& layer = device_layer());
std::optional<ColorTable> veyra_device_set_color_table(VeyraDevice device, uint8_t index,
                                                       const ColorTable& table,
                                                       DeviceLayer& layer = device_layer());

// --- backlight effect (one record, index 0) ---

std::optional<LedEffect> veyra_device_get_led_effect(VeyraDevice device,
                                                     DeviceLayer& layer = device_layer());
std::optional<LedEffect> veyra_device_set_led_effect(VeyraDevice device, const LedEffect& effect,
                                                     DeviceLayer& layer = device_layer());

// --- live LED status ---

// The status bytes from LED `index` on (index 0 when absent; the index never goes into the
// payload), unparsed.
std::optional<ByteArray> veyra_device_get_led_status(VeyraDevice device,
                                                     std::optional<uint8_t> index,
                                                     DeviceLayer& layer = device_layer());
// How many LED-status indexes the keyboard answers: the list read of the status command,
// counted (0 to 255; the payloads are dropped).
uint8_t veyra_device_get_led_index_count(VeyraDevice device, DeviceLayer& layer = device_layer());

// --- ambient light bar ---

std::optional<AmbientLED> veyra_device_get_ambient_led(VeyraDevice device, uint8_t index,
                                                       DeviceLayer& layer = device_layer());
std::vector<AmbientLED> veyra_device_get_ambient_leds(VeyraDevice device,
                                                      DeviceLayer& layer = device_layer());
std::optional<AmbientLED> veyra_device_set_ambient_led(VeyraDevice device, uint8_t index,
                                                       const AmbientLED& led,
                                                       DeviceLayer& layer = device_layer());

}  // namespace quillon
