/*
 * Checks RwBytes, a view (offset and length) over a shared, locked byte buffer. Typed reads and
 * writes take positions relative to the view's offset but are bounded by the end of the buffer,
 * and answer an empty optional when they do not fit. Views made with ref_at share the buffer,
 * while deep_clone and into_vec copy. The tests cover the borders of these rules, positions that
 * overflow 64 bits, the number, level and text encodings, and locking between threads.
 */
#include "api/veyra_device/byte_converter.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using layout::Bytes;
using layout::patterned;
using layout::view_of;
using layout::whole_buffer;
// The largest position; added to a view offset other than 0 it wraps around in 64 bits.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(RwBytes, NewAndLen) {
  auto v = RwBytes::new_({1, 2, 3});
  EXPECT_EQ(v.offset(), 0u);
  EXPECT_EQ(v.len(), 3u);
  EXPECT_EQ(v.buffer_len(), 3u);
  EXPECT_EQ(RwBytes().len(), 0u);
  EXPECT_EQ(RwBytes().buffer_len(), 0u);
}

// Position 0 means buffer offset 6. Four bytes from there end at 10 and just fit, although the
// view has only two; from position 1 they would end at 11.
TEST(RwBytes, FieldsAreTestedAgainstTheBufferNotTheView) {
  // offset 6, len 2 over 10 bytes.
  auto v = view_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 6, 2);
  EXPECT_EQ(v.u32(0), 0x09080706u);
  EXPECT_EQ(v.u32(1), std::nullopt);
  EXPECT_EQ(v.u16(2), 0x0908u);
  EXPECT_EQ(v.len(), 2u);
  EXPECT_EQ(v.into_vec().value(), (Bytes{6, 7}));
}

