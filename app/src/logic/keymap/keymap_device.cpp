/*
 * Passes the page's reads and writes on to the device model and reduces its answers to what the
 * page needs. The coroutines copy the members they need into locals first, so the model stays
 * alive across a co_await and `this` is not touched after it. The application context is a plain
 * pointer and must outlive a running modelCode call.
 */
#include "logic/keymap/keymap_device.h"

namespace quillon::keymap {

using client::Future;

Future<model::WriteAnswer<client::KeyInfo>> ModelKeymapDevice::setKeyInfo(
    int64_t index, std::shared_ptr<client::KeyInfo> copy) {
  return _model->writeKeyInfo(index, std::move(copy));
}

Future<std::shared_ptr<client::KeyInfo>> ModelKeymapDevice::readKeyInfo(int64_t index) {
  auto model = _model;
  auto read = model->freshKeyInfos();
  auto records = co_await read;
  // The model answers with the whole list of records; an index outside it gives null.
  if (index < 0 || static_cast<size_t>(index) >= records.size()) co_return nullptr;
  co_return records[static_cast<size_t>(index)];
}

Future<std::string> ModelKeymapDevice::commit(model::ChangeWrites writes) {
  auto model = _model;
  auto committed = model->commit(std::move(writes));
  const model::CommitAnswer answer = co_await committed;
  co_return answer.failure;
}

Future<std::shared_ptr<client::GamePadCfg>> ModelKeymapDevice::getGamepadCfg() {
  return _model->freshGamepadCfg();
}

Future<model::WriteAnswer<client::GamePadCfg>> ModelKeymapDevice::setGamepadCfg(
    std::shared_ptr<client::GamePadCfg> copy) {
  return _model->writeGamepadCfg(std::move(copy));
}

int64_t ModelKeymapDevice::productId() const { return _model->pid(); }

Future<std::optional<int64_t>> ModelKeymapDevice::modelCode() {
  if (_context != nullptr && _context->currentModelCode) co_return _context->currentModelCode;
  auto model = _model;
  auto* context = _context;
  auto ready = model->getReady({model::VeyraDeviceApis::deviceInfo});
  const model::ReadyAnswer loaded = co_await ready;
  if (!loaded) co_return std::nullopt;
  const int64_t code = model->modelCode();
  // Only a successful read fills the cache, so a failed one is tried again on the next call.
  if (context != nullptr) context->currentModelCode = code;
  co_return code;
}

}  // namespace quillon::keymap
