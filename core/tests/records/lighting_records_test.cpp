/*
 * Checks the lighting records bit by bit: colour words, RGB triples, a map of 128 flags, packed
 * parts and lists of entries that follow a fixed header. The common pattern is to lay a record
 * over a known buffer, call an accessor with no value to read or with a value to write, and
 * compare the whole buffer afterwards. A write that does not fit must answer absent and change
 * nothing. Entries and colours handed out as lists are views into the record's own buffer, so
 * changes through them reach the record, whereas a deep clone has separate bytes.
 */
#include "api/veyra_device/structures/lighting_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/result.h"
#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using layout::Bytes;
using layout::PlainFieldLayout;
using layout::printed;
using layout::view_of;
using layout::whole_buffer;

// Each byte holds its own index, so a value that is read shows which offset it came from and a
// stray write is easy to see. The cast would wrap past 255, but the buffers here stay far below
// that.
Bytes counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

// ---------------------------------------------------------------- LedEffect

const std::vector<layout::FieldCase> kLedEffectFields = {
    QUILLON_FIELD_EXAMPLE(LedEffect, r, 0, 0x11, 0x11),
    QUILLON_FIELD_EXAMPLE(LedEffect, g, 1, 0x22, 0x22),
    QUILLON_FIELD_EXAMPLE(LedEffect, b, 2, 0x33, 0x33),
    QUILLON_FIELD_EXAMPLE(LedEffect, sw, 3, 0xFF, 0xFF),
    QUILLON_FIELD_EXAMPLE(LedEffect, mode, 4, 5, 0x05),
    QUILLON_FIELD_EXAMPLE(LedEffect, sub_mode, 5, 12, 0x0C),
    QUILLON_FIELD_EXAMPLE(LedEffect, speed, 6, 100, 0x64),
    QUILLON_FIELD_EXAMPLE(LedEffect, brightness, 7, 50, 0x32),
};
// Covers the eight single-byte members only. The four-byte colour words from byte 8 on are tested
// separately, because their byte order differs from that of plain integers.
QUILLON_FIELD_TABLE(LedEffect, kLedEffectFields);

using ColorWordAccess = std::function<std::optional<uint32_t>(LedEffect&, std::optional<uint32_t>)>;

// One colour word: the offset of its first byte in the record and a callable that reads when given
// nothing and writes when given a value.
struct ColorWordCase {
  const char* name;
  uint64_t offset;
  ColorWordAccess access;
};

// Binds the slot number so that a profile colour can be called like the named colours. The slots
// lie four bytes apart from byte 8, so profile(2) belongs at 8 + 4 * 2 = 16.
ColorWordAccess profile(uint8_t p) {
  return [p](LedEffect& e, std::optional<uint32_t> v) { return e.profile_color(p, v); };
}

// Wraps a pointer to a member accessor in the same call shape that profile() gives, which lets one
// table hold both sorts.
ColorWordAccess word(std::optional<uint32_t> (LedEffect::*m)(std::optional<uint32_t>)) {
  return [m](LedEffect& e, std::optional<uint32_t> v) { return (e.*m)(v); };
}

// The table is built on the first call and reused after that. Its ten words follow each other
// without gaps from byte 8, and the last one ends at 44 + 4 = 48, the record size used below.
const std::vector<ColorWordCase>& color_words() {
  static const std::vector<ColorWordCase> cases = {
      {"profile 0", 8, profile(0)},
      {"profile 1", 12, profile(1)},
      {"profile 2", 16, profile(2)},
      {"profile 3", 20, profile(3)},
      {"numlock_color", 24, word(&LedEffect::numlock_color)},
      {"capslock_color", 28, word(&LedEffect::capslock_color)},
      {"scrolllock_color", 32, word(&LedEffect::scrolllock_color)},
      {"socd_color", 36, word(&LedEffect::socd_color)},
      {"fn_diff_color", 40, word(&LedEffect::fn_diff_color)},
      {"tap_color", 44, word(&LedEffect::tap_color)},
  };
  return cases;
}

