// The device model's script parts (the macro slots' scripts and names) and the plain
// entries that only mark how many texts, passwords and touch sensors the keyboard reported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/core_lib.h"
#include "device/part.h"
#include "device/state_data.h"
#include "device/write_answer.h"

namespace quillon::model {

class Script : public Part, public std::enable_shared_from_this<Script> {
 public:
  Script(const std::shared_ptr<VeyraDevice>& device, std::shared_ptr<client::VeyraScript> script,
         int64_t capacity, int64_t index);

  PartRecord<client::VeyraScript, Script> script;
  // The slot's largest script in bytes; 0 when the keyboard did not tell (nothing may be
  // written then).
  const int64_t capacity;
  const int64_t index;
  StateData<Script*> data;

 private:
  friend class VeyraDevice;
  void take(std::shared_ptr<client::VeyraScript> record);
};

class ScriptName : public Part, public std::enable_shared_from_this<ScriptName> {
 public:
  ScriptName(const std::shared_ptr<VeyraDevice>& device,
             std::shared_ptr<client::StringContent> content, int64_t index);

  // The name; empty when the record holds none or it cannot be read.
  std::string name() const;

  PartRecord<client::StringContent, ScriptName> content;
  const int64_t index;
  StateData<ScriptName*> data;

 private:
  friend class VeyraDevice;
  void take(std::shared_ptr<client::StringContent> record);
};

class DeviceText {
 public:
  DeviceText() { data.set(this); }
  StateData<DeviceText*> data;
};

class DevicePassword {
 public:
  DevicePassword() { data.set(this); }
  StateData<DevicePassword*> data;
};

class DeviceTouchSensitivity {
 public:
  DeviceTouchSensitivity() { data.set(this); }
  StateData<DeviceTouchSensitivity*> data;
};

}  // namespace quillon::model
