// Both frames over the simulated keyboards: opening the 60% frame, profile switches (the
// stored selection changes, no save-all), the status poll and its guard, backup save and
// restore through the frames, and a short system record.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/model_fixture.h"
#include "logic/keys/key_data.h"
#include "logic/shell/sixty_frame.h"
#include "logic/shell/tkl_frame.h"
#include "testing/time_budget.h"
#include "support/fake_backup_dialogs.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
using shell::SixtyFrame;
using shell::TklFrame;

constexpr uint8_t kSystem = 0x02;
constexpr uint8_t kOptions = 0x03;

Bytes readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  return Bytes(all.begin(), all.end());
}

// The profile the keyboard stores in its system record.
int64_t storedSelection(size_t keyboard) {
  auto info = awaitValue(client::VeyraDevice(keyboardId(keyboard)).getSystemInfo());
  if (!info) return -1;
  return info->cfgSelection().value_or(255);
}

// The keyboard's status names `profile` (the broadcast a keyboard sends when it switched).
void broadcastProfile(size_t keyboard, uint8_t profile) {
  ASSERT_TRUE(SimLibrary::get().sendBroadcast(keyboard, {0x05, profile}));
  ASSERT_TRUE(runUntil([&] {
    auto status = client::VeyraDevice(keyboardId(keyboard)).getStatus();
    return status && status->profile() == profile;
  }));
}

class SixtyFrameTest : public ::testing::Test {
 protected:
  // The poll once the frame's model took every report the keyboard sent before: a
  // processor-load report sent after them has arrived.
  void pollAfterReports(SixtyFrame& frame) {
    ++marker;
    ASSERT_TRUE(SimLibrary::get().sendBroadcast(kSixtyKeyboard, {0x04, marker}));
    ASSERT_TRUE(runUntil([&] { return frame.model()->cpuUsage.value() == marker; }));
    frame.pollOnce();
  }
  uint8_t marker = 40;

  void SetUp() override {
    context.reset();
    hooks.screensRect = [] { return std::vector<int32_t>{-1920, 2560, 0, 1440}; };
    hooks.applyKeyLayout = [this](int64_t code) { layoutCodes.push_back(code); };
    hooks.latestVersion = [this](std::shared_ptr<model::VeyraDevice>, int64_t code) {
      askedModelCode = code;
      return client::Future<std::optional<int64_t>>::ready(latest);
    };
    broadcastProfile(kSixtyKeyboard, 0);
  }
  std::unique_ptr<SixtyFrame> openFrame() {
    auto frame = std::make_unique<SixtyFrame>(model::VeyraDevice::create(client::VeyraDevice(sixtyId())), hooks, context);
    awaitValue(frame->open());
    return frame;
  }

  StoreGuard guard{kSixtyKeyboard, {{kSystem, 0}, {kOptions, 0}}};
  model::AppContext context;
  shell::SixtyFrameHooks hooks;
  std::vector<int64_t> layoutCodes;
  std::optional<int64_t> latest;
  int64_t askedModelCode = -1;
};

int64_t keyboardVersion() {
  auto info = awaitValue(client::VeyraDevice(sixtyId()).getDeviceInfo());
  return info ? info->ver().value_or(0) : 0;
}

TEST_F(SixtyFrameTest, OpeningReadsIdentityProfilesAndSendsTheDesktop) {
  latest = keyboardVersion() + 1;
  context.recordMousePosition = true;
  auto frame = openFrame();
  EXPECT_EQ(frame->phase.value(), SixtyFrame::Phase::shown);
  EXPECT_EQ(frame->profileCount(), 4);
  EXPECT_EQ(frame->profile().value(), 0);
  EXPECT_EQ(context.currentModelCode, kSixtyModelCode);
  EXPECT_EQ(layoutCodes, std::vector<int64_t>{kSixtyModelCode});
  EXPECT_EQ(askedModelCode, kSixtyModelCode);
  EXPECT_FALSE(context.recordMousePosition);
  EXPECT_EQ(frame->menuItems().size(), 6u);  // the keyboard lists 28 and 29
  EXPECT_TRUE(frame->polling());
  EXPECT_TRUE(context.hasNewFirmware.value().value_or(false));

  // The desktop's extent reached the keyboard (the write is not awaited by the frame).
  ASSERT_TRUE(runUntil([&] {
    auto options = awaitValue(client::VeyraDevice(sixtyId()).getOptionalBytes());
    return options && options->displayWidthNegative() == 1920 && options->displayWidth() == 2560 &&
           options->displayHeightNegative() == 0 && options->displayHeight() == 1440;
  }));

  frame.reset();  // closing
  EXPECT_FALSE(context.currentModelCode.has_value());
  EXPECT_FALSE(context.hasNewFirmware.value().value_or(true));
}

