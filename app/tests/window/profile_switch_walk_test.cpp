// The profile controls of both frames when the keyboard does not answer a switch as taken, as a
// user meets it: the answer lost or late (the keyboard did switch) and a refusal (it did not).
// The frame shows the profile the keyboard is on; a switch the keyboard carried out (its answer
// lost or late) says nothing of a failure, a refusal says in a notice that the switch did not go
// through; a backup is saved from the profile the keyboard is on, under that profile's name, and
// a backup menu opens only on the button of that profile. Every profile's records are checked.
#include "support/fake_backup_dialogs.h"
#include "sim_support/profile_records.h"
#include "window/window_walk.h"
#include "ui/controls/styled_button.h"
#include "ui/overlay/confirm_prompt.h"

namespace quillon::testing {
namespace {

using l10n::TextKey;

constexpr uint8_t kSwitchWalkKey = 3;
constexpr size_t kSwitchWalkFnValueAt = 28;  // in a key record: the Fn layer's first value byte
constexpr auto kSwitchWalkLateBy = std::chrono::milliseconds(1500);

class ProfileSwitchWalk : public WindowWalk {
 protected:
  void SetUp() override {
    services.frames.saveDialog = save;
    services.frames.openDialog = open;
    WindowWalk::SetUp();
  }

  // Each profile's key 3 carries a Fn-layer value of its own, so that a backup shows which
  // profile it was made from.
  void markEveryProfile() {
    auto& sim = SimLibrary::get();
    for (uint8_t p = 0; p < kSimProfiles; ++p) {
      auto record = sim.profileRecord(keyboard(), p, kProfileKeyCmd, kSwitchWalkKey);
      ASSERT_TRUE(record.has_value());
      record->at(kSwitchWalkFnValueAt) = static_cast<uint8_t>(0x50 + p);
      ASSERT_TRUE(sim.putProfileRecord(keyboard(), p, kProfileKeyCmd, kSwitchWalkKey, *record));
    }
  }

  std::map<uint8_t, std::map<uint8_t, std::map<uint8_t, Bytes>>> everyProfile() const {
    std::map<uint8_t, std::map<uint8_t, std::map<uint8_t, Bytes>>> out;
    for (uint8_t p = 0; p < kSimProfiles; ++p) {
      for (uint8_t cmd : {kProfileKeyCmd, kProfileAnalogCmd, kProfileLedEffectCmd}) {
        out[p][cmd] = profileRecordsOf(keyboard(), p, cmd);
      }
    }
    return out;
  }

  int64_t keyboardProfile() const {
    const auto system = SimLibrary::get().record(keyboard(), kProfileSystemCmd, 0);
    return system && system->size() > 5 ? (system->at(5) & 0x0F) : -1;
  }

  // The profile the frame shows as the active one (0-based), none while it shows none.
  static std::optional<int64_t> shownProfile(const Frame& frame) {
    if (frame.tkl) {
      auto* field = frame.tkl->profileDropdown()->field();
      if (!field || !field->current()) return std::nullopt;
      return *field->current();
    }
    std::optional<int64_t> shown;
    const auto buttons = frame.sixty->profileButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (buttons[i] && buttons[i]->active()) shown = static_cast<int64_t>(i);
    }
    return shown;
  }

  static ui::ConfirmPrompt* shownNotice(QWidget* window) {
    for (auto* e : ui::OverlayHost::of(window)->entries()) {
      auto* p = qobject_cast<ui::ConfirmPrompt*>(e);
      if (p && p->objectName() == QLatin1String("notice") && p->isVisible()) return p;
    }
    return nullptr;
  }

  // Asks the frame for profile `index` (0-based) through its profile control: the 60% frame's
  // button (its arrow, which also asks for its backup menu, when `menu`), the TKL drop-down's
  // entry.
  void chooseProfile(const Frame& frame, int64_t index, bool menu = false) {
    if (frame.sixty) {
      auto* button = frame.sixty->profileButtons().at(static_cast<size_t>(index));
      pointer.click(button, QPointF(menu ? button->width() - 8 : 40, 20));
      return;
    }
    pickTklProfile(frame, index);
  }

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

  // The backup of the profile the frame shows, through its control (the 60% frame's menu on
  // the active button): the name it is offered under and the key records it holds.
  void expectBackupOf(const Frame& frame, int64_t profile) {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("walk %1.bak").arg(profile));
    save->answer = path.toStdString();
    save->suggested.clear();
    if (frame.sixty) {
      chooseProfile(frame, profile, true);
      ui::controls::TransparentMenu* menu = nullptr;
      ASSERT_TRUE(runUntil([&] {
        return (menu = openMenu(frame.overlayWindow())) != nullptr && menu->unrolled() >= 1.0;
      })) << "the active profile's backup menu opens";
      pointer.click(menu, menu->itemRect(0).center());  // "Save"
    } else {
      pointer.click(frame.tkl->profileDropdown()->saveButton());
    }
    ASSERT_TRUE(runUntil([&] { return QFile::exists(path); }, 20s)) << "the backup is saved";
    EXPECT_EQ(save->suggested, "Profile " + std::to_string(profile + 1) + ".bak");
    QFile file(path);
    ASSERT_TRUE(runUntil([&] { return file.size() > 65; }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto backup = model::VeyraBak::fromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(backup.has_value());
    std::map<uint8_t, Bytes> keys;
    for (const auto& s : backup->segments) {
      if (s.command() == kProfileKeyCmd) keys[s.index()] = s.data();
    }
    EXPECT_EQ(keys, profileRecordsOf(keyboard(), static_cast<uint8_t>(profile), kProfileKeyCmd))
        << "the backup holds profile " << profile + 1;
  }

  std::shared_ptr<FakeSaveDialog> save = std::make_shared<FakeSaveDialog>();
  std::shared_ptr<FakeOpenDialog> open = std::make_shared<FakeOpenDialog>();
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
    chooseProfile(frame, c.to);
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
  chooseProfile(frame, 1, true);  // the 60% frame: Profile 2's arrow, which asks for its menu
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
