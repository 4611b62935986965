// The device model's single parts over the keyboard's system records: device information,
// name, system information (profiles), device options and radio options. Each loads its
// record once (initialize), turns raw fields into typed values, keeps an observable of
// itself (`data`, set last when loaded) and of the values the screens follow. Logic and screens
// only read them: a change is a copy written through the model's verbs (the options through
// OptionsEdit's rules), and the part takes what the keyboard echoed.
#pragma once

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core_lib.h"
#include "device/part.h"
#include "device/state_data.h"
#include "device/write_answer.h"

namespace quillon::model {

class DeviceInfo : public Part {
 public:
  int64_t modelCode() const;
  int64_t ver() const;
  int64_t keyFn() const;
  std::vector<int64_t> apiList() const;
  PartRecord<client::DeviceInfo, DeviceInfo> deviceInfo;
  StateData<int64_t> keyFnData{0};
  StateData<DeviceInfo*> data;

 private:
  friend class VeyraDevice;
  client::Future<void> initialize(std::shared_ptr<VeyraDevice> device);
  // Follows the keyboard's Fn layer (its status report); nothing is notified.
  void setKeyFn(int64_t value);
};

class DeviceName : public Part {
 public:
  // The name as the keyboard gave it; empty until loaded.
  const std::string& deviceName() const { return deviceName_; }
  // The longest name the keyboard takes; 0 until loaded.
  int64_t maxLength() const { return maxLength_; }
  StateData<DeviceName*> data;

 private:
  friend class VeyraDevice;
  client::Future<void> initialize(std::shared_ptr<VeyraDevice> device);

  std::string deviceName_;
  int64_t maxLength_ = 0;
};

class DeviceSystemInfo : public Part {
 public:
  int64_t vid() const;
  int64_t pid() const;
  int64_t sysTimeS() const;
  int64_t cfgSelection() const;
  // The number of profiles; none while the part holds no record or the record is too short
  // to tell (the keyboard then has no system information to offer).
  std::optional<int64_t> cfgRange() const;

  PartRecord<client::SystemInfo, DeviceSystemInfo> systemInfo;
  // The local time the record was loaded at; invalid until loaded.
  const QDateTime& time() const { return time_; }
  StateData<int64_t> cfgSelectionData{0};
  StateData<int64_t> sysTimeSData{0};
  StateData<int64_t> pidData{0};
  StateData<int64_t> vidData{0};
  StateData<DeviceSystemInfo*> data;

 private:
  friend class VeyraDevice;
  client::Future<void> initialize(std::shared_ptr<VeyraDevice> device);
  // Follows the profile the keyboard took or reported.
  void setCfgSelection(int64_t profile);
  // cfg_selection of the record, or none when the record cannot tell.
  std::optional<int64_t> readSelection() const;

  QDateTime time_;
};

enum class DevUsbSpeed { pr8k, pr4k, pr2k, pr1k };
enum class DevKeyboardLayout { ansi, azerty, iso, jis, unix_ };
enum class DevLanguages { zh, en, ja, ko };
enum class DevFeatures0 { bootDelay, joystick, disableLeds, dial, azerty };
enum class DevHidFeatues0 { mouse, media, joystick, absoluteMouse, dial, gamepad };
enum class DevFeatures1 { disableBottomDeadzone };
enum class RfMode { btOrAuto, rf2_4 };

// The raw number of each member, and the member of a raw number (the first member in
// declaration order whose value is r, else the fallback: pr1k, ansi, zh, btOrAuto).
int rawValue(DevUsbSpeed v);
int rawValue(DevKeyboardLayout v);
int rawValue(DevLanguages v);
int rawValue(DevFeatures0 v);
int rawValue(DevHidFeatues0 v);
int rawValue(DevFeatures1 v);
int rawValue(RfMode v);
DevUsbSpeed usbSpeedOf(int64_t raw);
DevKeyboardLayout keyboardLayoutOf(int64_t raw);
DevLanguages keyboardLanguageOf(int64_t raw);
RfMode rfModeOf(int64_t raw);
// Every member, in declaration order, that shares a bit with r.
std::vector<DevFeatures0> devFeatures0Of(int64_t raw);
std::vector<DevHidFeatues0> hidFeatures0Of(int64_t raw);
// The first member that shares a bit with r, else disableBottomDeadzone.
DevFeatures1 devFeatures1Of(int64_t raw);

// An edit of an option record that the caller owns (a copy it made): the range-checked
// changes of the keyboard-wide options. A value outside 0 to the option's range byte changes
// nothing and leaves "<option> must be between 0 and <range>" in failure(); an absent field
// reads 0. The record reaches the keyboard only through VeyraDevice::writeOptions.
class OptionsEdit {
 public:
  // Edits `record` itself (none: an edit that holds nothing and changes nothing).
  explicit OptionsEdit(std::shared_ptr<client::OptionalBytes> record) : record_(std::move(record)) {}
  // Edits a deep copy of `record`.
  static OptionsEdit copyOf(const std::shared_ptr<const client::OptionalBytes>& record);

