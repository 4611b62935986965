// The record handles' members against the records of the simulated 60% keyboard and records
// made from bytes: each field accessor reads what the keyboard holds, writes and reads back;
// copies, sub-records and byte views behave as views on the library's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/fields.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace client;

// The returned function holds a reference, so the record has to outlive it. Every call asks for a
// new byte view, because intoVec takes the view by value and a kept one would be disposed after
// its first use.
template <class R>
std::function<Bytes()> bytesOf(R& record) {
  return [&record] { return record.bytes()->intoVec(); };
}
std::function<Bytes()> noBytes() {
  return [] { return Bytes{}; };
}

// Looks the id up anew on each call, so a test gets the 60% keyboard that is connected now and not
// an id kept from earlier.
VeyraDevice sixty() { return VeyraDevice(sixtyId()); }

TEST(KeyRecords, KeyInfoFields) {
  auto keys = awaitValue(sixty().getKeyInfos());
  ASSERT_GT(keys.size(), 20u);
  auto key = keys[20]->deepClone();  // key 20: I, on the second row after the 1.5u Tab (centres)
  const std::vector<Field<KeyInfo>> rows = {
      {QUILLON_FIELD(KeyInfo, valid, uint8_t), 1, 0},
      {QUILLON_FIELD(KeyInfo, keyClass, uint8_t), 0, 3},
      {QUILLON_FIELD(KeyInfo, keySiteX, uint16_t), 17145, 60000},
      {QUILLON_FIELD(KeyInfo, keySiteY, uint16_t), 2857, 2},
      {QUILLON_FIELD(KeyInfo, keyWidth, uint16_t), 1905, 3810},
      {QUILLON_FIELD(KeyInfo, keyHeight, uint16_t), 1905, 1000},
      {QUILLON_FIELD(KeyInfo, filletAngle, uint16_t), 0, 90},
  };
  checkFields<KeyInfo>(*key, rows, bytesOf(*key));
  EXPECT_EQ(keys[20]->keySiteX(), std::optional<uint16_t>(17145)) << "the copy was changed";
}

// Slot handles taken with keyData() or keyFn() look into the key's own buffer, while deepClone()
// gives separate bytes; the test writes through one handle and reads through another to tell the
// two apart.
TEST(KeyRecords, KeyDataSlotsShareTheKeysBuffer) {
  auto keys = awaitValue(sixty().getKeyInfos());
  ASSERT_GT(keys.size(), 33u);
  auto key = keys[33]->deepClone();  // 2, with F2 on the Fn layer
  auto slot = key->keyData(1);
  ASSERT_NE(slot, nullptr);
  const std::vector<Field<KeyData>> rows = {{QUILLON_FIELD(KeyData, keyMode, uint8_t), 0, 0x21}};
  checkFields<KeyData>(*slot, rows, noBytes());
  // Slots of eight bytes start at offset 16 and the mode is a slot's first byte, so slot 1's mode
  // lies at 24. checkFields has left the row's second value, 0x21, there.
  EXPECT_EQ(key->bytes()->intoVec()[16 + 8], 0x21) << "the slot is a view on the key";
  EXPECT_EQ(slot->keyVal(), std::optional<Bytes>(Bytes{0, 0x3B, 0, 0}));  // 2, F2 on the Fn layer
  EXPECT_EQ(slot->keyVal(Bytes{1, 2, 3, 4}), std::optional<Bytes>(Bytes{1, 2, 3, 4}));
  EXPECT_EQ(key->keyFn()->at(1)->keyVal(), std::optional<Bytes>(Bytes{1, 2, 3, 4}));
  // The layers are 0 to 3; an index past them gives a null handle instead of an exception.
  EXPECT_EQ(key->keyData(4), nullptr) << "four layers";

  // A copy of a slot goes by value into another slot: its bytes are copied there.
  auto donor = slot->deepClone();
  // The donor already carries mode 0x21 and value 1, 2, 3, 4 from the slot; changing the mode
  // alone lets the checks on slot 3 show that both the edited byte and the cloned ones arrive.
  donor->keyMode(uint8_t{0x33});
  EXPECT_EQ(slot->keyMode(), std::optional<uint8_t>(0x21)) << "the copy has its own buffer";
  // The setter takes the donor by value, so that handle is spent after the call. Slot 3 has to be
  // read through the key or through the returned handle.
  auto stored = key->keyData(3, donor);
  EXPECT_TRUE(donor->opaque().isDisposed());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(key->keyData(3)->keyMode(), std::optional<uint8_t>(0x33));
  EXPECT_EQ(key->keyData(3)->keyVal(), std::optional<Bytes>(Bytes{1, 2, 3, 4}));
}

