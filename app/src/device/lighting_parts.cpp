#include "device/lighting_parts.h"

#include <exception>
#include <iostream>

#include "bridge/diagnostics.h"
#include "device/device.h"

namespace quillon::model {

using client::Future;

// --- DeviceLEDEffect ---

Future<void> DeviceLEDEffect::initialize(std::shared_ptr<VeyraDevice> device, bool force) {
  if (!force && (data.hasValue() || loading)) co_return;
  loading = true;
  attach(device);
  co_await device->beforeReading(command::kLedEffect);
  std::shared_ptr<client::LedEffect> record;
  try {
    record = co_await device->handle().getLedEffect();
  } catch (...) {
    loading = false;
    throw;
  }
  loading = false;
  if (!record) {
    fail("Failed to get LED effect");
    co_return;
  }
  ledEffect = std::move(record);
  data.set(this);
}

namespace {

// The effect written, then saved only when the keyboard took it: one call of the write queue,
// so that the save follows that write whatever is issued next and no save follows a refusal.
Future<std::shared_ptr<client::LedEffect>> writeThenSave(client::VeyraDevice handle,
                                                         std::shared_ptr<client::LedEffect> record) {
  std::shared_ptr<client::LedEffect> echoed = co_await handle.setLedEffect(*record);
  const bool taken = echoed != nullptr;
  if (taken) co_await handle.saveAll();
  co_return echoed;
}

}  // namespace

void DeviceLEDEffect::take(std::shared_ptr<client::LedEffect> record) {
  if (!record) return;
  ledEffect = std::move(record);
  data.set(this);
}

Future<WriteAnswer<client::LedEffect>> DeviceLEDEffect::transfer() {
  auto model = device();
  if (!model || !ledEffect) co_return WriteAnswer<client::LedEffect>::notSent("No LED effect to write");
  const client::VeyraDevice handle = model->handle();
  std::shared_ptr<client::LedEffect> record = ledEffect->deepClone();
  auto start = [handle, record] { return writeThenSave(handle, record); };
  auto written = model->writes().run<std::shared_ptr<client::LedEffect>>(command::kLedEffect, start);
  co_return co_await answerOf(std::move(written), "the LED effect");
}

#define QUILLON_LED_FIELD(getter, setter, field, text)                                   \
  int64_t DeviceLEDEffect::getter() const {                                              \
    return orFail(ledEffect ? ledEffect->field() : std::nullopt, text, int64_t{0});      \
  }                                                                                      \
  void DeviceLEDEffect::setter(int64_t value) {                                          \
    if (!ledEffect) return;                                                              \
    ledEffect->field(static_cast<decltype(ledEffect->field())::value_type>(value));      \
    changed();                                                                           \
  }

QUILLON_LED_FIELD(mode, setMode, mode, "Can't get mode")
QUILLON_LED_FIELD(subMode, setSubMode, subMode, "Can't get sub mode")
QUILLON_LED_FIELD(speed, setSpeed, speed, "Can't get speed")
QUILLON_LED_FIELD(brightness, setBrightness, brightness, "Can't get brightness")
QUILLON_LED_FIELD(color, setColor, color, "Can't get color")
QUILLON_LED_FIELD(capslockColor, setCapslockColor, capslockColor, "Can't get capslock color")
QUILLON_LED_FIELD(numlockColor, setNumlockColor, numlockColor, "Can't get numlock color")
QUILLON_LED_FIELD(scrolllockColor, setScrolllockColor, scrolllockColor,
                  "Can't get scrolllock color")
QUILLON_LED_FIELD(socdColor, setSocdColor, socdColor, "Can't get SOCD color")
#undef QUILLON_LED_FIELD

int64_t DeviceLEDEffect::sw() const {
  return orFail(ledEffect ? ledEffect->sw() : std::nullopt, "Can't get switch value", int64_t{0});
}

void DeviceLEDEffect::setSw(int64_t value) {
  if (!ledEffect) return;
  client::printLine("sw set to " + std::to_string(value));
  ledEffect->sw(static_cast<uint8_t>(value));
  changed();
}

int64_t DeviceLEDEffect::getProfileColor(int64_t index) const {
  const auto v = ledEffect && index >= 0 && index <= 255
                     ? ledEffect->profileColor(static_cast<uint8_t>(index))
                     : std::nullopt;
  if (!v) fail("Can't get profile color " + std::to_string(index));
  return v ? static_cast<int64_t>(*v) : 0;
}

void DeviceLEDEffect::setProfileColor(int64_t index, int64_t color) {
  if (!ledEffect || index < 0 || index > 255) return;
  ledEffect->profileColor(static_cast<uint8_t>(index), static_cast<uint32_t>(color));
  changed();
}

void DeviceLEDEffect::changed() {
  const auto sw = ledEffect ? ledEffect->sw() : std::nullopt;
  client::printLine("LEDEffect: notify change, sw->" + (sw ? std::to_string(*sw) : std::string("none")));
  data.set(this);
}

// --- DeviceAmbientLed ---

DeviceAmbientLed::DeviceAmbientLed(const std::shared_ptr<VeyraDevice>& device,
                                   std::shared_ptr<client::AmbientLed> record, int64_t position)
    : Part(device), ambientLed(std::move(record)), index(position) {
  data.set(this);
}

int64_t DeviceAmbientLed::mode() const { return ambientLed->mode().value_or(0); }
int64_t DeviceAmbientLed::subMode() const { return ambientLed->subMode().value_or(0); }
int64_t DeviceAmbientLed::speed() const { return ambientLed->speed().value_or(0); }
int64_t DeviceAmbientLed::brihgtness() const { return ambientLed->brightness().value_or(0); }
int64_t DeviceAmbientLed::color0() const { return ambientLed->color().value_or(0); }
int64_t DeviceAmbientLed::color1() const { return ambientLed->color1().value_or(0); }
int64_t DeviceAmbientLed::ledCount() const { return ambientLed->ledCount().value_or(0); }

void DeviceAmbientLed::setMode(int64_t value) {
  ambientLed->mode(static_cast<uint8_t>(value));
  data.set(this);
}
void DeviceAmbientLed::setSubMode(int64_t value) {
  ambientLed->subMode(static_cast<uint8_t>(value));
  data.set(this);
}
void DeviceAmbientLed::setColor0(int64_t value) {
  ambientLed->color(static_cast<uint32_t>(value));
  data.set(this);
}
void DeviceAmbientLed::setColor1(int64_t value) {
  ambientLed->color1(static_cast<uint32_t>(value));
  data.set(this);
}
void DeviceAmbientLed::setLedMap(const std::vector<bool>& flags) {
  ambientLed->ledMap(flags);
  data.set(this);
}

void DeviceAmbientLed::setSpeed(int64_t value) {
  const auto v = static_cast<uint8_t>(value);
  if (auto model = device()) {
    for (const auto& zone : model->ambientLeds.entries()) {
      if (zone->ambientLed->speed() != v) zone->unsent_ = true;
      zone->ambientLed->speed(v);
    }
  }
  data.set(this);
}

void DeviceAmbientLed::setBrihgtness(int64_t value) {
  const auto v = static_cast<uint8_t>(value);
  if (auto model = device()) {
    for (const auto& zone : model->ambientLeds.entries()) {
      if (zone->ambientLed->brightness() != v) zone->unsent_ = true;
      zone->ambientLed->brightness(v);
    }
  }
  data.set(this);
}

void DeviceAmbientLed::take(std::shared_ptr<client::AmbientLed> record) {
  if (!record) return;
  ambientLed = std::move(record);
  unsent_ = false;
  data.set(this);
}

Future<void> DeviceAmbientLed::transfer() {
  auto self = shared_from_this();
  auto model = device();
  if (!model) co_return;
  std::vector<Future<std::shared_ptr<client::AmbientLed>>> writes;
  auto write = [&](DeviceAmbientLed& zone) {
    zone.unsent_ = false;
    writes.push_back(model->write(
        command::kAmbientLed, zone.ambientLed->deepClone(),
        [slot = static_cast<uint8_t>(zone.index)](const auto& handle, auto& copy) {
          return handle.setAmbientLed(slot, copy);
        }));
  };
  write(*this);
  for (const auto& zone : model->ambientLeds.entries()) {
    if (zone.get() != this && zone->unsent_) write(*zone);
  }
  // Saved once every write was taken; a refused or failed one is not followed by a save.
  bool taken = true;
  std::exception_ptr failure;
  for (auto& w : writes) {
    try {
      const std::shared_ptr<client::AmbientLed> echoed = co_await w;
      if (!echoed) taken = false;
    } catch (...) {
      taken = false;
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  if (taken) co_await model->saveAll();
}

// --- ColorTable, DeviceLedInfo, ColorConverter ---

ColorTable::ColorTable(std::shared_ptr<client::ColorTable> record,
                       const std::shared_ptr<VeyraDevice>& device)
    : Part(device), colorTable(std::move(record)) {
  const auto colours = this->colorTable->data();
  if (!colours) {
    fail("Failed to get color data");
  } else {
    colors.resize(colours->size());
  }
  data.set(this);
}

DeviceLedInfo::DeviceLedInfo(const std::shared_ptr<VeyraDevice>& device,
                             std::shared_ptr<client::LedInfo> record)
    : Part(device), ledInfo(std::move(record)) {
  if (const auto fns = this->ledInfo->ledFn()) ledDatas.resize(fns->size());
  data.set(this);
}

DisplayColor ColorConverter::fromDevice(int64_t word) {
  const auto channel = [word](int shift) {
    return static_cast<double>((static_cast<uint64_t>(word) >> shift) & 0xFF) / 255.0;
  };
  return {channel(16), channel(8), channel(0), 1.0};
}

}  // namespace quillon::model
