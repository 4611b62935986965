// The displays of an X display through XRandR: its monitors (with RandR 1.5), else its
// active CRTCs (RandR 1.2), else the X screen itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api/screens.h"

namespace quillon {

// Lists the displays of the X display `display_name`, or of the one that DISPLAY names when
// absent, opening a connection for each listing. No X display to connect to: no display.
std::unique_ptr<DisplaySource> make_xrandr_display_source(std::optional<std::string> display_name);

}  // namespace quillon
