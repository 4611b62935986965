// Display records: display data items, the asset block that packs them, the addressed
// asset packets and the screen-buffer chunks.
//
// A display data item is a 12-byte header (kind, frame number, character code or colour-table
// count, width, height, data length) followed by its data. Items of kind 1, 2 and 6 have a
// packet length, 12 + data length; the walks over an asset block use it to step from item to
// item. The data length comes from the keyboard: the walks add it in 64 bits, so a length
// such as 0xFFFFFFF4 is a packet that runs past the buffer (and ends the walk at once),
// never a step of zero or a wrapped short step.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "api/veyra_device/structures/record.h"

namespace quillon {

class DisplayData final : public Record<DisplayData> {
 public:
  static constexpr std::string_view kBridgeName = "DisplayData";
  using Record::Record;

  QUILLON_U8_FIELD(data_type, 0)
  QUILLON_U8_FIELD(frame_number, 1)
  // The low byte of character_code.
  QUILLON_U8_FIELD(color_table_count, 2)
  QUILLON_U16_FIELD(character_code, 2)
  QUILLON_U16_FIELD(width, 4)
  QUILLON_U16_FIELD(height, 6)
  QUILLON_U32_FIELD(data_len, 8)

  // A new item over a new buffer of 12 + n bytes, n being the data's length rounded up to a
  // multiple of 4: the header (data_len = n), the data, then 0xCC padding. Throws Panic when
  // n does not fit the 32-bit data length.
  static DisplayData create(uint8_t data_type, uint8_t frame_number, uint16_t character_code,
                            uint16_t width, uint16_t height, std::vector<uint8_t> data);

  // The data_len bytes from offset 12. Absent when data_len or those bytes do not lie within
  // the buffer. A write needs at least data_len bytes, stores the first data_len of them and
  // answers the given list whole; data_len itself never changes here.
  std::optional<std::vector<uint8_t>> data(
      std::optional<std::vector<uint8_t>> value = std::nullopt);

  // The view's length (it reads no byte); saturates at 0xFFFFFFFF.
  uint32_t len() const;

  // The packet length of the item at `offset` from the record's base: 12 + its data length
  // for kinds 1, 2 and 6, absent for any other kind; saturates at 0xFFFFFFFF. Throws
  // Panic("Can not get data_type in DisplayData::packet_len") when the kind byte, and
  // Panic("Can not get data_len in DisplayData::packet_len") when the data length lies
  // outside the buffer.
  std::optional<uint32_t> packet_len(uint32_t offset);

  // The same rule in 64 bits, for any view and position (used by the asset walks).
  static std::optional<uint64_t> item_length(const RwBytes& bytes, uint64_t offset);
};

// Display data items back to back from offset 0, without gaps and without a header.
class DisplayAssets final : public Record<DisplayAssets> {
 public:
  static constexpr std::string_view kBridgeName = "DisplayAssets";
  using Record::Record;

  // A new block over a new buffer holding each item's view bytes in list order. Throws Panic
  // with the out-of-bounds text when an item's view does not lie within its buffer.
  static DisplayAssets create(std::vector<DisplayData> items);

  // The view's length; saturates at 0xFFFFFFFF.
  uint32_t len() const;

  // The sum of the packet lengths of the items from offset 0 while the position lies below
  // the view's length, stopping at the first kind without a packet length. It exceeds the
  // view's length when the last item claims more bytes than remain; saturates at
  // 0xFFFFFFFF. Throws as packet_len does.
  uint32_t used_len();

  // The items as sub-views of this block, in order. Stops, with one line on standard output,
  // at the first kind without a packet length or the first item that runs past the buffer,
  // and answers the items before it. Always present. Throws as packet_len does.
  std::optional<std::vector<DisplayData>> datas();
};

// One addressed chunk of the asset block: a 32-bit address, then data to the buffer's end.
class DisplayAssetsPacket final : public Record<DisplayAssetsPacket> {
 public:
  static constexpr std::string_view kBridgeName = "DisplayAssetsPacket";
  using Record::Record;

  QUILLON_U32_FIELD(address, 0)
  // The same four bytes as address.
  QUILLON_U32_FIELD(addr, 0)
  QUILLON_OPEN_BYTES_FIELD(data, 4)
};

// One addressed chunk of the keyboard's screen image: a 32-bit position in the image, then
// data to the buffer's end.
class ScreenBuffer final : public Record<ScreenBuffer> {
 public:
  static constexpr std::string_view kBridgeName = "ScreenBuffer";
  using Record::Record;

  QUILLON_U32_FIELD(addr, 0)
  QUILLON_OPEN_BYTES_FIELD(data, 4)
};

}  // namespace quillon
