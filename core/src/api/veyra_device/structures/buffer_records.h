// Buffer records: bulk bytes rather than fixed fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "api/veyra_device/structures/record.h"

namespace quillon {

// A bare run of bytes (Hall-sensor readings, LED status).
class ByteArray final : public Record<ByteArray> {
 public:
  static constexpr std::string_view kBridgeName = "ByteArray";
  using Record::Record;

  // Everything from the view's offset to the end of the buffer; a write never lengthens it.
  QUILLON_OPEN_BYTES_FIELD(data, 0)
};

// One macro script as the keyboard stores it.
class VeyraScript final : public Record<VeyraScript> {
 public:
  static constexpr std::string_view kBridgeName = "VeyraScript";
  using Record::Record;

  // The script's length: the view's own length, also when the buffer is shorter.
  uint64_t len() const { return bytes_.len(); }
};

// One addressed packet of a script: the byte offset of its data within the whole script,
// then the data.
class VeyraScriptPacket final : public Record<VeyraScriptPacket> {
 public:
  static constexpr std::string_view kBridgeName = "VeyraScriptPacket";
  using Record::Record;

  QUILLON_U32_FIELD(address, 0)
  QUILLON_OPEN_BYTES_FIELD(data, 4)
};

}  // namespace quillon
