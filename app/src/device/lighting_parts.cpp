/*
 * Keeps the lighting records and answers their fields as plain integers. A part gets its record
 * from its constructor, from a read in initialize() or from take(), and then sets data to itself
 * for those who watch it. The LED effect can also be held during a calibration, which keeps
 * initialize() from replacing a loaded effect.
 */
#include "device/lighting_parts.h"

#include <exception>
#include <iostream>

#include "bridge/diagnostics.h"
#include "device/device.h"
#include "device/record_reach.h"

namespace quillon::model {

using client::Future;

// --- DeviceLEDEffect ---

Future<void> DeviceLEDEffect::initialize(std::shared_ptr<VeyraDevice> device, bool force) {
  // An unforced call made during a running read returns at once, so its completion does not mean
  // that the effect is loaded.
  if (!force && (data.hasValue() || loading_)) co_return;
  // This applies to forced loads too. A hold without a record still reads, as there is no effect
  // to keep.
  if (holds_ > 0 && ledEffect) {
    // The keyboard shows a calibration's lights: the part shows those that come back.
    data.set(this);
    co_return;
  }
  loading_ = true;
  attach(device);
  co_await device->beforeReading(command::kLedEffect);
  std::shared_ptr<client::LedEffect> record;
  try {
    record = ownLength(co_await device->handle().getLedEffect());
  } catch (...) {
    // Cleared before the error goes on; left set, it would turn away each later unforced load.
    loading_ = false;
    throw;
  }
  loading_ = false;
  if (!record) {
    fail("Failed to get LED effect");
    co_return;
  }
  ledEffect = std::move(record);
  data.set(this);
}

namespace {

}  // namespace

// A null record changes nothing. A hold does not stop this path, so a record handed over during a
// calibration becomes the effect that is kept.
void DeviceLEDEffect::take(std::shared_ptr<client::LedEffect> record) {
  if (!record) return;
  ledEffect = std::move(record);
  data.set(this);
}

// A missing record and a missing field end alike: the text goes into the model's error and the
// getter answers 0, which by itself looks the same as a stored 0.
#define QUILLON_LED_FIELD(getter, field, text)                                   \
  int64_t DeviceLEDEffect::getter() const {                                              \
    return orFail(ledEffect ? ledEffect->field() : std::nullopt, text, int64_t{0});      \
  }

QUILLON_LED_FIELD(mode, mode, "Can't get mode")
QUILLON_LED_FIELD(subMode, subMode, "Can't get sub mode")
QUILLON_LED_FIELD(speed, speed, "Can't get speed")
QUILLON_LED_FIELD(brightness, brightness, "Can't get brightness")
QUILLON_LED_FIELD(color, color, "Can't get color")
QUILLON_LED_FIELD(capslockColor, capslockColor, "Can't get capslock color")
QUILLON_LED_FIELD(numlockColor, numlockColor, "Can't get numlock color")
QUILLON_LED_FIELD(scrolllockColor, scrolllockColor,
                  "Can't get scrolllock color")
QUILLON_LED_FIELD(socdColor, socdColor, "Can't get SOCD color")
#undef QUILLON_LED_FIELD

int64_t DeviceLEDEffect::sw() const {
  return orFail(ledEffect ? ledEffect->sw() : std::nullopt, "Can't get switch value", int64_t{0});
}

// Edits the record in place instead of replacing it, so whoever shares it through ledEffect.get()
// sees the new switch value as well.
void DeviceLEDEffect::setSw(int64_t value) {
  if (!ledEffect) return;
  client::printLine("sw set to " + std::to_string(value));
  ledEffect.held()->sw(static_cast<uint8_t>(value));
  changed();
}

int64_t DeviceLEDEffect::getProfileColor(int64_t index) const {
  // The range is checked before the cast to a byte; otherwise index 256 would become 0 and answer
  // with another profile's colour.
  const auto v = ledEffect && index >= 0 && index <= 255
                     ? ledEffect->profileColor(static_cast<uint8_t>(index))
                     : std::nullopt;
  if (!v) fail("Can't get profile color " + std::to_string(index));
  return v ? static_cast<int64_t>(*v) : 0;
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

// Unlike the LED effect's getters, these report no error for an absent field. They dereference the
// record unchecked, so the part must be constructed with one; take() keeps it by ignoring null.
int64_t DeviceAmbientLed::mode() const { return ambientLed->mode().value_or(0); }
int64_t DeviceAmbientLed::subMode() const { return ambientLed->subMode().value_or(0); }
int64_t DeviceAmbientLed::speed() const { return ambientLed->speed().value_or(0); }
int64_t DeviceAmbientLed::brihgtness() const { return ambientLed->brightness().value_or(0); }
int64_t DeviceAmbientLed::color0() const { return ambientLed->color().value_or(0); }
int64_t DeviceAmbientLed::color1() const { return ambientLed->color1().value_or(0); }
int64_t DeviceAmbientLed::ledCount() const { return ambientLed->ledCount().value_or(0); }

void DeviceAmbientLed::take(std::shared_ptr<client::AmbientLed> record) {
  if (!record) return;
  ambientLed = std::move(record);
  data.set(this);
}

// --- ColorTable, DeviceLedInfo, ColorConverter ---

ColorTable::ColorTable(std::shared_ptr<client::ColorTable> record,
                       const std::shared_ptr<VeyraDevice>& device)
    : Part(device), colorTable(std::move(record)), colors(readColors()) {
  data.set(this);
}

// Runs inside the constructor's initializer list: it needs the Part base and colorTable ready, so
// colors must stay declared after colorTable.
std::vector<DeviceColorData> ColorTable::readColors() const {
  const auto colours = colorTable->data();
  if (!colours) {
    fail("Failed to get color data");
    return {};
  }
  return std::vector<DeviceColorData>(colours->size());
}

namespace {

std::vector<DeviceLedData> ledDatasOf(const client::LedInfo& record) {
  const auto fns = record.ledFn();
  return std::vector<DeviceLedData>(fns ? fns->size() : 0);
}

}  // namespace

// The list is sized from the ledInfo member because record has already been moved from; ledInfo
// must therefore stay declared before ledDatas.
DeviceLedInfo::DeviceLedInfo(const std::shared_ptr<VeyraDevice>& device,
                             std::shared_ptr<client::LedInfo> record)
    : Part(device), ledInfo(std::move(record)), ledDatas(ledDatasOf(*ledInfo)) {
  data.set(this);
}

// For example, 0xFF8000 gives red 255/255 = 1.0, green 128/255, about 0.502, and blue 0. The mask
// drops whatever lies above the low 24 bits.
DisplayColor ColorConverter::fromDevice(int64_t word) {
  const auto channel = [word](int shift) {
    return static_cast<double>((static_cast<uint64_t>(word) >> shift) & 0xFF) / 255.0;
  };
  return {channel(16), channel(8), channel(0), 1.0};
}

}  // namespace quillon::model
