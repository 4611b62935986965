// A restore through the TKL frame's button, as a user gives it: the file picked in the file
// dialog, the outcome told in a notice over the window. A backup the keyboard cannot take as its
// configuration (key records that hold no key), or one that cannot be checked because the
// keyboard's own records do not read whole, is refused with a notice that says which; nothing
// reaches the keyboard and nothing is saved. A backup restored onto a keyboard that has no key
// where the backup holds one goes through, keeps the keyboard's record there and says so.
#include "device/backup.h"
#include "ui/controls/styled_button.h"
#include "ui/overlay/confirm_prompt.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

ui::ConfirmPrompt* restoreNotice(QWidget* window) {
  for (auto* e : ui::OverlayHost::of(window)->entries()) {
    auto* p = qobject_cast<ui::ConfirmPrompt*>(e);
    if (p && p->objectName() == QLatin1String("notice") && p->isVisible()) return p;
  }
  return nullptr;
}

QFileDialog* restoreDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

// Whether a record of the profile went to the keyboard from request `from` on.
bool profileRecordSent(size_t keyboard, size_t from) {
  for (const auto& r : SimLibrary::get().requests(keyboard, from)) {
    if (!r.payload.empty() && (r.cmd == 0x10 || r.cmd == 0x1C || r.cmd == 0x1D || r.cmd == 0x26)) return true;
  }
  return false;
}

void writeBackupFile(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

class BackupChecks : public TklWindowWalk {
 protected:
  // A click on `restore`, then `file` typed into the open dialog as a user does (once
  // `beforeTyping`, when given, has succeeded).
  void restoreFrom(QWidget* restore, const QString& file, const std::function<bool()>& beforeTyping = {}) {
    pointer.click(restore);
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(runUntil([&] { return (dialog = restoreDialog()) != nullptr; }, 10s)) << "the open dialog opens";
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    if (beforeTyping) ASSERT_TRUE(beforeTyping());
    name->setFocus();
    QTest::keyClicks(name, file);
    QTest::keyClick(name, Qt::Key_Return);
  }
};

INSTANTIATE_TEST_SUITE_P(Frames, BackupChecks, ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}), modelName);

TEST_P(BackupChecks, ARestoreTheKeyboardCannotTakeIsRefusedInANotice) {
  auto& sim = SimLibrary::get();
  // The keyboard's own backup, and the same with every key record all zero or all 0xFF.
  auto own = awaitValue(model::VeyraBak::fromDevice(client::VeyraDevice(tklId()), {0x10, 0x1C, 0x1D, 0x26}),
                        std::chrono::seconds(20));
  ASSERT_TRUE(own.has_value());
  const auto filled = [&](uint8_t fill) {
    model::VeyraBak bak = *own;
    for (auto& s : bak.segments) {
      if (s.command() != kKeyInfo) continue;
      s = model::VeyraBakSegment(kKeyInfo, std::vector<uint8_t>(s.data().size(), fill), s.index());
    }
    return bak.bytes();
  };
  const QString good = QDir(dir.path()).filePath(QStringLiteral("own.bak"));
  const QString zero = QDir(dir.path()).filePath(QStringLiteral("zero keys.bak"));
  const QString full = QDir(dir.path()).filePath(QStringLiteral("full keys.bak"));
  writeBackupFile(good, own->bytes());
  writeBackupFile(zero, filled(0x00));
  writeBackupFile(full, filled(0xFF));

  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  QWidget* restore = frame.tkl->profileDropdown()->restoreButton();
  ASSERT_TRUE(runUntil([&] { return restore->isVisible(); }, 20s));

  using l10n::TextKey;
  struct Case {
    const char* what;
    QString file;
    std::function<bool()> fault;  // on the keyboard while the restore runs
    TextKey text;
    const char* detail;
  };
  const Case cases[] = {
      {"every key record all zero", zero, [] { return true; }, TextKey::backupNoKey,
       "\n\nPart of the profile: Key assignments\nRecord: 0"},
      {"every key record all 0xFF", full, [] { return true; }, TextKey::backupNoKey,
       "\n\nPart of the profile: Key assignments\nRecord: 0"},
      {"the keyboard refuses to read key 40", good,
       [&] { return sim.setFaults(kTklKeyboard, kKeyInfo, 40, 0, 62); }, TextKey::backupKeyboardUnread,
       "\n\nThe keyboard's records could not all be read: the read stopped part way.\n"
       "Part of the profile: Key assignments\nRecords read: 40\nKeys on the keyboard: 87"},
      {"the keyboard's key records come back cut", good,
       [&] { return sim.cutReplies(kTklKeyboard, kKeyInfo, -1, 0, 3); }, TextKey::backupKeyboardUnread,
       "\n\nThe keyboard's records came back cut short.\nPart of the profile: Key assignments\nRecord: 0\n"
       "Bytes in the keyboard's record: 3"},
  };
  const auto t = ui::texts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t from = sim.requestCount(kTklKeyboard);
    const size_t saves = sim.saves(kTklKeyboard);
    ASSERT_NO_FATAL_FAILURE(restoreFrom(restore, c.file, c.fault));
    ui::ConfirmPrompt* notice = nullptr;
    const bool told = runUntil([&] { return (notice = restoreNotice(root.get())) != nullptr; }, 30s);
    sim.clearFaults(kTklKeyboard);
    ASSERT_TRUE(told) << "the restore is told in a notice";
    EXPECT_EQ(notice->texts().title, t->text(TextKey::openFile));
    const QString message = notice->texts().message;
    EXPECT_TRUE(message.startsWith(t->text(c.text))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QString::fromUtf8(c.detail))) << message.toStdString();
    EXPECT_FALSE(profileRecordSent(kTklKeyboard, from)) << "nothing is written";
    EXPECT_EQ(sim.saves(kTklKeyboard), saves) << "nothing is saved";
    pointer.click(notice->okButton());
    ASSERT_TRUE(runUntil([&] { return restoreNotice(root.get()) == nullptr; }));
  }

  // The keyboard's own backup, read whole, goes through and tells nothing.
  const size_t saves = sim.saves(kTklKeyboard);
  ASSERT_NO_FATAL_FAILURE(restoreFrom(restore, good));
  const auto& last = frame.tkl->profileDropdown()->lastRestore();
  ASSERT_TRUE(runUntil([&] { return last && last->isReady(); }, 30s));
  EXPECT_EQ(last->get().kind, shell::BackupRestore::Kind::restored);
  EXPECT_EQ(sim.saves(kTklKeyboard), saves + 1) << "the restore is saved";
  EXPECT_EQ(restoreNotice(root.get()), nullptr);
}

