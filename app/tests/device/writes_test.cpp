// Writes from the device model reach the keyboard one at a time in the order they were made,
// each save-all after the writes of its change; the option edits' rules and what each write
// verb sends.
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

// Both changes are issued before anything is awaited, so the order the keyboard logs comes from
// the model's queue and not from the test waiting between calls.
TEST(Writes, ABurstAndItsSavesArriveInIssueOrder) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x10, 3}, {0x1C, 3}, {0x26, 0}, {0x03, 0}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::keyInfos, VeyraDeviceApis::analogKeysInfosV2,
                        VeyraDeviceApis::deviceOptions, VeyraDeviceApis::ledEffect}));
  // The effect's value is waited for on its own, because the test clones the part's record further
  // down and needs it to be there.
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  // A late keyboard: without the queue the library's pool would let later calls overtake.
  ASSERT_TRUE(sim.setReplyDelay(kTklKeyboard, 5));
  // Both counts are taken after the loads, so the comparisons at the end cover this burst alone.
  const size_t from = sim.requestCount(kTklKeyboard);
  const size_t saves = sim.saves(kTklKeyboard);

  auto key = m->keyInfos.entries()[3]->keyInfo->deepClone();
  key->keyData(0)->keyVal(Bytes{0x2C, 0, 0, 0});
  auto k = m->writeKeyInfo(3, key);
  key->keyData(0)->keyVal(Bytes{0x2D, 0, 0, 0});  // after the write was issued: not sent
  auto analog = m->analogKeyInfos.entries()[3]->analogKeyInfo->deepClone();
  analog->triggerLevel(uint16_t{700});
  auto a = m->writeAnalogKeyInfo(3, analog);
  auto effect = m->ledEffect.ledEffect->deepClone();
  effect->mode(uint8_t{7});
  auto l = m->writeLedEffect(effect);
  // The commit gets writes that are still under way. It sends its save once all three outcomes are
  // in, which leaves time for the options write below to be queued ahead of that save.
  auto first = m->commit({model::outcomeOf(k), model::outcomeOf(a), model::outcomeOf(l)});
  model::OptionsEdit options = model::OptionsEdit::copyOf(m->deviceOptions.optionalBytes);
  options.setUsbSpeed(model::DevUsbSpeed::pr8k);
  auto o = m->writeOptions(options.record());
  auto second = m->commit({model::outcomeOf(o)});
  EXPECT_EQ(awaitValue(first).failure, "");
  EXPECT_EQ(awaitValue(second).failure, "");
  sim.setReplyDelay(kTklKeyboard, 0);

  // Each save comes after the writes of its change (the second change's write was issued
  // before the first change's writes had answered, so it goes before that save).
  EXPECT_EQ(writesSince(kTklKeyboard, from),
            (Requests{{0x10, 3}, {0x1C, 3}, {0x26, 0}, {0x03, 0}, {0x0D, 0}, {0x0D, 0}}));
  EXPECT_EQ(sim.saves(kTklKeyboard), saves + 2);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x10, 3)->at(16 + 4), 0x2C) << "a deep copy when issued";
  // 700 is 0x2BC, so the byte compared here is 0xBC, or 188.
  EXPECT_EQ(sim.record(kTklKeyboard, 0x1C, 3)->at(12), 700 & 0xFF);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x26, 0)->at(4), 7);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x03, 0)->at(22), 1);
  // Once both commits have answered, the queue must have drained; a write still counted here would
  // be one whose end was missed.
  EXPECT_EQ(m->pendingWrites(), 0u);
}

TEST(Writes, AnEffectTheKeyboardRefusedIsNotSaved) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x26, 0}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::ledEffect}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  const size_t saves = sim.saves(kTklKeyboard);
  // The fault is good for one request to record 0 of 0x26. The second brightness change therefore
  // goes through without clearing faults first.
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x26, 0, 1, 1));
  // Each call clones what the part holds at that moment. After the refusal that is still the
  // keyboard's old record, so the change to 4 does not build on the refused 3.
  const auto brightness = [&](uint8_t level) {
    auto copy = m->ledEffect.ledEffect->deepClone();
    copy->brightness(level);
    return m->commit({model::outcomeOf(m->writeLedEffect(copy))});
  };
  const auto refused = awaitValue(brightness(3));
  EXPECT_FALSE(refused.failure.empty());
  // The number is the write's place in the list given to the commit, not a record index; with one
  // write it can only be 0.
  EXPECT_EQ(refused.refused, std::vector<size_t>{0});
  EXPECT_EQ(sim.saves(kTklKeyboard), saves) << "no save after a refused write";
  // The next change is written and saved.
  EXPECT_EQ(awaitValue(brightness(4)).failure, "");
  EXPECT_EQ(sim.saves(kTklKeyboard), saves + 1);
}

