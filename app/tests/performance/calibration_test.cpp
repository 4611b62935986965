// The calibration runs of both models over the simulated keyboards: the keys in
// reading order, a key measured after the keyboard's polls, a run cancelled by
// a second one, a key that times out, a page closed mid-run; after each, the
// keyboard's records and lights and what the run wrote (the lights never with a
// save-all).
#include "logic/performance/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "device/device.h"
#include "logic/performance/page_logic.h"
#include "performance/fixtures.h"
#include "sim_support/sim_fixture.h"
#include "support/event_loop.h"

namespace quillon::testing {
namespace {

using performance::CalibrationOptions;
using performance::PerformancePageLogic;
using performance::PageOptions;

std::shared_ptr<client::KeyInfo> keyAt(uint16_t x, uint16_t y, uint16_t h, uint8_t valid = 1) {
  auto bytes = client::RwBytes::create(std::vector<uint8_t>(64, 0));
  auto key = client::KeyInfo::create(*bytes);
  key->keySiteX(x);
  key->keySiteY(y);
  key->keyHeight(h);
  key->valid(valid);
  return key;
}

TEST(CalibrationStepShown, CountsTheKeyBeingMeasuredAmongTheRunsKeys) {
  using performance::CalibrationStep;
  using Progress = performance::CalibrationRunner::Progress;
  struct Case {
    const char* name;
    Progress progress;
    bool running;
    std::optional<CalibrationStep> shown;
  };
  const Case cases[] = {
      {"no run", {0, 0, std::nullopt}, false, std::nullopt},
      {"a run before its first key", {0, 3, std::nullopt}, true, std::nullopt},
      {"the first of three", {0, 3, 30}, true, CalibrationStep{1, 3, 0.0}},
      {"the third of three", {2, 3, 32}, true, CalibrationStep{3, 3, 2.0 / 3.0}},
      {"a run past its last key", {3, 3, std::nullopt}, true, std::nullopt},
      {"a run that ended with a key named", {1, 3, 31}, false, std::nullopt},
      {"more finished than keys", {5, 3, 32}, true, CalibrationStep{3, 3, 1.0}},
      {"no keys", {0, 0, 30}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(performance::calibrationStep(c.progress, c.running), c.shown);
  }
}

TEST(CalibrationOrder, RowsFromTheTopThenFromTheLeftSkippingInvalidKeys) {
  // 0 Esc (row 0), 1 Q (row 1), 2 Enter (a tall key whose centre is below Q's,
  // top above it), 3 an invalid key, 4 A (row 2).
  const std::vector<std::shared_ptr<client::KeyInfo>> infos = {
      keyAt(10, 10, 10), keyAt(20, 30, 10), keyAt(90, 36, 24), keyAt(5, 5, 10, 0), keyAt(25, 50, 10)};
  struct Case {
    const char* name;
    std::vector<int64_t> selected;
    CalibrationOptions options;
    std::vector<int64_t> order;
  };
  const std::vector<Case> cases = {
      {"by centre", {2, 1, 0}, CalibrationOptions::sixty(), {0, 1, 2}},
      {"by top edge", {4, 2, 1, 0}, CalibrationOptions::tkl(), {0, 2, 1, 4}},
      {"invalid and unknown keys skipped", {3, 9, 4}, CalibrationOptions::sixty(), {4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(performance::calibrationOrder(c.selected, infos, c.options), c.order) << c.name;
  }
}

struct Run {
  std::shared_ptr<model::VeyraDevice> model;
  std::shared_ptr<PerformancePageLogic> logic;
  model::StateData<int64_t> profile{0};
};

std::unique_ptr<Run> openRun(size_t kb, PageOptions options) {
  auto r = std::make_unique<Run>();
  r->model = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
  r->logic = PerformancePageLogic::create(r->model, options, loadsOf(kb),
                                          keys::KeyboardUtilityModel::sixtyPercent(),
                                          keys::KeyboardKeyStyle::fromTheme(), nullptr);
  r->logic->start(r->profile);
  EXPECT_TRUE(runUntil([&] { return r->logic->loaded() && !r->logic->loading(); }));
  return r;
}

std::optional<uint16_t> maxOnKeyboard(size_t kb, uint8_t key) {
  auto record = awaitValue(client::VeyraDevice(idOf(kb)).getAnalogKeyInfo2(key));
  return record ? record->maxValue() : std::nullopt;
}

class Calibration : public ::testing::TestWithParam<size_t> {
 protected:
  PageOptions options() const {
    auto o = GetParam() == kTklKeyboard ? PageOptions::tkl() : PageOptions::sixty();
    o.calibration.interval = std::chrono::milliseconds(5);
    return o;
  }
};

TEST_P(Calibration, AKeyMeasuredThenASecondRunCancelledPutsTheKeyBack) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto r = openRun(kb, options());
  auto& logic = *r->logic;
  const auto led = sim.record(kb, kLedEffectCmd, 0);

  logic.setSelection({9});
  ASSERT_TRUE(sim.setCalibrationReply(kb, 3210, 3));
  size_t from = sim.requestCount(kb);
  const size_t saves = sim.saves(kb);
  auto first = logic.calibrate();
  ASSERT_TRUE(runUntil([&] { return first.isReady(); }));
  EXPECT_EQ(maxOnKeyboard(kb, 9), 3210);
  EXPECT_EQ(logic.levels().record(9)->maxValue, 3210) << "the page shows the new maximum";
  EXPECT_EQ(sim.saves(kb), saves) << "a calibration saves nothing";
  EXPECT_EQ(sim.record(kb, kLedEffectCmd, 0), led) << "the lights are back as they were";
  const auto writes = writesSince(kb, from);
  const bool lights = GetParam() == kTklKeyboard;
  EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<int, int>{kLedEffectCmd, 0}), lights ? 2 : 0)
      << "off, then restored";

  // A run that never gets its press, cancelled by a second run: the key gets
  // its record back.
  ASSERT_TRUE(sim.setCalibrationReply(kb, std::nullopt));
  from = sim.requestCount(kb);
  auto second = logic.calibrate();
  ASSERT_TRUE(runUntil([&] { return logic.calibrating() && logic.calibrationProgress().current == 9; }));
  EXPECT_TRUE(runUntil([&] { return maxOnKeyboard(kb, 9) == 65535; })) << "measuring";
  logic.setSelection({});
  auto third = logic.calibrate();  // nothing selected: ends the running one and
                                   // does nothing
  ASSERT_TRUE(runUntil([&] { return second.isReady() && third.isReady(); }));
  EXPECT_EQ(maxOnKeyboard(kb, 9), 3210) << "the key's record before the run is written back";
  EXPECT_EQ(sim.record(kb, kLedEffectCmd, 0), led);
  EXPECT_EQ(sim.saves(kb), saves);
}

// The keyboard as it is out of the box: each key to measure is pressed fully by the user in
// turn (its travel goes down and back up while it is polled), then answers its measurement.
TEST_P(Calibration, ARunOverTheKeyboardsOwnPressesCompletes) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  ASSERT_TRUE(sim.resetCalibration(kb));
  auto r = openRun(kb, options());
  auto& logic = *r->logic;
  const auto led = sim.record(kb, kLedEffectCmd, 0);
  logic.setSelection({7, 6});
  std::vector<std::pair<int64_t, performance::CalibrationRunner::KeyEnd>> unmeasured;
  logic.calibration()->onUnmeasured = [&](int64_t k, auto end) { unmeasured.emplace_back(k, end); };
  uint16_t deepest = 0;
  auto run = logic.calibrate();
  ASSERT_TRUE(runUntil([&] {
    if (const auto travel = awaitValue(client::VeyraDevice(idOf(kb)).getHallInfoUm())) {
      const Bytes um = travel->intoVec();
      for (size_t key : {6u, 7u}) {
        deepest = std::max<uint16_t>(deepest, static_cast<uint16_t>(um.at(2 * key) | um.at(2 * key + 1) << 8));
      }
    }
    return run.isReady();
  }, std::chrono::seconds(30)));
  EXPECT_TRUE(unmeasured.empty());
  // The factory maximum (3300) replaced by each key's measurement.
  for (const int64_t key : {int64_t{6}, int64_t{7}}) {
    EXPECT_EQ(maxOnKeyboard(kb, static_cast<uint8_t>(key)), 3260 + key) << key;
    EXPECT_EQ(logic.levels().record(key)->maxValue, 3260 + key) << key;
  }
  EXPECT_GT(deepest, 1000) << "the keys were seen going down";
  const auto rest = awaitValue(client::VeyraDevice(idOf(kb)).getHallInfoUm());
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->intoVec(), Bytes(rest->intoVec().size(), 0)) << "and back at rest";
  EXPECT_EQ(sim.record(kb, kLedEffectCmd, 0), led);
}

