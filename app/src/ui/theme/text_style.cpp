/*
 * Turns a text style into a QFont and blends styles and whole text themes. The theme blend passes
 * its styles to the style blend. Both read a not-a-number position as 1 but leave positions
 * outside 0 to 1 unclamped.
 */
#include "ui/theme/text_style.h"

#include <algorithm>
#include <cmath>

#include "ui/theme/fonts.h"

namespace quillon::ui {

namespace {

double lerpDouble(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

QFont TextStyle::font() const { return fontFor(face, size, weight); }

TextStyle TextStyle::lerp(const TextStyle& a, const TextStyle& b, double t) {
  t = lerpPosition(t);
  TextStyle s;
  s.face = lerpStep(a.face, b.face, t);
  // Extrapolation can go below zero: sizes 10 and 20 at -2 give -10, held at 0.
  s.size = std::max(0.0, lerpDouble(a.size, b.size, t));
  // Weights move in steps of 100, as the faces have them.
  const double w = lerpDouble(a.weight / 100.0, b.weight / 100.0, t);
  // Weights 400 and 700 at 0.5 give 5.5, rounded to 6, so 600; the clamp bounds extrapolated
  // weights.
  s.weight = static_cast<int>(std::clamp(std::lround(w), 1L, 9L)) * 100;
  s.height = lerpDouble(a.height, b.height, t);
  s.color = Argb::lerp(a.color, b.color, t);
  return s;
}

TextTheme TextTheme::lerp(const TextTheme& a, const TextTheme& b, double t) {
  t = lerpPosition(t);
  TextTheme out;
  out.titleMedium = TextStyle::lerp(a.titleMedium, b.titleMedium, t);
  if (a.titleSmall && b.titleSmall) {
    out.titleSmall = TextStyle::lerp(*a.titleSmall, *b.titleSmall, t);
  } else {
    // Picks the whole optional, so the result is empty when the chosen side is.
    out.titleSmall = lerpStep(a.titleSmall, b.titleSmall, t);
  }
  out.bodyLarge = TextStyle::lerp(a.bodyLarge, b.bodyLarge, t);
  out.bodyMedium = TextStyle::lerp(a.bodyMedium, b.bodyMedium, t);
  out.bodySmall = TextStyle::lerp(a.bodySmall, b.bodySmall, t);
  out.labelLarge = TextStyle::lerp(a.labelLarge, b.labelLarge, t);
  out.labelMedium = TextStyle::lerp(a.labelMedium, b.labelMedium, t);
  out.labelSmall = TextStyle::lerp(a.labelSmall, b.labelSmall, t);
  return out;
}

}  // namespace quillon::ui
