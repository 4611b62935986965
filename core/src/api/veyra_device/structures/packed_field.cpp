/*
 * Both public functions hand their width to one helper that locks the buffer, reads the old
 * little-endian value, merges in any given bits and answers the old value, which then narrows
 * without loss.
 */
#include "api/veyra_device/structures/packed_field.h"

#include <vector>

namespace quillon::packed {
namespace {

// Reads the `width` bytes at offset + at little-endian and, with `bits`, writes the merged
// value back, all under one hold of the buffer lock.
std::optional<uint32_t> update(const RwBytes& bytes, uint64_t at, uint64_t width, uint32_t mask,
                               std::optional<uint32_t> bits) {
  uint64_t pos = 0;
  // A sum that wrapped could land on a valid position, so overflow answers absent.
  if (__builtin_add_overflow(bytes.offset(), at, &pos)) return std::nullopt;
  return bytes.buffer()->locked([&](std::vector<uint8_t>& buffer) -> std::optional<uint32_t> {
    const uint64_t size = buffer.size();
    // Testing pos first keeps size - pos from wrapping.
    if (pos > size || width > size - pos) return std::nullopt;
    uint32_t old = 0;
    for (uint64_t i = 0; i < width; ++i) old |= uint32_t{buffer[pos + i]} << (8 * i);
    if (bits) {
      // Old 0x65 with mask 0x30 and bits 0x10 gives 0x45 | 0x10 = 0x55.
      const uint32_t merged = (old & ~mask) | (*bits & mask);
      for (uint64_t i = 0; i < width; ++i) {
        buffer[pos + i] = static_cast<uint8_t>(merged >> (8 * i));
      }
    }
    return old;
  });
}

}  // namespace

std::optional<uint8_t> update_u8(const RwBytes& bytes, uint64_t at, uint8_t mask,
                                 std::optional<uint8_t> bits) {
  const auto old = update(bytes, at, 1, mask, bits);
  if (!old) return std::nullopt;
  return static_cast<uint8_t>(*old);
}

std::optional<uint16_t> update_u16(const RwBytes& bytes, uint64_t at, uint16_t mask,
                                   std::optional<uint16_t> bits) {
  const auto old = update(bytes, at, 2, mask, bits);
  if (!old) return std::nullopt;
  return static_cast<uint16_t>(*old);
}

}  // namespace quillon::packed
