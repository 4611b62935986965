// Key-side records: key descriptions and assignments, analog key settings, advanced keys, the
// gamepad configuration, touch sensors and the HID trigger layouts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "api/result.h"
#include "api/veyra_device/structures/record.h"
#include "quillon/record_layouts.h"

namespace quillon {

// One key assignment: a mode byte, three reserved bytes and four value bytes (8 bytes).
class KeyData final : public Record<KeyData> {
 public:
  static constexpr std::string_view kBridgeName = "KeyData";
  static constexpr uint64_t kSize = record_layouts::kKeyData;
  using Record::Record;

  QUILLON_U8_FIELD(key_mode, 0)
  QUILLON_U8_FIELD(reserve0, 1)
  QUILLON_U8_FIELD(reserve1, 2)
  QUILLON_U8_FIELD(reserve2, 3)
  QUILLON_BYTES_FIELD(key_val, 4, 4)
};

// One physical key: a 16-byte description followed by one KeyData per layer.
class KeyInfo final : public Record<KeyInfo> {
 public:
  static constexpr std::string_view kBridgeName = "KeyInfo";
  static constexpr uint32_t kLayers = 4;
  using Record::Record;

  QUILLON_U8_FIELD(valid, 0)
  QUILLON_U8_FIELD(key_class, 1)
  QUILLON_U16_FIELD(reserve0, 2)
  QUILLON_U16_FIELD(key_site_x, 4)
  QUILLON_U16_FIELD(key_site_y, 6)
  QUILLON_U16_FIELD(key_width, 8)
  QUILLON_U16_FIELD(key_height, 10)
  QUILLON_U16_FIELD(fillet_angle, 12)
  QUILLON_U16_FIELD(reserve1, 14)

  // The assignment on `layer` (0 to 3). Without a value: a sub-view sharing this record's
  // buffer. With a value: its first 8 bytes are stored at the layer's entry when it has that
  // many and they fit, and the given record (keeping its own buffer) is answered; absent when
  // nothing was stored (a record of the wrong size, or an entry outside the buffer).
  std::optional<KeyData> key_data(uint32_t layer, std::optional<KeyData> value = std::nullopt);

  // Every whole 8-byte layer entry within the record's view, layer 0 first. Always present.
  std::optional<std::vector<KeyData>> key_fn();
};

// First version of the analog key record (96 bytes): travel settings as level-coded bytes.
class AnalogKeyInfo final : public Record<AnalogKeyInfo> {
 public:
  static constexpr std::string_view kBridgeName = "AnalogKeyInfo";
  static constexpr uint64_t kSize = record_layouts::kAnalogKeyInfo;
  using Record::Record;

  QUILLON_U8_FIELD(raw_level, 0)
  QUILLON_U8_FIELD(polar, 1)
  QUILLON_LEVEL_FIELD(trigger_level, 2)
  QUILLON_LEVEL_FIELD(release_level, 3)
  QUILLON_LEVEL_FIELD(rapid_trigger_top, 4)
  QUILLON_LEVEL_FIELD(rapid_trigger_area, 5)
  QUILLON_LEVEL_FIELD(rapid_trigger_level, 6)
  QUILLON_LEVEL_FIELD(rapid_release_level, 7)
  QUILLON_U16_FIELD(raw_data, 8)
  QUILLON_U16_FIELD(zero_pos, 10)
  QUILLON_U16_FIELD(raw_um, 12)
  QUILLON_U16_FIELD(reserve, 14)
  QUILLON_OPEN_BYTES_FIELD(level_data, 16)
};

// Second version of the analog key record (104 bytes): travel settings in micrometres.
class AnalogKeyInfo2 final : public Record<AnalogKeyInfo2> {
 public:
  static constexpr std::string_view kBridgeName = "AnalogKeyInfo2";
  static constexpr uint64_t kSize = record_layouts::kAnalogKeyInfo2;
  // Versions of the first record from this one on keep travel in the level encoding.
  static constexpr uint16_t kLevelEncodingVersion = 120;
  using Record::Record;

  QUILLON_U16_FIELD(raw_data, 0)
  QUILLON_U16_FIELD(raw_um, 2)
  QUILLON_U16_FIELD(zero_pos, 4)
  QUILLON_U16_FIELD(max_value, 6)
  // Bit 15 of the word at 6. A write sets it from bit 0 of the value, keeps bits 0 to 14,
  // and answers the given value.
  std::optional<uint8_t> polar(std::optional<uint8_t> value = std::nullopt);
  QUILLON_U8_FIELD(stroke, 8)
  QUILLON_U8_FIELD(rt_mode, 9)
  QUILLON_U8_FIELD(switch_type, 10)
  QUILLON_U16_FIELD(trigger_level, 12)
  QUILLON_U16_FIELD(release_level, 14)
  QUILLON_U16_FIELD(rapid_trigger_top, 16)
  QUILLON_U16_FIELD(rapid_trigger_area, 18)
  QUILLON_U16_FIELD(rapid_trigger_level, 20)
  QUILLON_U16_FIELD(rapid_release_level, 22)

