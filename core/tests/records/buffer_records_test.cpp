/*
 * Checks records whose data is an open run of bytes: a plain byte array, a script, and a script
 * packet with a 4-byte address in front. The central distinction is between data(), which runs
 * from its start to the end of the shared buffer, and into_vec() and len(), which go by the view.
 * Writes replace bytes in place and are refused as a whole when they do not fit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "api/veyra_device/structures/buffer_records.h"
#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using Bytes = std::vector<uint8_t>;
using layout::FieldCase;
using layout::PlainFieldLayout;

const std::vector<FieldCase> kVeyraScriptPacketFields = {
    QUILLON_FIELD_CASE(VeyraScriptPacket, address, 0, 4),
};
QUILLON_FIELD_TABLE(VeyraScriptPacket, kVeyraScriptPacketFields);

// The view covers offsets 2 and 3 of six bytes: data() answers offsets 2 to 5, into_vec() only the
// two viewed bytes.
TEST(ByteArrayRecord, DataRunsToTheEndOfTheBufferWhileIntoVecKeepsToTheView) {
  auto buffer = RwBytes::new_({1, 2, 3, 4, 5, 6}).buffer();
  auto array = ByteArray::new_(RwBytes(buffer, 2, 2));
  EXPECT_EQ(array.data(), (Bytes{3, 4, 5, 6}));
  EXPECT_EQ(array.into_vec().value(), (Bytes{3, 4}));
}

TEST(ByteArrayRecord, WriteNeverLengthensTheBuffer) {
  auto array = ByteArray::new_(RwBytes::new_({1, 2, 3}));
  EXPECT_EQ(array.data(Bytes{9, 9, 9, 9}), std::nullopt);
  EXPECT_EQ(array.data(), (Bytes{1, 2, 3}));
  // A shorter list overwrites only the front of the run; the bytes behind it keep their values.
  EXPECT_EQ(array.data(Bytes{7}), Bytes{7});
  EXPECT_EQ(array.data(), (Bytes{7, 2, 3}));
  EXPECT_EQ(array.bytes().buffer_len(), 3u);
}

TEST(ByteArrayRecord, EmptyRecordHasEmptyData) {
  auto array = ByteArray::empty();
  EXPECT_EQ(array.data(), Bytes{});
  EXPECT_EQ(array.into_vec().value(), Bytes{});
}

TEST(VeyraScriptRecord, LengthIsTheViewsOwnLength) {
  EXPECT_EQ(VeyraScript::empty().len(), 0u);
  auto script = VeyraScript::new_(RwBytes::new_({0x10, 0x20, 0x30}));
  EXPECT_EQ(script.len(), 3u);

  // A view longer than its buffer: the length is still the view's, while into_vec fails.
  auto overlong = VeyraScript::new_(RwBytes(RwBytes::new_({1, 2}).buffer(), 1, 10));
  EXPECT_EQ(overlong.len(), 10u);
  const auto bytes = overlong.into_vec();
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), "Index out of bounds for bytes: 1 + 10 > 2");
}

TEST(VeyraScriptRecord, CopyIntoASharedBufferReachesEveryViewButEarlierClones) {
  auto device_script = VeyraScript::new_(RwBytes::new_(Bytes(4, 0)));
  // Taken before the write, so it keeps the zeros. The view from the accessor shares the buffer,
  // and what is written through it appears in device_script.
  auto clone = device_script.deep_clone();
  auto view = device_script.auto_accessor_get_bytes();
  EXPECT_TRUE(view.vec(0, std::nullopt, Bytes{1, 2, 3, 4}).has_value());
  EXPECT_EQ(device_script.into_vec().value(), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(clone.into_vec().value(), Bytes(4, 0));
}

TEST(VeyraScriptPacketRecord, AddressThenData) {
  auto packet = VeyraScriptPacket::new_(RwBytes::new_({0x40, 0x00, 0x00, 0x00, 0xAA, 0xBB}));
  // The address is little-endian, so 0x40 in the first byte means 64; the data run starts at
  // offset 4.
  EXPECT_EQ(packet.address(), 64u);
  EXPECT_EQ(packet.data(), (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(packet.data(Bytes{0xCC}), Bytes{0xCC});
  EXPECT_EQ(packet.data(), (Bytes{0xCC, 0xBB}));
  EXPECT_EQ(packet.data(Bytes{1, 2, 3}), std::nullopt);
}

// Four bytes are the border: the address is complete and the data run is present but empty. With
// three bytes neither can be read, and data() answers an empty optional rather than an empty list.
TEST(VeyraScriptPacketRecord, ShortPackets) {
  auto four = VeyraScriptPacket::new_(RwBytes::new_({1, 0, 0, 0}));
  EXPECT_EQ(four.address(), 1u);
  EXPECT_EQ(four.data(), Bytes{});

  auto three = VeyraScriptPacket::new_(RwBytes::new_({1, 0, 0}));
  EXPECT_EQ(three.address(), std::nullopt);
  EXPECT_EQ(three.data(), std::nullopt);

  auto empty = VeyraScriptPacket::empty();
  EXPECT_EQ(empty.address(), std::nullopt);
  EXPECT_EQ(empty.data(), std::nullopt);
}

}  // namespace
}  // namespace quillon
