/*
 * Paints the shell's small widgets and turns clicks on them into actions. The update side follows
 * state: banner and dialog listen to the same controller, the banner shows or hides itself and
 * opens the dialog, and the dialog makes its buttons anew on each change while its painted text
 * reads the controller directly. The selection side is a single question: select() inserts the
 * dialog and returns a future, which finish() or the destructor settles. The update dialog has
 * child buttons; the selection dialog paints its rows and tests the mouse against the same
 * rectangles.
 */
#include "screens/shell/shell_widgets.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <exception>

#include "device/keyboards.h"
#include "logic/shell/startup.h"
#include "logic/shell/welcome.h"
#include "ui/texts.h"
#include "ui/widgets/painting.h"

namespace quillon::screens {

using client::Future;

namespace {

ui::TextStyle textOf(double size, int weight, QColor color) {
  return ui::TextStyle{ui::FontFace::visby, size, weight, 1.2, ui::Argb(color.rgba())};
}

}  // namespace

// --- Button

ShellButton::ShellButton(std::function<QString()> caption, Style st, QWidget* parent)
    : ui::controls::PaintedButton(parent), _caption(std::move(caption)), _style(st) {
  setCursor(Qt::PointingHandCursor);
  resize(sizeHint());
}

QSize ShellButton::sizeHint() const {
  const QFontMetricsF m(textOf(_style.textSize, 700, _style.ink).font());
  // The cast cuts the fraction off, so the added 1 keeps the caption from being clipped: 100.4
  // wide with padding 24 gives 149.4, thus 149.
  return QSize(static_cast<int>(m.horizontalAdvance(_caption()) + 2 * _style.padding + 1),
               _style.height);
}

void ShellButton::paintButton(QPainter& p, const ui::controls::ButtonState& state) {
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = _style.fill;
  // Lightening a fully transparent colour leaves it transparent, so a button without a fill gets a
  // faint dark tint on hover instead.
  if (state.hovered) fill = fill.alpha() == 0 ? QColor(0, 0, 0, 16) : fill.lighter(110);
  p.setPen(_style.border.alpha() == 0 ? QPen(Qt::NoPen) : QPen(_style.border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _style.radius, _style.radius);
  ui::paintText(p, QRectF(rect()), Qt::AlignCenter, _caption(), textOf(_style.textSize, 700, _style.ink));
}

// --- Notice page

NoticePage::NoticePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("noticePage"));
  setWindowTitle(QString());
}

void NoticePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const QString text = QString::fromUtf8(shell::kNoticeText) + QLatin1Char('\n') +
                       QString::fromUtf8(shell::kNoticeBrowsers);
  ui::paintText(p, QRectF(rect()).adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap,
                text, textOf(16, 500, kShellInk));
}

// --- Banner

UpdateBanner::UpdateBanner(shell::UpdateController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("updateBanner"));
  ShellButton::Style st;
  st.radius = 20;
  _button = new ShellButton([] { return QStringLiteral("Update Available"); }, st, this);
  _button->setObjectName(QStringLiteral("updateAvailable"));
  connect(_button, &ShellButton::clicked, this, &UpdateBanner::openDialog);
  resize(_button->size());
  hide();
  if (_controller) {
    _state = _controller->state.listen([this](const auto&) { follow(); });
  }
}

void UpdateBanner::follow() {
  setVisible(_controller && shell::showUpdateBanner(_controller->current()));
  if (isVisible()) raise();
}

void UpdateBanner::openDialog() {
  if (!_controller) return;
  ui::OverlayHost::of(this)->insert(new UpdateDialog(_controller));
}

// --- Update dialog

UpdateDialog::UpdateDialog(shell::UpdateController* controller, QWidget* parent)
    : ui::OverlayEntry(parent), _controller(controller) {
  setObjectName(QStringLiteral("updateDialog"));
  _state = _controller->state.listen([this](const auto&) { rebuild(); });
}