TEST_F(SixtyFrameTest, TheBellStaysOffForAnOlderOrEqualStoreVersion) {
  const int64_t version = keyboardVersion();
  ASSERT_GT(version, 0);
  for (int64_t store : {version, version - 1}) {
    context.hasNewFirmware.set(true);
    latest = store;
    auto frame = openFrame();
    EXPECT_FALSE(context.hasNewFirmware.value().value_or(true)) << store;
  }
  // Unknown: the flag stays as it was.
  context.hasNewFirmware.set(true);
  latest.reset();
  auto frame = openFrame();
  EXPECT_TRUE(context.hasNewFirmware.value().value_or(false));
}

TEST_F(SixtyFrameTest, ProfileSwitchChangesTheStoredSelectionWithoutSaveAll) {
  auto& sim = SimLibrary::get();
  auto frame = openFrame();
  std::vector<int64_t> seen;
  auto sub = frame->profile().listen([&](const auto& v) { seen.push_back(v.value_or(-1)); }, false);
  const size_t saves = sim.saves(kSixtyKeyboard);

  awaitValue(frame->switchProfile(2));
  EXPECT_EQ(storedSelection(kSixtyKeyboard), 2);
  EXPECT_EQ(frame->profile().value(), 2);
  EXPECT_EQ(seen, std::vector<int64_t>{2});

  // The active profile, or one the keyboard does not have: nothing is written.
  const size_t requests = sim.requestCount(kSixtyKeyboard);
  awaitValue(frame->switchProfile(2));
  awaitValue(frame->switchProfile(4));
  awaitValue(frame->switchProfile(-1));
  EXPECT_EQ(sim.requestCount(kSixtyKeyboard), requests);
  EXPECT_EQ(sim.saves(kSixtyKeyboard), saves);
}

TEST_F(SixtyFrameTest, AProfileTheKeyboardRefusedIsNotShown) {
  auto frame = openFrame();
  SimLibrary::get().setFaults(kSixtyKeyboard, kSystem, 0, 1, 5);
  awaitValue(frame->switchProfile(3));
  EXPECT_EQ(frame->profile().value(), 0);
  // The next switch reads the record again and goes through.
  awaitValue(frame->switchProfile(3));
  EXPECT_EQ(frame->profile().value(), 3);
  EXPECT_EQ(storedSelection(kSixtyKeyboard), 3);
}

// A report naming a profile the keyboard does not have is read by its low four bits, as the
// system record reads it, and followed only when the keyboard has that profile.
TEST_F(SixtyFrameTest, ThePollFollowsNoProfileTheKeyboardDoesNotHave) {
  auto frame = openFrame();
  std::vector<int64_t> seen;
  auto sub = frame->profile().listen([&](const auto& v) { seen.push_back(v.value_or(-1)); }, false);
  for (const uint8_t raw : {uint8_t{255}, uint8_t{4}, uint8_t{16}}) {
    broadcastProfile(kSixtyKeyboard, raw);
    pollAfterReports(*frame);
    EXPECT_EQ(frame->profile().value(), 0) << int(raw);
  }
  EXPECT_TRUE(seen.empty());
  broadcastProfile(kSixtyKeyboard, 0x12);  // profile 3 in the low four bits
  pollAfterReports(*frame);
  EXPECT_EQ(frame->profile().value(), 2);
  broadcastProfile(kSixtyKeyboard, 0);
}