  const std::shared_ptr<client::OptionalBytes>& record() const { return record_; }
  // The text of the last refused change; empty when none was refused.
  const std::string& failure() const { return failure_; }

  std::optional<uint8_t> usbSpeed() const;
  int64_t hkMultisampling() const;
  int64_t hkMultisamplingSelectRange() const;
  int64_t ledDimmingTime() const;
  int64_t ledTurnOffTime() const;
  int64_t ledDimmingTimeRange() const;
  int64_t ledTurnOffTimeRange() const;

  void setUsbSpeed(DevUsbSpeed speed);
  bool setHkMultisampling(int64_t value);
  bool setLedTurnOffTime(int64_t value);
  bool setLedDimmingTime(int64_t value);
  // Bit 7 of both LED times means lighting power saving is off: on clears it, off sets it.
  // The flag bit is not part of the time, so the range is checked on the time alone.
  void setLedPowerSaving(bool on);
  // The minutes of an LED time with its power-saving flag bit kept; the range is checked on
  // the minutes.
  bool setLedTurnOffMinutes(int64_t minutes);
  bool setLedDimmingMinutes(int64_t minutes);

 private:
  enum class Time { turnOff, dimming };
  bool setTime(Time which, int64_t value, int64_t checked);
  bool refuse(std::string text);

  std::shared_ptr<client::OptionalBytes> record_;
  std::string failure_;
};

class DeviceOptions : public Part {
 public:
  std::vector<DevFeatures0> devFeatureSelection0() const;
  std::vector<DevHidFeatues0> hidFeatureSelection0() const;
  DevKeyboardLayout keyboardLayout() const;
  DevLanguages keyboardLanguage() const;
  DevFeatures1 devFeatureSelection1() const;
  DevUsbSpeed usbSpeed() const;
  int64_t keyReleaseDelay() const;
  int64_t lcdTimeout() const;
  int64_t hkMultisampling() const;
  int64_t displayWidth() const;
  int64_t displayHeight() const;
  int64_t displayWidthNegative() const;
  int64_t displayHeightNegative() const;
  int64_t ledDimmingTime() const;
  int64_t ledTurnOffTime() const;
  int64_t hkMultisamplingSelectRange() const;
  int64_t ledTurnOffTimeRange() const;
  int64_t ledDimmingTimeRange() const;

  PartRecord<client::OptionalBytes, DeviceOptions> optionalBytes;
  StateData<std::vector<DevFeatures0>> devFeatureSelection0Data{std::vector<DevFeatures0>{}};
  StateData<std::vector<DevHidFeatues0>> hidFeatureSelection0Data{
      std::vector<DevHidFeatues0>{}};
  StateData<DevKeyboardLayout> keyboardLayoutData{DevKeyboardLayout::ansi};
  StateData<DevLanguages> keyboardLanguageData{DevLanguages::zh};
  StateData<DevFeatures1> devFeatureSelection1Data{DevFeatures1::disableBottomDeadzone};
  StateData<DevUsbSpeed> usbSpeedData{DevUsbSpeed::pr1k};
  StateData<int64_t> keyReleaseDelayData{0};
  StateData<int64_t> lcdTimeoutData{0};
  StateData<int64_t> hkMultisamplingData{0};
  StateData<int64_t> displayWidthData{0};
  StateData<int64_t> displayHeightData{0};
  StateData<int64_t> displayWidthNegativeData{0};
  StateData<int64_t> displayHeightNegativeData{0};
  StateData<int64_t> ledDimmingTimeData{0};
  StateData<int64_t> ledTurnOffTimeData{0};
  StateData<DeviceOptions*> data;

 private:
  friend class VeyraDevice;
  client::Future<void> initialize(std::shared_ptr<VeyraDevice> device);
  // The record the keyboard holds: its values notified, then the part.
  void take(std::shared_ptr<client::OptionalBytes> record);
};

class DeviceRFOptions : public Part {
 public:
  int64_t rfAddr() const;
  RfMode rfMode() const;
  int64_t rfCh() const;
  int64_t rfGap() const;
  int64_t rfTimeOut() const;
  int64_t rfSleepTime() const;
  int64_t rfLedTime() const;

  PartRecord<client::RfConfig, DeviceRFOptions> rfConfig;
  StateData<int64_t> rfAddrData{0};
  StateData<RfMode> rfModeData{RfMode::btOrAuto};
  StateData<int64_t> rfChData{0};
  StateData<int64_t> rfGapData{0};
  StateData<int64_t> rfTimeOutData{0};
  StateData<int64_t> rfSleepTimeData{0};
  StateData<int64_t> rfLedTimeData{0};
  StateData<DeviceRFOptions*> data;

 private:
  friend class VeyraDevice;
  client::Future<void> initialize(std::shared_ptr<VeyraDevice> device);
};

}  // namespace quillon::model
