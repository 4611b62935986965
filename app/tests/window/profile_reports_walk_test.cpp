// The profile the keyboard reports, through both frames' windows with real pointer input. Every
// status report of the keyboard repeats the profile of its last broadcast (its own profile key):
// after a switch made in the frame, key presses still name the profile before it. The frame and
// the pages stay where the keyboard is (a backup is of that profile, under its name), Calibrate
// Keys started right after the switch runs on while the user presses the keys it asks for, and a
// macro delete whose walk over the profiles the keyboard's own key interrupts visits the profile
// again or follows the keyboard. Every profile's records are checked.
#include <set>

#include "window/profile_walk.h"

namespace quillon::testing {
namespace {

constexpr uint8_t kReportsNames = 0x19;
constexpr uint8_t kReportsSlot = 1;
constexpr uint8_t kReportsMacroMode = 64 + kReportsSlot;

class ProfileReportsWalk : public ProfileWalk {
 protected:
  void markEveryProfile() { ProfileWalk::markEveryProfile(0x70); }

  // The keyboard's own profile key; the library's status names the profile it broadcast.
  void profileKey(uint8_t profile) { ASSERT_TRUE(pressProfileKey(keyboard(), profile)); }

  std::shared_ptr<model::VeyraDevice> model() const { return model::VeyraDevice::wrapperCache().at(id()); }

  // The model took every report the keyboard sent before: a processor-load report sent after
  // them has arrived.
  void reportsTaken() {
    ++marker;
    ASSERT_TRUE(SimLibrary::get().sendBroadcast(keyboard(), {0x04, marker}));
    ASSERT_TRUE(runUntil([&] { return model()->cpuUsage.value() == marker; }));
  }

  // Key presses and releases of the keyboard and its last profile broadcast again, each naming
  // that broadcast's profile.
  void staleReports(uint8_t lastBroadcast) {
    auto& sim = SimLibrary::get();
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(sim.sendKeyStatus(keyboard(), Bytes{5}, {}));
      ASSERT_TRUE(sim.sendKeyStatus(keyboard(), {}, Bytes{5}));
    }
    ASSERT_TRUE(sim.sendBroadcast(keyboard(), {0x05, lastBroadcast}));
    reportsTaken();
  }

  // Chooses profile `index` through the frame's control and waits until the keyboard, the frame
  // and the pages are on it.
  void chooseProfile(const Frame& frame, int64_t index) {
    askForProfile(frame, index);
    ASSERT_TRUE(runUntil([&] {
      return keyboardProfile() == index && shownProfile(frame) == index && context.activeProfile.value() == index;
    }, 20s)) << "the keyboard, the frame and the pages are on profile " << index + 1;
  }

  // The backup the frame's control saves holds `keys`, under the profile's name.
  void expectBackupOf(const Frame& frame, int64_t profile, const std::map<uint8_t, Bytes>& keys) {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("reports %1.bak").arg(++backups));
    EXPECT_EQ(savedBackup(frame, profile, path), keys) << "the backup holds profile " << profile + 1;
  }

  uint8_t marker = 120;
  int backups = 0;
};

INSTANTIATE_TEST_SUITE_P(Frames, ProfileReportsWalk,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}, Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

// The keyboard's own key put it on Profile 2; the user takes Profile 3 in the frame; key
// presses and the old broadcast again name Profile 2. The frame and the pages never go back,
// the backup is Profile 3's; the keyboard's own key is followed.
TEST_P(ProfileReportsWalk, KeyPressesAfterASwitchLeaveTheFrameOnTheKeyboardsProfile) {
  const size_t kb = keyboard();
  ProfilesGuard profiles(kb);
  profileKey(1);
  markEveryProfile();
  const auto before = everyProfile();
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  ASSERT_TRUE(runUntil([&] { return shownProfile(frame) == 1; })) << "the frame shows Profile 2";

  chooseProfile(frame, 2);
  std::vector<int64_t> pages;
  auto watch = context.activeProfile.listen([&](const auto& v) { pages.push_back(v.value_or(-1)); }, false);
  staleReports(1);
  EXPECT_EQ(model()->keyboardProfile(), 2);
  expectBackupOf(frame, 2, before.at(2).at(kProfileKeyCmd));
  EXPECT_EQ(shownProfile(frame), 2);

  profileKey(3);
  EXPECT_TRUE(runUntil([&] { return shownProfile(frame) == 3 && context.activeProfile.value() == 3; }))
      << "the keyboard's own key is followed";
  EXPECT_EQ(std::find(pages.begin(), pages.end(), 1), pages.end()) << "the pages never went back to Profile 2";
  EXPECT_EQ(keyboardProfile(), 3);
  EXPECT_EQ(everyProfile(), before) << "no profile's records changed";
}

