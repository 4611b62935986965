// What the key-map page needs of a keyboard: its key records, the gamepad configuration and
// the commit of a change, written in the order they are issued (each awaited before the next
// leaves). Every change of the page is its writes followed by one commit, which saves them
// together only when the keyboard took every one. ModelKeymapDevice serves both frames over
// the device model's verbs; tests put a recording double in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bridge/future.h"
#include "core_lib_generated.h"
#include "device/app_context.h"
#include "device/device.h"
#include "device/write_answer.h"

namespace quillon::keymap {

class KeymapDevice {
 public:
  virtual ~KeymapDevice() = default;
  // Writes the copy as key record `index`: the keyboard's echo, or the failure's text.
  virtual client::Future<model::WriteAnswer<client::KeyInfo>> setKeyInfo(
      int64_t index, std::shared_ptr<client::KeyInfo> copy) = 0;
  // The keyboard's key record `index` as it holds it now; null when it cannot be read.
  virtual client::Future<std::shared_ptr<client::KeyInfo>> readKeyInfo(int64_t index) = 0;
  // The writes of one change, saved together once every one was taken; the first failure's
  // text, empty when every write was taken and saved.
  virtual client::Future<std::string> commit(model::ChangeWrites writes) = 0;
  // The keyboard's gamepad configuration as it holds it now, the caller's own copy.
  virtual client::Future<std::shared_ptr<client::GamePadCfg>> getGamepadCfg() = 0;
  virtual client::Future<model::WriteAnswer<client::GamePadCfg>> setGamepadCfg(
      std::shared_ptr<client::GamePadCfg> copy) = 0;
  virtual int64_t productId() const = 0;
  // The keyboard's model code; none when it cannot be read.
  virtual client::Future<std::optional<int64_t>> modelCode() = 0;
};

// Over the device model's verbs; the model code from the application's cache (filled here from
// the model's device information when empty).
class ModelKeymapDevice final : public KeymapDevice {
 public:
  ModelKeymapDevice(std::shared_ptr<model::VeyraDevice> model, model::AppContext* context)
      : _model(std::move(model)), _context(context) {}

  client::Future<model::WriteAnswer<client::KeyInfo>> setKeyInfo(
      int64_t index, std::shared_ptr<client::KeyInfo> copy) override;
  client::Future<std::shared_ptr<client::KeyInfo>> readKeyInfo(int64_t index) override;
  client::Future<std::string> commit(model::ChangeWrites writes) override;
  client::Future<std::shared_ptr<client::GamePadCfg>> getGamepadCfg() override;
  client::Future<model::WriteAnswer<client::GamePadCfg>> setGamepadCfg(
      std::shared_ptr<client::GamePadCfg> copy) override;
  int64_t productId() const override;
  client::Future<std::optional<int64_t>> modelCode() override;

 private:
  std::shared_ptr<model::VeyraDevice> _model;
  model::AppContext* _context;
};

}  // namespace quillon::keymap
