// The device model's verbs: reads by freshness give the caller its own copies; a write's
// record reaches the model only from the keyboard's echo; the writes of one change are saved
// once, and never after a refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <string>
#include <vector>

#include "device/model_fixture.h"

namespace quillon::testing {
namespace {

using model::Freshness;
using model::VeyraDeviceApis;

// The first byte of key record `index`'s main-layer key value as the keyboard holds it.
int storedKey(size_t keyboard, uint8_t index) {
  const auto bytes = SimLibrary::get().record(keyboard, 0x10, index);
  return bytes ? bytes->at(16 + 4) : -1;
}

class ProfileRecordsTest : public ::testing::TestWithParam<Freshness> {};

TEST_P(ProfileRecordsTest, AreTheCallersOwnCopiesOfWhatTheKeyboardHolds) {
  StoreGuard guard(kTklKeyboard, {{0x10, 3}, {0x1D, 0}, {0x1D, 1}});
  putExtraRecords(kTklKeyboard);
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::keyInfos, VeyraDeviceApis::analogKeysInfosV2,
                        VeyraDeviceApis::advancedKeys}));
  const auto records = awaitValue(m->profileRecords(GetParam()));
  EXPECT_EQ(records.failure, "");
  ASSERT_GT(records.keyInfos.size(), 3u);
  EXPECT_FALSE(records.analogKeyInfos.empty());
  EXPECT_EQ(records.advancedKeys.size(), 2u);

  // Changing a copy changes neither the model's part nor the keyboard.
  const int before = storedKey(kTklKeyboard, 3);
  const auto& part = *m->keyInfos.entries()[3];
  const auto partKey = part.keyDatas()[0].keyVal();
  records.keyInfos[3]->keyData(0)->keyVal(Bytes{0x2C, 0, 0, 0});
  records.analogKeyInfos[3]->triggerLevel(uint16_t{777});
  EXPECT_EQ(part.keyDatas()[0].keyVal(), partKey);
  EXPECT_NE(m->analogKeyInfos.entries()[3]->analogKeyInfo->triggerLevel(), std::optional<uint16_t>(777));
  EXPECT_EQ(storedKey(kTklKeyboard, 3), before);
}

// A keyboard whose key records have a gap (an invalid record before its last key): each key
// record is at its own place in the keyboard's list, the invalid one included, whichever the
// freshness, and again after a profile change emptied the model's key parts.
TEST_P(ProfileRecordsTest, HoldEveryKeyRecordAtItsOwnPlace) {
  constexpr uint8_t kGap = 10;
  auto& sim = SimLibrary::get();
  InvalidKeys gap(kTklKeyboard, {kGap});
  std::vector<Bytes> stored;
  while (auto r = sim.record(kTklKeyboard, 0x10, static_cast<uint8_t>(stored.size()))) stored.push_back(*r);
  ASSERT_GT(stored.size(), size_t{kGap} + 1);
  ASSERT_EQ(stored[kGap].at(0), 0) << "no key there";
  auto m = freshModel();
  for (const char* pass : {"first load", "after a profile change"}) {
    SCOPED_TRACE(pass);
    const auto records = awaitValue(m->profileRecords(GetParam()));
    ASSERT_EQ(records.keyInfos.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
      ASSERT_NE(records.keyInfos[i], nullptr) << i;
      EXPECT_EQ(records.keyInfos[i]->bytes()->intoVec(), stored[i]) << "key record " << i;
    }
    if (std::string(pass) == "first load") m->profileChangedClearAllCache();
  }
  // The profile change's own reloads (the gamepad configuration, the LED effect) end before
  // the model goes.
  EXPECT_TRUE(ready(m, {VeyraDeviceApis::gamePad}));
  EXPECT_TRUE(runUntil([&] { return !m->ledEffect.loading(); }));
}

INSTANTIATE_TEST_SUITE_P(BothFreshnesses, ProfileRecordsTest,
                         ::testing::Values(Freshness::asLoaded, Freshness::fromKeyboard));

