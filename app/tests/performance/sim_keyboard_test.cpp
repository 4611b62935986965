// What the performance pages need of the simulated keyboards, through the real bridge: Hall
// travel a test sets per key, calibration replies after a number of polls (and a profile switch
// ending a measurement), and key-status broadcasts with pressed keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <cstdint>
#include <vector>

#include "sim_support/sim_fixture.h"
#include "support/event_loop.h"

namespace quillon::testing {
namespace {

constexpr uint8_t kAnalogKeyInfo = 0x1C;

uint16_t wordAt(const Bytes& bytes, size_t key) {
  return static_cast<uint16_t>(bytes.at(2 * key) | bytes.at(2 * key + 1) << 8);
}

class SimPerformance : public ::testing::TestWithParam<size_t> {
 protected:
  size_t keyboard() const { return GetParam(); }
  client::VeyraDevice device() const { return client::VeyraDevice(idOf(keyboard())); }
};

TEST_P(SimPerformance, HallTravelSetPerKeyReadsBackInBothForms) {
  auto& sim = SimLibrary::get();
  const size_t keys = keyboard() == kTklKeyboard ? 87 : 68;
  ASSERT_TRUE(sim.setHallTravel(keyboard(), 3, 1234));
  ASSERT_TRUE(sim.setHallTravel(keyboard(), keys - 1, 4000));
  EXPECT_FALSE(sim.setHallTravel(keyboard(), keys, 100)) << "past the last key";

  const auto um = awaitValue(device().getHallInfoUm());
  ASSERT_NE(um, nullptr);
  const Bytes micrometres = um->intoVec();
  ASSERT_EQ(micrometres.size(), 2 * keys);
  EXPECT_EQ(wordAt(micrometres, 3), 1234);
  EXPECT_EQ(wordAt(micrometres, keys - 1), 4000);
  EXPECT_EQ(wordAt(micrometres, 4), 0);
  const auto steps = awaitValue(device().getHall50Um());
  ASSERT_NE(steps, nullptr);
  const Bytes fifty = steps->intoVec();
  ASSERT_EQ(fifty.size(), keys);
  EXPECT_EQ(fifty[3], 24) << "1234 um is 24 whole steps of 50 um";
  EXPECT_EQ(fifty[keys - 1], 80);

  ASSERT_TRUE(sim.setHallTravel(keyboard(), 3, 0));
  ASSERT_TRUE(sim.setHallTravel(keyboard(), keys - 1, 0));
}

TEST_P(SimPerformance, ACalibrationRequestIsAnsweredAfterItsPolls) {
  auto& sim = SimLibrary::get();
  constexpr uint8_t kKey = 5;
  const auto original = sim.record(keyboard(), kAnalogKeyInfo, kKey);
  ASSERT_TRUE(original.has_value());
  const auto maxRead = [&] {
    const auto record = awaitValue(device().getAnalogKeyInfo2(kKey));
    return record ? record->maxValue() : std::nullopt;
  };
  const auto request = [&] {
    auto record = awaitValue(device().getAnalogKeyInfo2(kKey));
    ASSERT_NE(record, nullptr);
    auto copy = record->deepClone();
    copy->maxValue(uint16_t{65535});
    ASSERT_NE(awaitValue(device().setAnalogKeyInfo2(kKey, *copy)), nullptr);
  };

  ASSERT_TRUE(sim.setCalibrationReply(keyboard(), 3210, 2));
  request();
  EXPECT_EQ(maxRead(), 65535);
  EXPECT_EQ(maxRead(), 65535);
  EXPECT_EQ(maxRead(), 3210) << "the third poll finds the key measured";
  EXPECT_EQ(maxRead(), 3210) << "and it stays measured";

  // A write with another maximum (the record written back on cancel) ends the measurement.
  request();
  auto back = awaitValue(device().getAnalogKeyInfo2(kKey));
  ASSERT_NE(back, nullptr);
  back->maxValue(uint16_t{1111});
  ASSERT_NE(awaitValue(device().setAnalogKeyInfo2(kKey, *back)), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(maxRead(), 1111);

  // With the knob off the key is never pressed.
  ASSERT_TRUE(sim.setCalibrationReply(keyboard(), std::nullopt));
  request();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(maxRead(), 65535);

  // By default the user presses the key: while it is polled its travel goes down to the
  // switch's full travel (3.9 mm) and back up, then it answers its measurement.
  ASSERT_TRUE(sim.resetCalibration(keyboard()));
  request();
  const auto travel = [&] {
    const auto um = awaitValue(device().getHallInfoUm());
    return um ? wordAt(um->intoVec(), kKey) : uint16_t{0xFFFF};
  };
  std::vector<uint16_t> depths;
  std::optional<uint16_t> answer;
  for (int i = 0; i < 100 && !answer; ++i) {
    const auto max = maxRead();
    if (max != 65535) answer = max;
    depths.push_back(travel());
  }
  ASSERT_TRUE(answer.has_value()) << "measured within 100 polls";
  EXPECT_EQ(*answer, 3260 + kKey);
  ASSERT_GE(depths.size(), 4u);
  const auto deepest = std::max_element(depths.begin(), depths.end());
  EXPECT_EQ(*deepest, 3900);
  EXPECT_TRUE(std::is_sorted(depths.begin(), deepest)) << "down";
  EXPECT_TRUE(std::is_sorted(deepest, depths.end(), std::greater<>())) << "then up";
  EXPECT_EQ(depths.back(), 0) << "at rest once measured";

  ASSERT_TRUE(sim.putRecord(keyboard(), kAnalogKeyInfo, kKey, *original));
}

// A keyboard that takes up another profile lets the key it was measuring go: the record of the
// other profile answers as it is stored, and back on the first profile the key is measured no
// more (its record keeps the request). Both ways: a system record written with another selection
// and the keyboard's own profile key, which the keyboard also broadcasts.
TEST_P(SimPerformance, AProfileSwitchEndsTheMeasurementUnderWay) {
  auto& sim = SimLibrary::get();
  constexpr uint8_t kKey = 5;
  constexpr uint8_t kSystem = 0x02;
  const auto system = sim.record(keyboard(), kSystem, 0);
  const auto first = sim.profileRecord(keyboard(), 0, kAnalogKeyInfo, kKey);
  const auto second = sim.profileRecord(keyboard(), 1, kAnalogKeyInfo, kKey);
  ASSERT_TRUE(system && first && second);
  const auto maxRead = [&] {
    const auto record = awaitValue(device().getAnalogKeyInfo2(kKey));
    return record ? record->maxValue() : std::nullopt;
  };
  const auto request = [&] {
    auto record = awaitValue(device().getAnalogKeyInfo2(kKey));
    ASSERT_NE(record, nullptr);
    auto copy = record->deepClone();
    copy->maxValue(uint16_t{65535});
    ASSERT_NE(awaitValue(device().setAnalogKeyInfo2(kKey, *copy)), nullptr);
  };
  const auto select = [&](uint8_t profile) {
    auto info = awaitValue(device().getSystemInfo());
    ASSERT_NE(info, nullptr);
    info->cfgSelection(profile);
    ASSERT_NE(awaitValue(device().setSystemInfo(*info)), nullptr);
  };
  const uint16_t secondMax = static_cast<uint16_t>((*second)[6] | (*second)[7] << 8);

  for (const bool onTheKeyboard : {false, true}) {
    SCOPED_TRACE(onTheKeyboard ? "the keyboard's profile key" : "a system record written");
    ASSERT_TRUE(sim.setCalibrationReply(keyboard(), 3210, 2));
    request();
    EXPECT_EQ(maxRead(), 65535);
    if (onTheKeyboard) {
      ASSERT_TRUE(sim.switchProfileOnKeyboard(keyboard(), 1));
      EXPECT_TRUE(runUntil([&] {
        const auto status = device().getStatus();
        return status && status->profile() == 1;
      })) << "the switch is broadcast";
    } else {
      select(1);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(maxRead(), secondMax) << "profile 2's own record";
    select(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(maxRead(), 65535) << "no measurement runs any more";
    ASSERT_TRUE(sim.putProfileRecord(keyboard(), 0, kAnalogKeyInfo, kKey, *first));
  }
  EXPECT_EQ(sim.profileRecord(keyboard(), 1, kAnalogKeyInfo, kKey), second);
  EXPECT_FALSE(sim.switchProfileOnKeyboard(keyboard(), 16)) << "a profile the record cannot name";
  ASSERT_TRUE(sim.resetCalibration(keyboard()));
  ASSERT_TRUE(sim.putRecord(keyboard(), kSystem, 0, *system));
  ASSERT_TRUE(sim.switchProfileOnKeyboard(keyboard(), 0));
}

TEST_P(SimPerformance, KeyStatusBroadcastsReachTheDeviceStatus) {
  auto& sim = SimLibrary::get();
  const auto pressed = [&](uint8_t key) {
    const auto status = device().getStatus();
    if (!status) return false;
    const auto keys = status->keyStatus();
    const auto it = keys.find(key);
    return it != keys.end() && it->second;
  };
  ASSERT_TRUE(sim.sendKeyStatus(keyboard(), {3, 7}));
  EXPECT_TRUE(runUntil([&] { return pressed(3) && pressed(7); }, std::chrono::seconds(5)));
  ASSERT_TRUE(sim.sendKeyStatus(keyboard(), {}, {3}));
  EXPECT_TRUE(runUntil([&] { return !pressed(3); }, std::chrono::seconds(5)));
  EXPECT_TRUE(pressed(7));
  // More keys than one report's payload holds: several messages.
  Bytes many;
  for (uint8_t key = 0; key < 60; ++key) many.push_back(key);
  ASSERT_TRUE(sim.sendKeyStatus(keyboard(), many));
  EXPECT_TRUE(runUntil([&] { return pressed(0) && pressed(59); }, std::chrono::seconds(5)));
  ASSERT_TRUE(sim.sendKeyStatus(keyboard(), {}, many));
  EXPECT_TRUE(runUntil([&] { return !pressed(59) && !pressed(7); }, std::chrono::seconds(5)));
}

INSTANTIATE_TEST_SUITE_P(BothKeyboards, SimPerformance,
                         ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return param.param == kTklKeyboard ? "Tkl" : "Sixty";
                         });

}  // namespace
}  // namespace quillon::testing
