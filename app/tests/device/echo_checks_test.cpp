// What a keyboard sends back is checked to the byte: an echo or a read longer than the record
// leaves the model's part at the record's own length, so the next write sends the record and no
// more; a reply labelled with another command or index is not the write's answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/model_fixture.h"
#include "device/record_reach.h"

namespace quillon::testing {
namespace {

using model::VeyraDeviceApis;

// The size of the last write of (cmd, index) the keyboard decoded from request `from` on; 0
// without one.
size_t lastWriteSize(size_t keyboard, size_t from, uint8_t cmd, uint8_t index) {
  size_t sent = 0;
  for (const auto& r : SimLibrary::get().requests(keyboard, from)) {
    if (r.cmd == cmd && r.index == index && !r.payload.empty()) sent = r.payload.size();
  }
  return sent;
}

// Every kind of record the model writes and answers with the keyboard's echo, on one loaded
// model.
struct WriteCase {
  const char* what;
  uint8_t cmd;
  uint8_t index;
  std::function<client::Future<model::WriteOutcome>()> write;
};

class Echoes : public ::testing::Test {
 protected:
  void SetUp() override {
    putExtraRecords(kTklKeyboard);
    m = freshModel();
    ASSERT_TRUE(ready(m, {VeyraDeviceApis::systemInfo, VeyraDeviceApis::keyInfos,
                          VeyraDeviceApis::advancedKeys, VeyraDeviceApis::analogKeysInfosV2,
                          VeyraDeviceApis::ledEffect, VeyraDeviceApis::gamePad,
                          VeyraDeviceApis::deviceOptions, VeyraDeviceApis::ambientLed,
                          VeyraDeviceApis::scriptNames}));
    ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  }

  std::vector<WriteCase> cases() {
    using model::outcomeOf;
    return {
        {"key record", 0x10, 3,
         [this] {
           auto copy = m->keyInfos.entries()[3]->keyInfo->deepClone();
           copy->keyData(0)->keyVal(Bytes{0x2C, 0, 0, 0});
           return outcomeOf(m->writeKeyInfo(3, copy));
         }},
        {"advanced key", 0x1D, 0,
         [this] {
           auto copy = m->advancedKeys.entries()[0]->binding->deepClone();
           copy->mode(uint8_t{5});
           return outcomeOf(m->writeAdvancedKey(0, copy));
         }},
        {"analog record", 0x1C, 3,
         [this] {
           auto copy = m->analogKeyInfos.entries()[3]->analogKeyInfo->deepClone();
           copy->triggerLevel(uint16_t{700});
           return outcomeOf(m->writeAnalogKeyInfo(3, copy));
         }},
        {"LED effect", 0x26, 0,
         [this] {
           auto copy = m->ledEffect.ledEffect->deepClone();
           copy->brightness(uint8_t{3});
           return outcomeOf(m->writeLedEffect(copy));
         }},
        {"gamepad configuration", 0x28, 0,
         [this] {
           auto copy = m->gamePad.gamePadCfg->deepClone();
           copy->option(uint8_t{1});
           return outcomeOf(m->writeGamepadCfg(copy));
         }},
        {"device options", 0x03, 0,
         [this] {
           auto copy = m->deviceOptions.optionalBytes->deepClone();
           copy->hkMultisampling(uint8_t{3});
           return outcomeOf(m->writeOptions(copy));
         }},
        {"light bar zone", 0x2A, 0,
         [this] {
           auto copy = m->ambientLeds.entries()[0]->ambientLed->deepClone();
           copy->brightness(uint8_t{60});
           return outcomeOf(m->writeAmbientLed(0, copy));
         }},
        {"script name", 0x19, 0,
         [this] { return outcomeOf(m->writeScriptName(0, m->scriptNames.entries()[0]->content->deepClone())); }},
        // Last: the switch changes the profile.
        {"profile switch", 0x02, 0, [this] { return outcomeOf(m->switchProfile(1)); }},
    };
  }

  std::shared_ptr<model::VeyraDevice> m;
};

// An echo with bytes past the record (key record 7 echoed 8 bytes longer) is taken as the
// record written: the part keeps the record's length, the next write sends that many bytes and
// the keyboard holds no more, write after write.
TEST_F(Echoes, ALongerEchoIsTheRecordWrittenForEveryRecordKind) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x02, 0}, {0x10, 3}, {0x1D, 0}, {0x1D, 1}, {0x1C, 3}, {0x26, 0},
                                  {0x28, 0}, {0x03, 0}, {0x2A, 0}});
  ASSERT_EQ(m->systemInfo.cfgSelection(), 0);
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    const size_t whole = sim.record(kTklKeyboard, c.cmd, c.index).value_or(Bytes{}).size();
    ASSERT_GT(whole, 0u);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE("write " + std::to_string(round + 1));
      ASSERT_TRUE(sim.lengthenReplies(kTklKeyboard, c.cmd, c.index, 1, 8));
      const size_t from = sim.requestCount(kTklKeyboard);
      EXPECT_TRUE(awaitValue(c.write()).taken);
      EXPECT_EQ(lastWriteSize(kTklKeyboard, from, c.cmd, c.index), whole) << "the record, and no more";
      EXPECT_EQ(sim.record(kTklKeyboard, c.cmd, c.index).value_or(Bytes{}).size(), whole);
    }
    if (c.cmd == 0x10) EXPECT_EQ(model::recordReach(*m->keyInfos.entries()[3]->keyInfo), whole);
    sim.clearFaults(kTklKeyboard);
  }
}