QRect UpdateDialog::box() const {
  const QSize size(460, 230);
  return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

std::vector<ShellButton*> UpdateDialog::buttons() const {
  std::vector<ShellButton*> out;
  for (const auto& b : _buttons) {
    if (b) out.push_back(b);
  }
  return out;
}

// Chooses the buttons in order of precedence: an open confirmation first, then a finished
// download, then the offer. While a download runs there are none. paintEvent() tests the same
// flags for its text, so the two must change together.
void UpdateDialog::rebuild() {
  // This can run inside a click of one of these buttons, so they are deleted later, not under
  // their own signal. Hiding them at once keeps the old ones from showing beside the new.
  for (auto& b : _buttons) {
    if (!b) continue;
    b->hide();
    b->deleteLater();
  }
  _buttons.clear();
  const auto& s = _controller->current();
  auto add = [this](QString caption, bool primary, std::function<void()> action) {
    ShellButton::Style st;
    if (!primary) {
      st.fill = Qt::transparent;
      st.ink = kShellAccent;
      st.border = kShellAccent;
    }
    auto* b = new ShellButton([caption] { return caption; }, st, this);
    b->setObjectName(caption);
    connect(b, &ShellButton::clicked, this, std::move(action));
    b->show();
    _buttons.emplace_back(b);
  };
  if (_confirm) {
    add(QStringLiteral("Not now"), false, [this] {
      _confirm = false;
      rebuild();
    });
    add(QStringLiteral("Restart"), true, [this] {
      // On false the confirmation is withdrawn and the buttons are chosen again from the
      // controller's state.
      if (!_controller->restartToUpdate()) {
        _confirm = false;
        rebuild();
      }
    });
  } else if (s.finished) {
    add(QStringLiteral("Restart to update"), true, [this] {
      _confirm = true;
      rebuild();
    });
  } else if (!s.downloading) {
    if (!s.mandatory) {
      add(QStringLiteral("Skip this version"), false, [this] {
        _controller->skip();
        remove();
      });
    }
    add(QStringLiteral("Download"), true, [this] { _controller->download(); });
  }
  // The new buttons need placing though the dialog's size has not changed. The handler must not
  // read its event, which is null here.
  resizeEvent(nullptr);
  update();
}

void UpdateDialog::resizeEvent(QResizeEvent*) {
  const QRect b = box();
  // Goes leftwards from the right edge and from the last button to the first, so the main one,
  // added last, ends rightmost. With widths 120 and 180, the last starts 140 left of b.right() and
  // the other 332 (140 + 12 + 180).
  int x = b.right() - 20;
  for (auto it = _buttons.rbegin(); it != _buttons.rend(); ++it) {
    if (!*it) continue;
    const QSize size = (*it)->sizeHint();
    x -= size.width();
    (*it)->setGeometry(x, b.bottom() - 20 - size.height(), size.width(), size.height());
    x -= 12;
  }
}

void UpdateDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(0, 0, 0, 0x80));
  const QRect b = box();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(b), 12, 12);
  const auto& s = _controller->current();
  QString title = QStringLiteral("Update Available");
  QString body;
  if (_confirm) {
    title = QStringLiteral("Are you sure?");
    body = QStringLiteral("A restart is required to complete the update installation.\n"
                          "Any unsaved changes will be lost. Would you like to restart now?");
  } else if (s.downloading || s.finished) {
    body = shell::downloadProgressText(s.doneBytes, s.totalBytes);
  } else {
    body = shell::updateAvailableText(s.appName, s.version, s.totalBytes);
  }
  ui::paintText(p, QRectF(b.left() + 24, b.top() + 20, b.width() - 48, 30),
                Qt::AlignLeft | Qt::AlignVCenter, title, textOf(20, 700, kShellInk));
  ui::paintText(p, QRectF(b.left() + 24, b.top() + 60, b.width() - 48, 100),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, body, textOf(14, 400, kShellInk));
}

bool UpdateDialog::takesPress(const QMouseEvent& e) const {
  return !box().contains(e.position().toPoint());
}

void UpdateDialog::released(QMouseEvent& e) {
  // A release inside the box changes nothing even when the press began outside, so a drag inwards
  // does not close the dialog.
  if (box().contains(e.position().toPoint())) return;
  if (shell::dialogDismissible(_controller->current())) remove();
}

// --- Selection dialog

DeviceSelectionDialog::DeviceSelectionDialog(
    std::vector<client::DeviceId> devices,
    std::function<void(std::optional<client::DeviceId>)> done, QWidget* parent)
    : ui::OverlayEntry(parent), _devices(std::move(devices)), _done(std::move(done)) {
  setObjectName(QStringLiteral("deviceSelection"));
  // Without tracking, moves come only while a button is held, and the row under the pointer would
  // not light up.
  setMouseTracking(true);
  for (const auto& d : _devices) {
    // A name that cannot be read stays empty and the row still gets a label. One label per device
    // keeps _labels and _devices in step: painting goes by the first, clicks by the second.
    std::optional<std::string> name;
    try {
      name = model::productNameOf(d);
    } catch (const std::exception&) {
    }
    _labels.push_back(QString::fromStdString(shell::deviceRowLabel(name)));
  }
}

