#include "records/field_layout_cases.h"

#include <algorithm>

namespace quillon::layout {
namespace {

// `bytes` with `field` stored at `at`.
Bytes with_field(Bytes bytes, uint64_t at, const Bytes& field) {
  std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

uint64_t end_of(const FieldCase& c) { return c.offset + c.bytes.size(); }

}  // namespace

Bytes patterned(uint64_t size) {
  Bytes out(size);
  for (uint64_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(0x40 + 7 * i);
  return out;
}

// The example bytes read as the value, little-endian at the record's offset, whether the
// field ends the buffer or bytes follow it.
TEST_P(PlainFieldLayout, ReadsLittleEndianAtItsOffset) {
  const auto& c = GetParam();
  for (const uint64_t after : {0u, 3u}) {
    const Bytes bytes = with_field(patterned(end_of(c) + after), c.offset, c.bytes);
    EXPECT_EQ(c.access(RwBytes::new_(bytes), std::nullopt), c.value) << after << " bytes after it";
  }
}

// Writing the value stores exactly the example bytes, touches nothing around them, answers
// the value and reads back as it.
TEST_P(PlainFieldLayout, WriteStoresOnlyItsBytesAndReadsBack) {
  const auto& c = GetParam();
  const Bytes before = patterned(end_of(c) + 3);
  const RwBytes view = RwBytes::new_(before);
  EXPECT_EQ(c.access(view, c.value), c.value);
  EXPECT_EQ(whole_buffer(view), with_field(before, c.offset, c.bytes));
  EXPECT_EQ(c.access(view, std::nullopt), c.value);
}

// The field needs its last byte within the buffer; otherwise it is absent and writes nothing.
TEST_P(PlainFieldLayout, FieldEndingOneByteShortIsAbsentAndUnwritten) {
  const auto& c = GetParam();
  const Bytes before = patterned(end_of(c) - 1);
  const RwBytes view = RwBytes::new_(before);
  EXPECT_EQ(c.access(view, std::nullopt), std::nullopt);
  EXPECT_EQ(c.access(view, c.value), std::nullopt);
  EXPECT_EQ(whole_buffer(view), before);
}

// Positions count from the view's base offset, while the bound is the whole buffer and not
// the view's length.
TEST_P(PlainFieldLayout, CountsFromBaseOffsetAndIgnoresViewLength) {
  const auto& c = GetParam();
  constexpr uint64_t kBase = 5;
  const Bytes before = patterned(kBase + end_of(c));
  // Views of length 0: the field lies past the view but inside the buffer.
  EXPECT_EQ(c.access(view_of(with_field(before, kBase + c.offset, c.bytes), kBase, 0), std::nullopt),
            c.value);
  const RwBytes view = view_of(before, kBase, 0);
  EXPECT_EQ(c.access(view, c.value), c.value);
  EXPECT_EQ(whole_buffer(view), with_field(before, kBase + c.offset, c.bytes));
}

// A record over an empty buffer has no field, and a write does not make one.
TEST_P(PlainFieldLayout, EmptyRecordIsAbsentEvenWithAValue) {
  const auto& c = GetParam();
  const RwBytes empty;
  EXPECT_EQ(c.access(empty, std::nullopt), std::nullopt);
  EXPECT_EQ(c.access(empty, c.value), std::nullopt);
  EXPECT_EQ(empty.buffer_len(), 0u);
}

}  // namespace quillon::layout
