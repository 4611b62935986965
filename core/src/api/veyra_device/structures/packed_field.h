// Packed fields: several fields that share one stored byte or word.
//
// A setter of one such field must keep the bits of the others. The read of the old bits and
// the write of the new value happen under one hold of the buffer lock, so a change that
// another view of the same buffer makes to the other bits in between cannot be lost.
#pragma once

#include <cstdint>
#include <optional>

#include "api/veyra_device/byte_converter.h"

namespace quillon::packed {

// The byte at `at` (relative to the view's offset) as it was before the call. With `bits`,
// the bits under `mask` are then replaced by those of `bits`; the others stay. Absent, and
// nothing written, when the byte does not lie inside the whole buffer.
std::optional<uint8_t> update_u8(const RwBytes& bytes, uint64_t at, uint8_t mask,
                                 std::optional<uint8_t> bits);

// The same for the little-endian 16-bit word at `at`.
std::optional<uint16_t> update_u16(const RwBytes& bytes, uint64_t at, uint16_t mask,
                                   std::optional<uint16_t> bits);

}  // namespace quillon::packed
