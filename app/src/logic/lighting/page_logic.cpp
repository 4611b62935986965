#include "logic/lighting/page_logic.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "device/continuation.h"

namespace quillon::lighting {
namespace {

using model::VeyraDeviceApis;

client::Future<std::string> transferEffect(std::shared_ptr<model::VeyraDevice> model) {
  auto written = model->ledEffect.transfer();
  const auto answer = co_await written;
  co_return answer.failure;
}

client::Future<std::string> transferAmbient(std::shared_ptr<model::DeviceAmbientLed> zone) {
  auto written = zone->transfer();
  co_await written;
  co_return std::string();
}

client::Future<void> readEffect(std::shared_ptr<model::VeyraDevice> model) {
  auto read = model->ledEffect.initialize(model, true);
  try {
    co_await read;
  } catch (const std::exception&) {
    // The model holds the failure in its error; the page shows what it has.
  }
}

SliderLimits ambientLimits(LightSlider slider) {
  return slider == LightSlider::speed ? SliderLimits{0, 100} : SliderLimits{1, 100};
}

}  // namespace

LightingPageLogic::LightingPageLogic(std::shared_ptr<model::VeyraDevice> model, PageOptions options)
    : _model(std::move(model)),
      _options(options),
      _picker(options.effect->pickerStart),
      _effectWrites([m = _model] { return transferEffect(m); },
                    [this](const std::string& failure) { effectRefused(failure); }) {
  for (size_t i = 0; i < kAmbientRoles; ++i) _ambientWrites.push_back(nullptr);
}

LightingPageLogic::~LightingPageLogic() { *_alive = false; }

void LightingPageLogic::notify() {
  if (changed) changed();
}

bool LightingPageLogic::loaded() const { return _model->ledEffect.ledEffect != nullptr; }

client::Future<void> LightingPageLogic::load() {
  auto self = shared_from_this();
  _loading = true;
  auto read = readEffect(_model);
  co_await read;
  if (_options.drawnKeyboard) {
    auto keys = _model->getReady({VeyraDeviceApis::keyInfos});
    try {
      co_await keys;
    } catch (const std::exception&) {
      // A keyboard without keys is drawn empty; the panels still work.
    }
  }
  if (_options.ambient) {
    auto ready = _model->getReady({VeyraDeviceApis::ambientLed, VeyraDeviceApis::deviceInfo});
    bool ok = false;
    try {
      ok = co_await ready;
    } catch (const std::exception&) {
      ok = false;
    }
    _ambientLoaded = ok || !_model->ambientLeds.empty();
  }
  _loading = false;
  effectRead();
  notify();
}

std::vector<std::shared_ptr<client::KeyInfo>> LightingPageLogic::keyRecords() const {
  std::vector<std::shared_ptr<client::KeyInfo>> records;
  if (!_options.drawnKeyboard) return records;
  for (const auto& part : _model->keyInfos.entries()) {
    if (part && part->keyInfo) records.push_back(part->keyInfo);
  }
  return records;
}

client::Future<void> LightingPageLogic::profileChanged() {
  auto self = shared_from_this();
  // Nothing of the old profile reaches the new one: no bound target, no waiting
  // write.
  _bound.reset();
  _moving = false;
  _effectWrites.dropPending();
  notify();
  auto read = readEffect(_model);
  co_await read;
  effectRead();
  notify();
}

void LightingPageLogic::effectRead() {
  if (!loaded()) return;
  auto& effect = _model->ledEffect;
  const int64_t mode = effect.mode();
  SubModeMemory::shared().remember(mode, effect.subMode());
  const bool effectBound = _bound && _bound->kind == TargetId::Kind::effect;
  if (auto white = whiteReplacement(effectOptions(), mode, effect.color(), effectBound,
                                    _bound.has_value())) {
    // In memory only: the keyboard takes it with the next write the user makes.
    effect.ledEffect->color(white->color);
    if (white->setsPicker) _picker = kPureRed;
  }
}

// --- the effect

int64_t LightingPageLogic::mode() const { return loaded() ? _model->ledEffect.mode() : 0; }

GroupTile LightingPageLogic::groupTile(int group) {
  if (!loaded()) return {};
  return SubModeMemory::shared().tile(group, _model->ledEffect.mode(), _model->ledEffect.subMode());
}

void LightingPageLogic::tapGroup(int group) {
  if (!loaded()) return;
  const auto choice = SubModeMemory::shared().tap(group);
  _model->ledEffect.setMode(choice.mode);
  _model->ledEffect.setSubMode(choice.subMode);
  writeEffect();
  notify();
}

void LightingPageLogic::chooseEffect(int group, int64_t position) {
  if (!loaded()) return;
  const auto choice = SubModeMemory::shared().choose(group, position);
  if (!choice) return;
  _model->ledEffect.setMode(choice->mode);
  _model->ledEffect.setSubMode(choice->subMode);
  writeEffect();
  notify();
}

bool LightingPageLogic::switchOn() const { return loaded() && switchIsOn(_model->ledEffect.sw()); }

void LightingPageLogic::toggleSwitch(bool on) {
  if (!loaded()) return;
  _model->ledEffect.setSw(on ? effectOptions().switchOnValue : 0);
  writeEffect();
  notify();
}

int64_t LightingPageLogic::sliderShown(LightSlider slider) const {
  if (!loaded()) return 0;
  return slider == LightSlider::speed ? _model->ledEffect.speed() : _model->ledEffect.brightness();
}

void LightingPageLogic::moveSlider(LightSlider slider, double position, bool released) {
  if (!loaded()) return;
  const int v = sliderValue(position, effectOptions().sliderLimits);
  if (slider == LightSlider::speed) {
    _model->ledEffect.setSpeed(v);
  } else {
    _model->ledEffect.setBrightness(v);
  }
  if (released) writeEffect();
  notify();
}

bool LightingPageLogic::showsEffectColour() const {
  return loaded() && lighting::showsEffectColour(effectOptions(), _model->ledEffect.mode());
}

void LightingPageLogic::writeEffect() {
  _failure.clear();
  _effectWrites.request();
}

void LightingPageLogic::effectRefused(const std::string& failure) {
  _failure = failure;
  notify();
  // What the keyboard holds is shown again.
  auto alive = _alive;
  auto read = readEffect(_model);
  read.then([this, alive](const client::Future<void>&) {
    if (!*alive) return;
    effectRead();
    notify();
  });
}

// --- the picker

bool LightingPageLogic::hasTarget(TargetId target) const {
  switch (target.kind) {
    case TargetId::Kind::effect:
      return loaded();
    case TargetId::Kind::indicator:
      return loaded() && target.index < effectOptions().colourTargets.size();
    case TargetId::Kind::ambientBackground:
      return ambientRecord(AmbientRole::background) != nullptr;
    case TargetId::Kind::ambientKeyDepth:
      return ambientRecord(AmbientRole::keyDepth) != nullptr;
    case TargetId::Kind::ambientTypingSpeed:
      return ambientRecord(AmbientRole::typingSpeed) != nullptr;
  }
  return false;
}

uint32_t LightingPageLogic::storedColour(TargetId target) const {
  if (!hasTarget(target)) return 0;
  auto& e = _model->ledEffect;
  switch (target.kind) {
    case TargetId::Kind::effect:
      return static_cast<uint32_t>(e.color());
    case TargetId::Kind::indicator:
      switch (effectOptions().colourTargets[target.index].field) {
        case EffectColourField::profile0:
          return static_cast<uint32_t>(e.getProfileColor(0));
        case EffectColourField::profile1:
          return static_cast<uint32_t>(e.getProfileColor(1));
        case EffectColourField::profile2:
          return static_cast<uint32_t>(e.getProfileColor(2));
        case EffectColourField::socd:
          return static_cast<uint32_t>(e.socdColor());
        case EffectColourField::capslock:
          return static_cast<uint32_t>(e.capslockColor());
        case EffectColourField::numlock:
          return static_cast<uint32_t>(e.numlockColor());
        case EffectColourField::scrolllock:
          return static_cast<uint32_t>(e.scrolllockColor());
      }
      return 0;
    case TargetId::Kind::ambientBackground:
      return static_cast<uint32_t>(ambientRecord(AmbientRole::background)->color0());
    case TargetId::Kind::ambientKeyDepth:
      return static_cast<uint32_t>(ambientRecord(AmbientRole::keyDepth)->color1());
    case TargetId::Kind::ambientTypingSpeed:
      return static_cast<uint32_t>(ambientRecord(AmbientRole::typingSpeed)->color1());
  }
  return 0;
}

uint32_t LightingPageLogic::shownColour(TargetId target) const {
  const bool indicator = target.kind == TargetId::Kind::indicator;
  if (_moving && _bound == target) {
    const uint32_t picked = hsvToArgb(_picker);
    return indicator ? picked : opaque(picked);
  }
  const uint32_t stored = storedColour(target);
  if (indicator) return stored;
  if (target.kind == TargetId::Kind::effect) return shownEffectColour(stored);
  return shownAmbientColour(stored);
}

void LightingPageLogic::bind(TargetId target) {
  if (!hasTarget(target)) return;
  _moving = false;
  _bound = target;
  _picker = argbToHsv(shownColour(target));
  notify();
}

void LightingPageLogic::pickerMoved(const Hsv& colour) {
  _picker = colour;
  _moving = _bound.has_value();
  notify();
}

void LightingPageLogic::pickerCommitted(const Hsv& colour) {
  _picker = colour;
  _moving = false;
  // The commit is used up here: no later rebuild sends it again.
  if (_bound && hasTarget(*_bound)) {
    const TargetId target = *_bound;
    uint32_t picked = hsvToArgb(colour);
    if (target.kind != TargetId::Kind::indicator) picked = opaque(picked);
    if (commitWrites(effectOptions(), shownColour(target), picked)) applyColour(target, picked);
  }
  notify();
}

void LightingPageLogic::applyColour(TargetId target, uint32_t argb) {
  auto& e = _model->ledEffect;
  switch (target.kind) {
    case TargetId::Kind::effect:
      e.setColor(writtenEffectColour(argb));
      writeEffect();
      return;
    case TargetId::Kind::indicator:
      switch (effectOptions().colourTargets[target.index].field) {
        case EffectColourField::profile0:
          e.setProfileColor(0, argb);
          break;
        case EffectColourField::profile1:
          e.setProfileColor(1, argb);
          break;
        case EffectColourField::profile2:
          e.setProfileColor(2, argb);
          break;
        case EffectColourField::socd:
          e.setSocdColor(argb);
          break;
        case EffectColourField::capslock:
          e.setCapslockColor(argb);
          break;
        case EffectColourField::numlock:
          e.setNumlockColor(argb);
          break;
        case EffectColourField::scrolllock:
          e.setScrolllockColor(argb);
          break;
      }
      writeEffect();
      return;
    case TargetId::Kind::ambientBackground:
      changeAmbient(AmbientRole::background, backgroundColour(argb));
      return;
    case TargetId::Kind::ambientKeyDepth:
      changeAmbient(AmbientRole::keyDepth, effectRowColour(argb));
      return;
    case TargetId::Kind::ambientTypingSpeed:
      changeAmbient(AmbientRole::typingSpeed, effectRowColour(argb));
      return;
  }
}

// --- the light bar

std::shared_ptr<model::DeviceAmbientLed> LightingPageLogic::ambientRecord(AmbientRole role) const {
  const auto& entries = _model->ambientLeds.entries();
  if (!hasRecord(role, entries.size())) return nullptr;
  return entries[static_cast<size_t>(role)];
}

WriteCoalescer& LightingPageLogic::ambientWriter(AmbientRole role) {
  auto& slot = _ambientWrites[static_cast<size_t>(role)];
  if (!slot) {
    std::weak_ptr<model::DeviceAmbientLed> zone = ambientRecord(role);
    slot = std::make_unique<WriteCoalescer>(
        [zone] {
          auto z = zone.lock();
          return z ? transferAmbient(z)
                   : client::Future<std::string>::ready("No ambient LED to write");
        },
        [this](const std::string& failure) {
          _failure = failure;
          notify();
        });
  }
  return *slot;
}

void LightingPageLogic::writeAmbient(AmbientRole role) {
  if (!ambientRecord(role)) return;
  _failure.clear();
  ambientWriter(role).request();
}

void LightingPageLogic::changeAmbient(AmbientRole role, const AmbientChange& change) {
  auto zone = ambientRecord(role);
  if (!zone) return;
  applyTo(change, *zone);
  writeAmbient(role);
  notify();
}

AmbientSlider LightingPageLogic::ambientSliderShown(LightSlider slider) const {
  auto zone = ambientRecord(AmbientRole::background);
  if (!zone) return {0, false};
  return ambientSlider(slider == LightSlider::speed ? zone->speed() : zone->brihgtness());
}

bool LightingPageLogic::ambientSpeedEnabled() const {
  auto zone = ambientRecord(AmbientRole::background);
  return zone && lighting::ambientSpeedEnabled(zone->mode());
}

void LightingPageLogic::moveAmbientSlider(LightSlider slider, double position, bool released) {
  auto zone = ambientRecord(AmbientRole::background);
  if (!zone) return;
  if (slider == LightSlider::speed && !ambientSpeedEnabled()) return;
  const auto shown = ambientSliderShown(slider);
  const int64_t stored = ambientStored(shown, sliderValue(position, ambientLimits(slider)));
  if (slider == LightSlider::speed) {
    zone->setSpeed(stored);
  } else {
    zone->setBrihgtness(stored);
  }
  if (released) writeAmbient(AmbientRole::background);
  notify();
}

client::Future<void> LightingPageLogic::startIndicator() {
  auto self = shared_from_this();
  auto ready = _model->getReady({VeyraDeviceApis::deviceInfo, VeyraDeviceApis::ambientLed});
  try {
    co_await ready;
  } catch (const std::exception&) {
    // Without the records the bar starts at the index count.
  }
  auto count = _model->getLedIndexCount();
  uint8_t indexCount = 0;
  try {
    indexCount = co_await count;
  } catch (const std::exception&) {
    indexCount = 0;
  }
  const auto first = ambientRecord(AmbientRole::background);
  _barStart = barStartIndex(indexCount, first ? first->ledCount() : 0);
}

void LightingPageLogic::pollIndicator() {
  if (!_barStart || _barReading) return;
  _barReading = true;
  auto alive = _alive;
  auto read = _model->getLedStatus(static_cast<uint8_t>(std::clamp<int64_t>(*_barStart, 0, 255)));
  read.then([this, alive](const client::Future<std::shared_ptr<client::ByteArray>>& done) {
    if (!*alive) return;
    _barReading = false;
    if (done.error()) return;
    const auto reply = done.get();
    if (!reply) return;
    const auto bytes = reply->intoVec();
    // A failed or empty reply leaves the last colours on screen.
    if (bytes.empty()) return;
    _barColours = indicatorColours(bytes, _model->deviceInfo.ver());
    if (barChanged) barChanged();
  });
}

bool LightingPageLogic::lightBarOn() const {
  auto zone = ambientRecord(AmbientRole::background);
  return zone && lightBarIsOn(zone->brihgtness());
}

void LightingPageLogic::toggleLightBar() {
  auto zone = ambientRecord(AmbientRole::background);
  if (!zone) return;
  zone->setBrihgtness(toggledLightBar(zone->brihgtness()));
  writeAmbient(AmbientRole::background);
  notify();
}

}  // namespace quillon::lighting