TEST_P(Calibration, AKeyThatTimesOutOrAClosedPageLeavesNothingMeasuring) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto o = options();
  o.calibration.attempts = 30;
  auto r = openRun(kb, o);
  auto& logic = *r->logic;
  const auto before = maxOnKeyboard(kb, 6);
  const auto led = sim.record(kb, kLedEffectCmd, 0);
  logic.setSelection({6, 7});
  ASSERT_TRUE(sim.setCalibrationReply(kb, std::nullopt));
  std::vector<std::pair<int64_t, performance::CalibrationRunner::KeyEnd>> ends;
  logic.calibration()->onUnmeasured = [&](int64_t k, auto end) { ends.emplace_back(k, end); };
  auto run = logic.calibrate();
  ASSERT_TRUE(runUntil([&] { return run.isReady(); }, std::chrono::seconds(5)));
  using End = performance::CalibrationRunner::KeyEnd;
  EXPECT_EQ(ends, (std::vector<std::pair<int64_t, End>>{{6, End::timedOut}, {7, End::timedOut}}));
  EXPECT_EQ(maxOnKeyboard(kb, 6), before);
  EXPECT_EQ(sim.record(kb, kLedEffectCmd, 0), led);

  // The page goes mid-run: the run ends at its next poll, the key and the
  // lights come back.
  auto again = logic.calibrate();
  ASSERT_TRUE(runUntil([&] { return logic.calibrationProgress().current == 6; }));
  processFor(std::chrono::milliseconds(30));
  logic.dispose();
  ASSERT_TRUE(runUntil([&] { return !logic.calibrating(); }));
  // The key's record and the lights are written back behind the run's end.
  EXPECT_TRUE(runUntil([&] { return maxOnKeyboard(kb, 6) == before; })) << "the key's record is written back";
  EXPECT_TRUE(runUntil([&] { return sim.record(kb, kLedEffectCmd, 0) == led; }));
}

INSTANTIATE_TEST_SUITE_P(BothKeyboards, Calibration, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return param.param == kTklKeyboard ? "Tkl" : "Sixty";
                         });

}  // namespace
}  // namespace quillon::testing
