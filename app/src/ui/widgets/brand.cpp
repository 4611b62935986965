#include "ui/widgets/brand.h"

#include <QImage>
#include <QSvgRenderer>

namespace quillon::ui {

namespace {

constexpr QSizeF kMark{85.74, 80}, kName{113.36, 20.76}, kTavrinLogo{242, 45};
constexpr double kRowGap = 10, kRowTrailing = 22.9;

// An image resource drawn into rect, recoloured when a colour is given.
void paintPicture(QPainter& p, const QRectF& rect, const QString& name,
                  std::optional<QColor> color = std::nullopt, bool tint = false) {
  QSvgRenderer renderer(QStringLiteral(":/quillon/ui/images/%1.svg").arg(name));
  if (!renderer.isValid() || rect.isEmpty()) return;
  if (!color) {
    renderer.render(&p, rect);
    return;
  }
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  QImage image((rect.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    QPainter ip(&image);
    ip.setRenderHint(QPainter::Antialiasing);
    renderer.render(&ip, QRectF(QPointF(0, 0), rect.size()));
    if (tint) {
      // A tint lays the colour over the picture as a multiply.
      ip.setCompositionMode(QPainter::CompositionMode_Multiply);
      ip.fillRect(QRectF(QPointF(0, 0), rect.size()), *color);
      ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      renderer.render(&ip, QRectF(QPointF(0, 0), rect.size()));
    } else {
      ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
      ip.fillRect(QRectF(QPointF(0, 0), rect.size()), *color);
    }
  }
  p.drawImage(rect, image);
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
  std::optional<QColor> tint;
  if (art.tint) tint = qcolor(*art.tint);
  paintPicture(p, rect, QStringLiteral("tavrin"), tint, true);
  p.restore();
}

}  // namespace quillon::ui
