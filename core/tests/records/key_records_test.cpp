/*
 * Checks the key, binding, gamepad and trigger records, which are views over a shared byte buffer.
 * Plain number fields go through the table and its shared checks; the tests below cover what a
 * table row cannot express: nested KeyData slots, level-coded bytes, a bit sharing a word,
 * conversion between the two analog layouts, and point and map lists. They mostly fill a buffer,
 * call an accessor and compare the raw bytes, because the answer of a setter can differ from what
 * was stored.
 */
#include "api/veyra_device/structures/key_records.h"

#include <gtest/gtest.h>

#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using layout::Bytes;
using layout::patterned;
using layout::view_of;
using layout::whole_buffer;

using layout::PlainFieldLayout;

// The rows give offset and width in bytes. The AnalogKeyInfo bytes 2 to 7 have no rows because
// they hold coded levels, which do not read back as the raw byte; LevelCodedFields covers them.
// The polar bit of AnalogKeyInfo2 lies inside the max_value word at offset 6 and has its own test
// too.
const layout::FieldCase kKeyRecordFields[] = {
    QUILLON_FIELD_CASE(KeyData, key_mode, 0, 1),
    QUILLON_FIELD_CASE(KeyData, reserve0, 1, 1),
    QUILLON_FIELD_CASE(KeyData, reserve1, 2, 1),
    QUILLON_FIELD_CASE(KeyData, reserve2, 3, 1),
    QUILLON_FIELD_CASE(KeyInfo, valid, 0, 1),
    QUILLON_FIELD_CASE(KeyInfo, key_class, 1, 1),
    QUILLON_FIELD_CASE(KeyInfo, reserve0, 2, 2),
    QUILLON_FIELD_CASE(KeyInfo, key_site_x, 4, 2),
    QUILLON_FIELD_CASE(KeyInfo, key_site_y, 6, 2),
    QUILLON_FIELD_CASE(KeyInfo, key_width, 8, 2),
    QUILLON_FIELD_CASE(KeyInfo, key_height, 10, 2),
    QUILLON_FIELD_CASE(KeyInfo, fillet_angle, 12, 2),
    QUILLON_FIELD_CASE(KeyInfo, reserve1, 14, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo, raw_level, 0, 1),
    QUILLON_FIELD_CASE(AnalogKeyInfo, polar, 1, 1),
    QUILLON_FIELD_CASE(AnalogKeyInfo, raw_data, 8, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo, zero_pos, 10, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo, raw_um, 12, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo, reserve, 14, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, raw_data, 0, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, raw_um, 2, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, zero_pos, 4, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, max_value, 6, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, stroke, 8, 1),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, rt_mode, 9, 1),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, switch_type, 10, 1),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, trigger_level, 12, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, release_level, 14, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, rapid_trigger_top, 16, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, rapid_trigger_area, 18, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, rapid_trigger_level, 20, 2),
    QUILLON_FIELD_CASE(AnalogKeyInfo2, rapid_release_level, 22, 2),
    QUILLON_FIELD_CASE(AdvancedKeyBinding, mode, 0, 1),
    QUILLON_FIELD_CASE(AdvancedKeyBinding, bind_key, 1, 1),
    QUILLON_FIELD_CASE(AdvancedKeyBinding, res0, 2, 1),
    QUILLON_FIELD_CASE(AdvancedKeyBinding, res1, 3, 1),
    QUILLON_FIELD_CASE(GamePadCfg, type_, 0, 1),
    QUILLON_FIELD_CASE(GamePadCfg, option, 1, 1),
    QUILLON_FIELD_CASE(GamePadCfg, res, 2, 2),
    QUILLON_FIELD_CASE(TouchSensitivity, trigger_value, 0, 2),
    QUILLON_FIELD_CASE(TouchSensitivity, trigger_value_range, 2, 2),
    QUILLON_FIELD_CASE(TouchSensitivity, raw_data, 4, 2),
    QUILLON_FIELD_CASE(TouchSensitivity, zero_pos, 6, 2),
    QUILLON_FIELD_CASE(TriggerKeyboardHid, modifier_keys, 0, 1),
    QUILLON_FIELD_CASE(TriggerKeyboardHid, reserve0, 1, 1),
    QUILLON_FIELD_CASE(TriggerMeidaHid, key_code, 0, 2),
    QUILLON_FIELD_CASE(TriggerMouseHid, mouse_keys, 0, 1),
    QUILLON_FIELD_CASE(TriggerMouseHid, x, 1, 1),
    QUILLON_FIELD_CASE(TriggerMouseHid, y, 2, 1),
    QUILLON_FIELD_CASE(TriggerMouseHid, scroll, 3, 1),
};
// The row names, such as KeyInfo_valid, become the test names, so a record and field pair may
// appear just once in the table.
QUILLON_FIELD_TABLE(KeyRecords, kKeyRecordFields);

