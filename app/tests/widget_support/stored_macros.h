// What a simulated keyboard holds of its macros, read as a page opened now reads it: the script
// of a slot (its whole area) and the steps its macro shows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "device/device.h"
#include "logic/macros/macro_page.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {

inline std::vector<uint8_t> storedScript(size_t keyboard, int64_t slot) {
  auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(keyboard)));
  if (!awaitValue(m->getReady({model::VeyraDeviceApis::script}))) return {};
  for (const auto& part : m->scripts.entries()) {
    if (part && part->index == slot && part->script) return part->script->intoVec();
  }
  return {};
}

inline std::optional<std::vector<script::MacroInstr>> storedSteps(size_t keyboard, int64_t slot) {
  auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(keyboard)));
  auto logic = macros::MacroPageLogic::create(m, macros::PageOptions::tkl(), [](const std::string&) {});
  awaitValue(logic->load());
  for (const auto& macro : logic->macros()) {
    if (macro->index == slot) return macro->instrs;
  }
  return std::nullopt;
}

// The writes of a macro delete on Profile 1 of a keyboard of four profiles where no key of
// another profile plays the macro: the switches to the three others and back, then `own` (the
// keys of Profile 1 cleared, the empty name, save-all).
inline WriteList afterProfileVisits(const WriteList& own) {
  WriteList out(4, {0x02, 0});
  out.insert(out.end(), own.begin(), own.end());
  return out;
}

}  // namespace quillon::testing
