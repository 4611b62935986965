/*
 * Turns editor gestures into stored values: slider positions become clamped whole numbers, radio
 * rows become mode numbers, and dropped keys become changes to a binding's key data. For a drop,
 * slotEntries maps slots to key-data entries, shownKeys reads the keys they hold now, and
 * dropOnSlot lists the stores. applyDrop then makes them in the record in memory and leaves
 * writing to the keyboard to its caller.
 */
#include "logic/advanced_keys/editor_rules.h"

#include <algorithm>
#include <cmath>

#include "logic/advanced_keys/bindings.h"
#include "logic/keys/key_data.h"

namespace quillon::advanced_keys {

int StepSlider::stopAt(double position) const {
  const double p = std::clamp(position, 0.0, 1.0);
  return static_cast<int>(std::lround(p * divisions));
}

int64_t StepSlider::valueAt(int stop) const {
  const int s = std::clamp(stop, 0, divisions);
  const double exact = min + (max - min) * static_cast<double>(s) / divisions;
  // The small addend keeps a quotient that lands just under a whole number from losing one to
  // floor. On the times slider stop 1 is 2.89 and gives 2, stop 2 is 3.78 and gives 3, stop 9
  // gives 10.
  return static_cast<int64_t>(std::floor(exact + 1e-9));
}

double StepSlider::positionOf(int64_t value) const {
  const double v = std::clamp(static_cast<double>(value), min, max);
  return (v - min) / (max - min);
}

std::string holdDurationText(int64_t delay) { return std::to_string(delay * 10) + "ms"; }

// A value above the range also falls to the lower bound, not to the nearer end: 11 becomes 2.
int64_t normalizedTimes(int64_t times) { return times < 2 || times > 10 ? 2 : times; }

bool normalizeTimes(model::UltraShot& us) {
  const int64_t t = us.times();
  const int64_t n = normalizedTimes(t);
  if (n == t) return false;
  us.setTimes(n);
  return true;
}

std::optional<int> socdRow(int64_t mode) {
  if (mode == kSocdLastInput) return 0;
  if (mode == kSocdNeutral) return 1;
  return std::nullopt;
}

int64_t socdModeOfRow(int row) { return row == 0 ? kSocdLastInput : kSocdNeutral; }

std::vector<std::pair<int, keys::KeyRef>> dropOnSlot(const std::vector<keys::KeyRef>& shown,
                                                     int target, keys::KeyRef dropped,
                                                     std::optional<int> fromSlot) {
  std::vector<std::pair<int, keys::KeyRef>> out;
  if (target < 0 || static_cast<size_t>(target) >= shown.size()) return out;
  if (fromSlot == target) return out;
  if (fromSlot && *fromSlot >= 0 && static_cast<size_t>(*fromSlot) < shown.size()) {
    // The target's key is read from `shown`, which no store alters: with {A, B}, dragging slot 0
    // onto slot 1 gives (0, B), then (1, A).
    out.emplace_back(*fromSlot, shown[static_cast<size_t>(target)]);
  }
  out.emplace_back(target, std::move(dropped));
  return out;
}

std::vector<uint32_t> slotEntries(const model::AdvancedKeyInfo& info) {
  const auto kind = kindOf(info);
  if (!kind) return {};
  switch (*kind) {
    case Kind::modTap: return {1, 0};
    case Kind::dynamicKeystroke: return {0, 1, 2, 3};
    case Kind::toggleKey:
    case Kind::ultraShot: return {0};
    // Without slots every target is out of range, so applyDrop changes nothing for a quick tap.
    case Kind::quickTap: return {};
  }
  return {};
}

std::vector<keys::KeyRef> shownKeys(const model::AdvancedKeyInfo& info) {
  std::vector<keys::KeyRef> out;
  for (uint32_t entry : slotEntries(info)) {
    auto data = info.binding ? info.binding->keyData(entry) : nullptr;
    out.push_back(data ? keys::devKeyData2KeyLayout(*data) : nullptr);
  }
  return out;
}

bool applyDrop(model::AdvancedKeyInfo& info, int target, keys::KeyRef dropped,
               std::optional<int> fromSlot) {
  const auto entries = slotEntries(info);
  // The shown keys are collected before the first store, so a swap cannot read back a key it has
  // just overwritten. They match `entries` one to one, which keeps each slot returned here a valid
  // index into it.
  const auto stores = dropOnSlot(shownKeys(info), target, std::move(dropped), fromSlot);
  bool changed = false;
  for (const auto& [slot, key] : stores) {
    auto data = info.binding->keyData(entries[static_cast<size_t>(slot)]);
    if (!data) continue;
    const keys::KeyLayout& k = key ? *key : keys::keyEntry(keys::KeyCode::empty);
    // The call stands left of the || so that it still runs once `changed` is true; the other way
    // round, a swap would store only its first half.
    changed = keys::keyLayout2DevKeyData(k, *data) || changed;
  }
  return changed;
}

std::vector<keys::KeyGroup> editorPaletteGroups() {
  using G = keys::KeyGroup;
  return {G::basic, G::system, G::extension, G::macro};
}

}  // namespace quillon::advanced_keys
