// A file dialog of the window, as a user types a path into it: listing a folder of special
// files never holds the window, and what the dialog lists comes from names, not contents.
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QTimer>

#include <sys/stat.h>

#include <fstream>

#include "window/window_walk.h"

namespace quillon::testing {
namespace {

class FileDialogWalk : public WindowWalk {};

INSTANTIATE_TEST_SUITE_P(Frames, FileDialogWalk,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}, Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

QFileDialog* shownFileDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

// Types `text` into the focused field through the X server, one key at a time.
void typeIntoFocus(Pointer& pointer, const QString& text) {
  for (const QChar c : text) {
    const char* sym = c == u'/' ? "slash" : c == u'-' ? "minus" : c == u'.' ? "period" : c == u'_' ? "underscore" : nullptr;
    const std::string letter(1, static_cast<char>(c.toLatin1()));
    const bool shift = c == u'_' || c.isUpper();
    if (shift) pointer.key("Shift_L", true);
    pointer.key(sym ? sym : letter.c_str(), true);
    pointer.key(sym ? sym : letter.c_str(), false);
    if (shift) pointer.key("Shift_L", false);
  }
}

TEST_P(FileDialogWalk, TypingAFolderOfSpecialFilesListsItByNamesAndKeepsTheWindowTurning) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::macro);
  screens::macro::MacroPage* page = nullptr;
  ASSERT_TRUE(runUntil([&] {
    page = qobject_cast<screens::macro::MacroPage*>(frame.pages()->page());
    return page != nullptr && page->logic()->loaded() && page->button("import")->isVisible();
  }, 20s));
  // A folder with a pipe and a file whose contents the MIME database recognises.
  const QString folder = QDir(dir.path()).filePath(QStringLiteral("special"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(::mkfifo(QDir(folder).filePath(QStringLiteral("pipe")).toLocal8Bit().constData(), 0600), 0);
  std::ofstream(QDir(folder).filePath(QStringLiteral("notes")).toStdString(), std::ios::binary) << "%PDF-1.4\n";

  for (auto* box : page->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly)) box->ensureWidgetVisible(page->button("import"));
  processFor(30ms);
  pointer.click(page->button("import"));
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] { return (dialog = shownFileDialog()) != nullptr; }, 10s)) << "the import dialog opens";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, 5000));
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  pointer.click(name);
  ASSERT_TRUE(runUntil([&] { return name->hasFocus(); }, 5s));

  // The event loop turns while the dialog lists what is typed.
  int turns = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
  ticker.start(10);
  typeIntoFocus(pointer, QStringLiteral("/proc/"));
  typeIntoFocus(pointer, folder + QStringLiteral("/"));
  auto* model = dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  QModelIndex notes;
  EXPECT_TRUE(runUntil([&] {
    notes = model->index(QDir(folder).filePath(QStringLiteral("notes")));
    return notes.isValid() && !model->type(notes).isEmpty();
  }, 10s)) << "the dialog lists the typed folder";
  EXPECT_NE(model->type(notes), QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment())
      << "the listing read the file";
  const int seen = turns;
  EXPECT_TRUE(runUntil([&] { return turns > seen + 3; }, 5s)) << "the window keeps turning";
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(runUntil([&] { return shownFileDialog() == nullptr; }, 5s));
}

}  // namespace
}  // namespace quillon::testing