// A switch the keyboard did not answer as taken: the frame shows the profile the keyboard names
// when its record is read again and answers a notice that names it; when that read fails too the
// notice says the profile is not known and no backup is saved or restored until it is.
TEST_F(SixtyFrameTest, ASwitchNotAnsweredAsTakenShowsTheKeyboardsProfileAndSaysSo) {
  auto& sim = SimLibrary::get();
  auto frame = openFrame();
  using Notice = shell::ProfileSwitchNotice;
  using l10n::TextKey;

  ASSERT_TRUE(sim.setWriteFaults(kSixtyKeyboard, kSystem, 0, 0, 1, -1));  // the answer lost
  EXPECT_EQ(awaitValue(frame->switchProfile(2), 20s), std::nullopt) << "the keyboard did switch: nothing failed";
  EXPECT_EQ(frame->profile().value(), 2);
  EXPECT_TRUE(frame->backupOpen(2));
  EXPECT_FALSE(frame->backupOpen(1));

  ASSERT_TRUE(sim.setWriteFaults(kSixtyKeyboard, kSystem, 0, 0, 1, 5));  // refused
  EXPECT_EQ(awaitValue(frame->switchProfile(1)), (Notice{TextKey::profileSwitchFailed, 2}));
  EXPECT_EQ(frame->profile().value(), 2);
  EXPECT_FALSE(frame->backupOpen(1)) << "no menu of the profile the keyboard did not take";

  ASSERT_TRUE(sim.setFaults(kSixtyKeyboard, kSystem, 0, 0, -1));  // nothing about the profile comes
  EXPECT_EQ(awaitValue(frame->switchProfile(3), 30s), (Notice{TextKey::profileUnknown, std::nullopt}));
  sim.clearFaults(kSixtyKeyboard);
  EXPECT_FALSE(frame->backupOpen(frame->profile().value().value_or(0)));
  FakeSaveDialog save;
  save.answer = "unused.bak";
  FakeOpenDialog open;
  EXPECT_EQ(awaitValue(frame->saveBackup(save, "Profile")), shell::BackupSave::profileUnknown);
  EXPECT_EQ(awaitValue(frame->restoreBackup(open)).kind, shell::BackupRestore::Kind::profileUnknown);
  EXPECT_TRUE(save.suggested.empty() && open.extension.empty()) << "no file is asked for";

  // Choosing a profile again, the one shown too, goes through.
  const int64_t shown = frame->profile().value().value_or(0);
  EXPECT_EQ(awaitValue(frame->switchProfile(shown)), std::nullopt);
  EXPECT_EQ(storedSelection(kSixtyKeyboard), shown);
  EXPECT_FALSE(frame->model()->profileInDoubt());
  EXPECT_TRUE(frame->backupOpen(shown));
}

TEST_F(SixtyFrameTest, ThePollFollowsTheKeyboard) {
  auto frame = openFrame();
  broadcastProfile(kSixtyKeyboard, 1);
  EXPECT_TRUE(runUntil([&] { return frame->profile().value() == 1; }, 2s));
}

TEST_F(SixtyFrameTest, ThePollReadsTheFramesOwnKeyboard) {
  auto frame = openFrame();
  broadcastProfile(kTklKeyboard, 3);  // another keyboard switches: not this frame's
  pollAfterReports(*frame);
  EXPECT_EQ(frame->profile().value(), 0);
  broadcastProfile(kSixtyKeyboard, 2);
  pollAfterReports(*frame);
  EXPECT_EQ(frame->profile().value(), 2);
  broadcastProfile(kTklKeyboard, 0);
}

// After a switch made here the keyboard's status still names the profile of its last
// broadcast: not followed, however long it stays. A broadcast of another profile is the
// keyboard's own switch, right after the local one too.
TEST_F(SixtyFrameTest, ThePollDoesNotSwitchBackAfterALocalSwitch) {
  auto frame = openFrame();
  pollAfterReports(*frame);  // the keyboard's status names profile 0
  awaitValue(frame->switchProfile(2));
  ASSERT_EQ(frame->profile().value(), 2);
  ASSERT_TRUE(SimLibrary::get().sendKeyStatus(kSixtyKeyboard, Bytes{5}, Bytes{5}));
  broadcastProfile(kSixtyKeyboard, 0);  // the last broadcast again
  pollAfterReports(*frame);
  EXPECT_EQ(frame->profile().value(), 2);

  awaitValue(frame->switchProfile(3));
  broadcastProfile(kSixtyKeyboard, 1);
  EXPECT_TRUE(runUntil([&] {
    frame->pollOnce();
    return frame->profile().value() == 1;
  })) << "the keyboard's own switch is followed";
}

