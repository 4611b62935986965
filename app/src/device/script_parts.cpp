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
  script = std::move(record);
  data.set(this);
}

Future<bool> Script::transfer() {
  auto self = shared_from_this();
  auto model = device();
  if (!model) co_return false;
  auto copy = script->deepClone();
  const auto handle = model->handle();
  const auto slot = static_cast<uint8_t>(index);
  auto written = model->writes().run<bool>(command::kScript, [handle, slot, copy] {
    return handle.setScript(slot, *copy, 0, [](double) { return Future<bool>(true); });
  });
  co_return co_await written;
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

void ScriptName::setName(const std::string& text) {
  if (!content) return;
  content->str(text);
  data.set(this);
  // The name reaches the keyboard before the save that keeps it.
  // Not awaited: an error is printed by the future it leaves behind.
  transfer();
  if (auto model = device()) model->saveAll();
}

Future<WriteAnswer<client::StringContent>> ScriptName::transfer() {
  auto self = shared_from_this();
  auto model = device();
  if (!model || !content) co_return WriteAnswer<client::StringContent>::notSent("No script name to write");
  auto written = model->answered(command::kScriptName, content->deepClone(),
                                 "script name " + std::to_string(index),
                                 [slot = static_cast<uint8_t>(index)](const auto& handle, auto& copy) {
                                   return handle.setScriptName(slot, copy);
                                 });
  co_return co_await written;
}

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
