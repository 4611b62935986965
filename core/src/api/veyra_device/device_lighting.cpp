/*
 * Turns the lighting operations into the request shapes of record_requests: a list read, a single
 * read, or a write answered by its echo. The functions choose the command, the index and the
 * record type, while the shared helpers see to the report id, the reply and the echo length. The
 * index count is the exception: it asks the device layer directly, because it needs the number of
 * replies and not their contents. No state is kept here between calls.
 */
#include "api/veyra_device/device_lighting.h"

#include "api/veyra_device/record_requests.h"

namespace quillon {

using record_requests::read_all;
using record_requests::read_one;
using record_requests::write_one;

std::vector<LEDInfo> veyra_device_get_led_infos(VeyraDevice device, DeviceLayer& layer) {
  return read_all<LEDInfo>(layer, device.id, kCmdLedInfo);
}

std::optional<LEDInfo> veyra_device_set_led_info(VeyraDevice device, uint8_t index,
                                                 const LEDInfo& info, DeviceLayer& layer) {
  // The result is built from the keyboard's echo, not from `info`. An echo shorter than the bytes
  // sent gives nothing, even though the request did go out.
  return write_one(layer, device.id, kCmdLedInfo, index, info);
}

std::vector<ColorTable> veyra_device_get_color_tables(VeyraDevice device, DeviceLayer& layer) {
  return read_all<ColorTable>(layer, device.id, kCmdColorTable);
}

std::optional<ColorTable> veyra_device_set_color_table(VeyraDevice device, uint8_t index,
                                                       const ColorTable& table,
                                                       DeviceLayer& layer) {
  return write_one(layer, device.id, kCmdColorTable, index, table);
}

std::optional<LedEffect> veyra_device_get_led_effect(VeyraDevice device, DeviceLayer& layer) {
  return read_one<LedEffect>(layer, device.id, kCmdLedEffect, 0);
}

std::optional<LedEffect> veyra_device_set_led_effect(VeyraDevice device, const LedEffect& effect,
                                                     DeviceLayer& layer) {
  return write_one(layer, device.id, kCmdLedEffect, 0, effect);
}

std::optional<ByteArray> veyra_device_get_led_status(VeyraDevice device,
                                                     std::optional<uint8_t> index,
                                                     DeviceLayer& layer) {
  // An absent index and index 0 make the same request.
  return read_one<ByteArray>(layer, device.id, kCmdLedStatus, index.value_or(0));
}

uint8_t veyra_device_get_led_index_count(VeyraDevice device, DeviceLayer& layer) {
  const uint8_t report_id = layer.report_id_for(device.id);
  // Counts the replies up to the end of the list: answers at indexes 0, 1 and 2 give 3, and no
  // answer at all gives 0. Without the cap, a count of 256 would become 0 in the cast.
  const size_t answered = layer.request_all_index(device.id, report_id, kCmdLedStatus).size();
  // The walk ends after index 254, so the count fits in a byte; cap it all the same.
  return static_cast<uint8_t>(answered < 0xFF ? answered : 0xFF);
}

std::optional<AmbientLED> veyra_device_get_ambient_led(VeyraDevice device, uint8_t index,
                                                       DeviceLayer& layer) {
  return read_one<AmbientLED>(layer, device.id, kCmdAmbientLed, index);
}

std::vector<AmbientLED> veyra_device_get_ambient_leds(VeyraDevice device, DeviceLayer& layer) {
  return read_all<AmbientLED>(layer, device.id, kCmdAmbientLed);
}

std::optional<AmbientLED> veyra_device_set_ambient_led(VeyraDevice device, uint8_t index,
                                                       const AmbientLED& led,
                                                       DeviceLayer& layer) {
  return write_one(layer, device.id, kCmdAmbientLed, index, led);
}

}  // namespace quillon
