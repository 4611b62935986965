/*
 * Covers a window that is too small with an opaque layer and takes it away once the window has
 * grown enough. showEnlargeTip builds the overlay and hands it to the window's host, and a queued
 * check() then measures the window and starts watching it. Each resize or screen change queues
 * another check(), which stores the result in _state, and painting reads the boxes from that
 * state. When both dimensions suffice, check() runs the close callback, which removes the entry
 * through its host. The size rule and the box arithmetic are free of widgets, so they can be used
 * without a window.
 */
#include "ui/overlay/enlarge_tip.h"

#include <QEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "ui/theme/tkl_theme.h"
#include "ui/widgets/painting.h"

namespace quillon::ui {

namespace {
// The light grey surface covers the whole window; the picture stands in its middle.
constexpr keys::Argb kSurface{0xFFF1F1F1};
constexpr keys::Argb kBlue{0xFF43A6FF};
constexpr keys::Argb kGreen{0xFF4CAF50};
constexpr double kTrackLength = 160, kTrackThickness = 10;
constexpr double kBoxPadH = 16, kBoxPadV = 12, kBoxMargin = 12, kGap = 8;
const QSizeF kPictureSize{320, 200};
constexpr double kSurfacePad = 32;

// Black: the boxes stand on the light grey surface.
TextStyle boxTextStyle() { return {FontFace::visby, 12, 600, 1.33, keys::Argb(0xFF000000)}; }

// The box around a side info box, at its natural size.
QSizeF boxSize(const SideInfoBox& box) {
  // paintBox lays its parts out with the same font, gap and padding, so a change here must be made
  // there too. For a text 100 x 16, the vertical axis gives max(100, 160) by 16 + 8 + 10, that is
  // 160 x 34, and 192 x 58 with padding; the horizontal axis gives 118 x 160, and 150 x 184 with
  // padding.
  const QFontMetricsF metrics(boxTextStyle().font());
  const QSizeF text(metrics.horizontalAdvance(box.text()), metrics.height());
  const QSizeF track = box.trackSize();
  // Text above the track for the vertical axis (a wide track), beside it for the horizontal.
  const QSizeF content = box.axis == SideInfoBox::Axis::vertical
                             ? QSizeF(std::max(text.width(), track.width()),
                                      text.height() + kGap + track.height())
                             : QSizeF(text.width() + kGap + track.width(),
                                      std::max(text.height(), track.height()));
  return content + QSizeF(2 * kBoxPadH, 2 * kBoxPadV);
}

// Expects outer to have the size that boxSize gives for the same box; in a smaller rectangle the
// text and the track would run out of their places.
void paintBox(QPainter& p, const QRectF& outer, const SideInfoBox& box) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 61), 1));
  p.setBrush(QColor(255, 255, 255, 20));
  // The half pixel inset keeps the 1 wide outline wholly inside outer; a pen is centred on its
  // path, so half of it would otherwise fall outside.
  p.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  const QRectF inner = outer.adjusted(kBoxPadH, kBoxPadV, -kBoxPadH, -kBoxPadV);
  const QFontMetricsF metrics(boxTextStyle().font());
  const QSizeF track = box.trackSize();
  QRectF textRect, trackRect;
  if (box.axis == SideInfoBox::Axis::vertical) {
    textRect = QRectF(inner.left(), inner.top(), inner.width(), metrics.height());
    // Centred because a long text can make the box wider than the track.
    trackRect = QRectF(QPointF(inner.left() + (inner.width() - track.width()) / 2,
                               textRect.bottom() + kGap), track);
  } else {
    trackRect = QRectF(QPointF(inner.right() - track.width(),
                               inner.top() + (inner.height() - track.height()) / 2), track);
    // The track is placed first at the right, and the text gets what remains to its left, less the
    // gap.
    textRect = QRectF(inner.left(), inner.top(), trackRect.left() - kGap - inner.left(),
                      inner.height());
  }
  paintText(p, textRect, Qt::AlignCenter, box.text(), boxTextStyle());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 0, 0, 38));
  p.drawRoundedRect(trackRect, 4, 4);
  // barRect counts from the track's own corner, so it is moved to where the track was laid out.
  const QRectF bar = box.barRect().translated(trackRect.topLeft());
  // At ratio 0 one side of the bar is 0, and only the empty track is shown.
  if (bar.width() > 0 && bar.height() > 0) {
    p.setBrush(qcolor(box.barColor()));
    p.drawRoundedRect(bar, 4, 4);
  }
  p.restore();
}

