/*
 * Turns a named SVG resource into a pixmap of one colour and shares the result through
 * QPixmapCache. Painting passes on the device's pixel ratio, so the pixmap is made at device
 * resolution.
 */
#include "ui/widgets/icons.h"

#include <QFile>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace quillon::ui {

QString iconPath(const QString& name) {
  return QStringLiteral(":/quillon/ui/icons/%1.svg").arg(name);
}

bool hasIcon(const QString& name) { return QFile::exists(iconPath(name)); }

QPixmap iconPixmap(const QString& name, QSize size, const QColor& color, qreal dpr) {
  // Drawn once per name, size and colour; later paints take it from the cache.
  const QString key = QStringLiteral("quillon-icon/%1/%2x%3@%4/%5")
                          .arg(name)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(dpr)
                          .arg(color.rgba(), 0, 16);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = QPixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(iconPath(name));
  // An unreadable picture leaves the pixmap transparent, and that blank result is cached as well.
  if (renderer.isValid()) {
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    // SourceIn keeps the drawn alpha and replaces the colour, so the picture's own colours do not
    // matter.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
  }
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

void paintIcon(QPainter& p, const QRectF& rect, const QString& name, const QColor& color) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // The source rectangle counts pixmap pixels: a 20 x 20 rect at ratio 2 reads 40 x 40.
  p.drawPixmap(rect, iconPixmap(name, rect.size().toSize(), color, dpr),
               QRectF(QPointF(0, 0), rect.size() * dpr));
}

}  // namespace quillon::ui