// In the buffer a word is red, green, blue, alpha, while callers see 0xAARRGGBB. The bytes 11 22
// 33 FF thus read as 0xFF112233, which is neither plain little-endian nor big-endian order.
TEST(LedEffectColorWords, StoredRedFirstAndCrossAsArgb) {
  for (const auto& c : color_words()) {
    SCOPED_TRACE(c.name);
    const auto at = static_cast<std::ptrdiff_t>(c.offset);

    Bytes stored(48, 0);
    stored[c.offset] = 0x11;
    stored[c.offset + 1] = 0x22;
    stored[c.offset + 2] = 0x33;
    stored[c.offset + 3] = 0xFF;
    LedEffect reader = LedEffect::new_(RwBytes::new_(stored));
    EXPECT_EQ(c.access(reader, std::nullopt), 0xFF112233u);

    stored[c.offset + 3] = 0x00;  // the fourth byte is the alpha, also when it is 0
    LedEffect no_alpha = LedEffect::new_(RwBytes::new_(stored));
    EXPECT_EQ(c.access(no_alpha, std::nullopt), 0x00112233u);

    const RwBytes bytes = RwBytes::new_(Bytes(48, 0));
    LedEffect writer = LedEffect::new_(bytes);
    // Writing 0x80445566 must store 44 55 66 80 at the word's offset and leave the other 44 bytes
    // at zero.
    EXPECT_EQ(c.access(writer, 0x80445566u), 0x80445566u);
    Bytes expected(48, 0);
    const Bytes word_bytes = {0x44, 0x55, 0x66, 0x80};
    std::copy(word_bytes.begin(), word_bytes.end(), expected.begin() + at);
    EXPECT_EQ(whole_buffer(bytes), expected);
    // The second write goes over bytes that are already set, so it also proves that an alpha of 0
    // replaces the earlier 0x80.
    EXPECT_EQ(c.access(writer, 0x00FFFFFFu), 0x00FFFFFFu);
    const Bytes after = whole_buffer(bytes);
    EXPECT_EQ(Bytes(after.begin() + at, after.begin() + at + 4), (Bytes{0xFF, 0xFF, 0xFF, 0x00}));

    // One byte short: no read, and the setter writes nothing at all and says so.
    const Bytes short_bytes = counting(c.offset + 3);
    const RwBytes short_view = RwBytes::new_(short_bytes);
    LedEffect short_record = LedEffect::new_(short_view);
    EXPECT_EQ(c.access(short_record, std::nullopt), std::nullopt);
    EXPECT_EQ(c.access(short_record, 0xFF010203u), std::nullopt);
    // Three of the four bytes would have fitted. The counting pattern would reveal them if the
    // setter had stored a part of the word.
    EXPECT_EQ(whole_buffer(short_view), short_bytes);

    // Base offset 5 inside a longer buffer.
    Bytes longer(60, 0);
    // Only red and blue are set, so a correct read at the shifted base gives 0x00AA00BB. A swap of
    // the two, or a forgotten base offset, would give another value.
    longer[5 + c.offset] = 0xAA;
    longer[5 + c.offset + 2] = 0xBB;
    LedEffect inner = LedEffect::new_(view_of(longer, 5, 48));
    EXPECT_EQ(c.access(inner, std::nullopt), 0x00AA00BBu);
  }
}

// Slot 4 would fall on byte 8 + 4 * 4 = 24, which belongs to numlock_color. The buffer has room
// for it, so the refusal must come from the slot range and not from a length check.
TEST(LedEffectColorWords, ProfileAboveThreeIsNoSlot) {
  const RwBytes bytes = RwBytes::new_(Bytes(64, 0));
  LedEffect e = LedEffect::new_(bytes);
  EXPECT_EQ(e.profile_color(4), std::nullopt);
  EXPECT_EQ(e.profile_color(4, 0xFFFFFFFFu), std::nullopt);
  EXPECT_EQ(e.profile_color(255, 0xFFFFFFFFu), std::nullopt);
  EXPECT_EQ(whole_buffer(bytes), Bytes(64, 0));
}

// With 47 bytes the last word lacks its fourth byte, while the one at 40 to 43 is complete. Each
// word is checked on its own, so a short record still serves the words that fit.
TEST(LedEffectColorWords, ShortRecordKeepsTheWordsThatFit) {
  LedEffect e = LedEffect::new_(RwBytes::new_(Bytes(47, 0)));
  EXPECT_EQ(e.tap_color(), std::nullopt);
  EXPECT_EQ(e.tap_color(0xFF123456u), std::nullopt);
  EXPECT_EQ(e.fn_diff_color(0xFF123456u), 0xFF123456u);
  EXPECT_EQ(e.fn_diff_color(), 0xFF123456u);
}

// Byte 3 is the switch here and not an alpha, unlike the fourth byte of the words above. The
// joined colour reports alpha 0xFF whatever the switch holds.
TEST(LedEffectColor, ReadsAlwaysOpaqueFromBytesZeroToTwo) {
  for (const uint8_t sw : {uint8_t{0}, uint8_t{255}}) {
    LedEffect e = LedEffect::new_(RwBytes::new_({0x11, 0x22, 0x33, sw}));
    EXPECT_EQ(e.color(), 0xFF112233u) << "sw " << int{sw};
  }
}

// The setter stores the red, green and blue bytes and drops the alpha 0x80, because the place
// where it would go holds the switch. The answer repeats the argument unchanged, but the next read
// gives 0xFF445566.
TEST(LedEffectColor, WriteStoresRgbAndLeavesTheSwitch) {
  const RwBytes bytes = RwBytes::new_({0, 0, 0, 0xFF, 0x07});
  LedEffect e = LedEffect::new_(bytes);
  EXPECT_EQ(e.color(0x80445566u), 0x80445566u);
  EXPECT_EQ(whole_buffer(bytes), (Bytes{0x44, 0x55, 0x66, 0xFF, 0x07}));
  EXPECT_EQ(e.color(), 0xFF445566u);
}

