// The one way a page opens a file dialog. A dialog belongs to the window that shows the widget
// it is opened from, through every graphics view that shows that widget in a proxy: a dialog
// parented to a widget of the TKL canvas would open as a sub-window of the scaled scene, an
// empty black window. tools/check_dialogs.py fails on a dialog made anywhere else.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QAbstractFileIconProvider;
class QWidget;

namespace quillon::ui {

// The window that shows w: its top-level window, through every graphics view that shows a
// widget embedded in a proxy (the TKL canvas is a window of its own inside the view's scene).
QWidget* hostWindow(QWidget* w);

// The icons and types every file dialog lists files with: by name and kind only, so that
// listing a folder of special files (/proc, /dev, a pipe) never reads one.
QAbstractFileIconProvider& nameOnlyIcons();

struct FileDialogRequest {
  enum class Mode { open, save };
  Mode mode = Mode::open;
  QString title;
  QString filter;      // "Macro (*.macro)"
  QString selectFile;  // the file name offered (a save)
};

// Opens the platform's file dialog, window-modal over the host window of `from` (none: the
// active window, else the first one shown), and returns at once; `done` receives the chosen
// path, or none when the dialog is cancelled or closed, exactly once.
void openFileDialog(QWidget* from, const FileDialogRequest& request,
                    std::function<void(std::optional<QString>)> done);

}  // namespace quillon::ui
