// Helpers for the record tests: buffers with patterns, views at an offset, and a field table
// that checks a plain field's offset and width in every record type alike.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/veyra_device/byte_converter.h"

namespace quillon::testing {

using Bytes = std::vector<uint8_t>;

// A view of `len` bytes at `offset` of a buffer holding `bytes`.
inline RwBytes view_of(Bytes bytes, uint64_t offset, uint64_t len) {
  return RwBytes(std::make_shared<ByteBuffer>(std::move(bytes)), offset, len);
}

// n bytes that differ from each other and from zero.
inline Bytes pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
  return b;
}

inline Bytes whole_buffer(const RwBytes& v) {
  return v.buffer()->locked([](std::vector<uint8_t>& b) { return b; });
}

inline uint64_t little_endian(const Bytes& b, uint64_t at, uint64_t width) {
  uint64_t v = 0;
  for (uint64_t i = 0; i < width; ++i) v |= uint64_t{b[at + i]} << (8 * i);
  return v;
}

// One plain numeric field: its name, offset and width, and a way to call its accessor on a
// record made over a view.
struct FieldCase {
  std::string name;
  uint64_t offset;
  uint64_t width;
  std::function<std::optional<uint64_t>(RwBytes, std::optional<uint64_t>)> access;
};

inline uint64_t width_mask(uint64_t width) {
  return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
}

// QUILLON_FIELD_CASE(KeyInfo, key_site_x, 4, 2)
#define QUILLON_FIELD_CASE(Record, field, off, w)                                       \
  ::quillon::testing::FieldCase {                                                       \
    #Record "_" #field, off, w,                                                         \
        [](::quillon::RwBytes b, std::optional<uint64_t> v) -> std::optional<uint64_t> { \
          Record r(std::move(b));                                                       \
          using V = typename decltype(r.field())::value_type;                           \
          std::optional<V> nv;                                                          \
          if (v) nv = static_cast<V>(*v);                                               \
          const auto out = r.field(nv);                                                 \
          if (!out) return std::nullopt;                                                \
          return static_cast<uint64_t>(*out) & ::quillon::testing::width_mask(w);       \
        }                                                                               \
  }

// Checks one field against the record rules: it reads the little-endian bytes at its offset
// from the record's base, reaches past the view but not past the buffer, writes all its
// bytes or none, and answers a write with the value read back.
inline void check_field(const FieldCase& f) {
  SCOPED_TRACE(f.name);
  const uint64_t end = f.offset + f.width;
  const uint64_t base = 8;

  // Read at base 8, view length 0: the field lies past the view but inside the buffer.
  const Bytes data = pattern(base + end);
  EXPECT_EQ(f.access(view_of(data, base, 0), std::nullopt),
            little_endian(data, base + f.offset, f.width));

  // Write: exactly the field's bytes change.
  const uint64_t value = 0xA1B2C3D4E5F60718ull & width_mask(f.width);
  auto v = view_of(data, base, end);
  EXPECT_EQ(f.access(v, value), value);
  Bytes expected = data;
  for (uint64_t i = 0; i < f.width; ++i) {
    expected[base + f.offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  EXPECT_EQ(whole_buffer(v), expected);

  // One byte short: absent, and a write changes nothing.
  const Bytes short_data = pattern(base + end - 1);
  auto s = view_of(short_data, base, end);
  EXPECT_EQ(f.access(s, std::nullopt), std::nullopt);
  EXPECT_EQ(f.access(s, value), std::nullopt);
  EXPECT_EQ(whole_buffer(s), short_data);
}

}  // namespace quillon::testing
