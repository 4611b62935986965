// The small widgets of the root view and the welcome page: a rounded text button, the
// notice page shown without HID, the update banner with its dialog, and the keyboard
// selection dialog.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "logic/shell/device_list.h"
#include "logic/shell/self_update.h"
#include "ui/controls/painted_button.h"
#include "ui/overlay/overlay_host.h"

namespace quillon::screens {

// The shell pages' text and accent colours.
inline const QColor kShellInk{0xFF1A1C1E};
inline const QColor kShellAccent{0xFF0080FF};

// A rounded button whose caption is asked for at every paint (texts follow the locale).
class ShellButton : public ui::controls::PaintedButton {
  Q_OBJECT

 public:
  struct Style {
    QColor fill{0xFF0080FF};
    QColor ink{Qt::white};
    QColor border{Qt::transparent};
    double radius = 6;
    double textSize = 14;
    int padding = 24;
    int height = 40;
  };
  ShellButton(std::function<QString()> caption, Style style, QWidget* parent = nullptr);
  QString caption() const { return _caption(); }
  QSize sizeHint() const override;

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override;

 private:
  std::function<QString()> _caption;
  Style _style;
};

// Without HID: a plain page with the two lines of the notice, and nothing else.
class NoticePage : public QWidget {
  Q_OBJECT

 public:
  explicit NoticePage(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The bottom-left banner: "Update Available" while an update is needed, not skipped and not
// being downloaded; pressing it opens the update dialog.
class UpdateBanner : public QWidget {
  Q_OBJECT

 public:
  UpdateBanner(shell::UpdateController* controller, QWidget* parent);
  ShellButton* button() const { return _button; }
  void openDialog();

 private:
  void follow();
  shell::UpdateController* _controller;
  ShellButton* _button;
  model::Subscription<shell::UpdateState> _state;
};

// The update dialog over the window: the found version and its size, skip (not for a
// mandatory update) and download, the progress, then restart with its confirmation. A click
// outside closes it unless the update is mandatory.
class UpdateDialog : public ui::OverlayEntry {
  Q_OBJECT

 public:
  UpdateDialog(shell::UpdateController* controller, QWidget* parent = nullptr);
  QRect box() const;
  // The buttons shown now, by caption.
  std::vector<ShellButton*> buttons() const;
  bool confirming() const { return _confirm; }

 protected:
  void paintEvent(QPaintEvent*) override;
  // A press of any button outside the box (a release there dismisses the dialog when it may).
  bool takesPress(const QMouseEvent&) const override;
  void released(QMouseEvent&) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  shell::UpdateController* _controller;
  std::vector<QPointer<ShellButton>> _buttons;
  bool _confirm = false;
  model::Subscription<shell::UpdateState> _state;
};

// The keyboard selection dialog: one row per keyboard of the list as it is when the dialog
// opens (its product name as plain text, "Bootloader" without one) and cancel. done receives
// the tapped keyboard, or none for cancel, a click outside or the window's end; once.
class DeviceSelectionDialog : public ui::OverlayEntry {
  Q_OBJECT

 public:
  static constexpr int kWidth = 380;
  static constexpr int kRowHeight = 48;
  DeviceSelectionDialog(std::vector<client::DeviceId> devices,
                        std::function<void(std::optional<client::DeviceId>)> done,
                        QWidget* parent = nullptr);
  ~DeviceSelectionDialog() override;
  const std::vector<QString>& labels() const { return _labels; }
  QRect box() const;
  QRect rowRect(int index) const;
  QRect cancelRect() const;
  void finish(std::optional<client::DeviceId> device);

  // Opens the dialog over context's window.
  static client::Future<std::optional<client::DeviceId>> select(
      QWidget* context, std::vector<client::DeviceId> devices);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  bool takesPress(const QMouseEvent&) const override;
  void released(QMouseEvent&) override;

 private:
  std::vector<client::DeviceId> _devices;
  std::vector<QString> _labels;
  std::function<void(std::optional<client::DeviceId>)> _done;
  int _hover = -1;
};

}  // namespace quillon::screens
