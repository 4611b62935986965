/*
 * Converts colours between HSV, HSL, packed ARGB words and hex text, and turns a point in the
 * picker's area into a colour. The functions are pure, and most pass fractions through unit(),
 * which holds them to 0 to 1. HSV and HSL share the same hue, so the conversions between those two
 * hand it on unchanged.
 */
#include "logic/lighting/colour.h"

#include <algorithm>
#include <cmath>

namespace quillon::lighting {
namespace {

double unit(double value) {
  // std::clamp would hand NaN back, and rounding NaN to an integer has no defined result, so it
  // becomes 0 first.
  if (std::isnan(value)) return 0;
  return std::clamp(value, 0.0, 1.0);
}

}  // namespace

uint8_t saturateChannel(int64_t value) {
  return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

uint8_t unitToChannel(double value) {
  return static_cast<uint8_t>(std::lround(unit(value) * 255.0));
}

uint32_t hsvToArgb(const Hsv& hsv) {
  double hue = std::isfinite(hsv.hue) ? std::fmod(hsv.hue, 360.0) : 0;
  // fmod keeps the sign of its input, so -30 is still -30 here and becomes 330.
  if (hue < 0) hue += 360;
  double s = unit(hsv.saturation);
  double v = unit(hsv.value);
  double sector = hue / 60.0;
  double whole = std::floor(sector);
  double f = sector - whole;
  double p = v * (1 - s);
  double q = v * (1 - s * f);
  double t = v * (1 - s * (1 - f));
  double r = v, g = v, b = v;
  // Hue 30 at full saturation and value gives sector 0.5, so t is 0.5 and the channels are 255,
  // 128, 0. The modulo matters when a tiny negative hue plus 360 rounds to exactly 360: sector 6
  // wraps to 0.
  switch (static_cast<int>(whole) % 6) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  return argbOf(unitToChannel(hsv.alpha), unitToChannel(r), unitToChannel(g), unitToChannel(b));
}

Hsv argbToHsv(uint32_t argb) {
  int r = redOf(argb), g = greenOf(argb), b = blueOf(argb);
  int largest = std::max({r, g, b});
  int smallest = std::min({r, g, b});
  Hsv hsv;
  hsv.alpha = alphaOf(argb) / 255.0;
  hsv.value = largest / 255.0;
  // Black and greys leave here with hue and saturation 0, which keeps chroma nonzero for the
  // divisions below.
  if (largest == 0 || largest == smallest) return hsv;
  double chroma = largest - smallest;
  hsv.saturation = chroma / largest;
  double rc = (largest - r) / chroma;
  double gc = (largest - g) / chroma;
  double bc = (largest - b) / chroma;
  double sector;
  if (r == largest) {
    sector = bc - gc;
  } else if (g == largest) {
    sector = 2.0 + rc - bc;
  } else {
    sector = 4.0 + gc - rc;
  }
  // Magenta (255, 0, 255) takes the red branch with sector -1, giving -60 and then 300.
  double hue = std::fmod(sector * 60.0, 360.0);
  hsv.hue = hue < 0 ? hue + 360.0 : hue;
  return hsv;
}

Hsl hsvToHsl(const Hsv& hsv) {
  double v = hsv.value, s = hsv.saturation;
  double lightness = v * (2 - s) / 2;
  double saturation = 0;
  // At lightness 0 or 1 the divisor below would be 0.
  if (lightness != 0 && lightness != 1) {
    saturation = (v - lightness) / std::min(lightness, 1 - lightness);
  }
  return {hsv.hue, unit(saturation), unit(lightness)};
}

Hsv hslToHsv(const Hsl& hsl) {
  double l = hsl.lightness;
  double m = l < 0.5 ? l : 1 - l;
  double value = l + hsl.saturation * m;
  double saturation = value == 0 ? 0 : 2 * (1 - l / value);
  return {1, hsl.hue, unit(saturation), unit(value)};
}

QString hexText(uint32_t argb) {
  return QStringLiteral("%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<uint32_t> parseHexText(QStringView text) {
  uint32_t rgb = 0;
  int digits = 0;
  for (QChar c : text) {
    if (c == u'#') continue;
    int digit;
    if (c >= u'0' && c <= u'9') {
      digit = c.unicode() - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c.unicode() - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c.unicode() - u'A' + 10;
    } else {
      return std::nullopt;
    }
    // Refuses a seventh digit before it is shifted in, so text that includes an alpha byte is
    // rejected rather than cut.
    if (++digits > 6) return std::nullopt;
    rgb = rgb << 4 | static_cast<uint32_t>(digit);
  }
  if (digits != 6) return std::nullopt;
  return opaque(rgb);
}

Hsv svAtPoint(double hue, double x, double y, double width, double height) {
  // A point dragged outside the area is held at its edge, and an area without width or height
  // avoids the division.
  double s = width > 0 ? unit(x / width) : 0;
  double d = height > 0 ? unit(y / height) : 0;
  return {1, hue, s, 1 - d};
}

}  // namespace quillon::lighting
