// The widgets of the firmware update page: the top decoration, the logo (with its stand-in
// box), the picture of a browser's device-permission dialog, the page's buttons, the
// progress bar and the box that names the update's step. They paint and forward clicks; what
// they show is decided in logic/firmware/update_page_rules.h.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "ui/controls/controls.h"

namespace quillon::screens {

// Three accent-blue parallelograms in a 184 x 42 area; it lets the pointer through.
class UpdateTopDecoration : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 184;
  static constexpr int kHeight = 42;
  explicit UpdateTopDecoration(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The logo picture scaled to fit 100 x 93; a rounded light grey box with a keyboard when the
// picture cannot be loaded.
class UpdateLogo : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 100;
  static constexpr int kHeight = 93;
  // The application's logo picture.
  static QString defaultPicture();
  explicit UpdateLogo(const QString& picture = defaultPicture(), QWidget* parent = nullptr);
  bool isFallback() const { return !_loaded; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _picture;
  bool _loaded = false;
};

// The 500 x 299 picture of the browser dialog in which the user picks the keyboard; it does
// not react to input.
class BrowserPermissionPicture : public QWidget {
  Q_OBJECT

 public:
  // The brand's web host in the picture's title bar (a deployment text).
  static QString webHost();
  explicit BrowserPermissionPicture(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A button of the page: filled in the accent blue (primary) or outlined; a disabled button
// draws its label grey and ignores the pointer.
class UpdatePageButton : public ui::controls::TextButton {
  Q_OBJECT

 public:
  enum class Kind { primary, outlined };
  UpdatePageButton(const QString& caption, Kind kind, QWidget* parent = nullptr);
  bool isGreyed() const { return _greyed; }
  // Enables the button, and greys its label when `greyed`.
  void setState(bool enabled, bool greyed);

 protected:
  Paint paint() const override;

 private:
  Kind _kind;
  bool _greyed = false;
};

// The 599 x 30 bar: an outlined white track filled from the left over the progress.
class UpdateProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit UpdateProgressBar(QWidget* parent = nullptr);
  void setProgress(const std::optional<double>& progress);
  const std::optional<double>& progress() const { return _progress; }
  double fillWidth() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<double> _progress;
};

// A box 100 high with one line in small grey centred text (wrapped, cut with an ellipsis
// when it does not fit): the update log's newest line.
class UpdateLogLine : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 100;
  explicit UpdateLogLine(QWidget* parent = nullptr);
  void setLine(const std::optional<QString>& line);
  const QString& line() const { return _line; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _line;
};

}  // namespace quillon::screens
