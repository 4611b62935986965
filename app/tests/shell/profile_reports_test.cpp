// The profile the keyboard reports, through both frames over the simulated keyboards. Every status
// report repeats the profile of the keyboard's last profile broadcast (its own profile key), so a
// key press after a switch made here still names the profile before it: the model, the frame and
// the pages stay where the keyboard is until it reports another profile of its own, a doubt ends
// only on such a report or a fresh read, and a system record that names a profile the keyboard
// does not have is no answer. Checked on every profile's records on the keyboard, the model's and
// the frame's profile and the backup the frame saves.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/model_fixture.h"
#include "logic/shell/sixty_frame.h"
#include "logic/shell/tkl_frame.h"
#include "sim_support/profile_records.h"
#include "support/fake_backup_dialogs.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
using model::VeyraDeviceApis;
using shell::SixtyFrame;
using shell::TklFrame;

constexpr uint8_t kReportKey = 3;
constexpr size_t kMainValueAt = 20;  // in a key record: the main layer's first value byte
constexpr uint8_t kEdited = 0x2C;

using EveryProfile = std::map<uint8_t, std::map<uint8_t, Bytes>>;

EveryProfile keysOfEveryProfile(size_t kb) {
  EveryProfile out;
  for (uint8_t p = 0; p < kSimProfiles; ++p) out[p] = profileRecordsOf(kb, p, kProfileKeyCmd);
  return out;
}

int64_t keyboardProfile(size_t kb) {
  const auto system = SimLibrary::get().record(kb, kProfileSystemCmd, 0);
  return system && system->size() > 5 ? (system->at(5) & 0x0F) : -1;
}

void markEveryProfile(size_t kb) { ASSERT_TRUE(testing::markEveryProfile(kb, kReportKey, 0x60)); }

// The keyboard's profile key, and the library's status record naming the profile it broadcast.
void profileKey(size_t kb, uint8_t profile) { ASSERT_TRUE(pressProfileKey(kb, profile)); }

struct Shown {
  std::optional<int64_t> model;  // the model's (none: in doubt)
  int64_t frame = -1;            // the frame's
  int64_t pages = -1;            // the profile the pages follow
  int64_t keyboard = -1;
  bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* out) {
  *out << "model " << (s.model ? std::to_string(*s.model) : std::string("none")) << ", frame " << s.frame
       << ", pages " << s.pages << ", keyboard " << s.keyboard;
}

// One of the two frames' logic over a model of its keyboard.
class FrameOver {
 public:
  FrameOver(size_t kb, model::AppContext& context) : kb_(kb), context_(context) {
    model_ = freshModel(kb);
    if (kb == kTklKeyboard) {
      tkl_ = std::make_unique<TklFrame>(model_, shell::TklLook::tkl, nullptr, context);
      EXPECT_TRUE(ready(model_, {VeyraDeviceApis::systemInfo}));
    } else {
      shell::SixtyFrameHooks hooks;
      hooks.screensRect = [] { return std::vector<int32_t>{0, 1920, 0, 1080}; };
      hooks.applyKeyLayout = [](int64_t) {};
      sixty_ = std::make_unique<SixtyFrame>(model_, hooks, context);
      awaitValue(sixty_->open());
    }
  }
  const std::shared_ptr<model::VeyraDevice>& model() const { return model_; }

  // What the model, the frame and the pages show, once the reports sent before were taken: a
  // processor-load report sent after them has arrived.
  Shown shownAfterReports() {
    ++marker_;
    EXPECT_TRUE(SimLibrary::get().sendBroadcast(kb_, {0x04, marker_}));
    EXPECT_TRUE(runUntil([&] { return model_->cpuUsage.value() == marker_; }));
    if (sixty_) sixty_->pollOnce();
    Shown s;
    s.model = model_->keyboardProfile();
    s.frame = tkl_ ? tkl_->currentProfile() : sixty_->profile().value().value_or(-1);
    s.pages = context_.activeProfile.value().value_or(-1);
    s.keyboard = keyboardProfile(kb_);
    return s;
  }

  client::Future<std::optional<shell::ProfileSwitchNotice>> startChoosing(int64_t index) {
    return tkl_ ? tkl_->setCurrentProfile(index) : sixty_->switchProfile(index);
  }
  std::optional<shell::ProfileSwitchNotice> choose(int64_t index) { return awaitValue(startChoosing(index), 20s); }

  shell::BackupSave saveBackup(model::SaveDialog& dialog) {
    return tkl_ ? awaitValue(tkl_->saveBackup(dialog, "Profile"), 20s)
                : awaitValue(sixty_->saveBackup(dialog, "Profile"), 20s);
  }

