// LCD draw records: one drawing item of the keyboard's display, and the four overlapping
// views of its 4-byte parameter block.
//
// Every view here shares the draw item's buffer: a change through LCDFill, LCDFont, LCDPic or
// LCDWidget is a change of the item's bytes 4 to 7. No view is tied to a draw kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/veyra_device/structures/record.h"

namespace quillon {

class LCDPic final : public Record<LCDPic> {
 public:
  static constexpr std::string_view kBridgeName = "LcdPic";
  using Record::Record;

  QUILLON_U8_FIELD(num, 0)
};

class LCDWidget final : public Record<LCDWidget> {
 public:
  static constexpr std::string_view kBridgeName = "LcdWidget";
  using Record::Record;

  QUILLON_U8_FIELD(num, 0)
  QUILLON_U8_FIELD(mixed_mode, 1)
};

class LCDFont final : public Record<LCDFont> {
 public:
  static constexpr std::string_view kBridgeName = "LcdFont";
  using Record::Record;

  QUILLON_U8_FIELD(size, 0)
  QUILLON_U8_FIELD(mixed_mode, 1)
  QUILLON_U8_FIELD(dig, 2)
};

class LCDFill final : public Record<LCDFill> {
 public:
  static constexpr std::string_view kBridgeName = "LcdFill";
  using Record::Record;

  QUILLON_U16_FIELD(width, 0)
  QUILLON_U16_FIELD(height, 2)
};

// The parameter block: four views from its first byte, 1, 2, 3 and 4 bytes long; each is
// absent (after the out-of-bounds line) when it does not lie within the buffer.
class LCDInfo final : public Record<LCDInfo> {
 public:
  static constexpr std::string_view kBridgeName = "LcdInfo";
  using Record::Record;

  QUILLON_SUBVIEW_FIELD(LCDPic, lcd_pic, 0, 1)
  QUILLON_SUBVIEW_FIELD(LCDWidget, lcd_widget, 0, 2)
  QUILLON_SUBVIEW_FIELD(LCDFont, lcd_font, 0, 3)
  QUILLON_SUBVIEW_FIELD(LCDFill, lcd_fill, 0, 4)
};

// One drawing item: 20 bytes of fixed fields, then for kinds 4 (UTF-8) and 5 (UTF-16LE) a
// terminated text that may run to the end of the buffer.
class LcdDrawData final : public Record<LcdDrawData> {
 public:
  static constexpr std::string_view kBridgeName = "LcdDrawData";
  using Record::Record;

  static constexpr uint8_t kTypeTextUtf8 = 4;
  static constexpr uint8_t kTypeTextUtf16Le = 5;

  QUILLON_U8_FIELD(type_, 0)
  QUILLON_U8_FIELD(key_num, 1)
  QUILLON_U8_FIELD(key_event, 2)
  QUILLON_U8_FIELD(fn_mask, 3)
  QUILLON_SUBVIEW_FIELD(LCDInfo, info, 4, 4)
  QUILLON_I16_FIELD(site_x, 8)
  QUILLON_I16_FIELD(site_y, 10)
  QUILLON_U16_FIELD(color, 12)
  QUILLON_U16_FIELD(bg_color, 14)
  QUILLON_U32_FIELD(reserve, 16)

  // The text at offset 20 of a kind-4 or kind-5 item, read and written as the text
  // accessor of RwBytes does (UTF-8 or UTF-16LE). Absent for any other kind, or when the
  // kind byte lies outside the buffer; a given text is not written then.
  std::optional<std::string> str(std::optional<std::string> value = std::nullopt);
};

}  // namespace quillon
