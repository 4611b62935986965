// Writes from the device model reach the keyboard one at a time in the order they were made,
// each save-all after the writes before it; the setters' rules and what each transfer writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/model_fixture.h"

namespace quillon::testing {
namespace {

using model::VeyraDeviceApis;
using namespace std::chrono_literals;

using Requests = WriteList;

TEST(Writes, ABurstAndItsSavesArriveInIssueOrder) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x10, 3}, {0x1C, 3}, {0x26, 0}, {0x03, 0}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::keyInfos, VeyraDeviceApis::analogKeysInfosV2,
                        VeyraDeviceApis::deviceOptions, VeyraDeviceApis::ledEffect}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  // A late keyboard: without the queue the library's pool would let later calls overtake.
  ASSERT_TRUE(sim.setReplyDelay(kTklKeyboard, 5));
  const size_t from = sim.requestCount(kTklKeyboard);
  const size_t saves = sim.saves(kTklKeyboard);

  auto& key = *m->keyInfos.entries()[3];
  key.keyDatas[0].keyData->keyVal(Bytes{0x2C, 0, 0, 0});
  auto k = key.transfer();
  key.keyDatas[0].keyData->keyVal(Bytes{0x2D, 0, 0, 0});  // after the transfer: not sent
  auto& analog = *m->analogKeyInfos.entries()[3];
  analog.analogKeyInfo->triggerLevel(uint16_t{700});
  auto a = analog.transfer();
  m->ledEffect.setMode(7);
  auto l = m->ledEffect.transfer();  // writes, then saves
  m->deviceOptions.setUsbSpeed(model::DevUsbSpeed::pr8k);
  auto o = m->deviceOptions.transfer();
  auto s = m->saveAll();
  awaitValue(k);
  awaitValue(a);
  awaitValue(l);
  awaitValue(o);
  EXPECT_TRUE(awaitValue(s));
  sim.setReplyDelay(kTklKeyboard, 0);

  EXPECT_EQ(writesSince(kTklKeyboard, from),
            (Requests{{0x10, 3}, {0x1C, 3}, {0x26, 0}, {0x0D, 0}, {0x03, 0}, {0x0D, 0}}));
  EXPECT_EQ(sim.saves(kTklKeyboard), saves + 2);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x10, 3)->at(16 + 4), 0x2C) << "a deep copy at transfer";
  EXPECT_EQ(sim.record(kTklKeyboard, 0x1C, 3)->at(12), 700 & 0xFF);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x26, 0)->at(4), 7);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x03, 0)->at(22), 1);
  EXPECT_EQ(m->pendingWrites(), 0u);
}

TEST(Writes, AnEffectTheKeyboardRefusedIsNotSaved) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x26, 0}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::ledEffect}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  const size_t saves = sim.saves(kTklKeyboard);
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x26, 0, 1, 1));
  m->ledEffect.setBrightness(3);
  const auto refused = awaitValue(m->ledEffect.transfer());
  EXPECT_FALSE(refused.taken());
  EXPECT_FALSE(refused.failure.empty());
  EXPECT_EQ(sim.saves(kTklKeyboard), saves) << "no save after a refused write";
  // The next change is written and saved.
  m->ledEffect.setBrightness(4);
  EXPECT_TRUE(awaitValue(m->ledEffect.transfer()).taken());
  EXPECT_EQ(sim.saves(kTklKeyboard), saves + 1);
}

TEST(Writes, AReadOfARecordWaitsForItsQueuedWrites) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x26, 0}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::ledEffect}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  ASSERT_TRUE(sim.setReplyDelay(kTklKeyboard, 5));
  m->ledEffect.setBrightness(9);
  auto written = m->ledEffect.transfer();
  auto other = freshModel();
  auto read = other->getReady({VeyraDeviceApis::ledEffect});
  EXPECT_TRUE(awaitValue(read));
  ASSERT_TRUE(runUntil([&] { return other->ledEffect.data.hasValue(); }));
  awaitValue(written);
  sim.setReplyDelay(kTklKeyboard, 0);
  EXPECT_EQ(other->ledEffect.brightness(), 9) << "the read came after the write";
}

TEST(Writes, RangeCheckedOptionsAndLightingPowerSaving) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x03, 0}});
  auto options = *sim.record(kTklKeyboard, 0x03, 0);
  options[32] = 2;   // multisampling
  options[33] = 4;   // its range
  options[34] = 10;  // dimming time
  options[35] = 20;  // its range
  options[36] = 30;  // turn-off time
  options[37] = 60;  // its range
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x03, 0, options));
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::deviceOptions}));
  auto& o = m->deviceOptions;

  EXPECT_TRUE(o.setHkMultisampling(4));
  EXPECT_FALSE(o.setHkMultisampling(5));
  EXPECT_EQ(m->error.value(), "HK multisampling must be between 0 and 4");
  EXPECT_EQ(o.hkMultisamplingData.value(), 4);
  EXPECT_FALSE(o.setLedTurnOffTime(61));
  EXPECT_EQ(m->error.value(), "LED turn off time must be between 0 and 60");
  EXPECT_EQ(o.ledTurnOffTime(), 30);

  // Off: bit 7 set on both times, the times themselves within their ranges.
  o.setLedPowerSaving(false);
  EXPECT_EQ(o.ledTurnOffTime(), 158);
  EXPECT_EQ(o.ledDimmingTime(), 138);
  auto transfer = o.transfer();
  auto save = m->saveAll();
  awaitValue(transfer);
  EXPECT_TRUE(awaitValue(save));
  EXPECT_EQ(sim.record(kTklKeyboard, 0x03, 0)->at(36), 158);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x03, 0)->at(34), 138);
  o.setLedPowerSaving(true);
  EXPECT_EQ(o.ledTurnOffTime(), 30);
  EXPECT_EQ(o.ledDimmingTime(), 10);
}

