/*
 * Blends two colours one byte at a time, alpha included.
 */
#include "logic/keys/argb.h"

#include <algorithm>
#include <cmath>

namespace quillon::keys {

namespace {

uint32_t lerpChannel(uint32_t a, uint32_t b, double t) {
  // Converting to double first keeps the difference from wrapping when b is below a: 200 to 100 at
  // 0.25 gives 175.
  const double v = static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * t;
  return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

Argb Argb::lerp(Argb a, Argb b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= lerpChannel((a.value >> shift) & 0xFF, (b.value >> shift) & 0xFF, t) << shift;
  }
  return Argb(out);
}

}  // namespace quillon::keys
