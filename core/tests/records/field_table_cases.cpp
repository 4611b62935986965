/*
 * Runs five checks on each row of a field table that a record's test file instantiates. A check
 * builds a patterned buffer, passes a view of it to the row's access function, which reads the
 * field or writes it when given a value, and compares the answer with bytes worked out here. The
 * view shares its buffer with the record, so a write can be inspected through the view afterwards.
 */
#include "records/field_table_cases.h"

namespace quillon::testing_records {
namespace {

uint64_t little_endian(const std::vector<uint8_t>& bytes, uint64_t at, uint64_t width) {
  uint64_t v = 0;
  // Byte i supplies bits 8i to 8i+7, so the bytes D4 C3 give 0xC3D4.
  for (uint64_t i = 0; i < width; ++i) v |= uint64_t{bytes[at + i]} << (8 * i);
  return v;
}

// A value whose bytes differ from each other and from the pattern: 0xD4 0xC3 0xB2 0xA1.
uint64_t distinct_value(uint64_t width) {
  const uint64_t all = 0xA1B2C3D4u;
  // Keeps the low bytes: width 2 masks with 0xFFFF and gives 0xC3D4. Widths of 4 and up skip the
  // shift, which would be undefined from width 8.
  return width >= 4 ? all : all & ((uint64_t{1} << (8 * width)) - 1);
}

std::vector<uint8_t> bytes_of(const RwBytes& view) {
  return view.buffer()->locked([](std::vector<uint8_t>& b) { return b; });
}

}  // namespace

std::vector<uint8_t> patterned(uint64_t size) {
  std::vector<uint8_t> out(size);
  for (uint64_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(0x40 + 7 * i);
  return out;
}

TEST_P(PlainFieldLayout, ReadsLittleEndianAtItsOffset) {
  const auto& c = GetParam();
  const auto bytes = patterned(c.offset + c.width + 3);
  EXPECT_EQ(c.access(RwBytes::new_(bytes), std::nullopt), little_endian(bytes, c.offset, c.width));
}

TEST_P(PlainFieldLayout, WriteStoresOnlyItsBytesAndReadsBack) {
  const auto& c = GetParam();
  const auto before = patterned(c.offset + c.width + 3);
  const auto view = RwBytes::new_(before);
  const uint64_t v = distinct_value(c.width);
  EXPECT_EQ(c.access(view, v), v);
  auto expected = before;
  for (uint64_t i = 0; i < c.width; ++i) expected[c.offset + i] = static_cast<uint8_t>(v >> (8 * i));
  EXPECT_EQ(bytes_of(view), expected);
  EXPECT_EQ(c.access(view, std::nullopt), v);
}

TEST_P(PlainFieldLayout, FieldEndingOneByteShortIsAbsentAndUnwritten) {
  const auto& c = GetParam();
  // The buffer lacks just the field's last byte, so a partial write would show in the comparison
  // below.
  const auto before = patterned(c.offset + c.width - 1);
  const auto view = RwBytes::new_(before);
  EXPECT_EQ(c.access(view, std::nullopt), std::nullopt);
  EXPECT_EQ(c.access(view, distinct_value(c.width)), std::nullopt);
  EXPECT_EQ(bytes_of(view), before);
}

TEST_P(PlainFieldLayout, CountsFromBaseOffsetAndIgnoresViewLength) {
  const auto& c = GetParam();
  constexpr uint64_t kBase = 5;
  // The buffer ends exactly at the field's last byte, so both the base and the bound are tested at
  // their limit.
  const auto bytes = patterned(kBase + c.offset + c.width);
  // A view of length 0: the field lies past the view but inside the buffer.
  const RwBytes view(RwBytes::new_(bytes).buffer(), kBase, 0);
  EXPECT_EQ(c.access(view, std::nullopt), little_endian(bytes, kBase + c.offset, c.width));
  EXPECT_EQ(c.access(view, distinct_value(c.width)), distinct_value(c.width));
  EXPECT_EQ(little_endian(bytes_of(view), kBase + c.offset, c.width), distinct_value(c.width));
}

TEST_P(PlainFieldLayout, EmptyRecordIsAbsentEvenWithAValue) {
  const auto& c = GetParam();
  const RwBytes empty;
  EXPECT_EQ(c.access(empty, std::nullopt), std::nullopt);
  EXPECT_EQ(c.access(empty, distinct_value(c.width)), std::nullopt);
  EXPECT_EQ(empty.buffer_len(), 0u);
}

}  // namespace quillon::testing_records
