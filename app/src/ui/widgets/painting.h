// Small painting helpers shared by the toolkit's widgets.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "ui/theme/text_style.h"

namespace quillon::ui {

// A Gaussian blur of the image (three box passes per axis, which approximate it closely).
QImage gaussianBlur(const QImage& image, double sigma);

// A circular progress indicator of the given diameter at centre, with its arc turned by
// angle degrees (stroke 4, as the toolkit's indicator).
void paintProgressIndicator(QPainter& p, QPointF centre, double diameter, const QColor& color,
                            double angle);

// Text in a rectangle in the style's font and colour (plain text, no markup).
void paintText(QPainter& p, const QRectF& rect, int flags, const QString& text,
               const TextStyle& style);

}  // namespace quillon::ui