// The pointer clears itself when the entry is destroyed, so a tip that went with its window is not
// answered again.
QPointer<OverlayEntry>& rememberedTip() {
  static QPointer<OverlayEntry> tip;
  return tip;
}
}  // namespace

// The negated test also turns a NaN ratio into 1. A physical 1920 x 1080 at 1.5 gives 1280 x 720
// and passes 1280 x 653; 1900 wide at 1.5 gives about 1266.7 and fails on the width alone.
WindowSizeCheck checkWindowSize(QSizeF physical, double dpr, QSize minimum) {
  if (!(dpr > 0)) dpr = 1.0;
  WindowSizeCheck check;
  check.logical = QSizeF(physical.width() / dpr, physical.height() / dpr);
  check.widthEnough = check.logical.width() >= minimum.width();
  check.heightEnough = check.logical.height() >= minimum.height();
  return check;
}

double SideInfoBox::ratio() const {
  // Keeps the division below away from zero; such a box has an empty bar, and barColor answers
  // blue for it.
  if (required <= 0) return 0.0;
  return std::clamp(static_cast<double>(current) / required, 0.0, 1.0);
}

QString SideInfoBox::text() const {
  return QStringLiteral("%1  %2 / %3").arg(label).arg(current).arg(required);
}

QSizeF SideInfoBox::trackSize() const {
  return axis == Axis::horizontal ? QSizeF(kTrackThickness, kTrackLength)
                                  : QSizeF(kTrackLength, kTrackThickness);
}

// The bar grows downwards for the horizontal axis and to the right for the vertical one. A height
// of 490 out of 653 has a ratio of about 0.75, so it fills about 120 of the 160.
QRectF SideInfoBox::barRect() const {
  const QSizeF track = trackSize();
  return axis == Axis::horizontal ? QRectF(0, 0, track.width(), track.height() * ratio())
                                  : QRectF(0, 0, track.width() * ratio(), track.height());
}

// The clamp in ratio() returns exactly 1.0 for a requirement that is met or exceeded, so the
// comparison needs no tolerance.
keys::Argb SideInfoBox::barColor() const { return ratio() >= 1.0 ? kGreen : kBlue; }

// The first check is queued because the overlay usually has no parent here: showEnlargeTip inserts
// it into the host only after construction, and check() does nothing without a parent.
EnlargeTipOverlay::EnlargeTipOverlay(QSize minimum, std::function<void()> onClose,
                                     keys::Argb barrierColor, QWidget* parent)
    : OverlayEntry(parent), _minimum(minimum), _onClose(std::move(onClose)),
      _barrierColor(barrierColor) {
  setObjectName(QStringLiteral("enlargeTip"));
  // After the first frame: check once the entry is placed.
  QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
}

std::vector<SideInfoBox> EnlargeTipOverlay::boxes() const {
  std::vector<SideInfoBox> out;
  if (!_state.heightEnough) {
    // The cast drops the fraction, so a height of 652.6 reads as 652 and not as the 653 it falls
    // short of.
    out.push_back({QStringLiteral("Height"), static_cast<int>(_state.logical.height()),
                   _minimum.height(), SideInfoBox::Axis::horizontal});
  }
  if (!_state.widthEnough) {
    out.push_back({QStringLiteral("Width"), static_cast<int>(_state.logical.width()),
                   _minimum.width(), SideInfoBox::Axis::vertical});
  }
  return out;
}