TEST(KeyRecords, KeyInfoFromBytes) {
  // A key record is 48 bytes: 16 of header, then four slots of eight.
  Bytes raw(48, 0);
  raw[0] = 1;
  // The low byte of keyWidth, which is little-endian at offset 8; with byte 9 left at 0 it reads
  // as 16.
  raw[8] = 0x10;
  auto bytes = RwBytes::create(raw);
  auto key = KeyInfo::create(*bytes);
  EXPECT_TRUE(bytes->opaque().isDisposed());
  EXPECT_THROW(KeyInfo::create(*bytes), DisposedHandleError);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->keyWidth(), std::optional<uint16_t>(0x10));
  EXPECT_EQ(key->bytes()->intoVec(), raw);
}

TEST(KeyRecords, AnalogKeyInfo2Fields) {
  auto analog = awaitValue(sixty().getAnalogKeyInfo2(7));
  ASSERT_NE(analog, nullptr);
  auto copy = analog->deepClone();
  const std::vector<Field<AnalogKeyInfo2>> rows = {
      {QUILLON_FIELD(AnalogKeyInfo2, maxValue, uint16_t), 3300, 3200},
      {QUILLON_FIELD(AnalogKeyInfo2, stroke, uint8_t), 78, 80},
      {QUILLON_FIELD(AnalogKeyInfo2, rtMode, uint8_t), 0, 1},
      {QUILLON_FIELD(AnalogKeyInfo2, switchType, uint8_t), 0, 2},
      {QUILLON_FIELD(AnalogKeyInfo2, triggerLevel, uint16_t), 1200, 1500},
      {QUILLON_FIELD(AnalogKeyInfo2, releaseLevel, uint16_t), 1000, 1100},
      {QUILLON_FIELD(AnalogKeyInfo2, rapidTriggerTop, uint16_t), 1210, 300},
      {QUILLON_FIELD(AnalogKeyInfo2, rapidTriggerArea, uint16_t), 3800, 3500},
      {QUILLON_FIELD(AnalogKeyInfo2, rapidTriggerLevel, uint16_t), 200, 150},
      {QUILLON_FIELD(AnalogKeyInfo2, rapidReleaseLevel, uint16_t), 200, 160},
  };
  checkFields<AnalogKeyInfo2>(*copy, rows, bytesOf(*copy));
  EXPECT_EQ(analog->triggerLevel(), std::optional<uint16_t>(1200)) << "the source is unchanged";

  // bytes() gives a view made for this call and create() consumes it. The rebuilt record reads
  // 1500, which checkFields wrote to the copy, and not the keyboard's 1200.
  auto rebuilt = AnalogKeyInfo2::create(*copy->bytes());
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->triggerLevel(), std::optional<uint16_t>(1500)) << "a view on the copy";
}