// The backup dialogs start with the suggested name and list files of its type.
TEST(FileDialogRequest, TheSuggestedNameIsTheFileAndItsExtensionTheFilter) {
  struct Case {
    std::string suggested;
    shell::FileDialogRequest expected;
  };
  const std::vector<Case> cases = {
      {"Profile 2.bak", {"Save File:", "*.bak", "Profile 2.bak"}},
      {"Profile 1.tar.bak", {"Save File:", "*.bak", "Profile 1.tar.bak"}},
      {"Profile", {"Save File:", "", "Profile"}},        // no type: every file
      {".bak", {"Save File:", "", ".bak"}},              // a hidden name, no type
      {"Profile.", {"Save File:", "", "Profile."}},
      {"dir.d/Profile", {"Save File:", "", "dir.d/Profile"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::saveDialogRequest("Save File:", c.suggested), c.expected) << c.suggested;
  }
  EXPECT_EQ(shell::openDialogRequest("bak"), (shell::FileDialogRequest{"", "*.bak", ""}));
  EXPECT_EQ(shell::openDialogRequest(""), (shell::FileDialogRequest{"", "", ""}));
}

// What the window tells of each backup outcome: nothing for one that went through whole or was
// cancelled, else the title, the text and the lines of the outcome's reason (and how many places
// without a key kept the keyboard's record).
TEST(BackupNotice, EachOutcomeThatDidNotGoThroughIsTold) {
  using l10n::TextKey;
  using Kind = shell::BackupRestore::Kind;
  using Why = model::RestoreReason::Kind;
  using Notice = std::optional<shell::BackupNotice>;
  using Line = shell::NoticeLine;
  EXPECT_EQ(shell::noticeOf(shell::BackupSave::saved), Notice());
  EXPECT_EQ(shell::noticeOf(shell::BackupSave::cancelled), Notice());
  EXPECT_EQ(shell::noticeOf(shell::BackupSave::nothingToSave),
            Notice({TextKey::save, TextKey::backupNotMade, {}}));
  EXPECT_EQ(shell::noticeOf(shell::BackupSave::notSaved),
            Notice({TextKey::save, TextKey::backupNotWritten, {}}));
  const auto restore = [](Kind kind, size_t failed, bool saved, model::RestoreReason reason,
                          model::PlainFileRead::Failure fileFailure = model::PlainFileRead::Failure::none,
                          model::RestoreRefusal refusal = model::RestoreRefusal::notFitting) {
    shell::BackupRestore r;
    r.kind = kind;
    r.result.refused = kind == Kind::refused;
    r.result.refusal = refusal;
    r.result.failed = failed;
    r.result.saved = saved;
    r.result.reason = reason;
    r.fileFailure = fileFailure;
    return r;
  };
  // Places without a key that kept the keyboard's record.
  const auto keeping = [](shell::BackupRestore r, size_t kept) {
    r.result.kept = kept;
    return r;
  };
  struct Case {
    shell::BackupRestore restore;
    Notice notice;
  };
  const std::vector<Case> cases = {
      {restore(Kind::cancelled, 0, false, {}), Notice()},
      {keeping(restore(Kind::restored, 0, true, {}), 2),
       Notice({TextKey::openFile, TextKey::backupKeptNoKey, {Line{TextKey::backupKeptPlaces, "2", {}}}})},
      {keeping(restore(Kind::restored, 2, false, {.kind = Why::notWritten, .count = 2, .expected = 175}), 1),
       Notice({TextKey::openFile,
               TextKey::backupIncomplete,
               {Line{TextKey::backupUnwritten, "2", {}}, Line{TextKey::backupToWrite, "175", {}},
                Line{TextKey::backupKeptPlaces, "1", {}}}})},
      {restore(Kind::restored, 0, true, {}), Notice()},
      {restore(Kind::fileNotRead, 0, false, {}, model::PlainFileRead::Failure::notFound),
       Notice({TextKey::openFile, TextKey::backupUnreadable, {Line{TextKey::backupFileMissing, {}, {}}}})},
      {restore(Kind::fileNotRead, 0, false, {}, model::PlainFileRead::Failure::other),
       Notice({TextKey::openFile, TextKey::backupUnreadable, {}})},
      {restore(Kind::unreadable, 0, false, {}), Notice({TextKey::openFile, TextKey::backupBroken, {}})},
      {restore(Kind::refused, 0, false, {Why::otherProduct}),
       Notice({TextKey::openFile, TextKey::backupRefused, {Line{TextKey::backupOtherModel, {}, {}}}})},
      {restore(Kind::refused, 0, false, {.kind = Why::noKey, .command = 0x10, .record = 0}, {},
               model::RestoreRefusal::noKey),
       Notice({TextKey::openFile,
               TextKey::backupNoKey,
               {Line{TextKey::backupPart, {}, TextKey::backupPartKeys}, Line{TextKey::backupRecordNumber, "0", {}}}})},
      {restore(Kind::refused, 0, false, {.kind = Why::listUnread, .command = 0x10}, {},
               model::RestoreRefusal::keyboardUnread),
       Notice({TextKey::openFile,
               TextKey::backupKeyboardUnread,
               {Line{TextKey::backupListUnread, {}, {}}, Line{TextKey::backupPart, {}, TextKey::backupPartKeys}}})},
      {restore(Kind::restored, 2, false, {.kind = Why::notWritten, .count = 2, .expected = 177}),
       Notice({TextKey::openFile,
               TextKey::backupIncomplete,
               {Line{TextKey::backupUnwritten, "2", {}}, Line{TextKey::backupToWrite, "177", {}}}})},
      {restore(Kind::restored, 0, false, {Why::notSaved}),
       Notice({TextKey::openFile, TextKey::backupIncomplete, {Line{TextKey::backupNotSavedReason, {}, {}}}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::noticeOf(c.restore), c.notice) << c.restore.result.message << c.restore.failure;
  }
}

// A picked file is read whole up to the largest backup; a larger one, or one that is not
// there, is not read and says why.
TEST(BackupFile, IsReadUpToTheLargestBackup) {
  QTemporaryDir dir;
  const auto write = [&](const char* name, size_t size) {
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(static_cast<qsizetype>(size), '\x01'));
    return path.toStdString();
  };
  const auto largest = awaitValue(shell::readBackupFile(write("largest.bak", shell::kMaxBackupBytes)));
  ASSERT_TRUE(largest.bytes.has_value()) << largest.failure;
  EXPECT_EQ(largest.bytes->size(), shell::kMaxBackupBytes);
  const auto larger = awaitValue(shell::readBackupFile(write("larger.bak", shell::kMaxBackupBytes + 1)));
  EXPECT_FALSE(larger.bytes.has_value());
  EXPECT_FALSE(larger.failure.empty());
  EXPECT_EQ(larger.why, model::PlainFileRead::Failure::tooLarge);
  const auto absent = awaitValue(shell::readBackupFile(QDir(dir.path()).filePath("absent.bak").toStdString()));
  EXPECT_FALSE(absent.bytes.has_value());
  EXPECT_FALSE(absent.failure.empty());
  EXPECT_EQ(absent.why, model::PlainFileRead::Failure::notFound);
  const auto folder = awaitValue(shell::readBackupFile(dir.path().toStdString()));
  EXPECT_FALSE(folder.bytes.has_value()) << "a folder is no file";
  EXPECT_EQ(folder.why, model::PlainFileRead::Failure::notAFile);
}

TEST_F(SixtyFrameTest, AShortSystemRecordIsNoSystemInformation) {
  SimLibrary::get().putRecord(kSixtyKeyboard, kSystem, 0, {1});
  auto frame = openFrame();
  EXPECT_EQ(frame->phase.value(), SixtyFrame::Phase::failed);
  EXPECT_EQ(frame->error(), "Failed to get system info");
  EXPECT_FALSE(frame->polling());
}

TEST_F(SixtyFrameTest, BackupSaveAndRestoreThroughTheMenu) {
  auto& sim = SimLibrary::get();
  StoreGuard keys(kSixtyKeyboard, {{0x10, 0}, {0x26, 0}});
  auto frame = openFrame();
  QTemporaryDir dir;
  FakeSaveDialog save;
  save.answer = QDir(dir.path()).filePath("backup.bak").toStdString();
  EXPECT_EQ(awaitValue(frame->saveBackup(save, "Profile")), shell::BackupSave::saved);
  EXPECT_EQ(save.suggested, "Profile 1.bak");
  const Bytes file = readFile(QString::fromStdString(*save.answer));
  ASSERT_TRUE(model::VeyraBak::fromBytes(file).has_value());

  // Change a key, then restore: the key comes back and the page reloads.
  const auto key0 = *sim.record(kSixtyKeyboard, 0x10, 0);
  Bytes changed = key0;
  changed[20] ^= 0x01;
  sim.putRecord(kSixtyKeyboard, 0x10, 0, changed);
  int reloads = 0;
  auto sub = frame->profile().listen([&](const auto&) { ++reloads; }, false);
  FakeOpenDialog open;
  open.contents = file;
  const auto restored = awaitValue(frame->restoreBackup(open), 30s);
  EXPECT_EQ(open.extension, "bak");
  EXPECT_EQ(restored.kind, shell::BackupRestore::Kind::restored);
  EXPECT_EQ(*sim.record(kSixtyKeyboard, 0x10, 0), key0);
  EXPECT_EQ(reloads, 1);

  // Cancelled, not a backup, a file of another keyboard: nothing is written, no reload.
  const size_t requests = sim.requestCount(kSixtyKeyboard);
  open.contents.reset();
  EXPECT_EQ(awaitValue(frame->restoreBackup(open)).kind, shell::BackupRestore::Kind::cancelled);
  open.contents = Bytes{1, 2, 3};
  EXPECT_EQ(awaitValue(frame->restoreBackup(open)).kind, shell::BackupRestore::Kind::unreadable);
  Bytes other = file;
  other[model::kBackupHeaderSize] ^= 0x55;  // the product byte
  open.contents = other;
  EXPECT_EQ(awaitValue(frame->restoreBackup(open)).kind, shell::BackupRestore::Kind::refused);
  EXPECT_EQ(reloads, 1);
  for (const auto& r : sim.requests(kSixtyKeyboard, requests)) EXPECT_NE(r.cmd, 0x10);
}

// A file of millions of tiny records, refused or restored: the event loop keeps turning while
// it is read, checked and let go (the longest gap between two turns of a 0 ms timer).
TEST_F(SixtyFrameTest, AHugeBackupOfTinyRecordsDoesNotHoldTheWindow) {
  auto& sim = SimLibrary::get();
  StoreGuard keys(kSixtyKeyboard, {{0x10, 0}, {0x26, 0}});
  auto frame = openFrame();
  QTemporaryDir dir;
  FakeSaveDialog save;
  save.answer = QDir(dir.path()).filePath("backup.bak").toStdString();
  ASSERT_EQ(awaitValue(frame->saveBackup(save, "Profile")), shell::BackupSave::saved);
  const Bytes good = readFile(QString::fromStdString(*save.answer));
  const Bytes header(good.begin(), good.begin() + model::kBackupHeaderSize + 1);
  // As many empty records as the largest file read holds: key records (another model's) or a
  // command a backup skips.
  const auto tinyCount = [](const Bytes& file) { return (shell::kMaxBackupBytes - file.size()) / 6; };
  const auto tiny = [&tinyCount](Bytes file, uint8_t command) {
    const size_t count = tinyCount(file);
    file.reserve(file.size() + count * 6);
    for (size_t i = 0; i < count; ++i) file.insert(file.end(), {command, uint8_t(i), 0, 0, 0, 0});
    return file;
  };
  struct Case {
    const char* what;
    Bytes file;
    shell::BackupRestore::Kind kind;
  };
  const std::vector<Case> cases = {
      {"refused", tiny(header, 0x10), shell::BackupRestore::Kind::refused},
      {"restored", tiny(good, 0x55), shell::BackupRestore::Kind::restored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t saves = sim.saves(kSixtyKeyboard);
    FakeOpenDialog open;
    open.contents = c.file;
    QTimer tick;
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const auto tickAt = std::chrono::steady_clock::now();
      longest = std::max(longest, tickAt - last);
      last = tickAt;
    });
    tick.start(0);
    auto restoring = frame->restoreBackup(open);
    open.contents.reset();
    ASSERT_TRUE(runUntil([&] { return restoring.isReady(); }, 120s));
    // Whatever held the loop up to here counts too.
    longest = std::max(longest, std::chrono::steady_clock::now() - last);
    tick.stop();
    const auto outcome = restoring.get();
    EXPECT_EQ(outcome.kind, c.kind) << outcome.result.message;
    std::printf("[ figure ] %s: longest event-loop gap %lld ms\n", c.what,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    // Reading or checking the file on the event loop holds it for seconds; a second leaves
    // room for a machine busy with other work.
    EXPECT_LT(longest, test::budget(std::chrono::milliseconds(1000))) << "the window waited for the file";
    if (c.kind == shell::BackupRestore::Kind::refused) {
      EXPECT_EQ(sim.saves(kSixtyKeyboard), saves);
    } else {
      EXPECT_EQ(outcome.result.skipped, tinyCount(good));
      EXPECT_TRUE(outcome.result.saved);
    }
  }
}

// --- TKL frame ---

class TklFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context.reset();
    putExtraRecords(kTklKeyboard);
    model = freshModel(kTklKeyboard);
  }
  StoreGuard guard{kTklKeyboard, {{kSystem, 0}, {0x10, 0}, {0x26, 0}}};
  model::AppContext context;
  std::shared_ptr<model::VeyraDevice> model;
};