TEST(ProfileRecords, FromTheKeyboardSeesAChangeTheModelDidNotMake) {
  StoreGuard guard(kTklKeyboard, {{0x10, 3}});
  auto& sim = SimLibrary::get();
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::keyInfos}));
  auto changed = *sim.record(kTklKeyboard, 0x10, 3);
  changed.at(16 + 4) = 0x1D;  // Z, set behind the model's back
  sim.putRecord(kTklKeyboard, 0x10, 3, changed);
  const auto fresh = awaitValue(m->profileRecords(Freshness::fromKeyboard));
  ASSERT_GT(fresh.keyInfos.size(), 3u);
  EXPECT_EQ(fresh.keyInfos[3]->keyData(0)->keyVal()->at(0), 0x1D);
}

TEST(ProfileRecords, AKeyboardWithoutKeyRecordsAnswersTheFailure) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {});
  auto m = freshModel();
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x10, -1, 1000, 1));
  const auto fresh = awaitValue(m->profileRecords(Freshness::fromKeyboard));
  EXPECT_TRUE(fresh.keyInfos.empty());
  EXPECT_NE(fresh.failure.find("Failed to get key infos"), std::string::npos) << fresh.failure;
}

// The macro slots by freshness: every slot the keyboard names, with its script (a free slot's
// placeholder of its own size), as the caller's own copies.
class ScriptReadsTest : public ::testing::TestWithParam<Freshness> {};

const Bytes kPressAndRelease{0x6F, 0x04, 0x01, 0x11, 0x04, 0x19, 0x04, 0x76, 0x04, 0x01, 0x51, 0x04, 0x00, 0x03, 0xFF};

TEST_P(ScriptReadsTest, AreTheCallersOwnCopiesOfEverySlot) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x19, 1}, {0x19, 2}});
  ASSERT_TRUE(sim.putTextRecord(kTklKeyboard, 0x19, 1, "Macro 2"));
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x19, 2, Bytes{0, 0}));
  Bytes second(2048, 0);
  std::copy(kPressAndRelease.begin(), kPressAndRelease.end(), second.begin());
  ASSERT_TRUE(sim.putArea(kTklKeyboard, 0x1A, 1, second));
  ASSERT_TRUE(sim.putArea(kTklKeyboard, 0x1A, 2, Bytes(1024, 0)));
  auto m = freshModel();
  const auto slots = awaitValue(m->readScripts(GetParam()));
  sim.putArea(kTklKeyboard, 0x1A, 1, Bytes{});
  sim.putArea(kTklKeyboard, 0x1A, 2, Bytes{});
  EXPECT_EQ(slots.failure, "");
  ASSERT_EQ(slots.records.size(), 3u);
  for (size_t i = 0; i < slots.records.size(); ++i) EXPECT_EQ(slots.records[i]->index, static_cast<int64_t>(i));
  const auto& named = *slots.records[1];
  EXPECT_EQ(slots.records[0]->nameText(), "Macro 1");
  EXPECT_EQ(named.nameText(), "Macro 2");
  EXPECT_EQ(named.capacity, 2048);
  ASSERT_NE(named.script, nullptr);
  EXPECT_EQ(named.script->intoVec().at(0), 0x6F) << "the named slot's script, read";
  const auto& free = *slots.records[2];
  EXPECT_EQ(free.nameText(), "");
  EXPECT_EQ(free.capacity, 1024) << "a free slot's own size";
  ASSERT_NE(free.script, nullptr);
  EXPECT_EQ(free.script->len(), 1024u);

  // Changing a copy changes neither the model's parts nor the keyboard.
  const auto stored = sim.record(kTklKeyboard, 0x19, 1);
  named.name->str(std::string("Other"));
  EXPECT_EQ(named.nameText(), "Other");
  EXPECT_EQ(sim.record(kTklKeyboard, 0x19, 1), stored);
  const auto again = awaitValue(m->readScripts(Freshness::asLoaded));
  ASSERT_EQ(again.records.size(), 3u);
  EXPECT_EQ(again.records[1]->nameText(), "Macro 2");
  for (const auto& part : m->scriptNames.entries()) EXPECT_NE(part->name(), "Other");
}

INSTANTIATE_TEST_SUITE_P(BothFreshnesses, ScriptReadsTest,
                         ::testing::Values(Freshness::asLoaded, Freshness::fromKeyboard));