TEST(KeyRecords, AdvancedKeyBindingFromBytes) {
  // The 48 bytes divide into 4 of header, four key slots of eight at 4 to 35, and twelve option
  // bytes at 36 to 47.
  Bytes raw(48, 0);
  raw[0] = 3;                                   // mode
  raw[1] = 9;                                   // bound key
  raw[2] = 0xA0;                                // reserved
  raw[3] = 0xA1;                                // reserved
  raw[4 + 8 * 2] = 0x11;                        // slot 2's key mode
  for (uint8_t i = 0; i < 12; ++i) raw[36 + i] = static_cast<uint8_t>(100 + i);
  auto binding = AdvancedKeyBinding::create(*RwBytes::create(raw));
  ASSERT_NE(binding, nullptr);
  auto copy = binding->deepClone();
  const std::vector<Field<AdvancedKeyBinding>> rows = {
      {QUILLON_FIELD(AdvancedKeyBinding, mode, uint8_t), 3, 4},
      {QUILLON_FIELD(AdvancedKeyBinding, bindKey, uint8_t), 9, 10},
      {QUILLON_FIELD(AdvancedKeyBinding, res0, uint8_t), 0xA0, 1},
      {QUILLON_FIELD(AdvancedKeyBinding, res1, uint8_t), 0xA1, 2},
  };
  checkFields<AdvancedKeyBinding>(*copy, rows, bytesOf(*copy));
  EXPECT_EQ(binding->mode(), std::optional<uint8_t>(3));

  for (uint64_t i = 0; i < 12; ++i) {
    EXPECT_EQ(binding->funcOpt(i), std::optional<uint8_t>(100 + i)) << i;
  }
  EXPECT_EQ(binding->funcOpt(11, uint8_t{7}), std::optional<uint8_t>(7));
  // Option 11 is the record's last byte, 36 + 11 = 47; the next index is outside the record, and
  // both reading and writing it answer absent.
  EXPECT_EQ(binding->bytes()->intoVec()[47], 7);
  EXPECT_EQ(binding->funcOpt(12), std::nullopt);
  EXPECT_EQ(binding->funcOpt(12, uint8_t{1}), std::nullopt);

  const auto entries = binding->keyDatas();
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ(entries->at(2)->keyMode(), std::optional<uint8_t>(0x11));
  EXPECT_EQ(binding->keyData(2)->keyMode(), std::optional<uint8_t>(0x11));
  EXPECT_EQ(binding->keyData(4), nullptr);
  auto donor = entries->at(2)->deepClone();
  ASSERT_NE(binding->keyData(0, donor), nullptr);
  EXPECT_TRUE(donor->opaque().isDisposed());
  EXPECT_EQ(binding->keyData(0)->keyMode(), std::optional<uint8_t>(0x11));
}

TEST(KeyRecords, GamePadCfgFields) {
  auto cfg = awaitValue(sixty().getGamepadCfg());
  ASSERT_NE(cfg, nullptr);
  auto copy = cfg->deepClone();
  const std::vector<Field<GamePadCfg>> rows = {
      {QUILLON_FIELD(GamePadCfg, type, uint8_t), 0, 2},
      {QUILLON_FIELD(GamePadCfg, option, uint8_t), 0, 5},
  };
  // intoVec() on this record copies and leaves the handle alive, unlike on a byte view, so it can
  // be called over and over on the same copy.
  const auto bytes = [&] { return copy->intoVec(); };
  checkFields<GamePadCfg>(*copy, rows, bytes);
  // The map has 36 one-byte entries from offset 20, so index 35 is byte 55 and index 36 is out of
  // range.
  EXPECT_EQ(copy->map(35), std::optional<uint8_t>(0));
  EXPECT_EQ(copy->map(35, uint8_t{255}), std::optional<uint8_t>(255));
  EXPECT_EQ(copy->intoVec()[20 + 35], 255);
  EXPECT_EQ(copy->map(36), std::nullopt);
  EXPECT_EQ(copy->maps()->at(35), 255);
  const std::vector<std::pair<uint8_t, uint8_t>> curve = {{0, 0}, {10, 20}};
  EXPECT_EQ(copy->points(curve), std::optional(curve)) << "the points that were stored";
  EXPECT_EQ(copy->points()->at(1), (std::pair<uint8_t, uint8_t>{10, 20}));
  EXPECT_EQ(cfg->points()->at(1), (std::pair<uint8_t, uint8_t>{10, 32})) << "the source is unchanged";
}

// --- lighting records

// A 48-byte effect: the switch 1, mode 2, sub-mode 3, speed 4, brightness 5, the colour
// 10-20-30, then profile colours and indicator colours, each with a fourth byte 0x7F.
Bytes effectBytes() {
  // The colour's red, green and blue come first, then the switch at byte 3, mode at 4, sub-mode at
  // 5, speed at 6 and brightness at 7.
  Bytes b = {10, 20, 30, 1, 2, 3, 4, 5};
  // Ten words of four bytes bring the 8-byte head to 48. Words 0 to 3 are the profile colours and
  // 4 to 7 the indicators; the first byte carries the word's number, so reading a neighbour's word
  // is noticed.
  for (uint8_t word = 0; word < 10; ++word) {
    b.insert(b.end(), {static_cast<uint8_t>(word), 0x11, 0x22, 0x7F});
  }
  return b;
}