TEST(LedEffectColor, ShortBuffers) {
  // Three bytes: the parts read, the joined read needs the switch byte as well, a write fits.
  const RwBytes three = RwBytes::new_({1, 2, 3});
  LedEffect e3 = LedEffect::new_(three);
  EXPECT_EQ(e3.r(), 1);
  EXPECT_EQ(e3.b(), 3);
  EXPECT_EQ(e3.color(), std::nullopt);
  // The write needs only bytes 0 to 2. On this buffer a successful write can therefore not be read
  // back through color(), only through the single parts.
  EXPECT_EQ(e3.color(0xFF445566u), 0xFF445566u);
  EXPECT_EQ(whole_buffer(three), (Bytes{0x44, 0x55, 0x66}));

  // Two bytes: the colour does not fit, nothing is written.
  const RwBytes two = RwBytes::new_({1, 2});
  LedEffect e2 = LedEffect::new_(two);
  EXPECT_EQ(e2.color(0xFF445566u), std::nullopt);
  EXPECT_EQ(whole_buffer(two), (Bytes{1, 2}));
}

// Without bytes, reads and writes of the colour accessors used here answer absent, and the record
// still exports as zero bytes.
TEST(LedEffectColor, EmptyRecordHasNoColour) {
  LedEffect e = LedEffect::empty();
  EXPECT_EQ(e.color(), std::nullopt);
  EXPECT_EQ(e.color(0xFF000000u), std::nullopt);
  EXPECT_EQ(e.numlock_color(0xFF000000u), std::nullopt);
  EXPECT_EQ(e.profile_color(0, 0xFF000000u), std::nullopt);
  EXPECT_EQ(e.sw(255), std::nullopt);
  EXPECT_EQ(e.into_vec().value(), Bytes{});
}

// A write to the clone must not reach the source. The word 0xFF0000FF is pure blue, the third byte
// of the word at 28, so it shows up at byte 30 of the clone.
TEST(LedEffectRecord, DeepCloneIsIndependent) {
  LedEffect e = LedEffect::new_(RwBytes::new_(Bytes(48, 0)));
  LedEffect copy = e.deep_clone();
  ASSERT_EQ(copy.capslock_color(0xFF0000FFu), 0xFF0000FFu);
  EXPECT_EQ(e.capslock_color(), 0u);
  EXPECT_EQ(copy.into_vec().value()[28 + 2], 0xFF);
}

// ---------------------------------------------------------------- AmbientLED

const std::vector<layout::FieldCase> kAmbientLEDFields = {
    QUILLON_FIELD_EXAMPLE(AmbientLED, brightness, 0, 100, 0x64),
    QUILLON_FIELD_EXAMPLE(AmbientLED, speed, 1, 150, 0x96),
    QUILLON_FIELD_EXAMPLE(AmbientLED, led_count, 2, 24, 0x18),
    QUILLON_FIELD_EXAMPLE(AmbientLED, reserve, 3, 0xEE, 0xEE),
    QUILLON_FIELD_EXAMPLE(AmbientLED, mode, 4, 101, 0x65),
    QUILLON_FIELD_EXAMPLE(AmbientLED, r, 5, 0x12, 0x12),
    QUILLON_FIELD_EXAMPLE(AmbientLED, g, 6, 0x34, 0x34),
    QUILLON_FIELD_EXAMPLE(AmbientLED, b, 7, 0x56, 0x56),
    QUILLON_FIELD_EXAMPLE(AmbientLED, sub_mode, 8, 5, 0x05),
    QUILLON_FIELD_EXAMPLE(AmbientLED, r1, 9, 0x9A, 0x9A),
    QUILLON_FIELD_EXAMPLE(AmbientLED, g1, 10, 0xBC, 0xBC),
    QUILLON_FIELD_EXAMPLE(AmbientLED, b1, 11, 0xDE, 0xDE),
    QUILLON_FIELD_EXAMPLE(AmbientLED, res1, 12, 0x0F, 0x0F),
    QUILLON_FIELD_EXAMPLE(AmbientLED, r2, 13, 0x21, 0x21),
    QUILLON_FIELD_EXAMPLE(AmbientLED, g2, 14, 0x43, 0x43),
    QUILLON_FIELD_EXAMPLE(AmbientLED, b2, 15, 0x65, 0x65),
    QUILLON_FIELD_EXAMPLE(AmbientLED, res2, 16, 0x12345678, 0x78, 0x56, 0x34, 0x12),
};
// The table ends with the four bytes at 16 to 19. Bytes 20 to 35 hold the flag map and are tested
// on their own below.
QUILLON_FIELD_TABLE(AmbientLED, kAmbientLEDFields);

using RgbAccess = std::optional<uint32_t> (AmbientLED::*)(std::optional<uint32_t>);

