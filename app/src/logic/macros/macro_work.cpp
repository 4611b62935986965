/*
 * Carries a keyboard's macro list over from one load to the next and tells which macros differ
 * from their slot's script. A reload matches old and new entries by slot number, so a kept macro
 * stays the same object. The unsaved test reads the scripts held in the slots object, and answers
 * false until that exists.
 */
#include "logic/macros/macro_work.h"

#include <algorithm>

#include "logic/script/diagnostics.h"

namespace quillon::macros {

MacroRef MacroWork::listed(int64_t slot) const {
  const auto at = std::find_if(macros.begin(), macros.end(),
                               [slot](const MacroRef& m) { return m && m->index == slot; });
  return at != macros.end() ? *at : nullptr;
}

script::MacroSlots& MacroWork::slots(const std::string& namePrefix) {
  // The prefix counts on the first call alone; later calls answer the same object, so a reference
  // to it stays good.
  if (!_slots) _slots.emplace(namePrefix);
  return *_slots;
}

std::vector<int64_t> MacroWork::reload(std::vector<MacroRef> loaded) {
  const std::optional<int64_t> selectedSlot = selected ? std::optional<int64_t>(selected->index) : std::nullopt;
  std::vector<int64_t> keptSlots;
  for (MacroRef& macro : loaded) {
    if (!macro) continue;
    // This searches the old list, which is replaced only after the loop.
    if (MacroRef kept = listed(macro->index)) {
      // Taken before the move below, which lets go of the loaded object.
      kept->name = macro->name;
      macro = std::move(kept);
      keptSlots.push_back(macro->index);
    }
  }
  std::erase(loaded, nullptr);
  macros = std::move(loaded);
  selected = nullptr;
  if (selectedSlot) selected = listed(*selectedSlot);
  // With slot 3 selected and slots 1 and 5 loaded, the selection falls to slot 1.
  if (!selected && !macros.empty()) selected = macros.front();
  return keptSlots;
}

bool MacroWork::unsaved(const MacroRef& macro) const {
  if (!macro || !_slots) return false;
  auto& quiet = script::silentDiagnostics();
  // Both as the slot would give them back: encoded, then decoded.
  const script::Macro shown = script::Macro::fromScriptBytes(
      macro->name, macro->toScriptBytes(macro->loop, quiet).bytes, macro->index, quiet);
  const auto stored = _slots->scripts.find(macro->index);
  const script::Macro kept =
      stored != _slots->scripts.end()
          ? script::Macro::fromScriptBytes(macro->name, stored->second, macro->index, quiet)
          : script::Macro::fromScriptBytes(
                macro->name, script::Macro(macro->index, macro->name, {}, 1).toScriptBytes(1, quiet).bytes,
                macro->index, quiet);
  // Names are not compared: a rename alone leaves nothing unsaved.
  return shown.instrs != kept.instrs || shown.loop != kept.loop;
}

std::vector<MacroRef> MacroWork::unsavedMacros() const {
  std::vector<MacroRef> out;
  for (const MacroRef& macro : macros) {
    if (unsaved(macro)) out.push_back(macro);
  }
  return out;
}

}  // namespace quillon::macros
