/*
 * Builds the outlines of the down arrow and the value indicator as paths, and paints these and the
 * round thumb with a painter the caller owns. Where a painter's hint, pen, brush or opacity is
 * changed, save() and restore() enclose the change. paintRoundThumb lays its shadow first through
 * paintShadowCircle; paintValueIndicator measures the label, gets its geometry from
 * valueIndicator() and fills the path of valueIndicatorPath().
 */
#include "ui/controls/shapes.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>

#include "ui/widgets/painting.h"

namespace quillon::ui::controls {

QPainterPath downArrowPath(double width, QPointF topLeft) {
  const double s = width / 9.0;
  static constexpr double kPoints[][2] = {{0, 2.5}, {4.5, 7}, {9, 2.5}, {7.2, 0.7}, {4.5, 3.4}, {1.8, 0.7}};
  QPainterPath path;
  bool first = true;
  for (const auto& pt : kPoints) {
    const QPointF at = topLeft + QPointF(pt[0] * s, pt[1] * s);
    if (first) {
      path.moveTo(at);
      first = false;
    } else {
      path.lineTo(at);
    }
  }
  path.closeSubpath();
  return path;
}

void paintDownArrow(QPainter& p, const QRectF& box, const QColor& color) {
  // The negated test refuses a NaN width too. The height of the box is not read: a width of 18
  // scales by 2 and puts the tip 14 below the corner.
  if (!(box.width() > 0)) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(downArrowPath(box.width(), box.topLeft()), color);
  p.restore();
}

void paintShadowCircle(QPainter& p, QPointF centre, double radius) {
  const int pad = 8;
  // The pad leaves the blur room to spread: a radius of 6.3 gives 13 + 16 = 29 pixels.
  const int side = static_cast<int>(std::ceil(2 * radius)) + 2 * pad;
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it is cleared before the disc is drawn.
  img.fill(Qt::transparent);
  {
    QPainter ip(&img);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.setPen(Qt::NoPen);
    ip.setBrush(QColor::fromRgba(0x44000000));
    ip.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
  }
  p.drawImage(QPointF(centre.x() - side / 2.0, centre.y() + 2.12 - side / 2.0),
              gaussianBlur(img, 2));
}

void paintRoundThumb(QPainter& p, QPointF centre, const RoundThumb& thumb, double activation,
                     const QColor& fill, const QColor& outline) {
  const double shadow = std::max(0.0, thumb.shadowRadius(std::clamp(activation, 0.0, 1.0)));
  const double radius = std::max(0.0, thumb.radius());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (shadow > 0) paintShadowCircle(p, centre, shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(centre, radius, radius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(outline, 1));
  // The pen straddles the edge, so the ring reaches half a unit beyond the radius.
  p.drawEllipse(centre, radius, radius);
  p.restore();
}

QPainterPath valueIndicatorPath(const IndicatorGeometry& g) {
  QPainterPath path;
  path.addRoundedRect(g.box, 4, 4);
  QPainterPath pointer;
  pointer.moveTo(g.tip.x() - 5, g.box.bottom());
  pointer.lineTo(g.tip);
  pointer.lineTo(g.tip.x() + 5, g.box.bottom());
  pointer.closeSubpath();
  return path.united(pointer);
}

void paintValueIndicator(QPainter& p, QPointF centre, const QString& label,
                         const ValueIndicator& shape, double thumbHeight, double activation,
                         double enable) {
  const double opacity = activation * enable;
  if (!(opacity > 0)) return;
  const QFontMetricsF fm(shape.style.font());
  const QSizeF text(fm.horizontalAdvance(label), fm.height());
  const IndicatorGeometry g = valueIndicator(centre, text, thumbHeight, shape.offset);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Multiplying keeps a fade the caller has already set: 0.5 on the painter and 0.5 here give
  // 0.25.
  p.setOpacity(p.opacity() * std::min(1.0, opacity));
  p.fillPath(valueIndicatorPath(g), shape.color);
  paintText(p, g.box, Qt::AlignCenter, label, shape.style);
  p.restore();
}

}  // namespace quillon::ui::controls