// These colours take three bytes and have no alpha. The top byte of the word is 0 on a read and
// ignored on a write, so a written 0xFFABCDEF comes back as 0x00ABCDEF.
TEST(AmbientLedColors, ThreeBytesRedFirst) {
  const struct {
    const char* name;
    uint64_t offset;
    RgbAccess access;
  } cases[] = {{"color", 5, &AmbientLED::color},
               {"color1", 9, &AmbientLED::color1},
               {"color2", 13, &AmbientLED::color2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stored(36, 0);
    stored[c.offset] = 0x12;
    stored[c.offset + 1] = 0x34;
    stored[c.offset + 2] = 0x56;
    stored[c.offset + 3] = 0x78;  // the next byte is no part of the colour
    AmbientLED reader = AmbientLED::new_(RwBytes::new_(stored));
    EXPECT_EQ((reader.*c.access)(std::nullopt), 0x00123456u);

    const RwBytes bytes = RwBytes::new_(Bytes(36, 0));
    AmbientLED writer = AmbientLED::new_(bytes);
    EXPECT_EQ((writer.*c.access)(0xFFABCDEFu), 0xFFABCDEFu);  // answered whole
    Bytes expected(36, 0);
    expected[c.offset] = 0xAB;
    expected[c.offset + 1] = 0xCD;
    expected[c.offset + 2] = 0xEF;
    EXPECT_EQ(whole_buffer(bytes), expected);
    EXPECT_EQ((writer.*c.access)(std::nullopt), 0x00ABCDEFu);  // top byte not stored

    // The buffer ends after two of the three bytes. The write must be refused as a whole and leave
    // both of them as they were.
    const Bytes short_bytes = counting(c.offset + 2);
    const RwBytes short_view = RwBytes::new_(short_bytes);
    AmbientLED short_record = AmbientLED::new_(short_view);
    EXPECT_EQ((short_record.*c.access)(std::nullopt), std::nullopt);
    EXPECT_EQ((short_record.*c.access)(0x00010203u), std::nullopt);
    EXPECT_EQ(whole_buffer(short_view), short_bytes);
  }
}

// Ten bytes hold the first colour at 5 to 7 in full, only the red byte of the second at 9, and
// nothing of the third at 13. Each accessor decides for itself, so the first works while the
// others answer absent.
TEST(AmbientLedColors, TenByteRecord) {
  const RwBytes bytes = RwBytes::new_(counting(10));
  AmbientLED a = AmbientLED::new_(bytes);
  EXPECT_EQ(a.color(), 0x00050607u);
  EXPECT_EQ(a.color(0x00A0B0C0u), 0x00A0B0C0u);
  EXPECT_EQ(a.color1(), std::nullopt);
  EXPECT_EQ(a.color1(0x00FFFFFFu), std::nullopt);  // byte 9 alone is not written
  EXPECT_EQ(a.color2(0x00FFFFFFu), std::nullopt);
  EXPECT_EQ(whole_buffer(bytes), (Bytes{0, 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 8, 9}));
}

// Flag i is bit i % 8 of byte 20 + i / 8, counted from the lowest bit. 0x06 in byte 21 has bits 1
// and 2 set and gives flags 9 and 10; 0x80 in byte 35 is bit 7 of the sixteenth byte, which is
// flag 15 * 8 + 7 = 127.
TEST(AmbientLedMap, BitsLowestFirst) {
  Bytes stored(36, 0);
  stored[20] = 0x01;
  stored[21] = 0x06;
  stored[35] = 0x80;
  AmbientLED a = AmbientLED::new_(RwBytes::new_(stored));
  const auto flags = a.led_map();
  ASSERT_TRUE(flags);
  ASSERT_EQ(flags->size(), 128u);
  for (size_t i = 0; i < 128; ++i) {
    const bool on = i == 0 || i == 9 || i == 10 || i == 127;
    EXPECT_EQ((*flags)[i], on) << "flag " << i;
  }
}

TEST(AmbientLedMap, WriteTakesExactly128Flags) {
  const RwBytes bytes = RwBytes::new_(Bytes(36, 0));
  AmbientLED a = AmbientLED::new_(bytes);
  // A list of the wrong length is refused outright. It is neither padded nor cut, and no byte
  // changes.
  EXPECT_EQ(a.led_map(std::vector<bool>(127, true)), std::nullopt);
  EXPECT_EQ(a.led_map(std::vector<bool>(129, true)), std::nullopt);
  EXPECT_EQ(whole_buffer(bytes), Bytes(36, 0));

  EXPECT_EQ(a.led_map(std::vector<bool>(128, true)), std::vector<bool>(128, true));
  Bytes expected(36, 0);
  // 128 flags fill 16 bytes, from 20 to the end of the 36-byte record, so the bytes before 20 must
  // stay zero.
  std::fill(expected.begin() + 20, expected.end(), 0xFF);
  EXPECT_EQ(whole_buffer(bytes), expected);

  // This write follows one that set every flag, so it also shows that false clears a bit. Flag 8
  // is the lowest bit of byte 21 and flag 127 the highest of byte 35, while byte 20 goes back to
  // zero.
  std::vector<bool> one(128, false);
  one[8] = true;
  one[127] = true;
  EXPECT_EQ(a.led_map(one), one);
  EXPECT_EQ(whole_buffer(bytes)[20], 0x00);
  EXPECT_EQ(whole_buffer(bytes)[21], 0x01);
  EXPECT_EQ(whole_buffer(bytes)[35], 0x80);
  EXPECT_EQ(a.led_map(), one);
}

// At 35 bytes the map is one byte short while the fields before it still fit and read normally.
// The res2 bytes 10 11 12 13 give 0x13121110, low byte first.
TEST(AmbientLedMap, ShortBufferPrintsAndAnswersAbsent) {
  const RwBytes bytes = RwBytes::new_(counting(35));
  AmbientLED a = AmbientLED::new_(bytes);
  EXPECT_EQ(a.b2(), 15);
  EXPECT_EQ(a.res2(), 0x13121110u);
  EXPECT_EQ(a.color2(), 0x000D0E0Fu);
  std::optional<std::vector<bool>> read;
  std::optional<std::vector<bool>> write;
  // Both calls run inside one capture, so the expected output has two lines: the read and the
  // write each report the miss once.
  const auto out = printed([&] {
    read = a.led_map();
    write = a.led_map(std::vector<bool>(128, true));
  });
  EXPECT_EQ(read, std::nullopt);
  EXPECT_EQ(write, std::nullopt);
  EXPECT_EQ(out, "Index out of bounds for bytes: 20 + 16 > 35\n"
                 "Index out of bounds for bytes: 20 + 16 > 35\n");
  EXPECT_EQ(whole_buffer(bytes), counting(35));
}

// With base 4 in a counting buffer, each value is its offset plus 4: the colour at 5 reads 09 0A
// 0B, and res2 at 16 reads 14 15 16 17. The map then covers bytes 24 to 39.
TEST(AmbientLedRecord, BaseOffsetFour) {
  const RwBytes bytes = view_of(counting(40), 4, 36);
  AmbientLED a = AmbientLED::new_(bytes);
  EXPECT_EQ(a.brightness(), 4);
  EXPECT_EQ(a.color(), 0x00090A0Bu);
  EXPECT_EQ(a.res2(), 0x17161514u);
  ASSERT_EQ(a.led_map(std::vector<bool>(128, true)), std::vector<bool>(128, true));
  const Bytes after = whole_buffer(bytes);
  // Byte 23 is the last one before the map, so its old value proves that the write did not start
  // too early.
  EXPECT_EQ(after[23], 23);
  for (size_t i = 24; i < 40; ++i) EXPECT_EQ(after[i], 0xFF) << i;
}

// Unlike an entry list, the map has a fixed size. An empty record therefore reports the missing 16
// bytes and answers absent.
TEST(AmbientLedRecord, EmptyRecord) {
  AmbientLED a = AmbientLED::empty();
  EXPECT_EQ(a.color(), std::nullopt);
  EXPECT_EQ(a.color(0x00FFFFFFu), std::nullopt);
  std::optional<std::vector<bool>> map;
  EXPECT_EQ(printed([&] { map = a.led_map(); }),
            "Index out of bounds for bytes: 20 + 16 > 0\n");
  EXPECT_EQ(map, std::nullopt);
}

// ---------------------------------------------------------------- LEDInfo and LedData

const std::vector<layout::FieldCase> kLEDInfoFields = {
    QUILLON_FIELD_EXAMPLE(LEDInfo, valid, 0, 1, 0x01),
    QUILLON_FIELD_EXAMPLE(LEDInfo, led_class, 1, 3, 0x03),
    QUILLON_FIELD_EXAMPLE(LEDInfo, reserve0, 2, 0xABCD, 0xCD, 0xAB),
    QUILLON_FIELD_EXAMPLE(LEDInfo, led_site_x, 4, 0x1234, 0x34, 0x12),
    QUILLON_FIELD_EXAMPLE(LEDInfo, led_site_y, 6, 0x8000, 0x00, 0x80),
    QUILLON_FIELD_EXAMPLE(LEDInfo, led_width, 8, 400, 0x90, 0x01),
    QUILLON_FIELD_EXAMPLE(LEDInfo, led_height, 10, 0xFFFF, 0xFF, 0xFF),
    QUILLON_FIELD_EXAMPLE(LEDInfo, fillet_angle, 12, 45, 0x2D, 0x00),
    QUILLON_FIELD_EXAMPLE(LEDInfo, reserve1, 14, 0x0201, 0x01, 0x02),
};
// Several examples here use 16-bit values with the top bit set, such as 0x8000 and 0xFFFF, which a
// signed field would return as negative numbers.
QUILLON_FIELD_TABLE(LEDInfo, kLEDInfoFields);

// The rows start at offset 1 because byte 0 packs three parts into one byte and is tested
// separately below.
const std::vector<layout::FieldCase> kLedDataFields = {
    QUILLON_FIELD_EXAMPLE(LedData, event, 1, 2, 0x02),
    QUILLON_FIELD_EXAMPLE(LedData, lighting_time, 2, 16, 0x10),
    QUILLON_FIELD_EXAMPLE(LedData, dark_time, 3, 32, 0x20),
    QUILLON_FIELD_EXAMPLE(LedData, r, 4, 0xAA, 0xAA),
    QUILLON_FIELD_EXAMPLE(LedData, g, 5, 0xBB, 0xBB),
    QUILLON_FIELD_EXAMPLE(LedData, b, 6, 0xCC, 0xCC),
    QUILLON_FIELD_EXAMPLE(LedData, color_table_number, 7, 7, 0x07),
};
QUILLON_FIELD_TABLE(LedData, kLedDataFields);

// Entries of 8 bytes follow a 16-byte header. The view length sets how many are tried, (view
// length - 16) / 8 with the remainder ignored: 30 gives 1 and 40 gives 3. The buffer length can
// cut the list short.
TEST(LedInfoEntries, CountFollowsTheViewLength) {
  const struct {
    uint64_t buffer_len, offset, view_len;
    size_t entries;
    const char* printed_line;
  } cases[] = {
      {16, 0, 16, 0, ""},
      {23, 0, 23, 0, ""},
      {24, 0, 24, 1, ""},
      {30, 0, 30, 1, ""},
      {32, 0, 32, 2, ""},
      {40, 0, 40, 3, ""},
      {48, 0, 40, 3, ""},  // bytes past the view are not listed
      {24, 8, 24, 0, "Index out of bounds for bytes: 24 + 8 > 24\n"},
      {40, 0, 48, 3, "Index out of bounds for bytes: 40 + 8 > 40\n"},
      {40, 0, UINT64_MAX, 3, "Index out of bounds for bytes: 40 + 8 > 40\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.buffer_len) + " " + std::to_string(c.offset) + " " +
                 std::to_string(c.view_len));
    LEDInfo info = LEDInfo::new_(view_of(counting(c.buffer_len), c.offset, c.view_len));
    std::optional<std::vector<LedData>> entries;
    // Exactly one line is expected even when the view claims UINT64_MAX bytes. The walk thus ends
    // at the first entry that does not fit, and the entries found before it are still returned.
    EXPECT_EQ(printed([&] { entries = info.led_fn(); }), c.printed_line);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), c.entries);
    for (size_t k = 0; k < entries->size(); ++k) {
      const RwBytes& v = (*entries)[k].bytes();
      // Each entry has to be a view into the record's buffer with an absolute offset, not a copy;
      // the next test relies on this for writes.
      EXPECT_TRUE(v.shares_buffer_with(info.bytes()));
      EXPECT_EQ(v.offset(), c.offset + 16 + 8 * k);
      EXPECT_EQ(v.len(), 8u);
    }
  }
}

