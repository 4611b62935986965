/*
 * Keeps the owner's painter function, which paint() calls afresh each time, and supplies the
 * filled and outlined looks from the widget's Look. The hover overlay shares the fill's radius, so
 * both have the same corners.
 */
#include "ui/controls/styled_button.h"

namespace quillon::ui::controls {

// The painter must not be empty: paint() calls it unchecked, and an empty std::function throws.
StyledButton::StyledButton(QString caption, Painter painter, QWidget* parent)
    : TextButton(std::move(caption), parent), _painter(std::move(painter)) {}

TextButton::Paint filledPaint(const QWidget* w, double radius, double textSize) {
  const Look& look = Look::of(w);
  TextButton::Paint p;
  p.fill = look.accent;
  p.radius = radius;
  p.hoverOverlay = QColor(0, 0, 0, 25);
  p.overlayRadius = radius;
  p.text = look.style(textSize, 700, look.onAccent);
  return p;
}

TextButton::Paint outlinedPaint(const QWidget* w, double radius, double textSize) {
  const Look& look = Look::of(w);
  TextButton::Paint p;
  p.fill = look.outlinedFill;
  p.border = QPen(look.outlinedBorder, 1);
  p.radius = radius;
  p.hoverOverlay = QColor(0, 0, 0, 17);
  p.overlayRadius = radius;
  p.text = look.style(textSize, 700, look.outlinedText);
  return p;
}

}  // namespace quillon::ui::controls