TEST(LightingRecords, LedEffectFields) {
  auto effect = LedEffect::create(*RwBytes::create(effectBytes()));
  ASSERT_NE(effect, nullptr);
  auto copy = effect->deepClone();
  // What word n of effectBytes() reads as: first byte in bits 16 to 23, fourth in bits 24 to 31.
  // The bytes 5, 0x11, 0x22, 0x7F give 0x7F051122.
  const auto word = [](uint8_t n) { return uint64_t{0x7F000000} | uint64_t{n} << 16 | 0x1122; };
  const std::vector<Field<LedEffect>> rows = {
      {QUILLON_FIELD(LedEffect, sw, uint8_t), 1, 0},
      {QUILLON_FIELD(LedEffect, mode, uint8_t), 2, 7},
      {QUILLON_FIELD(LedEffect, subMode, uint8_t), 3, 8},
      {QUILLON_FIELD(LedEffect, speed, uint8_t), 4, 9},
      {QUILLON_FIELD(LedEffect, brightness, uint8_t), 5, 255},
      // The effect colour reads with 0xFF in bits 24-31 and keeps only red, green and blue.
      {QUILLON_FIELD(LedEffect, color, uint32_t), 0xFF0A141E, 0x00ABCDEF, 0xFFABCDEF},
      // The indicator colours keep their fourth byte.
      {QUILLON_FIELD(LedEffect, numlockColor, uint32_t), word(4), 0x01020304},
      {QUILLON_FIELD(LedEffect, capslockColor, uint32_t), word(5), 0x05060708},
      {QUILLON_FIELD(LedEffect, scrolllockColor, uint32_t), word(6), 0x090A0B0C},
      {QUILLON_FIELD(LedEffect, socdColor, uint32_t), word(7), 0x0D0E0F10},
  };
  checkFields<LedEffect>(*copy, rows, bytesOf(*copy));
  EXPECT_EQ(copy->sw(), std::optional<uint8_t>(0)) << "a colour write leaves the switch byte";

  for (uint8_t p = 0; p < 4; ++p) {
    EXPECT_EQ(effect->profileColor(p), std::optional<uint32_t>(word(p))) << int(p);
  }
  EXPECT_EQ(effect->profileColor(2, uint32_t{0x00112233}), std::optional<uint32_t>(0x00112233));
  EXPECT_EQ(effect->profileColor(2), std::optional<uint32_t>(0x00112233));
  // Word 4 belongs to the num-lock colour, so a write with profile index 4 that got through would
  // change it. Comparing the whole buffer shows that the refused write touched nothing.
  const Bytes before = effect->bytes()->intoVec();
  EXPECT_EQ(effect->profileColor(4), std::nullopt);
  EXPECT_EQ(effect->profileColor(4, uint32_t{1}), std::nullopt);
  EXPECT_EQ(effect->bytes()->intoVec(), before);
}

TEST(LightingRecords, AnEightByteEffectLacksItsColourWords) {
  SimLibrary& sim = SimLibrary::get();
  // Kept so that the keyboard's full record can be put back; the simulated keyboard is shared by
  // the tests of the program.
  const std::optional<Bytes> whole = sim.record(kSixtyKeyboard, 0x26, 0);
  ASSERT_TRUE(whole);
  // Eight bytes hold the head alone: sub-mode is byte 5, 0xFF, and brightness byte 7, 0. The first
  // colour word would start at byte 8.
  ASSERT_TRUE(sim.putRecord(kSixtyKeyboard, 0x26, 0, {3, 4, 2, 0xFF, 0xFF, 0xFF, 0, 0}));
  auto effect = awaitValue(sixty().getLedEffect());
  // Put back before the check on effect: a fatal failure there leaves the test at once, and later
  // tests would meet the short record.
  ASSERT_TRUE(sim.putRecord(kSixtyKeyboard, 0x26, 0, *whole));
  ASSERT_NE(effect, nullptr);
  auto copy = effect->deepClone();
  // The absent fields lie past the end, num-lock for example at 8 + 4 * 4 = 24, and must read as
  // absent, not as 0.
  const std::vector<Field<LedEffect>> rows = {
      {QUILLON_FIELD(LedEffect, brightness, uint8_t), 0, 40},
      {QUILLON_FIELD(LedEffect, subMode, uint8_t), 0xFF, 1},
      {QUILLON_FIELD(LedEffect, numlockColor, uint32_t), std::nullopt, 1},
      {QUILLON_FIELD(LedEffect, capslockColor, uint32_t), std::nullopt, 1},
      {QUILLON_FIELD(LedEffect, scrolllockColor, uint32_t), std::nullopt, 1},
      {QUILLON_FIELD(LedEffect, socdColor, uint32_t), std::nullopt, 1},
  };
  checkFields<LedEffect>(*copy, rows, bytesOf(*copy));
  EXPECT_EQ(copy->profileColor(3), std::nullopt);
}

