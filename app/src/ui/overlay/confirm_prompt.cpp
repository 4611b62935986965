#include "ui/overlay/confirm_prompt.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

#include "ui/controls/styled_button.h"
#include "ui/overlay/file_dialogs.h"
#include "ui/theme/look.h"

namespace quillon::ui {

namespace {
constexpr double kCardWidth = 400;
constexpr double kTextWidth = 368;
constexpr double kButtonWidth = 152, kButtonHeight = 40, kButtonGap = 16;

// The view that draws the scaled canvas `proxy` holds, if any.
QGraphicsView* canvasView(const QGraphicsProxyWidget* proxy) {
  if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty()) return nullptr;
  return proxy->scene()->views().first();
}

// The viewport's pixels that the scaled canvas covers whole, in the viewport's coordinates. Its
// edges may fall inside a pixel: a prompt's barrier inside the canvas dims only these, and the
// bands' barrier the rest of the window, so that each pixel is dimmed once, wholly (two partial
// dims of an edge's pixel would leave it lighter than the rest).
QRect wholePixels(const QGraphicsView& view, const QGraphicsProxyWidget& proxy) {
  const QRectF drawn = view.viewportTransform().mapRect(proxy.sceneBoundingRect());
  constexpr double kNear = 1e-6;  // an edge on a pixel's border, as the transform gives it
  const int left = static_cast<int>(std::ceil(drawn.left() - kNear));
  const int top = static_cast<int>(std::ceil(drawn.top() - kNear));
  const int right = static_cast<int>(std::floor(drawn.right() + kNear));
  const int bottom = static_cast<int>(std::floor(drawn.bottom() + kNear));
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The barrier over the window's bands beside a scaled canvas whose prompt dims the canvas: the
// window less the pixels the canvas covers whole. The pointer passes: nothing lies in the bands.
class BandBarrier : public OverlayEntry {
 public:
  BandBarrier(QGraphicsProxyWidget* proxy, ConfirmPrompt* prompt) : _proxy(proxy), _prompt(prompt) {
    setObjectName(QStringLiteral("promptBands"));
    setPassThrough(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QGraphicsView* view = canvasView(_proxy);
    if (!view || !_prompt) return;
    const QPoint at = view->viewport()->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    const QRegion bands = QRegion(rect()).subtracted(wholePixels(*view, *_proxy).translated(at));
    QPainter p(this);
    p.setClipRegion(bands);
    p.fillRect(rect(), Look::of(_prompt->lookWidget()).promptBarrier);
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

QRectF ConfirmPrompt::barrier() const {
  // Inside a scaled canvas: the part the canvas covers whole in the window's pixels (the bands'
  // barrier dims the rest).
  const QGraphicsProxyWidget* proxy = window()->graphicsProxyWidget();
  const QGraphicsView* view = canvasView(proxy);
  if (!view) return rect();
  const QRectF scene = view->viewportTransform().inverted().mapRect(QRectF(wholePixels(*view, *proxy)));
  const QRectF canvas = scene.translated(-proxy->scenePos());
  return QRectF(rect()).intersected(canvas.translated(-QPointF(mapTo(window(), QPoint(0, 0)))));
}

void ConfirmPrompt::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Look& look = Look::of(lookWidget());
  // Without antialiasing: a pixel is dimmed when its centre lies in the barrier, so the edges
  // on the window's pixel borders dim each pixel wholly or not at all.
  p.fillRect(barrier(), look.promptBarrier);
  p.setRenderHint(QPainter::Antialiasing);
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
