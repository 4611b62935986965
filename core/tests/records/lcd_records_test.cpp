/*
 * Checks the byte layout of the LCD drawing record and the behaviour of its accessors against
 * plain byte buffers. The field tables pair a member with its offset and little-endian bytes, and
 * the tests lay a record over a buffer, read or write through it and compare the result. Views
 * taken from a record share its buffer, so a write through one shows up in the others. Text starts
 * at byte 20, and the kind in byte 0 decides whether it can be read or written and in which
 * encoding, so the text tests set the kind before they touch the text.
 */
#include "api/veyra_device/structures/lcd_records.h"

#include <gtest/gtest.h>

#include <string>

#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using layout::Bytes;
using layout::PlainFieldLayout;
using layout::printed;
using layout::view_of;
using layout::whole_buffer;

// Each row gives member, offset, value and the bytes expected in the buffer, low byte first:
// 0xF81F is stored as 1F F8. The two site values are signed, so -1 is FF FF and -32768 is 00 80.
// Bytes 4 to 7 have no row here because they hold the overlay block, which has its own table and
// test.
const std::vector<layout::FieldCase> kLcdDrawDataFields = {
    QUILLON_FIELD_EXAMPLE(LcdDrawData, type_, 0, 4, 0x04),
    QUILLON_FIELD_EXAMPLE(LcdDrawData, key_num, 1, 42, 0x2A),
    QUILLON_FIELD_EXAMPLE(LcdDrawData, key_event, 2, 2, 0x02),
    QUILLON_FIELD_EXAMPLE(LcdDrawData, fn_mask, 3, 0x81, 0x81),
    QUILLON_FIELD_EXAMPLE(LcdDrawData, site_x, 8, -1, 0xFF, 0xFF),
    QUILLON_FIELD_EXAMPLE(LcdDrawData, site_y, 10, -32768, 0x00, 0x80),
    QUILLON_FIELD_EXAMPLE(LcdDrawData, color, 12, 0xF81F, 0x1F, 0xF8),
    QUILLON_FIELD_EXAMPLE(LcdDrawData, bg_color, 14, 0x07E0, 0xE0, 0x07),
    QUILLON_FIELD_EXAMPLE(LcdDrawData, reserve, 16, 0x12345678, 0x78, 0x56, 0x34, 0x12),
};
QUILLON_FIELD_TABLE(LcdDrawData, kLcdDrawDataFields);

// Offsets in this table count from the start of each small view and not from the record, which is
// why several members sit at 0. The value 258 is 0x0102 and makes the byte order visible as 02 01.
const std::vector<layout::FieldCase> kLcdParametersFields = {
    QUILLON_FIELD_EXAMPLE(LCDFill, width, 0, 258, 0x02, 0x01),
    QUILLON_FIELD_EXAMPLE(LCDFill, height, 2, 240, 0xF0, 0x00),
    QUILLON_FIELD_EXAMPLE(LCDFont, size, 0, 16, 0x10),
    QUILLON_FIELD_EXAMPLE(LCDFont, mixed_mode, 1, 1, 0x01),
    QUILLON_FIELD_EXAMPLE(LCDFont, dig, 2, 3, 0x03),
    QUILLON_FIELD_EXAMPLE(LCDPic, num, 0, 7, 0x07),
    QUILLON_FIELD_EXAMPLE(LCDWidget, num, 0, 5, 0x05),
    QUILLON_FIELD_EXAMPLE(LCDWidget, mixed_mode, 1, 2, 0x02),
};
QUILLON_FIELD_TABLE(LcdParameters, kLcdParametersFields);

