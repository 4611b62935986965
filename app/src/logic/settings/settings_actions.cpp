/*
 * Carries settings changes from a tab to the keyboard and back. A tab edits its own state, writes
 * a copied record through the device model and commits it; the echoed record then becomes the new
 * base, while a write that was not taken brings back the last record known from the keyboard.
 * keptIn links write and commit by leaving the answer in a shared slot, which the coroutine reads
 * once the commit has ended. PollingRateChange takes the future of such a commit and sends the
 * restart after it succeeds.
 */
#include "logic/settings/settings_actions.h"

#include <cmath>
#include <exception>

#include "bridge/diagnostics.h"
#include "device/continuation.h"

namespace quillon::settings {

namespace {
SettingsTabController* g_active = nullptr;
}  // namespace

// Without this, g_active would keep pointing at a destroyed controller, since publish stores a
// bare pointer and owns nothing.
SettingsTabController::~SettingsTabController() { withdraw(this); }

void SettingsTabController::animateTo(int i) {
  if (i < 0 || i >= count_ || i == current()) return;
  index.set(i);
}

SettingsTabController* SettingsTabController::active() { return g_active; }
void SettingsTabController::publish(SettingsTabController* controller) { g_active = controller; }
void SettingsTabController::withdraw(const SettingsTabController* controller) {
  // A new page may publish before the old one is destroyed; the comparison keeps the old one's
  // late withdrawal from clearing the new controller.
  if (g_active == controller) g_active = nullptr;
}

GamepadState gamepadStateOf(const std::shared_ptr<client::GamePadCfg>& record) {
  GamepadState s;
  if (!record) return s;
  s.hasRecord = true;
  s.type = gamepadTypeOf(record->type());
  s.options = gamepadOptionsOf(record->option());
  s.points = record->points().value_or(std::vector<StoredPoint>{});
  return s;
}

std::shared_ptr<client::GamePadCfg> gamepadRecordOf(const GamepadState& state,
                                                    const std::shared_ptr<client::GamePadCfg>& base) {
  if (!base) return nullptr;
  // Edits go into a clone, so `base` still holds the keyboard's values if the write is refused.
  auto copy = base->deepClone();
  copy->type(gamepadTypeCode(state.type));
  copy->option(encodeGamepadOptions(state.options, base->option().value_or(0)));
  // An empty curve in the state means none to send: the clone keeps the points of `base`.
  if (!state.points.empty()) copy->points(state.points);
  return copy;
}

// Changes the given record in place and returns the same pointer, so callers pass a clone when the
// original values must survive.
std::shared_ptr<client::OptionalBytes> shownOptions(std::shared_ptr<client::OptionalBytes> record,
                                                    bool timesShown) {
  if (!record || !timesShown) return record;
  const auto shown = [](std::optional<uint8_t> stored) -> std::optional<uint8_t> {
    if (!stored) return std::nullopt;
    const int64_t minutes = timeSliderView(*stored).shown;
    // Only the power-saving bit survives from the stored byte and the shown minutes are put beside
    // it: 75 minutes with the bit set becomes 60 with the bit set. An absent time stays absent.
    return static_cast<uint8_t>((*stored & kPowerSavingOffBit) | minutes);
  };
  if (const auto t = shown(record->ledDimmingTime()); t && t != record->ledDimmingTime()) {
    record->ledDimmingTime(*t);
  }
  if (const auto t = shown(record->ledTurnOffTime()); t && t != record->ledTurnOffTime()) {
    record->ledTurnOffTime(*t);
  }
  return record;
}

namespace {

// The answer of a write, kept in `slot` as it passes to the commit.
template <class R>
client::Future<model::WriteAnswer<R>> keptIn(client::Future<model::WriteAnswer<R>> written,
                                             std::shared_ptr<model::WriteAnswer<R>> slot) {
  *slot = co_await written;
  // The slot is filled before the answer passes on, so it is ready when the commit sees the
  // outcome. If the awaited write throws, the slot keeps its default value.
  co_return *slot;
}

std::shared_ptr<client::OptionalBytes> copyOf(const std::shared_ptr<client::OptionalBytes>& r) {
  return r ? r->deepClone() : nullptr;
}

}  // namespace

// --- keyboard tab

std::shared_ptr<KeyboardTabLogic> KeyboardTabLogic::create(std::shared_ptr<model::VeyraDevice> model,
                                                           model::Freshness freshness,
                                                           bool timesShown) {
  auto logic = std::shared_ptr<KeyboardTabLogic>(new KeyboardTabLogic(std::move(model), freshness));
  logic->_timesShown = timesShown;
  return logic;
}

client::Future<void> KeyboardTabLogic::loadPass() {
  // Held in the coroutine's frame, so the object stays alive across each co_await even if the tab
  // lets go of it meanwhile.
  auto self = this->self<KeyboardTabLogic>();
  std::shared_ptr<client::OptionalBytes> record;
  if (freshness() == model::Freshness::fromKeyboard) {
    auto read = _model->freshOptions();
    record = co_await read;
  } else {
    auto ready = _model->getReady({model::VeyraDeviceApis::deviceOptions});
    co_await ready;
    // Cloned because the model's part is shared; edits in the tab must not reach it before the
    // keyboard has taken them.
    record = copyOf(_model->deviceOptions.optionalBytes);
  }
  // Checked after the wait, since the page may have been stopped meanwhile. Without a record the
  // earlier state stays and onLoaded does not run.
  if (stopped() || !record) co_return;
  _keyboard = record;
  // The tab gets a second clone: _keyboard keeps the times as read, even a 0 that the tab shows as
  // 1.
  _shown = model::OptionsEdit(shownOptions(record->deepClone(), _timesShown));
  if (!disposed() && onLoaded) onLoaded();
}

void KeyboardTabLogic::dragMultisampling(double value, bool end) {
  if (!loaded()) return;
  // Truncated toward zero, so 3.9 is tried as 3. Every move edits the tab's copy, but only the end
  // of the drag costs a write.
  const bool taken = _shown.setHkMultisampling(static_cast<int64_t>(std::trunc(value)));
  const std::string refusal = taken ? std::string() : _shown.failure();
  if (!taken) failed(refusal);
  changed();
  // The refusal travels with the write because write() ends by calling failed() itself; without it
  // a successful write would report an empty text over the refusal.
  if (end) model::detach(write(refusal), "multisampling");
}

void KeyboardTabLogic::dragTime(bool dimming, double value, bool end) {
  if (!loaded()) return;
  const LedTimes now{_shown.ledDimmingTime(), _shown.ledTurnOffTime()};
  const auto next = dimming ? dragDimming(now, value) : dragTurnOff(now, value);
  bool taken = true;
  // The setter stands before `&& taken` so that it always runs; in the other order a refused
  // dimming time would skip the turn-off time on the next line.
  if (next.dimming != now.dimming) taken = _shown.setLedDimmingMinutes(ledMinutes(next.dimming)) && taken;
  if (next.turnOff != now.turnOff) taken = _shown.setLedTurnOffMinutes(ledMinutes(next.turnOff)) && taken;
  const std::string refusal = taken ? std::string() : _shown.failure();
  if (!taken) failed(refusal);
  changed();
  if (end) model::detach(write(refusal), "lighting times");
}

void KeyboardTabLogic::setPowerSaving(bool on) {
  if (!loaded()) return;
  _shown.setLedPowerSaving(on);
  changed();
  model::detach(write(), "power saving");
}

client::Future<std::string> KeyboardTabLogic::chooseRate(uint8_t code) {
  if (!loaded()) return client::Future<std::string>::ready(std::string("No device options to write"));
  _shown.setUsbSpeed(model::usbSpeedOf(code));
  changed();
  // The future is returned rather than detached, so that PollingRateChange can wait for the commit
  // before restarting.
  return write();
}

void KeyboardTabLogic::calibrate() {
  auto self = this->self<KeyboardTabLogic>();
  auto started = _model->calibrateAllKeys();
  started.then([self](const client::Future<bool>& done) {
    // An error and an answer of false lead to the same text; a started calibration reports an
    // empty one.
    const bool ok = !done.error() && done.get();
    self->failed(ok ? std::string() : std::string("The keyboard did not start the calibration"));
  });
}

client::Future<std::string> KeyboardTabLogic::write(std::string refusal) {
  auto self = this->self<KeyboardTabLogic>();
  auto copy = copyOf(_shown.record());
  if (!copy) co_return std::string("No device options to write");
  // Counts writes under way. With two overlapping, the first to end leaves 1, so its echo updates
  // _keyboard but not _shown, and the user's later edit is not overwritten; the second leaves 0
  // and its echo is shown.
  ++_writing;
  auto slot = std::make_shared<model::WriteAnswer<client::OptionalBytes>>();
  auto written = keptIn(_model->writeOptions(std::move(copy)), slot);
  auto committed = _model->commit({model::outcomeOf(std::move(written))});
  std::string failure;
  // An exception becomes failure text here, so the counter below is always lowered and callers get
  // a string.
  try {
    failure = co_await committed;
  } catch (const std::exception& e) {
    failure = std::string("Failed to write the device options: ") + e.what();
  }
  --_writing;
  // Decided by the write's own answer, not by `failure`: when the write was taken but the commit
  // failed, the keyboard's record is still the echo.
  if (slot->taken()) {
    _keyboard = slot->echoed->deepClone();
    // The echo is shown unless a later change is on its way.
    if (_writing == 0) _shown = model::OptionsEdit(shownOptions(_keyboard->deepClone(), _timesShown));
  } else {
    // The keyboard keeps what it had: so does the tab.
    _shown = model::OptionsEdit(shownOptions(copyOf(_keyboard), _timesShown));
  }
  // A write or commit failure takes precedence over the refusal of the dragged value.
  if (failure.empty()) failure = refusal;
  failed(failure);
  changed();
  co_return failure;
}

// --- gamepad tab

std::shared_ptr<GamepadTabLogic> GamepadTabLogic::create(std::shared_ptr<model::VeyraDevice> model,
                                                         model::Freshness freshness,
                                                         bool bytesInHex) {
  auto logic = std::shared_ptr<GamepadTabLogic>(new GamepadTabLogic(std::move(model), freshness));
  logic->_bytesInHex = bytesInHex;
  return logic;
}

client::Future<void> GamepadTabLogic::loadPass() {
  auto self = this->self<GamepadTabLogic>();
  auto info = _model->getReady({model::VeyraDeviceApis::deviceInfo});
  co_await info;
  std::shared_ptr<client::GamePadCfg> record;
  // As loaded, the model's part serves the first load; after a profile change the part is
  // being read again, so the tab reads what the keyboard holds for the new profile itself.
  if (freshness() == model::Freshness::asLoaded && _loads == 0) {
    auto ready = _model->getReady({model::VeyraDeviceApis::gamePad});
    co_await ready;
    if (const auto& part = _model->gamePad.gamePadCfg) record = part->deepClone();
  } else {
    auto read = _model->freshGamepadCfg();
    record = co_await read;
  }
  if (stopped()) co_return;
  if (record) {
    client::Line() << "get gamepad config " << gamepadBytesText(record->intoVec(), _bytesInHex);
  }
  // Raised even when no record came: loaded() then turns true, and a save begun before this load
  // can tell that its base is outdated.
  ++_loads;
  // May be null; the setters then change the state without writing anything.
  _keyboard = record;
  _state = gamepadStateOf(record);
  if (!disposed() && onLoaded) onLoaded();
}

void GamepadTabLogic::setType(GamepadType type) {
  _state.type = type;
  changed();
  if (_keyboard) model::detach(save(), "gamepad configuration");
}

void GamepadTabLogic::setOption(size_t i, bool on) {
  // Index 0 is keyboardKeys, 1 is mappingOverride, and any other index sets snappyJoystick.
  auto& o = _state.options;
  (i == 0 ? o.keyboardKeys : i == 1 ? o.mappingOverride : o.snappyJoystick) = on;
  changed();
  if (_keyboard) model::detach(save(), "gamepad configuration");
}

void GamepadTabLogic::setCurve(std::vector<StoredPoint> points) {
  _state.points = std::move(points);
  if (_keyboard) model::detach(save(), "gamepad configuration");
}

client::Future<void> GamepadTabLogic::save() {
  auto self = this->self<GamepadTabLogic>();
  // Remembered to detect a load during the waits: if _loads goes from 1 to 2 meanwhile, neither
  // the echo nor the revert below is applied to the newer record.
  const int loads = _loads;
  auto slot = std::make_shared<model::WriteAnswer<client::GamePadCfg>>();
  // Needs a non-null _keyboard, as gamepadRecordOf returns null without a base and the next line
  // dereferences the copy. The setters check this before calling.
  auto copy = gamepadRecordOf(_state, _keyboard);
  client::Line() << "set gamepad config " << gamepadBytesText(copy->intoVec(), _bytesInHex);
  // The copy is passed without a move because the log line after the commit reads it again.
  auto written = keptIn(_model->writeGamepadCfg(copy), slot);
  auto committed = _model->commit({model::outcomeOf(std::move(written))});
  std::string failure;
  try {
    failure = co_await committed;
  } catch (const std::exception& e) {
    failure = std::string("Failed to write the gamepad configuration: ") + e.what();
    client::Line() << "Error saving gamepad configuration: " << e.what();
  }
  if (!slot->taken()) {
    client::Line() << "Failed to save gamepad configuration";
  } else if (failure.empty()) {
    client::Line() << "Gamepad configuration saved: type=" << unsigned{copy->type().value_or(0)}
                   << ", option=" << unsigned{copy->option().value_or(0)};
  }
  // A record read since (another profile) stands.
  if (loads == _loads) {
    if (slot->taken()) {
      // Only the base is replaced; _state is left alone, so a change made during the save is kept.
      _keyboard = slot->echoed->deepClone();
    } else if (_keyboard) {
      _state = gamepadStateOf(_keyboard);
      if (!disposed() && onReverted) onReverted();
    }
  }
  failed(failure);
}

PollingRateChange::PollingRateChange(std::shared_ptr<model::VeyraDevice> model,
                                     client::Future<std::string> committed)
    : model_(std::move(model)), committed_(std::move(committed)) {}

namespace {

client::Future<std::string> restartAfter(std::shared_ptr<model::VeyraDevice> model,
                                         client::Future<std::string> committed,
                                         std::function<void()> restarting) {
  // A free coroutine with parameters taken by value, so the PollingRateChange that started it may
  // be destroyed while the commit is still running.
  const std::string failure = co_await committed;
  if (!failure.empty()) co_return failure;
  if (restarting) restarting();
  // Detached: the empty answer means the restart was sent, not that the keyboard is back.
  model::detach(model->reboot(), "restart");
  co_return std::string();
}

}  // namespace

client::Future<std::string> PollingRateChange::restart(std::function<void()> restarting) {
  if (!committed_) return client::Future<std::string>::ready(std::string("Already answered"));
  auto committed = std::move(*committed_);
  // Emptied so that a second restart(), or one after cancel(), gets the "Already answered" text
  // instead of sending another restart.
  committed_.reset();
  return restartAfter(model_, std::move(committed), std::move(restarting));
}

void PollingRateChange::cancel() {
  if (committed_) model::detach(*committed_, "polling rate");
  committed_.reset();
}

}  // namespace quillon::settings