// --- system records

TEST(SystemRecords, DeviceInfoFields) {
  auto info = awaitValue(sixty().getDeviceInfo());
  ASSERT_NE(info, nullptr);
  const std::vector<Field<DeviceInfo>> rows = {
      {QUILLON_FIELD(DeviceInfo, modelCode, uint16_t), kSixtyModelCode, 0x0102},
      {QUILLON_FIELD(DeviceInfo, ver, uint16_t), 0x0883, 0x1000},
      {QUILLON_FIELD(DeviceInfo, keyFn, uint8_t), 0, 2},
  };
  checkFields<DeviceInfo>(*info, rows, noBytes());
  // A write of the list overwrites its first bytes only.
  EXPECT_EQ(info->apiList(Bytes{0x7E}), std::optional<Bytes>(Bytes{0x7E}));
  EXPECT_EQ(info->apiList()->size(), 15u);
  EXPECT_EQ(info->apiList()->at(0), 0x7E);
}

TEST(SystemRecords, SystemInfoFields) {
  auto system = awaitValue(sixty().getSystemInfo());
  ASSERT_NE(system, nullptr);
  auto copy = system->deepClone();
  const std::vector<Field<SystemInfo>> rows = {
      {QUILLON_FIELD(SystemInfo, cfgSelection, uint8_t), 0, 3},
      {QUILLON_FIELD(SystemInfo, vid, uint16_t), std::nullopt, 1},
      {QUILLON_FIELD(SystemInfo, pid, uint16_t), std::nullopt, 1},
      {QUILLON_FIELD(SystemInfo, sysTimeS, uint32_t), std::nullopt, 1},
  };
  checkFields<SystemInfo>(*copy, rows, noBytes());
  EXPECT_EQ(copy->cfgRange(), 4);
  EXPECT_EQ(system->cfgSelection(), std::optional<uint8_t>(0)) << "the source is unchanged";
}

TEST(SystemRecords, OptionalBytesFields) {
  auto options = awaitValue(sixty().getOptionalBytes());
  ASSERT_NE(options, nullptr);
  auto copy = options->deepClone();
  using O = OptionalBytes;
  // Seven one-byte fields from devFeatureSelection0 to keyboardLanguage start at 0 and are written
  // 1 to 7, so their new values can be told apart.
  const std::vector<Field<O>> rows = {
      {QUILLON_FIELD(O, displayWidth, uint16_t), 1920, 3840},
      {QUILLON_FIELD(O, displayHeight, uint16_t), 1080, 2160},
      {QUILLON_FIELD(O, displayWidthNegative, uint16_t), 0, 1280},
      {QUILLON_FIELD(O, displayHeightNegative, uint16_t), 0, 200},
      {QUILLON_FIELD(O, devFeatureSelection0, uint8_t), 0, 1},
      {QUILLON_FIELD(O, devFeatureSelection1, uint8_t), 0, 2},
      {QUILLON_FIELD(O, hidFeatureSelection0, uint8_t), 0, 3},
      {QUILLON_FIELD(O, keyReleaseDelay, uint8_t), 0, 4},
      {QUILLON_FIELD(O, lcdTimeout, uint8_t), 0, 5},
      {QUILLON_FIELD(O, keyboardLayout, uint8_t), 0, 6},
      {QUILLON_FIELD(O, keyboardLanguage, uint8_t), 0, 7},
      {QUILLON_FIELD(O, usbSpeed, uint8_t), 0, 3},
      {QUILLON_FIELD(O, hkMultisampling, uint8_t), 2, 8},
      {QUILLON_FIELD(O, hkMultisamplingSelectRange, uint8_t), 8, 9},
      {QUILLON_FIELD(O, ledDimmingTime, uint8_t), 5, 0x85},
      {QUILLON_FIELD(O, ledDimmingTimeRange, uint8_t), 60, 30},
      {QUILLON_FIELD(O, ledTurnOffTime, uint8_t), 10, 20},
      {QUILLON_FIELD(O, ledTurnOffTimeRange, uint8_t), 60, 120},
  };
  checkFields<O>(*copy, rows, noBytes());
  EXPECT_EQ(options->usbSpeed(), std::optional<uint8_t>(0)) << "the source is unchanged";
}

