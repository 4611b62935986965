#include "api/utility.h"

#include <span>

#include "api/veyra_device/text_codec.h"

namespace quillon {

Result<std::string, UtilityError> safe_string_from_utf8(std::vector<uint8_t> bytes) {
  if (const auto error = text::check_utf8(std::span<const uint8_t>(bytes))) {
    return Err{UtilityError::text_conversion("UTF-8转换失败: " + error->describe())};
  }
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace quillon
