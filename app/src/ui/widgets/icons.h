// The toolkit's icons (SVG files of our own under :/quillon/ui/icons/), drawn in one colour.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QString>

namespace quillon::ui {

// The resource path of an icon by name ("check" -> ":/quillon/ui/icons/check.svg").
QString iconPath(const QString& name);
// Whether the icon exists.
bool hasIcon(const QString& name);
// Draws the icon into rect in color (the icon's own shapes, recoloured).
void paintIcon(QPainter& p, const QRectF& rect, const QString& name, const QColor& color);
// The icon as a pixmap of size at a device pixel ratio.
QPixmap iconPixmap(const QString& name, QSize size, const QColor& color, qreal dpr = 1.0);

}  // namespace quillon::ui
