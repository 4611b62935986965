// The library's poll of the host's gamepad: the events of the emulated pad since the last
// poll, for the gamepad testers. Synchronous and cheap; called on the event loop's thread.
#pragma once

#include <cstdint>
#include <vector>

namespace quillon::model {

struct GamepadEvent {
  uint32_t id = 0;
  double value = 0;
};

// The events of the classic (DirectInput) pad when `classic`, else those of the XInput pad.
// An event the library could not hand over is left out.
std::vector<GamepadEvent> pollGamepadEvents(bool classic);

}  // namespace quillon::model
