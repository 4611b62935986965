/*
 * Maps a locale tag to an SVG resource and paints it so that it covers the target, optionally with
 * rounded corners, keeping each parsed renderer for later paints.
 */
#include "ui/widgets/flags.h"

#include <QFile>
#include <QHash>
#include <QPainterPath>
#include <QSvgRenderer>

#include <memory>

namespace quillon::ui {

QString flagPath(const QString& tag) {
  return QStringLiteral(":/quillon/ui/flags/%1.svg").arg(tag.toLower());
}

bool hasFlag(const QString& tag) { return !tag.isEmpty() && QFile::exists(flagPath(tag)); }

void paintFlag(QPainter& p, const QRectF& rect, const QString& tag, double radius) {
  if (!hasFlag(tag)) return;
  // Each flag is read once.
  static QHash<QString, std::shared_ptr<QSvgRenderer>> flags;
  // Keyed in lower case like the path, so "DE" and "de" share one renderer.
  auto& parsed = flags[tag.toLower()];
  if (!parsed) parsed = std::make_shared<QSvgRenderer>(flagPath(tag));
  QSvgRenderer& renderer = *parsed;
  if (!renderer.isValid()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (radius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    p.setClipPath(clip, Qt::IntersectClip);
  }
  // The flag fills the rectangle, cut to its shape (a round badge shows its middle).
  const QSizeF native = renderer.defaultSize();
  // The larger ratio makes the flag cover the rect: 30 x 20 in 20 x 20 scales by max(0.67, 1) = 1,
  // and with radius 10 the clip cuts 5 off left and right.
  const double scale = std::max(rect.width() / native.width(), rect.height() / native.height());
  const QSizeF drawn = native * scale;
  renderer.render(&p, QRectF(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn));
  p.restore();
}

}  // namespace quillon::ui
