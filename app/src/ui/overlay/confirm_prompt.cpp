#include "ui/overlay/confirm_prompt.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/controls/styled_button.h"
#include "ui/overlay/file_dialogs.h"
#include "ui/theme/look.h"

namespace quillon::ui {

namespace {
constexpr double kCardWidth = 400;
constexpr double kTextWidth = 368;
constexpr double kButtonWidth = 152, kButtonHeight = 40, kButtonGap = 16;

// The barrier over the window's bands beside a scaled canvas whose prompt dims the canvas: the
// window less the canvas as drawn (its edges antialiased, so that an edge inside a window pixel
// is dimmed once, by the two together). The pointer passes: nothing lies in the bands.
class BandBarrier : public OverlayEntry {
 public:
  BandBarrier(QGraphicsProxyWidget* proxy, ConfirmPrompt* prompt) : _proxy(proxy), _prompt(prompt) {
    setObjectName(QStringLiteral("promptBands"));
    setPassThrough(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_proxy || !_prompt || !_proxy->scene() || _proxy->scene()->views().isEmpty()) return;
    QGraphicsView* view = _proxy->scene()->views().first();
    const QRectF drawn = view->viewportTransform().mapRect(_proxy->sceneBoundingRect());
    const QPointF at = view->viewport()->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    QPainterPath bands;
    bands.setFillRule(Qt::OddEvenFill);
    bands.addRect(QRectF(rect()));
    bands.addRect(drawn.translated(at));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(bands, Look::of(_prompt->lookWidget()).promptBarrier);
  }

 private:
  QPointer<QGraphicsProxyWidget> _proxy;
  QPointer<ConfirmPrompt> _prompt;
};

double textHeight(const QString& text, const QFont& font) {
  const QFontMetricsF fm(font);
  return fm.boundingRect(QRectF(0, 0, kTextWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text)
      .height();
}
}  // namespace

ConfirmPrompt::ConfirmPrompt(PromptTexts texts, std::function<void(bool)> done, QWidget* parent)
    : OverlayEntry(parent), _texts(std::move(texts)), _done(std::move(done)) {
  setObjectName(QStringLiteral("confirmPrompt"));
  _cancel = new controls::StyledButton(
      _texts.cancel,
      [this](const controls::StyledButton&) { return controls::outlinedPaint(lookWidget(), 8, 16); }, this);
  _ok = new controls::StyledButton(
      _texts.ok,
      [this](const controls::StyledButton&) {
        controls::TextButton::Paint paint = controls::filledPaint(lookWidget(), 8, 16);
        const Look& look = Look::of(lookWidget());
        paint.fill = look.promptOkFill;
        paint.text.color = Argb{look.promptOkText.rgba()};
        return paint;
      },
      this);
  _cancel->setObjectName(QStringLiteral("promptCancel"));
  _ok->setObjectName(QStringLiteral("promptOk"));
  // "OK" confirms what the prompt asks (a deletion): a double click that reaches it confirms
  // once, and not another prompt's question in its place.
  controls::actOncePerDoubleClick(*_ok);
  _cancel->setVisible(!_texts.cancel.isEmpty());
  connect(_cancel, &controls::PaintedButton::clicked, this, [this] { answer(false); });
  connect(_ok, &controls::PaintedButton::clicked, this, [this] { answer(true); });
  // The application's keys pass here, a prompt made later before this one.
  qApp->installEventFilter(this);
}

ConfirmPrompt::~ConfirmPrompt() {
  if (_done) {
    auto done = std::move(_done);
    _done = nullptr;
    done(false);
  }
}

void ConfirmPrompt::answer(bool ok) {
  if (!_done) return;
  auto done = std::move(_done);
  _done = nullptr;
  remove();
  done(ok);
}

bool ConfirmPrompt::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !_done || !isPlaced()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Escape || key->isAutoRepeat()) return false;
  // A key reaches the window's QWindow first, then the widget with the focus, in this window
  // or (for a prompt inside the scaled canvas) in the window of the view that shows it.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || hostWindow(widget) != hostWindow(this)) return false;
  answer(false);
  return true;
}

