// "Calibrate Keys" and the profile controls of both frames, as a user drives them: with every
// key of the first profile actuating at 2 mm, Select All, Calibrate Keys, and 0.6 s later the
// other profile's control, with real pointer input and the event loop running. The run keeps
// the keyboard on its profile; every profile's key, analog and LED-effect records and the light
// bar end as they should, and once the run is over the other profile can be chosen.
#include "support/fake_backup_dialogs.h"
#include "sim_support/profile_records.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

constexpr size_t kTriggerAt = 12;  // triggerLevel, 16-bit, in an analog record
constexpr size_t kZeroAt = 4;      // the zero position and the maximum (bytes 4 to 7): what a
constexpr size_t kMaxAt = 6;       // measurement changes

uint16_t wordAt(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }

class CalibrationProfileWalk : public WindowWalk {
 protected:
  void SetUp() override {
    // The backup buttons answer through dialogs of the test's (a press that reaches one is
    // seen, and no dialog of the platform's opens).
    services.frames.saveDialog = save;
    services.frames.openDialog = open;
    WindowWalk::SetUp();
  }
  std::shared_ptr<FakeSaveDialog> save = std::make_shared<FakeSaveDialog>();
  std::shared_ptr<FakeOpenDialog> open = std::make_shared<FakeOpenDialog>();
};

INSTANTIATE_TEST_SUITE_P(Frames, CalibrationProfileWalk,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"},
                                           Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

TEST_P(CalibrationProfileWalk, AnotherProfileIsNotTakenWhileCalibrateKeysRuns) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboard();
  ProfilesGuard profiles(kb);
  ASSERT_TRUE(sim.switchProfileOnKeyboard(kb, 0));
  // The first profile: every key actuates at 2 mm ("2" typed for all keys).
  for (auto [i, bytes] : profileRecordsOf(kb, 0, kProfileAnalogCmd)) {
    bytes.at(kTriggerAt) = 2000 & 0xFF;
    bytes.at(kTriggerAt + 1) = 2000 >> 8;
    sim.putProfileRecord(kb, 0, kProfileAnalogCmd, i, bytes);
  }
  std::map<uint8_t, std::map<uint8_t, std::map<uint8_t, Bytes>>> before;  // profile, command
  for (uint8_t p = 0; p < kSimProfiles; ++p) {
    for (uint8_t cmd : {kProfileKeyCmd, kProfileAnalogCmd, kProfileLedEffectCmd}) {
      before[p][cmd] = profileRecordsOf(kb, p, cmd);
    }
  }
  const auto bar = lightBarOf(kb);
  // Each key answers its measurement after 30 polls: the run takes a while.
  ASSERT_TRUE(sim.setCalibrationReply(kb, 3210, 30));

  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  screens::PerformancePage* page = startCalibration(frame);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(runUntil([&] {
    return page->logic().calibrating() && page->logic().calibrationProgress().current.has_value();
  }, 10s)) << "Calibrate Keys runs";
  EXPECT_TRUE(context.profileHeld());
  ASSERT_TRUE(runUntil([&] { return page->logic().calibrationProgress().done >= 1; }, 20s)) << "a key is measured";
  processFor(600ms);
  ASSERT_TRUE(page->logic().calibrating()) << "still running 0.6 s later";

  const size_t from = sim.requestCount(kb);
  if (frame.sixty) {
    const auto buttons = frame.sixty->profileButtons();
    ASSERT_EQ(buttons.size(), 4u);
    pointer.click(buttons[1], QPointF(40, 20));  // "Profile 2"
    pointer.click(buttons[1], QPointF(buttons[1]->width() - 8, 20));  // its backup menu's arrow
    EXPECT_EQ(openMenu(frame.overlayWindow()), nullptr) << "no backup menu opens";
    EXPECT_TRUE(buttons[0]->active() && !buttons[1]->active());
  } else {
    auto* dropdown = frame.tkl->profileDropdown();
    pointer.click(dropdown->field());
    processFor(400ms);  // as long as the menu takes to unroll
    EXPECT_FALSE(dropdown->field()->isOpen()) << "the profile menu does not open";
    EXPECT_EQ(openMenu(frame.overlayWindow()), nullptr);
    pointer.click(dropdown->saveButton());
    pointer.click(dropdown->restoreButton());
    EXPECT_TRUE(save->suggested.empty()) << "no backup is saved";
    EXPECT_TRUE(open->extension.empty()) << "no backup is restored";
    EXPECT_EQ(dropdown->field()->current(), 0);
  }
  processFor(300ms);
  EXPECT_EQ(storedSelection(kb), 0) << "the keyboard stays on the run's profile";
  EXPECT_EQ(context.activeProfile.value(), 0);
  for (const auto& [cmd, index] : writesSince(kb, from)) {
    EXPECT_TRUE(cmd == kProfileAnalogCmd) << "only the run writes: " << cmd << " " << index;
  }
  EXPECT_TRUE(page->logic().calibrating()) << "the run goes on";

  // The run is cancelled: the key being measured gets its record back, and the lights.
  ASSERT_TRUE(page->switchPanel()->cancelButton()->isVisible());
  pointer.click(page->switchPanel()->cancelButton());
  ASSERT_TRUE(runUntil([&] { return !page->logic().calibrating(); }, 10s)) << "the run ends";
  EXPECT_TRUE(runUntil([&] { return !context.profileHeld(); })) << "the profile is given back";

  for (uint8_t p = 1; p < kSimProfiles; ++p) {
    for (const auto& [cmd, records] : before[p]) {
      EXPECT_EQ(profileRecordsOf(kb, p, cmd), records) << "profile " << p + 1 << ", records of " << int(cmd);
    }
  }
  EXPECT_EQ(profileRecordsOf(kb, 0, kProfileKeyCmd), before[0][kProfileKeyCmd]);
  EXPECT_EQ(profileRecordsOf(kb, 0, kProfileLedEffectCmd), before[0][kProfileLedEffectCmd]) << "the lights are back";
  EXPECT_EQ(lightBarOf(kb), bar);
  size_t measured = 0;
  for (const auto& [i, now] : profileRecordsOf(kb, 0, kProfileAnalogCmd)) {
    const Bytes& was = before[0][kProfileAnalogCmd].at(i);
    EXPECT_EQ(wordAt(now, kTriggerAt), 2000) << "key " << int(i);
    EXPECT_NE(wordAt(now, kMaxAt), 65535) << "key " << int(i) << " is left measuring";
    Bytes rest = now;
    std::copy(was.begin() + kZeroAt, was.begin() + kMaxAt + 2, rest.begin() + kZeroAt);
    EXPECT_EQ(rest, was) << "key " << int(i) << ": a measurement changes only its zero and maximum";
    if (wordAt(now, kMaxAt) == 3210) ++measured;
  }
  EXPECT_GE(measured, 1u) << "the keys measured before the press keep their measurement";

  // Over: the other profile is taken.
  if (frame.sixty) {
    const auto buttons = frame.sixty->profileButtons();
    pointer.click(buttons[1], QPointF(40, 20));
    EXPECT_TRUE(runUntil([&] { return storedSelection(kb) == 1 && buttons[1]->active(); })) << "Profile 2";
  } else {
    auto* field = frame.tkl->profileDropdown()->field();
    pointer.click(field);
    ASSERT_TRUE(runUntil([&] { return field->isOpen() && field->menu() && field->menu()->unrolled() >= 1.0; }))
        << "the profile menu opens";
    pointer.click(field->menu(), field->menu()->itemRect(0).center());  // the first other profile
    EXPECT_TRUE(runUntil([&] { return storedSelection(kb) == 1; })) << "PROFILE 2";
  }
  EXPECT_TRUE(runUntil([&] { return context.activeProfile.value() == 1; }));
}