TEST(ScriptReads, FromTheKeyboardSeesANameTheModelDidNotWriteAndTheModelKeepsItsOwn) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x19, 1}});
  ASSERT_TRUE(sim.putTextRecord(kTklKeyboard, 0x19, 1, "Macro 2", 32));
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::script}));
  ASSERT_TRUE(sim.putTextRecord(kTklKeyboard, 0x19, 1, "Behind", 32));
  const size_t from = sim.requestCount(kTklKeyboard);
  const auto loaded = awaitValue(m->readScripts(Freshness::asLoaded));
  EXPECT_EQ(sim.requestCount(kTklKeyboard), from) << "as loaded reads nothing";
  ASSERT_EQ(loaded.records.size(), 2u);
  EXPECT_EQ(loaded.records[1]->nameText(), "Macro 2");
  const auto fresh = awaitValue(m->readScripts(Freshness::fromKeyboard));
  ASSERT_EQ(fresh.records.size(), 2u);
  EXPECT_EQ(fresh.records[0]->nameText(), "Macro 1");
  EXPECT_EQ(fresh.records[1]->nameText(), "Behind");
  EXPECT_EQ(m->scriptNames.entries()[1]->name(), "Macro 2") << "the loaded part stays as it is";
}

TEST(ScriptReads, AReadThatGivesNothingAnswersItsFailure) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {});
  struct Case {
    const char* what;
    int cmd;
    const char* failure;
  };
  for (const Case& c : {Case{"names", 0x19, "Failed to get script names"}, Case{"scripts", 0x1A, "Failed to get script"}}) {
    for (const Freshness freshness : {Freshness::asLoaded, Freshness::fromKeyboard}) {
      SCOPED_TRACE(std::string(c.what) + (freshness == Freshness::asLoaded ? ", as loaded" : ", from the keyboard"));
      auto m = freshModel();
      ASSERT_TRUE(sim.setFaults(kTklKeyboard, c.cmd, -1, 0, 16));
      const auto read = awaitValue(m->readScripts(freshness));
      sim.clearFaults(kTklKeyboard);
      EXPECT_FALSE(read.read());
      EXPECT_EQ(read.failure.rfind(c.failure, 0), 0u) << read.failure;
    }
  }
}

// The light bar's records by freshness: a keyboard with them answers them; one whose list
// is empty (no record 0) answers an empty list that was read; reads that fail (the load gives
// up after its retries) answer the failure.
TEST(LightBarReads, AnEmptyListIsReadAndOnlyFailedReadsFail) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x2A, 0}, {0x2A, 1}, {0x2A, 2}, {0x2A, 3}});
  enum class Bar { records, empty, failing };
  struct Case {
    const char* name;
    Bar bar;
    size_t records;
    bool read;
  };
  for (const Case& c : {Case{"records", Bar::records, 4, true}, Case{"empty", Bar::empty, 0, true},
                        Case{"failing", Bar::failing, 0, false}}) {
    for (const Freshness freshness : {Freshness::asLoaded, Freshness::fromKeyboard}) {
      SCOPED_TRACE(std::string(c.name) + (freshness == Freshness::asLoaded ? ", as loaded" : ", from the keyboard"));
      const auto kept = sim.record(kTklKeyboard, 0x2A, 0);
      if (c.bar == Bar::empty) ASSERT_TRUE(sim.eraseRecord(kTklKeyboard, 0x2A, 0));
      if (c.bar == Bar::failing) sim.failCalls(client::fn::device_veyra_device_get_ambient_leds, 100);
      auto m = freshModel();
      const auto answer = awaitValue(m->readAmbientLeds(freshness));
      sim.failCalls(client::fn::device_veyra_device_get_ambient_leds, 0);
      if (kept) sim.putRecord(kTklKeyboard, 0x2A, 0, *kept);
      EXPECT_EQ(answer.read(), c.read) << answer.failure;
      EXPECT_EQ(answer.records.size(), c.records);
      if (!c.read) EXPECT_EQ(answer.failure.rfind("Failed to get ", 0), 0u) << answer.failure;
    }
  }
}

