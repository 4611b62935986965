#include "logic/macros/macro_work.h"

#include <algorithm>

namespace quillon::macros {

MacroRef MacroWork::listed(int64_t slot) const {
  const auto at = std::find_if(macros.begin(), macros.end(),
                               [slot](const MacroRef& m) { return m && m->index == slot; });
  return at != macros.end() ? *at : nullptr;
}

script::MacroSlots& MacroWork::slots(const std::string& namePrefix) {
  if (!_slots) _slots.emplace(namePrefix);
  return *_slots;
}

std::vector<int64_t> MacroWork::reload(std::vector<MacroRef> loaded) {
  const std::optional<int64_t> selectedSlot = selected ? std::optional<int64_t>(selected->index) : std::nullopt;
  std::vector<int64_t> keptSlots;
  for (MacroRef& macro : loaded) {
    if (!macro) continue;
    if (MacroRef kept = listed(macro->index)) {
      kept->name = macro->name;
      macro = std::move(kept);
      keptSlots.push_back(macro->index);
    }
  }
  std::erase(loaded, nullptr);
  macros = std::move(loaded);
  selected = nullptr;
  if (selectedSlot) selected = listed(*selectedSlot);
  if (!selected && !macros.empty()) selected = macros.front();
  return keptSlots;
}

}  // namespace quillon::macros