// Safe to call at any time: without a parent, or after the tip has closed, it returns at once.
void EnlargeTipOverlay::check() {
  QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
  if (!window || _closed) return;
  // The filter follows the overlay to a new window and is installed once for each, however often
  // check() runs.
  if (_watched != window) {
    if (_watched) _watched->removeEventFilter(this);
    _watched = window;
    window->installEventFilter(this);
  }
  // Widget sizes are logical already; the rule takes the physical size and ratio.
  const double dpr = window->devicePixelRatioF();
  _state = checkWindowSize(QSizeF(window->size()) * dpr, dpr, _minimum);
  if (_state.enough()) {
    // Set before the callback, which may remove this overlay, so that checks still waiting in the
    // event loop cannot report the close a second time.
    _closed = true;
    if (_onClose) _onClose();
    return;
  }
  update();
}

bool EnlargeTipOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watched) {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::ScreenChangeInternal:
        // Queued so that a check that ends in removing the overlay runs after the window has
        // finished with this event. A screen change counts because it can alter the pixel ratio.
        QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
        break;
      default:
        break;
    }
  }
  return false;
}

// The surface is 384 x 264, the picture with 32 on each side. In a tip of 1000 x 600 its corner
// lies at (308, 168); in a tip smaller than the surface the corner turns negative and both sides
// are cut equally.
QRectF EnlargeTipOverlay::surfaceRect() const {
  const QSizeF surface = kPictureSize + QSizeF(2 * kSurfacePad, 2 * kSurfacePad);
  return QRectF(QPointF(width() - surface.width(), height() - surface.height()) / 2, surface);
}

void EnlargeTipOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The barrier covers the page beneath; the picture stands on the light surface in the middle.
  p.fillRect(rect(), qcolor(_barrierColor));
  const QRectF surface = surfaceRect();
  p.setPen(Qt::NoPen);
  p.setBrush(qcolor(kSurface));
  p.drawRoundedRect(surface, 12, 12);
  QSvgRenderer picture(QStringLiteral(":/quillon/ui/images/enlarge_tip.svg"));
  // Taking the padding off again leaves exactly the picture's 320 x 200; if the image cannot be
  // loaded, the surface stays empty.
  if (picture.isValid()) picture.render(&p, surface.adjusted(kSurfacePad, kSurfacePad, -kSurfacePad, -kSurfacePad));
  for (const SideInfoBox& box : boxes()) {
    const QSizeF size = boxSize(box);
    QPointF at;
    if (box.axis == SideInfoBox::Axis::horizontal) {
      // Height: centred vertically at the right edge.
      at = QPointF(width() - kBoxMargin - size.width(), (height() - size.height()) / 2);
    } else {
      // Width: centred horizontally at the bottom edge.
      at = QPointF((width() - size.width()) / 2, height() - kBoxMargin - size.height());
    }
    paintBox(p, QRectF(at, size), box);
  }
}

QPointer<OverlayEntry> showEnlargeTip(QWidget* context) {
  QPointer<OverlayEntry>& tip = rememberedTip();
  // An entry that was removed but not yet deleted is no longer placed, so a new tip is made
  // instead of answering the old one.
  if (tip && tip->isPlaced()) return tip;
  OverlayHost* host = OverlayHost::of(context);
  if (!host) return nullptr;
  // The callback must exist before the overlay it removes, so it holds a shared pointer that is
  // filled in after construction.
  auto self = std::make_shared<QPointer<OverlayEntry>>();
  // onClose: take the entry off and forget it.
  auto close = [self] {
    // Forgets the tip only if it is still this one, so a late close leaves a newer tip remembered.
    if (rememberedTip() == *self) rememberedTip() = nullptr;
    if (*self) (*self)->remove();
  };
  auto* overlay = new EnlargeTipOverlay(kTklMinimumWindow, close, kSurface);
  *self = overlay;
  host->insert(overlay);
  tip = overlay;
  return tip;
}

}  // namespace quillon::ui
