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

}  // namespace quillon::testing
