// Text styles of the screens: a font face (one of the application's three design faces), a
// size in logical pixels, a weight (100 to 900), a line height as a multiple of the size and a
// colour; and the eight styles of a text theme. Which installed family draws each face is
// decided in one place (fonts.h).
#pragma once

#include <QFont>

#include <optional>

#include "logic/keys/argb.h"

namespace quillon::ui {

using keys::Argb;

// The design faces: a geometric sans for titles and bodies, a humanist sans for labels, and
// the rounded geometric face of the information badge's letter.
enum class FontFace { visby, proximaNova, visbyRound };

struct TextStyle {
  FontFace face = FontFace::visby;
  double size = 14;
  int weight = 400;
  double height = 1.0;  // line height, a multiple of size
  Argb color{0xFF000000};

  // The font to draw with (the face's families, pixel size, weight).
  QFont font() const;
  // The height of one line in logical pixels.
  double lineHeight() const { return size * height; }

  TextStyle withColor(Argb c) const {
    TextStyle s = *this;
    s.color = c;
    return s;
  }
  TextStyle withSize(double s) const {
    TextStyle out = *this;
    out.size = s;
    return out;
  }
  TextStyle withWeight(int w) const {
    TextStyle out = *this;
    out.weight = w;
    return out;
  }

  // Colour, size and line height interpolated; the weight interpolated in steps of 100; the
  // face is a's below t = 0.5 and b's from 0.5 on (and when t is not a number, which counts
  // as 1 throughout).
  static TextStyle lerp(const TextStyle& a, const TextStyle& b, double t);

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextTheme {
  TextStyle titleMedium;
  std::optional<TextStyle> titleSmall;
  TextStyle bodyLarge;
  TextStyle bodyMedium;
  TextStyle bodySmall;
  TextStyle labelLarge;
  TextStyle labelMedium;
  TextStyle labelSmall;

  // Every style interpolated; a style that only one side has is taken from the side that
  // the step rule picks (a below 0.5, b from 0.5 on).
  static TextTheme lerp(const TextTheme& a, const TextTheme& b, double t);

  friend bool operator==(const TextTheme&, const TextTheme&) = default;
};

// Interpolation position with "not a number" read as the end (1).
inline double lerpPosition(double t) { return t != t ? 1.0 : t; }
// The step rule of fields that cannot be interpolated: a below 0.5, b from 0.5 on.
template <typename T>
const T& lerpStep(const T& a, const T& b, double t) {
  return lerpPosition(t) < 0.5 ? a : b;
}

}  // namespace quillon::ui
