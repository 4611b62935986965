// The keyboard's status reports reaching the device model: observables, the LED switch, the
// profile change that clears the profile parts, the Fn layer, key presses by key position.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/model_fixture.h"

namespace quillon::testing {
namespace {

using model::VeyraDeviceApis;
using namespace std::chrono_literals;

const std::vector<VeyraDeviceApis> kProfileParts = {
    VeyraDeviceApis::systemInfo, VeyraDeviceApis::deviceInfo, VeyraDeviceApis::keyInfos,
    VeyraDeviceApis::ledInfos,   VeyraDeviceApis::analogKeysInfosV2,
    VeyraDeviceApis::advancedKeys, VeyraDeviceApis::gamePad, VeyraDeviceApis::ledEffect};

// Sends a broadcast and waits until the model has taken it (its processor usage figure is
// the marker: every broadcast here starts with one).
void broadcast(const std::shared_ptr<model::VeyraDevice>& m, Bytes payload, uint8_t marker) {
  payload.insert(payload.begin(), {0x04, marker});
  ASSERT_TRUE(SimLibrary::get().sendBroadcast(kTklKeyboard, payload));
  ASSERT_TRUE(runUntil([&] { return m->cpuUsage.value() == marker; }));
}

std::shared_ptr<model::VeyraDevice> loadedModel() {
  putExtraRecords(kTklKeyboard);
  auto m = freshModel();
  EXPECT_TRUE(ready(m, kProfileParts));
  EXPECT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
  return m;
}

TEST(Status, ReportsReachTheObservables) {
  auto m = loadedModel();
  std::vector<int64_t> cpu_seen;
  auto sub = m->cpuUsage.listen([&](const auto& v) { cpu_seen.push_back(v.value_or(-1)); }, false);
  Bytes levels = {0xE1, 35};
  for (uint8_t s = 0; s < 17; ++s) levels.insert(levels.end(), {static_cast<uint8_t>(100 + s), 0});
  broadcast(m, levels, 41);
  EXPECT_EQ(cpu_seen, (std::vector<int64_t>{41}));
  broadcast(m, {}, 41 + 1);
  broadcast(m, {}, 41 + 1);  // unchanged: the figure is not set again
  broadcast(m, {}, 41 + 2);  // (and it has arrived before this one)
  EXPECT_EQ(cpu_seen, (std::vector<int64_t>{41, 42, 43}));
}

TEST(Status, TheFirstReportSeedsTheCountersThenChangesAct) {
  auto m = loadedModel();
  const auto sw = m->ledEffect.sw();
  const size_t keys = m->keyInfos.size();
  // The library's counters are where earlier reports left them: the first report this model
  // sees neither flips the LED switch nor clears anything.
  broadcast(m, {0x01, 21, 0x19, 0}, 51);
  EXPECT_EQ(m->ledEffect.sw(), sw);
  EXPECT_EQ(m->keyInfos.size(), keys);
  // Then a lighting flip by the keyboard's own key flips the switch (nothing is written)...
  const size_t from = SimLibrary::get().requestCount(kTklKeyboard);
  broadcast(m, {0x01, 21}, 52);
  EXPECT_EQ(m->ledEffect.sw(), sw == 0 ? 255 : 0);
  EXPECT_EQ(commandsSince(kTklKeyboard, from), (std::vector<std::pair<int, int>>{}));
  // ... and a Hall-key reload clears the profile parts.
  broadcast(m, {0x19, 0}, 53);
  EXPECT_TRUE(m->keyInfos.empty());
}

TEST(Status, AProfileChangeClearsTheProfilePartsAndReloadsLightingAndGamepad) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x02, 0}});
  auto m = loadedModel();
  broadcast(m, {0x05, 0}, 61);  // the profile it has: nothing happens
  EXPECT_FALSE(m->keyInfos.empty());

  std::vector<size_t> keys_seen;
  auto sub = m->keyInfos.list.listen([&](const auto& v) { keys_seen.push_back(v->size()); }, false);
  auto effect = m->ledEffect.ledEffect;
  auto gamepad = m->gamePad.gamePadCfg;
  const size_t from = sim.requestCount(kTklKeyboard);
  broadcast(m, {0x05, 2}, 62);
  EXPECT_EQ(keys_seen, (std::vector<size_t>{0}));
  EXPECT_TRUE(m->ledInfos.empty());
  EXPECT_TRUE(m->analogKeyInfos.empty());
  EXPECT_TRUE(m->advancedKeys.empty());
  EXPECT_FALSE(m->deviceInfo.apiList().empty()) << "other parts stay";
  EXPECT_EQ(m->systemInfo.cfgSelection(), 2);
  EXPECT_EQ(m->systemInfo.cfgSelectionData.value(), 2);
  // A load asked for while the gamepad part is read again answers the new profile's record.
  EXPECT_TRUE(ready(m, {VeyraDeviceApis::gamePad}));
  EXPECT_NE(m->gamePad.gamePadCfg, gamepad);
  ASSERT_TRUE(runUntil([&] {
    return m->ledEffect.ledEffect != effect && m->gamePad.gamePadCfg != gamepad;
  }));
  const auto requests = commandsSince(kTklKeyboard, from);
  EXPECT_NE(std::find(requests.begin(), requests.end(), std::pair{0x26, 0}), requests.end());
  EXPECT_NE(std::find(requests.begin(), requests.end(), std::pair{0x28, 0}), requests.end());
  // The next load reads the cleared lists again.
  EXPECT_TRUE(ready(m, {VeyraDeviceApis::keyInfos}));
  EXPECT_EQ(m->keyInfos.size(), 87u);
  broadcast(m, {0x05, 0}, 63);  // the library's status record back at profile 0
}

