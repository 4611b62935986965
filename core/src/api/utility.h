// Utility functions of the device library that the application calls directly.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "api/result.h"

namespace quillon {

// The error value of the utility functions: which kind of failure, and its text.
struct UtilityError {
  // One case per kind of failure. The value is the case's tag on the call bridge, where the
  // error has eight cases (0 to 7) of which the library produces these two.
  enum class Kind : uint32_t {
    // A byte list that is not valid UTF-8.
    TextConversion = 5,
    // A byte list of another length than expected.
    DataLength = 6,
  };

  Kind kind = Kind::TextConversion;
  std::string text;

  static UtilityError text_conversion(std::string text) {
    return {Kind::TextConversion, std::move(text)};
  }
  static UtilityError data_length(std::string text) { return {Kind::DataLength, std::move(text)}; }

  friend bool operator==(const UtilityError&, const UtilityError&) = default;
};

// The bytes as a text when they are valid UTF-8; otherwise the text-conversion error
// "UTF-8转换失败: " followed by the description of the first invalid sequence.
Result<std::string, UtilityError> safe_string_from_utf8(std::vector<uint8_t> bytes);

// Success when `bytes` holds exactly `expected` bytes; otherwise the data-length error
// "<name> 数据长度错误: 期望 <expected>, 实际 <actual>".
Result<Unit, UtilityError> validate_data_length(std::span<const uint8_t> bytes, uint64_t expected,
                                                std::string_view name);

// Milliseconds since 1970-01-01 00:00:00 UTC: whole seconds times 1000 plus the whole
// milliseconds of the second's fraction; 0 for a time before 1970.
uint64_t millis_since_epoch(std::chrono::system_clock::time_point time);
// The same for the system clock's time now.
uint64_t now_millis();

}  // namespace quillon
