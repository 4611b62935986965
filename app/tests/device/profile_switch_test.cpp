// Profile switches the keyboard did not answer as taken (its answer lost, late or a refusal) and
// profile reports naming a profile the keyboard does not have: the model follows what the
// keyboard holds, and no write of a profile's records goes out on a guess of the profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "device/model_fixture.h"
#include "sim_support/profile_records.h"

namespace quillon::testing {
namespace {

using model::VeyraDeviceApis;
using namespace std::chrono_literals;

constexpr uint8_t kEditedKey = 3;
// In a key record: the first value byte of the main layer's assignment.
constexpr size_t kMainValueAt = 20;
constexpr uint8_t kEdited = 0x2C;

// The record with the edit: its main layer's value bytes as the edit writes them.
Bytes edited(Bytes record) {
  const Bytes value = {kEdited, 0, 0, 0};
  std::copy(value.begin(), value.end(), record.begin() + kMainValueAt);
  return record;
}

void markEveryProfile(size_t kb) { ASSERT_TRUE(testing::markEveryProfile(kb, kEditedKey, 0x40)); }

std::map<uint8_t, std::map<uint8_t, Bytes>> keysOfEveryProfile(size_t kb) {
  std::map<uint8_t, std::map<uint8_t, Bytes>> out;
  for (uint8_t p = 0; p < kSimProfiles; ++p) out[p] = profileRecordsOf(kb, p, kProfileKeyCmd);
  return out;
}

int64_t keyboardProfile(size_t kb) {
  const auto system = SimLibrary::get().record(kb, kProfileSystemCmd, 0);
  return system && system->size() > 5 ? (system->at(5) & 0x0F) : -1;
}

std::shared_ptr<client::KeyInfo> loadedKey(const std::shared_ptr<model::VeyraDevice>& m, int64_t index) {
  for (const auto& part : m->keyInfos.entries()) {
    if (part && part->index == index) return part->keyInfo->deepClone();
  }
  return nullptr;
}

// The user's edit of key 3 as a page makes it: the model's record of the key, its main layer
// changed, written and saved.
model::CommitAnswer editKey(const std::shared_ptr<model::VeyraDevice>& m) {
  EXPECT_TRUE(ready(m, {VeyraDeviceApis::keyInfos}));
  auto key = loadedKey(m, kEditedKey);
  if (!key) {
    ADD_FAILURE() << "no key " << int(kEditedKey);
    return {};
  }
  key->keyData(0)->keyVal(Bytes{kEdited, 0, 0, 0});
  return awaitValue(m->commit({outcomeOf(m->writeKeyInfo(kEditedKey, key))}));
}

struct SwitchFault {
  const char* what;
  std::function<void(size_t kb)> set;
  int64_t keyboardOn;  // where the keyboard is after the switch to profile 2
  bool late = false;   // its answer comes after the library's wait
};
constexpr auto kLateBy = 2000ms;

TEST(ProfileSwitch, AfterASwitchNotAnsweredAsTakenTheModelFollowsWhatTheKeyboardHolds) {
  auto& sim = SimLibrary::get();
  const std::vector<SwitchFault> faults = {
      {"its answer lost", [&](size_t kb) { sim.setWriteFaults(kb, kProfileSystemCmd, 0, 0, 1, -1); }, 1},
      {"refused", [&](size_t kb) { sim.setWriteFaults(kb, kProfileSystemCmd, 0, 0, 1, 5); }, 0},
      {"its answer after the wait",
       [&](size_t kb) { sim.delayReplies(kb, kProfileSystemCmd, 0, 1, kLateBy); }, 1, true},
  };
  const size_t kb = kTklKeyboard;
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    ProfilesGuard profiles(kb);
    ASSERT_TRUE(sim.switchProfileOnKeyboard(kb, 0));
    markEveryProfile(kb);
    auto m = freshModel(kb);
    ASSERT_TRUE(ready(m, {VeyraDeviceApis::systemInfo, VeyraDeviceApis::keyInfos, VeyraDeviceApis::gamePad}));
    ASSERT_EQ(m->systemInfo.cfgSelection(), 0);
    std::vector<int64_t> told;
    auto sub = m->systemInfo.cfgSelectionData.listen([&](const auto& v) { told.push_back(v.value_or(-1)); }, false);
    const auto before = keysOfEveryProfile(kb);

    const auto due = std::chrono::steady_clock::now() + kLateBy;
    fault.set(kb);
    const auto answer = awaitValue(m->switchProfile(1), 20s);
    sim.clearFaults(kb);
    EXPECT_FALSE(answer.taken());
    EXPECT_FALSE(answer.failure.empty());
    ASSERT_EQ(keyboardProfile(kb), fault.keyboardOn);
    EXPECT_EQ(answer.profile, std::optional<int64_t>(fault.keyboardOn)) << "the answer names where the keyboard is";
    EXPECT_FALSE(m->profileInDoubt());
    EXPECT_EQ(m->systemInfo.cfgSelection(), fault.keyboardOn);
    EXPECT_EQ(told, fault.keyboardOn != 0 ? std::vector<int64_t>{fault.keyboardOn} : std::vector<int64_t>{})
        << "the selection is told when it changed";
    if (fault.keyboardOn != 0) EXPECT_TRUE(m->keyInfos.empty()) << "the profile before's keys are dropped";

    // An edit of key 3 lands in the keyboard's profile, made on that profile's own record.
    const auto committed = editKey(m);
    EXPECT_TRUE(committed.saved()) << committed.failure;
    auto expected = before;
    auto& key = expected[static_cast<uint8_t>(fault.keyboardOn)][kEditedKey];
    key = edited(key);
    const auto now = keysOfEveryProfile(kb);
    for (uint8_t p = 0; p < kSimProfiles; ++p) {
      EXPECT_EQ(now.at(p), expected.at(p)) << "the key records of profile " << p + 1;
    }
    // The keyboard's late answer has left before anything else is asked of it (a system record
    // asked for later would take it for its own answer).
    if (fault.late) runUntil([&] { return std::chrono::steady_clock::now() > due + 500ms; }, 10s);
  }
}

TEST(ProfileSwitch, WhileTheProfileIsInDoubtNoProfileRecordIsWritten) {
  auto& sim = SimLibrary::get();
  const size_t kb = kTklKeyboard;
  ProfilesGuard profiles(kb);
  StoreGuard guard(kb, {{0x28, 0}, {0x1D, 0}, {0x1D, 1}});
  ASSERT_TRUE(sim.switchProfileOnKeyboard(kb, 0));
  putExtraRecords(kb);
  markEveryProfile(kb);
  auto m = freshModel(kb);
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::systemInfo, VeyraDeviceApis::keyInfos, VeyraDeviceApis::analogKeysInfosV2,
                        VeyraDeviceApis::advancedKeys, VeyraDeviceApis::gamePad, VeyraDeviceApis::ledEffect}));
  ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  auto key = loadedKey(m, kEditedKey);
  auto analog = m->analogKeyInfos.entries().at(kEditedKey)->analogKeyInfo->deepClone();
  auto binding = m->advancedKeys.entries().at(0)->binding->deepClone();
  auto effect = m->ledEffect.ledEffect->deepClone();
  auto gamepad = m->gamePad.gamePadCfg->deepClone();
  ASSERT_TRUE(key);
  key->keyData(0)->keyVal(Bytes{kEdited, 0, 0, 0});
  const auto before = keysOfEveryProfile(kb);
  std::map<uint8_t, std::map<uint8_t, Bytes>> analogBefore, effectBefore;
  for (uint8_t p = 0; p < kSimProfiles; ++p) {
    analogBefore[p] = profileRecordsOf(kb, p, kProfileAnalogCmd);
    effectBefore[p] = profileRecordsOf(kb, p, kProfileLedEffectCmd);
  }

  // The switch's answer is lost, and so are the answers to the reads of the system record after it.
  ASSERT_TRUE(sim.setFaults(kb, kProfileSystemCmd, 0, 0, -1));
  const auto answer = awaitValue(m->switchProfile(1), 20s);
  sim.clearFaults(kb);
  EXPECT_FALSE(answer.taken());
  EXPECT_EQ(answer.profile, std::nullopt);
  EXPECT_TRUE(m->profileInDoubt());
  ASSERT_EQ(keyboardProfile(kb), 1) << "the keyboard did switch";

  const size_t from = sim.requestCount(kb);
  struct Write {
    const char* what;
    std::function<client::Future<model::WriteOutcome>()> write;
  };
  const std::vector<Write> writes = {
      {"key record", [&] { return outcomeOf(m->writeKeyInfo(kEditedKey, key)); }},
      {"analog record", [&] { return outcomeOf(m->writeAnalogKeyInfo(kEditedKey, analog)); }},
      {"advanced key", [&] { return outcomeOf(m->writeAdvancedKey(0, binding)); }},
      {"LED effect", [&] { return outcomeOf(m->writeLedEffect(effect)); }},
      {"gamepad configuration", [&] { return outcomeOf(m->writeGamepadCfg(gamepad)); }},
  };
  for (const auto& w : writes) {
    const auto outcome = awaitValue(w.write());
    EXPECT_FALSE(outcome.taken) << w.what;
    EXPECT_EQ(outcome.failure.rfind(model::VeyraDevice::kProfileUnknown, 0), 0u) << w.what << ": " << outcome.failure;
  }
  EXPECT_EQ(writesSince(kb, from), WriteList{}) << "nothing is sent";
  for (uint8_t p = 0; p < kSimProfiles; ++p) {
    EXPECT_EQ(profileRecordsOf(kb, p, kProfileKeyCmd), before.at(p)) << "profile " << p + 1;
    EXPECT_EQ(profileRecordsOf(kb, p, kProfileAnalogCmd), analogBefore.at(p)) << "profile " << p + 1;
    EXPECT_EQ(profileRecordsOf(kb, p, kProfileLedEffectCmd), effectBefore.at(p)) << "profile " << p + 1;
  }

  // The system record read again ends the doubt: the model is on the keyboard's profile, and an
  // edit lands there.
  ASSERT_TRUE(awaitValue(m->freshSystemInfo()));
  EXPECT_FALSE(m->profileInDoubt());
  EXPECT_EQ(m->systemInfo.cfgSelection(), 1);
  const auto committed = editKey(m);
  EXPECT_TRUE(committed.saved()) << committed.failure;
  auto expected = before;
  expected[1][kEditedKey] = edited(expected[1][kEditedKey]);
  for (uint8_t p = 0; p < kSimProfiles; ++p) {
    EXPECT_EQ(profileRecordsOf(kb, p, kProfileKeyCmd), expected.at(p)) << "profile " << p + 1;
  }
}

