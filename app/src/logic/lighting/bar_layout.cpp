#include "logic/lighting/bar_layout.h"

#include <algorithm>

namespace quillon::lighting {
namespace {

// A body at its full size, and how far the halo reaches beyond it.
constexpr QSizeF kBodySize{35.5, 35.5};
constexpr double kHaloReach = 6;
constexpr double kHaloRadius = 10;
constexpr double kBodyTop = 9;  // below the plate's top
// The slots' room inside the plate: the plate less an inset at each end, chosen so that a glow
// above the outermost slot still ends inside the picture.
constexpr double kInset = 10;

}  // namespace

BarLayout::BarLayout(size_t ledCount)
    : _count(ledCount),
      _pitch((kPlateSize.width() - 2 * kInset) / static_cast<double>(std::max<size_t>(ledCount, 1))),
      // A gap between neighbours of a tenth of the slot.
      _bodyWidth(std::min(kBodySize.width(), _pitch * 0.9)) {}

QRectF BarLayout::plate() const {
  return {QPointF((kSize.width() - kPlateSize.width()) / 2, kSize.height() - kPlateSize.height()),
          kPlateSize};
}

double BarLayout::slotLeft(size_t slot) const {
  return plate().left() + kInset + _pitch * static_cast<double>(slot);
}

QRectF BarLayout::body(size_t slot) const {
  return {slotLeft(slot) + (_pitch - _bodyWidth) / 2, plate().top() + kBodyTop, _bodyWidth,
          kBodySize.height()};
}

QRectF BarLayout::halo(size_t slot) const {
  return body(slot).adjusted(-kHaloReach, -kHaloReach, kHaloReach, kHaloReach);
}

double BarLayout::haloRadius() const {
  return std::min(kHaloRadius, (_bodyWidth + 2 * kHaloReach) / 2);
}

QPointF BarLayout::glowCentre(size_t slot) const {
  return {slotLeft(slot) + _pitch / 2, kGlowRadius};
}

QRectF BarLayout::slotArea(size_t slot) const {
  const QPointF c = glowCentre(slot);
  const QRectF glow(c.x() - kGlowRadius, c.y() - kGlowRadius, 2 * kGlowRadius, 2 * kGlowRadius);
  return glow.united(halo(slot)).united(body(slot));
}

}  // namespace quillon::lighting
