/*
 * Unpacks the two four-bit values that share byte 5, the upper one read only, the lower one also
 * writable through a masked update.
 */
#include "api/veyra_device/structures/system_records.h"

#include "api/veyra_device/structures/packed_field.h"

namespace quillon {
namespace {

// The byte that packs cfg_selection (bits 0-3) and cfg_range (bits 4-7).
constexpr uint64_t kCfgByte = 5;

}  // namespace

Result<uint8_t> SystemInfo::cfg_range() const {
  const auto b = bytes_.u8(kCfgByte);
  if (!b) return Err{"cfg_range not found in SystemInfo"};
  // The shift alone isolates the upper half: 0x42 gives 4.
  return static_cast<uint8_t>(*b >> 4);
}

Result<std::optional<uint8_t>> SystemInfo::cfg_selection(std::optional<uint8_t> value) {
  const auto b = packed::update_u8(bytes_, kCfgByte, 0x0F, value);
  if (!b) return Err{"cfg_selection not found in SystemInfo"};
  if (value) return value;
  return std::optional<uint8_t>(static_cast<uint8_t>(*b & 0x0F));
}

}  // namespace quillon
