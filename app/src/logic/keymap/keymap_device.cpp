#include "logic/keymap/keymap_device.h"

#include "bridge/diagnostics.h"

namespace quillon::keymap {

using client::Future;

Future<bool> ModelKeymapDevice::setKeyInfo(int64_t index, std::shared_ptr<client::KeyInfo> copy) {
  auto model = _model;
  auto written = model->writeKeyInfo(index, std::move(copy));
  const auto answer = co_await written;
  if (!answer.taken()) client::Line() << answer.failure;
  co_return answer.taken();
}

Future<std::shared_ptr<client::KeyInfo>> ModelKeymapDevice::readKeyInfo(int64_t index) {
  auto model = _model;
  auto read = model->freshKeyInfos();
  auto records = co_await read;
  if (index < 0 || static_cast<size_t>(index) >= records.size()) co_return nullptr;
  co_return records[static_cast<size_t>(index)];
}

Future<bool> ModelKeymapDevice::saveAll() { return _model->saveAll(); }

Future<std::shared_ptr<client::GamePadCfg>> ModelKeymapDevice::getGamepadCfg() {
  return _model->freshGamepadCfg();
}

Future<std::shared_ptr<client::GamePadCfg>> ModelKeymapDevice::setGamepadCfg(
    std::shared_ptr<client::GamePadCfg> copy) {
  auto model = _model;
  auto written = model->writeGamepadCfg(std::move(copy));
  const auto answer = co_await written;
  if (!answer.taken()) client::Line() << answer.failure;
  co_return answer.echoed;
}

int64_t ModelKeymapDevice::productId() const { return _model->pid(); }

Future<std::optional<int64_t>> ModelKeymapDevice::modelCode() {
  if (_context != nullptr && _context->currentModelCode) co_return _context->currentModelCode;
  auto model = _model;
  auto* context = _context;
  auto ready = model->getReady({model::VeyraDeviceApis::deviceInfo});
  const bool ok = co_await ready;
  if (!ok) co_return std::nullopt;
  const int64_t code = model->modelCode();
  if (context != nullptr) context->currentModelCode = code;
  co_return code;
}

}  // namespace quillon::keymap
