// The bounding rectangle of the host's displays, which the application writes into a
// keyboard's device options as the desktop's extent left, right, above and below the origin.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "api/result.h"

namespace quillon {

// One display: its position and size in pixels, in the desktop's coordinate space.
struct DisplayRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  friend bool operator==(const DisplayRect&, const DisplayRect&) = default;
};

// The listing of the host's displays.
class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  // Every display, in the platform's order; empty when there is no display. Fails with the
  // reason when the displays cannot be listed.
  virtual Result<std::vector<DisplayRect>> list_displays() = 0;
};

// (left, right, top, bottom) of the displays, with every extreme starting at 0, so the
// rectangle always holds the origin. Edges beyond the 32-bit range are held at its limits.
std::vector<int32_t> screens_rect(std::span<const DisplayRect> displays);

// The displays of the X display that DISPLAY names, through XRandR. No X display: no display.
DisplaySource& default_display_source();

// screens_rect of the listed displays; fails when the listing fails.
Result<std::vector<int32_t>> get_screens_rect(DisplaySource& source = default_display_source());

}  // namespace quillon