DeviceSelectionDialog::~DeviceSelectionDialog() {
  // A dialog destroyed without an answer reports none, so whoever waits on it is not left waiting.
  // After finish() _done is empty and nothing is sent twice.
  if (_done) std::exchange(_done, nullptr)(std::nullopt);
}

QRect DeviceSelectionDialog::box() const {
  // An empty list still gets one row, for the dash that paintEvent() draws. Three keyboards make a
  // height of 64 + 144 + 60 = 268.
  const int rows = std::max<int>(1, static_cast<int>(_devices.size()));
  const QSize size(kWidth, 64 + rows * kRowHeight + 60);
  return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QRect DeviceSelectionDialog::rowRect(int index) const {
  const QRect b = box();
  return QRect(b.left() + 12, b.top() + 64 + index * kRowHeight, b.width() - 24, kRowHeight);
}

QRect DeviceSelectionDialog::cancelRect() const {
  const QRect b = box();
  return QRect(b.right() - 20 - 100, b.bottom() - 12 - 36, 100, 36);
}

void DeviceSelectionDialog::finish(std::optional<client::DeviceId> device) {
  // _done is emptied before the call, so neither a second finish() from within it nor the
  // destructor can answer again.
  if (auto done = std::exchange(_done, nullptr)) done(std::move(device));
  remove();
}

void DeviceSelectionDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(0, 0, 0, 0x80));
  const QRect b = box();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(b), 12, 12);
  const auto t = ui::texts();
  ui::paintText(p, QRectF(b.left() + 24, b.top() + 18, b.width() - 48, 32),
                Qt::AlignLeft | Qt::AlignVCenter, t->selectDevice(), textOf(20, 700, kShellInk));
  for (int i = 0; i < static_cast<int>(_labels.size()); ++i) {
    const QRect r = rowRect(i);
    if (i == _hover) {
      p.setBrush(QColor(0xFFE5F2FF));
      p.drawRoundedRect(QRectF(r), 6, 6);
    }
    ui::paintText(p, QRectF(r).adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                  _labels[static_cast<size_t>(i)], textOf(15, 500, kShellInk));
  }
  if (_labels.empty()) {
    ui::paintText(p, QRectF(rowRect(0)).adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                  QStringLiteral("-"), textOf(15, 400, QColor(0xFF73777F)));
  }
  ui::paintText(p, QRectF(cancelRect()), Qt::AlignCenter, t->cancel(), textOf(14, 700, kShellAccent));
}

void DeviceSelectionDialog::mouseMoveEvent(QMouseEvent* e) {
  int hover = -1;
  for (int i = 0; i < static_cast<int>(_labels.size()); ++i) {
    if (rowRect(i).contains(e->position().toPoint())) hover = i;
  }
  if (hover != _hover) {
    _hover = hover;
    update();
  }
}

bool DeviceSelectionDialog::takesPress(const QMouseEvent& e) const {
  // The rows and cancel are painted, not child widgets, so the dialog takes left presses inside
  // the box as well as outside.
  return e.button() == Qt::LeftButton;
}

void DeviceSelectionDialog::released(QMouseEvent& e) {
  const QPoint at = e.position().toPoint();
  for (int i = 0; i < static_cast<int>(_devices.size()); ++i) {
    if (rowRect(i).contains(at)) {
      finish(_devices[static_cast<size_t>(i)]);
      return;
    }
  }
  // A release on the title or the margins matches nothing and leaves the dialog open.
  if (cancelRect().contains(at) || !box().contains(at)) finish(std::nullopt);
}

Future<std::optional<client::DeviceId>> DeviceSelectionDialog::select(
    QWidget* context, std::vector<client::DeviceId> devices) {
  // The callback holds its own copy of the promise, since this function returns long before the
  // user answers; the copy and the future returned here belong to the same answer.
  client::Promise<std::optional<client::DeviceId>> promise;
  auto* dialog = new DeviceSelectionDialog(
      std::move(devices),
      [promise](std::optional<client::DeviceId> d) mutable { promise.setValue(std::move(d)); });
  ui::OverlayHost::of(context)->insert(dialog);
  dialog->setFocus();
  return promise.future();
}

}  // namespace quillon::screens
