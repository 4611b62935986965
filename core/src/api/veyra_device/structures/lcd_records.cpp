/*
 * Lets the stored kind byte pick the encoding of a draw item's text, so the kind must be set
 * before the text is written.
 */
#include "api/veyra_device/structures/lcd_records.h"

#include <utility>

namespace quillon {

std::optional<std::string> LcdDrawData::str(std::optional<std::string> value) {
  const auto kind = type_();
  if (!kind) return std::nullopt;
  switch (*kind) {
    case kTypeTextUtf8:
      return bytes_.str(kEncodingByteUtf8, 20, std::move(value));
    case kTypeTextUtf16Le:
      return bytes_.str(kEncodingByteUtf16Le, 20, std::move(value));
    default:
      return std::nullopt;
  }
}

}  // namespace quillon