// The frame closed (home) while Calibrate Keys waits for a key: the profile is given back once
// the key's record and the lights are back on the keyboard.
TEST_P(CalibrationProfileWalk, ClosingTheFrameDuringARunGivesTheProfileBackAfterPuttingTheKeyboardBack) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboard();
  ProfilesGuard profiles(kb);
  ASSERT_TRUE(sim.switchProfileOnKeyboard(kb, 0));
  const auto analog = profileRecordsOf(kb, 0, kProfileAnalogCmd);
  const auto effect = profileRecordsOf(kb, 0, kProfileLedEffectCmd);
  const auto bar = lightBarOf(kb);
  ASSERT_TRUE(sim.setCalibrationReply(kb, std::nullopt));  // the blinking key is not pressed

  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  screens::PerformancePage* page = startCalibration(frame);
  ASSERT_NE(page, nullptr);
  std::optional<int64_t> measuring;
  ASSERT_TRUE(runUntil([&] {
    measuring = page->logic().calibrationProgress().current;
    const auto record = measuring ? sim.profileRecord(kb, 0, kProfileAnalogCmd, static_cast<uint8_t>(*measuring))
                                  : std::nullopt;
    return record && wordAt(*record, kMaxAt) == 65535;
  }, 10s)) << "the keyboard measures a key";
  ASSERT_TRUE(context.profileHeld());

  // What the keyboard holds when the hold goes.
  std::optional<std::map<uint8_t, Bytes>> analogAtRelease, effectAtRelease, barAtRelease;
  auto watch = context.profileHolds.listen([&](const std::optional<int64_t>& holds) {
    if (holds.value_or(0) != 0 || analogAtRelease) return;
    analogAtRelease = profileRecordsOf(kb, 0, kProfileAnalogCmd);
    effectAtRelease = profileRecordsOf(kb, 0, kProfileLedEffectCmd);
    barAtRelease = lightBarOf(kb);
  }, false);
  pointer.click(frame.home());
  ASSERT_TRUE(runUntil([&] { return root->navigator()->depth() == 1; })) << "the frame closes";
  ASSERT_TRUE(runUntil([&] { return !context.profileHeld(); }, 10s)) << "the profile is given back";
  ASSERT_TRUE(analogAtRelease.has_value());
  EXPECT_EQ(*analogAtRelease, analog) << "key " << *measuring << " has its record back";
  EXPECT_EQ(*effectAtRelease, effect) << "the lights are back";
  EXPECT_EQ(*barAtRelease, bar);
}

}  // namespace
}  // namespace quillon::testing
