// Broadcast records: the payload of one broadcast message and its entries.
//
// The keyboard packs typed entries back to back. An entry is its type byte followed by D
// bytes, D fixed by the type:
//
//   0x00-0x7F  D = 1          payload: byte 1
//   0x80-0xBF  D = 2          payload: bytes 1-2
//   0xC0-0xDF  D = 4          payload: bytes 1-4
//   0xE0-0xFF  D = byte 1     byte 1 is a length byte that counts itself;
//                             payload: bytes 2 to D (none when D is 1)
//
// so an entry takes 1 + D bytes, 1 to 256.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/result.h"
#include "api/veyra_device/structures/record.h"

namespace quillon {

// One entry of a broadcast payload: a view into the broadcast's buffer from the entry's type
// byte, as long as the whole entry. Entries come only from `BroadCast::data`.
class BroadCastData final : public Record<BroadCastData> {
 public:
  static constexpr std::string_view kBridgeName = "BroadCastData";
  using Record::Record;

  QUILLON_U8_FIELD(type_, 0)

  // D, the number of bytes after the type byte (for the variable kinds the length byte's
  // value). Absent when a byte it needs lies outside the buffer.
  std::optional<uint8_t> len() const;

  // Whether the first of the D bytes is a length byte (types 0xE0 and above). Absent when the
  // type byte lies outside the buffer.
  std::optional<bool> should_skip_first_byte() const;

  // The entry's payload. A write needs at least as many bytes as the payload holds, stores
  // that many and answers the given list whole; otherwise nothing is written and the answer
  // is absent. A variable entry whose length byte is 0 has no payload (absent).
  std::optional<std::vector<uint8_t>> data(std::optional<std::vector<uint8_t>> value = std::nullopt);

  // The name of the entry's type, "Unknown" for a code without one. Fails with
  // "Can not get type in BroadCastData::type_str" when the type byte lies outside the buffer.
  Result<std::string> type_str() const;
};

// The payload of one broadcast message.
class BroadCast final : public Record<BroadCast> {
 public:
  static constexpr std::string_view kBridgeName = "BroadCast";
  using Record::Record;

  // The entries in message order, each sharing this record's buffer. The walk ends at the
  // end of the view, before an entry of type 0 (not taken), after an entry of type 0xE1, or
  // at an entry that cannot be read whole (a line on standard output says why); what was
  // gathered before a stop is the answer. Always present.
  std::optional<std::vector<BroadCastData>> data() const;
};

}  // namespace quillon
