// The operations every record shares, shown on TouchSensitivity and KeyInfo.
#include <gtest/gtest.h>

#include "api/veyra_device/structures/key_records.h"
#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using layout::Bytes;
constexpr auto pattern = layout::patterned;
using layout::view_of;

// With no bytes behind the record, a write answers absent just as a read does. Once set_bytes
// supplies a buffer, zero_pos reads bytes 6 and 7, low byte first.
TEST(RecordView, EmptyRecordAnswersAbsentUntilItGetsBytes) {
  auto t = TouchSensitivity::empty();
  EXPECT_EQ(t.trigger_value(), std::nullopt);
  EXPECT_EQ(t.trigger_value(5), std::nullopt);
  EXPECT_EQ(t.into_vec().value(), Bytes{});
  EXPECT_EQ(t.deep_clone().into_vec().value(), Bytes{});
  t.auto_accessor_set_bytes(RwBytes::new_(pattern(8)));
  EXPECT_EQ(t.zero_pos(), pattern(8)[6] | pattern(8)[7] << 8);
}

// A field that does not fit whole is absent, never half read, while into_vec still returns the
// bytes there are.
TEST(RecordView, ShortViewAnswersWhatFits) {
  TouchSensitivity t(RwBytes::new_(pattern(3)));
  EXPECT_TRUE(t.trigger_value());
  EXPECT_EQ(t.trigger_value_range(), std::nullopt);
  EXPECT_EQ(t.into_vec().value(), pattern(3));
}

// Field offsets count from the view's start: raw_data at 4 reads bytes 12 and 13. Only into_vec
// stops at the view's length.
TEST(RecordView, FieldsReachPastTheViewInsideTheBuffer) {
  const Bytes data = pattern(64);
  TouchSensitivity t(view_of(data, 8, 8));
  EXPECT_EQ(t.raw_data(), data[12] | data[13] << 8);
  EXPECT_EQ(t.into_vec().value(), Bytes(data.begin() + 8, data.begin() + 16));
  KeyInfo k(view_of(data, 8, 8));
  EXPECT_EQ(k.reserve1(), data[22] | data[23] << 8);  // offset 14, past the 8-byte view
}

TEST(RecordView, GetBytesSharesAndDeepCloneCopies) {
  TouchSensitivity t(RwBytes::new_(Bytes(8, 0)));
  auto shared = t.auto_accessor_get_bytes();
  shared.u16(0, 0x1234);
  EXPECT_EQ(t.trigger_value(), 0x1234);

  auto copy = t.deep_clone();
  const auto before = t.into_vec().value();
  copy.trigger_value(1);
  EXPECT_EQ(t.trigger_value(), 0x1234);
  t.raw_data(7);
  EXPECT_EQ(copy.raw_data(), 0);
  EXPECT_EQ(copy.trigger_value(1), 1);
  // Undoing the copy's one change must give the earlier snapshot, so the 7 written to t never
  // reached it.
  copy.trigger_value(0x1234);
  EXPECT_EQ(copy.into_vec().value(), before);
}

// The layer keeps the buffer it was made over: its 4 lands there, and byte 16 of the new buffer
// stays 0.
TEST(RecordView, SubViewKeepsTheFormerBufferAfterSetBytes) {
  KeyInfo k(RwBytes::new_(Bytes(48, 0)));
  auto layer = k.key_data(0);
  layer->key_mode(3);
  EXPECT_EQ(k.bytes().u8(16), 3);
  const auto former = k.bytes().buffer();
  k.auto_accessor_set_bytes(RwBytes::new_(Bytes(48, 0)));
  layer->key_mode(4);
  EXPECT_EQ(k.bytes().u8(16), 0);
  EXPECT_EQ(layer->bytes().buffer(), former);
}

// into_vec needs the whole view inside the buffer, but trigger_value needs only bytes 6 and 7 of
// the 10.
TEST(RecordView, IntoVecOfAViewOutsideItsBufferFails) {
  TouchSensitivity t(view_of(pattern(10), 6, 8));
  auto r = t.into_vec();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Index out of bounds for bytes: 6 + 8 > 10");
  EXPECT_TRUE(t.trigger_value());  // still usable
}

TEST(RecordView, U16WriteStoresLittleEndian) {
  TouchSensitivity t(RwBytes::new_(Bytes(8, 0)));
  EXPECT_EQ(t.raw_data(0x1234), 0x1234);
  EXPECT_EQ(t.into_vec().value(), (Bytes{0, 0, 0, 0, 0x34, 0x12, 0, 0}));
}

}  // namespace
}  // namespace quillon
