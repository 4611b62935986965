// A table of plain number fields per record (name, offset, width) and the checks every such
// field must pass: read little-endian at base offset + offset, write and read back, nothing
// outside the field touched, the fit rule against the whole buffer (not the view's length),
// and absence on an empty record. Each record's test file instantiates `PlainFieldLayout`
// with its table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/veyra_device/byte_converter.h"

namespace quillon::testing_records {

struct FieldCase {
  std::string name;
  uint64_t offset = 0;
  uint64_t width = 0;  // 1, 2 or 4 bytes
  // Makes the record over the view and calls the field's accessor with the optional value.
  std::function<std::optional<uint64_t>(RwBytes, std::optional<uint64_t>)> access;
};

// A buffer of `size` bytes, byte i holding 0x40 + 7i (mod 256): distinct neighbours.
std::vector<uint8_t> patterned(uint64_t size);

inline void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name << " at " << c.offset << ", " << c.width << " byte(s)";
}

class PlainFieldLayout : public ::testing::TestWithParam<FieldCase> {};

inline std::string field_case_name(const ::testing::TestParamInfo<FieldCase>& info) {
  return info.param.name;
}

}  // namespace quillon::testing_records

// One row of a field table: QUILLON_FIELD_CASE(DeviceInfo, model_code, 0, 2).
#define QUILLON_FIELD_CASE(Rec, field, off, width)                                         \
  ::quillon::testing_records::FieldCase {                                                  \
    #Rec "_" #field, off, width,                                                                    \
        [](::quillon::RwBytes bytes, std::optional<uint64_t> value) -> std::optional<uint64_t> { \
          Rec record = Rec::new_(std::move(bytes));                                        \
          using V = typename decltype(record.field())::value_type;                         \
          std::optional<V> typed;                                                          \
          if (value) typed = static_cast<V>(*value);                                       \
          const auto got = record.field(typed);                                            \
          if (!got) return std::nullopt;                                                   \
          return static_cast<uint64_t>(*got);                                              \
        }                                                                                  \
  }

// Needs `using quillon::testing_records::PlainFieldLayout;` where it is used.
#define QUILLON_FIELD_TABLE(Rec, table)                                                    \
  INSTANTIATE_TEST_SUITE_P(Rec, PlainFieldLayout, ::testing::ValuesIn(table),              \
                           ::quillon::testing_records::field_case_name)