TEST(Status, FnLayerAndKeyPressesByTheKeysOwnPosition) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x10, 0}});
  auto key0 = *sim.record(kTklKeyboard, 0x10, 0);
  key0[0] = 0;  // key 0 is not a key: every later entry sits one place before its position
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x10, 0, key0));
  auto m = loadedModel();
  ASSERT_EQ(m->keyInfos.entries()[5]->index, 6);
  const auto& key5 = m->keyInfos.entries()[4];
  ASSERT_EQ(key5->index, 5);
  size_t notified = 0;
  auto sub = key5->data.listen([&](const auto&) { ++notified; }, false);

  broadcast(m, {0x03, 1, 0x10, 5, 0x10, 200}, 71);
  EXPECT_TRUE(key5->pressed());
  EXPECT_FALSE(m->keyInfos.entries()[5]->pressed());
  EXPECT_EQ(notified, 1u);
  EXPECT_EQ(m->deviceInfo.keyFn(), 1);
  broadcast(m, {0x10, 5}, 72);  // still pressed: not notified again
  EXPECT_EQ(notified, 1u);
  broadcast(m, {0x11, 5}, 73);
  EXPECT_FALSE(key5->pressed());
  EXPECT_EQ(notified, 2u);
  broadcast(m, {0x11, 5, 0x03, 0}, 74);
}

TEST(Status, ACallbackNeverReachesAModelThatIsGone) {
  auto m = freshModel();
  std::weak_ptr<model::VeyraDevice> weak = m;
  m.reset();
  EXPECT_TRUE(weak.expired());
  ASSERT_TRUE(SimLibrary::get().sendBroadcast(kTklKeyboard, {0x04, 81}));
  processFor(50ms);
  // A new model of the same keyboard takes the reports from then on.
  auto next = freshModel();
  broadcast(next, {}, 82);
}

// The LEDs' live status, read on the poller's own thread: the event loop is told the first
// outcome (a failed read too) and then only an outcome that differs; a slow keyboard gets one
// read at a time; nothing is told once the poller is gone.
TEST(Status, TheLedPollerTellsOnlyWhatChanged) {
  auto& sim = SimLibrary::get();
  const BarStatus status;
  ASSERT_FALSE(status.kept.empty());
  struct Restore {
    ~Restore() {
      SimLibrary::get().clearFaults(kTklKeyboard);
      SimLibrary::get().setReplyDelay(kTklKeyboard, 0);
    }
  } restore;
  auto m = freshModel();
  const auto readsNow = [&] { return sim.requestCount(kTklKeyboard); };
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x27, -1, 0, 1));
  std::vector<Bytes> told;
  auto poller = m->pollLedStatus(status.start, 33ms, [&](const std::vector<uint8_t>& s) { told.push_back(s); });
  ASSERT_TRUE(runUntil([&] { return told.size() == 1; }));
  EXPECT_TRUE(told[0].empty()) << "a refused first read is told as nothing";
  size_t from = readsNow();
  ASSERT_TRUE(runUntil([&] { return readsNow() >= from + 3; }));
  EXPECT_EQ(told.size(), 1u) << "refused again: nothing new";

  ASSERT_TRUE(sim.clearFaults(kTklKeyboard));
  ASSERT_TRUE(runUntil([&] { return told.size() == 2; }));
  EXPECT_EQ(told[1], status.kept);
  from = readsNow();
  ASSERT_TRUE(runUntil([&] { return readsNow() >= from + 3; }));
  EXPECT_EQ(told.size(), 2u) << "the same bytes: nothing told";

  // A keyboard slower than the interval: the next read waits for the reply.
  ASSERT_TRUE(sim.setReplyDelay(kTklKeyboard, 50));
  from = readsNow();
  const size_t ended = poller->reads();
  ASSERT_TRUE(runUntil([&] { return poller->reads() >= ended + 4; }));
  EXPECT_LE(readsNow() - from, poller->reads() - ended + 1) << "reads piled up";

  poller.reset();
  from = readsNow();
  const size_t seen = told.size();
  processFor(150ms);
  EXPECT_LE(readsNow(), from + 1);
  EXPECT_EQ(told.size(), seen);
}

}  // namespace
}  // namespace quillon::testing
