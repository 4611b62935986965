#include "logic/keymap/keymap_device.h"

#include "device/write_queue.h"

namespace quillon::keymap {

using client::Future;

Future<bool> ModelKeymapDevice::setKeyInfo(int64_t index, std::shared_ptr<client::KeyInfo> copy) {
  auto model = _model;
  auto written = model->write(model::command::kKeyInfo, std::move(copy),
                              [slot = static_cast<uint8_t>(index)](const auto& handle, auto& record) {
                                return handle.setKeyInfo(slot, record);
                              });
  auto echoed = co_await written;
  co_return echoed != nullptr;
}

Future<std::shared_ptr<client::KeyInfo>> ModelKeymapDevice::readKeyInfo(int64_t index) {
  auto model = _model;
  auto drained = model->beforeReading(model::command::kKeyInfo);
  co_await drained;
  auto read = model->rawDevice.getKeyInfos();
  auto records = co_await read;
  if (index < 0 || static_cast<size_t>(index) >= records.size()) co_return nullptr;
  co_return records[static_cast<size_t>(index)];
}

Future<bool> ModelKeymapDevice::saveAll() { return _model->saveAll(); }

Future<std::shared_ptr<client::GamePadCfg>> ModelKeymapDevice::getGamepadCfg() {
  auto model = _model;
  auto drained = model->beforeReading(model::command::kGamepad);
  co_await drained;
  auto read = model->rawDevice.getGamepadCfg();
  co_return co_await read;
}

Future<std::shared_ptr<client::GamePadCfg>> ModelKeymapDevice::setGamepadCfg(
    std::shared_ptr<client::GamePadCfg> copy) {
  return _model->write(model::command::kGamepad, std::move(copy),
                       [](const auto& handle, auto& record) { return handle.setGamepadCfg(record); });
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
