// Contrast measured on a widget's pixels, as the gallery's contrast tool measures a picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>

#include "ui/theme/look_style.h"

namespace quillon::ui::test_support {

// The highest contrast of a pixel inside box against the given colour: a text's or an icon's
// own colour where its strokes cover whole pixels.
inline double textContrast(const QImage& image, const QRect& box, const QColor& against) {
  double best = 1;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      best = std::max(best, contrastRatio(image.pixelColor(x, y), against));
    }
  }
  return best;
}

}  // namespace quillon::ui::test_support