// The four parameter views are alternatives over one block at bytes 4 to 7 of the record. They
// differ only in how many of those bytes they cover, so what is written through one is read back
// through the others.
TEST(LcdParameterViews, OverlayBytesFourToSeven) {
  // The handle is kept beside the record so that the shared buffer can be inspected after each
  // write.
  const RwBytes bytes = RwBytes::new_(Bytes(24, 0));
  LcdDrawData d = LcdDrawData::new_(bytes);
  auto info = d.info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->bytes().offset(), 4u);
  EXPECT_EQ(info->bytes().len(), 4u);
  auto fill = info->lcd_fill();
  auto font = info->lcd_font();
  auto pic = info->lcd_pic();
  auto widget = info->lcd_widget();
  ASSERT_TRUE(fill && font && pic && widget);
  EXPECT_EQ(fill->bytes().len(), 4u);
  EXPECT_EQ(font->bytes().len(), 3u);
  EXPECT_EQ(pic->bytes().len(), 1u);
  EXPECT_EQ(widget->bytes().len(), 2u);

  // A width of 0x1234 goes to bytes 4 and 5 as 34 12. The views with one-byte members therefore
  // see 0x34 in their first byte and 0x12 in their second.
  EXPECT_EQ(fill->width(0x1234), 0x1234);
  EXPECT_EQ(whole_buffer(bytes)[4], 0x34);
  EXPECT_EQ(whole_buffer(bytes)[5], 0x12);
  EXPECT_EQ(pic->num(), 0x34);
  EXPECT_EQ(widget->num(), 0x34);
  EXPECT_EQ(font->size(), 0x34);
  EXPECT_EQ(widget->mixed_mode(), 0x12);
  EXPECT_EQ(font->mixed_mode(), 0x12);

  // 258 is 0x0102, so only its low byte, 2, reaches the one-byte members at the start of the
  // block.
  EXPECT_EQ(fill->width(258), 258);
  EXPECT_EQ(font->size(), 2);
  EXPECT_EQ(pic->num(), 2);
  EXPECT_EQ(widget->num(), 2);

  // Height sits at offset 2 of the block, which is bytes 6 and 7 of the record. 0xABCD is stored
  // as CD AB, so dig reads the low byte 0xCD and byte 7 holds 0xAB.
  EXPECT_EQ(fill->height(0xABCD), 0xABCD);
  EXPECT_EQ(font->dig(), 0xCD);
  EXPECT_EQ(d.into_vec().value()[7], 0xAB);
  EXPECT_EQ(d.site_x(), 0);  // byte 8 is no part of the block
}

