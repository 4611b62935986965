/*
 * Reads and writes the two values packed into the word at offset 4: each method passes its own
 * mask to one shared update helper, then unpacks the word that comes back.
 */
#include "api/veyra_device/structures/report_header.h"

#include "api/veyra_device/structures/packed_field.h"

namespace quillon {
namespace {

constexpr uint64_t kStaLenWord = 4;
constexpr uint16_t kLenMask = 0x03FF;
constexpr uint16_t kStatusMask = 0xFC00;
constexpr char kStaLenMissing[] = "sta_len not found in HidReportHeader";

}  // namespace

Result<std::optional<uint16_t>> HidReportHeader::len(std::optional<uint16_t> value) {
  const auto word = packed::update_u16(bytes_, kStaLenWord, kLenMask, value);
  if (!word) return Err{kStaLenMissing};
  if (value) return value;
  return std::optional<uint16_t>(static_cast<uint16_t>(*word & kLenMask));
}

Result<std::optional<uint8_t>> HidReportHeader::status(std::optional<uint8_t> value) {
  std::optional<uint16_t> bits;
  // The cast drops what the shift pushes past bit 15: 5 becomes 0x1400, and 65 becomes 0x0400, the
  // same as 1.
  if (value) bits = static_cast<uint16_t>(*value << 10);
  const auto word = packed::update_u16(bytes_, kStaLenWord, kStatusMask, bits);
  if (!word) return Err{kStaLenMissing};
  if (value) return value;
  return std::optional<uint8_t>(static_cast<uint8_t>(*word >> 10));
}

}  // namespace quillon