// Entry k starts at 16 + 8 * k. The event byte of entry 1 is at 16 + 8 + 1 = 25, and the red byte
// of entry 2 at 16 + 16 + 4 = 36.
TEST(LedInfoEntries, ChangesThroughAnEntryReachTheRecord) {
  LEDInfo info = LEDInfo::new_(RwBytes::new_(Bytes(40, 0)));
  auto entries = info.led_fn().value();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].event(9), 9);
  EXPECT_EQ(entries[2].r(0x44), 0x44);
  const Bytes after = info.into_vec().value();
  EXPECT_EQ(after[16 + 8 * 1 + 1], 9);
  EXPECT_EQ(after[16 + 8 * 2 + 4], 0x44);

  // A copy has entries of its own.
  LEDInfo copy = info.deep_clone();
  // The list is a temporary, yet the write lasts, because the entry points into the buffer of the
  // clone.
  copy.led_fn().value()[0].dark_time(7);
  EXPECT_EQ(info.into_vec().value()[16 + 3], 0);
  EXPECT_EQ(copy.into_vec().value()[16 + 3], 7);
}

// A record without bytes gives a list that is present but empty, and prints nothing, since a view
// of length 0 leaves no entry to try.
TEST(LedInfoEntries, EmptyRecord) {
  LEDInfo info = LEDInfo::empty();
  EXPECT_EQ(info.valid(), std::nullopt);
  EXPECT_EQ(info.led_site_x(5), std::nullopt);
  EXPECT_EQ(printed([&] { EXPECT_EQ(info.led_fn()->size(), 0u); }), "");
  EXPECT_EQ(info.into_vec().value(), Bytes{});
}

