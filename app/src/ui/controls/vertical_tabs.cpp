/*
 * Draws and hit-tests a vertical menu of labelled rows, and slides pages up or down when another
 * index is chosen. The menu derives hit areas, label boxes and badges from the same row geometry,
 * so a click lands on what is painted. A click only emits tabClicked; the highlight moves when
 * setCurrent is called. The view has its factory build a page at each change of index, then an
 * animation advances _t from its start value to 1 and place() turns it into the positions of the
 * outgoing and incoming pages.
 */
#include "ui/controls/vertical_tabs.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>

#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/widgets/painting.h"

namespace quillon::ui::controls {

double SlideRules::startValue(bool wasSliding, double progress) {
  return wasSliding ? std::clamp(progress * 0.2, 0.0, 0.3) : 0.0;
}

// --- menu

VerticalTabMenu::VerticalTabMenu(std::vector<QString> labels, QWidget* parent)
    : PointerControl(parent), _labels(std::move(labels)) {
  setMouseTracking(true);
  repaintOnThemeChange(this);
}

// The current index and the badges are kept, so they then apply to whichever new labels stand at
// those positions.
void VerticalTabMenu::setLabels(std::vector<QString> labels) {
  _labels = std::move(labels);
  update();
}

void VerticalTabMenu::setCurrent(int index) {
  if (_current == index) return;
  _current = index;
  update();
}

void VerticalTabMenu::setBadge(int index, bool on) {
  if (on == badge(index)) return;
  if (on) {
    _badges.insert(index);
  } else {
    _badges.erase(index);
  }
  update();
}

// With a gap, rows have a fixed height and stack from the top. Without one they share the menu's
// height, each centred in its share: 300 high with 5 rows gives steps of 60, so a row 40 high
// starts 10 below its step's top.
QRectF VerticalTabMenu::rowRect(int index) const {
  const auto& s = Look::of(this).settings;
  const double left = (width() - s.rowWidth) / 2;
  const double step =
      s.rowGap > 0 ? s.rowHeight + s.rowGap : static_cast<double>(height()) / std::max(1, count());
  const double h = s.rowGap > 0 ? s.rowHeight : std::min(s.rowHeight, step);
  const double top = s.rowGap > 0 ? index * step : index * step + (step - h) / 2;
  return {left, top, s.rowWidth, h};
}

int VerticalTabMenu::rowAt(QPointF p) const {
  const auto& s = Look::of(this).settings;
  if (s.rowGap <= 0 && count() > 0) {
    // Rows share the height: a click on a separator line belongs to the row below it.
    const double step = static_cast<double>(height()) / count();
    const QRectF first = rowRect(0);
    if (p.x() < first.left() || p.x() > first.right() || p.y() < 0 || p.y() >= height()) return -1;
    // The lines are 1.5 high, centred on the rows' boundaries.
    return std::min(count() - 1, static_cast<int>((p.y() + 0.75) / step));
  }
  for (int i = 0; i < count(); ++i) {
    if (rowRect(i).contains(p)) return i;
  }
  return -1;
}

bool VerticalTabMenu::takesPress(const QMouseEvent& event) const {
  return event.button() == Qt::LeftButton && rowAt(event.position()) >= 0;
}

// The row under the release counts, not the one pressed, and releasing on the current row emits
// nothing.
void VerticalTabMenu::released(QMouseEvent& event) {
  const int row = rowAt(event.position());
  if (row >= 0 && row != _current && releasedInside(event)) Q_EMIT tabClicked(row);
}

void VerticalTabMenu::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(event->position());
  if (row != _hovered) {
    _hovered = row;
    update();
  }
  PointerControl::mouseMoveEvent(event);
}

void VerticalTabMenu::leaveEvent(QEvent*) {
  _hovered = -1;
  update();
}

QRectF VerticalTabMenu::labelBox(int index) const {
  const QRectF r = rowRect(index);
  return Look::of(this).settings.separators ? r.adjusted(9.5 + 12, 0, -40, 0) : r.adjusted(8, 0, -8, 0);
}

// The index must be a valid label position, as it is not checked here.
FittedCaption VerticalTabMenu::label(int index) const {
  const Look& look = Look::of(this);
  const auto& s = look.settings;
  // The weight alone shapes the lines; the colour is the row's.
  const TextStyle style = look.style(s.labelSize, s.separators ? 600 : 700, s.rowText);
  return fitCaption(_labels[static_cast<size_t>(index)], style.font(), labelBox(index).size());
}

QRectF VerticalTabMenu::badgeRect(int index) const {
  const QRectF r = rowRect(index);
  constexpr double w = 40, h = 18;
  // Without separators the badge sits at a fixed place 16 from the row's right edge; with them it
  // follows the text, 6 after the widest fitted line.
  if (!Look::of(this).settings.separators) return {r.right() - 16 - w, r.center().y() - h / 2, w, h};
  const FittedCaption caption = label(index);
  const QFontMetricsF fm(caption.font);
  double widest = 0;
  for (const QString& line : caption.lines) widest = std::max(widest, fm.horizontalAdvance(line));
  return {labelBox(index).left() + widest + 6, r.center().y() - h / 2, w, h};
}

void VerticalTabMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Look& look = Look::of(this);
  const auto& s = look.settings;
  if (s.menuFill.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(s.menuFill);
    p.drawRoundedRect(QRectF(rect()), look.panelRadius, look.panelRadius);
  }
  for (int i = 0; i < count(); ++i) {
    const QRectF r = rowRect(i);
    const bool selected = i == _current;
    QColor fill = selected ? s.rowSelectedFill : s.rowFill;
    // The selected row is drawn even when its fill is transparent, since its border must still
    // show.
    if (fill.alpha() > 0 || selected) {
      p.setPen(selected ? QPen(s.rowSelectedBorder, 1.5) : Qt::NoPen);
      p.setBrush(fill);
      // The inset is half the 1.5 pen, which keeps the border within the row.
      p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), s.rowRadius, s.rowRadius);
    }
    if (!selected && i == _hovered) {
      p.setPen(Qt::NoPen);
      p.setBrush(look.hoverTint);
      p.drawRoundedRect(r, s.rowRadius, s.rowRadius);
    }
    const QRectF textBox = labelBox(i);
    const FittedCaption caption = label(i);
    p.setFont(caption.font);
    p.setPen(selected ? s.rowSelectedText : s.rowText);
    const auto align = (s.separators ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
    p.drawText(textBox, static_cast<int>(align), caption.lines.join(u'\n'));
    if (badge(i)) {
      const QRectF b = badgeRect(i);
      p.setPen(Qt::NoPen);
      p.setBrush(look.badge);
      p.drawRoundedRect(b, 9, 9);
      p.setPen(look.badgeText);
      p.setFont(look.style(10, 700, look.badgeText).font());
      p.drawText(b, Qt::AlignCenter, QStringLiteral("NEW"));
    }
  }
  if (s.separators) {
    p.setPen(QPen(QColor(0xDE, 0xE5, 0xE8, 0x99), 1.5));
    const double step = static_cast<double>(height()) / std::max(1, count());
    for (int k = 1; k < count(); ++k)
      p.drawLine(QPointF(10, k * step), QPointF(width() - 10, k * step));
  }
}

// --- view

SlideTabView::SlideTabView(Factory factory, int index, QWidget* parent)
    : QWidget(parent),
      _factory(std::move(factory)),
      _current(index),
      _animation(new QVariantAnimation(this)) {
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  _animation->setEasingCurve(QEasingCurve::InOutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _t = v.toDouble();
    place();
  });
  connect(_animation, &QVariantAnimation::finished, this, [this] { finish(); });
  _currentPage = _factory(_current, this);
  place();
}

void SlideTabView::slideTo(int index, int durationMs) {
  if (index == _current) return;
  const bool was = _sliding;
  // Read before the page and animation state is replaced, because the new start value depends on
  // how far the old slide got.
  const double progress = _animation->currentValue().toDouble();
  _animation->stop();
  // Stopping midway does not emit finished, so the page still sliding out has to be disposed of
  // here.
  if (_previousPage) _previousPage->deleteLater();
  _previous = _current;
  _previousPage = _currentPage;
  _current = index;
  _currentPage = _factory(_current, this);
  if (_currentPage) _currentPage->show();
  if (durationMs <= 0) {
    finish();
    return;
  }
  // Set before place() runs, which hides the outgoing page and puts the new one at rest whenever
  // this is false.
  _sliding = true;
  const double start = SlideRules::startValue(was, progress);
  _t = start;
  // The time shrinks with the distance left: a start of 0.1 turns 300 ms into 270 ms.
  _animation->setDuration(static_cast<int>(durationMs * (1.0 - start)));
  _animation->setStartValue(start);
  _animation->start();
  place();
}

void SlideTabView::finish() {
  _sliding = false;
  _t = 1;
  if (_previousPage) {
    _previousPage->hide();
    // Deletion waits for the event loop, so a page whose own signal led here is not destroyed
    // while its handler runs.
    _previousPage->deleteLater();
  }
  place();
}

void SlideTabView::resizeEvent(QResizeEvent*) { place(); }

// Both pages shift by parts of the full height and stay about one height apart: with h = 400, d =
// -1 and _t = 0.25, the old page is at -100 and the new one at 300. Resizing mid-slide recomputes
// both from the same _t.
void SlideTabView::place() {
  const QRect box = rect().adjusted(inset, inset, -inset, -inset);
  const int h = height();
  const int d = SlideRules::direction(_previous, _current);
  if (_previousPage) {
    _previousPage->setGeometry(box.translated(0, static_cast<int>(h * d * _t)));
    _previousPage->setVisible(_sliding);
  }
  if (_currentPage) {
    const int shift = _sliding ? static_cast<int>(h * -d * (1 - _t)) : 0;
    _currentPage->setGeometry(box.translated(0, shift));
    _currentPage->raise();
    _currentPage->show();
  }
}

}  // namespace quillon::ui::controls
