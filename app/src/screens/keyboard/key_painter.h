// Draws one key of the drawn keyboard (also the free-standing keys of the palettes): its
// rounded box in the colours of its state, its icon and caption, and its overlay's texts.
#pragma once

#include <QPainter>
#include <QRectF>

#include "logic/keys/key_layout.h"
#include "logic/keys/key_style.h"

namespace quillon::screens {

// `box` is the key's box in the painter's coordinates; `scale` the keyboard's (corner radii);
// `shownScale` the screen's pixels one of the box's pixels takes (below 1 on a canvas drawn
// smaller than its size).
void paintKey(QPainter& p, const keys::KeyLayout& key, const QRectF& box, double scale,
              bool selected, const keys::KeyboardKeyStyle* viewStyle, double shownScale = 1);
// The key's icon centred in rect.
void paintKeyIcon(QPainter& p, const keys::KeyIcon& icon, const QRectF& rect, const QColor& colour);

}  // namespace quillon::screens
