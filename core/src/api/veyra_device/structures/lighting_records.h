// Lighting records: the backlight effect, the ambient light bar, the LED descriptions with
// their lighting entries, and the colour tables.
//
// All of them are plain record views (record.h). The keyboard stores every colour red first;
// the 32-bit colour words of LedEffect cross the bridge as 0xAARRGGBB, the colours of
// AmbientLED as 0x00RRGGBB, and the colour of a lighting entry as a (red, green, blue) triple.
//
// Colour setters and the packed-byte setter are all or nothing: when any byte they would
// write lies outside the buffer they write nothing and answer absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "api/veyra_device/structures/record.h"
#include "quillon/record_layouts.h"

namespace quillon {

// Three bytes that cross the bridge together, in this order: a colour (red, green, blue) or
// the packed lighting byte (led_mode, color_mode, speed).
using U8Triple = std::array<uint8_t, 3>;

// One colour of a colour table: red, green, blue. Exists only as a sub-view of a ColorTable.
class VeyraColorData final : public Record<VeyraColorData> {
 public:
  static constexpr std::string_view kBridgeName = "VeyraColorData";
  using Record::Record;

  QUILLON_U8_FIELD(r, 0)
  QUILLON_U8_FIELD(g, 1)
  QUILLON_U8_FIELD(b, 2)
};

// The backlight settings: switch, effect group and effect, speed, brightness, the effect
// colour, one colour word per profile and six indicator colour words (48 bytes).
//
// A colour word holds red, green, blue and a fourth byte at F .. F + 3 and crosses as
// 0xAARRGGBB with the fourth byte as alpha. A read answers absent unless all four bytes lie
// within the buffer; a write stores all four bytes or nothing and answers the given word
// (absent when nothing was stored).
class LedEffect final : public Record<LedEffect> {
 public:
  static constexpr std::string_view kBridgeName = "LedEffect";
  static constexpr uint64_t kSize = record_layouts::kLedEffect;
  using Record::Record;

  QUILLON_U8_FIELD(r, 0)
  QUILLON_U8_FIELD(g, 1)
  QUILLON_U8_FIELD(b, 2)
  QUILLON_U8_FIELD(sw, 3)
  QUILLON_U8_FIELD(mode, 4)
  QUILLON_U8_FIELD(sub_mode, 5)
  QUILLON_U8_FIELD(speed, 6)
  QUILLON_U8_FIELD(brightness, 7)

  // The effect colour, bytes 0 to 2. A read needs bytes 0 to 3 (the switch byte with them)
  // and always answers alpha 0xFF; a write stores red, green and blue at 0, 1 and 2 when all
  // three fit, never touches the switch byte, and answers the given value whole.
  std::optional<uint32_t> color(std::optional<uint32_t> value = std::nullopt);

  // The colour word of profile 0 to 3 (offset 8 + 4 * profile); absent for a higher profile,
  // and nothing is written then.
  std::optional<uint32_t> profile_color(uint8_t profile,
                                        std::optional<uint32_t> value = std::nullopt);

  std::optional<uint32_t> numlock_color(std::optional<uint32_t> value = std::nullopt);
  std::optional<uint32_t> capslock_color(std::optional<uint32_t> value = std::nullopt);
  std::optional<uint32_t> scrolllock_color(std::optional<uint32_t> value = std::nullopt);
  std::optional<uint32_t> socd_color(std::optional<uint32_t> value = std::nullopt);
  std::optional<uint32_t> fn_diff_color(std::optional<uint32_t> value = std::nullopt);
  std::optional<uint32_t> tap_color(std::optional<uint32_t> value = std::nullopt);

 private:
  std::optional<uint32_t> color_word(uint64_t at, std::optional<uint32_t> value);
};

// One zone of the ambient light bar (36 bytes): single fields, three colours joined from
// byte triples, and a map of 128 LED flags in bytes 20 to 35.
class AmbientLED final : public Record<AmbientLED> {
 public:
  static constexpr std::string_view kBridgeName = "AmbientLed";
  using Record::Record;

  QUILLON_U8_FIELD(brightness, 0)
  QUILLON_U8_FIELD(speed, 1)
  QUILLON_U8_FIELD(led_count, 2)
  QUILLON_U8_FIELD(reserve, 3)
  QUILLON_U8_FIELD(mode, 4)
  QUILLON_U8_FIELD(r, 5)
  QUILLON_U8_FIELD(g, 6)
  QUILLON_U8_FIELD(b, 7)
  QUILLON_U8_FIELD(sub_mode, 8)
  QUILLON_U8_FIELD(r1, 9)
  QUILLON_U8_FIELD(g1, 10)
  QUILLON_U8_FIELD(b1, 11)
  QUILLON_U8_FIELD(res1, 12)
  QUILLON_U8_FIELD(r2, 13)
  QUILLON_U8_FIELD(g2, 14)
  QUILLON_U8_FIELD(b2, 15)
  QUILLON_U32_FIELD(res2, 16)