TEST(RwBytes, FixedWidthFitAtTheEnd) {
  struct Case {
    uint64_t at;
    // Whether a field of that width fits, that is, whether at + width is at most 6.
    bool u8, u16, u32;
  };
  // A 6-byte buffer, view at 0.
  const Case cases[] = {
      {0, true, true, true}, {2, true, true, true},   {3, true, true, false},
      {4, true, true, false}, {5, true, false, false}, {6, false, false, false},
      {kMax, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    // The check below takes a zero byte as the sign of a write, so the pattern must not contain
    // zeros itself.
    const Bytes data = patterned(6);
    auto v = RwBytes::new_(data);
    EXPECT_EQ(v.u8(c.at).has_value(), c.u8);
    EXPECT_EQ(v.u16(c.at).has_value(), c.u16);
    EXPECT_EQ(v.i16(c.at).has_value(), c.u16);
    EXPECT_EQ(v.u32(c.at).has_value(), c.u32);
    // Writes that do not fit change nothing.
    v.u8(c.at, 0);
    v.u16(c.at, 0);
    v.u32(c.at, 0);
    const Bytes after = whole_buffer(v);
    for (uint64_t i = 0; i < 6; ++i) {
      // At position 3, u8 and u16 fit and clear bytes 3 and 4, while u32 would end at 7 and must
      // leave byte 5 alone. The flags are tested first, so the wrapped sums at kMax do not matter.
      const bool touched = (c.u8 && i == c.at) || (c.u16 && i >= c.at && i < c.at + 2) ||
                           (c.u32 && i >= c.at && i < c.at + 4);
      EXPECT_EQ(after[i] == 0, touched) << "byte " << i;
    }
  }
}

// With the view at 8, these positions would wrap to 7, 0 and 1, all inside the 16 bytes. A plain
// 64-bit sum would therefore accept them and touch the wrong bytes.
TEST(RwBytes, PositionsThatOverflowLieOutside) {
  auto v = view_of(patterned(16), 8, 8);
  for (uint64_t at : {kMax, kMax - 7, kMax - 6}) {
    EXPECT_EQ(v.u8(at), std::nullopt);
    EXPECT_EQ(v.u16(at, 1), std::nullopt);
    EXPECT_EQ(v.u32(at), std::nullopt);
    EXPECT_EQ(v.vec(at), std::nullopt);
    EXPECT_EQ(v.vec(at, 1), std::nullopt);
    EXPECT_EQ(v.str(kEncodingByteUtf8, at), std::nullopt);
    EXPECT_EQ(v.level(at, 5), std::nullopt);
  }
  // Here it is the length that overflows: 8 + kMax wraps to 7, and 12 + (kMax - 2) wraps to 9,
  // both below 16.
  EXPECT_EQ(v.vec(0, kMax), std::nullopt);
  EXPECT_EQ(v.vec(4, kMax - 2, Bytes(4, 0)), std::nullopt);
  EXPECT_EQ(whole_buffer(v), patterned(16));
  // A view whose own offset is near the top of the range.
  auto far = view_of(patterned(4), kMax - 1, 10);
  // The start is exactly kMax, and adding the width of 2 would wrap to 1.
  EXPECT_EQ(far.u16(1), std::nullopt);
  EXPECT_FALSE(far.into_vec().ok());
}

// The low byte comes first: 1, 2 reads as 1 + 2 * 256 = 513, and 0xFE, 0xFF as -2. The final u32
// replaces bytes 0 to 3, including the 0xFE, and leaves the 0xFF at 4.
TEST(RwBytes, LittleEndianAndSigned) {
  EXPECT_EQ(RwBytes::new_({1, 2, 0, 0}).read_u32(0), 513u);
  EXPECT_EQ(RwBytes::new_({0xFE, 0xFF}).i16(0), -2);
  auto v = RwBytes::new_(Bytes(6, 0));
  EXPECT_EQ(v.u16(1, 0x1234), 0x1234);
  EXPECT_EQ(v.i16(3, -2), -2);
  EXPECT_EQ(whole_buffer(v), (Bytes{0, 0x34, 0x12, 0xFE, 0xFF, 0}));
  EXPECT_EQ(v.u32(0, 0xDEADBEEF), 0xDEADBEEFu);
  EXPECT_EQ(whole_buffer(v), (Bytes{0xEF, 0xBE, 0xAD, 0xDE, 0xFF, 0}));
}

// Levels up to 100 are stored as they are; above that one step of the byte stands for two levels.
// 103 is stored as 100 + 3 / 2 = 101 and reads back as 102, and byte 255 reads as 100 + 155 * 2 =
// 410.
TEST(RwBytes, LevelEncoding) {
  struct Case {
    uint16_t written;
    uint8_t stored;
    uint16_t read_back;
  };
  const Case cases[] = {
      {0, 0, 0},         {100, 100, 100},   {101, 100, 100},   {102, 101, 102},
      {103, 101, 102},   {410, 255, 410},   {411, 255, 410},
      // Beyond the largest storable level the byte saturates instead of wrapping.
      {412, 255, 410},   {500, 255, 410},   {65535, 255, 410},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    auto v = RwBytes::new_({0xAA});
    EXPECT_EQ(v.level(0, c.written), c.written);  // answers the given level
    EXPECT_EQ(whole_buffer(v)[0], c.stored);
    EXPECT_EQ(v.level(0), c.read_back);
  }
  EXPECT_EQ(RwBytes::new_({}).level(0, 5), std::nullopt);
  // Going from byte to level and back loses nothing, whereas odd levels above 100 do not survive
  // the opposite trip.
  for (int b = 0; b <= 255; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    EXPECT_EQ(level_to_byte(level_from_byte(byte)), byte);
  }
}

TEST(RwBytes, VecReadAndWrite) {
  const Bytes data = patterned(8);
  auto v = RwBytes::new_(data);
  EXPECT_EQ(v.vec(8), Bytes{});  // open run at p = L
  // Position 8 still gives an empty run because it equals the buffer length; one further lies
  // outside.
  EXPECT_EQ(v.vec(9), std::nullopt);
  EXPECT_EQ(v.vec(5), (Bytes{data[5], data[6], data[7]}));
  EXPECT_EQ(v.vec(6, 2), (Bytes{data[6], data[7]}));
  EXPECT_EQ(v.vec(6, 3), std::nullopt);

  // Fixed length 4 with a short list: nothing written.
  EXPECT_EQ(v.vec(0, 4, Bytes{1, 2, 3}), std::nullopt);
  EXPECT_EQ(whole_buffer(v), data);
  // Fixed length 4 with a longer list: its first 4 written, all 6 answered.
  EXPECT_EQ(v.vec(0, 4, Bytes{1, 2, 3, 4, 5, 6}), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(whole_buffer(v), (Bytes{1, 2, 3, 4, data[4], data[5], data[6], data[7]}));
  // Without a length: the whole list, when it fits.
  EXPECT_EQ(v.vec(5, std::nullopt, Bytes{9, 9, 9}), (Bytes{9, 9, 9}));
  EXPECT_EQ(v.vec(6, std::nullopt, Bytes{7, 7, 7}), std::nullopt);
  EXPECT_EQ(whole_buffer(v), (Bytes{1, 2, 3, 4, data[4], 9, 9, 9}));
}

// Accepted encoding bytes are 2 to 4, so 1 and 5 test the values right beside that range. A
// refused write must leave the buffer as it was.
TEST(RwBytes, StrRejectsUnknownEncodingBytes) {
  for (uint8_t e : {uint8_t{0}, uint8_t{1}, uint8_t{5}, uint8_t{255}}) {
    auto v = RwBytes::new_({0x41, 0x42, 0});
    EXPECT_EQ(v.str(e, 0), std::nullopt);
    EXPECT_EQ(v.str(e, 0, "XY"), std::nullopt);
    EXPECT_EQ(whole_buffer(v), (Bytes{0x41, 0x42, 0}));
  }
}

TEST(RwBytes, StrUtf8) {
  EXPECT_EQ(RwBytes::new_({0x41, 0x42, 0, 0x43}).str(kEncodingByteUtf8, 0), "AB");
  // A read that finds no text before the terminator answers an empty optional, not an empty
  // string.
  EXPECT_EQ(RwBytes::new_({0, 0x41}).str(kEncodingByteUtf8, 0), std::nullopt);
  EXPECT_EQ(RwBytes::new_({0x41, 0x42}).str(kEncodingByteUtf8, 2), std::nullopt);
  // A text written with U+0000 in it reads back up to that character.
  auto v = RwBytes::new_(Bytes(8, 0xEE));
  // The explicit length of 3 is needed, since a string built from the literal alone would end at
  // the first zero.
  EXPECT_EQ(v.str(kEncodingByteUtf8, 1, std::string("A\0B", 3)), std::string("A\0B", 3));
  EXPECT_EQ(whole_buffer(v), (Bytes{0xEE, 0x41, 0, 0x42, 0, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(v.str(kEncodingByteUtf8, 1), "A");
  // Text and terminator must fit: all or nothing.
  auto w = RwBytes::new_(Bytes(3, 0xEE));
  // Two characters and the terminator need three bytes, but only two are left from position 1.
  EXPECT_EQ(w.str(kEncodingByteUtf8, 1, "AB"), std::nullopt);
  EXPECT_EQ(whole_buffer(w), Bytes(3, 0xEE));
}

// Positions are relative to the parent view, while the child stores its offset in the buffer: 2 +
// 4 = 6. A length of 4 ends exactly at 10; a length of 8 does not fit and is reported on stdout.
TEST(RwBytes, RefAtSharesTheBuffer) {
  auto v = view_of(Bytes(10, 0), 2, 8);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(v.ref_at(4, 8), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Index out of bounds for bytes: 6 + 8 > 10\n");

  auto sub = v.ref_at(4, 4);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->offset(), 6u);
  EXPECT_EQ(sub->len(), 4u);
  EXPECT_TRUE(sub->shares_buffer_with(v));
  sub->u8(0, 0x55);
  EXPECT_EQ(v.u8(4), 0x55);
  v.u8(5, 0x66);
  EXPECT_EQ(sub->u8(1), 0x66);

  ::testing::internal::CaptureStdout();
  // The message shows 2 + kMax unwrapped, one more than 64 bits can hold by 1. Wrapped, the start
  // would be 1 and the request would seem to fit.
  EXPECT_EQ(v.ref_at(kMax, 1), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Index out of bounds for bytes: 18446744073709551617 + 1 > 10\n");
}

TEST(RwBytes, IntoVecCopiesTheView) {
  EXPECT_EQ(view_of(patterned(10), 6, 4).into_vec().value(), (Bytes{patterned(10)[6], patterned(10)[7],
                                                                   patterned(10)[8], patterned(10)[9]}));
  auto bad = view_of(patterned(10), 6, 8);
  auto r = bad.into_vec();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Index out of bounds for bytes: 6 + 8 > 10");
  EXPECT_EQ(bad.u8(0), patterned(10)[6]);  // still usable
  EXPECT_EQ(view_of({}, 0, 0).into_vec().value(), Bytes{});
}

// The copy takes all 10 bytes, not just the two in view, and keeps offset and length, so positions
// mean the same in both. The two writes then show that neither side sees the other's change.
TEST(RwBytes, DeepCloneCopiesTheWholeBuffer) {
  auto v = view_of(patterned(10), 6, 2);
  auto c = v.deep_clone();
  EXPECT_EQ(c.offset(), 6u);
  EXPECT_EQ(c.len(), 2u);
  EXPECT_EQ(c.buffer_len(), 10u);
  EXPECT_FALSE(c.shares_buffer_with(v));
  EXPECT_EQ(whole_buffer(c), patterned(10));
  c.u8(0, 1);
  v.u8(1, 2);
  EXPECT_EQ(v.u8(0), patterned(10)[6]);
  EXPECT_EQ(c.u8(1), patterned(10)[7]);
}

// Only the size and encoding may be printed, so that texts do not end up in the output. The 7
// bytes are the six letters and the terminator.
TEST(RwBytes, FromStrPrintsNoTextBytes) {
  ::testing::internal::CaptureStdout();
  auto v = RwBytes::from_str(Encoding::Utf8, "secret");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "from_str: 7 bytes, UTF-8\n");
  EXPECT_EQ(v.len(), 7u);
  EXPECT_EQ(v.into_vec().value(), (Bytes{'s', 'e', 'c', 'r', 'e', 't', 0}));
}

// Two numberings are in use, and they overlap: tag 2 means UTF-8, but encoding byte 2 means
// GB18030. For all three encodings the byte is the tag plus 2.
TEST(RwBytes, EncodingTags) {
  EXPECT_EQ(encoding_from_tag(0), Encoding::Gb18030);
  EXPECT_EQ(encoding_from_tag(1), Encoding::Utf16Le);
  EXPECT_EQ(encoding_from_tag(2), Encoding::Utf8);
  EXPECT_EQ(encoding_from_tag(3), std::nullopt);
  EXPECT_EQ(encoding_byte(Encoding::Gb18030), 2);
  EXPECT_EQ(encoding_byte(Encoding::Utf16Le), 3);
  EXPECT_EQ(encoding_byte(Encoding::Utf8), 4);
}

TEST(RwBytes, DebugStringShowsTheLockNotTheBytes) {
  auto v = view_of(patterned(4), 1, 2);
  EXPECT_EQ(v.debug_string(),
            "RwBytes { bytes: Mutex { is_locked: false, has_waiters: false }, offset: 1, len: 2 }");
  // The string is built while the lock is held, so debug_string must not wait for that lock
  // itself; otherwise this call could not finish.
  const std::string held = v.buffer()->locked([&](std::vector<uint8_t>&) { return v.debug_string(); });
  EXPECT_EQ(held,
            "RwBytes { bytes: Mutex { is_locked: true, has_waiters: false }, offset: 1, len: 2 }");
}

TEST(RwBytes, OneConverterCallIsAtomic) {
  // Two threads write different 32-bit values to the same field; a reader must only ever
  // see one of them whole.
  auto v = RwBytes::new_(Bytes(4, 0));
  // Shared by three threads, hence atomic; the writers keep going until the reader has done its
  // rounds.
  std::atomic<bool> stop{false};
  std::thread a([&] { while (!stop) v.u32(0, 0x11111111); });
  std::thread b([&] { while (!stop) v.u32(0, 0x22222222); });
  for (int i = 0; i < 20000; ++i) {
    const auto x = v.u32(0);
    // Zero is allowed because the reader may run before the first write. A mixture such as
    // 0x11112222 would mean that a read fell between the bytes of a write.
    ASSERT_TRUE(*x == 0 || *x == 0x11111111 || *x == 0x22222222) << std::hex << *x;
  }
  // Has to come before the joins, since the writers leave their loops only once they see it.
  stop = true;
  a.join();
  b.join();
}

}  // namespace
}  // namespace quillon
