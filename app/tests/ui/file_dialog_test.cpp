// The file dialogs list files by their names and kinds: listing a folder never reads a file,
// so a folder of special files (/proc, /dev) cannot hold the window.
#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "ui/overlay/file_dialogs.h"

namespace quillon::ui {
namespace {

TEST(FileDialogs, TypesComeFromTheNameNeverFromTheContents) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Contents that the MIME database recognises, under names that say nothing or otherwise.
  const QString unnamed = dir.filePath(QStringLiteral("notes"));
  const QString backup = dir.filePath(QStringLiteral("profile.bak"));
  for (const QString& path : {unnamed, backup}) {
    std::ofstream(path.toStdString(), std::ios::binary) << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  }
  QMimeDatabase mimes;
  ASSERT_EQ(mimes.mimeTypeForFile(unnamed).name(), QStringLiteral("application/pdf"))
      << "the database reads what a name leaves open";
  const QAbstractFileIconProvider& icons = nameOnlyIcons();
  for (const QString& path : {unnamed, backup}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(icons.type(QFileInfo(path)),
              mimes.mimeTypeForFile(QFileInfo(path).fileName(), QMimeDatabase::MatchExtension).comment());
    EXPECT_NE(icons.type(QFileInfo(path)), mimes.mimeTypeForName(QStringLiteral("application/pdf")).comment());
  }
  EXPECT_EQ(icons.type(QFileInfo(dir.path())), QStringLiteral("Folder"));
}

TEST(FileDialogs, EveryDialogListsWithTheNameOnlyIcons) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  for (const auto mode : {FileDialogRequest::Mode::open, FileDialogRequest::Mode::save}) {
    std::optional<std::optional<QString>> answer;
    openFileDialog(&window, FileDialogRequest{mode, QStringLiteral("Pick"), QStringLiteral("Backup (*.bak)"), {}},
                   [&](std::optional<QString> path) { answer = std::move(path); });
    auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("fileDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->iconProvider(), &nameOnlyIcons());
    dialog->reject();
    delete dialog;
    EXPECT_TRUE(answer.has_value() && !answer->has_value()) << "a closed dialog answers none";
  }
}

}  // namespace
}  // namespace quillon::ui