// The block is handed out only if its four bytes lie inside the buffer; otherwise the call prints
// one line and answers absent. The printed start is the absolute one: a record at offset 10 has
// its block at 14, so 14 + 4 = 18 fits a buffer of 18 but not one of 16.
TEST(LcdParameterViews, ViewsThatDoNotFit) {
  const struct {
    const char* name;
    uint64_t buffer_len, offset;
    bool present;
    const char* line;
  } cases[] = {
      {"exactly the fixed part", 20, 0, true, ""},
      {"eight bytes", 8, 0, true, ""},
      {"six bytes", 6, 0, false, "Index out of bounds for bytes: 4 + 4 > 6\n"},
      {"empty", 0, 0, false, "Index out of bounds for bytes: 4 + 4 > 0\n"},
      {"at offset 10 of 16", 16, 10, false, "Index out of bounds for bytes: 14 + 4 > 16\n"},
      {"at offset 10 of 18", 18, 10, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The view length is 0 in every case, yet the block is still found where the buffer is long
    // enough. This shows that the check uses the buffer length and ignores the length of the view.
    LcdDrawData d = LcdDrawData::new_(view_of(Bytes(c.buffer_len, 0), c.offset, 0));
    std::optional<LCDInfo> info;
    EXPECT_EQ(printed([&] { info = d.info(); }), c.line);
    EXPECT_EQ(info.has_value(), c.present);
    if (info) {
      EXPECT_EQ(info->bytes().offset(), c.offset + 4);
    }
  }

  // The alternatives are tested against the whole buffer, as the block itself is.
  LCDInfo three = LCDInfo::new_(RwBytes::new_({1, 2, 3}));
  // The font view needs three bytes and fits exactly, while the fill view needs four and is
  // refused over the same buffer.
  EXPECT_TRUE(three.lcd_font());
  std::optional<LCDFill> fill;
  EXPECT_EQ(printed([&] { fill = three.lcd_fill(); }),
            "Index out of bounds for bytes: 0 + 4 > 3\n");
  EXPECT_FALSE(fill);
}

// Reading stops at the first zero or at the end of the buffer, whichever comes first, and the view
// length does not limit it. A region that is missing or starts with a zero gives an absent value,
// not an empty string.
TEST(LcdDrawText, OnlyTextKindsHaveText) {
  const struct {
    const char* name;
    uint8_t kind;
    Bytes text_region;
    uint64_t view_len;
    std::optional<std::string> text;
  } cases[] = {
      {"kind 4", 4, {'A', 'B', 0x00, 'C'}, 24, "AB"},
      {"kind 4 runs past the view to the buffer's end", 4, {'a', 'b', 'c', 'd'}, 20, "abcd"},
      {"kind 4 zero first", 4, {0x00, 'A'}, 22, std::nullopt},
      {"kind 4 no text region", 4, {}, 20, std::nullopt},
      {"kind 3", 3, {'A', 'B', 0x00}, 23, std::nullopt},
      {"kind 0", 0, {'A', 'B', 0x00}, 23, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 20 fixed bytes come first, so the text region of a case lands exactly at byte 20.
    Bytes buffer(20, 0);
    buffer[0] = c.kind;
    buffer.insert(buffer.end(), c.text_region.begin(), c.text_region.end());
    LcdDrawData d = LcdDrawData::new_(view_of(buffer, 0, c.view_len));
    EXPECT_EQ(d.str(), c.text);
  }
  // An empty record has no kind byte, so neither a read nor a write has an encoding to work with
  // and both answer absent.
  EXPECT_EQ(LcdDrawData::empty().str(), std::nullopt);
  EXPECT_EQ(LcdDrawData::empty().str("a"), std::nullopt);
}

// One write of text and its expected effect. The absent form of stored also covers kinds that
// carry no text. buffer_len must be at least 1 for the kind byte, and a case with stored bytes
// needs room for all of them after byte 20.
struct LcdWriteCase {
  const char* name;
  uint8_t kind;
  std::string text;
  uint64_t buffer_len;
  std::optional<Bytes> stored;  // bytes from 20 on; absent: the text does not fit
};

// Runs each case on a fresh buffer and compares the whole buffer, not just the text region, so a
// stray write anywhere fails the test.
void check_text_writes(const std::vector<LcdWriteCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 0xEE filler differs from the letters and from the terminator used in the cases, so any
    // byte the write touches stands out.
    Bytes before(c.buffer_len, 0xEE);
    before[0] = c.kind;
    const RwBytes bytes = RwBytes::new_(before);
    LcdDrawData d = LcdDrawData::new_(bytes);
    // A refused write must leave no partial text: the answer is absent and the buffer is the same
    // as before.
    if (!c.stored) {
      EXPECT_EQ(d.str(c.text), std::nullopt);
      EXPECT_EQ(whole_buffer(bytes), before);
      continue;
    }
    EXPECT_EQ(d.str(c.text), c.text);
    Bytes expected = before;
    std::copy(c.stored->begin(), c.stored->end(), expected.begin() + 20);
    EXPECT_EQ(whole_buffer(bytes), expected);  // bytes behind the terminator keep their value
    // Empty text is a valid write that stores just the terminator, but reading it back finds a
    // zero first and answers absent.
    EXPECT_EQ(d.str(), c.text.empty() ? std::nullopt : std::optional<std::string>(c.text));
  }
}

// The text needs 20 bytes, its own length and one zero. For "abc" that is 20 + 3 + 1 = 24, so 24
// is accepted and 23 refused; empty text needs 21.
TEST(LcdDrawText, WritesUtf8) {
  check_text_writes({
      {"AB into 23", 4, "AB", 23, Bytes{0x41, 0x42, 0x00}},
      {"abc into 24", 4, "abc", 24, Bytes{0x61, 0x62, 0x63, 0x00}},
      {"abc into 30", 4, "abc", 30, Bytes{0x61, 0x62, 0x63, 0x00}},
      {"abc into 23", 4, "abc", 23, std::nullopt},
      {"one letter into 20", 4, "A", 20, std::nullopt},
      {"empty text", 4, "", 21, Bytes{0x00}},
      {"kind 3 writes nothing", 3, "abc", 30, std::nullopt},
      {"kind 0 writes nothing", 0, "abc", 30, std::nullopt},
  });
}

// Kind 5 stores two bytes per unit, low byte first, and a two-byte terminator. "abc" needs 20 + 6
// + 2 = 28 bytes, so a buffer of 27 is refused even though the letters alone would fit.
TEST(LcdDrawTextCodecs, WritesUtf16) {
  check_text_writes({
      {"AB into 26", 5, "AB", 26, Bytes{0x41, 0x00, 0x42, 0x00, 0x00, 0x00}},
      {"abc into 28", 5, "abc", 28, Bytes{0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00}},
      {"abc into 27", 5, "abc", 27, std::nullopt},
      {"one letter into 20", 5, "A", 20, std::nullopt},
  });
}

// Covers what reading does with a change of kind, a trailing half unit, a byte order mark and
// malformed bytes.
TEST(LcdDrawTextCodecs, ReadsUtf16) {
  Bytes buffer(20, 0);
  buffer[0] = 5;
  const Bytes region = {0x41, 0x00, 0x42, 0x00, 0x00, 0x00};
  buffer.insert(buffer.end(), region.begin(), region.end());
  const RwBytes bytes = RwBytes::new_(buffer);
  LcdDrawData d = LcdDrawData::new_(bytes);
  EXPECT_EQ(d.str(), "AB");
  EXPECT_EQ(d.type_(4), 4);  // the same bytes as UTF-8 end at the first zero
  EXPECT_EQ(d.str(), "A");

  // Three bytes hold one whole unit and half of another. The lone 0x42 at the end is dropped and
  // "A" remains.
  Bytes odd(20, 0);
  odd[0] = 5;
  for (const uint8_t b : Bytes{0x41, 0x00, 0x42}) odd.push_back(b);
  EXPECT_EQ(LcdDrawData::new_(RwBytes::new_(odd)).str(), "A");

  // FE FF at the start marks the text as high byte first, so 00 41 is read as "A". The mark itself
  // is not part of the result.
  Bytes marked(20, 0);
  marked[0] = 5;
  for (const uint8_t b : Bytes{0xFE, 0xFF, 0x00, 0x41}) marked.push_back(b);
  EXPECT_EQ(LcdDrawData::new_(RwBytes::new_(marked)).str(), "A");

  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it. The whole text is then
  // absent, with no replacement character.
  Bytes invalid(20, 0);
  invalid[0] = 4;
  for (const uint8_t b : Bytes{0xC3, 0x28}) invalid.push_back(b);
  EXPECT_EQ(LcdDrawData::new_(RwBytes::new_(invalid)).str(), std::nullopt);
}

// With a view that starts at byte 9, every offset has to be added to that base: the block is at 13
// and the text at 29. FE FF in site_x is 0xFFFE, which is -2 as a signed value. The exported
// vector covers the 21 bytes of the view and not all 40 of the buffer.
TEST(LcdDrawDataRecord, ViewInsideALongerBuffer) {
  Bytes buffer(40, 0);
  const uint64_t n = 9;
  buffer[n] = 4;
  buffer[n + 8] = 0xFE;
  buffer[n + 9] = 0xFF;
  buffer[n + 20] = 'x';
  LcdDrawData d = LcdDrawData::new_(view_of(buffer, n, 21));
  EXPECT_EQ(d.type_(), 4);
  EXPECT_EQ(d.site_x(), -2);
  EXPECT_EQ(d.info()->bytes().offset(), n + 4);
  EXPECT_EQ(d.str(), "x");
  EXPECT_EQ(d.into_vec()->size(), 21u);
}

// A record without bytes answers absent to reads and writes alike, while exporting or cloning it
// still works and yields zero bytes.
TEST(LcdDrawDataRecord, EmptyRecord) {
  LcdDrawData d = LcdDrawData::empty();
  EXPECT_EQ(d.type_(), std::nullopt);
  EXPECT_EQ(d.reserve(1), std::nullopt);
  EXPECT_EQ(d.into_vec().value(), Bytes{});
  LcdDrawData copy = d.deep_clone();
  EXPECT_EQ(copy.into_vec().value(), Bytes{});
}

}  // namespace
}  // namespace quillon