// A part hands out its record read-only: a change is a copy.
static_assert(std::is_const_v<std::remove_reference_t<decltype(*std::declval<model::DeviceKeyInfo&>().keyInfo)>>);
static_assert(std::is_same_v<decltype(std::declval<model::DeviceLEDEffect&>().ledEffect.get()),
                             std::shared_ptr<const client::LedEffect>>);
static_assert(std::is_same_v<decltype(std::declval<const client::KeyInfo&>().keyData(0)),
                             std::shared_ptr<const client::KeyData>>);
static_assert(std::is_same_v<decltype(std::declval<const client::KeyInfo&>().deepClone()), std::shared_ptr<client::KeyInfo>>);
static_assert(!std::is_assignable_v<decltype((std::declval<model::DeviceGamePad&>().gamePadCfg)),
                                    std::shared_ptr<client::GamePadCfg>>);

// What a part works out of its record is read-only as well: a reader gets a value or a const
// view of it, and only the model fills and clears its lists.
template <class T>
constexpr bool readOnly = !std::is_reference_v<T> || std::is_const_v<std::remove_reference_t<T>>;
template <class List>
concept fillableByAnyone = requires(List& list) {
  list.append(nullptr);
  list.clear();
};
static_assert(readOnly<decltype((std::declval<model::DeviceKeyInfo&>().pressed()))>);
static_assert(readOnly<decltype((std::declval<model::DeviceKeyInfo&>().keyDatas()))>);
static_assert(readOnly<decltype((std::declval<model::DeviceAdvancedKey&>().keyDatas()))>);
static_assert(readOnly<decltype((std::declval<model::DeviceName&>().deviceName()))>);
static_assert(readOnly<decltype((std::declval<model::DeviceName&>().maxLength()))>);
static_assert(readOnly<decltype((std::declval<model::DeviceSystemInfo&>().time()))>);
static_assert(readOnly<decltype((std::declval<model::ColorTable&>().colors))>);
static_assert(readOnly<decltype((std::declval<model::DeviceLedInfo&>().ledDatas))>);
static_assert(!fillableByAnyone<model::PartList<model::DeviceKeyInfo>>);
static_assert(!fillableByAnyone<model::PartList<model::Script>>);

// The model's part follows the keyboard's answer: the echo when taken, nothing when refused.
TEST(WriteVerbs, ThePartTakesTheEchoAndKeepsTheKeyboardsValueAfterARefusal) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x10, 3}, {0x1C, 3}, {0x03, 0}, {0x26, 0}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::keyInfos, VeyraDeviceApis::analogKeysInfosV2,
                        VeyraDeviceApis::deviceOptions, VeyraDeviceApis::ledEffect}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));

  // Taken: the part holds the echo, as its own copy (the caller's record stays the caller's).
  auto key = m->keyInfos.entries()[3]->keyInfo->deepClone();
  key->keyData(0)->keyVal(Bytes{0x2C, 0, 0, 0});
  const auto taken = awaitValue(m->writeKeyInfo(3, key));
  ASSERT_TRUE(taken.taken()) << taken.failure;
  key->keyData(0)->keyVal(Bytes{0x2D, 0, 0, 0});
  EXPECT_EQ(m->keyInfos.entries()[3]->keyDatas()[0].keyVal().at(0), 0x2C);

  // Refused: neither the model nor the keyboard changes, and the answer says so.
  struct Case {
    const char* what;
    std::function<model::WriteOutcome()> write;
    std::function<int()> modelValue;
    int cmd;
  };
  const std::vector<Case> cases = {
      {"analog", [&] {
         auto copy = m->analogKeyInfos.entries()[3]->analogKeyInfo->deepClone();
         copy->triggerLevel(uint16_t{700});
         return awaitValue(model::outcomeOf(m->writeAnalogKeyInfo(3, copy)));
       },
       [&] { return int(m->analogKeyInfos.entries()[3]->analogKeyInfo->triggerLevel().value_or(0)); }, 0x1C},
      {"effect", [&] {
         auto copy = m->ledEffect.ledEffect->deepClone();
         copy->mode(uint8_t{255});
         return awaitValue(model::outcomeOf(m->writeLedEffect(copy)));
       },
       [&] { return int(m->ledEffect.mode()); }, 0x26},
      {"options", [&] {
         auto copy = m->deviceOptions.optionalBytes->deepClone();
         copy->hkMultisampling(uint8_t{7});
         return awaitValue(model::outcomeOf(m->writeOptions(copy)));
       },
       [&] { return int(m->deviceOptions.hkMultisampling()); }, 0x03},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = c.modelValue();
    ASSERT_TRUE(sim.setFaults(kTklKeyboard, c.cmd, -1, 1, 1));
    const auto outcome = c.write();
    EXPECT_FALSE(outcome.taken);
    EXPECT_FALSE(outcome.failure.empty());
    EXPECT_EQ(c.modelValue(), before);
    sim.clearFaults(kTklKeyboard);
  }
}