// Byte 0 holds the mode in bits 0 to 3, the colour mode in bits 4 and 5 and the speed in bits 6
// and 7. 0xD5 is 1101 0101 in binary, which splits into 5, 1 and 3.
TEST(LedDataPacked, ReadsThreeParts) {
  const struct {
    uint8_t byte;
    U8Triple parts;
  } cases[] = {{0xD5, {5, 1, 3}}, {0xB5, {5, 3, 2}}, {0x00, {0, 0, 0}},
               {0xFF, {15, 3, 3}}, {0x11, {1, 1, 0}}};
  for (const auto& c : cases) {
    LedData d = LedData::new_(RwBytes::new_({c.byte}));
    EXPECT_EQ(d.led_color_speed(), c.parts) << int{c.byte};
    EXPECT_EQ(d.led_mode(), c.parts[0]);
    EXPECT_EQ(d.color_mode(), c.parts[1]);
    EXPECT_EQ(d.speed(), c.parts[2]);
  }
}

// Each part is cut to its own width before it is shifted into place: 17 & 15 = 1, (5 & 3) << 4 =
// 0x10 and (6 & 3) << 6 = 0x80. Without the mask, the surplus bits would spill into the
// neighbouring part.
TEST(LedDataPacked, WriteMasksEachPart) {
  const struct {
    U8Triple parts;
    uint8_t stored;
  } cases[] = {
      {{5, 1, 3}, 0xD5},
      {{5, 3, 2}, 0xB5},
      {{17, 0, 0}, 0x01},  // a mode above 15 does not reach the colour mode
      {{0, 5, 0}, 0x10},   // a colour mode above 3 does not reach the speed
      {{0, 0, 6}, 0x80},
      {{0xFF, 0xFF, 0xFF}, 0xFF},
  };
  for (const auto& c : cases) {
    // The second byte is a sentinel that shows the write stays within one byte.
    const RwBytes bytes = RwBytes::new_({0x00, 0x42});
    LedData d = LedData::new_(bytes);
    EXPECT_EQ(d.led_color_speed(c.parts), c.parts);  // answered as given
    EXPECT_EQ(whole_buffer(bytes), (Bytes{c.stored, 0x42}))
        << int{c.parts[0]} << " " << int{c.parts[1]} << " " << int{c.parts[2]};
  }
}