// A read with bytes past the record (the analog list, the advanced keys and the LED effect 16
// bytes longer) gives parts of the record's own length: the next edit writes the record alone.
TEST(Reads, ALongerReadKeepsTheRecordsOwnLength) {
  auto& sim = SimLibrary::get();
  putExtraRecords(kTklKeyboard);
  StoreGuard guard(kTklKeyboard, {{0x1C, 3}, {0x1D, 0}, {0x26, 0}});
  for (const uint8_t cmd : {uint8_t{0x1C}, uint8_t{0x1D}, uint8_t{0x26}}) {
    ASSERT_TRUE(sim.lengthenReplies(kTklKeyboard, cmd, -1, 0, 16));
  }
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::analogKeysInfosV2, VeyraDeviceApis::advancedKeys,
                        VeyraDeviceApis::ledEffect}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  sim.clearFaults(kTklKeyboard);
  EXPECT_EQ(model::recordReach(*m->analogKeyInfos.entries()[3]->analogKeyInfo), 104u);
  EXPECT_EQ(model::recordReach(*m->advancedKeys.entries()[0]->binding), 48u);
  EXPECT_EQ(model::recordReach(*m->ledEffect.ledEffect), 48u);

  const size_t from = sim.requestCount(kTklKeyboard);
  auto analog = m->analogKeyInfos.entries()[3]->analogKeyInfo->deepClone();
  analog->triggerLevel(uint16_t{800});
  auto binding = m->advancedKeys.entries()[0]->binding->deepClone();
  binding->mode(uint8_t{2});
  auto effect = m->ledEffect.ledEffect->deepClone();
  effect->brightness(uint8_t{2});
  EXPECT_EQ(awaitValue(m->commit({model::outcomeOf(m->writeAnalogKeyInfo(3, analog)),
                                  model::outcomeOf(m->writeAdvancedKey(0, binding)),
                                  model::outcomeOf(m->writeLedEffect(effect))}))
                .failure,
            "");
  EXPECT_EQ(lastWriteSize(kTklKeyboard, from, 0x1C, 3), 104u);
  EXPECT_EQ(lastWriteSize(kTklKeyboard, from, 0x1D, 0), 48u);
  EXPECT_EQ(lastWriteSize(kTklKeyboard, from, 0x26, 0), 48u);

  // A fresh read is the caller's record at its own length too.
  ASSERT_TRUE(sim.lengthenReplies(kTklKeyboard, 0x1C, -1, 0, 16));
  const auto fresh = awaitValue(m->freshAnalogKeyInfos());
  sim.clearFaults(kTklKeyboard);
  ASSERT_GT(fresh.size(), 3u);
  EXPECT_EQ(fresh[3]->bytes()->intoVec().size(), 104u);
}

// A reply labelled with another index or command (key 3's analog echo labelled index 4) is not
// the write's answer: the write takes its own answer when it follows; without one it ends when
// the reply wait does, and the text says so; a refusal (any status the keyboard refuses with,
// 1 too) says the keyboard did not take it.
TEST(Replies, ALabelOfAnotherRequestIsNotTheAnswer) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x1C, 3}, {0x1C, 4}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::analogKeysInfosV2}));
  struct Case {
    const char* what;
    std::function<bool()> fault;
    std::string failure;  // empty: taken
  };
  const std::string late = "The keyboard did not answer analog key record 3 in time";
  const std::vector<Case> cases = {
      {"labelled index 4, then its own", [&] { return sim.relabelReplies(kTklKeyboard, 0x1C, 3, 1, -1, 4, true); }, ""},
      {"labelled command 0x1D, then its own",
       [&] { return sim.relabelReplies(kTklKeyboard, 0x1C, 3, 1, 0x1D, -1, true); }, ""},
      {"labelled index 4 alone", [&] { return sim.relabelReplies(kTklKeyboard, 0x1C, 3, 1, -1, 4, false); }, late},
      {"labelled command 0x1D alone",
       [&] { return sim.relabelReplies(kTklKeyboard, 0x1C, 3, 1, 0x1D, -1, false); }, late},
      {"refused", [&] { return sim.setFaults(kTklKeyboard, 0x1C, 3, 1, 62); },
       "The keyboard did not take analog key record 3"},
      // Status 1 marks a packet that more follow; one that does not fill its report is the
      // last, and the keyboard's refusal.
      {"refused with status 1", [&] { return sim.setFaults(kTklKeyboard, 0x1C, 3, 1, 1); },
       "The keyboard did not take analog key record 3"},
      {"not answered", [&] { return sim.setFaults(kTklKeyboard, 0x1C, 3, 1, -1); }, late},
  };
  uint16_t level = 900;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = m->analogKeyInfos.entries()[3]->analogKeyInfo->triggerLevel();
    const auto neighbour = m->analogKeyInfos.entries()[4]->analogKeyInfo->bytes()->intoVec();
    auto copy = m->analogKeyInfos.entries()[3]->analogKeyInfo->deepClone();
    copy->triggerLevel(++level);
    ASSERT_TRUE(c.fault());
    const size_t saves = sim.saves(kTklKeyboard);
    const model::CommitAnswer answer = awaitValue(m->commit({model::outcomeOf(m->writeAnalogKeyInfo(3, copy))}));
    sim.clearFaults(kTklKeyboard);
    EXPECT_EQ(answer.failure, c.failure);
    EXPECT_EQ(sim.saves(kTklKeyboard), saves + (c.failure.empty() ? 1 : 0));
    EXPECT_EQ(m->analogKeyInfos.entries()[3]->analogKeyInfo->triggerLevel(),
              c.failure.empty() ? std::optional<uint16_t>(level) : before);
    EXPECT_EQ(m->analogKeyInfos.entries()[4]->analogKeyInfo->bytes()->intoVec(), neighbour)
        << "the reply labelled index 4 reached no other record";
  }
}

}  // namespace
}  // namespace quillon::testing