TEST(KeyRecords, FourByteRuns) {
  // KeyData key_val and TriggerKeyboardHid key_code: a run of exactly 4 bytes at offset 4.
  using Access = std::function<std::optional<Bytes>(RwBytes, std::optional<Bytes>)>;
  const std::pair<const char*, Access> cases[] = {
      {"KeyData_key_val", [](RwBytes b, std::optional<Bytes> v) { return KeyData(b).key_val(v); }},
      {"TriggerKeyboardHid_key_code",
       [](RwBytes b, std::optional<Bytes> v) { return TriggerKeyboardHid(b).key_code(v); }},
  };
  for (const auto& [name, access] : cases) {
    SCOPED_TRACE(name);
    const Bytes data = patterned(8);
    EXPECT_EQ(access(RwBytes::new_(data), std::nullopt),
              (Bytes{data[4], data[5], data[6], data[7]}));
    // The run ends at byte 8, so a buffer of 7 answers absent instead of the three bytes it still
    // has.
    EXPECT_EQ(access(RwBytes::new_(patterned(7)), std::nullopt), std::nullopt);

    auto v = RwBytes::new_(data);
    // A value shorter than the run is refused outright; nothing is padded and the buffer stays as
    // it was.
    EXPECT_EQ(access(v, Bytes{1, 2, 3}), std::nullopt);
    EXPECT_EQ(whole_buffer(v), data);
    // A longer value is cut when stored, yet the answer is the full list given: 5 and 6 are
    // answered but do not reach the buffer.
    EXPECT_EQ(access(v, Bytes{1, 2, 3, 4, 5, 6}), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(whole_buffer(v), (Bytes{data[0], data[1], data[2], data[3], 1, 2, 3, 4}));

    auto s = RwBytes::new_(patterned(7));
    EXPECT_EQ(access(s, Bytes{1, 2, 3, 4}), std::nullopt);
    EXPECT_EQ(whole_buffer(s), patterned(7));
  }
}

TEST(KeyInfo, LayersOfA32ByteRecord) {
  // Layers start after a 16-byte head and take 8 bytes each, so 32 bytes hold (32 - 16) / 8 = 2 of
  // them, at 16 and 24.
  KeyInfo k(RwBytes::new_(patterned(32)));
  const auto layers = k.key_fn();
  ASSERT_TRUE(layers);
  ASSERT_EQ(layers->size(), 2u);
  EXPECT_EQ((*layers)[0].bytes().offset(), 16u);
  EXPECT_EQ((*layers)[1].bytes().offset(), 24u);
  // Layer 2 would start at 16 + 2 * 8 = 32. Its index is valid, so the bounds check is what
  // refuses it, and that check prints the message.
  EXPECT_EQ(layout::printed([&] { EXPECT_EQ(k.key_data(2), std::nullopt); }),
            "Index out of bounds for bytes: 32 + 8 > 32\n");
  // Index 4 is beyond the four layers and is turned down before the bounds check, hence no output.
  EXPECT_EQ(layout::printed([&] { EXPECT_EQ(k.key_data(4), std::nullopt); }), "");
}

TEST(KeyInfo, KeyFnStopsAtTheViewAndAtTheBuffer) {
  struct Case {
    Bytes buffer;
    uint64_t offset, len;
    size_t entries;
  };
  // The entry count is (len - 16) / 8 rounded down, then cut by the buffer. A length of 44 gives
  // 28 / 8 = 3. With 30 bytes behind a view of 48, layer 0 ends at 24 and fits, while layer 1
  // would end at 32.
  const Case cases[] = {
      {patterned(48), 0, 48, 4},
      {patterned(48), 0, 44, 3},   // bytes after the last whole entry are not listed
      {patterned(64), 8, 32, 2},   // the view decides, not the buffer
      {patterned(30), 0, 48, 1},   // the buffer is shorter than the view
      {patterned(15), 0, 15, 0},
      {{}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.buffer.size() << "/" << c.offset << "/" << c.len);
    KeyInfo k(view_of(c.buffer, c.offset, c.len));
    std::optional<std::vector<KeyData>> layers;
    // Captured to keep the bounds message out of the test log; its text is not checked here.
    layout::printed([&] { layers = k.key_fn(); });
    ASSERT_TRUE(layers);
    ASSERT_EQ(layers->size(), c.entries);
    for (size_t i = 0; i < c.entries; ++i) {
      EXPECT_EQ((*layers)[i].bytes().offset(), c.offset + 16 + 8 * i);
      // A layer is a view into the key's own buffer, not a copy, which is what lets a write
      // through it reach the key.
      EXPECT_TRUE((*layers)[i].bytes().shares_buffer_with(k.bytes()));
    }
  }
}

TEST(KeyInfo, LayerAccessPastTheViewAtABaseOffset) {
  // The view covers bytes 8 to 39, so key_fn would list two layers. Access by index is bounded by
  // the buffer instead: layer 3 starts at 8 + 16 + 24 = 48 and ends at 56, within the 64 bytes.
  KeyInfo k(view_of(patterned(64), 8, 32));
  auto layer3 = k.key_data(3);
  ASSERT_TRUE(layer3);
  EXPECT_EQ(layer3->bytes().offset(), 8u + 40u);
  EXPECT_EQ(layer3->key_mode(), patterned(64)[48]);
}

TEST(KeyInfo, WritingThroughALayerChangesTheKey) {
  KeyInfo k(RwBytes::new_(Bytes(48, 0)));
  auto layers = k.key_fn();
  (*layers)[2].key_mode(7);
  // Layer 2 starts at 16 + 2 * 8 = 32, and key_mode is its first byte.
  auto bytes = k.into_vec().value();
  EXPECT_EQ(bytes[32], 7);
}

TEST(KeyInfo, StoringALayerCopiesTheBytes) {
  KeyInfo k(RwBytes::new_(Bytes(48, 0)));
  KeyData d(RwBytes::new_({1, 2, 3, 4, 5, 6, 7, 8}));
  // The setter answers the record it was given, still tied to that record's buffer and not to the
  // key's. To edit the stored layer afterwards, fetch it again from the key.
  auto answer = k.key_data(1, d);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->bytes().shares_buffer_with(d.bytes()));
  EXPECT_EQ(whole_buffer(k.bytes()), [] {
    Bytes b(48, 0);
    for (int i = 0; i < 8; ++i) b[24 + static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    return b;
  }());
  d.key_mode(99);  // later changes do not reach the key
  EXPECT_EQ(k.bytes().u8(24), 1);

  EXPECT_EQ(k.key_data(4, d), std::nullopt);
}

// The record-taking setters are all or nothing: a record that does not fit stores nothing and
// answers absent, like every other setter.
TEST(KeyDataSetters, RecordsThatDoNotFitAreRefused) {
  struct Case {
    const char* what;
    size_t target_bytes;
    uint32_t slot;
    size_t value_bytes;
  };
  // Slot 0 of a key ends at byte 24, past a buffer of 20; slot 1 spans 24 to 31 and is cut by a
  // buffer of 30. The two value cases use a target with ample room, so the value's size alone
  // causes the refusal.
  const Case cases[] = {
      {"a record of 6 bytes", 48, 0, 6},
      {"an empty record", 48, 0, 0},
      {"a slot past the buffer's end", 20, 0, 8},
      {"a slot cut by the buffer's end", 30, 1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The value is filled with 9 and the targets with 0, so even one byte written before the
    // refusal would show.
    KeyData value(RwBytes::new_(Bytes(c.value_bytes, 9)));
    KeyInfo key(RwBytes::new_(Bytes(c.target_bytes, 0)));
    EXPECT_EQ(key.key_data(c.slot, value), std::nullopt);
    EXPECT_EQ(whole_buffer(key.bytes()), Bytes(c.target_bytes, 0));
    // The binding's slots start at 4: its buffer is that much shorter for the same slot.
    AdvancedKeyBinding binding(RwBytes::new_(Bytes(c.target_bytes - 12, 0)));
    EXPECT_EQ(binding.key_data(c.slot, value), std::nullopt);
    EXPECT_EQ(whole_buffer(binding.bytes()), Bytes(c.target_bytes - 12, 0));
  }
  // What fits is stored and answered.
  KeyData eight(RwBytes::new_(Bytes(8, 9)));
  // 24 bytes is the smallest key that holds slot 0 (16 + 8); for the binding below it is 12 (4 +
  // 8).
  KeyInfo key(RwBytes::new_(Bytes(24, 0)));
  EXPECT_TRUE(key.key_data(0, eight));
  AdvancedKeyBinding binding(RwBytes::new_(Bytes(12, 0)));
  EXPECT_TRUE(binding.key_data(0, eight));
  EXPECT_EQ(binding.bytes().vec(4, 8), Bytes(8, 9));
}

TEST(KeyInfo, AnEntryOfTheSameBufferCanBeStoredBack) {
  KeyInfo k(RwBytes::new_(patterned(48)));
  // layer0 is a view into k's buffer, so the setter reads from and writes to the same buffer:
  // bytes 16 to 23 are copied to 40 to 47.
  auto layer0 = k.key_data(0);
  ASSERT_TRUE(k.key_data(3, *layer0));
  EXPECT_EQ(k.bytes().vec(40, 8), k.bytes().vec(16, 8));
}

TEST(KeyInfo, EmptyAndOneByteRecords) {
  auto e = KeyInfo::empty();
  EXPECT_EQ(e.valid(), std::nullopt);
  // An empty record answers an empty list, not an absent one, while a single layer asked for by
  // index is absent.
  EXPECT_EQ(e.key_fn()->size(), 0u);
  EXPECT_EQ(layout::printed([&] { EXPECT_EQ(e.key_data(0), std::nullopt); }),
            "Index out of bounds for bytes: 16 + 8 > 0\n");
  KeyInfo one(RwBytes::new_({5}));
  EXPECT_EQ(one.valid(), 5);
  EXPECT_EQ(one.key_class(), std::nullopt);
  EXPECT_EQ(one.key_site_x(), std::nullopt);
}

TEST(AnalogKeyInfo, LevelCodedFields) {
  using Access = std::optional<uint16_t> (AnalogKeyInfo::*)(std::optional<uint16_t>);
  // Each of these fields takes one byte at the given offset but is read and written as a 16-bit
  // level. Bytes up to 100 stand for themselves; above that each step counts 2, so byte b reads as
  // 100 + 2 * (b - 100).
  const std::pair<Access, uint64_t> fields[] = {
      {&AnalogKeyInfo::trigger_level, 2},       {&AnalogKeyInfo::release_level, 3},
      {&AnalogKeyInfo::rapid_trigger_top, 4},   {&AnalogKeyInfo::rapid_trigger_area, 5},
      {&AnalogKeyInfo::rapid_trigger_level, 6}, {&AnalogKeyInfo::rapid_release_level, 7},
  };
  for (const auto& [field, offset] : fields) {
    SCOPED_TRACE(offset);
    AnalogKeyInfo a(RwBytes::new_(Bytes(96, 0)));
    // The setter answers the level as given, though an odd level above 100 loses 1 when stored:
    // 103 becomes 100 + 3 / 2 = 101, which reads back as 102.
    EXPECT_EQ((a.*field)(103), 103);
    EXPECT_EQ(a.bytes().u8(offset), 101);
    EXPECT_EQ((a.*field)(std::nullopt), 102);
    a.bytes().u8(offset, 255);
    EXPECT_EQ((a.*field)(std::nullopt), 410);
    // 412 would need the code 100 + 312 / 2 = 256, one more than a byte holds.
    EXPECT_EQ((a.*field)(412), 412);
    EXPECT_EQ((a.*field)(std::nullopt), 410);  // saturated, not wrapped to 0
    // A buffer of `offset` bytes ends right before the field, so the write must be refused.
    AnalogKeyInfo short_one(RwBytes::new_(Bytes(offset, 0)));
    EXPECT_EQ((short_one.*field)(5), std::nullopt);
    EXPECT_EQ(whole_buffer(short_one.bytes()), Bytes(offset, 0));
  }
}

TEST(AnalogKeyInfo, LevelDataRunsToTheEndOfTheBuffer) {
  AnalogKeyInfo a(view_of(patterned(120), 0, 96));
  // The view's length of 96 does not limit the data: it starts at 16 and runs to the buffer's end,
  // 120 - 16 = 104 bytes.
  EXPECT_EQ(a.level_data()->size(), 104u);
  AnalogKeyInfo b(RwBytes::new_(Bytes(96, 0)));
  // 90 bytes do not fit in the 80 after the head and are refused whole, not cut as the gamepad
  // maps are.
  EXPECT_EQ(b.level_data(Bytes(90, 1)), std::nullopt);
  EXPECT_EQ(whole_buffer(b.bytes()), Bytes(96, 0));
  EXPECT_EQ(b.level_data(Bytes(80, 1)), Bytes(80, 1));
}

TEST(AnalogKeyInfo2, PolarSharesTheWordWithMaxValue) {
  AnalogKeyInfo2 a(RwBytes::new_(Bytes(104, 0)));
  // The top bit of the 16-bit word is the polar flag. max_value reads and writes the whole word,
  // flag included, so setting max_value also sets or clears polar.
  a.max_value(0x8123);
  EXPECT_EQ(a.polar(), 1);
  EXPECT_EQ(a.max_value(), 33059);
  // The older layout has one byte for polar, and it receives the low byte of max_value, 0x23, not
  // the flag.
  EXPECT_EQ(a.to_v1(120)->polar(), 0x23);
  EXPECT_EQ(a.polar(0), 0);
  EXPECT_EQ(a.max_value(), 0x0123);  // bits 0 to 14 kept
  // The answer is the 3 passed in, but the word takes just its lowest bit: 3 & 1 = 1 sets bit 15
  // again, turning 0x0123 into 0x8123.
  EXPECT_EQ(a.polar(3), 3);          // bit 0 of the value decides
  EXPECT_EQ(a.max_value(), 0x8123);
  a.max_value(65535);
  EXPECT_EQ(a.polar(), 1);
  // The word occupies bytes 6 and 7, so 7 bytes hold half of it and polar is neither read nor
  // written.
  AnalogKeyInfo2 short_one(RwBytes::new_(Bytes(7, 0)));
  EXPECT_EQ(short_one.polar(), std::nullopt);
  EXPECT_EQ(short_one.polar(1), std::nullopt);
  EXPECT_EQ(whole_buffer(short_one.bytes()), Bytes(7, 0));
}

TEST(AnalogKeyInfo2, FromV1OfAnEmptyRecord) {
  // With 120 as the second argument, missing source fields become zeros and the conversion
  // succeeds. Bytes 8 and 9 are stroke and rt_mode, which the conversion sets to 80 and 1 itself.
  auto later = AnalogKeyInfo2::from_v1(AnalogKeyInfo::empty(), 120);
  ASSERT_TRUE(later.ok());
  Bytes expected(104, 0);
  expected[8] = 80;
  expected[9] = 1;
  EXPECT_EQ(later->into_vec().value(), expected);
  // At 119 the conversion takes the other path, which computes raw_um from raw_level and so fails
  // when that byte is absent.
  auto earlier = AnalogKeyInfo2::from_v1(AnalogKeyInfo::empty(), 119);
  ASSERT_FALSE(earlier.ok());
  EXPECT_EQ(earlier.error(), "Can not get raw_level in AnalogKeyInfo2::from_v1");
}

TEST(AnalogKeyInfo2, ToV1OfAnEmptyRecord) {
  auto later = AnalogKeyInfo2::empty().to_v1(120);
  ASSERT_TRUE(later.ok());
  EXPECT_EQ(later->into_vec().value(), Bytes(96, 0));
  // The same boundary applies in this direction: below 120, raw_level is derived from raw_um, so
  // an absent raw_um is an error.
  auto earlier = AnalogKeyInfo2::empty().to_v1(119);
  ASSERT_FALSE(earlier.ok());
  EXPECT_EQ(earlier.error(), "Can not get raw_um in AnalogKeyInfo2::tp_v1");
}

TEST(AnalogKeyInfo2, FromV1Values) {
  Bytes v1(96, 0);
  v1[0] = 3;                       // raw_level
  v1[1] = 255;                     // polar
  v1[2] = 80;                      // trigger
  v1[3] = 150;                     // release
  v1[8] = 0x34, v1[9] = 0x12;      // raw_data
  v1[10] = 0x78, v1[11] = 0x56;    // zero_pos
  v1[12] = 0xD2, v1[13] = 0x04;    // raw_um 1234
  // Each level byte holds its own index, so a copy taken from the wrong offset would show.
  for (size_t i = 16; i < 96; ++i) v1[i] = static_cast<uint8_t>(i);
  AnalogKeyInfo source(RwBytes::new_(v1));

  // Below 120 the raw bytes are multiplied by 50: raw_level 3 gives raw_um 150, trigger byte 80
  // gives 4000 and release byte 150 gives 7500. The level code is not applied, and the source's
  // own raw_um of 1234 is ignored.
  auto earlier = AnalogKeyInfo2::from_v1(source, 100).value();
  EXPECT_EQ(earlier.raw_um(), 150);
  EXPECT_EQ(earlier.trigger_level(), 4000);
  EXPECT_EQ(earlier.release_level(), 7500);
  EXPECT_EQ(earlier.max_value(), 65535);
  EXPECT_EQ(earlier.polar(), 1);
  EXPECT_EQ(earlier.raw_data(), 0x1234);
  EXPECT_EQ(earlier.zero_pos(), 0x5678);
  EXPECT_EQ(earlier.stroke(), 80);
  EXPECT_EQ(earlier.rt_mode(), 1);
  // The level data is 80 bytes in both layouts but starts at 16 in the older one and at 24 in
  // AnalogKeyInfo2.
  EXPECT_EQ(earlier.bytes().vec(24, 80), source.bytes().vec(16, 80));

  // From 120 on, raw_um is copied and the levels are decoded: byte 80 stays 80, and byte 150
  // becomes 100 + 2 * 50 = 200.
  auto later = AnalogKeyInfo2::from_v1(source, 120).value();
  EXPECT_EQ(later.raw_um(), 1234);
  EXPECT_EQ(later.trigger_level(), 80);
  EXPECT_EQ(later.release_level(), 200);

  // Polar 255 gave max_value 65535 above, with the flag set; polar 1 gives a max_value of 1, which
  // leaves bit 15 clear.
  v1[1] = 1;
  auto polar1 = AnalogKeyInfo2::from_v1(AnalogKeyInfo(RwBytes::new_(v1)), 120).value();
  EXPECT_EQ(polar1.max_value(), 1);
  EXPECT_EQ(polar1.polar(), 0);
  EXPECT_EQ(source.into_vec().value()[1], 255);  // the source is unchanged
}

TEST(AnalogKeyInfo2, FromV1OfAShortBufferCopiesNoLevelData) {
  // The level data needs bytes 16 to 95, so 95 bytes are one short. None of the 79 present bytes
  // is copied, while the fields in the head still convert.
  Bytes v1 = patterned(95);
  auto out = AnalogKeyInfo2::from_v1(AnalogKeyInfo(RwBytes::new_(v1)), 120).value();
  EXPECT_EQ(out.bytes().vec(24, 80), Bytes(80, 0));
  EXPECT_EQ(out.raw_data(), (v1[8] | v1[9] << 8));
}

TEST(AnalogKeyInfo2, ToV1Values) {
  AnalogKeyInfo2 s(RwBytes::new_(Bytes(104, 0)));
  s.raw_um(1234);
  s.trigger_level(4000);
  s.release_level(49);
  s.rapid_trigger_top(12800);  // saturates at 255 instead of wrapping to 0
  s.rapid_trigger_area(410);
  for (uint64_t i = 24; i < 104; ++i) s.bytes().u8(i, static_cast<uint8_t>(i));

  // Below 120 the values are divided by 50, rounding down: 1234 gives raw_level 24, 4000 gives 80
  // and 49 gives 0. 12800 gives 256, which is held at 255. raw_um stays 0 on this path.
  auto earlier = s.to_v1(100).value();
  EXPECT_EQ(earlier.raw_level(), 24);
  EXPECT_EQ(earlier.raw_um(), 0);
  EXPECT_EQ(earlier.bytes().u8(2), 80);
  EXPECT_EQ(earlier.bytes().u8(3), 0);
  EXPECT_EQ(earlier.bytes().u8(4), 255);
  EXPECT_EQ(earlier.bytes().vec(16, 80), s.bytes().vec(24, 80));

  // From 120 on, the levels are stored in the one-byte code, whose largest value, 255, reads as
  // 410. 49 is below 100 and survives unchanged.
  auto later = s.to_v1(120).value();
  EXPECT_EQ(later.raw_um(), 1234);
  EXPECT_EQ(later.raw_level(), 0);
  EXPECT_EQ(later.trigger_level(), 410);      // 4000 saturates at the largest level
  EXPECT_EQ(later.rapid_trigger_area(), 410);
  EXPECT_EQ(later.release_level(), 49);

  // A view of 24 bytes inside a 104-byte buffer: no level data.
  AnalogKeyInfo2 short_view(RwBytes(s.bytes().buffer(), 0, 24));
  // The buffer does hold bytes 24 to 103, but here the view's length decides, unlike the plain
  // fields, which are bounded by the buffer.
  EXPECT_EQ(short_view.to_v1(120)->bytes().vec(16, 80), Bytes(80, 0));
}

TEST(AdvancedKeyBinding, SlotsAndOptions) {
  // The layout is a 4-byte head, four slots of 8 bytes at 4, 12, 20 and 28, then 12 option bytes
  // at 36 to 47.
  AdvancedKeyBinding a(RwBytes::new_(patterned(48)));
  auto slots = a.key_datas();
  ASSERT_EQ(slots->size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ((*slots)[k].bytes().offset(), 4 + 8 * k);
  for (uint64_t i = 0; i < 12; ++i) EXPECT_EQ(a.func_opt(i), patterned(48)[36 + i]);
  EXPECT_EQ(a.func_opt(12), std::nullopt);
  EXPECT_EQ(a.func_opt(0, 23), 23);
  EXPECT_EQ(a.bytes().u8(36), 23);

  (*slots)[2].key_mode(31);
  EXPECT_EQ(a.bytes().u8(20), 31);

  // 36 bytes end exactly after the fourth slot, so the slots are complete and the first option is
  // already outside.
  AdvancedKeyBinding options_missing(RwBytes::new_(patterned(36)));
  EXPECT_EQ(options_missing.key_datas()->size(), 4u);
  EXPECT_EQ(options_missing.func_opt(0), std::nullopt);
}

TEST(AdvancedKeyBinding, ShortAndEmptyRecords) {
  AdvancedKeyBinding a(RwBytes::new_(patterned(20)));
  std::optional<std::vector<KeyData>> slots;
  // Slots 0 and 1 fill bytes 4 to 19. Slot 2 would start at 20 and is refused, and the listing
  // stops there: a try at slot 3 would have printed a second message.
  EXPECT_EQ(layout::printed([&] { slots = a.key_datas(); }),
            "Index out of bounds for bytes: 20 + 8 > 20\n");
  EXPECT_EQ(slots->size(), 2u);
  layout::printed([&] { EXPECT_EQ(a.key_data(2), std::nullopt); });

  auto e = AdvancedKeyBinding::empty();
  layout::printed([&] { EXPECT_EQ(e.key_datas()->size(), 0u); });
  EXPECT_EQ(e.mode(), std::nullopt);
}

TEST(AdvancedKeyBinding, WritingSlots) {
  AdvancedKeyBinding a(RwBytes::new_(Bytes(48, 0)));
  std::vector<KeyData> six;
  for (uint8_t i = 1; i <= 6; ++i) six.emplace_back(RwBytes::new_(Bytes(8, i)));
  // The answer is the whole list of six, although the record has room for four. Its size therefore
  // does not tell how many were stored.
  EXPECT_EQ(a.key_datas(six)->size(), 6u);
  for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(a.bytes().vec(4 + 8 * k, 8), Bytes(8, static_cast<uint8_t>(k + 1)));
  // Slot 4 would begin at 36, where the options start; they must stay zero when the list is too
  // long.
  EXPECT_EQ(a.bytes().vec(36, 12), Bytes(12, 0));

  std::vector<KeyData> two{KeyData(RwBytes::new_(Bytes(8, 9))), KeyData(RwBytes::new_(Bytes(8, 9)))};
  a.key_datas(two);
  EXPECT_EQ(a.bytes().vec(4, 16), Bytes(16, 9));
  EXPECT_EQ(a.bytes().vec(20, 8), Bytes(8, 3));  // slots beyond the list keep their bytes

  // Bytes 36 to 43 exist in this buffer, so it is the slot limit of four that refuses the write
  // and protects the options.
  EXPECT_EQ(a.key_data(4, two[0]), std::nullopt);
  KeyData four(RwBytes::new_(Bytes(4, 7)));
  EXPECT_EQ(a.key_data(0, four), std::nullopt);
  EXPECT_EQ(a.bytes().vec(4, 8), Bytes(8, 9));
}

TEST(GamePadCfg, PointsAndMaps) {
  // Points are byte pairs at 4 + 2 * i for i from 0 to 7, and maps are single bytes at 20 + i for
  // i from 0 to 35, which fills the 56 bytes exactly.
  GamePadCfg g(RwBytes::new_(patterned(56)));
  ASSERT_EQ(g.points()->size(), 8u);
  EXPECT_EQ(g.point(7), (GamePadPoint{patterned(56)[18], patterned(56)[19]}));
  EXPECT_EQ(g.point(8), std::nullopt);
  EXPECT_EQ(g.maps()->size(), 36u);
  EXPECT_EQ(g.map(35), patterned(56)[55]);
  EXPECT_EQ(g.map(36), std::nullopt);

  GamePadCfg twenty(RwBytes::new_(patterned(20)));
  EXPECT_EQ(twenty.points()->size(), 8u);
  EXPECT_EQ(twenty.maps()->size(), 0u);
  EXPECT_EQ(twenty.map(0), std::nullopt);

  // Points 0 and 1 use bytes 4 to 7. Point 2 needs bytes 8 and 9, and with 9 bytes it has its
  // first half alone, so it is not listed.
  GamePadCfg nine(RwBytes::new_(patterned(9)));
  EXPECT_EQ(nine.points()->size(), 2u);
  EXPECT_EQ(nine.point(2), std::nullopt);

  auto e = GamePadCfg::empty();
  EXPECT_EQ(e.points()->size(), 0u);
  EXPECT_EQ(e.maps()->size(), 0u);
  EXPECT_EQ(e.type_(), std::nullopt);
}

TEST(GamePadCfg, WritingPoints) {
  std::vector<GamePadPoint> ten;
  for (uint8_t i = 0; i < 10; ++i) ten.push_back({i, static_cast<uint8_t>(200 + i)});
  GamePadCfg g(RwBytes::new_(Bytes(56, 0)));
  // Unlike key_datas, the answer is cut to what was stored, eight of the ten points. The ninth
  // would otherwise land on the maps at byte 20.
  auto stored = g.points(ten);
  ASSERT_EQ(stored->size(), 8u);
  EXPECT_EQ(*stored, std::vector<GamePadPoint>(ten.begin(), ten.begin() + 8));
  EXPECT_EQ(g.bytes().vec(4, 16),
            (Bytes{0, 200, 1, 201, 2, 202, 3, 203, 4, 204, 5, 205, 6, 206, 7, 207}));

  // A point is stored whole or not at all; the answer lists what was stored.
  GamePadCfg six(RwBytes::new_(Bytes(6, 0)));
  EXPECT_EQ(*six.points(std::vector<GamePadPoint>{{1, 2}, {3, 4}}),
            (std::vector<GamePadPoint>{{1, 2}}));
  EXPECT_EQ(whole_buffer(six.bytes()), (Bytes{0, 0, 0, 0, 1, 2}));
  GamePadCfg nineteen(RwBytes::new_(Bytes(19, 0)));
  // Point 7 needs bytes 18 and 19, and the buffer ends after 18; the first byte must not be
  // written alone.
  EXPECT_EQ(nineteen.point(7, GamePadPoint{5, 6}), std::nullopt);
  EXPECT_EQ(whole_buffer(nineteen.bytes()), Bytes(19, 0));
}

TEST(GamePadCfg, WritingMaps) {
  GamePadCfg g(RwBytes::new_(Bytes(56, 0)));
  EXPECT_EQ(g.maps(Bytes(40, 255))->size(), 36u);
  EXPECT_EQ(g.bytes().vec(20, 36), Bytes(36, 255));
  GamePadCfg short_one(RwBytes::new_(Bytes(22, 0)));
  // The maps start at 20, so 22 bytes have room for two. The list is cut to those, and the answer
  // holds just what was stored.
  EXPECT_EQ(*short_one.maps(Bytes{1, 2, 3, 4, 5}), (Bytes{1, 2}));
  EXPECT_EQ(short_one.map(2, 9), std::nullopt);
  // 37 lies beyond the 36 maps, whatever the buffer's size.
  EXPECT_EQ(short_one.map(37, 9), std::nullopt);
}

TEST(GamePadCfg, OffsetsCountFromTheBase) {
  const Bytes data = patterned(72);
  GamePadCfg g(view_of(data, 8, 4));  // short view, long buffer
  // The base of 8 is added to the record's own offsets: point 0 is at 8 + 4 = 12 and map 35 at 8 +
  // 55 = 63. Both lie past the 4-byte view but inside the buffer.
  EXPECT_EQ(g.point(0), (GamePadPoint{data[12], data[13]}));
  EXPECT_EQ(g.map(35), data[63]);
}

TEST(TouchSensitivity, ExampleBytes) {
  // Low byte first: 10 27 is 0x2710 = 10000 and E8 03 is 0x03E8 = 1000. Writing 0x0102 below must
  // likewise leave 2 before 1.
  TouchSensitivity t(RwBytes::new_({0x10, 0x27, 0xE8, 0x03, 0x34, 0x12, 0, 0}));
  EXPECT_EQ(t.trigger_value(), 10000);
  EXPECT_EQ(t.trigger_value_range(), 1000);
  EXPECT_EQ(t.raw_data(), 0x1234);
  EXPECT_EQ(t.zero_pos(), 0);
  EXPECT_EQ(t.zero_pos(0x0102), 0x0102);
  EXPECT_EQ(t.into_vec().value(), (Bytes{0x10, 0x27, 0xE8, 0x03, 0x34, 0x12, 2, 1}));
}

}  // namespace
}  // namespace quillon