  // A new record over a 104-byte buffer of its own, from a first-version record. Neither
  // conversion changes its source.
  static Result<AnalogKeyInfo2> from_v1(const AnalogKeyInfo& source, uint16_t version);
  // A new first-version record over a 96-byte buffer of its own. Values that do not fit in
  // a byte saturate at 255.
  Result<AnalogKeyInfo> to_v1(uint16_t version) const;
};

// One advanced key: mode, bound key, two reserved bytes, four KeyData slots and twelve
// option bytes (48 bytes).
class AdvancedKeyBinding final : public Record<AdvancedKeyBinding> {
 public:
  static constexpr std::string_view kBridgeName = "AdvancedKeyBinding";
  static constexpr uint64_t kSize = record_layouts::kAdvancedKeyBinding;
  static constexpr uint32_t kSlots = 4;
  static constexpr uint64_t kOptions = 12;
  using Record::Record;

  QUILLON_U8_FIELD(mode, 0)
  QUILLON_U8_FIELD(bind_key, 1)
  QUILLON_U8_FIELD(res0, 2)
  QUILLON_U8_FIELD(res1, 3)

  // Option byte `index` (0 to 11) at offset 36 + index.
  std::optional<uint8_t> func_opt(uint64_t index, std::optional<uint8_t> value = std::nullopt);
  // Slot `index` (0 to 3), as KeyInfo::key_data does it.
  std::optional<KeyData> key_data(uint32_t index, std::optional<KeyData> value = std::nullopt);
  // All slots: the sub-views that fit, in order; with a list, entries 0 to 3 are stored in
  // slots 0 to 3 and the given list is answered whole. Always present.
  std::optional<std::vector<KeyData>> key_datas(
      std::optional<std::vector<KeyData>> value = std::nullopt);
};

// One point of the gamepad response curve: travel in 0.05 mm steps, then the output level.
struct GamePadPoint {
  uint8_t travel = 0;
  uint8_t level = 0;
  friend bool operator==(const GamePadPoint&, const GamePadPoint&) = default;
};

// The gamepad configuration: type, option bits, eight curve points, 36 binding entries
// (56 bytes).
class GamePadCfg final : public Record<GamePadCfg> {
 public:
  static constexpr std::string_view kBridgeName = "GamePadCfg";
  static constexpr uint64_t kPoints = 8;
  static constexpr uint64_t kMaps = 36;
  using Record::Record;

  QUILLON_U8_FIELD(type_, 0)
  QUILLON_U8_FIELD(option, 1)
  QUILLON_U16_FIELD(res, 2)

  // Point `index` (0 to 7) at offset 4 + 2 * index; present only when both bytes lie in the
  // buffer. A write stores both bytes or neither and answers the given point, or absent.
  std::optional<GamePadPoint> point(uint64_t index,
                                    std::optional<GamePadPoint> value = std::nullopt);
  // The points that lie in the buffer (at most eight); with a list, its first up to eight
  // points are written one by one and the points that were stored are answered.
  std::optional<std::vector<GamePadPoint>> points(
      std::optional<std::vector<GamePadPoint>> value = std::nullopt);
  // Binding entry `index` (0 to 35) at offset 20 + index.
  std::optional<uint8_t> map(uint64_t index, std::optional<uint8_t> value = std::nullopt);
  // The binding entries that lie in the buffer (at most 36); with a list, its first up to 36
  // bytes are written where they fit and the bytes that were stored are answered.
  std::optional<std::vector<uint8_t>> maps(
      std::optional<std::vector<uint8_t>> value = std::nullopt);
};

// One touch sensor: trigger value and its range, raw reading, zero position (8 bytes).
class TouchSensitivity final : public Record<TouchSensitivity> {
 public:
  static constexpr std::string_view kBridgeName = "TouchSensitivity";
  using Record::Record;

  QUILLON_U16_FIELD(trigger_value, 0)
  QUILLON_U16_FIELD(trigger_value_range, 2)
  QUILLON_U16_FIELD(raw_data, 4)
  QUILLON_U16_FIELD(zero_pos, 6)
};

// A keyboard input: modifier keys, a reserved byte, two bytes without accessor, four key
// codes (8 bytes).
class TriggerKeyboardHid final : public Record<TriggerKeyboardHid> {
 public:
  static constexpr std::string_view kBridgeName = "TriggerKeyboardHid";
  using Record::Record;

  QUILLON_U8_FIELD(modifier_keys, 0)
  QUILLON_U8_FIELD(reserve0, 1)
  QUILLON_BYTES_FIELD(key_code, 4, 4)
};

// A media key: one 16-bit key code.
class TriggerMeidaHid final : public Record<TriggerMeidaHid> {
 public:
  static constexpr std::string_view kBridgeName = "TriggerMeidaHid";
  using Record::Record;

  QUILLON_U16_FIELD(key_code, 0)
};

// A mouse input: buttons, then x, y and scroll as raw bytes (4 bytes).
class TriggerMouseHid final : public Record<TriggerMouseHid> {
 public:
  static constexpr std::string_view kBridgeName = "TriggerMouseHid";
  using Record::Record;

  QUILLON_U8_FIELD(mouse_keys, 0)
  QUILLON_U8_FIELD(x, 1)
  QUILLON_U8_FIELD(y, 2)
  QUILLON_U8_FIELD(scroll, 3)
};

}  // namespace quillon
