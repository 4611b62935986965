// The flags of the language menu: one picture of our own per locale tag in lower case (the
// language code, or the language code, "-" and the country code): de, en, es, fr, id, ja,
// ko, pt, ru, th, vi and zh-cn.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

namespace quillon::ui {

// Whether the flag set has a flag for the tag.
bool hasFlag(const QString& tag);
QString flagPath(const QString& tag);
// Draws the flag into rect, clipped to corners of the given radius (nothing without a flag).
void paintFlag(QPainter& p, const QRectF& rect, const QString& tag, double radius = 0);

}  // namespace quillon::ui
