// Painters of the sliders and small figures that both models' screens share: the round thumb,
// the value indicator above a thumb and the small down arrow. Each is stateless and paints
// from its geometry (control_rules.h) with the colours it is given; the 60% and TKL uses
// differ only in the sizes and colours they pass.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "ui/controls/control_rules.h"
#include "ui/theme/text_style.h"

namespace quillon::ui::controls {

// The down arrow: a filled chevron through (0, 2.5), (4.5, 7), (9, 2.5), (7.2, 0.7),
// (4.5, 3.4), (1.8, 0.7) in a 9 x 9 design box, scaled by width / 9 both ways and placed at
// the given top-left corner.
QPainterPath downArrowPath(double width, QPointF topLeft = {});
void paintDownArrow(QPainter& p, const QRectF& box, const QColor& color);

// A soft round shadow of `radius`: a 0x44000000 disc blurred by 2, 2.12 below the centre.
void paintShadowCircle(QPainter& p, QPointF centre, double radius);

// The round thumb. The 60% thumb is RoundThumb{10.5, 10.5} (21 x 21, a circle of 5.25 and a
// shadow of (0.7 + 0.3 a) x 6.3); the TKL lighting thumb is the same, its settings-tab thumb
// RoundThumb{15, 10.5}. Paints the blurred shadow 2.12 below the centre, the filled circle in
// fill and its 1-wide ring in outline.
void paintRoundThumb(QPainter& p, QPointF centre, const RoundThumb& thumb, double activation,
                     const QColor& fill, const QColor& outline);

// The value indicator: a label box with corners of radius 4 and a pointer below it towards
// the thumb, in color at opacity activation x enable (nothing at 0 or less), the label centred
// in the box in style. thumbHeight is the height of the slider's thumb, offset the shape's
// vertical offset (the screens use -20 and -24).
struct ValueIndicator {
  double offset = -20;
  QColor color{QColor::fromRgba(0xFF0080FF)};
  TextStyle style{FontFace::visby, 12, 600, 1.2, Argb(0xFFFFFFFF)};
};
void paintValueIndicator(QPainter& p, QPointF centre, const QString& label,
                         const ValueIndicator& shape, double thumbHeight, double activation,
                         double enable);
// The filled outline of an indicator: the rounded box and its pointer as one path.
QPainterPath valueIndicatorPath(const IndicatorGeometry& geometry);

}  // namespace quillon::ui::controls
