/*
 * Turns typed key-side operations into requests to the keyboard through the device layer.
 * Operations on structured records go through the shared read_one, read_all and write_one helpers,
 * each given a command byte and a record type that belong together. The Hall values and the raw
 * key status have no record type here, so they look up the report id and build their payload
 * themselves before sending one request. Nothing is cached in this code: each call asks the
 * keyboard anew, and failures come back as an empty result or false.
 */
#include "api/veyra_device/device_keys.h"

#include <utility>

#include "api/log.h"
#include "api/veyra_device/record_requests.h"

namespace quillon {
namespace {

using record_requests::read_all;
using record_requests::read_one;
using record_requests::write_one;

// The Hall command is the same for both units; the request's index alone selects which one the
// keyboard answers in.
constexpr uint8_t kHall50umIndex = 0;
constexpr uint8_t kHallUmIndex = 1;

// Shared body of both Hall reads. The reply bytes are wrapped without being decoded, so the caller
// must know the width of each value from the index that was asked for.
std::optional<ByteArray> get_hall(DeviceLayer& layer, DeviceId id, uint8_t index,
                                  std::optional<uint8_t> value) {
  const uint8_t report_id = layer.report_id_for(id);
  // The test is for presence, not for a nonzero number: a value of 0 sends the single byte 00,
  // while an absent value sends an empty payload.
  const RwBytes payload = value ? RwBytes::new_({*value}) : RwBytes();
  auto reply = layer.request_payload(id, report_id, kRequestEcho, kCmdHall, index, payload);
  if (!reply) return std::nullopt;
  return ByteArray::new_(std::move(*reply));
}

}  // namespace

// An empty list can mean that the very first request failed, so it does not prove that the
// keyboard has no keys.
std::vector<KeyInfo> veyra_device_get_key_infos(VeyraDevice device, DeviceLayer& layer) {
  print_line("get_key_infos");
  return read_all<KeyInfo>(layer, device.id, kCmdKeyInfo);
}

// The result is built from the keyboard's reply, not from `info`, so compare the two to learn what
// the keyboard reports back.
std::optional<KeyInfo> veyra_device_set_key_info(VeyraDevice device, uint8_t index,
                                                 const KeyInfo& info, DeviceLayer& layer) {
  return write_one(layer, device.id, kCmdKeyInfo, index, info);
}

// No reply and a reply with an empty payload both give an empty vector; a caller cannot tell them
// apart.
std::vector<uint8_t> veyra_device_get_key_phyical_status(VeyraDevice device,
                                                         DeviceLayer& layer) {
  const uint8_t report_id = layer.report_id_for(device.id);
  auto reply = layer.request_payload(device.id, report_id, kRequestEcho, kCmdKeyPhysicalStatus,
                                     0, RwBytes());
  if (!reply) return {};
  // A reply payload is a buffer of its own, so its view always fits.
  auto bytes = reply->into_vec();
  // Calling value() on the moved result takes the vector out instead of copying it.
  return bytes ? std::move(bytes).value() : std::vector<uint8_t>{};
}

// Only the arrival of a reply counts. Its content is dropped, so true does not show that the
// keyboard echoed the same bytes.
bool veyra_device_set_key_phyical_status(VeyraDevice device, const std::vector<uint8_t>& status,
                                         DeviceLayer& layer) {
  const uint8_t report_id = layer.report_id_for(device.id);
  return layer
      .request_payload(device.id, report_id, kRequestEcho, kCmdKeyPhysicalStatus, 0,
                       RwBytes::new_(status))
      .has_value();
}

// Each byte counts 50 um steps: a byte of 20 means 20 * 50 = 1000 um, and the largest, 255, means
// 12750 um.
std::optional<ByteArray> veyra_device_get_hall_50um(VeyraDevice device,
                                                    std::optional<uint8_t> value,
                                                    DeviceLayer& layer) {
  return get_hall(layer, device.id, kHall50umIndex, value);
}

// Key n takes bytes 2n and 2n + 1, low byte first: E8 03 is 0x03E8, or 1000 um.
std::optional<ByteArray> veyra_device_get_hall_info_um(VeyraDevice device,
                                                       std::optional<uint8_t> value,
                                                       DeviceLayer& layer) {
  return get_hall(layer, device.id, kHallUmIndex, value);
}

// The command is a plain byte, so the compiler cannot notice a record type that does not match it;
// change both together.
std::optional<TouchSensitivity> veyra_device_get_touch_sensitivity(VeyraDevice device,
                                                                   uint8_t index,
                                                                   DeviceLayer& layer) {
  return read_one<TouchSensitivity>(layer, device.id, kCmdTouchSensitivity, index);
}

std::vector<TouchSensitivity> veyra_device_get_touch_sensitivitys(VeyraDevice device,
                                                                  DeviceLayer& layer) {
  return read_all<TouchSensitivity>(layer, device.id, kCmdTouchSensitivity);
}

std::optional<TouchSensitivity> veyra_device_set_touch_sensitivity(
    VeyraDevice device, uint8_t index, const TouchSensitivity& sensitivity, DeviceLayer& layer) {
  return write_one(layer, device.id, kCmdTouchSensitivity, index, sensitivity);
}

std::optional<AnalogKeyInfo> veyra_device_get_analog_key_info(VeyraDevice device, uint8_t index,
                                                              DeviceLayer& layer) {
  return read_one<AnalogKeyInfo>(layer, device.id, kCmdAnalogKeyInfo, index);
}

std::vector<AnalogKeyInfo> veyra_device_get_analog_key_infos(VeyraDevice device,
                                                             DeviceLayer& layer) {
  return read_all<AnalogKeyInfo>(layer, device.id, kCmdAnalogKeyInfo);
}

// This form pairs AnalogKeyInfo with command 0x14, the second form AnalogKeyInfo2 with 0x1C. The
// pairs must not be mixed.
std::optional<AnalogKeyInfo> veyra_device_set_analog_key_info(VeyraDevice device, uint8_t index,
                                                              const AnalogKeyInfo& info,
                                                              DeviceLayer& layer) {
  return write_one(layer, device.id, kCmdAnalogKeyInfo, index, info);
}

std::optional<AnalogKeyInfo2> veyra_device_get_analog_key_info2(VeyraDevice device,
                                                                uint8_t index,
                                                                DeviceLayer& layer) {
  return read_one<AnalogKeyInfo2>(layer, device.id, kCmdAnalogKeyInfo2, index);
}

std::vector<AnalogKeyInfo2> veyra_device_get_analog_key_infos2(VeyraDevice device,
                                                               DeviceLayer& layer) {
  return read_all<AnalogKeyInfo2>(layer, device.id, kCmdAnalogKeyInfo2);
}

// The index is passed on without a range check. Rejecting 255 here would break the calibration
// write.
std::optional<AnalogKeyInfo2> veyra_device_set_analog_key_info2(VeyraDevice device,
                                                                uint8_t index,
                                                                const AnalogKeyInfo2& info,
                                                                DeviceLayer& layer) {
  return write_one(layer, device.id, kCmdAnalogKeyInfo2, index, info);
}

std::optional<AdvancedKeyBinding> veyra_device_get_advanced_key(VeyraDevice device,
                                                                uint8_t index,
                                                                DeviceLayer& layer) {
  return read_one<AdvancedKeyBinding>(layer, device.id, kCmdAdvancedKey, index);
}

std::vector<AdvancedKeyBinding> veyra_device_get_advanced_keys(VeyraDevice device,
                                                               DeviceLayer& layer) {
  return read_all<AdvancedKeyBinding>(layer, device.id, kCmdAdvancedKey);
}

// The target is chosen by `index` alone, so a binding read at one index can be written at another.
std::optional<AdvancedKeyBinding> veyra_device_set_advanced_key(VeyraDevice device,
                                                                uint8_t index,
                                                                const AdvancedKeyBinding& binding,
                                                                DeviceLayer& layer) {
  return write_one(layer, device.id, kCmdAdvancedKey, index, binding);
}

// There is a single record, so the index is fixed at 0; the write below must use the same one.
std::optional<GamePadCfg> veyra_device_get_gamepad_cfg(VeyraDevice device, DeviceLayer& layer) {
  return read_one<GamePadCfg>(layer, device.id, kCmdGamepadCfg, 0);
}

std::optional<GamePadCfg> veyra_device_set_gamepad_cfg(VeyraDevice device, const GamePadCfg& cfg,
                                                       DeviceLayer& layer) {
  return write_one(layer, device.id, kCmdGamepadCfg, 0, cfg);
}

}  // namespace quillon