// Calibrate Keys right after the switch: the user presses each key the run asks for and the
// keyboard reports each press (naming Profile 2, its last broadcast). The run goes on in
// Profile 3; cancelled, the key it measured keeps its measurement and the key being measured
// its record.
TEST_P(ProfileReportsWalk, CalibrateKeysRightAfterASwitchRunsOnWhileTheUserPressesTheKeys) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboard();
  ProfilesGuard profiles(kb);
  profileKey(1);
  const auto before = everyProfile();
  const auto bar = lightBarOf(kb);
  ASSERT_TRUE(sim.resetCalibration(kb));  // the user presses each key asked for
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  ASSERT_TRUE(runUntil([&] { return shownProfile(frame) == 1; }));
  chooseProfile(frame, 2);

  screens::PerformancePage* page = startCalibration(frame);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(runUntil([&] { return page->logic().calibrationProgress().done >= 2; }, 30s))
      << "two keys are measured, each pressed and reported";
  EXPECT_TRUE(page->logic().calibrating()) << "the run goes on";
  EXPECT_FALSE(page->logic().calibration()->leftForOtherProfile());
  EXPECT_EQ(context.activeProfile.value(), 2);
  EXPECT_EQ(shownProfile(frame), 2);
  EXPECT_EQ(keyboardProfile(), 2);

  pointer.click(page->switchPanel()->cancelButton());
  ASSERT_TRUE(runUntil([&] { return !page->logic().calibrating() && !context.profileHeld(); }, 10s)) << "the run ends";
  for (uint8_t p = 0; p < kSimProfiles; ++p) {
    EXPECT_EQ(profileRecordsOf(kb, p, kProfileKeyCmd), before.at(p).at(kProfileKeyCmd)) << "profile " << p + 1;
    EXPECT_EQ(profileRecordsOf(kb, p, kProfileLedEffectCmd), before.at(p).at(kProfileLedEffectCmd))
        << "profile " << p + 1 << ": the lights are back";
    if (p != 2) EXPECT_EQ(profileRecordsOf(kb, p, kProfileAnalogCmd), before.at(p).at(kProfileAnalogCmd));
  }
  EXPECT_EQ(lightBarOf(kb), bar);
  size_t measured = 0;
  for (const auto& [i, now] : profileRecordsOf(kb, 2, kProfileAnalogCmd)) {
    const Bytes& was = before.at(2).at(kProfileAnalogCmd).at(i);
    const auto word = [](const Bytes& b) { return b.at(6) | b.at(7) << 8; };
    EXPECT_NE(word(now), 65535) << "key " << int(i) << " is left measuring";
    if (word(now) != word(was)) ++measured;
    Bytes rest = now;
    std::copy(was.begin() + 4, was.begin() + 8, rest.begin() + 4);
    EXPECT_EQ(rest, was) << "key " << int(i) << ": a measurement changes only its zero and maximum";
  }
  EXPECT_GE(measured, 2u) << "the keys measured keep their measurement in Profile 3";
  expectBackupOf(frame, 2, before.at(2).at(kProfileKeyCmd));
}

// A switch whose answer and re-read are both lost leaves the profile in doubt; the notice asks
// the user to choose a profile again, and the frame's control offers every profile then, the
// one shown too: choosing it switches the keyboard there and ends the doubt.
TEST_P(ProfileReportsWalk, InDoubtTheShownProfileCanBeChosenAgain) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboard();
  ProfilesGuard profiles(kb);
  profileKey(0);
  markEveryProfile();
  const auto before = everyProfile();
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  ASSERT_TRUE(runUntil([&] { return shownProfile(frame) == 0; }));

  ASSERT_TRUE(sim.setFaults(kb, kProfileSystemCmd, 0, 0, -1));  // the answer and every read lost
  askForProfile(frame, 1);
  ui::ConfirmPrompt* notice = nullptr;
  ASSERT_TRUE(runUntil([&] { return (notice = shownNotice(root.get())) != nullptr; }, 30s))
      << "a notice says the profile is not known";
  EXPECT_TRUE(notice->texts().message.startsWith(ui::texts()->text(l10n::TextKey::profileUnknown)));
  sim.clearFaults(kb);
  pointer.click(notice->okButton());
  ASSERT_TRUE(model()->profileInDoubt());
  ASSERT_EQ(keyboardProfile(), 1) << "the keyboard did switch";
  const std::optional<int64_t> shown = shownProfile(frame);
  ASSERT_TRUE(shown.has_value());

  // The shown profile, chosen again through the control.
  askForProfile(frame, *shown);
  EXPECT_TRUE(runUntil([&] { return keyboardProfile() == *shown && !model()->profileInDoubt(); }, 20s))
      << "the keyboard is on the profile shown";
  EXPECT_TRUE(runUntil([&] { return shownProfile(frame) == *shown && context.activeProfile.value() == *shown; }));
  expectBackupOf(frame, *shown, before.at(static_cast<uint8_t>(*shown)).at(kProfileKeyCmd));
  EXPECT_EQ(everyProfile(), before);
}

