// Where the light bar's live picture draws: the bar's plate, and for each of the bar's LEDs a
// body, the halo around it and the glow above it, laid out from the plate and the LED count.
// The LEDs share the plate's width in equal slots, each body inside the plate, and every glow
// lies whole inside the picture (it fades out before the picture's edges), whatever the count.
#pragma once

#include <cstddef>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace quillon::lighting {

class BarLayout {
 public:
  // The picture's size, and the plate's.
  static constexpr QSizeF kSize{500, 112};
  static constexpr QSizeF kPlateSize{440, 54};

  explicit BarLayout(size_t ledCount);

  size_t count() const { return _count; }
  QRectF area() const { return {QPointF(0, 0), kSize}; }
  // The plate, centred across the picture at its bottom.
  QRectF plate() const;
  // Slot 0 at the left. Every slot is as wide as the plate's room allows, up to its full size.
  QRectF body(size_t slot) const;
  QRectF halo(size_t slot) const;
  double haloRadius() const;
  // The glow: a circle that fades out at its radius.
  QPointF glowCentre(size_t slot) const;
  static constexpr double kGlowRadius = 40;
  // All that slot paints (its glow, halo and body).
  QRectF slotArea(size_t slot) const;

 private:
  double slotLeft(size_t slot) const;
  size_t _count;
  double _pitch;
  double _bodyWidth;
};

}  // namespace quillon::lighting
