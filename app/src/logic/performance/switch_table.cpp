/*
 * Finds the switch-table row to show for a record and applies a chosen row to the editable keys,
 * collecting their indexes so that one write call covers them all after the loop.
 */
#include "logic/performance/switch_table.h"

#include <cmath>

namespace quillon::performance {

std::optional<size_t> switchRow(const AnalogLevels* shown) {
  const size_t row = shown && shown->switchType ? *shown->switchType : 0;
  if (row >= kHallSwitches.size()) {
    return std::nullopt;
  }
  return row;
}

Outcome switchTypeChange(AnalogKeys& keys, int64_t row) {
  Outcome outcome;
  if (row < 0 || static_cast<size_t>(row) >= kHallSwitches.size()) {
    return outcome;
  }
  // The travel in micrometres, rounded (halves away from zero); the stroke in 50 um steps.
  const auto travel = static_cast<uint16_t>(std::lround(kHallSwitches[static_cast<size_t>(row)].travel * 1000.0));
  for (const int64_t index : keys.editable()) {
    AnalogLevels& key = *keys.record(index);
    key.switchType = static_cast<uint8_t>(row);
    // A 3.9 mm row gives 3900 um and stroke 78; the 4.0 mm rows give 80, which fits the byte.
    key.stroke = static_cast<uint8_t>(travel / 50);
    for (std::optional<uint16_t>* level :
         {&key.triggerLevel, &key.releaseLevel, &key.rapidTriggerArea, &key.rapidTriggerTop,
          &key.rapidTriggerLevel, &key.rapidReleaseLevel}) {
      // Unset levels stay unset, and levels within the travel keep their value.
      if (*level && **level > travel) {
        *level = travel;
      }
    }
    outcome.notified.push_back(index);
  }
  outcome.write(keys, outcome.notified);
  outcome.rebuild = true;
  return outcome;
}

}  // namespace quillon::performance
