// The logo and the edition picture of a TKL look (pictures of our own standing in for the
// product's artwork).
#pragma once

#include <QPainter>
#include <QRectF>

#include "ui/theme/tkl_theme.h"

namespace quillon::ui {

// The logo's size: the logo row (85.74 x 80, gap 10, 113.36 x 20.76, gap 22.9) or the Tavrin
// logo (242 x 45).
QSizeF logoSize(const LogoView& logo);
// Draws the logo with its top-left corner at origin.
void paintLogo(QPainter& p, QPointF origin, const LogoView& logo);
// Draws the edition picture stretched over rect, tinted when the look tints it; nothing for
// looks without one.
void paintEditionArt(QPainter& p, const QRectF& rect, const EditionArt& art);

}  // namespace quillon::ui