TEST(WriteVerbs, AnUnkeptRequestLeavesThePartAsItWas) {
  StoreGuard guard(kTklKeyboard, {{0x1C, 3}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::analogKeysInfosV2}));
  const auto kept = m->analogKeyInfos.entries()[3]->analogKeyInfo->maxValue();
  auto ask = m->analogKeyInfos.entries()[3]->analogKeyInfo->deepClone();
  ask->maxValue(uint16_t{0xFFFF});
  ASSERT_TRUE(awaitValue(m->writeAnalogKeyInfo(3, ask, model::VeyraDevice::Keep::no)).taken());
  EXPECT_EQ(m->analogKeyInfos.entries()[3]->analogKeyInfo->maxValue(), kept);
  // A read of a measurement still running is not kept either; the measured value is.
  EXPECT_EQ(awaitValue(m->freshAnalogKeyInfo(3))->maxValue(), std::optional<uint16_t>(0xFFFF));
  EXPECT_EQ(m->analogKeyInfos.entries()[3]->analogKeyInfo->maxValue(), kept);
  auto measured = ask->deepClone();
  measured->maxValue(uint16_t{3123});
  SimLibrary::get().putRecord(kTklKeyboard, 0x1C, 3, measured->bytes()->intoVec());
  EXPECT_EQ(awaitValue(m->freshAnalogKeyInfo(3))->maxValue(), std::optional<uint16_t>(3123));
  EXPECT_EQ(m->analogKeyInfos.entries()[3]->analogKeyInfo->maxValue(), std::optional<uint16_t>(3123));
}