// A profile report is read as the system record reads a profile (its low four bits); one that
// names a profile the keyboard does not have changes nothing, nor do the key reports after it.
TEST(ProfileSwitch, AProfileReportOutOfRangeClearsNothing) {
  auto& sim = SimLibrary::get();
  const size_t kb = kTklKeyboard;
  ProfilesGuard profiles(kb);
  ASSERT_TRUE(sim.switchProfileOnKeyboard(kb, 0));
  putExtraRecords(kb);
  uint8_t marker = 70;
  for (const uint8_t raw : {uint8_t{255}, uint8_t{16}, uint8_t{4}}) {
    SCOPED_TRACE("profile report " + std::to_string(raw));
    auto m = freshModel(kb);
    ASSERT_TRUE(ready(m, {VeyraDeviceApis::systemInfo, VeyraDeviceApis::keyInfos, VeyraDeviceApis::analogKeysInfosV2,
                          VeyraDeviceApis::gamePad, VeyraDeviceApis::ledEffect}));
    ASSERT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
    size_t clears = 0;
    auto sub = m->keyInfos.list.listen([&](const auto& v) { clears += v->empty() ? 1 : 0; }, false);
    const size_t from = sim.requestCount(kb);
    ASSERT_TRUE(sim.sendBroadcast(kb, {0x05, raw}));
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(sim.sendKeyStatus(kb, i % 2 ? Bytes{} : Bytes{5}, i % 2 ? Bytes{5} : Bytes{}));
    }
    ++marker;
    ASSERT_TRUE(sim.sendBroadcast(kb, {0x04, marker}));
    ASSERT_TRUE(runUntil([&] { return m->cpuUsage.value() == marker; }));
    EXPECT_EQ(clears, 0u);
    EXPECT_EQ(m->systemInfo.cfgSelection(), 0);
    EXPECT_EQ(m->systemInfo.cfgSelectionData.value(), 0);
    EXPECT_FALSE(m->keyInfos.empty());
    EXPECT_EQ(commandsSince(kb, from), (std::vector<std::pair<int, int>>{})) << "nothing is read again";
  }
  // The library's status record back at the first profile.
  ASSERT_TRUE(sim.sendBroadcast(kb, {0x05, 0}));
}

}  // namespace
}  // namespace quillon::testing