TEST(Writes, AScriptRenameWritesTheNameBeforeItsSave) {
  auto& sim = SimLibrary::get();
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::scriptNames}));
  auto& name = *m->scriptNames.entries()[0];
  size_t notified = 0;
  auto sub = name.data.listen([&](const auto&) { ++notified; }, false);
  const size_t from = sim.requestCount(kTklKeyboard);
  name.setName("Renamed");
  EXPECT_EQ(notified, 1u);
  ASSERT_TRUE(runUntil([&] { return m->pendingWrites() == 0; }));
  EXPECT_EQ(writesSince(kTklKeyboard, from), (Requests{{0x19, 0}, {0x0D, 0}}));
  auto again = freshModel();
  ASSERT_TRUE(ready(again, {VeyraDeviceApis::scriptNames}));
  EXPECT_EQ(again->scriptNames.entries()[0]->name(), "Renamed");
  name.setName("Macro 1");
  ASSERT_TRUE(runUntil([&] { return m->pendingWrites() == 0; }));
}

// A script goes to its slot as a copy: the model's record stays its own, and the keyboard's
// slot holds the bytes the script had when it was transferred.
TEST(Writes, AScriptTransferWritesACopyIntoItsSlot) {
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::scriptNames, VeyraDeviceApis::script}));
  auto& script = *m->scripts.entries().at(0);
  const Bytes original = script.script->intoVec();
  Bytes changed(64);
  for (size_t i = 0; i < changed.size(); ++i) changed[i] = static_cast<uint8_t>(0xA0 + i);
  script.script = client::VeyraScript::create(*client::RwBytes::create(changed));
  auto written = script.transfer();
  script.script = client::VeyraScript::create(*client::RwBytes::create(Bytes(64, 0)));
  EXPECT_TRUE(awaitValue(written, 20s));
  const auto stored = awaitValue(client::VeyraDevice(m->id()).getScript(0));
  ASSERT_TRUE(stored.has_value() && stored->second != nullptr);
  const Bytes bytes = stored->second->intoVec();
  ASSERT_GE(bytes.size(), changed.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 64), changed);
  // The slot's first script again.
  script.script = client::VeyraScript::create(*client::RwBytes::create(original));
  auto restored = script.transfer();
  EXPECT_TRUE(awaitValue(restored, 20s));
}

TEST(Writes, LightBarSpeedChangesEveryZoneAndEachChangedZoneIsWritten) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x2A, 0}, {0x2A, 1}, {0x2A, 2}, {0x2A, 3}});
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x2A, 1, *sim.record(kTklKeyboard, 0x2A, 0)));
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::ambientLed}));
  ASSERT_EQ(m->ambientLeds.size(), 4u);
  auto& zone0 = *m->ambientLeds.entries()[0];
  auto& zone1 = *m->ambientLeds.entries()[1];
  size_t zone1_notified = 0;
  auto sub = zone1.data.listen([&](const auto&) { ++zone1_notified; }, false);
  zone0.setSpeed(9);
  EXPECT_EQ(zone1.speed(), 9);
  EXPECT_EQ(zone1_notified, 0u) << "only the zone that was set is notified";
  const size_t from = sim.requestCount(kTklKeyboard);
  awaitValue(zone0.transfer());
  EXPECT_EQ(writesSince(kTklKeyboard, from),
            (Requests{{0x2A, 0}, {0x2A, 1}, {0x2A, 2}, {0x2A, 3}, {0x0D, 0}}));
  EXPECT_EQ(sim.record(kTklKeyboard, 0x2A, 1)->at(1), 9) << "the keyboard holds what is shown";
  // A zone setting of its own writes that zone only.
  zone0.setMode(3);
  const size_t next = sim.requestCount(kTklKeyboard);
  awaitValue(zone0.transfer());
  EXPECT_EQ(writesSince(kTklKeyboard, next), (Requests{{0x2A, 0}, {0x0D, 0}}));

  // A refused zone write is not followed by a save.
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x2A, 0, 1, 1));
  zone0.setMode(4);
  const size_t refused = sim.requestCount(kTklKeyboard);
  const size_t saves = sim.saves(kTklKeyboard);
  try {
    await(zone0.transfer(), 10s);
  } catch (const std::exception&) {
    // refused: the failure is the caller's to show
  }
  EXPECT_EQ(writesSince(kTklKeyboard, refused), (Requests{{0x2A, 0}}));
  EXPECT_EQ(sim.saves(kTklKeyboard), saves);
}

TEST(Writes, RestartsComeAfterTheWritesBeforeThem) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kSixtyKeyboard, {{0x26, 0}});
  auto m = freshModel(kSixtyKeyboard);
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::ledEffect}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  ASSERT_TRUE(sim.setReplyDelay(kSixtyKeyboard, 5));
  const size_t from = sim.requestCount(kSixtyKeyboard);
  m->ledEffect.setSpeed(1);
  auto written = m->ledEffect.transfer();
  auto restart = m->reboot();
  EXPECT_TRUE(awaitValue(restart)) << "no reply to a restart";
  sim.setReplyDelay(kSixtyKeyboard, 0);
  awaitValue(written);
  EXPECT_EQ(writesSince(kSixtyKeyboard, from), (Requests{{0x26, 0}, {0x0D, 0}, {0x0E, 0}}));
  // The keyboard comes back under a new id: wait for it, so later tests find it.
  ASSERT_TRUE(SimLibrary::get().waitForConnections(
      [&](const auto&) {
        auto id = SimLibrary::get().connected(kSixtyPid);
        return id && !(*id == m->id());
      },
      std::chrono::seconds(10)));
}

}  // namespace
}  // namespace quillon::testing