// An echo cut short of the record written, or an empty one, is a refusal for every kind of
// record, also when it is cut just after the last field the application reads (the device
// options at 38 of their 64 bytes, the system record at 6 of 8) or by one byte: the answer
// says so, nothing is saved, the part keeps what the keyboard held, and the next write sends
// the whole record.
TEST(WriteVerbs, AnEchoCutShortIsARefusalForEveryRecordKind) {
  auto& sim = SimLibrary::get();
  // The system record first: put back, it makes profile 0 active again before the profile's
  // records are put back into it.
  StoreGuard guard(kTklKeyboard, {{0x02, 0}, {0x10, 3}, {0x1D, 0}, {0x1D, 1}, {0x1C, 3}, {0x26, 0},
                                  {0x28, 0}, {0x03, 0}, {0x2A, 0}});
  putExtraRecords(kTklKeyboard);
  // Device options of 64 bytes, as a keyboard with more options than the application reads
  // keeps them.
  Bytes options = sim.record(kTklKeyboard, 0x03, 0).value_or(Bytes{});
  ASSERT_EQ(options.size(), 38u);
  options.resize(64, 0x5A);
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x03, 0, options));
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::systemInfo, VeyraDeviceApis::keyInfos,
                        VeyraDeviceApis::advancedKeys, VeyraDeviceApis::analogKeysInfosV2,
                        VeyraDeviceApis::ledEffect, VeyraDeviceApis::gamePad,
                        VeyraDeviceApis::deviceOptions, VeyraDeviceApis::ambientLed,
                        VeyraDeviceApis::scriptNames}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  ASSERT_EQ(m->systemInfo.cfgSelection(), 0);
  using model::outcomeOf;
  using model::recordReach;

  struct Case {
    const char* what;
    uint8_t cmd;
    uint8_t index;
    std::function<client::Future<model::WriteOutcome>()> write;
    std::function<size_t()> partReach;
  };
  const std::vector<Case> cases = {
      {"key record", 0x10, 3,
       [&] {
         auto copy = m->keyInfos.entries()[3]->keyInfo->deepClone();
         copy->keyData(0)->keyVal(Bytes{0x2C, 0, 0, 0});
         return outcomeOf(m->writeKeyInfo(3, copy));
       },
       [&] { return recordReach(*m->keyInfos.entries()[3]->keyInfo); }},
      {"advanced key", 0x1D, 0,
       [&] {
         auto copy = m->advancedKeys.entries()[0]->binding->deepClone();
         copy->mode(uint8_t{5});
         return outcomeOf(m->writeAdvancedKey(0, copy));
       },
       [&] { return recordReach(*m->advancedKeys.entries()[0]->binding); }},
      {"analog record", 0x1C, 3,
       [&] {
         auto copy = m->analogKeyInfos.entries()[3]->analogKeyInfo->deepClone();
         copy->triggerLevel(uint16_t{700});
         return outcomeOf(m->writeAnalogKeyInfo(3, copy));
       },
       [&] { return recordReach(*m->analogKeyInfos.entries()[3]->analogKeyInfo); }},
      {"LED effect", 0x26, 0,
       [&] {
         auto copy = m->ledEffect.ledEffect->deepClone();
         copy->brightness(uint8_t{3});
         return outcomeOf(m->writeLedEffect(copy));
       },
       [&] { return recordReach(*m->ledEffect.ledEffect); }},
      {"gamepad configuration", 0x28, 0,
       [&] {
         auto copy = m->gamePad.gamePadCfg->deepClone();
         copy->option(uint8_t{1});
         return outcomeOf(m->writeGamepadCfg(copy));
       },
       [&] { return recordReach(*m->gamePad.gamePadCfg); }},
      {"device options", 0x03, 0,
       [&] {
         auto copy = m->deviceOptions.optionalBytes->deepClone();
         copy->hkMultisampling(uint8_t{3});
         return outcomeOf(m->writeOptions(copy));
       },
       [&] { return recordReach(*m->deviceOptions.optionalBytes); }},
      {"light bar zone", 0x2A, 0,
       [&] {
         auto copy = m->ambientLeds.entries()[0]->ambientLed->deepClone();
         copy->brightness(uint8_t{60});
         return outcomeOf(m->writeAmbientLed(0, copy));
       },
       [&] { return recordReach(*m->ambientLeds.entries()[0]->ambientLed); }},
      {"script name", 0x19, 0,
       [&] { return outcomeOf(m->writeScriptName(0, m->scriptNames.entries()[0]->content->deepClone())); },
       [&] { return recordReach(*m->scriptNames.entries()[0]->content); }},
      // Last: the keyboard carries a cut switch out, so the profile changes.
      {"profile switch", 0x02, 0, [&] { return outcomeOf(m->switchProfile(1)); },
       [&] { return recordReach(*m->systemInfo.systemInfo); }},
  };
  for (const auto& c : cases) {
    const size_t whole = sim.record(kTklKeyboard, c.cmd, c.index).value_or(Bytes{}).size();
    ASSERT_GT(whole, 3u) << c.what;
    std::vector<size_t> cuts = {3, 0, whole - 1};
    // Just after the last field the application reads.
    if (c.cmd == 0x03) cuts.push_back(38);
    if (c.cmd == 0x02) cuts.push_back(6);
    for (const size_t cut : cuts) {
      SCOPED_TRACE(std::string(c.what) + ", echo cut to " + std::to_string(cut) + " of " +
                   std::to_string(whole) + " bytes");
      ASSERT_LT(cut, whole);
      const size_t reach = c.partReach();
      ASSERT_GT(reach, 0u);
      const auto partBefore = m->systemInfo.cfgSelection();
      ASSERT_TRUE(sim.cutReplies(kTklKeyboard, c.cmd, c.index, 1, cut));
      size_t from = sim.requestCount(kTklKeyboard);
      size_t saves = sim.saves(kTklKeyboard);
      const auto failure = awaitValue(m->commit({c.write()})).failure;
      EXPECT_EQ(failure.rfind("The keyboard did not take ", 0), 0u) << failure;
      EXPECT_EQ(sim.saves(kTklKeyboard), saves) << "no save after a cut echo";
      EXPECT_EQ(c.partReach(), reach) << "the part keeps the record the keyboard held";
      if (c.cmd == 0x02) {
        // The keyboard carried the switch out: the model follows what it holds, read again.
        const auto held = sim.record(kTklKeyboard, 0x02, 0);
        ASSERT_TRUE(held && held->size() > 5);
        EXPECT_EQ(m->systemInfo.cfgSelection(), held->at(5) & 0x0F) << "the model follows the keyboard";
      } else {
        EXPECT_EQ(m->systemInfo.cfgSelection(), partBefore) << "the model follows no cut echo";
      }
      sim.clearFaults(kTklKeyboard);

      // The next write sends the whole record and is saved.
      from = sim.requestCount(kTklKeyboard);
      saves = sim.saves(kTklKeyboard);
      EXPECT_EQ(awaitValue(m->commit({c.write()})).failure, "");
      EXPECT_EQ(sim.saves(kTklKeyboard), saves + 1);
      size_t sent = 0;
      for (const auto& r : sim.requests(kTklKeyboard, from)) {
        if (r.cmd == c.cmd && !r.payload.empty()) sent = r.payload.size();
      }
      EXPECT_EQ(sent, whole) << "the record written whole";
      EXPECT_EQ(c.partReach(), reach);
    }
  }
}

