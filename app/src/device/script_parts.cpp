/*
 * Stores the script and name records of the macro slots and announces each change through the
 * part's data; namedScripts then reads the names back for the whole device.
 */
#include "device/script_parts.h"

#include "device/device.h"

namespace quillon::model {

using client::Future;

Script::Script(const std::shared_ptr<VeyraDevice>& device,
               std::shared_ptr<client::VeyraScript> record, int64_t size, int64_t slot)
    : Part(device), script(std::move(record)), capacity(size), index(slot) {
  data.set(this);
}

void Script::take(std::shared_ptr<client::VeyraScript> record) {
  if (!record) return;
  // The new record goes in before data.set, because listeners run inside that call.
  script = std::move(record);
  data.set(this);
}

ScriptName::ScriptName(const std::shared_ptr<VeyraDevice>& device,
                       std::shared_ptr<client::StringContent> record, int64_t slot)
    : Part(device), content(std::move(record)), index(slot) {
  data.set(this);
}

void ScriptName::take(std::shared_ptr<client::StringContent> record) {
  if (!record) return;
  content = std::move(record);
  data.set(this);
}

std::string ScriptName::name() const {
  if (!content) return {};
  return content->str().value_or(std::string());
}

// Each pair carries the slot's index because unnamed slots are left out: "a", no name and "b" in
// slots 0 to 2 give (0, a) and (2, b).
std::vector<std::pair<int64_t, std::string>> VeyraDevice::namedScripts() const {
  std::vector<std::pair<int64_t, std::string>> out;
  for (const auto& part : scriptNames.entries()) {
    if (!part) continue;
    const auto name = part->name();
    if (!name.empty()) out.emplace_back(part->index, name);
  }
  return out;
}

}  // namespace quillon::model
