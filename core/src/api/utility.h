// Utility functions of the device library that the application calls directly.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/result.h"

namespace quillon {

// The error value of the utility functions: which kind of failure, and its text.
struct UtilityError {
  // One case per kind of failure. The value is the case's tag on the call bridge.
  enum class Kind : uint32_t {
    // A byte list that is not valid UTF-8.
    TextConversion = 0,
  };

  Kind kind = Kind::TextConversion;
  std::string text;

  static UtilityError text_conversion(std::string text) {
    return {Kind::TextConversion, std::move(text)};
  }

  friend bool operator==(const UtilityError&, const UtilityError&) = default;
};

// The bytes as a text when they are valid UTF-8; otherwise the text-conversion error
// "UTF-8转换失败: " followed by the description of the first invalid sequence.
Result<std::string, UtilityError> safe_string_from_utf8(std::vector<uint8_t> bytes);

}  // namespace quillon
