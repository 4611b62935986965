/*
 * Puts up two kinds of layer on a window's overlay host. The click detector is a single backdrop
 * whose handler forwards presses and releases to the caller's functions. The text popup is a
 * backdrop with a box above it, sharing one record; the buttons, the Enter key, the backdrop and
 * the removal of either layer all end in the same completion function, which takes both layers
 * down and reports the result.
 */
#include "ui/overlay/overlays.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "ui/anim/clock.h"
#include "ui/overlay/loading_overlay.h"
#include "ui/texts.h"
#include "ui/theme/fonts.h"
#include "ui/widgets/painting.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace quillon::ui {

QPointer<OverlayEntry> showGlobalClickDetectorOverlay(QWidget* context,
                                                      std::function<void(QPointF)> onPointerDown,
                                                      std::function<void(QPointF)> onPointerUp) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) return nullptr;
  auto* backdrop = new PassThroughBackdrop(
      [down = std::move(onPointerDown), up = std::move(onPointerUp)](const BackdropEvent& e) {
        if (e.kind == BackdropEvent::Kind::press && down) down(e.position);
        if (e.kind == BackdropEvent::Kind::release && up) up(e.position);
      });
  backdrop->setObjectName(QStringLiteral("clickDetector"));
  OverlayEntry* tester = host->named(QLatin1String(kKeypadTesterEntry));
  // The tester counts only while it is placed; otherwise, or when nothing has that name, the
  // backdrop goes on top.
  host->insert(backdrop, tester && tester->isPlaced() ? OverlayPlacement::below(tester)
                                                      : OverlayPlacement::top());
  return backdrop;
}

namespace {

constexpr QRgb kPopupBlue = 0xFF0080FF;

// The popup's box: white with a 1-pixel blue border, square corners.
class PopupBox : public OverlayEntry {
 public:
  using OverlayEntry::OverlayEntry;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, width(), 35), QColor::fromRgba(kPopupBlue));
    p.setPen(QPen(QColor::fromRgba(kPopupBlue), 1));
    p.setBrush(Qt::NoBrush);
    // A 1-pixel pen draws the right and bottom edges one pixel past the rectangle, so a 360 x 160
    // box is outlined as 359 x 159 to keep them inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

QString buttonStyle() {
  return QStringLiteral(
      "QPushButton { background: transparent; border: none; color: #0080FF; padding: 4px 16px; }"
      "QPushButton:hover { color: #49A4FF; }");
}

}  // namespace

void showPopupTextField(QWidget* context, QPointF windowPosition,
                        std::function<void(std::optional<QString>)> done) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) {
    // The caller still gets its one answer, here before the function returns.
    if (done) done(std::nullopt);
    return;
  }
  struct Popup {
    QPointer<OverlayEntry> backdrop;
    QPointer<OverlayEntry> box;
    std::function<void(std::optional<QString>)> done;
    bool completed = false;
  };
  // Shared by the copies of complete in the backdrop's handler and the connections, so it outlives
  // this function.
  auto popup = std::make_shared<Popup>();
  popup->done = std::move(done);
  // One completion, whichever route comes first; both layers go with it.
  auto complete = [popup](std::optional<QString> result) {
    if (popup->completed) return;
    // Set before the layers go: their removed signals call complete again, and that nested call
    // has to return at once, or an accepted text would be reported as a cancel.
    popup->completed = true;
    if (popup->backdrop) popup->backdrop->remove();
    if (popup->box) popup->box->remove();
    if (auto fn = std::exchange(popup->done, nullptr)) fn(std::move(result));
  };

  auto* backdrop = new PassThroughBackdrop([complete](const BackdropEvent& e) {
    if (e.kind == BackdropEvent::Kind::release || e.kind == BackdropEvent::Kind::wheel) {
      complete(std::nullopt);
    }
  });
  backdrop->setObjectName(QStringLiteral("popupBackdrop"));
  popup->backdrop = backdrop;

  auto* box = new PopupBox;
  box->setObjectName(QStringLiteral("popupTextField"));
  // Needed before insert, which would otherwise size the box to the window.
  box->setFillsWindow(false);
  box->setGeometry(QRect(windowPosition.toPoint(), QSize(360, 160)));
  auto* column = new QVBoxLayout(box);
  // The top margin clears the 35-pixel bar painted by PopupBox and adds 12; the sides leave 360 -
  // 20 - 20 = 320, the field's fixed width.
  column->setContentsMargins(20, 35 + 12, 20, 8);
  auto* field = new QLineEdit(box);
  field->setObjectName(QStringLiteral("popupField"));
  field->setFixedSize(320, 35);
  field->setFont(fontFor(FontFace::visby, 16, 500));
  field->setStyleSheet(QStringLiteral(
      "QLineEdit { background: white; color: black; border: 1px solid #0080FF; padding: 0 6px; }"));
  column->addWidget(field, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), box);
  ok->setObjectName(QStringLiteral("popupOk"));
  auto* cancel = new QPushButton(texts()->cancel(), box);
  cancel->setObjectName(QStringLiteral("popupCancel"));
  for (QPushButton* b : {ok, cancel}) {
    b->setStyleSheet(buttonStyle());
    b->setFont(fontFor(FontFace::visby, 14, 600));
    b->setCursor(Qt::PointingHandCursor);
    buttons->addStretch(1);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  column->addLayout(buttons);
  // field is a child of box, and box is the connection's context, so the captured pointer is not
  // used after the box is gone.
  QObject::connect(ok, &QPushButton::clicked, box, [complete, field] {
    complete(field->text());
  });
  // Enter in the field is OK.
  QObject::connect(field, &QLineEdit::returnPressed, box, [complete, field] { complete(field->text()); });
  QObject::connect(cancel, &QPushButton::clicked, box, [complete] { complete(std::nullopt); });
  popup->box = box;
  // A layer taken away by anyone else (the window closes, the stack is cleared) is a cancel.
  QObject::connect(box, &OverlayEntry::removed, [complete] { complete(std::nullopt); });
  QObject::connect(backdrop, &OverlayEntry::removed, [complete] { complete(std::nullopt); });

  // The backdrop goes in first so that the box lies above it and its field and buttons get the
  // pointer before the backdrop does.
  host->insert(backdrop);
  host->insert(box);
  field->setFocus();
}

}  // namespace quillon::ui
