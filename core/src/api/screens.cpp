/*
 * Computes the desktop's bounding rectangle: a display source lists the displays, and their edges
 * are folded into four extremes that start at 0. A failed listing passes its error text through.
 */
#include "api/screens.h"

#include <algorithm>
#include <limits>

#include "api/host/xrandr_display_source.h"

namespace quillon {
namespace {

int32_t clamp_to_i32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::vector<int32_t> screens_rect(std::span<const DisplayRect> displays) {
  int32_t left = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;
  for (const DisplayRect& d : displays) {
    left = std::min(left, d.x);
    // The sum is made in 64 bits, since x + width can pass the 32-bit range: x = 2147483000 with
    // width 1920 is held at 2147483647.
    right = std::max(right, clamp_to_i32(int64_t{d.x} + d.width));
    top = std::min(top, d.y);
    bottom = std::max(bottom, clamp_to_i32(int64_t{d.y} + d.height));
  }
  return {left, right, top, bottom};
}

DisplaySource& default_display_source() {
  static auto* source = make_xrandr_display_source(std::nullopt).release();
  return *source;
}

Result<std::vector<int32_t>> get_screens_rect(DisplaySource& source) {
  auto displays = source.list_displays();
  if (!displays) return Err{displays.error()};
  return screens_rect(displays.value());
}

}  // namespace quillon