TEST(Writes, AReadOfARecordWaitsForItsQueuedWrites) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x26, 0}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::ledEffect}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  ASSERT_TRUE(sim.setReplyDelay(kTklKeyboard, 5));
  auto effect = m->ledEffect.ledEffect->deepClone();
  effect->brightness(uint8_t{9});
  auto written = m->writeLedEffect(effect);
  // A second model has parts of its own and shares none with the first, so the new brightness can
  // reach it only by a read of the keyboard. The order must therefore hold between models of one
  // keyboard, not just inside one model.
  auto other = freshModel();
  auto read = other->getReady({VeyraDeviceApis::ledEffect});
  EXPECT_TRUE(awaitValue(read));
  ASSERT_TRUE(runUntil([&] { return other->ledEffect.data.hasValue(); }));
  // Awaited only after the read has ended; waiting earlier would put the two in order by itself
  // and prove nothing about the queue.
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
  // Stored before the model is made, so that the model loads these values and the edit takes its
  // limits from them.
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x03, 0, options));
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::deviceOptions}));
  auto o = model::OptionsEdit::copyOf(m->deviceOptions.optionalBytes);

  EXPECT_TRUE(o.setHkMultisampling(4));
  // The upper limit itself is allowed: with a range of 4, 4 is taken and 5 is refused. A refused
  // setter leaves the earlier value in place and puts its reason in failure().
  EXPECT_FALSE(o.setHkMultisampling(5));
  EXPECT_EQ(o.failure(), "HK multisampling must be between 0 and 4");
  EXPECT_EQ(o.hkMultisampling(), 4);
  EXPECT_FALSE(o.setLedTurnOffTime(61));
  EXPECT_EQ(o.failure(), "LED turn off time must be between 0 and 60");
  EXPECT_EQ(o.ledTurnOffTime(), 30);
  EXPECT_EQ(m->deviceOptions.hkMultisampling(), 2) << "an edit of a copy leaves the model as it is";

  // Off: bit 7 set on both times, the times themselves within their ranges.
  o.setLedPowerSaving(false);
  // 30 + 128 = 158 and 10 + 128 = 138. Both are above the ranges of 60 and 20, so the limits the
  // setters check apply to the time without bit 7.
  EXPECT_EQ(o.ledTurnOffTime(), 158);
  EXPECT_EQ(o.ledDimmingTime(), 138);
  // A clone is written, so the edit stays separate from the record sent and can be changed again
  // below.
  EXPECT_EQ(awaitValue(m->commit({model::outcomeOf(m->writeOptions(o.record()->deepClone()))})).failure, "");
  EXPECT_EQ(sim.record(kTklKeyboard, 0x03, 0)->at(36), 158);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x03, 0)->at(34), 138);
  EXPECT_EQ(m->deviceOptions.ledTurnOffTime(), 158) << "the model took the echo";
  // Clearing bit 7 brings back 30 and 10, which shows that switching off loses neither time.
  o.setLedPowerSaving(true);
  EXPECT_EQ(o.ledTurnOffTime(), 30);
  EXPECT_EQ(o.ledDimmingTime(), 10);
}

