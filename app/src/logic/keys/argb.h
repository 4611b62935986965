// A colour as a 32-bit ARGB value (alpha in bits 24-31, then red, green, blue), and its
// channel-wise linear interpolation.
#pragma once

#include <cstdint>

namespace quillon::keys {

struct Argb {
  uint32_t value = 0;

  constexpr Argb() = default;
  constexpr explicit Argb(uint32_t argb) : value(argb) {}

  constexpr uint8_t alpha() const { return static_cast<uint8_t>(value >> 24); }
  constexpr uint8_t red() const { return static_cast<uint8_t>(value >> 16); }
  constexpr uint8_t green() const { return static_cast<uint8_t>(value >> 8); }
  constexpr uint8_t blue() const { return static_cast<uint8_t>(value); }

  // Each channel a + (b - a) * t, rounded to the nearest step and held within 0 to 255 (t
  // outside 0 to 1 extrapolates).
  static Argb lerp(Argb a, Argb b, double t);

  friend constexpr bool operator==(Argb, Argb) = default;
};

inline constexpr Argb kWhite{0xFFFFFFFF};
inline constexpr Argb kBlack{0xFF000000};
inline constexpr Argb kGrey{0xFF9E9E9E};
inline constexpr Argb kRed{0xFFF44336};
inline constexpr Argb kAccent{0xFF0080FF};
inline constexpr Argb kAccentLight{0xFFD3E9FF};

}  // namespace quillon::keys
