// Test support for record layouts: plain number fields as tables of cases that all run
// through the same checks (`PlainFieldLayout`, in field_layout_cases.cpp), and small helpers
// for views, buffers and captured output.
//
// A field case says where the field lies, the bytes it stores and the value they stand for.
// Each record's test file lists its fields and instantiates the checks with its table:
//
//   const std::vector<layout::FieldCase> kDeviceInfoFields = {
//       QUILLON_FIELD_CASE(DeviceInfo, model_code, 0, 2),           // example bytes made up
//       QUILLON_FIELD_EXAMPLE(LcdDrawData, site_x, 8, -1, 0xFF, 0xFF),  // value, then bytes
//   };
//   QUILLON_FIELD_TABLE(DeviceInfo, kDeviceInfoFields);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "api/veyra_device/byte_converter.h"

namespace quillon::layout {

using Bytes = std::vector<uint8_t>;

// A view of `buffer` at `offset` with `len`, unchecked: lets a test build views that claim
// more than their buffer holds.
inline RwBytes view_of(Bytes buffer, uint64_t offset, uint64_t len) {
  return RwBytes(std::make_shared<ByteBuffer>(std::move(buffer)), offset, len);
}

// Every byte of the buffer behind `view`.
inline Bytes whole_buffer(const RwBytes& view) {
  return view.buffer()->locked([](Bytes& b) { return b; });
}

// What `f` printed on standard output.
template <class F>
std::string printed(F&& f) {
  ::testing::internal::CaptureStdout();
  std::forward<F>(f)();
  return ::testing::internal::GetCapturedStdout();
}

// A buffer of `size` bytes, byte i holding 0x40 + 7i (mod 256): distinct neighbours.
Bytes patterned(uint64_t size);

// One plain number field of a record.
struct FieldCase {
  std::string name;  // Record_field: names the test
  uint64_t offset = 0;
  Bytes bytes;        // as stored, `bytes.size()` being the field's width
  int64_t value = 0;  // what they read as
  // Makes the record over the view and calls the field's accessor with the optional value.
  std::function<std::optional<int64_t>(RwBytes, std::optional<int64_t>)> access;
};

inline void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name << " at " << c.offset << ", " << c.bytes.size() << " byte(s)";
}

// A case of the accessor `accessor` of record R, whatever its integer width.
template <class R, class V>
FieldCase field_case(std::string name, uint64_t offset, Bytes bytes, int64_t value,
                     std::optional<V> (R::*accessor)(std::optional<V>)) {
  FieldCase c{std::move(name), offset, std::move(bytes), value, nullptr};
  c.access = [accessor](RwBytes view, std::optional<int64_t> v) -> std::optional<int64_t> {
    R record = R::new_(std::move(view));
    std::optional<V> arg;
    if (v) arg = static_cast<V>(*v);
    const auto out = (record.*accessor)(arg);
    if (!out) return std::nullopt;
    return static_cast<int64_t>(*out);
  };
  return c;
}

// The same with example bytes made up for a field of `width` bytes: 0xD4 0xC3 0xB2 0xA1 cut
// to the width (distinct from each other and from their neighbours in `patterned`), read
// little-endian as the accessor's type.
template <class R, class V>
FieldCase field_case(std::string name, uint64_t offset, uint64_t width,
                     std::optional<V> (R::*accessor)(std::optional<V>)) {
  Bytes bytes;
  uint64_t raw = 0;
  for (uint64_t i = 0; i < width; ++i) {
    const auto b = static_cast<uint8_t>(0xD4 - 0x11 * i);
    bytes.push_back(b);
    raw |= uint64_t{b} << (8 * i);
  }
  return field_case(std::move(name), offset, std::move(bytes),
                    static_cast<int64_t>(static_cast<V>(raw)), accessor);
}

class PlainFieldLayout : public ::testing::TestWithParam<FieldCase> {};

inline std::string field_case_name(const ::testing::TestParamInfo<FieldCase>& info) {
  return info.param.name;
}

}  // namespace quillon::layout

// One row of a field table, with made-up example bytes: QUILLON_FIELD_CASE(DeviceInfo,
// model_code, 0, 2).
#define QUILLON_FIELD_CASE(Rec, field, off, width) \
  ::quillon::layout::field_case(#Rec "_" #field, off, uint64_t{width}, &Rec::field)

// One row with given example bytes and their value: QUILLON_FIELD_EXAMPLE(LcdDrawData,
// site_x, 8, -1, 0xFF, 0xFF).
#define QUILLON_FIELD_EXAMPLE(Rec, field, off, value, ...)                                  \
  ::quillon::layout::field_case(#Rec "_" #field, off, ::quillon::layout::Bytes{__VA_ARGS__}, \
                                value, &Rec::field)

// Runs the checks over a table. Needs `using quillon::layout::PlainFieldLayout;` where it is
// used.
#define QUILLON_FIELD_TABLE(Prefix, table)                                                 \
  INSTANTIATE_TEST_SUITE_P(Prefix, PlainFieldLayout, ::testing::ValuesIn(table),           \
                           ::quillon::layout::field_case_name)
