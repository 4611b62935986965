/*
 * Builds and refreshes the model's parts for key records, advanced-key bindings, analog records
 * and the gamepad configuration. Each part holds one record and publishes itself through its data
 * value once that record is in place. Key and advanced-key parts also split their record into key
 * data: a constructor throws when a piece is missing, while take answers false. The gamepad part
 * alone reads its own record from the keyboard, after the queued writes that change it.
 */
#include "device/key_parts.h"

#include <stdexcept>

#include "device/device.h"

namespace quillon::model {

using client::Future;

// Empty both without key data and when its value can't be had; callers can't tell the two apart.
std::vector<int64_t> DeviceKeyData::keyVal() const {
  const auto v = keyData ? keyData->keyVal() : std::nullopt;
  if (!v) return {};
  return std::vector<int64_t>(v->begin(), v->end());
}

DeviceKeyInfo::DeviceKeyInfo(const std::shared_ptr<VeyraDevice>& device, int64_t position,
                             std::shared_ptr<client::KeyInfo> record)
    : Part(device), keyInfo(std::move(record)), index(position) {
  // Layers are appended in order, so position 0 or 1 in keyDatas_ is the layer number.
  for (uint32_t layer = 0; layer < 2; ++layer) {
    auto keyData = keyInfo.held()->keyData(layer);
    if (!keyData) {
      throw std::runtime_error("Key info " + std::to_string(index) + " has no key data for layer " +
                               std::to_string(layer));
    }
    keyDatas_.emplace_back(std::move(keyData));
  }
  data.set(this);
}

bool DeviceKeyInfo::take(std::shared_ptr<client::KeyInfo> record) {
  if (!record) return false;
  // Collected aside first: if layer 1 is missing after layer 0 was read, the part still holds its
  // old record and both old layers.
  std::vector<DeviceKeyData> layers;
  for (uint32_t layer = 0; layer < 2; ++layer) {
    auto keyData = record->keyData(layer);
    if (!keyData) return false;
    layers.emplace_back(std::move(keyData));
  }
  keyInfo = std::move(record);
  keyDatas_ = std::move(layers);
  data.set(this);
  return true;
}

DeviceAdvancedKey::DeviceAdvancedKey(std::shared_ptr<client::AdvancedKeyBinding> record,
                                     const std::shared_ptr<VeyraDevice>& device, int64_t slot)
    : Part(device), index(slot), binding(std::move(record)) {
  modeData.set(mode());
  bindKeyData.set(bindKey());
  res0Data.set(res0());
  res1Data.set(res1());
  for (uint32_t i = 0; i < 4; ++i) {
    auto keyData = binding.held()->keyData(i);
    if (!keyData) {
      throw std::runtime_error("Advanced key " + std::to_string(index) + " has no key data " +
                               std::to_string(i));
    }
    keyDatas_.emplace_back(std::move(keyData));
  }
  data.set(this);
}

bool DeviceAdvancedKey::take(std::shared_ptr<client::AdvancedKeyBinding> record) {
  if (!record) return false;
  std::vector<DeviceKeyData> keys;
  for (uint32_t i = 0; i < 4; ++i) {
    auto keyData = record->keyData(i);
    if (!keyData) return false;
    keys.emplace_back(std::move(keyData));
  }
  binding = std::move(record);
  keyDatas_ = std::move(keys);
  // These getters read through binding, so they must follow its replacement; run earlier, they
  // would publish the old record's values.
  modeData.set(mode());
  bindKeyData.set(bindKey());
  res0Data.set(res0());
  res1Data.set(res1());
  data.set(this);
  return true;
}

// An unreadable field falls back to 0, which looks the same as a stored 0.
int64_t DeviceAdvancedKey::mode() const {
  return orFail(binding->mode(), "Can't get advanced key mode", int64_t{0});
}
int64_t DeviceAdvancedKey::bindKey() const {
  return orFail(binding->bindKey(), "Can't get bind key", int64_t{0});
}
int64_t DeviceAdvancedKey::res0() const {
  return orFail(binding->res0(), "Can't get res0", int64_t{0});
}
int64_t DeviceAdvancedKey::res1() const {
  return orFail(binding->res1(), "Can't get res1", int64_t{0});
}

DeviceAnalogKeyInfoV2::DeviceAnalogKeyInfoV2(const std::shared_ptr<VeyraDevice>& device,
                                             std::shared_ptr<client::AnalogKeyInfo2> record,
                                             int64_t position)
    : Part(device), analogKeyInfo(std::move(record)), index(position) {
  data.set(this);
}

void DeviceAnalogKeyInfoV2::take(std::shared_ptr<client::AnalogKeyInfo2> record) {
  if (!record) return;
  analogKeyInfo = std::move(record);
  data.set(this);
}

// The device is taken by value so the coroutine keeps the model alive across its waits. With
// force, a part already loaded is read again.
Future<void> DeviceGamePad::initialize(std::shared_ptr<VeyraDevice> device, bool force) {
  if (!force && data.hasValue()) co_return;
  attach(device);
  // Without this wait, the read could return a configuration that a queued write is about to
  // replace.
  co_await device->beforeReading(command::kGamepad);
  auto record = co_await device->handle().getGamepadCfg();
  if (!record) {
    fail("Failed to get gamepad configuration");
    co_return;
  }
  gamePadCfg = std::move(record);
  data.set(this);
}

void DeviceGamePad::take(std::shared_ptr<client::GamePadCfg> record) {
  if (!record) return;
  gamePadCfg = std::move(record);
  data.set(this);
}

}  // namespace quillon::model