  // Colours as 0x00RRGGBB from the bytes at 5, 9 and 13 (red first). A read needs all three
  // bytes; a write stores bits 16-23, 8-15 and 0-7 when all three fit (bits 24-31 are not
  // stored) and answers the given value whole, or absent when nothing was stored.
  std::optional<uint32_t> color(std::optional<uint32_t> value = std::nullopt);
  std::optional<uint32_t> color1(std::optional<uint32_t> value = std::nullopt);
  std::optional<uint32_t> color2(std::optional<uint32_t> value = std::nullopt);

  // 128 flags, flag 8 * i + j being bit j of byte 20 + i. Absent (after the out-of-bounds
  // line) when bytes 20 to 35 do not lie within the buffer. A write takes exactly 128 flags
  // (any other count: absent, nothing written) and answers them.
  std::optional<std::vector<bool>> led_map(std::optional<std::vector<bool>> value = std::nullopt);

 private:
  std::optional<uint32_t> rgb(uint64_t at, std::optional<uint32_t> value);
};

// One lighting entry of an LED (8 bytes). Exists only as a sub-view of an LEDInfo.
//
// Byte 0 packs led_mode (bits 0-3), color_mode (bits 4-5) and speed (bits 6-7). A write
// masks each part to its width, so an out-of-range part never reaches its neighbours.
class LedData final : public Record<LedData> {
 public:
  static constexpr std::string_view kBridgeName = "LedData";
  using Record::Record;

  QUILLON_U8_FIELD(event, 1)
  QUILLON_U8_FIELD(lighting_time, 2)
  QUILLON_U8_FIELD(dark_time, 3)
  QUILLON_U8_FIELD(r, 4)
  QUILLON_U8_FIELD(g, 5)
  QUILLON_U8_FIELD(b, 6)
  QUILLON_U8_FIELD(color_table_number, 7)

  // Byte 0 as (led_mode, color_mode, speed). A write stores the masked parts and answers the
  // given triple unchanged; absent when byte 0 lies outside the buffer (nothing written).
  std::optional<U8Triple> led_color_speed(std::optional<U8Triple> value = std::nullopt);

  // One part of byte 0. Throws Panic("led_color_speed not found in LedData") when byte 0
  // lies outside the buffer. A write keeps the other two parts as just read, stores the
  // masked byte and answers the given value unchanged.
  std::optional<uint8_t> led_mode(std::optional<uint8_t> value = std::nullopt);
  std::optional<uint8_t> color_mode(std::optional<uint8_t> value = std::nullopt);
  std::optional<uint8_t> speed(std::optional<uint8_t> value = std::nullopt);

  // Bytes 4 to 6 as (red, green, blue). A read needs all three; a write stores all three or
  // nothing and answers the given triple, or absent when nothing was stored.
  std::optional<U8Triple> color(std::optional<U8Triple> value = std::nullopt);

 private:
  enum class Part { kMode, kColorMode, kSpeed };
  std::optional<uint8_t> part(Part which, std::optional<uint8_t> value);
};

// One LED as the keyboard describes it: 16 bytes of description followed by one 8-byte
// lighting entry after the other, as many as the view's length holds.
class LEDInfo final : public Record<LEDInfo> {
 public:
  static constexpr std::string_view kBridgeName = "LedInfo";
  using Record::Record;

  QUILLON_U8_FIELD(valid, 0)
  QUILLON_U8_FIELD(led_class, 1)
  QUILLON_U16_FIELD(reserve0, 2)
  QUILLON_U16_FIELD(led_site_x, 4)
  QUILLON_U16_FIELD(led_site_y, 6)
  QUILLON_U16_FIELD(led_width, 8)
  QUILLON_U16_FIELD(led_height, 10)
  QUILLON_U16_FIELD(fillet_angle, 12)
  QUILLON_U16_FIELD(reserve1, 14)

  // The lighting entries at 16, 24, ... while a whole entry lies within the view's length;
  // each shares this record's buffer. Stops at the first entry that does not fit in the
  // buffer (after the out-of-bounds line). Always present, possibly empty.
  std::optional<std::vector<LedData>> led_fn();
};

// A colour table: the count as the keyboard states it, a reserved byte, then 3-byte colours
// as many as the view's length holds (the count is not consulted).
class ColorTable final : public Record<ColorTable> {
 public:
  static constexpr std::string_view kBridgeName = "ColorTable";
  using Record::Record;

  QUILLON_U8_FIELD(number_of_colors, 0)
  QUILLON_U8_FIELD(reserve0, 1)

  // The colours at 2, 5, ... while a whole colour lies within the view's length; each
  // shares the table's buffer. Stops at the first colour that does not fit in the buffer
  // (after the out-of-bounds line). Always present, possibly empty.
  std::optional<std::vector<VeyraColorData>> data();
};

}  // namespace quillon
