/*
 * Loads the keyboard's general records into model parts and translates their raw numbers into
 * enumerations and back. Each initialize takes the same path: return if loaded, attach the device,
 * await the read, report a missing answer through fail, store the answer, then publish it. A
 * part's data is set last and doubles as its loaded mark, so a failed load leaves it empty and the
 * next call asks the keyboard again. OptionsEdit stands apart: it changes a private copy of the
 * option record and checks values against the ranges that this copy holds.
 */
#include "device/system_parts.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "bridge/diagnostics.h"
#include "device/device.h"

namespace quillon::model {

using client::Future;

// A part without a device drops the text.
void Part::fail(const std::string& text) const {
  if (auto d = device()) d->error.set(text);
}

namespace {

// Reads one byte-sized field through a pointer to its getter and widens it; no record and no field
// both give nullopt. The records use one name for getter and setter, and the parameter's type
// picks the getter. P is open so that a part's record holder and a plain shared_ptr both fit.
template <class P, class R>
std::optional<int64_t> field(const P& record, std::optional<uint8_t> (R::*get)() const) {
  if (!record) return std::nullopt;
  const auto v = ((*record).*get)();
  return v ? std::optional<int64_t>(*v) : std::nullopt;
}

}  // namespace

// --- DeviceInfo ---

Future<void> DeviceInfo::initialize(std::shared_ptr<VeyraDevice> device) {
  if (data.hasValue()) co_return;
  // Attached before the read, because fail reports through the part's device.
  attach(device);
  auto record = co_await device->handle().getDeviceInfo();
  if (!record) {
    fail("Failed to get device info");
    co_return;
  }
  deviceInfo = std::move(record);
  // keyFn() reads the stored record, so the record must be in place first. data follows last, so
  // its listeners find keyFnData filled already.
  keyFnData.set(keyFn());
  data.set(this);
}

int64_t DeviceInfo::modelCode() const {
  return orFail(deviceInfo ? deviceInfo->modelCode() : std::nullopt, "Can't get model code",
                int64_t{0});
}
int64_t DeviceInfo::ver() const {
  return orFail(deviceInfo ? deviceInfo->ver() : std::nullopt, "Can't get version", int64_t{0});
}
int64_t DeviceInfo::keyFn() const {
  return orFail(deviceInfo ? deviceInfo->keyFn() : std::nullopt, "Can't get key fn", int64_t{0});
}
// An empty result can mean an empty list or a missing one; only the missing one leaves an error
// text.
std::vector<int64_t> DeviceInfo::apiList() const {
  const auto list = deviceInfo ? deviceInfo->apiList() : std::nullopt;
  if (!list) {
    fail("Can't get API list");
    return {};
  }
  return std::vector<int64_t>(list->begin(), list->end());
}
// Changes only the record held here: neither keyFnData nor data is set, so their listeners hear
// nothing from this call. The cast keeps the low eight bits, so callers pass 0 to 255.
void DeviceInfo::setKeyFn(int64_t value) {
  if (deviceInfo) deviceInfo.held()->keyFn(static_cast<uint8_t>(value));
}

// --- DeviceName ---

Future<void> DeviceName::initialize(std::shared_ptr<VeyraDevice> device) {
  if (data.hasValue()) co_return;
  attach(device);
  const auto name = co_await device->handle().getDeviceName();
  if (!name) {
    fail("Failed to get device name");
    co_return;
  }
  deviceName_ = name->first;
  // The length arrives unsigned. Capping it first keeps the cast from turning a huge value
  // negative: 2^63 becomes 2^63 - 1.
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  maxLength_ = static_cast<int64_t>(std::min(name->second, kMax));
  data.set(this);
}

// --- DeviceSystemInfo ---

Future<void> DeviceSystemInfo::initialize(std::shared_ptr<VeyraDevice> device) {
  if (data.hasValue()) co_return;
  attach(device);
  // Awaited before the request goes out, as DeviceOptions does with its own command; the order of
  // the two awaits matters.
  co_await device->beforeReading(command::kSystemInfo);
  auto record = co_await device->handle().getSystemInfo();
  if (!record) {
    fail("Failed to get system info");
    co_return;
  }
  systemInfo = std::move(record);
  // Taken right after the answer arrived, so this computer's clock and the keyboard's sysTimeS
  // describe nearly the same moment. Taken before the await, it would be off by the length of the
  // read.
  time_ = QDateTime::currentDateTime();
  cfgSelectionData.set(cfgSelection());
  sysTimeSData.set(sysTimeS());
  pidData.set(pid());
  vidData.set(vid());
  data.set(this);
}

int64_t DeviceSystemInfo::vid() const {
  return orFail(systemInfo ? systemInfo->vid() : std::nullopt, "Can't get VID", int64_t{0});
}
int64_t DeviceSystemInfo::pid() const {
  return orFail(systemInfo ? systemInfo->pid() : std::nullopt, "Can't get PID", int64_t{0});
}
int64_t DeviceSystemInfo::sysTimeS() const {
  return orFail(systemInfo ? systemInfo->sysTimeS() : std::nullopt, "Can't get system time (s)",
                int64_t{0});
}

// The profile getter can raise where the other fields answer nullopt, so it is wrapped here. Both
// cases come out as nullopt, and cfgSelection can treat them alike.
std::optional<int64_t> DeviceSystemInfo::readSelection() const {
  if (!systemInfo) return std::nullopt;
  try {
    const auto v = systemInfo->cfgSelection();
    return v ? std::optional<int64_t>(*v) : std::nullopt;
  } catch (const std::exception& e) {
    // A record too short to hold the profiles: the keyboard has no system information.
    client::printLine(std::string("No system information: ") + e.what());
    return std::nullopt;
  }
}

int64_t DeviceSystemInfo::cfgSelection() const {
  return orFail(readSelection(), "Can't get config selection", int64_t{0});
}

std::optional<int64_t> DeviceSystemInfo::cfgRange() const {
  if (!systemInfo) return std::nullopt;
  try {
    return systemInfo->cfgRange();
  } catch (const std::exception& e) {
    client::printLine(std::string("No system information: ") + e.what());
    return std::nullopt;
  }
}

// Updates the model's own record and its listeners; nothing is sent to the keyboard here.
void DeviceSystemInfo::setCfgSelection(int64_t profile) {
  if (!systemInfo) return;
  try {
    systemInfo.held()->cfgSelection(static_cast<uint8_t>(profile));
  } catch (const std::exception& e) {
    client::printLine(std::string("No system information: ") + e.what());
    // Leaves before the notifications, so listeners never hear of a profile that the record could
    // not take.
    return;
  }
  cfgSelectionData.set(profile);
  data.set(this);
}

// --- Option enumerations ---

namespace {
// The numbers do not follow the rate: 1 to 3 run from pr8k down to pr2k, and pr1k is 0. Hence a
// table instead of arithmetic.
constexpr std::array<std::pair<DevUsbSpeed, int>, 4> kUsbSpeeds = {
    {{DevUsbSpeed::pr8k, 1}, {DevUsbSpeed::pr4k, 2}, {DevUsbSpeed::pr2k, 3}, {DevUsbSpeed::pr1k, 0}}};
constexpr std::array<std::pair<DevKeyboardLayout, int>, 5> kLayouts = {
    {{DevKeyboardLayout::ansi, 0},
     {DevKeyboardLayout::azerty, 1},
     {DevKeyboardLayout::iso, 2},
     {DevKeyboardLayout::jis, 3},
     {DevKeyboardLayout::unix_, 4}}};
constexpr std::array<std::pair<DevLanguages, int>, 4> kLanguages = {
    {{DevLanguages::zh, 0}, {DevLanguages::en, 1}, {DevLanguages::ja, 2}, {DevLanguages::ko, 3}}};
// These numbers are single bits that combine in one byte, as flagsOf expects: 19 is 16 + 2 + 1,
// which means azerty, joystick and bootDelay.
constexpr std::array<std::pair<DevFeatures0, int>, 5> kFeatures0 = {
    {{DevFeatures0::bootDelay, 1},
     {DevFeatures0::joystick, 2},
     {DevFeatures0::disableLeds, 4},
     {DevFeatures0::dial, 8},
     {DevFeatures0::azerty, 16}}};
// Also single bits, but not those of kFeatures0 even where names agree: joystick is 4 here and 2
// there, dial 16 here and 8 there. The two bytes must not be read with each other's table.
constexpr std::array<std::pair<DevHidFeatues0, int>, 6> kHidFeatures0 = {
    {{DevHidFeatues0::mouse, 1},
     {DevHidFeatues0::media, 2},
     {DevHidFeatues0::joystick, 4},
     {DevHidFeatues0::absoluteMouse, 8},
     {DevHidFeatues0::dial, 16},
     {DevHidFeatues0::gamepad, 32}}};
constexpr std::array<std::pair<DevFeatures1, int>, 1> kFeatures1 = {
    {{DevFeatures1::disableBottomDeadzone, 1}}};
constexpr std::array<std::pair<RfMode, int>, 2> kRfModes = {{{RfMode::btOrAuto, 0}, {RfMode::rf2_4, 1}}};

// A member without a table entry gives 0, which several tables also use for a real member, so a
// new enumerator needs its entry in the table.
template <class E, size_t N>
int rawOf(const std::array<std::pair<E, int>, N>& table, E v) {
  for (const auto& [member, raw] : table) {
    if (member == v) return raw;
  }
  return 0;
}
// The first entry with this number wins; a number that the table does not list gives the fallback
// without any error.
template <class E, size_t N>
E memberOf(const std::array<std::pair<E, int>, N>& table, int64_t raw, E fallback) {
  for (const auto& [member, value] : table) {
    if (value == raw) return member;
  }
  return fallback;
}
// Collects the members whose bit is set, in table order rather than bit order of arrival. Bits
// without an entry are dropped, so the list cannot always be turned back into the same byte.
template <class E, size_t N>
std::vector<E> flagsOf(const std::array<std::pair<E, int>, N>& table, int64_t raw) {
  std::vector<E> out;
  for (const auto& [member, value] : table) {
    if ((value & raw) != 0) out.push_back(member);
  }
  return out;
}
}  // namespace

int rawValue(DevUsbSpeed v) { return rawOf(kUsbSpeeds, v); }
int rawValue(DevKeyboardLayout v) { return rawOf(kLayouts, v); }
int rawValue(DevLanguages v) { return rawOf(kLanguages, v); }
int rawValue(DevFeatures0 v) { return rawOf(kFeatures0, v); }
int rawValue(DevHidFeatues0 v) { return rawOf(kHidFeatures0, v); }
int rawValue(DevFeatures1 v) { return rawOf(kFeatures1, v); }
int rawValue(RfMode v) { return rawOf(kRfModes, v); }
// An unlisted number, such as 7, reads as pr1k, the same answer that DeviceOptions::usbSpeed gives
// for a missing byte.
DevUsbSpeed usbSpeedOf(int64_t raw) { return memberOf(kUsbSpeeds, raw, DevUsbSpeed::pr1k); }
DevKeyboardLayout keyboardLayoutOf(int64_t raw) {
  return memberOf(kLayouts, raw, DevKeyboardLayout::ansi);
}
DevLanguages keyboardLanguageOf(int64_t raw) {
  return memberOf(kLanguages, raw, DevLanguages::zh);
}
RfMode rfModeOf(int64_t raw) { return memberOf(kRfModes, raw, RfMode::btOrAuto); }
std::vector<DevFeatures0> devFeatures0Of(int64_t raw) { return flagsOf(kFeatures0, raw); }
std::vector<DevHidFeatues0> hidFeatures0Of(int64_t raw) { return flagsOf(kHidFeatures0, raw); }
DevFeatures1 devFeatures1Of(int64_t raw) {
  const auto flags = flagsOf(kFeatures1, raw);
  return flags.empty() ? DevFeatures1::disableBottomDeadzone : flags.front();
}

// --- DeviceOptions ---

Future<void> DeviceOptions::initialize(std::shared_ptr<VeyraDevice> device) {
  if (data.hasValue()) co_return;
  attach(device);
  co_await device->beforeReading(command::kOptions);
  auto record = co_await device->handle().getOptionalBytes();
  if (!record) {
    fail("Failed to get optional bytes");
    co_return;
  }
  take(std::move(record));
}

// Replaces the whole option record and republishes its values. A null record changes nothing and
// notifies nobody, so the last good values stay.
void DeviceOptions::take(std::shared_ptr<client::OptionalBytes> record) {
  if (!record) return;
  optionalBytes = std::move(record);
  // Each getter reads optionalBytes, so these lines must come after the assignment. A listener
  // called early in the run can still find older values in the fields published further down.
  devFeatureSelection0Data.set(devFeatureSelection0());
  hidFeatureSelection0Data.set(hidFeatureSelection0());
  keyboardLayoutData.set(keyboardLayout());
  keyboardLanguageData.set(keyboardLanguage());
  devFeatureSelection1Data.set(devFeatureSelection1());
  usbSpeedData.set(usbSpeed());
  keyReleaseDelayData.set(keyReleaseDelay());
  lcdTimeoutData.set(lcdTimeout());
  hkMultisamplingData.set(hkMultisampling());
  displayWidthData.set(displayWidth());
  displayHeightData.set(displayHeight());
  displayWidthNegativeData.set(displayWidthNegative());
  displayHeightNegativeData.set(displayHeightNegative());
  ledDimmingTimeData.set(ledDimmingTime());
  ledTurnOffTimeData.set(ledTurnOffTime());
  // Last, so a listener of the whole part sees every field value above already renewed.
  data.set(this);
}

using OB = client::OptionalBytes;

std::vector<DevFeatures0> DeviceOptions::devFeatureSelection0() const {
  return devFeatures0Of(orFail(field(optionalBytes, &OB::devFeatureSelection0),
                               "Can't get device feature selection 0", int64_t{0}));
}
std::vector<DevHidFeatues0> DeviceOptions::hidFeatureSelection0() const {
  return hidFeatures0Of(orFail(field(optionalBytes, &OB::hidFeatureSelection0),
                               "Can't get HID feature selection 0", int64_t{0}));
}
// Only a missing byte is reported through fail; a byte with an unlisted number quietly becomes
// ansi as well.
DevKeyboardLayout DeviceOptions::keyboardLayout() const {
  const auto raw = field(optionalBytes, &OB::keyboardLayout);
  if (!raw) fail("Can't get keyboard layout");
  return raw ? keyboardLayoutOf(*raw) : DevKeyboardLayout::ansi;
}
DevLanguages DeviceOptions::keyboardLanguage() const {
  const auto raw = field(optionalBytes, &OB::keyboardLanguage);
  if (!raw) fail("Can't get keyboard language");
  return raw ? keyboardLanguageOf(*raw) : DevLanguages::zh;
}
DevFeatures1 DeviceOptions::devFeatureSelection1() const {
  return devFeatures1Of(orFail(field(optionalBytes, &OB::devFeatureSelection1),
                               "Can't get device feature selection 1", int64_t{0}));
}
// Two cases end in pr1k: the byte is missing, which is reported, or its number is unlisted, which
// is not.
DevUsbSpeed DeviceOptions::usbSpeed() const {
  const auto raw = field(optionalBytes, &OB::usbSpeed);
  if (!raw) fail("Can't get USB speed");
  return raw ? usbSpeedOf(*raw) : DevUsbSpeed::pr1k;
}
int64_t DeviceOptions::keyReleaseDelay() const {
  return orFail(field(optionalBytes, &OB::keyReleaseDelay), "Can't get key release delay",
                int64_t{0});
}
int64_t DeviceOptions::lcdTimeout() const {
  return orFail(field(optionalBytes, &OB::lcdTimeout), "Can't get LCD timeout", int64_t{0});
}
int64_t DeviceOptions::hkMultisampling() const {
  return orFail(field(optionalBytes, &OB::hkMultisampling), "Can't get HK multisampling",
                int64_t{0});
}
namespace {
// The counterpart of field for the two-byte display sizes; the getter's type keeps the two helpers
// from being mixed up.
template <class P>
std::optional<int64_t> wide(const P& record, std::optional<uint16_t> (OB::*get)() const) {
  if (!record) return std::nullopt;
  const auto v = ((*record).*get)();
  return v ? std::optional<int64_t>(*v) : std::nullopt;
}
}  // namespace
int64_t DeviceOptions::displayWidth() const {
  return orFail(wide(optionalBytes, &OB::displayWidth), "Can't get display width", int64_t{0});
}
int64_t DeviceOptions::displayHeight() const {
  return orFail(wide(optionalBytes, &OB::displayHeight), "Can't get display height", int64_t{0});
}
int64_t DeviceOptions::displayWidthNegative() const {
  return orFail(wide(optionalBytes, &OB::displayWidthNegative),
                "Can't get display width negative", int64_t{0});
}
int64_t DeviceOptions::displayHeightNegative() const {
  return orFail(wide(optionalBytes, &OB::displayHeightNegative),
                "Can't get display height negative", int64_t{0});
}
// The raw byte, with bit 0x80 still in it when OptionsEdit::setLedPowerSaving has switched saving
// off: 138 stands for 10 with that bit set. Whoever shows minutes has to mask it.
int64_t DeviceOptions::ledDimmingTime() const {
  return orFail(field(optionalBytes, &OB::ledDimmingTime), "Can't get LED dimming time",
                int64_t{0});
}
int64_t DeviceOptions::ledTurnOffTime() const {
  return orFail(field(optionalBytes, &OB::ledTurnOffTime), "Can't get LED turn off time",
                int64_t{0});
}
// The three range getters are read on demand: take publishes no value for them, so a view learns
// of a new range through data.
int64_t DeviceOptions::hkMultisamplingSelectRange() const {
  return orFail(field(optionalBytes, &OB::hkMultisamplingSelectRange),
                "Can't get HK multisampling select range", int64_t{0});
}
int64_t DeviceOptions::ledTurnOffTimeRange() const {
  return orFail(field(optionalBytes, &OB::ledTurnOffTimeRange),
                "Can't get LED turn off time range", int64_t{0});
}
int64_t DeviceOptions::ledDimmingTimeRange() const {
  return orFail(field(optionalBytes, &OB::ledDimmingTimeRange),
                "Can't get LED dimming time range", int64_t{0});
}

// --- OptionsEdit ---

OptionsEdit OptionsEdit::copyOf(const std::shared_ptr<const client::OptionalBytes>& record) {
  // The deep clone keeps edits away from the record that the part still shows. A null record gives
  // an edit without one: its number getters answer 0 and its setters change nothing.
  return OptionsEdit(record ? record->deepClone() : nullptr);
}

namespace {
// Unlike the getters of DeviceOptions, this posts no error for a missing field.
int64_t orZero(const std::shared_ptr<OB>& record, std::optional<uint8_t> (OB::*get)() const) {
  return field(record, get).value_or(0);
}
}  // namespace

// Stays optional because 0 is a real speed here (pr1k), so 0 could not stand for a missing byte.
std::optional<uint8_t> OptionsEdit::usbSpeed() const {
  return record_ ? record_->usbSpeed() : std::nullopt;
}
int64_t OptionsEdit::hkMultisampling() const { return orZero(record_, &OB::hkMultisampling); }
int64_t OptionsEdit::hkMultisamplingSelectRange() const {
  return orZero(record_, &OB::hkMultisamplingSelectRange);
}
int64_t OptionsEdit::ledDimmingTime() const { return orZero(record_, &OB::ledDimmingTime); }
int64_t OptionsEdit::ledTurnOffTime() const { return orZero(record_, &OB::ledTurnOffTime); }
int64_t OptionsEdit::ledDimmingTimeRange() const { return orZero(record_, &OB::ledDimmingTimeRange); }
int64_t OptionsEdit::ledTurnOffTimeRange() const { return orZero(record_, &OB::ledTurnOffTimeRange); }

// Answers false so that a setter can store the reason and leave in one statement.
bool OptionsEdit::refuse(std::string text) {
  failure_ = std::move(text);
  return false;
}

void OptionsEdit::setUsbSpeed(DevUsbSpeed speed) {
  if (!record_) return;
  record_->usbSpeed(static_cast<uint8_t>(rawValue(speed)));
}

bool OptionsEdit::setHkMultisampling(int64_t value) {
  const int64_t range = hkMultisamplingSelectRange();
  // The range comes from a single byte, so a value that passes also fits the cast below.
  if (value < 0 || value > range) {
    return refuse("HK multisampling must be between 0 and " + std::to_string(range));
  }
  // Without a record the range reads as 0, so only the value 0 gets this far.
  if (!record_) return false;
  record_->hkMultisampling(static_cast<uint8_t>(value));
  return true;
}

// Takes two numbers because the stored byte mixes a flag with the minutes: value is the byte to
// store, checked is the number held against the keyboard's range. With a range of 60, storing 133
// (0x80 | 5) passes because checked is 5.
bool OptionsEdit::setTime(Time which, int64_t value, int64_t checked) {
  const bool off = which == Time::turnOff;
  const int64_t range = off ? ledTurnOffTimeRange() : ledDimmingTimeRange();
  // The bounds on value protect the cast to one byte; those on checked enforce the range that the
  // message names.
  if (checked < 0 || checked > range || value < 0 || value > 255) {
    return refuse(std::string(off ? "LED turn off time" : "LED dimming time") +
                  " must be between 0 and " + std::to_string(range));
  }
  if (!record_) return false;
  if (off) {
    record_->ledTurnOffTime(static_cast<uint8_t>(value));
  } else {
    record_->ledDimmingTime(static_cast<uint8_t>(value));
  }
  return true;
}

// The whole byte is both stored and checked, so a value with bit 0x80 passes only if the range is
// that large.
bool OptionsEdit::setLedTurnOffTime(int64_t value) { return setTime(Time::turnOff, value, value); }
bool OptionsEdit::setLedDimmingTime(int64_t value) { return setTime(Time::dimming, value, value); }

// Keeps bit 0x80 as it is and replaces the seven bits below: 0x8A with 5 minutes becomes 0x85. The
// unmasked minutes are what is checked, so with a range of 60, 130 is refused instead of being
// stored as 2.
bool OptionsEdit::setLedTurnOffMinutes(int64_t minutes) {
  return setTime(Time::turnOff, (ledTurnOffTime() & 0x80) | (minutes & 0x7F), minutes);
}

bool OptionsEdit::setLedDimmingMinutes(int64_t minutes) {
  return setTime(Time::dimming, (ledDimmingTime() & 0x80) | (minutes & 0x7F), minutes);
}

// The bit means "off": switching saving on clears 0x80 in both times, switching it off sets it.
// The minutes stay below it, so 10 becomes 138 and later 10 again.
void OptionsEdit::setLedPowerSaving(bool on) {
  constexpr int64_t kOffFlag = 0x80;
  for (Time which : {Time::turnOff, Time::dimming}) {
    const int64_t now = which == Time::turnOff ? ledTurnOffTime() : ledDimmingTime();
    const int64_t next = on ? (now & ~kOffFlag) : (now | kOffFlag);
    // Checked without the flag, or 138 would fail a range of 60. The two times are independent:
    // when one is refused, its byte stays and the other is still tried.
    setTime(which, next, next & ~kOffFlag);
  }
}

// --- DeviceRFOptions ---

Future<void> DeviceRFOptions::initialize(std::shared_ptr<VeyraDevice> device) {
  if (data.hasValue()) co_return;
  attach(device);
  auto record = co_await device->handle().getRfConfig();
  if (!record) {
    fail("Failed to get RF configuration");
    co_return;
  }
  // Stored first, because the getters called below read from it.
  rfConfig = std::move(record);
  rfAddrData.set(rfAddr());
  rfModeData.set(rfMode());
  rfChData.set(rfCh());
  rfGapData.set(rfGap());
  rfTimeOutData.set(rfTimeOut());
  rfSleepTimeData.set(rfSleepTime());
  rfLedTimeData.set(rfLedTime());
  data.set(this);
}

using RF = client::RfConfig;
int64_t DeviceRFOptions::rfAddr() const {
  // Read directly, since field accepts only getters of one byte.
  const auto v = rfConfig ? rfConfig->rfAddr() : std::nullopt;
  return orFail(v, "Can't get RF address", int64_t{0});
}
// A missing mode is passed on as 0, which the table maps to btOrAuto, the same member that an
// unlisted number gives.
RfMode DeviceRFOptions::rfMode() const {
  return rfModeOf(orFail(field(rfConfig, &RF::rfMode), "Can't get RF mode", int64_t{0}));
}
int64_t DeviceRFOptions::rfCh() const {
  return orFail(field(rfConfig, &RF::rfCh), "Can't get RF channel", int64_t{0});
}
int64_t DeviceRFOptions::rfGap() const {
  return orFail(field(rfConfig, &RF::rfGap), "Can't get RF gap", int64_t{0});
}
int64_t DeviceRFOptions::rfTimeOut() const {
  return orFail(field(rfConfig, &RF::rfTimeOut), "Can't get RF timeout", int64_t{0});
}
int64_t DeviceRFOptions::rfSleepTime() const {
  return orFail(field(rfConfig, &RF::rfSleepTime), "Can't get RF sleep time", int64_t{0});
}
int64_t DeviceRFOptions::rfLedTime() const {
  return orFail(field(rfConfig, &RF::rfLedTime), "Can't get RF LED time", int64_t{0});
}

}  // namespace quillon::model
