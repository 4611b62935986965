/*
 * Finds which advanced-key bindings the key records use, and gives keys their assignment back when
 * a binding is taken off them. Both jobs are done by the advanced_keys functions; the code here
 * turns their results into the page's slot map and index lists. A throw from getAllBindings or
 * removeBinding ends as a printed line and an empty answer, so the page carries on.
 */
#include "logic/keymap/advanced_bindings.h"

#include <string>

#include "bridge/diagnostics.h"

namespace quillon::keymap {

std::vector<BindingInUse> bindingsInUse(const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                                        BindingSlots& slots,
                                        const std::vector<std::shared_ptr<client::AnalogKeyInfo2>>& analog) {
  // The search takes slots out of a copy, so a throw leaves the caller's map as it was.
  advanced_keys::FreeBindings free;
  for (const auto& [slot, binding] : slots) free.put(slot, binding);
  advanced_keys::Bindings found;
  try {
    found = advanced_keys::getAllBindings(records, free, analog,
                                          [](const std::string& line) { client::printLine(line); });
  } catch (const std::exception& e) {
    client::Line() << "Failed to read advanced keys: " << e.what();
    return {};
  }
  slots.clear();
  for (const auto& [slot, binding] : free.entries()) slots[slot] = binding;
  std::vector<BindingInUse> out;
  for (const auto& info : found) {
    if (!info) continue;
    // A record that useOf cannot express as a use is left out of the answer.
    if (auto use = advanced_keys::useOf(*info)) out.push_back({info->index, std::move(*use)});
  }
  return out;
}

std::vector<int64_t> restoreBindingKeys(const BindingInUse& binding,
                                        const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                                        const advanced_keys::RestoreSource& source) {
  std::vector<int64_t> changed;
  try {
    for (const int64_t index : advanced_keys::removeBinding(binding.use, records, source)) {
      // Indices outside the records, or of a null record, are dropped, so the caller can look up
      // each answered index without a test.
      if (index >= 0 && static_cast<size_t>(index) < records.size() && records[static_cast<size_t>(index)]) {
        changed.push_back(index);
      }
    }
  } catch (const std::exception& e) {
    client::Line() << "Failed to restore the keys of advanced key " << binding.slot << ": " << e.what();
  }
  return changed;
}

std::vector<keys::AdvancedKeyUse> usesOf(const std::vector<BindingInUse>& bindings) {
  std::vector<keys::AdvancedKeyUse> out;
  out.reserve(bindings.size());
  for (const auto& b : bindings) out.push_back(b.use);
  return out;
}

}  // namespace quillon::keymap
