// The profile controls of both frames when the keyboard does not answer a switch as taken, as a
// user meets it: the answer lost or late (the keyboard did switch) and a refusal (it did not).
// The frame shows the profile the keyboard is on; a switch the keyboard carried out (its answer
// lost or late) says nothing of a failure, a refusal says in a notice that the switch did not go
// through; a backup is saved from the profile the keyboard is on, under that profile's name, and
// a backup menu opens only on the button of that profile. Every profile's records are checked.
#include "window/profile_walk.h"

namespace quillon::testing {
namespace {

using l10n::TextKey;

constexpr auto kSwitchWalkLateBy = std::chrono::milliseconds(1500);

class ProfileSwitchWalk : public ProfileWalk {
 protected:
  void markEveryProfile() { ProfileWalk::markEveryProfile(0x50); }

  // The notice of a switch that did not go through: its text, and the profile it names.
  void expectSwitchNotice(TextKey text, int64_t named) {
    ui::ConfirmPrompt* notice = nullptr;
    ASSERT_TRUE(runUntil([&] { return (notice = shownNotice(root.get())) != nullptr; }, 20s))
        << "a notice says the switch did not go through";
    const auto t = ui::texts();
    EXPECT_EQ(notice->texts().title, t->profile());
    const QString message = notice->texts().message;
    EXPECT_TRUE(message.startsWith(t->text(text))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(t->profile() + QLatin1Char(' ') + QString::number(named + 1)))
        << message.toStdString();
    pointer.click(notice->okButton());
    ASSERT_TRUE(runUntil([&] { return shownNotice(root.get()) == nullptr; }));
  }

  // The backup of the profile the frame shows holds that profile's records.
  void expectBackupOf(const Frame& frame, int64_t profile) {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("walk %1.bak").arg(profile));
    EXPECT_EQ(savedBackup(frame, profile, path), profileRecordsOf(keyboard(), static_cast<uint8_t>(profile), kProfileKeyCmd))
        << "the backup holds profile " << profile + 1;
  }
};

INSTANTIATE_TEST_SUITE_P(Frames, ProfileSwitchWalk,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"},
                                           Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

TEST_P(ProfileSwitchWalk, ASwitchWhoseAnswerIsLostOrLateShowsTheProfileTheKeyboardIsOn) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboard();
  ProfilesGuard profiles(kb);
  ASSERT_TRUE(sim.switchProfileOnKeyboard(kb, 0));
  markEveryProfile();
  const auto before = everyProfile();
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  ASSERT_EQ(shownProfile(frame), 0);

  struct Case {
    const char* what;
    std::function<bool()> fault;
    int64_t to;
  };
  const Case cases[] = {
      {"the answer lost", [&] { return sim.setWriteFaults(kb, kProfileSystemCmd, 0, 0, 1, -1); }, 1},
      {"the answer after the wait",
       [&] { return sim.delayReplies(kb, kProfileSystemCmd, 0, 1, kSwitchWalkLateBy); }, 2},
  };
  std::chrono::steady_clock::time_point lateDue{};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t from = sim.requestCount(kb);
    lateDue = std::chrono::steady_clock::now() + kSwitchWalkLateBy;
    ASSERT_TRUE(c.fault());
    askForProfile(frame, c.to);
    // The TKL drop-down shows the chosen entry at once: the switch is over once the model
    // found the keyboard on a profile again.
    const auto model = model::VeyraDevice::wrapperCache().at(id());
    EXPECT_TRUE(runUntil([&] { return model->keyboardProfile() == c.to && model->pendingWrites() == 0; }, 20s))
        << "the model follows the keyboard";
    sim.clearFaults(kb);
    ASSERT_EQ(keyboardProfile(), c.to) << "the keyboard switched";
    EXPECT_EQ(shownProfile(frame), c.to) << "the frame shows the keyboard's profile";
    EXPECT_EQ(shownNotice(root.get()), nullptr) << "the switch went through: nothing says it failed";
    EXPECT_EQ(context.activeProfile.value(), c.to) << "the pages follow it";
    for (const auto& [cmd, index] : writesSince(kb, from)) {
      EXPECT_EQ(cmd, kProfileSystemCmd) << "only the switch is written: " << cmd << " " << index;
    }
    expectBackupOf(frame, c.to);
  }
  EXPECT_EQ(everyProfile(), before) << "no profile's records changed";
  // The keyboard's late answer has left before the next test asks anything of it.
  runUntil([&] { return std::chrono::steady_clock::now() > lateDue + 500ms; }, 10s);
}

TEST_P(ProfileSwitchWalk, ARefusedSwitchStaysOnTheProfileAndOpensNoOtherProfilesBackupMenu) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboard();
  ProfilesGuard profiles(kb);
  ASSERT_TRUE(sim.switchProfileOnKeyboard(kb, 0));
  markEveryProfile();
  const auto before = everyProfile();
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);

  const size_t from = sim.requestCount(kb);
  ASSERT_TRUE(sim.setWriteFaults(kb, kProfileSystemCmd, 0, 0, 1, 5));
  askForProfile(frame, 1, true);  // the 60% frame: Profile 2's arrow, which asks for its menu
  expectSwitchNotice(TextKey::profileSwitchFailed, 0);
  sim.clearFaults(kb);
  EXPECT_EQ(openMenu(frame.overlayWindow()), nullptr) << "no backup menu of Profile 2 opens";
  EXPECT_EQ(keyboardProfile(), 0);
  EXPECT_TRUE(runUntil([&] { return shownProfile(frame) == 0; })) << "the frame stays on Profile 1";
  EXPECT_EQ(context.activeProfile.value(), 0);
  for (const auto& [cmd, index] : writesSince(kb, from)) {
    EXPECT_EQ(cmd, kProfileSystemCmd) << "only the switch is written: " << cmd << " " << index;
  }
  // The backup is of the profile the keyboard is on, under its name.
  expectBackupOf(frame, 0);
  EXPECT_EQ(everyProfile(), before) << "no profile's records changed";
}

}  // namespace
}  // namespace quillon::testing