QRectF ConfirmPrompt::card() const {
  const Look& look = Look::of(lookWidget());
  const double h = 24 + textHeight(_texts.title, look.style(18, 700, Qt::black).font()) + 12 +
                   textHeight(_texts.message, look.style(16, 400, Qt::black).font()) + 24 +
                   kButtonHeight + 24;
  // On whole pixels, so that its edge is drawn sharp.
  return {std::round((width() - kCardWidth) / 2), std::round((height() - h) / 2), kCardWidth, std::round(h)};
}

void ConfirmPrompt::resizeEvent(QResizeEvent*) {
  const QRectF c = card();
  const double left = c.center().x() - kButtonWidth - kButtonGap / 2;
  const double top = c.bottom() - 24 - kButtonHeight;
  _cancel->setGeometry(QRectF(left, top, kButtonWidth, kButtonHeight).toRect());
  const double okLeft =
      _texts.cancel.isEmpty() ? c.center().x() - kButtonWidth / 2 : left + kButtonWidth + kButtonGap;
  _ok->setGeometry(QRectF(okLeft, top, kButtonWidth, kButtonHeight).toRect());
}

void ConfirmPrompt::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Look& look = Look::of(lookWidget());
  p.fillRect(rect(), look.promptBarrier);
  const QRectF c = card();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 40));
  p.drawRoundedRect(c.translated(0, 4).adjusted(-2, -2, 2, 2), 12, 12);
  p.setBrush(look.promptCard);
  if (look.promptOutline) {
    p.setPen(QPen(*look.promptOutline, 1));
    p.drawRoundedRect(c.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(Qt::NoPen);
  } else {
    p.drawRoundedRect(c, 10, 10);
  }
  const QFont title = look.style(18, 700, Qt::black).font();
  const QFont message = look.style(16, 400, Qt::black).font();
  const double tx = c.left() + (kCardWidth - kTextWidth) / 2;
  double y = c.top() + 24;
  p.setPen(look.promptText);
  p.setFont(title);
  const double th = textHeight(_texts.title, title);
  p.drawText(QRectF(tx, y, kTextWidth, th), Qt::AlignHCenter | Qt::TextWordWrap, _texts.title);
  y += th + 12;
  p.setFont(message);
  p.drawText(QRectF(tx, y, kTextWidth, textHeight(_texts.message, message)),
             Qt::AlignHCenter | Qt::TextWordWrap, _texts.message);
}

QPointer<ConfirmPrompt> showConfirmPrompt(QWidget* context, PromptTexts texts,
                                          std::function<void(bool)> done) {
  auto* prompt = new ConfirmPrompt(std::move(texts), std::move(done));
  prompt->setLookFrom(context);
  OverlayHost::of(context)->insert(prompt);
  // Inside a scaled canvas, the window's bands beside the canvas are dimmed with it.
  if (QWidget* window = hostWindow(context); context && window != context->window()) {
    if (QGraphicsProxyWidget* proxy = context->window()->graphicsProxyWidget()) {
      auto* bands = new BandBarrier(proxy, prompt);
      OverlayHost::of(window)->insert(bands);
      QPointer<BandBarrier> held(bands);
      QObject::connect(prompt, &OverlayEntry::removed, bands, [held] {
        if (held) held->remove();
      });
      QObject::connect(prompt, &QObject::destroyed, bands, [held] {
        if (held && held->isPlaced()) held->remove();
      });
    }
  }
  return prompt;
}

QPointer<ConfirmPrompt> showNotice(QWidget* from, const QString& title, const QString& message) {
  auto* notice = new ConfirmPrompt({title, message, QString()}, [](bool) {});
  notice->setObjectName(QStringLiteral("notice"));
  notice->setLookFrom(from);
  OverlayHost::of(hostWindow(from))->insert(notice);
  return notice;
}

}  // namespace quillon::ui