// One save for the writes of a change, after all of them; none when one was refused.
// The keyboard's refusal of a write: "index cannot be written".
constexpr int kCannotBeWritten = 62;

TEST(Commit, SavesOnceAfterEveryWriteWasTakenAndNeverAfterARefusal) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x1C, 2}, {0x1C, 3}, {0x1C, 4}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::analogKeysInfosV2}));
  const auto write = [&](uint8_t index, uint16_t level) {
    auto copy = m->analogKeyInfos.entries()[index]->analogKeyInfo->deepClone();
    copy->triggerLevel(level);
    return model::outcomeOf(m->writeAnalogKeyInfo(index, copy));
  };
  size_t from = sim.requestCount(kTklKeyboard);
  size_t saves = sim.saves(kTklKeyboard);
  const model::CommitAnswer saved = awaitValue(m->commit({write(2, 600), write(3, 650)}));
  EXPECT_EQ(saved.failure, "");
  EXPECT_TRUE(saved.refused.empty());
  EXPECT_EQ(sim.saves(kTklKeyboard), saves + 1);
  EXPECT_EQ(writesSince(kTklKeyboard, from), (WriteList{{0x1C, 2}, {0x1C, 3}, {0x0D, 0}}));

  from = sim.requestCount(kTklKeyboard);
  saves = sim.saves(kTklKeyboard);
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x1C, 3, 1, kCannotBeWritten));
  const model::CommitAnswer refused = awaitValue(m->commit({write(2, 610), write(3, 660), write(4, 670)}));
  EXPECT_EQ(refused.failure, "The keyboard did not take analog key record 3");
  EXPECT_EQ(refused.refused, std::vector<size_t>{1}) << "the answer names the refused write by its place";
  EXPECT_EQ(sim.saves(kTklKeyboard), saves) << "no save after a refusal";
  EXPECT_EQ(writesSince(kTklKeyboard, from), (WriteList{{0x1C, 2}, {0x1C, 3}, {0x1C, 4}}));

  // A save that fails names no write.
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x0D, -1, 1, 1));
  const model::CommitAnswer unsaved = awaitValue(m->commit({write(2, 620)}));
  sim.clearFaults(kTklKeyboard);
  EXPECT_EQ(unsaved.failure.rfind("The keyboard did not save the change", 0), 0u) << unsaved.failure;
  EXPECT_TRUE(unsaved.refused.empty());
}

}  // namespace
}  // namespace quillon::testing
