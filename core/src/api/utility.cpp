/*
 * Checks and converts plain values for the application: byte lists to text, byte counts against an
 * expectation, and clock times to milliseconds. Failures come back as a UtilityError whose kind
 * names the failed check.
 */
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

Result<Unit, UtilityError> validate_data_length(std::span<const uint8_t> bytes, uint64_t expected,
                                                std::string_view name) {
  if (bytes.size() == expected) return Unit{};
  return Err{UtilityError::data_length(std::string(name) + " 数据长度错误: 期望 " +
                                        std::to_string(expected) + ", 实际 " +
                                        std::to_string(bytes.size()))};
}

uint64_t millis_since_epoch(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since = time.time_since_epoch();
  // A negative count would turn into a huge number in the unsigned casts below. From here on both
  // casts round down: 1.9996 s gives 1 * 1000 + 999 = 1999.
  if (since < system_clock::duration::zero()) return 0;
  const auto whole = duration_cast<seconds>(since);
  const auto fraction = duration_cast<nanoseconds>(since - whole);
  return static_cast<uint64_t>(whole.count()) * 1000 +
         static_cast<uint64_t>(fraction.count() / 1'000'000);
}

uint64_t now_millis() { return millis_since_epoch(std::chrono::system_clock::now()); }

}  // namespace quillon