TEST_F(TklFrameTest, OpeningSetsTheLookAndStartsTheFirmwareCheck) {
  int checks = 0;
  TklFrame frame(model, shell::TklLook::tavrin, [&](auto m) { checks += m == model ? 1 : 0; },
                 context);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(frame.theme.value()->look, shell::TklLook::tavrin);
  EXPECT_EQ(shell::tklThemeInstance(), *frame.theme.value());

  const auto dark = frame.pressThemeButton(false);
  EXPECT_EQ(dark, (shell::TklTheme{shell::TklLook::tavrin, shell::Brightness::dark}));
  const auto standard = frame.pressThemeButton(true);
  EXPECT_EQ(standard, (shell::TklTheme{shell::TklLook::tkl, shell::Brightness::dark}));
  EXPECT_EQ(shell::tklThemeInstance(), standard);
  EXPECT_EQ(*frame.theme.value(), standard);
}

TEST_F(TklFrameTest, OpeningAppliesItsOwnLayoutAfterAnotherKeyboards) {
  // An ISO keyboard's frame was open before: its captions and palette keys are in the context.
  keys::setKeyNameByLauyout(26, context);
  const uint32_t sharp = *keys::keyEntry(keys::KeyCode::noneUSSharp).entryId();
  const uint32_t backSlash = *keys::keyEntry(keys::KeyCode::backSlash).entryId();
  ASSERT_FALSE(context.hiddenKeys.contains(sharp));
  ASSERT_EQ(context.captionOverrides[backSlash], "# ~");

  // The welcome page reads the device information before it opens a frame.
  ASSERT_TRUE(ready(model, {model::VeyraDeviceApis::deviceInfo}));
  ASSERT_EQ(model->modelCode(), kTklModelCode);  // an ANSI board
  TklFrame frame(model, shell::TklLook::tkl, {}, context);
  EXPECT_TRUE(context.hiddenKeys.contains(sharp));
  EXPECT_EQ(context.captionOverrides[backSlash], "\\ |");
}

