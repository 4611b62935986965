// What the key-map page needs of a keyboard: its key records, save-all and the gamepad
// configuration, written in the order they are issued (each awaited before the next leaves).
// ModelKeymapDevice serves both frames over the device model's write queue; tests put a
// recording double in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "bridge/future.h"
#include "core_lib_generated.h"
#include "device/app_context.h"
#include "device/device.h"

namespace quillon::keymap {

class KeymapDevice {
 public:
  virtual ~KeymapDevice() = default;
  // Writes the copy as key record `index`; true when the keyboard took it (echoed it).
  virtual client::Future<bool> setKeyInfo(int64_t index, std::shared_ptr<client::KeyInfo> copy) = 0;
  // The keyboard's key record `index` as it holds it now; null when it cannot be read.
  virtual client::Future<std::shared_ptr<client::KeyInfo>> readKeyInfo(int64_t index) = 0;
  virtual client::Future<bool> saveAll() = 0;
  virtual client::Future<std::shared_ptr<client::GamePadCfg>> getGamepadCfg() = 0;
  // The record the keyboard echoed, or null.
  virtual client::Future<std::shared_ptr<client::GamePadCfg>> setGamepadCfg(
      std::shared_ptr<client::GamePadCfg> copy) = 0;
  virtual int64_t productId() const = 0;
  // The keyboard's model code; none when it cannot be read.
  virtual client::Future<std::optional<int64_t>> modelCode() = 0;
};

// Over the device model: writes through its write queue; the model code from the
// application's cache (filled here from the model's device information when empty).
class ModelKeymapDevice final : public KeymapDevice {
 public:
  ModelKeymapDevice(std::shared_ptr<model::VeyraDevice> model, model::AppContext* context)
      : _model(std::move(model)), _context(context) {}

  client::Future<bool> setKeyInfo(int64_t index, std::shared_ptr<client::KeyInfo> copy) override;
  client::Future<std::shared_ptr<client::KeyInfo>> readKeyInfo(int64_t index) override;
  client::Future<bool> saveAll() override;
  client::Future<std::shared_ptr<client::GamePadCfg>> getGamepadCfg() override;
  client::Future<std::shared_ptr<client::GamePadCfg>> setGamepadCfg(
      std::shared_ptr<client::GamePadCfg> copy) override;
  int64_t productId() const override;
  client::Future<std::optional<int64_t>> modelCode() override;

 private:
  std::shared_ptr<model::VeyraDevice> _model;
  model::AppContext* _context;
};

}  // namespace quillon::keymap