 private:
  size_t kb_;
  model::AppContext& context_;
  std::shared_ptr<model::VeyraDevice> model_;
  std::unique_ptr<TklFrame> tkl_;
  std::unique_ptr<SixtyFrame> sixty_;
  uint8_t marker_ = 90;
};

class ProfileReports : public ::testing::TestWithParam<size_t> {
 protected:
  size_t kb() const { return GetParam(); }
  void SetUp() override {
    context.reset();
    putExtraRecords(kb());
  }

  // The keyboard put on `profile` by its own key and each profile's key 3 marked: each
  // profile's key records then.
  EveryProfile markedOn(uint8_t profile) {
    profileKey(kb(), profile);
    markEveryProfile(kb());
    return keysOfEveryProfile(kb());
  }

  // The user's edit of key 3 as a page makes it: the keyboard's record of the key, its main
  // layer changed, written and saved through the model.
  model::CommitAnswer editKey(const std::shared_ptr<model::VeyraDevice>& m) {
    const auto records = awaitValue(m->profileRecords(model::Freshness::fromKeyboard));
    if (records.keyInfos.size() <= kReportKey || !records.keyInfos[kReportKey]) {
      ADD_FAILURE() << "no key " << int(kReportKey);
      return {};
    }
    auto key = records.keyInfos[kReportKey];
    key->keyData(0)->keyVal(Bytes{kEdited, 0, 0, 0});
    return awaitValue(m->commit({outcomeOf(m->writeKeyInfo(kReportKey, key))}));
  }
  static Bytes edited(Bytes record) {
    record.at(kMainValueAt) = kEdited;
    std::fill(record.begin() + kMainValueAt + 1, record.begin() + kMainValueAt + 4, 0);
    return record;
  }

  // Saves a backup through the frame: the name it suggests and the key records it holds.
  std::pair<std::string, std::map<uint8_t, Bytes>> backupThrough(FrameOver& frame) {
    FakeSaveDialog save;
    save.answer = QDir(dir.path()).filePath(QStringLiteral("reports %1.bak").arg(++backups)).toStdString();
    EXPECT_EQ(frame.saveBackup(save), shell::BackupSave::saved);
    QFile file(QString::fromStdString(*save.answer));
    std::map<uint8_t, Bytes> keys;
    if (!file.open(QIODevice::ReadOnly)) return {save.suggested, keys};
    const QByteArray bytes = file.readAll();
    const auto backup = model::VeyraBak::fromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(backup.has_value());
    if (backup) {
      for (const auto& s : backup->segments) {
        if (s.command() == kProfileKeyCmd) keys[s.index()] = s.data();
      }
    }
    return {save.suggested, keys};
  }

  // Key presses and releases of the keyboard (each report repeats its last profile broadcast),
  // and the last profile broadcast sent again.
  void staleReports(uint8_t lastBroadcast) {
    auto& sim = SimLibrary::get();
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(sim.sendKeyStatus(kb(), Bytes{5}, {}));
      ASSERT_TRUE(sim.sendKeyStatus(kb(), {}, Bytes{5}));
    }
    ASSERT_TRUE(sim.sendBroadcast(kb(), {0x05, lastBroadcast}));
  }

  model::AppContext context;
  QTemporaryDir dir;
  int backups = 0;
};

INSTANTIATE_TEST_SUITE_P(BothFrames, ProfileReports, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const auto& info) { return info.param == kTklKeyboard ? "Tkl" : "Sixty"; });

// The keyboard was put on Profile 2 by its own key; the user takes Profile 3 in the frame; key
// presses (and the old broadcast again) name Profile 2 still: nothing moves. The edit and the
// backup are Profile 3's. The keyboard's own key is followed again, to any profile.
TEST_P(ProfileReports, AReportThatNamesNothingNewSinceASwitchMovesNothingBack) {
  ProfilesGuard profiles(kb());
  const auto before = markedOn(1);
  FrameOver frame(kb(), context);
  ASSERT_EQ(frame.shownAfterReports(), (Shown{1, 1, 1, 1}));

  EXPECT_EQ(frame.choose(2), std::nullopt) << "the switch went through";
  staleReports(1);
  EXPECT_EQ(frame.shownAfterReports(), (Shown{2, 2, 2, 2})) << "a stale report moves nothing back";

  const auto committed = editKey(frame.model());
  EXPECT_TRUE(committed.saved()) << committed.failure;
  auto expected = before;
  expected[2][kReportKey] = edited(expected[2][kReportKey]);
  EXPECT_EQ(keysOfEveryProfile(kb()), expected) << "the edit lands in Profile 3 alone";
  const auto [name, keys] = backupThrough(frame);
  EXPECT_EQ(name, "Profile 3.bak");
  EXPECT_EQ(keys, expected[2]) << "the backup holds Profile 3";

  // The keyboard's own key: to Profile 4, then back to Profile 2 (the profile its reports named
  // before, news after Profile 4).
  profileKey(kb(), 3);
  EXPECT_EQ(frame.shownAfterReports(), (Shown{3, 3, 3, 3}));
  profileKey(kb(), 1);
  staleReports(1);
  EXPECT_EQ(frame.shownAfterReports(), (Shown{1, 1, 1, 1}));
  const auto [back, backKeys] = backupThrough(frame);
  EXPECT_EQ(back, "Profile 2.bak");
  EXPECT_EQ(backKeys, expected[1]);
  EXPECT_EQ(keysOfEveryProfile(kb()), expected) << "nothing else was written";
}

