/*
 * Builds display data items and packs them into asset blocks, then walks such blocks again to
 * measure or split them. Creation copies bytes into a new buffer, while datas hands out sub-views
 * of the block. Both walks depend on item_length for the step from one item to the next, so a
 * change to the header layout or the set of sized kinds changes packing and walking together.
 */
#include "api/veyra_device/structures/display_records.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "api/log.h"
#include "api/result.h"

namespace quillon {
namespace {

constexpr uint64_t kHeaderLen = 12;
constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

// Clamps instead of truncating: a plain cast would turn 0x100000005 into 5, a believable but false
// length.
uint32_t saturate32(uint64_t v) { return static_cast<uint32_t>(v < kU32Max ? v : kU32Max); }

bool has_packet_len(uint8_t kind) { return kind == 1 || kind == 2 || kind == 6; }

}  // namespace

// ---- DisplayData ----

DisplayData DisplayData::create(uint8_t data_type, uint8_t frame_number, uint16_t character_code,
                                uint16_t width, uint16_t height, std::vector<uint8_t> data) {
  // Rounds up to a multiple of 4: 5 bytes of data give n = 8, so a 20-byte item ending in three
  // 0xCC bytes. Empty data gives n = 0 and a bare header.
  const uint64_t n = (uint64_t{data.size()} + 3) / 4 * 4;
  if (n > kU32Max) throw Panic("data too long for DisplayData: " + std::to_string(data.size()));
  std::vector<uint8_t> bytes(static_cast<size_t>(kHeaderLen + n), 0xCC);
  std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(kHeaderLen));
  DisplayData item(RwBytes::new_(std::move(bytes)));
  item.data_type(data_type);
  item.frame_number(frame_number);
  item.character_code(character_code);
  item.width(width);
  item.height(height);
  item.data_len(static_cast<uint32_t>(n));
  return item;
}

std::optional<std::vector<uint8_t>> DisplayData::data(std::optional<std::vector<uint8_t>> value) {
  // The length is taken from the header at each call, so a write through data_len changes how many
  // bytes the next call covers.
  const auto n = bytes_.u32(8);
  if (!n) return std::nullopt;
  return bytes_.vec(kHeaderLen, uint64_t{*n}, std::move(value));
}

uint32_t DisplayData::len() const { return saturate32(bytes_.len()); }

std::optional<uint64_t> DisplayData::item_length(const RwBytes& bytes, uint64_t offset) {
  const auto kind = bytes.u8(offset);
  if (!kind) throw Panic("Can not get data_type in DisplayData::packet_len");
  // The kind is tested before the length is read, so an unsized kind near the end of the buffer
  // ends a walk quietly instead of throwing.
  if (!has_packet_len(*kind)) return std::nullopt;
  std::optional<uint32_t> n;
  // Without this test, an offset close to the 64-bit limit would wrap and read a length from the
  // front of the buffer.
  if (offset <= kU64Max - 8) n = bytes.u32(offset + 8);
  if (!n) throw Panic("Can not get data_len in DisplayData::packet_len");
  return kHeaderLen + *n;
}

std::optional<uint32_t> DisplayData::packet_len(uint32_t offset) {
  const auto n = item_length(bytes_, offset);
  if (!n) return std::nullopt;
  return saturate32(*n);
}

// ---- DisplayAssets ----

DisplayAssets DisplayAssets::create(std::vector<DisplayData> items) {
  std::vector<uint8_t> bytes;
  for (const auto& item : items) {
    auto part = item.into_vec();
    if (!part) throw Panic(part.error());
    bytes.insert(bytes.end(), part->begin(), part->end());
  }
  return DisplayAssets(RwBytes::new_(std::move(bytes)));
}

uint32_t DisplayAssets::len() const { return saturate32(bytes_.len()); }

// Both walks: every step adds a packet length of at least 12, and a step is only taken from
// a position whose kind byte lies within the buffer, so a walk takes at most
// (buffer length / 12) + 1 steps, whatever the view's length or the data lengths claim.

uint32_t DisplayAssets::used_len() {
  const uint64_t limit = bytes_.len();
  uint64_t at = 0;
  while (at < limit) {
    const auto n = DisplayData::item_length(bytes_, at);
    if (!n) break;
    // Tests the sum before adding, because a wrapped position would fall below the limit and
    // restart the walk inside the block.
    if (*n > kU64Max - at) return saturate32(kU64Max);
    at += *n;
  }
  return saturate32(at);
}

std::optional<std::vector<DisplayData>> DisplayAssets::datas() {
  std::vector<DisplayData> out;
  const uint64_t limit = bytes_.len();
  uint64_t at = 0;
  while (at < limit) {
    // Throws out of the walk when the view claims more than the buffer holds and the next kind
    // byte is absent; the items gathered so far are then lost.
    const auto n = DisplayData::item_length(bytes_, at);
    if (!n) {
      print_line("DisplayAssets::datas: packet_len is None");
      break;
    }
    auto view = bytes_.ref_at(at, *n);
    if (!view) {
      print_line("DisplayAssets::datas: ref bytes is None");
      break;
    }
    out.emplace_back(std::move(*view));
    at += *n;  // the item lies within the buffer, so this cannot wrap
  }
  return out;
}

}  // namespace quillon