// The keyboard's backup made while key 20 was a key, restored once the keyboard reports no key
// there: record 20 gets no write and keeps the keyboard's bytes, the key changed since comes
// back, the restore is saved, and a notice says how many places were kept.
TEST_P(BackupChecks, ARestoreOverAPlaceWithoutAKeyKeepsItAndSaysHowMany) {
  auto& sim = SimLibrary::get();
  constexpr uint8_t kGap = 20, kChanged = 21;
  auto own = awaitValue(model::VeyraBak::fromDevice(client::VeyraDevice(tklId()), {0x10, 0x1C, 0x1D, 0x26}),
                        std::chrono::seconds(20));
  ASSERT_TRUE(own.has_value());
  const QString file = QDir(dir.path()).filePath(QStringLiteral("before the gap.bak"));
  writeBackupFile(file, own->bytes());
  const Bytes changedKey = *sim.record(kTklKeyboard, kKeyInfo, kChanged);
  Bytes other = changedKey;
  other[20] ^= 0x01;
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, kKeyInfo, kChanged, other));
  InvalidKeys gap(kTklKeyboard, {kGap});
  const Bytes gapBytes = *sim.record(kTklKeyboard, kKeyInfo, kGap);

  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  QWidget* restore = frame.tkl->profileDropdown()->restoreButton();
  ASSERT_TRUE(runUntil([&] { return restore->isVisible(); }, 20s));
  const size_t from = sim.requestCount(kTklKeyboard);
  const size_t saves = sim.saves(kTklKeyboard);
  ASSERT_NO_FATAL_FAILURE(restoreFrom(restore, file));
  ui::ConfirmPrompt* notice = nullptr;
  ASSERT_TRUE(runUntil([&] { return (notice = restoreNotice(root.get())) != nullptr; }, 30s))
      << "the restore is told in a notice";
  const auto t = ui::texts();
  EXPECT_EQ(notice->texts().title, t->text(l10n::TextKey::openFile));
  EXPECT_EQ(notice->texts().message.toStdString(),
            (t->text(l10n::TextKey::backupKeptNoKey) + QStringLiteral("\n\nPlaces kept as they were: 1")).toStdString());
  EXPECT_EQ(sim.saves(kTklKeyboard), saves + 1) << "the restore is saved";
  for (const auto& r : sim.requests(kTklKeyboard, from)) {
    EXPECT_FALSE(r.cmd == kKeyInfo && r.index == kGap && !r.payload.empty()) << "record 20 is written";
  }
  EXPECT_EQ(sim.record(kTklKeyboard, kKeyInfo, kGap), gapBytes) << "record 20 keeps the keyboard's bytes";
  EXPECT_EQ(sim.record(kTklKeyboard, kKeyInfo, kChanged), changedKey) << "the other keys are restored";
  pointer.click(notice->okButton());
  EXPECT_TRUE(runUntil([&] { return restoreNotice(root.get()) == nullptr; }));
}

}  // namespace
}  // namespace quillon::testing
