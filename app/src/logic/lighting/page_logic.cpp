#include "logic/lighting/page_logic.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iomanip>
#include <sstream>
#include <utility>

#include "bridge/diagnostics.h"
#include "device/continuation.h"
#include "logic/lighting/picker_fields.h"

namespace quillon::lighting {
namespace {

using model::VeyraDeviceApis;

// The live picture's reads: about 30 a second.
constexpr std::chrono::milliseconds kBarPollInterval{33};

// The read's failure (empty when the effect was read).
client::Future<std::string> readEffect(std::shared_ptr<model::VeyraDevice> model) {
  // The model's part takes what the keyboard holds; the page shows what it has.
  auto read = model->readLedEffect(model::Freshness::fromKeyboard);
  const model::ReadAnswer<client::LedEffect> answer = co_await read;
  co_return answer.failure;
}

SliderLimits ambientLimits(LightSlider slider) {
  return slider == LightSlider::speed ? SliderLimits{0, 100} : SliderLimits{1, 100};
}

// The effect as the console shows it.
std::string effectText(client::LedEffect& e) {
  const auto n = [](auto v) { return v ? std::to_string(*v) : std::string("none"); };
  const auto hex = [](std::optional<uint32_t> v) {
    if (!v) return std::string("none");
    std::ostringstream out;
    out << "0x" << std::uppercase << std::hex << std::setw(8) << std::setfill('0') << *v;
    return out.str();
  };
  return "LedEffect(sw: " + n(e.sw()) + ", mode: " + n(e.mode()) + ", subMode: " + n(e.subMode()) +
         ", speed: " + n(e.speed()) + ", brightness: " + n(e.brightness()) + ", color: " +
         hex(e.color()) + ")";
}

int64_t valueOf(const std::optional<uint8_t>& v) { return v.value_or(0); }
int64_t valueOf(const std::optional<uint32_t>& v) { return v.value_or(0); }

}  // namespace

LightingPageLogic::LightingPageLogic(std::shared_ptr<model::VeyraDevice> model, PageOptions options,
                                     model::Freshness freshness)
    : pages::PageLogic(std::move(model), freshness),
      _options(options),
      _picker(PickerMemory::shared().start(*options.effect)),
      _effectWrites([this] { return sendEffect(); },
                    [this](const std::string& failure) { effectRefused(failure); },
                    [this] { answered(std::string()); }) {
  for (size_t i = 0; i < kAmbientRoles; ++i) _ambientWrites.push_back(nullptr);
  // A change of the effect part that is not the echo of the page's own write (a key of the
  // keyboard switched its lights) is what the next write starts from.
  _effectPart.emplace(_model->ledEffect.data.listen(
      [this](const std::optional<model::DeviceLEDEffect*>&) {
        if (!loaded() || _effectWrites.busy() || _effectWrites.pending()) return;
        copyEffect();
        effectRead();
        notify();
      },
      false));
}

LightingPageLogic::~LightingPageLogic() { *_alive = false; }

void LightingPageLogic::disposed_() {
  *_alive = false;
  _effectPart.reset();
  _barPoller.reset();
}

void LightingPageLogic::copyEffect() {
  const auto& record = _model->ledEffect.ledEffect;
  _effect = record ? record->deepClone() : nullptr;
}

void LightingPageLogic::takeZones(std::vector<std::shared_ptr<client::AmbientLed>> records) {
  _zones.clear();
  for (size_t slot = 0; slot < records.size(); ++slot) {
    if (!records[slot]) break;
    _zones.push_back({std::move(records[slot]), static_cast<int64_t>(slot)});
  }
}

client::Future<void> LightingPageLogic::loadPass() {
  auto self = this->self<LightingPageLogic>();
  // Nothing of the profile before reaches the one read now: no bound target, no waiting
  // write.
  _bound.reset();
  _moving = false;
  _effectWrites.dropPending();
  notify();
  if (_options.drawnKeyboard) {
    auto keys = _model->getReady({VeyraDeviceApis::keyInfos});
    try {
      co_await keys;
    } catch (const std::exception&) {
      // A keyboard without keys is drawn empty; the panels still work.
    }
    if (stopped()) co_return;
    _keysRead = true;
  }
  auto read = readEffect(_model);
  const std::string failure = co_await read;
  if (stopped()) co_return;
  // The effect shows as soon as it is there; the light bar's records follow.
  copyEffect();
  effectRead();
  effectAnswered(failure);
  notify();
  if (_options.ambient) {
    auto zones = _model->readAmbientLeds(model::Freshness::asLoaded);
    model::ReadAnswers<client::AmbientLed> bar = co_await zones;
    // The firmware version tells the light bar's colours apart.
    auto info = _model->getReady({VeyraDeviceApis::deviceInfo});
    co_await info;
    if (stopped()) co_return;
    // An empty list is a keyboard without a light bar; a failure, reads that failed.
    _ambientLoaded = true;
    _ambientFailed = !bar.read();
    takeZones(std::move(bar.records));
    notify();
  }
}

void LightingPageLogic::effectAnswered(const std::string& failure) {
  if (!failure.empty()) {
    _effectUnread = true;
    failed(failure);
  } else if (std::exchange(_effectUnread, false)) {
    failed(std::string());
  }
}

std::vector<std::shared_ptr<const client::KeyInfo>> LightingPageLogic::keyRecords() const {
  std::vector<std::shared_ptr<const client::KeyInfo>> records;
  if (!_options.drawnKeyboard) return records;
  for (const auto& part : _model->keyInfos.entries()) {
    if (part && part->keyInfo) records.push_back(part->keyInfo.get());
  }
  return records;
}

void LightingPageLogic::effectRead() {
  if (!loaded()) return;
  SubModeMemory::shared().remember(valueOf(_effect->mode()), valueOf(_effect->subMode()));
  whiteShown(false);
}

// A change of the user's is shown: first the white effect colour's red in the page's copy,
// then, once the page shows it, the picker's red as a completed change of the bound target.
void LightingPageLogic::notify() {
  const bool toBound = whiteShown(true);
  changed();
  if (toBound) pickerCommitted(kPureRed);
}

bool LightingPageLogic::whiteShown(bool userChange) {
  if (!loaded()) return false;
  const bool effectBound = _bound && _bound->kind == TargetId::Kind::effect;
  const auto white =
      whiteReplacement(effectOptions(), valueOf(_effect->color()), effectBound, _bound.has_value(), userChange);
  if (!white) return false;
  // In the page's copy only: the keyboard takes it with the record's next write.
  _effect->color(white->color);
  if (white->picker == WhitePicker::red) setPicker(kPureRed);
  return white->picker == WhitePicker::redToBound;
}

// --- the effect

int64_t LightingPageLogic::mode() const { return loaded() ? valueOf(_effect->mode()) : 0; }

GroupTile LightingPageLogic::groupTile(int group) {
  if (!loaded()) return {};
  return SubModeMemory::shared().tile(group, valueOf(_effect->mode()),
                                      valueOf(_effect->subMode()));
}

void LightingPageLogic::tapGroup(int group) {
  if (!loaded()) return;
  const auto choice = SubModeMemory::shared().tap(group);
  _effect->mode(static_cast<uint8_t>(choice.mode));
  _effect->subMode(static_cast<uint8_t>(choice.subMode));
  writeEffect();
  client::Line() << "preset onChanged tiledropdown";
  notify();
}

void LightingPageLogic::chooseEffect(int group, int64_t position) {
  if (!loaded()) return;
  const auto choice = SubModeMemory::shared().choose(group, position);
  if (!choice) return;
  _effect->mode(static_cast<uint8_t>(choice->mode));
  _effect->subMode(static_cast<uint8_t>(choice->subMode));
  writeEffect();
  client::Line() << "preset onChanged tiledropdown";
  notify();
}

bool LightingPageLogic::switchOn() const {
  return loaded() && switchIsOn(valueOf(_effect->sw()));
}

void LightingPageLogic::toggleSwitch(bool on) {
  if (!loaded()) return;
  _effect->sw(static_cast<uint8_t>(on ? effectOptions().switchOnValue : 0));
  writeEffect();
  notify();
}

int64_t LightingPageLogic::sliderShown(LightSlider slider) const {
  if (!loaded()) return 0;
  return slider == LightSlider::speed ? valueOf(_effect->speed()) : valueOf(_effect->brightness());
}

void LightingPageLogic::moveSlider(LightSlider slider, double position, bool released) {
  if (!loaded()) return;
  const int v = sliderValue(position, effectOptions().sliderLimits);
  if (slider == LightSlider::speed) {
    _effect->speed(static_cast<uint8_t>(v));
  } else {
    _effect->brightness(static_cast<uint8_t>(v));
  }
  if (released) writeEffect();
  notify();
}

bool LightingPageLogic::showsEffectColour() const {
  return loaded() && lighting::showsEffectColour(effectOptions(), valueOf(_effect->mode()));
}

void LightingPageLogic::writeEffect() { _effectWrites.request(); }

// One write of the effect as the page holds it when the write starts, saved by its commit.
client::Future<std::string> LightingPageLogic::sendEffect() {
  if (!_effect) co_return std::string("No LED effect to write");
  auto self = this->self<LightingPageLogic>();
  client::Line() << "set led effect: " << effectText(*_effect);
  auto committed = _model->commit({model::outcomeOf(_model->writeLedEffect(_effect->deepClone()))});
  const model::CommitAnswer answer = co_await committed;
  // A failure is told on the console as the write's or the save's.
  if (!answer.saved()) client::Line() << (answer.refusedAt(0) ? "Failed to set led effect" : "Failed to save all");
  co_return answer.failure;
}

void LightingPageLogic::effectRefused(const std::string& failure) {
  if (disposed()) return;
  // The model's part is as the keyboard holds it: the page shows that again.
  copyEffect();
  effectRead();
  answered(failure);
  notify();
  // And reads what the keyboard holds now.
  auto alive = _alive;
  auto read = readEffect(_model);
  read.then([this, alive](const client::Future<std::string>&) {
    if (!*alive || _effectWrites.busy() || _effectWrites.pending()) return;
    copyEffect();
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
  auto& e = *_effect;
  switch (target.kind) {
    case TargetId::Kind::effect:
      return static_cast<uint32_t>(valueOf(e.color()));
    case TargetId::Kind::indicator:
      switch (effectOptions().colourTargets[target.index].field) {
        case EffectColourField::profile0:
          return static_cast<uint32_t>(valueOf(e.profileColor(0)));
        case EffectColourField::profile1:
          return static_cast<uint32_t>(valueOf(e.profileColor(1)));
        case EffectColourField::profile2:
          return static_cast<uint32_t>(valueOf(e.profileColor(2)));
        case EffectColourField::socd:
          return static_cast<uint32_t>(valueOf(e.socdColor()));
        case EffectColourField::capslock:
          return static_cast<uint32_t>(valueOf(e.capslockColor()));
        case EffectColourField::numlock:
          return static_cast<uint32_t>(valueOf(e.numlockColor()));
        case EffectColourField::scrolllock:
          return static_cast<uint32_t>(valueOf(e.scrolllockColor()));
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
  setPicker(argbToHsv(shownColour(target)));
  notify();
}

void LightingPageLogic::setPicker(const Hsv& colour) {
  _picker = colour;
  if (effectOptions().pickerKeepsColour) PickerMemory::shared().remember(colour);
}

void LightingPageLogic::pickerMoved(const Hsv& colour) {
  setPicker(colour);
  _moving = _bound.has_value();
  notify();
}

void LightingPageLogic::pickerTyped(const Hsv& colour) {
  client::Line() << "Color text field changed: " << colourText(colour);
  pickerCommitted(colour);
}

void LightingPageLogic::pickerCommitted(const Hsv& colour) {
  setPicker(colour);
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
  switch (target.kind) {
    case TargetId::Kind::effect:
      _effect->color(static_cast<uint32_t>(writtenEffectColour(argb)));
      writeEffect();
      return;
    case TargetId::Kind::indicator:
      switch (effectOptions().colourTargets[target.index].field) {
        case EffectColourField::profile0:
          _effect->profileColor(0, argb);
          break;
        case EffectColourField::profile1:
          _effect->profileColor(1, argb);
          break;
        case EffectColourField::profile2:
          _effect->profileColor(2, argb);
          break;
        case EffectColourField::socd:
          _effect->socdColor(argb);
          break;
        case EffectColourField::capslock:
          _effect->capslockColor(argb);
          break;
        case EffectColourField::numlock:
          _effect->numlockColor(argb);
          break;
        case EffectColourField::scrolllock:
          _effect->scrolllockColor(argb);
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

const AmbientZone* LightingPageLogic::ambientRecord(AmbientRole role) const {
  if (!hasRecord(role, _zones.size())) return nullptr;
  return &_zones[static_cast<size_t>(role)];
}

AmbientZone* LightingPageLogic::zone(AmbientRole role) {
  if (!hasRecord(role, _zones.size())) return nullptr;
  return &_zones[static_cast<size_t>(role)];
}

WriteCoalescer& LightingPageLogic::ambientWriter(AmbientRole role) {
  auto& slot = _ambientWrites[static_cast<size_t>(role)];
  if (!slot) {
    slot = std::make_unique<WriteCoalescer>(
        [this, role] { return sendAmbient(role); },
        [this](const std::string& failure) { ambientRefused(failure); },
        [this] { answered(std::string()); });
  }
  return *slot;
}

void LightingPageLogic::writeAmbient(AmbientRole role) {
  if (!ambientRecord(role)) return;
  ambientWriter(role).request();
}

// The role's zone as the page holds it when the write starts. A shared setting (the bar's
// speed, brightness and master switch) is in every zone the page holds; the first zone carries
// it to the keyboard, each other zone with its own next write.
client::Future<std::string> LightingPageLogic::sendAmbient(AmbientRole role) {
  auto* own = zone(role);
  if (!own) co_return std::string("No ambient LED to write");
  auto self = this->self<LightingPageLogic>();
  model::ChangeWrites writes;
  writes.push_back(model::outcomeOf(_model->writeAmbientLed(own->slot, own->record->deepClone())));
  auto committed = _model->commit(std::move(writes));
  const model::CommitAnswer answer = co_await committed;
  co_return answer.failure;
}

void LightingPageLogic::ambientRefused(const std::string& failure) {
  if (disposed()) return;
  // The model's zones are as the keyboard holds them: the page shows them again.
  auto zones = _model->readAmbientLeds(model::Freshness::asLoaded);
  zones.then([this, alive = _alive, failure](const client::Future<model::ReadAnswers<client::AmbientLed>>& read) {
    if (!*alive || disposed() || read.hasError()) return;
    takeZones(read.get().records);
    answered(failure);
    notify();
  });
}

void LightingPageLogic::changeAmbient(AmbientRole role, const AmbientChange& change) {
  auto* z = zone(role);
  if (!z) return;
  applyTo(change, *z->record);
  writeAmbient(role);
  notify();
}

AmbientSlider LightingPageLogic::ambientSliderShown(LightSlider slider) const {
  auto* z = ambientRecord(AmbientRole::background);
  if (!z) return {0, false};
  return ambientSlider(slider == LightSlider::speed ? z->speed() : z->brightness());
}

bool LightingPageLogic::ambientSpeedEnabled() const {
  auto* z = ambientRecord(AmbientRole::background);
  return z && lighting::ambientSpeedEnabled(z->mode());
}

void LightingPageLogic::setBarSpeed(int64_t value) {
  const auto v = static_cast<uint8_t>(value);
  for (auto& z : _zones) z.record->speed(v);
}

void LightingPageLogic::setBarBrightness(int64_t value) {
  const auto v = static_cast<uint8_t>(value);
  for (auto& z : _zones) z.record->brightness(v);
}

void LightingPageLogic::moveAmbientSlider(LightSlider slider, double position, bool released) {
  if (!ambientRecord(AmbientRole::background)) return;
  if (slider == LightSlider::speed && !ambientSpeedEnabled()) return;
  const auto shown = ambientSliderShown(slider);
  const int64_t stored = ambientStored(shown, sliderValue(position, ambientLimits(slider)));
  if (slider == LightSlider::speed) {
    setBarSpeed(stored);
  } else {
    setBarBrightness(stored);
  }
  if (released) writeAmbient(AmbientRole::background);
  notify();
}

client::Future<void> LightingPageLogic::startIndicator() {
  auto self = this->self<LightingPageLogic>();
  auto info = _model->getReady({VeyraDeviceApis::deviceInfo});
  co_await info;
  // Without the records the bar starts at the index count.
  auto zones = _model->readAmbientLeds(model::Freshness::asLoaded);
  const model::ReadAnswers<client::AmbientLed> read = co_await zones;
  auto count = _model->getLedIndexCount();
  uint8_t indexCount = 0;
  try {
    indexCount = co_await count;
  } catch (const std::exception&) {
    indexCount = 0;
  }
  const int64_t ledCount = !read.records.empty() && read.records[0] ? read.records[0]->ledCount().value_or(0) : 0;
  _barStart = barStartIndex(indexCount, ledCount);
  if (disposed()) co_return;
  if (read.records.empty() || !read.records[0]) {
    // No light bar to show: its plate stands unlit (a reply with colours lights it).
    _barColours.clear();
    if (barChanged) barChanged();
  }
  const auto start = static_cast<uint8_t>(std::clamp<int64_t>(*_barStart, 0, 255));
  _barPoller = _model->pollLedStatus(start, kBarPollInterval,
                                     [this](const std::vector<uint8_t>& status) { barStatusRead(status); });
}

void LightingPageLogic::barStatusRead(const std::vector<uint8_t>& status) {
  _barRead = true;
  // A failed or empty reply leaves the last colours on screen, and so does the status of the
  // last reply again (the firmware version stays while the keyboard stays connected).
  if (status.empty() || status == _barStatus) return;
  _barStatus = status;
  auto colours = indicatorColours(status, _model->deviceInfo.ver());
  if (colours == _barColours) return;
  _barColours = std::move(colours);
  if (barChanged) barChanged();
}

bool LightingPageLogic::lightBarOn() const {
  auto* z = ambientRecord(AmbientRole::background);
  return z && lightBarIsOn(z->brightness());
}

void LightingPageLogic::toggleLightBar() {
  auto* z = ambientRecord(AmbientRole::background);
  if (!z) return;
  setBarBrightness(toggledLightBar(z->brightness()));
  writeAmbient(AmbientRole::background);
  notify();
}

}  // namespace quillon::lighting
