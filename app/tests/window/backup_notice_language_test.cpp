// A restore told in the user's language: with the window in German, a backup that does not
// hold every analog record of the keyboard is refused with a notice whose every line is German,
// the records' numbers filled in; nothing reaches the keyboard.
#include "device/backup.h"
#include "ui/overlay/confirm_prompt.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

// Picks out the analog segments when the backup is cut, and is one of the four commands checked
// for writes at the end.
constexpr uint8_t kNoticeAnalog = 0x1C;

class BackupNoticeLanguage : public TklWindowWalk {};

INSTANTIATE_TEST_SUITE_P(Frames, BackupNoticeLanguage, ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}),
                         modelName);

// Hidden notices are passed over, so a null result means that no notice is showing. The test
// relies on this twice: it waits for non-null after the restore, then for null after OK is
// clicked. The language is not checked here.
ui::ConfirmPrompt* germanNotice(QWidget* window) {
  for (auto* e : ui::OverlayHost::of(window)->entries()) {
    auto* p = qobject_cast<ui::ConfirmPrompt*>(e);
    if (p && p->objectName() == QLatin1String("notice") && p->isVisible()) return p;
  }
  return nullptr;
}

QFileDialog* germanOpenDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

TEST_P(BackupNoticeLanguage, ARefusedRestoreIsToldInGerman) {
  auto& sim = SimLibrary::get();
  auto own = awaitValue(model::VeyraBak::fromDevice(client::VeyraDevice(tklId()), {0x10, 0x1C, 0x1D, 0x26}),
                        std::chrono::seconds(20));
  ASSERT_TRUE(own.has_value());
  // The keyboard's own backup without its analog records past the tenth.
  model::VeyraBak cut = *own;
  size_t analog = 0;
  // The && counts analog segments only, and the counter is captured by reference so it outlives
  // the call. Segments 1 to 10 stay; with 87 analog records the count ends at 87 and 77 are
  // dropped. Other commands are untouched.
  std::erase_if(cut.segments, [&](const model::VeyraBakSegment& s) { return s.command() == kNoticeAnalog && ++analog > 10; });
  // Without an eleventh analog record nothing would have been removed, and the backup would still
  // be complete.
  ASSERT_GT(analog, 10u);
  const QString path = QDir(dir.path()).filePath(QStringLiteral("ten analog.bak"));
  {
    // The inner scope closes the file, so its bytes are flushed to disk before the dialog opens
    // it.
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const auto bytes = cut.bytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }

  // Set before the frame opens, so the window is built with German texts; the check on localeName
  // below confirms that it took effect.
  locale.set(l10n::Locale::fromTag(u"de"));
  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  ASSERT_EQ(ui::texts()->localeName, QStringLiteral("de"));
  QWidget* restore = frame.tkl->profileDropdown()->restoreButton();
  ASSERT_TRUE(runUntil([&] { return restore->isVisible(); }, 20s));

  // Both counts are taken just before the click, so requests made while the window loaded do not
  // count against the restore.
  const size_t from = sim.requestCount(kTklKeyboard);
  const size_t saves = sim.saves(kTklKeyboard);
  pointer.click(restore);
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] { return (dialog = germanOpenDialog()) != nullptr; }, 10s)) << "the open dialog opens";
  // The object name that Qt's own file dialog gives its file name field.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  QTest::keyClicks(name, path);
  QTest::keyClick(name, Qt::Key_Return);
  ui::ConfirmPrompt* notice = nullptr;
  ASSERT_TRUE(runUntil([&] { return (notice = germanNotice(root.get())) != nullptr; }, 30s))
      << "the restore is told in a notice";
  EXPECT_EQ(notice->texts().title.toStdString(), "Profil laden");
  EXPECT_EQ(notice->texts().message.toStdString(),
            std::string("Diese Sicherung passt nicht zu dieser Tastatur. Es wurde nichts auf sie geschrieben.\n\n"
                           "Die Sicherung ist unvollständig: Sie enthält nicht alle Datensätze der Tastatur.\n"
                           "Profilteil: Analoge Tasteneinstellungen\n"
                           "Datensätze in der Sicherung: 10\n"
                           "Datensätze auf der Tastatur: 87"));
  // The result's message stays English under the German locale and names the command by number,
  // while the notice names the part of the profile.
  EXPECT_EQ(frame.tkl->profileDropdown()->lastRestore()->get().result.message,
            "the backup is incomplete: it holds 10 of the keyboard's 87 records of command 0x1C")
      << "the console keeps its words";
  for (const auto& r : sim.requests(kTklKeyboard, from)) {
    // A request with an empty payload passes, whatever its command; only one that carries data
    // under one of the four backed-up commands fails.
    EXPECT_TRUE(r.payload.empty() || (r.cmd != kKeyInfo && r.cmd != kNoticeAnalog && r.cmd != 0x1D && r.cmd != 0x26))
        << "nothing is written";
  }
  EXPECT_EQ(sim.saves(kTklKeyboard), saves) << "nothing is saved";
  pointer.click(notice->okButton());
  EXPECT_TRUE(runUntil([&] { return germanNotice(root.get()) == nullptr; }));
}

}  // namespace
}  // namespace quillon::testing
