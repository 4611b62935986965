// A calibration and the keyboard's profile, over each simulated keyboard with its frame's logic
// (the 60% frame's status poll, the TKL frame following the model's profile): the run holds the
// profile from its start until the key being measured and the lights are back, on every way
// out; a switch made on the keyboard itself ends the run at once, and nothing of the run's
// profile is written into the other one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/app_context.h"
#include "device/device.h"
#include "device/model_fixture.h"
#include "logic/performance/page_logic.h"
#include "logic/shell/sixty_frame.h"
#include "logic/shell/tkl_frame.h"
#include "performance/fixtures.h"
#include "sim_support/profile_records.h"
#include "sim_support/sim_fixture.h"
#include "support/event_loop.h"

namespace quillon::testing::calibration_profile {
namespace {

using namespace std::chrono_literals;
using performance::CalibrationRunner;
using performance::PageOptions;
using performance::PerformancePageLogic;

constexpr size_t kTriggerAt = 12;  // triggerLevel, 16-bit, in an analog record
constexpr size_t kMaxAt = 6;       // maxValue, 16-bit

uint16_t wordOf(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
void setWord(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v & 0xFF);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

std::map<uint8_t, Bytes> recordsOf(size_t kb, uint8_t profile, uint8_t cmd) { return profileRecordsOf(kb, profile, cmd); }
std::map<uint8_t, Bytes> lightBar(size_t kb) { return lightBarOf(kb); }

// The keyboard's frame logic and its performance page, with the frame's application context.
struct World {
  model::AppContext context;
  std::shared_ptr<model::VeyraDevice> model;
  std::unique_ptr<shell::SixtyFrame> sixty;
  std::unique_ptr<shell::TklFrame> tkl;
  std::shared_ptr<PerformancePageLogic> logic;
};

std::unique_ptr<World> open(size_t kb, int attempts = 400) {
  auto w = std::make_unique<World>();
  w->model = freshModel(kb);
  if (kb == kTklKeyboard) {
    w->tkl = std::make_unique<shell::TklFrame>(w->model, shell::TklLook::tkl, nullptr, w->context);
    EXPECT_TRUE(ready(w->model, {model::VeyraDeviceApis::systemInfo}));
  } else {
    shell::SixtyFrameHooks hooks;
    hooks.screensRect = [] { return std::vector<int32_t>{0, 1920, 0, 1080}; };
    hooks.applyKeyLayout = [](int64_t) {};
    w->sixty = std::make_unique<shell::SixtyFrame>(w->model, hooks, w->context);
    awaitValue(w->sixty->open());
  }
  auto options = kb == kTklKeyboard ? PageOptions::tkl() : PageOptions::sixty();
  options.calibration.attempts = attempts;
  options.calibration.interval = 5ms;
  w->logic = PerformancePageLogic::create(w->model, options, loadsOf(kb), keys::KeyboardUtilityModel::sixtyPercent(),
                                          keys::KeyboardKeyStyle::fromTheme(), &w->context);
  w->logic->start(w->context.activeProfile);
  EXPECT_TRUE(runUntil([&] { return w->logic->loaded() && !w->logic->loading(); }));
  return w;
}

int64_t keyboardProfileOf(size_t kb) {
  const auto system = SimLibrary::get().record(kb, kProfileSystemCmd, 0);
  return system && system->size() > 5 ? (system->at(5) & 0x0F) : -1;
}

std::optional<uint16_t> maxOf(size_t kb, uint8_t profile, uint8_t key) {
  const auto r = SimLibrary::get().profileRecord(kb, profile, kAnalogCmd, key);
  return r ? std::optional<uint16_t>(wordOf(*r, kMaxAt)) : std::nullopt;
}

class CalibrationProfile : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override { ASSERT_TRUE(SimLibrary::get().switchProfileOnKeyboard(kb(), 0)); }
  size_t kb() const { return GetParam(); }
};

// Profile 1 of the keyboard: every key actuates at 2 mm; profile 2 keeps the factory's 1.2 mm.
// The run measures key A when the user switches to profile 2 with the keyboard's own key.
TEST_P(CalibrationProfile, ASwitchOnTheKeyboardEndsTheRunAndWritesNothingIntoTheOtherProfile) {
  auto& sim = SimLibrary::get();
  ProfilesGuard guard(kb());
  for (uint8_t i = 0; i < keyCount(kb()); ++i) {
    auto r = sim.profileRecord(kb(), 0, kAnalogCmd, i);
    ASSERT_TRUE(r.has_value());
    setWord(*r, kTriggerAt, 2000);
    sim.putProfileRecord(kb(), 0, kAnalogCmd, i, *r);
  }
  const auto bar = lightBar(kb());
  std::map<uint8_t, std::map<uint8_t, Bytes>> before;
  for (uint8_t cmd : {kProfileKeyCmd, kAnalogCmd, kLedEffectCmd}) before[cmd] = recordsOf(kb(), 1, cmd);
  const auto firstBefore = recordsOf(kb(), 0, kAnalogCmd);
  const auto firstEffect = recordsOf(kb(), 0, kLedEffectCmd);

  auto w = open(kb());
  auto& logic = *w->logic;
  // Three keys of different rows.
  std::vector<int64_t> keys;
  for (size_t i = 0; i < logic.keyInfos().size(); ++i) {
    const auto& info = logic.keyInfos()[i];
    if (info && info->valid() == std::optional<uint8_t>(1) && logic.levels().record(static_cast<int64_t>(i))) {
      keys.push_back(static_cast<int64_t>(i));
    }
  }
  ASSERT_GE(keys.size(), 40u);
  const int64_t shown = keys[20];
  logic.setSelection({keys[35], shown, keys[5]});
  ASSERT_TRUE(sim.setCalibrationReply(kb(), std::nullopt));  // the blinking key is not pressed
  auto run = logic.calibrate();
  EXPECT_TRUE(w->context.profileHeld());
  std::optional<int64_t> measuring;
  ASSERT_TRUE(runUntil([&] {
    measuring = logic.calibrationProgress().current;
    return measuring && maxOf(kb(), 0, static_cast<uint8_t>(*measuring)) == 65535;
  })) << "the run measures its first key";

  const size_t from = sim.requestCount(kb());
  ASSERT_TRUE(sim.switchProfileOnKeyboard(kb(), 1));
  ASSERT_TRUE(runUntil([&] { return run.isReady(); }, 10s)) << "the run ends";
  EXPECT_TRUE(logic.calibration()->leftForOtherProfile());
  EXPECT_FALSE(w->context.profileHeld()) << "the hold is given back";
  EXPECT_TRUE(runUntil([&] { return w->context.activeProfile.value() == 1; })) << "the frame follows the keyboard";

  // Nothing more of profile 1 went out: no key, analog or LED-effect record (the TKL's light bar,
  // the keyboard's and no profile's, gets its brightness back).
  processFor(100ms);
  for (const auto& [cmd, index] : writesSince(kb(), from)) {
    EXPECT_EQ(cmd, kAmbientCmd) << "a write of " << cmd << " " << index << " after the switch";
  }
  for (const auto& [cmd, records] : before) {
    EXPECT_EQ(recordsOf(kb(), 1, cmd), records) << "profile 2's records of " << int(cmd) << " are its own";
  }
  EXPECT_EQ(lightBar(kb()), bar);
  // Profile 1 keeps what the run left there: the measured key's request, every other record.
  const auto first = recordsOf(kb(), 0, kAnalogCmd);
  for (const auto& [i, bytes] : firstBefore) {
    if (i != *measuring) EXPECT_EQ(first.at(i), bytes) << int(i);
  }
  if (kb() == kTklKeyboard) {
    // The model's LED effect is profile 2's, as the keyboard shows it.
    const auto effect = before.at(kLedEffectCmd).at(0);
    EXPECT_TRUE(runUntil([&] { return w->model->ledEffect.sw() == effect.at(3); }));
    EXPECT_FALSE(w->model->ledEffect.lightsHeld());
  } else {
    EXPECT_EQ(recordsOf(kb(), 0, kLedEffectCmd), firstEffect);
  }
  // The page shows profile 2's keys.
  EXPECT_TRUE(runUntil([&] {
    const auto* levels = logic.levels().record(shown);
    return !logic.loading() && levels &&
           levels->triggerLevel == wordOf(before.at(kAnalogCmd).at(static_cast<uint8_t>(shown)), kTriggerAt);
  })) << "the page reads profile 2";
}

// Each way a run ends gives the hold back, and only once the key being measured and the
// lights are back on the keyboard.
TEST_P(CalibrationProfile, TheHoldIsGivenBackOnEveryWayOutOnceTheKeyboardIsPutBack) {
  auto& sim = SimLibrary::get();
  enum class Way { measured, cancelled, pageClosed, timedOut, requestRefused, keyboardSwitched, keyboardGone };
  struct Case {
    const char* name;
    Way way;
  };
  const std::vector<Case> cases = {
      {"measured", Way::measured},         {"cancelled", Way::cancelled},
      {"page closed", Way::pageClosed},    {"timed out", Way::timedOut},
      {"request refused", Way::requestRefused}, {"switched on the keyboard", Way::keyboardSwitched},
      {"keyboard gone", Way::keyboardGone},
  };
  constexpr uint8_t kKey = 9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfilesGuard guard(kb());
    const auto record = sim.profileRecord(kb(), 0, kAnalogCmd, kKey);
    const auto effect = sim.profileRecord(kb(), 0, kLedEffectCmd, 0);
    const auto bar = lightBar(kb());
    auto w = open(kb(), c.way == Way::timedOut ? 20 : 400);
    auto& logic = *w->logic;
    logic.setSelection({kKey});
    if (c.way == Way::measured) {
      ASSERT_TRUE(sim.setCalibrationReply(kb(), 3210, 4));
    } else {
      ASSERT_TRUE(sim.setCalibrationReply(kb(), std::nullopt));
    }
    if (c.way == Way::requestRefused) ASSERT_TRUE(sim.setFaults(kb(), kAnalogCmd, kKey, 1, 1));
    // What the keyboard holds at the moment the hold goes.
    std::optional<Bytes> keyAtRelease, effectAtRelease;
    std::map<uint8_t, Bytes> barAtRelease;
    bool released = false;
    auto watch = w->context.profileHolds.listen([&](const std::optional<int64_t>& holds) {
      if (holds.value_or(0) != 0 || released) return;
      released = true;
      keyAtRelease = sim.profileRecord(kb(), 0, kAnalogCmd, kKey);
      effectAtRelease = sim.profileRecord(kb(), 0, kLedEffectCmd, 0);
      barAtRelease = lightBar(kb());
    }, false);
    auto run = logic.calibrate();
    EXPECT_TRUE(w->context.profileHeld()) << "held from the press";
    if (c.way != Way::measured && c.way != Way::timedOut && c.way != Way::requestRefused) {
      ASSERT_TRUE(runUntil([&] { return maxOf(kb(), 0, kKey) == 65535; })) << "measuring";
    }
    const std::optional<client::DeviceId> gone =
        c.way == Way::keyboardGone ? std::optional<client::DeviceId>(idOf(kb())) : std::nullopt;
    switch (c.way) {
      case Way::cancelled: logic.cancelCalibration(); break;
      case Way::pageClosed: logic.dispose(); break;
      case Way::keyboardSwitched: ASSERT_TRUE(sim.switchProfileOnKeyboard(kb(), 1)); break;
      case Way::keyboardGone: ASSERT_TRUE(sim.replug(kb())); break;
      default: break;
    }
    EXPECT_TRUE(runUntil([&] { return run.isReady() || !logic.calibrating(); }, 20s)) << "the run ends";
    EXPECT_TRUE(runUntil([&] { return released; }, 10s)) << "the hold is given back";
    EXPECT_FALSE(w->context.profileHeld());
    if (gone) {
      // The keyboard comes back under a new id for the cases after this one.
      ASSERT_TRUE(SimLibrary::get().waitForConnections([&](const auto&) {
        const auto now = SimLibrary::get().connected(kb() == kTklKeyboard ? kTklPid : kSixtyPid);
        return now && *now != *gone;
      }));
      continue;
    }
    ASSERT_TRUE(keyAtRelease.has_value());
    if (c.way == Way::measured) {
      EXPECT_EQ(wordOf(*keyAtRelease, kMaxAt), 3210);
    } else if (c.way == Way::keyboardSwitched) {
      EXPECT_EQ(wordOf(*keyAtRelease, kMaxAt), 65535) << "nothing is written once the keyboard left the profile";
    } else {
      EXPECT_EQ(keyAtRelease, record) << "the key's record is back before the hold goes";
    }
    if (c.way != Way::keyboardSwitched) EXPECT_EQ(effectAtRelease, effect) << "and the LED effect";
    EXPECT_EQ(barAtRelease, bar) << "and the light bar";
  }
}

// The keyboard was put on Profile 2 by its own key; the user takes Profile 3 in the frame and
// starts Calibrate Keys at once. The user presses each key the run asks for, and the keyboard
// reports each press with the profile of its last broadcast (Profile 2): no switch on the
// keyboard, so the run measures every key in Profile 3 and gives each its record back.
TEST_P(CalibrationProfile, AKeyPressDuringTheRunIsNoSwitchOnTheKeyboard) {
  auto& sim = SimLibrary::get();
  ProfilesGuard guard(kb());
  ASSERT_TRUE(sim.switchProfileOnKeyboard(kb(), 1));
  ASSERT_TRUE(runUntil([&] {
    auto status = client::VeyraDevice(idOf(kb())).getStatus();
    return status && status->profile() == 1;
  }));
  std::map<uint8_t, std::map<uint8_t, std::map<uint8_t, Bytes>>> before;  // profile, command
  for (uint8_t p = 0; p < kSimProfiles; ++p) {
    for (uint8_t cmd : {kProfileKeyCmd, kAnalogCmd, kLedEffectCmd}) before[p][cmd] = recordsOf(kb(), p, cmd);
  }
  const auto bar = lightBar(kb());
  auto w = open(kb());
  auto& logic = *w->logic;
  ASSERT_EQ(w->context.activeProfile.value(), 1);
  const auto notice = w->tkl ? awaitValue(w->tkl->setCurrentProfile(2)) : awaitValue(w->sixty->switchProfile(2));
  EXPECT_EQ(notice, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return w->context.activeProfile.value() == 2 && logic.loaded() && !logic.loading(); }))
      << "the page reads Profile 3";

  std::vector<int64_t> keys;
  for (size_t i = 0; i < logic.keyInfos().size() && keys.size() < 3; ++i) {
    const auto& info = logic.keyInfos()[i];
    if (info && info->valid() == std::optional<uint8_t>(1) && logic.levels().record(static_cast<int64_t>(i))) {
      keys.push_back(static_cast<int64_t>(i));
    }
  }
  ASSERT_EQ(keys.size(), 3u);
  logic.setSelection(keys);
  ASSERT_TRUE(sim.resetCalibration(kb()));  // the user presses each key asked for
  auto run = logic.calibrate();
  ASSERT_TRUE(runUntil([&] { return run.isReady(); }, 20s)) << "the run ends";
  EXPECT_FALSE(logic.calibration()->leftForOtherProfile()) << "a key press is no switch on the keyboard";
  EXPECT_FALSE(w->context.profileHeld());
  EXPECT_EQ(w->context.activeProfile.value(), 2);
  EXPECT_EQ(w->model->keyboardProfile(), 2);
  if (w->tkl) {
    EXPECT_EQ(w->tkl->currentProfile(), 2);
  } else {
    w->sixty->pollOnce();
    EXPECT_EQ(w->sixty->profile().value(), 2);
  }
  EXPECT_EQ(keyboardProfileOf(kb()), 2);

  // Profile 3: each key measured (its own maximum and zero), nothing else changed, no key left
  // asking for a measurement; every other profile as it was.
  for (uint8_t p = 0; p < kSimProfiles; ++p) {
    EXPECT_EQ(recordsOf(kb(), p, kProfileKeyCmd), before[p][kProfileKeyCmd]) << "profile " << p + 1;
    EXPECT_EQ(recordsOf(kb(), p, kLedEffectCmd), before[p][kLedEffectCmd]) << "profile " << p + 1 << ": the lights";
    if (p != 2) EXPECT_EQ(recordsOf(kb(), p, kAnalogCmd), before[p][kAnalogCmd]) << "profile " << p + 1;
  }
  for (const auto& [i, now] : recordsOf(kb(), 2, kAnalogCmd)) {
    const Bytes& was = before[2][kAnalogCmd].at(i);
    if (std::find(keys.begin(), keys.end(), i) == keys.end()) {
      EXPECT_EQ(now, was) << "key " << int(i);
      continue;
    }
    EXPECT_NE(wordOf(now, kMaxAt), 65535) << "key " << int(i) << " is left measuring";
    EXPECT_NE(wordOf(now, kMaxAt), wordOf(was, kMaxAt)) << "key " << int(i) << " is measured";
    Bytes rest = now;
    std::copy(was.begin() + 4, was.begin() + kMaxAt + 2, rest.begin() + 4);
    EXPECT_EQ(rest, was) << "key " << int(i) << ": a measurement changes only its zero and maximum";
  }
  EXPECT_EQ(lightBar(kb()), bar);
}

INSTANTIATE_TEST_SUITE_P(BothKeyboards, CalibrationProfile, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return param.param == kTklKeyboard ? "Tkl" : "Sixty";
                         });

}  // namespace
}  // namespace quillon::testing::calibration_profile