TEST(Writes, AScriptRenameWritesTheNameBeforeItsSave) {
  auto& sim = SimLibrary::get();
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::scriptNames}));
  // A reference to the part itself: the echo is expected to update this same object, not to
  // replace it in the list.
  auto& name = *m->scriptNames.entries()[0];
  size_t notified = 0;
  // One rename must give a count of exactly 1, so the listener has to hear changes only and not
  // the value already present when it subscribes.
  auto sub = name.data.listen([&](const auto&) { ++notified; }, false);
  const size_t from = sim.requestCount(kTklKeyboard);
  const auto rename = [&](const std::string& text) {
    auto copy = name.content->deepClone();
    copy->str(text);
    return awaitValue(m->commit({model::outcomeOf(m->writeScriptName(0, copy))})).failure;
  };
  EXPECT_EQ(rename("Renamed"), "");
  EXPECT_EQ(notified, 1u) << "the part took the echo";
  EXPECT_EQ(name.name(), "Renamed");
  EXPECT_EQ(writesSince(kTklKeyboard, from), (Requests{{0x19, 0}, {0x0D, 0}}));
  // A new model has to load the name from the keyboard, so this checks what was stored and not
  // just what the first model remembers.
  auto again = freshModel();
  ASSERT_TRUE(ready(again, {VeyraDeviceApis::scriptNames}));
  EXPECT_EQ(again->scriptNames.entries()[0]->name(), "Renamed");
  // No StoreGuard is used here; the slot's first name is put back by a rename through the model.
  EXPECT_EQ(rename("Macro 1"), "");
}

// A script goes to its slot as a copy: the keyboard's slot holds the bytes the script had when
// the write was issued, and the model's part takes them.
TEST(Writes, AScriptTransferWritesACopyIntoItsSlot) {
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::scriptNames, VeyraDeviceApis::script}));
  auto& script = *m->scripts.entries().at(0);
  const Bytes original = script.script->intoVec();
  Bytes changed(64);
  // The bytes run from 0xA0 to 0xDF without a repeat, so a shifted or shortened transfer would
  // show in the comparison.
  for (size_t i = 0; i < changed.size(); ++i) changed[i] = static_cast<uint8_t>(0xA0 + i);
  auto copy = client::VeyraScript::create(*client::RwBytes::create(changed));
  auto written = m->writeScript(0, copy);
  EXPECT_TRUE(awaitValue(written, 20s).taken());
  EXPECT_EQ(Bytes(script.script->intoVec()), changed) << "the part took what was written";
  // Read through the client directly, past the model's part, which has already taken the written
  // bytes.
  const auto stored = awaitValue(client::VeyraDevice(m->id()).getScript(0));
  ASSERT_TRUE(stored.has_value() && stored->second != nullptr);
  const Bytes bytes = stored->second->intoVec();
  // The slot may answer with more bytes than were written, so only the first 64 are compared.
  ASSERT_GE(bytes.size(), changed.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 64), changed);
  // The slot's first script again.
  auto restored = m->writeScript(0, client::VeyraScript::create(*client::RwBytes::create(original)));
  EXPECT_TRUE(awaitValue(restored, 20s).taken());
}

TEST(Writes, RestartsComeAfterTheWritesBeforeThem) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kSixtyKeyboard, {{0x26, 0}});
  auto m = freshModel(kSixtyKeyboard);
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::ledEffect}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  ASSERT_TRUE(sim.setReplyDelay(kSixtyKeyboard, 5));
  const size_t from = sim.requestCount(kSixtyKeyboard);
  auto effect = m->ledEffect.ledEffect->deepClone();
  effect->speed(uint8_t{1});
  auto written = m->commit({model::outcomeOf(m->writeLedEffect(effect))});
  // Issued while the effect write may still be unanswered, and so before its save is queued. The
  // restart must still come after that save, unlike the plain options write in the burst test,
  // which goes ahead of an earlier change's save.
  auto restart = m->reboot();
  EXPECT_TRUE(awaitValue(restart)) << "no reply to a restart";
  sim.setReplyDelay(kSixtyKeyboard, 0);
  awaitValue(written);
  EXPECT_EQ(writesSince(kSixtyKeyboard, from), (Requests{{0x26, 0}, {0x0D, 0}, {0x0E, 0}}));
  // The keyboard comes back under a new id: wait for it, so later tests find it.
  ASSERT_TRUE(SimLibrary::get().waitForConnections(
      [&](const auto&) {
        // The old id may still be listed for a moment, so finding a keyboard is not enough: its id
        // must also differ from the one this model was made with.
        auto id = SimLibrary::get().connected(kSixtyPid);
        return id && !(*id == m->id());
      },
      std::chrono::seconds(10)));
}

}  // namespace
}  // namespace quillon::testing