TEST_F(TklFrameTest, WindowChecksShowTheTipOnceAndAreCoalesced) {
  TklFrame frame(model, shell::TklLook::tkl, {}, context);
  EXPECT_EQ(frame.windowSizeCheck(1279, 653, 1), TklFrame::TipAction::show);
  EXPECT_EQ(frame.windowSizeCheck(1000, 600, 1), TklFrame::TipAction::none);  // not stacked
  EXPECT_EQ(frame.windowSizeCheck(2560, 1306, 2), TklFrame::TipAction::remove);
  EXPECT_EQ(frame.windowSizeCheck(2560, 1306, 2), TklFrame::TipAction::none);
  frame.measuredScale(960, 490);
  EXPECT_DOUBLE_EQ(context.windowScale, 0.5);

  EXPECT_TRUE(frame.metricsChanged());
  EXPECT_FALSE(frame.metricsChanged());
  EXPECT_TRUE(frame.takePendingCheck());
  EXPECT_FALSE(frame.takePendingCheck());
  EXPECT_TRUE(frame.metricsChanged());
}

TEST_F(TklFrameTest, ProfileSwitchWritesTheSelectionAndClearsTheProfileParts) {
  auto& sim = SimLibrary::get();
  TklFrame frame(model, shell::TklLook::tkl, {}, context);
  EXPECT_EQ(frame.profileState(), TklFrame::ProfileState::loading);  // asks for it
  ASSERT_TRUE(runUntil([&] { return frame.profileState() == TklFrame::ProfileState::ready; }));
  EXPECT_EQ(frame.profileCount(), 4);
  ASSERT_TRUE(ready(model, {model::VeyraDeviceApis::keyInfos}));
  ASSERT_FALSE(model->keyInfos.empty());
  const size_t saves = sim.saves(kTklKeyboard);

  awaitValue(frame.setCurrentProfile(1));
  EXPECT_EQ(storedSelection(kTklKeyboard), 1);
  EXPECT_EQ(frame.currentProfile(), 1);
  EXPECT_TRUE(model->keyInfos.empty());  // the pages read the new profile
  EXPECT_EQ(sim.saves(kTklKeyboard), saves);

  const size_t requests = sim.requestCount(kTklKeyboard);
  awaitValue(frame.setCurrentProfile(1));
  awaitValue(frame.setCurrentProfile(4));
  EXPECT_EQ(sim.requestCount(kTklKeyboard), requests);
}

