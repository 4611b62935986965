// The device model's key-side parts: the key infos with their key data per layer, the
// advanced-key bindings, the analog key settings and the gamepad configuration. Each object
// holds its record as the keyboard took it last. Logic and screens only read it: a change is a
// copy written through the model's verbs, and the part takes the keyboard's echo.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/core_lib.h"
#include "device/part.h"
#include "device/state_data.h"
#include "device/write_answer.h"

namespace quillon::model {

class DeviceKeyData {
 public:
  explicit DeviceKeyData(std::shared_ptr<client::KeyData> record) : keyData(std::move(record)) {}
  // The record's key value; empty when it holds none.
  std::vector<int64_t> keyVal() const;

  PartRecord<client::KeyData, DeviceKeyData> keyData;
};

class DeviceKeyInfo : public Part, public std::enable_shared_from_this<DeviceKeyInfo> {
 public:
  // Reads the key data of layers 0 and 1; a record that holds none for a layer makes this
  // throw std::runtime_error (a failed attempt of the model's load).
  DeviceKeyInfo(const std::shared_ptr<VeyraDevice>& device, int64_t index,
                std::shared_ptr<client::KeyInfo> keyInfo);

  PartRecord<client::KeyInfo, DeviceKeyInfo> keyInfo;
  const int64_t index;
  // The keyboard's status reports the key pressed (false until a report says so).
  bool pressed() const { return pressed_; }
  // Layer 0 (main), layer 1 (Fn), over the part's record.
  const std::vector<DeviceKeyData>& keyDatas() const { return keyDatas_; }
  StateData<DeviceKeyInfo*> data;

 private:
  friend class VeyraDevice;
  // The record the keyboard took; false (and nothing changed) when it lacks a layer.
  bool take(std::shared_ptr<client::KeyInfo> record);

  bool pressed_ = false;
  std::vector<DeviceKeyData> keyDatas_;
};

class DeviceAdvancedKey : public Part, public std::enable_shared_from_this<DeviceAdvancedKey> {
 public:
  // Reads the binding's four key data; a missing one throws as for key infos.
  DeviceAdvancedKey(std::shared_ptr<client::AdvancedKeyBinding> binding,
                    const std::shared_ptr<VeyraDevice>& device, int64_t index);

  int64_t mode() const;
  int64_t bindKey() const;
  int64_t res0() const;
  int64_t res1() const;

  const int64_t index;
  PartRecord<client::AdvancedKeyBinding, DeviceAdvancedKey> binding;
  // The binding's key data 0 to 3, over the part's record.
  const std::vector<DeviceKeyData>& keyDatas() const { return keyDatas_; }
  StateData<int64_t> modeData{0};
  StateData<int64_t> bindKeyData{0};
  StateData<int64_t> res0Data{0};
  StateData<int64_t> res1Data{0};
  StateData<DeviceAdvancedKey*> data;

 private:
  friend class VeyraDevice;
  bool take(std::shared_ptr<client::AdvancedKeyBinding> record);

  std::vector<DeviceKeyData> keyDatas_;
};

class DeviceAnalogKeyInfoV2 : public Part,
                              public std::enable_shared_from_this<DeviceAnalogKeyInfoV2> {
 public:
  DeviceAnalogKeyInfoV2(const std::shared_ptr<VeyraDevice>& device,
                        std::shared_ptr<client::AnalogKeyInfo2> analogKeyInfo, int64_t index);

  PartRecord<client::AnalogKeyInfo2, DeviceAnalogKeyInfoV2> analogKeyInfo;
  const int64_t index;
  StateData<DeviceAnalogKeyInfoV2*> data;

 private:
  friend class VeyraDevice;
  void take(std::shared_ptr<client::AnalogKeyInfo2> record);
};

class DeviceGamePad : public Part {
 public:
  PartRecord<client::GamePadCfg, DeviceGamePad> gamePadCfg;
  StateData<DeviceGamePad*> data;

 private:
  friend class VeyraDevice;
  // Reads the configuration when forced or not loaded yet.
  client::Future<void> initialize(std::shared_ptr<VeyraDevice> device, bool force = false);
  void take(std::shared_ptr<client::GamePadCfg> record);
};

}  // namespace quillon::model
