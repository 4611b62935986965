#include "ui/widgets/brand.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QSvgRenderer>

#include <memory>

namespace quillon::ui {

namespace {

constexpr QSizeF kMark{85.74, 80}, kName{113.36, 20.76}, kTavrinLogo{242, 45};
constexpr double kRowGap = 10, kRowTrailing = 22.9;

// The parsed picture of an image resource, read once.
QSvgRenderer& picture(const QString& name) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> pictures;
  auto& renderer = pictures[name];
  if (!renderer) renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/quillon/ui/images/%1.svg").arg(name));
  return *renderer;
}

// An image resource drawn into rect, recoloured when a colour is given. A
// recoloured picture is drawn once per size and colour, then taken from the
// cache.
void paintPicture(QPainter& p, const QRectF& rect, const QString& name,
                  std::optional<QColor> color = std::nullopt, bool tint = false) {
  QSvgRenderer& renderer = picture(name);
  if (!renderer.isValid() || rect.isEmpty()) return;
  if (!color) {
    renderer.render(&p, rect);
    return;
  }
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QSize size = (rect.size() * dpr).toSize();
  static QCache<QString, QImage> drawn(16);
  const QString key = QStringLiteral("%1/%2x%3@%4/%5/%6")
                          .arg(name)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(dpr)
                          .arg(color->rgba(), 0, 16)
                          .arg(tint ? 1 : 0);
  if (const QImage* cached = drawn.object(key)) {
    p.drawImage(rect, *cached);
    return;
  }
  auto image = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
  image->setDevicePixelRatio(dpr);
  image->fill(Qt::transparent);
  {
    QPainter ip(image.get());
    ip.setRenderHint(QPainter::Antialiasing);
    renderer.render(&ip, QRectF(QPointF(0, 0), rect.size()));
    if (tint) {
      // A tint lays the colour over the picture as a multiply, then keeps the picture's own
      // coverage (the renderer draws in its own composition mode: the picture is drawn once,
      // and its copy gives the coverage back).
      const QImage picture = *image;
      ip.setCompositionMode(QPainter::CompositionMode_Multiply);
      ip.fillRect(QRectF(QPointF(0, 0), rect.size()), *color);
      ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      ip.drawImage(QPointF(0, 0), picture);
    } else {
      ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
      ip.fillRect(QRectF(QPointF(0, 0), rect.size()), *color);
    }
  }
  p.drawImage(rect, *image);
  drawn.insert(key, image.release());
}

}  // namespace

QSizeF logoSize(const LogoView& logo) {
  if (logo.kind == LogoView::Kind::tavrinLogo) return kTavrinLogo;
  return {kMark.width() + kRowGap + kName.width() + kRowTrailing, kMark.height()};
}

void paintLogo(QPainter& p, QPointF origin, const LogoView& logo) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const std::optional<QColor> white =
      logo.white ? std::optional<QColor>(Qt::white) : std::nullopt;
  if (logo.kind == LogoView::Kind::tavrinLogo) {
    paintPicture(p, QRectF(origin, kTavrinLogo), QStringLiteral("tavrin_logo"), white);
  } else {
    paintPicture(p, QRectF(origin, kMark), QStringLiteral("logo"));
    const QPointF nameAt(origin.x() + kMark.width() + kRowGap,
                         origin.y() + (kMark.height() - kName.height()) / 2);
    paintPicture(p, QRectF(nameAt, kName), QStringLiteral("logo_name"), white);
  }
  p.restore();
}

void paintEditionArt(QPainter& p, const QRectF& rect, const EditionArt& art) {
  if (!art.tavrinPicture) return;
  p.save();
  // The picture stays within its place, whatever its drawing holds.
  p.setClipRect(rect, Qt::IntersectClip);
  std::optional<QColor> tint;
  if (art.tint) tint = qcolor(*art.tint);
  paintPicture(p, rect, QStringLiteral("tavrin"), tint, true);
  p.restore();
}

}  // namespace quillon::ui
