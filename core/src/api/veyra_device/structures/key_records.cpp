/*
 * Implements the record accessors that need more than a plain field: indexed entries, a single
 * bit, and the conversions between the two analog key layouts. One function serves both
 * directions, reading without a value and writing with one. Key assignments are read as sub-views
 * through key_data_at and written as copied bytes through store_key_data. An index passed in is
 * checked against the record's fixed count first, because an entry past the last would land in the
 * bytes that follow, such as the option bytes after the slots.
 */
#include "api/veyra_device/structures/key_records.h"

#include "api/veyra_device/structures/packed_field.h"

#include <algorithm>
#include <utility>

namespace quillon {
namespace {

// Stores the first 8 bytes of `value` at `at` of `target` when `value` has that many and they
// fit; whether it stored them. The given record's bytes are copied out first, under its own
// buffer lock, so a value that views the target's own buffer is accepted.
bool store_key_data(const RwBytes& target, uint64_t at, const KeyData& value) {
  // Two failures are kept apart: a given record whose own view cannot be read throws, while one
  // that is too short or does not fit the target answers false.
  auto bytes = value.into_vec();
  if (!bytes) throw Panic(bytes.error());
  return target.vec(at, KeyData::kSize, std::move(bytes.value())).has_value();
}

std::optional<KeyData> key_data_at(const RwBytes& bytes, uint64_t at) {
  auto view = bytes.ref_at(at, KeyData::kSize);
  if (!view) return std::nullopt;
  return KeyData(std::move(*view));
}

uint8_t saturate_byte(uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 255)); }

}  // namespace

std::optional<KeyData> KeyInfo::key_data(uint32_t layer, std::optional<KeyData> value) {
  if (layer >= kLayers) return std::nullopt;
  // Entries start after the 16-byte description, so layer 3 lies at 40 to 47.
  const uint64_t at = 16 + uint64_t{8} * layer;
  if (!value) return key_data_at(bytes_, at);
  if (!store_key_data(bytes_, at, *value)) return std::nullopt;
  return value;
}

