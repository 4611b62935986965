/*
 * Converts between the stored bytes of lighting records and the values callers use: colour words,
 * byte triples, flags and lists of sub-records. Accessors with an optional value read when it is
 * empty and write when it is present; a successful write answers the given value, not what was
 * stored. Setters for one part of the packed lighting byte merge through packed::update_u8, while
 * the setter for the whole triple overwrites that byte. Entry lists hold views on the record's own
 * buffer, so a change through an entry changes the record.
 */
#include "api/veyra_device/structures/lighting_records.h"

#include <utility>

#include "api/result.h"
#include "api/veyra_device/structures/packed_field.h"

namespace quillon {
namespace {

// Entries of `stride` bytes from `first` on, while a whole entry lies within the view's own
// length. Positions are 64-bit and never wrap; each step advances by `stride` (> 0), and the
// walk ends at the first entry that does not lie within the buffer, so it takes at most
// (buffer length / stride) + 1 steps whatever the view claims.
template <class T>
std::vector<T> fixed_entries(const RwBytes& bytes, uint64_t first, uint64_t stride) {
  std::vector<T> out;
  const uint64_t len = bytes.len();
  // Testing p <= len first keeps len - p from wrapping. With len 35, first 16 and stride 8,
  // entries start at 16 and 24; at 32 only 3 bytes are left, so the loop ends.
  for (uint64_t p = first; p <= len && stride <= len - p; p += stride) {
    auto view = bytes.ref_at(p, stride);
    // The view's length may exceed the buffer, so each entry is tested again here; those already
    // found are kept.
    if (!view) break;
    out.emplace_back(std::move(*view));
  }
  return out;
}

// Colour word <-> 0xAARRGGBB: the stored little-endian word has red in bits 0-7, the
// crossing value in bits 16-23.
uint32_t swap_red_blue(uint32_t w) {
  // Swapping is its own inverse, so reads and writes share it: 0xFF332211 becomes 0xFF112233 and
  // back again.
  return (w & 0xFF00FF00u) | ((w & 0xFFu) << 16) | ((w >> 16) & 0xFFu);
}

std::vector<uint8_t> rgb_bytes(uint32_t v) {
  // The casts drop bits 24-31: 0xFF112233 gives 0x11, 0x22, 0x33.
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

constexpr uint8_t pack(const U8Triple& t) {
  // The triple (5, 2, 1) packs to 0x05 | 0x20 | 0x40 = 0x65.
  return static_cast<uint8_t>((t[0] & 0x0Fu) | ((t[1] & 0x03u) << 4) | ((t[2] & 0x03u) << 6));
}

constexpr U8Triple unpack(uint8_t b) {
  // The top part needs no mask, since shifting a byte right by 6 leaves just two bits.
  return {static_cast<uint8_t>(b & 0x0Fu), static_cast<uint8_t>((b >> 4) & 0x03u),
          static_cast<uint8_t>(b >> 6)};
}

constexpr const char* kLedColorSpeedMissing = "led_color_speed not found in LedData";

}  // namespace

// ---- LedEffect ----

std::optional<uint32_t> LedEffect::color(std::optional<uint32_t> value) {
  if (value) {
    // Three bytes are written instead of a word because byte 3 is the separate field sw.
    if (!bytes_.vec(0, 3, rgb_bytes(*value))) return std::nullopt;
    return value;
  }
  const auto w = bytes_.u32(0);
  if (!w) return std::nullopt;
  // Byte 3 is sw, not alpha, so its bits are cleared before 0xFF goes in: bytes 11 22 33 01 (hex)
  // read as 0xFF112233.
  return 0xFF000000u | (swap_red_blue(*w) & 0x00FFFFFFu);
}

std::optional<uint32_t> LedEffect::color_word(uint64_t at, std::optional<uint32_t> value) {
  if (value) {
    if (!bytes_.u32(at, swap_red_blue(*value))) return std::nullopt;
    return value;
  }
  const auto w = bytes_.u32(at);
  if (!w) return std::nullopt;
  return swap_red_blue(*w);
}

std::optional<uint32_t> LedEffect::profile_color(uint8_t profile, std::optional<uint32_t> value) {
  // Without this limit, profile 4 would reach offset 24, the word that numlock_color uses.
  if (profile > 3) return std::nullopt;
  return color_word(8 + 4 * uint64_t{profile}, value);
}

std::optional<uint32_t> LedEffect::numlock_color(std::optional<uint32_t> value) {
  return color_word(24, value);
}
std::optional<uint32_t> LedEffect::capslock_color(std::optional<uint32_t> value) {
  return color_word(28, value);
}
std::optional<uint32_t> LedEffect::scrolllock_color(std::optional<uint32_t> value) {
  return color_word(32, value);
}
std::optional<uint32_t> LedEffect::socd_color(std::optional<uint32_t> value) {
  return color_word(36, value);
}
std::optional<uint32_t> LedEffect::fn_diff_color(std::optional<uint32_t> value) {
  return color_word(40, value);
}
std::optional<uint32_t> LedEffect::tap_color(std::optional<uint32_t> value) {
  return color_word(44, value);
}

// ---- AmbientLED ----

std::optional<uint32_t> AmbientLED::rgb(uint64_t at, std::optional<uint32_t> value) {
  if (value) {
    if (!bytes_.vec(at, 3, rgb_bytes(*value))) return std::nullopt;
    return value;
  }
  const auto b = bytes_.vec(at, 3);
  if (!b) return std::nullopt;
  return (uint32_t{(*b)[0]} << 16) | (uint32_t{(*b)[1]} << 8) | uint32_t{(*b)[2]};
}

std::optional<uint32_t> AmbientLED::color(std::optional<uint32_t> value) { return rgb(5, value); }
std::optional<uint32_t> AmbientLED::color1(std::optional<uint32_t> value) { return rgb(9, value); }
std::optional<uint32_t> AmbientLED::color2(std::optional<uint32_t> value) { return rgb(13, value); }

std::optional<std::vector<bool>> AmbientLED::led_map(std::optional<std::vector<bool>> value) {
  constexpr uint64_t kMapBytes = 16;
  constexpr size_t kFlags = 8 * kMapBytes;
  const auto map = bytes_.ref_at(20, kMapBytes);
  if (!map) return std::nullopt;
  if (value) {
    if (value->size() != kFlags) return std::nullopt;
    // Starting from zeros means a false flag clears its stored bit, so a write replaces the whole
    // map.
    std::vector<uint8_t> packed(kMapBytes, 0);
    for (size_t i = 0; i < kFlags; ++i) {
      // Bits fill from the lowest up: flag 10 is bit 2 of packed byte 1, which is record byte 21.
      if ((*value)[i]) packed[i / 8] = static_cast<uint8_t>(packed[i / 8] | (1u << (i % 8)));
    }
    if (!map->vec(0, kMapBytes, std::move(packed))) return std::nullopt;
    return value;
  }
  const auto packed = map->vec(0, kMapBytes);
  if (!packed) return std::nullopt;
  std::vector<bool> flags(kFlags);
  for (size_t i = 0; i < kFlags; ++i) flags[i] = (((*packed)[i / 8] >> (i % 8)) & 1u) != 0;
  return flags;
}

// ---- LedData ----

std::optional<U8Triple> LedData::led_color_speed(std::optional<U8Triple> value) {
  if (value) {
    if (!bytes_.u8(0, pack(*value))) return std::nullopt;
    return value;
  }
  const auto b = bytes_.u8(0);
  if (!b) return std::nullopt;
  return unpack(*b);
}

std::optional<uint8_t> LedData::part(Part which, std::optional<uint8_t> value) {
  // Each part's place in byte 0, written under one hold of the buffer lock with the read of
  // the other parts.
  static constexpr struct {
    uint8_t shift;
    uint8_t mask;
  } kPlaces[] = {{0, 0x0F}, {4, 0x03}, {6, 0x03}};
  // The enum value is the index, so the rows of kPlaces must stay in the order of Part.
  const auto place = kPlaces[static_cast<size_t>(which)];
  std::optional<uint8_t> bits;
  // Masking comes before shifting so that excess bits cannot spill: speed 5 is stored as 1, in
  // bits 6-7, yet 5 is answered.
  if (value) bits = static_cast<uint8_t>((*value & place.mask) << place.shift);
  // With empty bits this call is a plain read.
  const auto b = packed::update_u8(bytes_, 0, static_cast<uint8_t>(place.mask << place.shift), bits);
  if (!b) throw Panic(kLedColorSpeedMissing);
  if (value) return value;
  return static_cast<uint8_t>((*b >> place.shift) & place.mask);
}

std::optional<uint8_t> LedData::led_mode(std::optional<uint8_t> value) {
  return part(Part::kMode, value);
}
std::optional<uint8_t> LedData::color_mode(std::optional<uint8_t> value) {
  return part(Part::kColorMode, value);
}
std::optional<uint8_t> LedData::speed(std::optional<uint8_t> value) {
  return part(Part::kSpeed, value);
}

std::optional<U8Triple> LedData::color(std::optional<U8Triple> value) {
  if (value) {
    if (!bytes_.vec(4, 3, std::vector<uint8_t>(value->begin(), value->end()))) return std::nullopt;
    return value;
  }
  const auto b = bytes_.vec(4, 3);
  if (!b) return std::nullopt;
  return U8Triple{(*b)[0], (*b)[1], (*b)[2]};
}

// ---- LEDInfo, ColorTable ----

std::optional<std::vector<LedData>> LEDInfo::led_fn() {
  return fixed_entries<LedData>(bytes_, 16, 8);
}

std::optional<std::vector<VeyraColorData>> ColorTable::data() {
  // A view of length 9 gives two colours, at 2 and 5, whatever number_of_colors says.
  return fixed_entries<VeyraColorData>(bytes_, 2, 3);
}

}  // namespace quillon
