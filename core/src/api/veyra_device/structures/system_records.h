// System records: the keyboard's device information, system information, device options,
// radio configuration and the four-byte system command payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "api/result.h"
#include "api/veyra_device/structures/record.h"

namespace quillon {

// The keyboard's identity and basic state (device-information request). The fixed fields
// take bytes 0 to 11; the list of supported command codes runs from byte 12 to the end of the
// buffer.
class DeviceInfo final : public Record<DeviceInfo> {
 public:
  static constexpr std::string_view kBridgeName = "DeviceInfo";
  using Record::Record;

  QUILLON_U16_FIELD(model_code, 0)
  // Firmware version word: major in bits 11-15, minor in 6-10, patch in 0-5.
  QUILLON_U16_FIELD(ver, 2)
  QUILLON_U8_FIELD(usb0_ori, 4)
  QUILLON_U8_FIELD(usb0_offset, 5)
  QUILLON_U8_FIELD(usb1_ori, 6)
  QUILLON_U8_FIELD(usb1_offset, 7)
  QUILLON_U8_FIELD(batt_lv, 8)
  QUILLON_U8_FIELD(key_fn, 9)
  QUILLON_U8_FIELD(cpu_load_1s, 10)
  QUILLON_U8_FIELD(cpu_load_1ms, 11)
  // One byte per supported command code. A write of m bytes overwrites only those m bytes;
  // the buffer keeps its length, so bytes after them stay part of the list.
  QUILLON_OPEN_BYTES_FIELD(api_list, 12)
};

// The keyboard's system information. Byte 5 packs the active profile (bits 0-3) and the
// number of profiles (bits 4-7).
class SystemInfo final : public Record<SystemInfo> {
 public:
  static constexpr std::string_view kBridgeName = "SystemInfo";
  using Record::Record;

  QUILLON_U16_FIELD(lcd_width, 0)
  QUILLON_U16_FIELD(lcd_height, 2)
  QUILLON_U8_FIELD(lcd_refres_rate, 4)
  QUILLON_U16_FIELD(sys_time_ms, 6)
  QUILLON_U32_FIELD(sys_time_s, 8)
  QUILLON_U16_FIELD(vid, 12)
  QUILLON_U16_FIELD(pid, 14)
  QUILLON_U8_FIELD(cpu_load_1m, 16)
  QUILLON_U8_FIELD(cpu_load_5m, 17)
  QUILLON_U32_FIELD(cpu_freq, 18)
  QUILLON_U32_FIELD(hclk_freq, 22)
  QUILLON_U32_FIELD(pclk1_freq, 26)
  QUILLON_U32_FIELD(pclk2_freq, 30)
  QUILLON_U32_FIELD(adc0_freq, 34)
  QUILLON_U32_FIELD(adc1_freq, 38)

  // The number of profiles the keyboard offers (read only). Fails with
  // "cfg_range not found in SystemInfo" when byte 5 lies outside the buffer.
  Result<uint8_t> cfg_range() const;

  // The active profile, from 0. A write stores the low four bits of `value`, keeps
  // `cfg_range` and answers `value` itself. Fails with "cfg_selection not found in
  // SystemInfo" (nothing written) when byte 5 lies outside the buffer.
  Result<std::optional<uint8_t>> cfg_selection(std::optional<uint8_t> value = std::nullopt);
};

// The keyboard's device options. Each option is followed by a companion of its own width:
// `_range` / `_select_range` hold the largest accepted value, `_selectable` an opaque byte.
// The record stores companions like any field and never tests an option against them.
class OptionalBytes final : public Record<OptionalBytes> {
 public:
  static constexpr std::string_view kBridgeName = "OptionalBytes";
  using Record::Record;