// A part setter has to read the packed byte, replace its own bits and store the result. A led_mode
// of 10 over 0xD5 keeps the upper half and gives 0xDA; a speed of 0 over 0xFF clears just the top
// two bits and gives 0x3F.
TEST(LedDataPacked, PartSettersKeepTheOtherParts) {
  using Setter = std::optional<uint8_t> (LedData::*)(std::optional<uint8_t>);
  const struct {
    const char* name;
    Setter set;
    uint8_t before;
    uint8_t value;
    uint8_t stored;
  } cases[] = {
      {"color_mode 5 over 0x05", &LedData::color_mode, 0x05, 5, 0x15},
      {"color_mode 5 over 0x00", &LedData::color_mode, 0x00, 5, 0x10},
      {"speed 6 over 0x00", &LedData::speed, 0x00, 6, 0x80},
      {"speed 7 over 0x00", &LedData::speed, 0x00, 7, 0xC0},
      {"led_mode 0x14 over 0x00", &LedData::led_mode, 0x00, 0x14, 0x04},
      {"led_mode 10 over 0xD5", &LedData::led_mode, 0xD5, 10, 0xDA},
      {"speed 0 over 0xFF", &LedData::speed, 0xFF, 0, 0x3F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RwBytes bytes = RwBytes::new_({c.before});
    LedData d = LedData::new_(bytes);
    // The answer is the value as passed in, not the part that was stored: color_mode(5) answers 5
    // although only 1 is kept.
    EXPECT_EQ((d.*c.set)(c.value), c.value);
    EXPECT_EQ(whole_buffer(bytes), Bytes{c.stored});
  }
}

// The single-part accessors panic when byte 0 is missing, for reads and for writes, while
// led_color_speed() and the plain fields answer absent. Callers that may hold a short record have
// to use the latter.
TEST(LedDataPacked, MissingByteZero) {
  LedData d = LedData::new_(RwBytes::new_({1, 2, 3, 4, 5, 6, 7, 8}));
  // The record starts out with a full set of bytes and then has them replaced by an empty view, so
  // the calls below meet a record that lost its bytes after construction.
  d.auto_accessor_set_bytes(RwBytes());
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { d.led_mode(); }, [&] { d.led_mode(1); }, [&] { d.color_mode(); },
           [&] { d.color_mode(1); }, [&] { d.speed(); }, [&] { d.speed(1); }}) {
    try {
      call();
      // Reached only if the call did not throw. The failure is recorded without leaving the loop,
      // so the remaining accessors are still tried.
      ADD_FAILURE() << "no panic";
    } catch (const Panic& p) {
      EXPECT_STREQ(p.what(), "led_color_speed not found in LedData");
    }
  }
  EXPECT_EQ(d.led_color_speed(), std::nullopt);
  EXPECT_EQ(d.led_color_speed(U8Triple{1, 1, 1}), std::nullopt);
  EXPECT_EQ(d.r(), std::nullopt);
}