// A model made after the keyboard's broadcast (the frame opened again after a switch made in an
// earlier one) takes the library's record for what it is: an old broadcast, not news.
TEST_P(ProfileReports, AFrameOpenedAfterASwitchIsNotMovedByTheOldBroadcast) {
  ProfilesGuard profiles(kb());
  profileKey(kb(), 1);
  {
    FrameOver first(kb(), context);
    EXPECT_EQ(first.choose(3), std::nullopt);
  }
  FrameOver frame(kb(), context);
  staleReports(1);
  EXPECT_EQ(frame.shownAfterReports(), (Shown{3, 3, 3, 3}));
}

// After a switch whose answer and re-read were both lost the profile is in doubt: reports that
// name nothing new leave it so (no edit, no backup); a report of another profile ends it there,
// and so does a fresh read.
TEST_P(ProfileReports, ADoubtEndsOnlyOnAReportOfAnotherProfileOrAFreshRead) {
  auto& sim = SimLibrary::get();
  ProfilesGuard profiles(kb());
  const auto before = markedOn(0);
  FrameOver frame(kb(), context);
  ASSERT_EQ(frame.shownAfterReports(), (Shown{0, 0, 0, 0}));

  struct Case {
    const char* what;
    std::function<void()> end;  // what ends the doubt
    uint8_t endsOn;
  };
  const std::vector<Case> cases = {
      {"a profile key", [&] { profileKey(kb(), 2); }, 2},
      {"a fresh read", [&] { ASSERT_TRUE(awaitValue(frame.model()->freshSystemInfo())); }, 1},
  };
  auto expected = before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown was = frame.shownAfterReports();
    // The system record the switch is made of (a model without its system part reads it first).
    ASSERT_TRUE(awaitValue(frame.model()->freshSystemInfo()));
    ASSERT_TRUE(sim.setFaults(kb(), kProfileSystemCmd, 0, 0, -1));  // the switch's answer and every read
    const auto notice = frame.choose(1);
    sim.clearFaults(kb());
    ASSERT_TRUE(frame.model()->profileInDoubt());
    EXPECT_EQ(notice, (shell::ProfileSwitchNotice{l10n::TextKey::profileUnknown, std::nullopt}));
    ASSERT_EQ(keyboardProfile(kb()), 1) << "the keyboard did switch";
    staleReports(static_cast<uint8_t>(*was.model));
    const Shown inDoubt = frame.shownAfterReports();
    EXPECT_TRUE(frame.model()->profileInDoubt()) << "a report that names nothing new ends no doubt";
    EXPECT_EQ(inDoubt.model, std::nullopt);
    EXPECT_EQ(inDoubt.frame, was.frame) << "the frame shows no profile it does not know";
    const size_t from = sim.requestCount(kb());
    const auto refused = editKey(frame.model());
    EXPECT_EQ(refused.failure.rfind(model::VeyraDevice::kProfileUnknown, 0), 0u) << refused.failure;
    FakeSaveDialog save;
    save.answer = "unused.bak";
    EXPECT_EQ(frame.saveBackup(save), shell::BackupSave::profileUnknown);
    EXPECT_TRUE(save.suggested.empty());
    for (const auto& [cmd, index] : writesSince(kb(), from)) {
      ADD_FAILURE() << "written in doubt: " << cmd << " " << index;
    }
    EXPECT_EQ(keysOfEveryProfile(kb()), expected);

    c.end();
    EXPECT_EQ(frame.shownAfterReports(), (Shown{c.endsOn, c.endsOn, c.endsOn, c.endsOn}));
    EXPECT_FALSE(frame.model()->profileInDoubt());
    const auto committed = editKey(frame.model());
    EXPECT_TRUE(committed.saved()) << committed.failure;
    expected[c.endsOn][kReportKey] = edited(expected[c.endsOn][kReportKey]);
    EXPECT_EQ(keysOfEveryProfile(kb()), expected);
    const auto [name, keys] = backupThrough(frame);
    EXPECT_EQ(name, "Profile " + std::to_string(c.endsOn + 1) + ".bak");
    EXPECT_EQ(keys, expected[c.endsOn]);
  }
}

