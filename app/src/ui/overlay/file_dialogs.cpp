/*
 * Opens file dialogs without blocking and finds the window that should own them. openFileDialog
 * asks ownerOf for a parent, which climbs out of graphics scenes through hostWindow, and then sets
 * up the dialog with a shared icon provider that looks at names and kinds only. The answer travels
 * through one shared callback, emptied by whichever signal comes first.
 */
#include "ui/overlay/file_dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMimeDatabase>

#include <memory>
#include <utility>

namespace quillon::ui {

// Each turn goes from an embedded window to its proxy, to the scene's first view and to that
// view's window, so nested canvases are climbed one by one. A scene without a view ends the climb
// at the embedded window itself.
QWidget* hostWindow(QWidget* w) {
  if (!w) return nullptr;
  QWidget* top = w->window();
  while (QGraphicsProxyWidget* proxy = top->graphicsProxyWidget()) {
    if (!proxy->scene() || proxy->scene()->views().isEmpty()) break;
    top = proxy->scene()->views().first()->window();
  }
  return top;
}

namespace {

// Icons and types by what a file's name and kind say, never by its contents. Qt's own
// provider asks the MIME database, which reads a file whose name says nothing, on the UI
// thread as the dialog lists a folder: in /proc a read of kmsg never returns.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    // Tested before isDir() because a root is a directory as well.
    if (info.isRoot()) return QFileIconProvider::icon(Drive);
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isRoot()) return QCoreApplication::translate("QAbstractFileIconProvider", "Drive");
    if (info.isDir()) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder");
    // Only the bare name is passed on, with matching by extension, so the lookup has no path
    // through which it could open the file.
    return _mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).comment();
  }

 private:
  QMimeDatabase _mimes;
};

QWidget* ownerOf(QWidget* from) {
  if (QWidget* host = hostWindow(from)) return host;
  if (QWidget* active = QApplication::activeWindow()) return hostWindow(active);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Popups and tooltips are passed over because they are short-lived, and embedded windows
    // because a dialog owned by one would open inside the scene.
    if (w->isVisible() && !w->graphicsProxyWidget() && w->windowType() != Qt::Popup &&
        w->windowType() != Qt::ToolTip) {
      return w;
    }
  }
  return nullptr;
}

}  // namespace

QAbstractFileIconProvider& nameOnlyIcons() {
  static auto* provider = new NameOnlyIconProvider;  // dialogs may outlive any owner's scope
  return *provider;
}

void openFileDialog(QWidget* from, const FileDialogRequest& request,
                    std::function<void(std::optional<QString>)> done) {
  auto* dialog = new QFileDialog(ownerOf(from), request.title, QString(), request.filter);
  dialog->setObjectName(QStringLiteral("fileDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setIconProvider(&nameOnlyIcons());
  const bool save = request.mode == FileDialogRequest::Mode::save;
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // A save may name a file that does not exist yet; an open may not.
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.selectFile.isEmpty()) dialog->selectFile(request.selectFile);
  // Both connections below share this callback. Each takes it out before calling it, so the second
  // one finds it empty.
  auto answer = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& file) {
    if (auto fn = std::exchange(*answer, nullptr)) fn(file);
  });
  // Deletion on close waits for the event loop, so a chosen file is reported first. This branch
  // then answers only for a cancelled dialog, or for one destroyed along with its owner.
  QObject::connect(dialog, &QObject::destroyed, [answer] {
    if (auto fn = std::exchange(*answer, nullptr)) fn(std::nullopt);
  });
  dialog->open();
}

}  // namespace quillon::ui