std::optional<std::vector<KeyData>> KeyInfo::key_fn() {
  std::vector<KeyData> entries;
  // The first test keeps the unsigned subtraction from wrapping when the view is shorter than 16
  // bytes. The view sets the count, not kLayers: 48 bytes give four entries, 56 give five.
  for (uint64_t at = 16; at <= bytes_.len() && KeyData::kSize <= bytes_.len() - at;
       at += KeyData::kSize) {
    auto entry = key_data_at(bytes_, at);
    if (!entry) break;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

std::optional<uint8_t> AnalogKeyInfo2::polar(std::optional<uint8_t> value) {
  std::optional<uint16_t> bit15;
  // Only bit 0 counts: a value of 3 stores 0x8000, and a value of 2 clears the bit although the
  // answer is still 2.
  if (value) bit15 = static_cast<uint16_t>((*value & 1u) << 15);
  const auto word = packed::update_u16(bytes_, 6, 0x8000u, bit15);
  if (!word) return std::nullopt;
  if (value) return value;
  return static_cast<uint8_t>(*word >> 15);
}

Result<AnalogKeyInfo2> AnalogKeyInfo2::from_v1(const AnalogKeyInfo& source, uint16_t version) {
  // The accessors of the source are non-const (they can write); reading through a copy of
  // the view leaves the source as it is.
  AnalogKeyInfo s(source.bytes());
  AnalogKeyInfo2 out(RwBytes::new_(std::vector<uint8_t>(kSize, 0)));
  const bool level_encoded = version >= kLevelEncodingVersion;

  out.raw_data(s.raw_data().value_or(0));
  if (level_encoded) {
    out.raw_um(s.raw_um().value_or(0));
  } else {
    const auto raw_level = s.raw_level();
    // Versions below 120 need this byte and fail without it, whereas the other absent fields fall
    // back to 0.
    if (!raw_level) return Err{"Can not get raw_level in AnalogKeyInfo2::from_v1"};
    // One level step is 50 micrometres, so level 40 becomes 2000; the largest, 255, gives 12750
    // and fits 16 bits.
    out.raw_um(static_cast<uint16_t>(*raw_level * 50u));
  }
  out.zero_pos(s.zero_pos().value_or(0));
  const uint8_t polar = s.polar().value_or(0);
  // Writes the whole word, bit 15 included: 255 becomes 65535, which polar() reads as 1, while 0
  // to 254 leave that bit clear and read as 0.
  out.max_value(polar == 255 ? uint16_t{65535} : uint16_t{polar});
  // These three are constants because nothing is read for them from the first-version record.
  out.stroke(80);
  out.rt_mode(1);
  out.switch_type(0);

  // The six travel settings keep their order but widen from bytes 2 to 7 into words 12 to 22, so
  // byte 7 goes to offset 22. A setting that cannot be read is written as 0.
  for (uint64_t i = 0; i < 6; ++i) {
    uint16_t travel = 0;
    if (level_encoded) {
      travel = s.bytes().level(2 + i).value_or(0);
    } else if (const auto b = s.bytes().u8(2 + i)) {
      travel = static_cast<uint16_t>(*b * 50u);
    }
    out.bytes().u16(12 + 2 * i, travel);
  }
  if (auto level_data = s.bytes().vec(16, 80)) out.bytes().vec(24, 80, std::move(level_data));
  return out;
}

Result<AnalogKeyInfo> AnalogKeyInfo2::to_v1(uint16_t version) const {
  AnalogKeyInfo2 s(bytes_);
  AnalogKeyInfo out(RwBytes::new_(std::vector<uint8_t>(AnalogKeyInfo::kSize, 0)));
  const bool level_encoded = version >= kLevelEncodingVersion;

  out.raw_data(s.raw_data().value_or(0));
  if (level_encoded) {
    out.raw_um(s.raw_um().value_or(0));
  } else {
    const auto raw_um = s.raw_um();
    if (!raw_um) return Err{"Can not get raw_um in AnalogKeyInfo2::tp_v1"};
    // Division drops the remainder, so 2049 becomes level 40 and comes back as 2000; 20000 would
    // be level 400 and is held at 255.
    out.raw_level(saturate_byte(*raw_um / 50u));
  }
  out.zero_pos(s.zero_pos().value_or(0));
  // Keeps the low byte only, which returns 65535 to 255 and undoes the mapping in from_v1 for the
  // other values too.
  out.polar(static_cast<uint8_t>(s.max_value().value_or(0) & 0xFFu));

  for (uint64_t i = 0; i < 6; ++i) {
    const auto travel = s.bytes().u16(12 + 2 * i);
    // Skipping leaves the 0 that the new buffer was filled with.
    if (!travel) continue;
    if (level_encoded) {
      out.bytes().level(2 + i, *travel);
    } else {
      out.bytes().u8(2 + i, saturate_byte(*travel / 50u));
    }
  }
  // The view itself must span all 104 bytes; with a shorter one the level data stays zero even if
  // the buffer goes on.
  if (s.bytes().len() >= kSize) {
    if (auto level_data = s.bytes().vec(24, 80)) out.bytes().vec(16, 80, std::move(level_data));
  }
  return out;
}

std::optional<uint8_t> AdvancedKeyBinding::func_opt(uint64_t index, std::optional<uint8_t> value) {
  if (index >= kOptions) return std::nullopt;
  // Index 11 reaches offset 47, the last byte of the 48-byte record.
  return bytes_.u8(36 + index, value);
}

std::optional<KeyData> AdvancedKeyBinding::key_data(uint32_t index, std::optional<KeyData> value) {
  if (index >= kSlots) return std::nullopt;
  const uint64_t at = 4 + uint64_t{8} * index;
  if (!value) return key_data_at(bytes_, at);
  if (!store_key_data(bytes_, at, *value)) return std::nullopt;
  return value;
}

std::optional<std::vector<KeyData>> AdvancedKeyBinding::key_datas(
    std::optional<std::vector<KeyData>> value) {
  if (value) {
    const size_t n = std::min<size_t>(value->size(), kSlots);
    // The result is dropped, so a slot that could not be stored does not stop the later ones, and
    // the answer does not show it.
    for (size_t k = 0; k < n; ++k) store_key_data(bytes_, 4 + 8 * uint64_t{k}, (*value)[k]);
    return value;
  }
  std::vector<KeyData> slots;
  for (uint64_t k = 0; k < kSlots; ++k) {
    auto slot = key_data_at(bytes_, 4 + 8 * k);
    if (!slot) break;
    slots.push_back(std::move(*slot));
  }
  return slots;
}

std::optional<GamePadPoint> GamePadCfg::point(uint64_t index, std::optional<GamePadPoint> value) {
  if (index >= kPoints) return std::nullopt;
  const uint64_t at = 4 + 2 * index;
  if (value) {
    // One two-byte write keeps travel and level together; two single writes could store half a
    // point at the buffer's end.
    if (!bytes_.vec(at, 2, std::vector<uint8_t>{value->travel, value->level})) {
      return std::nullopt;
    }
    return value;
  }
  const auto travel = bytes_.u8(at);
  const auto level = bytes_.u8(at + 1);
  if (!travel || !level) return std::nullopt;
  return GamePadPoint{*travel, *level};
}

std::optional<std::vector<GamePadPoint>> GamePadCfg::points(
    std::optional<std::vector<GamePadPoint>> value) {
  std::vector<GamePadPoint> out;
  if (value) {
    const size_t n = std::min<size_t>(value->size(), kPoints);
    for (size_t i = 0; i < n; ++i) {
      // Counting only stored points lets a caller compare sizes to learn how many fitted.
      if (auto stored = point(i, (*value)[i])) out.push_back(*stored);
    }
    return out;
  }
  for (uint64_t i = 0; i < kPoints; ++i) {
    if (auto p = point(i)) out.push_back(*p);
  }
  return out;
}

std::optional<uint8_t> GamePadCfg::map(uint64_t index, std::optional<uint8_t> value) {
  if (index >= kMaps) return std::nullopt;
  // Entry 0 follows directly after point 7, which takes offsets 18 and 19; entry 35 is at 55.
  return bytes_.u8(20 + index, value);
}

std::optional<std::vector<uint8_t>> GamePadCfg::maps(std::optional<std::vector<uint8_t>> value) {
  std::vector<uint8_t> out;
  if (value) {
    const size_t n = std::min<size_t>(value->size(), kMaps);
    for (size_t g = 0; g < n; ++g) {
      if (auto stored = map(g, (*value)[g])) out.push_back(*stored);
    }
    return out;
  }
  for (uint64_t g = 0; g < kMaps; ++g) {
    if (auto b = map(g)) out.push_back(*b);
  }
  return out;
}

}  // namespace quillon