// The colour here is a triple of separate parts and not a packed word, and the neighbours at 3 and
// 7 must keep their zeros.
TEST(LedDataColor, TripleAtFourToSix) {
  const RwBytes bytes = RwBytes::new_({0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0});
  LedData d = LedData::new_(bytes);
  EXPECT_EQ(d.color(), (U8Triple{0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(d.color(U8Triple{1, 2, 3}), (U8Triple{1, 2, 3}));
  EXPECT_EQ(whole_buffer(bytes), (Bytes{0, 0, 0, 0, 1, 2, 3, 0}));
}

// Bytes 4 and 5 exist but byte 6 does not. Red and green would fit, yet the write is refused whole
// so that no half-updated colour is left behind.
TEST(LedDataColor, BufferEndingInsideTheColourIsLeftAlone) {
  const Bytes six = {9, 9, 9, 9, 9, 9};
  const RwBytes bytes = RwBytes::new_(six);
  LedData d = LedData::new_(bytes);
  EXPECT_EQ(d.color(), std::nullopt);
  EXPECT_EQ(d.color(U8Triple{1, 2, 3}), std::nullopt);
  EXPECT_EQ(whole_buffer(bytes), six);
}

// ---------------------------------------------------------------- ColorTable

const std::vector<layout::FieldCase> kColorTableFields = {
    QUILLON_FIELD_EXAMPLE(ColorTable, number_of_colors, 0, 5, 0x05),
    QUILLON_FIELD_EXAMPLE(ColorTable, reserve0, 1, 0xEE, 0xEE),
};
QUILLON_FIELD_TABLE(ColorTable, kColorTableFields);

const std::vector<layout::FieldCase> kVeyraColorDataFields = {
    QUILLON_FIELD_EXAMPLE(VeyraColorData, r, 0, 0x80, 0x80),
    QUILLON_FIELD_EXAMPLE(VeyraColorData, g, 1, 0x40, 0x40),
    QUILLON_FIELD_EXAMPLE(VeyraColorData, b, 2, 0x20, 0x20),
};
QUILLON_FIELD_TABLE(VeyraColorData, kVeyraColorDataFields);

// Colours of 3 bytes follow a 2-byte header, and their number is (view length - 2) / 3. The count
// byte has no say: a view of 8 holds 2 colours although the byte says 5, and one of 14 holds 4
// although it says 10. As with the LED entries, the buffer end cuts the list with one printed
// line.
TEST(ColorTableColors, CountFollowsTheViewNotTheCountByte) {
  const struct {
    uint64_t buffer_len, offset, view_len;
    uint8_t count_byte;
    size_t colors;
    const char* printed_line;
  } cases[] = {
      {2, 0, 2, 0, 0, ""},
      {4, 0, 4, 0, 0, ""},
      {5, 0, 5, 0, 1, ""},
      {7, 0, 7, 0, 1, ""},
      {8, 0, 8, 5, 2, ""},
      {11, 0, 11, 0, 3, ""},
      {14, 0, 14, 10, 4, ""},
      {12, 4, 8, 0, 2, ""},
      {7, 0, 8, 0, 1, "Index out of bounds for bytes: 5 + 3 > 7\n"},
      {8, 0, UINT64_MAX, 0, 2, "Index out of bounds for bytes: 8 + 3 > 8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.buffer_len) + " " + std::to_string(c.offset) + " " +
                 std::to_string(c.view_len));
    Bytes buffer = counting(c.buffer_len);
    // The count byte is set at the table's base, not at the start of the buffer, and before the
    // view is made. The colour bytes keep the counting pattern, so r() below identifies the offset
    // it read.
    buffer[c.offset] = c.count_byte;
    ColorTable table = ColorTable::new_(view_of(buffer, c.offset, c.view_len));
    std::optional<std::vector<VeyraColorData>> colors;
    EXPECT_EQ(printed([&] { colors = table.data(); }), c.printed_line);
    ASSERT_TRUE(colors);
    ASSERT_EQ(colors->size(), c.colors);
    for (size_t i = 0; i < colors->size(); ++i) {
      EXPECT_EQ((*colors)[i].bytes().offset(), c.offset + 2 + 3 * i);
      EXPECT_EQ((*colors)[i].bytes().len(), 3u);
      EXPECT_EQ((*colors)[i].r(), buffer[c.offset + 2 + 3 * i]);
    }
  }
}

// Colour i starts at 2 + 3 * i, so blue of colour 1 is byte 7, green of colour 0 is byte 3 and red
// of colour 1 is byte 5. Both lists were taken before the writes, yet the second sees them.
TEST(ColorTableColors, ChangesThroughAColourReachTheTable) {
  ColorTable table = ColorTable::new_(RwBytes::new_(Bytes(11, 0)));
  auto first = table.data().value();
  auto second = table.data().value();
  EXPECT_EQ(first[1].b(0x40), 0x40);
  EXPECT_EQ(first[0].g(0x22), 0x22);
  EXPECT_EQ(first[1].r(0x80), 0x80);
  EXPECT_EQ(second[1].b(), 0x40);  // two lists, one set of bytes
  const Bytes after = table.into_vec().value();
  EXPECT_EQ(after[7], 0x40);
  EXPECT_EQ(after[3], 0x22);
  EXPECT_EQ(after[5], 0x80);

  // The clone is made before the last write, so byte 8, red of colour 2, changes in the table but
  // stays zero in the clone.
  ColorTable copy = table.deep_clone();
  first[2].r(0x99);
  EXPECT_EQ(table.into_vec().value()[8], 0x99);
  EXPECT_EQ(copy.into_vec().value()[8], 0x00);
}

// The single fields answer absent on an empty table, but data() gives a present list of length 0,
// so callers can loop over it without a special case.
TEST(ColorTableColors, EmptyTable) {
  ColorTable table = ColorTable::empty();
  EXPECT_EQ(table.number_of_colors(), std::nullopt);
  EXPECT_EQ(table.reserve0(3), std::nullopt);
  EXPECT_EQ(table.data()->size(), 0u);
  EXPECT_EQ(table.into_vec().value(), Bytes{});
}

}  // namespace
}  // namespace quillon
