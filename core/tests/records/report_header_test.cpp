/*
 * Checks the report header record: plain one- and two-byte fields at fixed offsets, and a 16-bit
 * word at offset 4 that holds the length in its low 10 bits and the status in its top 6. Plain
 * fields answer absent when their bytes are missing, while length and status fail with an error.
 * Two helpers build a header around a chosen word and read that word back raw, so the tests see
 * what a setter stored as well as what it answered. Further tests cover short buffers, odd views,
 * copies, and two threads writing the two halves of the word.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/veyra_device/structures/report_header.h"
#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using layout::FieldCase;
using layout::PlainFieldLayout;

// Bytes 4 and 5 are left out: len and status share them and return a result that can fail, so they
// get tests of their own.
const std::vector<FieldCase> kHidReportHeaderFields = {
    QUILLON_FIELD_CASE(HidReportHeader, report_id, 0, 1),
    QUILLON_FIELD_CASE(HidReportHeader, echo, 1, 1),
    QUILLON_FIELD_CASE(HidReportHeader, crc, 2, 2),
    QUILLON_FIELD_CASE(HidReportHeader, cmd, 6, 1),
    QUILLON_FIELD_CASE(HidReportHeader, index, 7, 1),
};
QUILLON_FIELD_TABLE(HidReportHeader, kHidReportHeaderFields);

// Stores the word low byte first, so 0x8C12 becomes 0x12, 0x8C. The report id and cmd are nonzero
// so that a setter spilling over them would show.
HidReportHeader header_with_word(uint16_t word) {
  return HidReportHeader::new_(RwBytes::new_(
      {0x21, 0x13, 0, 0, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), 0x10, 0}));
}

uint16_t word_of(const HidReportHeader& header) {
  return header.bytes().u16(4).value();
}

// 0x8C12 & 0x3FF is 0x12, or 18; 0x8C12 >> 10 is 35.
TEST(HidReportHeaderRecord, WordSplitsIntoLengthAndStatus) {
  auto header = header_with_word(0x8C12);
  EXPECT_EQ(header.len().value(), 18);
  EXPECT_EQ(header.status().value(), 35);
}

TEST(HidReportHeaderRecord, SettersKeepTheOtherFieldAndAnswerTheGivenValue) {
  struct Case {
    uint16_t word;
    bool set_len;  // else status
    uint16_t value;
    uint16_t word_after;
  };
  // Each setter trims its value to its own bits and keeps the rest. Length 0x500 leaves 0x100 in
  // 10 bits, and beside the old status bits 0x8C00 that makes 0x8D00.
  const Case cases[] = {
      {0x8C12, false, 1, 0x0412},
      {0x8C12, false, 65, 0x0412},  // only the low 6 bits of the status reach the header
      {0x8C12, true, 0x500, 0x8D00},
      {(3 << 10) | 5, true, 1024 + 5, (3 << 10) | 5},
      {(3 << 10) | 5, false, 65, (1 << 10) | 5},
      {0xFFFF, true, 0, 0xFC00},
      {0xFFFF, false, 0, 0x03FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word << (c.set_len ? " len " : " status ")
                                    << c.value);
    auto header = header_with_word(c.word);
    if (c.set_len) {
      // The answer is the argument untrimmed: 0x500 comes back although the word holds only 0x100
      // of it.
      EXPECT_EQ(header.len(c.value).value(), c.value);
    } else {
      const auto s = static_cast<uint8_t>(c.value);
      EXPECT_EQ(header.status(s).value(), s);
    }
    EXPECT_EQ(word_of(header), c.word_after);
    EXPECT_EQ(header.report_id(), 0x21);
    EXPECT_EQ(header.cmd(), 0x10);
  }
}

// Five bytes end in the middle of the word, so reads and writes both fail, and byte 4 must not be
// changed on its own.
TEST(HidReportHeaderRecord, MissingWordFailsTheCallAndWritesNothing) {
  const std::vector<uint8_t> before = {1, 2, 3, 4, 5};
  auto header = HidReportHeader::new_(RwBytes::new_(before));
  const auto len_read = header.len();
  ASSERT_FALSE(len_read.ok());
  EXPECT_EQ(len_read.error(), "sta_len not found in HidReportHeader");
  EXPECT_EQ(header.len(uint16_t{7}).error(), "sta_len not found in HidReportHeader");
  EXPECT_EQ(header.status().error(), "sta_len not found in HidReportHeader");
  EXPECT_EQ(header.status(uint8_t{1}).error(), "sta_len not found in HidReportHeader");
  EXPECT_EQ(header.into_vec().value(), before);

  // Seven bytes hold the whole word but not the index at offset 7, so only the index is absent.
  auto seven = HidReportHeader::new_(RwBytes::new_({0, 0, 0, 0, 0x12, 0x8C, 0}));
  EXPECT_EQ(seven.len().value(), 18);
  EXPECT_EQ(seven.index(), std::nullopt);
}

// The view claims 8 bytes but only 4 remain after its base. The crc still fits at bytes 6 and 7;
// the word would start at 8, past the end.
TEST(HidReportHeaderRecord, HeaderAtBaseOffsetFour) {
  auto buffer = RwBytes::new_({0, 0, 0, 0, 0xA1, 0xA2, 0x34, 0x12}).buffer();
  auto header = HidReportHeader::new_(RwBytes(buffer, 4, 8));
  EXPECT_EQ(header.report_id(), 0xA1);
  EXPECT_EQ(header.echo(), 0xA2);
  EXPECT_EQ(header.crc(), 0x1234);
  EXPECT_FALSE(header.len().ok());
  EXPECT_FALSE(header.status().ok());
  EXPECT_EQ(header.cmd(), std::nullopt);
  EXPECT_EQ(header.index(), std::nullopt);
}

// Fields are limited by the buffer and into_vec by the view, so the writes succeed while the
// exported bytes stay empty.
TEST(HidReportHeaderRecord, ZeroLengthViewStillReachesTheBuffer) {
  auto buffer = RwBytes::new_(std::vector<uint8_t>(8, 0)).buffer();
  auto header = HidReportHeader::new_(RwBytes(buffer, 0, 0));
  EXPECT_EQ(header.len(uint16_t{20}).value(), 20);
  EXPECT_EQ(header.cmd(uint8_t{0x26}), 0x26);
  EXPECT_EQ(header.len().value(), 20);
  EXPECT_EQ(header.into_vec().value(), std::vector<uint8_t>{});
}

TEST(HidReportHeaderRecord, EmptyRecordAndCopies) {
  auto empty = HidReportHeader::empty();
  EXPECT_EQ(empty.report_id(uint8_t{1}), std::nullopt);
  EXPECT_FALSE(empty.len().ok());
  EXPECT_EQ(empty.into_vec().value(), std::vector<uint8_t>{});

  auto header = header_with_word(0);
  auto clone = header.deep_clone();
  auto shared = header.auto_accessor_get_bytes();
  // 258 is 0x0102, so the clone's bytes 2 and 3 become 2 and 1, while the original's crc stays 0.
  EXPECT_EQ(clone.crc(uint16_t{258}), 258);
  EXPECT_EQ(header.crc(), 0);
  EXPECT_EQ(shared.u8(7, uint8_t{9}), 9);
  EXPECT_EQ(header.index(), 9);
  EXPECT_EQ(clone.into_vec().value()[2], 2);
  EXPECT_EQ(clone.into_vec().value()[3], 1);
}

// Two views of one header: one keeps writing the length, the other the status. Neither may
// undo the other's last write, which a read and a later separate write of the shared word
// would do.
TEST(HidReportHeaderRecord, ConcurrentLengthAndStatusWritesKeepEachOther) {
  const auto view = RwBytes::new_(std::vector<uint8_t>(8, 0));
  std::atomic<bool> lost{false};
  auto writer = [&](bool lengths) {
    auto header = HidReportHeader::new_(view);
    for (int i = 0; i < 20000 && !lost; ++i) {
      if (lengths) {
        // The remainders keep each value within its field, 10 bits here and 6 for the status, so
        // the value read back can be compared untrimmed.
        const auto v = static_cast<uint16_t>(i % 1024);
        (void)header.len(v);
        if (header.len().value() != v) lost = true;
      } else {
        const auto v = static_cast<uint8_t>(i % 64);
        (void)header.status(v);
        if (header.status().value() != v) lost = true;
      }
    }
  };
  std::thread a(writer, true);
  std::thread b(writer, false);
  // Both threads use the view and the flag by reference, so they must end before the flag is
  // judged and the locals go away.
  a.join();
  b.join();
  EXPECT_FALSE(lost);
}

}  // namespace
}  // namespace quillon