// A switch whose answer is lost: the selection, and the pages with it, take the profile the
// keyboard names when read again; the keyboard carried the switch out, so nothing failed.
TEST_F(TklFrameTest, ASwitchWhoseAnswerIsLostShowsTheProfileTheKeyboardIsOn) {
  TklFrame frame(model, shell::TklLook::tkl, {}, context);
  ASSERT_TRUE(ready(model, {model::VeyraDeviceApis::systemInfo, model::VeyraDeviceApis::keyInfos}));
  ASSERT_TRUE(SimLibrary::get().setWriteFaults(kTklKeyboard, kSystem, 0, 0, 1, -1));
  EXPECT_EQ(awaitValue(frame.setCurrentProfile(2), 20s), std::nullopt);
  EXPECT_EQ(storedSelection(kTklKeyboard), 2);
  EXPECT_EQ(frame.currentProfile(), 2);
  EXPECT_EQ(context.activeProfile.value(), 2);
  EXPECT_TRUE(model->keyInfos.empty()) << "the profile before's keys are dropped";
  QTemporaryDir dir;
  FakeSaveDialog save;
  save.answer = QDir(dir.path()).filePath(QStringLiteral("p.bak")).toStdString();
  EXPECT_EQ(awaitValue(frame.saveBackup(save, "Profile"), 20s), shell::BackupSave::saved);
  EXPECT_EQ(save.suggested, "Profile 3.bak");
}

