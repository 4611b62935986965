// The editors' value rules: the sliders of the mod tap (hold duration) and the ultra shot
// (times), the quick tap's SOCD choice and full-press switch, and the key slots that take a
// dropped key (a key dragged from another slot of the same editor moves there, or the two
// keys swap).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/advanced_keys.h"
#include "logic/keys/key_captions.h"
#include "logic/keys/key_layout.h"

namespace quillon::advanced_keys {

// A slider of whole values from min to max over `divisions` steps: each stop's value is the
// stop's exact value truncated, so with more divisions than the range the first two stops
// give the lower bound and every whole value can be reached.
struct StepSlider {
  double min = 0;
  double max = 1;
  int divisions = 1;
  // The stop nearest to a position from 0 (left) to 1 (right); outside positions are clamped.
  int stopAt(double position) const;
  int64_t valueAt(int stop) const;
  int64_t valueAtPosition(double position) const { return valueAt(stopAt(position)); }
  // Where a stored value stands (a value outside the range stands at its nearer end).
  double positionOf(int64_t value) const;
};

// Mod tap: the hold duration in 10 ms steps, 1 to 255 over 255 divisions.
inline constexpr StepSlider kHoldDurationSlider{1, 255, 255};
// Ultra shot: the times, 2 to 10 over 9 divisions.
inline constexpr StepSlider kTimesSlider{2, 10, 9};

// "230ms" for 23.
std::string holdDurationText(int64_t delay);
// A stored times outside 2 to 10 counts as 2 (and is stored so when the editor opens).
int64_t normalizedTimes(int64_t times);
// Sets the ultra shot's times to its normalised value; true when it changed the record.
bool normalizeTimes(model::UltraShot& us);

// Quick tap: the SOCD modes the radio rows offer, and the full-press switch.
inline constexpr int64_t kSocdLastInput = 3;
inline constexpr int64_t kSocdNeutral = 4;
// The row chosen for a stored mode (0 last input, 1 neutral), none for another value.
std::optional<int> socdRow(int64_t mode);
int64_t socdModeOfRow(int row);
inline bool fullPressOn(int64_t bottomBehavior) { return bottomBehavior != 0; }
inline int64_t fullPressValue(bool on) { return on ? 1 : 0; }

// A key dropped on slot `target` of an editor whose slots show `shown`. `fromSlot` is the slot
// the key was dragged out of (none for a key of the palette). Answers what to store, in order:
// (slot, key) pairs, a null key meaning the empty key. Dropping a slot's key on itself stores
// nothing; a key from slot j first gives slot j the target's key (or the empty key), so the
// two swap or the key moves.
std::vector<std::pair<int, keys::KeyRef>> dropOnSlot(const std::vector<keys::KeyRef>& shown,
                                                     int target, keys::KeyRef dropped,
                                                     std::optional<int> fromSlot);

// The binding's key-data entry behind each slot of an editor: the mod tap shows its hold
// action (entry 1) first and its tap action (entry 0) second; the dynamic keystroke entries
// 0 to 3; the toggle key and ultra shot entry 0.
std::vector<uint32_t> slotEntries(const model::AdvancedKeyInfo& info);
// The keys the slots show (null for a key data that stands for no key).
std::vector<keys::KeyRef> shownKeys(const model::AdvancedKeyInfo& info);
// Stores the drop's result in the binding; true when anything changed.
bool applyDrop(model::AdvancedKeyInfo& info, int target, keys::KeyRef dropped,
               std::optional<int> fromSlot);

// The key groups the editors' palette offers, in this order.
std::vector<keys::KeyGroup> editorPaletteGroups();

}  // namespace quillon::advanced_keys