  // Right and bottom edges of the host's desktop.
  QUILLON_U16_FIELD(display_width, 0)
  QUILLON_U16_FIELD(display_height, 2)
  QUILLON_U8_FIELD(dev_feature_selection_0, 4)
  QUILLON_U8_FIELD(dev_feature_selection_0_selectable, 5)
  QUILLON_U8_FIELD(enc_channel, 6)
  QUILLON_U8_FIELD(enc_channel_selectable, 7)
  QUILLON_U8_FIELD(key_release_delay, 8)
  QUILLON_U8_FIELD(key_release_delay_range, 9)
  QUILLON_U8_FIELD(lcd_timeout, 10)
  QUILLON_U8_FIELD(lcd_timeout_range, 11)
  QUILLON_U8_FIELD(hid_feature_selection_0, 12)
  QUILLON_U8_FIELD(hid_feature_selection_0_selectable, 13)
  QUILLON_U8_FIELD(hid_feature_selection_1, 14)
  QUILLON_U8_FIELD(hid_feature_selection_1_selectable, 15)
  QUILLON_U8_FIELD(keyboard_layout, 16)
  QUILLON_U8_FIELD(keyboard_layout_select_range, 17)
  QUILLON_U8_FIELD(keyboard_language, 18)
  QUILLON_U8_FIELD(keyboard_language_select_range, 19)
  QUILLON_U8_FIELD(dev_feature_selection_1, 20)
  QUILLON_U8_FIELD(dev_feature_selection_1_selectable, 21)
  // Polling rate: 0 = 1000/s, 1 = 8000/s, 2 = 4000/s, 3 = 2000/s.
  QUILLON_U8_FIELD(usb_speed, 22)
  QUILLON_U8_FIELD(usb_speed_select_range, 23)
  QUILLON_U16_FIELD(key_press_delay, 24)
  QUILLON_U16_FIELD(key_press_delay_range, 26)
  // Left and top edges of the host's desktop, as unsigned distances from the origin.
  QUILLON_U16_FIELD(display_width_negative, 28)
  QUILLON_U16_FIELD(display_height_negative, 30)
  QUILLON_U8_FIELD(hk_multisampling, 32)
  QUILLON_U8_FIELD(hk_multisampling_select_range, 33)
  // Minutes in bits 0-6; bit 7 switches LED power saving off.
  QUILLON_U8_FIELD(led_dimming_time, 34)
  QUILLON_U8_FIELD(led_dimming_time_range, 35)
  QUILLON_U8_FIELD(led_turn_off_time, 36)
  QUILLON_U8_FIELD(led_turn_off_time_range, 37)
};

// The keyboard's radio configuration; each setting is followed by its upper bound.
class RFConfig final : public Record<RFConfig> {
 public:
  static constexpr std::string_view kBridgeName = "RfConfig";
  using Record::Record;

  QUILLON_U32_FIELD(rf_addr, 0)
  QUILLON_U8_FIELD(rf_mode, 4)
  QUILLON_U8_FIELD(rf_mode_select_range, 5)
  QUILLON_U8_FIELD(rf_ch, 6)
  QUILLON_U8_FIELD(rf_ch_range, 7)
  QUILLON_U8_FIELD(rf_gap, 8)
  QUILLON_U8_FIELD(rf_gap_range, 9)
  QUILLON_U8_FIELD(rf_time_out, 10)
  QUILLON_U8_FIELD(rf_time_out_range, 11)
  QUILLON_U8_FIELD(rf_sleep_time, 12)
  QUILLON_U8_FIELD(rf_sleep_time_range, 13)
  QUILLON_U8_FIELD(rf_led_time, 14)
  QUILLON_U8_FIELD(rf_led_time_range, 15)
};

// The payload of the system command: a data word, a sub-command and a byte meant to hold
// the sub-command's inverse. The record never derives or checks that inverse.
class AdvancedSystemConfig final : public Record<AdvancedSystemConfig> {
 public:
  static constexpr std::string_view kBridgeName = "AdvancedSystemConfig";
  using Record::Record;

  QUILLON_U16_FIELD(data, 0)
  QUILLON_U8_FIELD(sub_cmd, 2)
  QUILLON_U8_FIELD(sub_cmd_inv, 3)
};

}  // namespace quillon