// The system record read again after a lost answer names a profile at or past the keyboard's
// count of profiles: no answer, the profile stays in doubt until a record names a profile the
// keyboard has.
TEST_P(ProfileReports, AReReadNamingAProfileTheKeyboardDoesNotHaveIsNoAnswer) {
  auto& sim = SimLibrary::get();
  ProfilesGuard profiles(kb());
  const auto before = markedOn(0);
  FrameOver frame(kb(), context);
  ASSERT_EQ(frame.shownAfterReports(), (Shown{0, 0, 0, 0}));
  const Bytes system = *sim.record(kb(), kProfileSystemCmd, 0);

  for (const uint8_t selection : {uint8_t{10}, uint8_t{kSimProfiles}}) {
    SCOPED_TRACE("selection " + std::to_string(selection));
    // The switch is carried out and its answer lost; while the frame waits for it the record
    // comes to name a profile the keyboard does not have, which the read after the wait finds.
    const size_t from = sim.requestCount(kb());
    ASSERT_TRUE(sim.setWriteFaults(kb(), kProfileSystemCmd, 0, 0, 1, -1));
    auto switching = frame.startChoosing(1);
    // The switch itself, not any write: the 60% frame writes the screen's size when it opens.
    const auto switchWritten = [&] {
      return std::ranges::count(writesSince(kb(), from), std::pair<int, int>{kProfileSystemCmd, 0}) > 0;
    };
    ASSERT_TRUE(runUntil(switchWritten)) << "the switch is written";
    Bytes beyond = system;
    beyond.at(5) = static_cast<uint8_t>((beyond.at(5) & 0xF0) | selection);
    ASSERT_TRUE(sim.putRecord(kb(), kProfileSystemCmd, 0, beyond));
    EXPECT_EQ(awaitValue(switching, 20s), (shell::ProfileSwitchNotice{l10n::TextKey::profileUnknown, std::nullopt}));
    sim.clearFaults(kb());
    EXPECT_TRUE(frame.model()->profileInDoubt()) << "the model is on no profile " << int(selection);
    const Shown inDoubt = frame.shownAfterReports();
    EXPECT_EQ(inDoubt.model, std::nullopt);
    EXPECT_EQ(inDoubt.frame, 0) << "the frame shows no profile the keyboard does not have";
    EXPECT_EQ(inDoubt.pages, 0);
    const auto refused = editKey(frame.model());
    EXPECT_EQ(refused.failure.rfind(model::VeyraDevice::kProfileUnknown, 0), 0u) << refused.failure;
    FakeSaveDialog save;
    save.answer = "unused.bak";
    EXPECT_EQ(frame.saveBackup(save), shell::BackupSave::profileUnknown);
    EXPECT_EQ(keysOfEveryProfile(kb()), before);
    // A record that names a profile of the keyboard's: the doubt ends there.
    ASSERT_TRUE(sim.putRecord(kb(), kProfileSystemCmd, 0, system));
    ASSERT_TRUE(awaitValue(frame.model()->freshSystemInfo()));
    EXPECT_EQ(frame.shownAfterReports(), (Shown{0, 0, 0, 0}));
    const auto [name, keys] = backupThrough(frame);
    EXPECT_EQ(name, "Profile 1.bak");
    EXPECT_EQ(keys, before.at(0));
  }
}

// A backup asked for while a key's maximum reads 65535 (the keyboard measures it) and its own
// maximum is not known: no file is asked for, and the notice says why.
TEST_P(ProfileReports, ABackupRefusedForAKeyUnderMeasurementSaysSo) {
  auto& sim = SimLibrary::get();
  ProfilesGuard profiles(kb());
  profileKey(kb(), 0);
  FrameOver frame(kb(), context);
  auto record = *sim.profileRecord(kb(), 0, kProfileAnalogCmd, 5);
  record.at(6) = 0xFF;
  record.at(7) = 0xFF;
  ASSERT_TRUE(sim.putProfileRecord(kb(), 0, kProfileAnalogCmd, 5, record));
  FakeSaveDialog save;
  save.answer = QDir(dir.path()).filePath(QStringLiteral("measuring.bak")).toStdString();
  const auto saved = frame.saveBackup(save);
  EXPECT_EQ(saved, shell::BackupSave::keyMeasured);
  EXPECT_TRUE(save.suggested.empty()) << "no file is asked for";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(*save.answer)));
  const auto notice = shell::noticeOf(saved);
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->text, l10n::TextKey::backupNotMadeMeasuring);
  EXPECT_EQ(shell::noticeOf(shell::BackupSave::nothingToSave)->text, l10n::TextKey::backupNotMade);
}

}  // namespace
}  // namespace quillon::testing