// A macro bound in Profiles 1, 3 and 4 is deleted from Profile 2's macro page; the keyboard's own
// profile key moves it while the walk's switch to Profile 3 is answered (the walk visits Profile
// 3 again and the delete goes through), or right after the walk's switch back (the frame follows
// the keyboard, the macro stays and the page says so).
TEST_P(ProfileReportsWalk, TheKeyboardsOwnProfileKeyDuringAMacroDelete) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboard();
  struct Case {
    const char* what;
    size_t pass;  // the walk's switches answered at once before the late one
    uint8_t press;
    std::vector<int> switches;
    std::set<uint8_t> cleared;
    bool deleted;
    int64_t endsOn;
  };
  const Case cases[] = {
      {"during the visit of Profile 3", 1, 3, {0, 2, 2, 3, 1}, {0, 2, 3}, true, 1},
      {"right after the switch back", 3, 2, {0, 2, 3, 1}, {0, 2, 3}, false, 2},
  };
  // A window tall enough to show the macro page's buttons.
  root->resize(1400, 1030);
  ASSERT_TRUE(runUntil([&] { return root->height() == 1030; }, 5s));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProfilesGuard profiles(kb);
    ASSERT_TRUE(sim.putTextRecord(kb, kReportsNames, kReportsSlot, "Boss", 64));
    for (const uint8_t p : {uint8_t{0}, uint8_t{2}, uint8_t{3}}) {
      Bytes r = *sim.profileRecord(kb, p, kProfileKeyCmd, 12);
      r.at(16) = kReportsMacroMode;
      r.at(20) = 1;
      ASSERT_TRUE(sim.putProfileRecord(kb, p, kProfileKeyCmd, 12, r));
    }
    profileKey(1);
    const auto before = everyProfile();
    const Frame frame = openFrame();
    ASSERT_NE(frame.widget(), nullptr);
    ASSERT_TRUE(runUntil([&] { return shownProfile(frame) == 1; }));
    clickTab(frame, PageKind::macro);
    screens::macro::MacroPage* page = nullptr;
    ASSERT_TRUE(runUntil([&] {
      page = qobject_cast<screens::macro::MacroPage*>(frame.pages()->page());
      return page && page->isVisible() && page->logic()->loaded() && page->logic()->macros().size() == 2 &&
             !windowCovered(page);
    }, 20s)) << "the macro page shows both macros";
    auto& logic = *page->logic();
    pointer.click(page->listPanel(), QRectF(page->macroRowRect(1)).center());
    ASSERT_TRUE(runUntil([&] { return logic.selected() && logic.selected()->index == kReportsSlot; }));

    ASSERT_TRUE(sim.delayWriteReplies(kb, kProfileSystemCmd, 0, c.pass, 1, std::chrono::milliseconds(500)));
    const size_t from = sim.requestCount(kb);
    const auto switches = [&] {
      std::vector<int> out;
      for (const auto& r : sim.requests(kb, from)) {
        if (r.cmd == kProfileSystemCmd && r.payload.size() > 5) out.push_back(r.payload[5] & 0x0F);
      }
      return out;
    };
    pointer.click(page->button("delete"));
    ASSERT_TRUE(runUntil([&] { return switches().size() == c.pass + 1; }, 20s)) << "the walk's late switch";
    ASSERT_TRUE(sim.switchProfileOnKeyboard(kb, c.press));
    ASSERT_TRUE(runUntil([&] { return logic.busy() == 0 && !context.profileHeld() && model()->pendingWrites() == 0; }, 30s))
        << "the delete ends";
    sim.clearFaults(kb);
    EXPECT_EQ(switches(), c.switches);
    for (uint8_t p = 0; p < kSimProfiles; ++p) {
      for (const auto& [key, r] : profileRecordsOf(kb, p, kProfileKeyCmd)) {
        Bytes expected = before.at(p).at(kProfileKeyCmd).at(key);
        if (key == 12 && c.cleared.count(p)) {
          expected.at(16) = 0;
          std::fill(expected.begin() + 20, expected.begin() + 24, 0);
        }
        EXPECT_EQ(r, expected) << "profile " << p + 1 << ", key " << int(key);
      }
    }
    EXPECT_EQ(keyboardProfile(), c.endsOn);
    EXPECT_EQ(model()->keyboardProfile(), c.endsOn) << "the model follows the keyboard";
    EXPECT_TRUE(runUntil([&] { return shownProfile(frame) == c.endsOn && context.activeProfile.value() == c.endsOn; }))
        << "the frame and the pages are on the keyboard's profile";
    expectBackupOf(frame, c.endsOn, profileRecordsOf(kb, static_cast<uint8_t>(c.endsOn), kProfileKeyCmd));
    if (c.deleted) {
      EXPECT_EQ(logic.macros().size(), 1u);
      EXPECT_TRUE(logic.failure().empty()) << logic.failure();
    } else {
      EXPECT_EQ(logic.macros().size(), 2u) << "the macro stays";
      EXPECT_EQ(logic.failure(), "Profile 3: The keyboard did not switch back to your profile and stays on this one.");
    }
    pointer.click(frame.home());
    ASSERT_TRUE(runUntil([&] { return root->navigator()->depth() == 1; })) << "the frame closes";
    model::VeyraDevice::wrapperCache().clear();
    sim.putTextRecord(kb, kReportsNames, kReportsSlot, "", 64);
  }
}

}  // namespace
}  // namespace quillon::testing
