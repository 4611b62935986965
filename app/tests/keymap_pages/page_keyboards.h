// What the key-map pages' suites share: the simulated keyboard of a frame and the command of
// the key records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim_support/sim_fixture.h"
#include "ui/theme/frame_theme.h"

namespace quillon::testing {

inline constexpr uint8_t kKeyInfo = 0x10;

inline size_t keyboardOf(ui::FrameKind frame) {
  return frame == ui::FrameKind::tkl ? kTklKeyboard : kSixtyKeyboard;
}

}  // namespace quillon::testing