TEST(SystemRecords, RfConfigFields) {
  auto radio = awaitValue(sixty().getRfConfig());
  ASSERT_NE(radio, nullptr);
  // 0xCAFEBABE has its top bit set, so the address must pass through as an unsigned 32-bit value.
  const std::vector<Field<RfConfig>> rows = {
      {QUILLON_FIELD(RfConfig, rfAddr, uint32_t), 0x12345678, 0xCAFEBABE},
      {QUILLON_FIELD(RfConfig, rfMode, uint8_t), 1, 2},
      {QUILLON_FIELD(RfConfig, rfCh, uint8_t), 40, 41},
      {QUILLON_FIELD(RfConfig, rfGap, uint8_t), 5, 6},
      {QUILLON_FIELD(RfConfig, rfTimeOut, uint8_t), 30, 31},
      {QUILLON_FIELD(RfConfig, rfSleepTime, uint8_t), 10, 11},
      {QUILLON_FIELD(RfConfig, rfLedTime, uint8_t), 5, 6},
  };
  checkFields<RfConfig>(*radio, rows, noBytes());
}

// --- texts, scripts and byte views

TEST(TextRecords, AnEditedCopyKeepsItsSourceAndAnEmptyTextReadsAbsent) {
  const auto strings = awaitValue(sixty().getStrings());
  ASSERT_EQ(strings.size(), 1u);
  auto copy = strings[0]->deepClone();
  // The text has letters outside ASCII, so it also tests the conversion between the string and the
  // record, in both directions.
  EXPECT_EQ(copy->str(std::string("Grüße")), std::optional<std::string>("Grüße"));
  EXPECT_EQ(copy->str(), std::optional<std::string>("Grüße"));
  EXPECT_EQ(strings[0]->str(), std::optional<std::string>("Hello"));
  copy->str(std::string());
  EXPECT_EQ(copy->str(), std::nullopt) << "an empty name reads as absent";
}

TEST(ScriptRecords, AScriptOverBytesAndItsViews) {
  const Bytes raw = {9, 8, 7, 6, 5};
  auto rw = RwBytes::create(raw);
  auto script = VeyraScript::create(*rw);
  EXPECT_TRUE(rw->opaque().isDisposed());
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->len(), 5u);
  EXPECT_EQ(script->intoVec(), raw);

  auto copy = script->deepClone();
  auto view = script->bytes();
  ASSERT_NE(view, nullptr);
  // A write at offset 0 of the script's own buffer shows in the script, not in the copy.
  EXPECT_EQ(view->vec(0, std::nullopt, Bytes{1, 2}), std::optional<Bytes>(Bytes{1, 2}));
  EXPECT_EQ(script->intoVec(), (Bytes{1, 2, 7, 6, 5}));
  EXPECT_EQ(copy->intoVec(), raw);
  // Two bytes at offset 4 would need six, and the buffer has five. The write is refused whole: the
  // last byte is still 5 in the reads that follow.
  EXPECT_EQ(view->vec(4, std::nullopt, Bytes{1, 2}), std::nullopt) << "past the end";
  EXPECT_EQ(view->vec(2), std::optional<Bytes>(Bytes{7, 6, 5}));
  EXPECT_EQ(view->intoVec(), (Bytes{1, 2, 7, 6, 5}));
  EXPECT_TRUE(view->opaque().isDisposed()) << "intoVec takes the view by value";
}

}  // namespace
}  // namespace quillon::testing