TEST_F(TklFrameTest, AProfileTheKeyboardRefusedIsNotShown) {
  TklFrame frame(model, shell::TklLook::tkl, {}, context);
  ASSERT_TRUE(ready(model, {model::VeyraDeviceApis::systemInfo, model::VeyraDeviceApis::keyInfos}));
  std::vector<int64_t> shown;
  auto sub = model->systemInfo.cfgSelectionData.listen(
      [&](const auto& v) { shown.push_back(v.value_or(-1)); }, false);
  SimLibrary::get().setFaults(kTklKeyboard, kSystem, 0, 1, 5);
  awaitValue(frame.setCurrentProfile(2));
  EXPECT_EQ(frame.currentProfile(), 0);
  EXPECT_TRUE(shown.empty()) << "the refused profile was never shown";
  EXPECT_FALSE(model->keyInfos.empty()) << "the profile parts stay";

  awaitValue(frame.setCurrentProfile(2));
  EXPECT_EQ(frame.currentProfile(), 2);
  EXPECT_EQ(shown, std::vector<int64_t>{2});
  EXPECT_EQ(storedSelection(kTklKeyboard), 2);
}

// The pages follow the context's active profile in both frames: the TKL frame sets it from
// the model's selection, so only to a profile that the keyboard took.
TEST_F(TklFrameTest, ThePagesProfileIsSetOnlyToWhatTheKeyboardTook) {
  TklFrame frame(model, shell::TklLook::tkl, {}, context);
  ASSERT_TRUE(ready(model, {model::VeyraDeviceApis::systemInfo}));
  EXPECT_EQ(context.activeProfile.value(), 0);
  std::vector<int64_t> told;
  auto sub = context.activeProfile.listen([&](const auto& v) { told.push_back(v.value_or(-1)); }, false);

  SimLibrary::get().setFaults(kTklKeyboard, kSystem, 0, 1, 5);
  awaitValue(frame.setCurrentProfile(2));
  EXPECT_TRUE(told.empty()) << "a refused switch tells the pages nothing";

  awaitValue(frame.setCurrentProfile(2));
  EXPECT_EQ(told, std::vector<int64_t>{2});
  EXPECT_EQ(context.activeProfile.value(), 2);

  // A switch made on the keyboard itself.
  broadcastProfile(kTklKeyboard, 3);
  EXPECT_TRUE(runUntil([&] { return context.activeProfile.value() == 3; }));
}

TEST_F(TklFrameTest, AShortSystemRecordShowsNoSystemInformation) {
  SimLibrary::get().putRecord(kTklKeyboard, kSystem, 0, {1});
  TklFrame frame(model, shell::TklLook::tkl, {}, context);
  frame.profileState();
  EXPECT_TRUE(runUntil([&] { return frame.profileState() != TklFrame::ProfileState::loading; }, 20s));
  EXPECT_EQ(frame.profileState(), TklFrame::ProfileState::noSystemInfo);
  EXPECT_STREQ(TklFrame::kNoSystemInfo, "Failed to get system info");
}

TEST_F(TklFrameTest, BackupSaveAndRestoreThroughTheDropdown) {
  auto& sim = SimLibrary::get();
  TklFrame frame(model, shell::TklLook::tkl, {}, context);
  ASSERT_TRUE(ready(model, {model::VeyraDeviceApis::systemInfo}));
  QTemporaryDir dir;
  FakeSaveDialog save;
  save.answer = QDir(dir.path()).filePath("tkl.bak").toStdString();
  EXPECT_EQ(awaitValue(frame.saveBackup(save, "Profile")), shell::BackupSave::saved);
  EXPECT_EQ(save.suggested, "Profile 1.bak");
  save.answer.reset();
  EXPECT_EQ(awaitValue(frame.saveBackup(save, "Profile")), shell::BackupSave::cancelled);

  const auto effect = *sim.record(kTklKeyboard, 0x26, 0);
  Bytes changed = effect;
  changed[0] ^= 0x01;
  sim.putRecord(kTklKeyboard, 0x26, 0, changed);
  int told = 0;
  auto sub = model->systemInfo.cfgSelectionData.listen([&](const auto&) { ++told; }, false);
  FakeOpenDialog open;
  open.contents = readFile(QDir(dir.path()).filePath("tkl.bak"));
  const auto restored = awaitValue(frame.restoreBackup(open), 30s);
  EXPECT_EQ(restored.kind, shell::BackupRestore::Kind::restored);
  EXPECT_TRUE(restored.result.saved);
  EXPECT_EQ(*sim.record(kTklKeyboard, 0x26, 0), effect);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(frame.currentProfile(), 0);  // told, not changed
}

}  // namespace
}  // namespace quillon::testing
