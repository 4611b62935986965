// The colour model of the lighting pages' pickers: HSV with alpha (hue in degrees 0 to 360,
// saturation, value and alpha 0 to 1), HSL, and 8-bit ARGB words 0xAARRGGBB, converted here
// in doubles and integers (no toolkit colour type in between, whose 16-bit channels round).
#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringView>

namespace quillon::lighting {

struct Hsv {
  double alpha = 1;
  double hue = 0;
  double saturation = 0;
  double value = 0;
  friend bool operator==(const Hsv&, const Hsv&) = default;
};

struct Hsl {
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
  friend bool operator==(const Hsl&, const Hsl&) = default;
};

// Pure red, where the TKL picker starts, and the toolkit's standard red, where the 60% picker
// starts.
inline constexpr Hsv kPureRed{1, 0, 1, 1};
inline constexpr uint32_t kStandardRed = 0xFFF44336;

inline constexpr uint8_t alphaOf(uint32_t argb) { return static_cast<uint8_t>(argb >> 24); }
inline constexpr uint8_t redOf(uint32_t argb) { return static_cast<uint8_t>(argb >> 16); }
inline constexpr uint8_t greenOf(uint32_t argb) { return static_cast<uint8_t>(argb >> 8); }
inline constexpr uint8_t blueOf(uint32_t argb) { return static_cast<uint8_t>(argb); }
inline constexpr uint32_t argbOf(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
  return uint32_t{alpha} << 24 | uint32_t{red} << 16 | uint32_t{green} << 8 | uint32_t{blue};
}
// The colour with its alpha byte 0xFF.
inline constexpr uint32_t opaque(uint32_t argb) { return argb | 0xFF000000u; }

// A channel factor held to 0 to 255: a product beyond the byte is the brightest step, never
// its low eight bits.
uint8_t saturateChannel(int64_t value);
// A unit value 0 to 1 (held there) as a channel: value × 255 rounded, halves away from zero.
uint8_t unitToChannel(double unit);

// The hexcone model: the colour as 0xAARRGGBB, each channel (alpha too) its unit value × 255
// rounded. Hue is taken modulo 360; saturation and value are held to 0 to 1.
uint32_t hsvToArgb(const Hsv& hsv);
// Value is the largest channel, saturation (largest − smallest) / largest (0 for black), hue
// the six-sector hue (0 for greys); alpha from the alpha byte.
Hsv argbToHsv(uint32_t argb);

// L = v(2 − s)/2; S = (v − L)/min(L, 1 − L), 0 at L 0 or 1; each held to 0 to 1.
Hsl hsvToHsl(const Hsv& hsv);
// V = L + S·min(L, 1 − L); Sv = 2(1 − L/V), 0 at V 0; each held to 0 to 1; alpha 1.
Hsv hslToHsv(const Hsl& hsl);

// The colour's red, green and blue as six upper-case hex digits ("FF2800").
QString hexText(uint32_t argb);
// Six hex digits (every "#" left out) as an opaque colour; none for any other text.
std::optional<uint32_t> parseHexText(QStringView text);

// The saturation/value area: the colour under the point (x, y) of an area width × height,
// saturation x / width and value 1 − y / height, each held to 0 to 1; the hue kept, alpha 1.
Hsv svAtPoint(double hue, double x, double y, double width, double height);

}  // namespace quillon::lighting
