/*
 * Takes the events of one of the library's two pads, chosen by the flag, and copies out id and
 * value in order, skipping null entries.
 */
#include "device/gamepad_poll.h"

#include "bridge/core_lib.h"

namespace quillon::model {

std::vector<GamepadEvent> pollGamepadEvents(bool classic) {
  const auto events = classic ? client::gamepad::getGamepadEventsClassic()
                              : client::gamepad::getGamepadEvents();
  std::vector<GamepadEvent> out;
  out.reserve(events.size());
  for (const auto& e : events) {
    if (e) out.push_back({e->id(), e->value()});
  }
  return out;
}

}  // namespace quillon::model
