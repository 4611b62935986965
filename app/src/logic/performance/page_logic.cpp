/*
 * Keeps a page of analog keys in step with a connected keyboard. A load fills per-key records and
 * levels, both addressed by key index, and builds the drawn keys; from then on a timer polls the
 * travel of the selected keys to choose the live one. The panel handlers hand the shared levels to
 * a change rule and pass its outcome to apply, which updates the records, redraws keys and starts
 * the writes. A refused write leads back to a fresh read of that key. The coroutines hold a shared
 * pointer to the page, so it outlives their waits.
 */
#include "logic/performance/page_logic.h"

#include <algorithm>
#include <set>

#include "bridge/diagnostics.h"
#include "device/continuation.h"
#include "logic/keys/key_layouts_builder.h"
#include "logic/performance/analog_record.h"
#include "logic/performance/switch_table.h"

namespace quillon::performance {

using client::Future;
using model::VeyraDeviceApis;

PageOptions PageOptions::sixty() {
  PageOptions o;
  o.keepDeselectedLiveKey = true;
  return o;
}

// Starts from the defaults, so unlike sixty() a live key taken out of the selection stops being
// live.
PageOptions PageOptions::tkl() {
  PageOptions o;
  o.rules.sensitivityWithinRange = true;
  o.indicator.pressBelowRangeAndActuation = true;
  o.calibration = CalibrationOptions::tkl();
  return o;
}

std::shared_ptr<PerformancePageLogic> PerformancePageLogic::create(std::shared_ptr<model::VeyraDevice> model,
                                                                   PageOptions options, PageLoads loads,
                                                                   keys::KeyboardUtilityModel utility,
                                                                   keys::KeyboardKeyStyle keyStyle,
                                                                   model::AppContext* context) {
  // The constructor is private, which rules out make_shared. The page has to be owned by a shared
  // pointer, because its coroutines and hooks take shared and weak pointers to it.
  return std::shared_ptr<PerformancePageLogic>(new PerformancePageLogic(
      std::move(model), options, loads, std::move(utility), std::move(keyStyle), context));
}

// The base is initialised first and gets its own copy of the model; _calibration is the last
// member declared, so only its initialiser may move the argument away.
PerformancePageLogic::PerformancePageLogic(std::shared_ptr<model::VeyraDevice> model, PageOptions options,
                                           PageLoads loads, keys::KeyboardUtilityModel utility,
                                           keys::KeyboardKeyStyle keyStyle, model::AppContext* context)
    : pages::PageLogic(model, loads.reads),
      _options(options),
      _frame(loads),
      _utility(std::move(utility)),
      _keyStyle(std::move(keyStyle)),
      _schedule(options.tick),
      _calibration(CalibrationRunner::create(std::move(model), options.calibration, context)) {
  if (loads.publishKeyboard) publishTo(context);
}

// Disposing here, while this class's members still exist, lets the virtual disposed_ of this class
// run; from the base's destructor it could no longer be reached.
PerformancePageLogic::~PerformancePageLogic() { dispose(); }

const keys::DrawnKeys& PerformancePageLogic::keys() const {
  // Gives callers a reference that stays valid before the first load has built the keys.
  static const keys::DrawnKeys none;
  return _keys ? *_keys : none;
}

void PerformancePageLogic::started_() {
  // The page owns the runner and the runner holds these hooks, so a shared pointer captured here
  // would form a cycle and neither would be freed.
  std::weak_ptr<PerformancePageLogic> weak = self<PerformancePageLogic>();
  _calibration->recordOf = [weak](int64_t index) -> std::shared_ptr<client::AnalogKeyInfo2> {
    auto self = weak.lock();
    if (!self || index < 0 || static_cast<size_t>(index) >= self->_analog.size()) return nullptr;
    const auto& record = self->_analog[static_cast<size_t>(index)]->value();
    // The runner gets a clone: whatever it does to the record leaves the page's observable one as
    // it is.
    return record && *record ? (*record)->deepClone() : nullptr;
  };
  _calibration->onMeasured = [weak](int64_t index, std::shared_ptr<client::AnalogKeyInfo2> measured) {
    auto self = weak.lock();
    if (!self || self->disposed() || !measured || index < 0 || static_cast<size_t>(index) >= self->_analog.size())
      return;
    // The key takes what the keyboard measured; what the user set stays as the page has it.
    auto record = measured->deepClone();
    if (const AnalogLevels* now = self->_levels.record(index)) {
      AnalogLevels set = *now;
      // Dropped from this copy only, so that the page's old maximum is not laid over the one just
      // measured. setRecord then derives the key's levels again from the merged record, new
      // maximum included.
      set.maxValue.reset();
      storeLevels(*record, set);
    }
    self->setRecord(static_cast<size_t>(index), std::move(record));
    self->dress({index});
  };
  _calibration->onFailure = [weak](const std::string& failure) {
    auto self = weak.lock();
    if (self && !self->disposed()) self->failed(failure);
  };
  _calibration->onProgress = [weak](const CalibrationRunner::Progress&) {
    auto self = weak.lock();
    if (self && !self->disposed() && self->onCalibration) self->onCalibration();
  };
}

// Up to the arrival of the records the pass may wait several times, and it gives up after a wait
// if the page was stopped meanwhile. From there on it never suspends, so the lists, levels and
// drawn keys are replaced in one go and no timer tick can run in between.
Future<void> PerformancePageLogic::loadPass() {
  auto self = shared_from_this();
  auto model = _model;
  if (stopped()) co_return;
  // The keyboard's report size is its own for as long as it is connected: asked once.
  _hispeed = model->isHispeed();
  // Keyboards that are not hispeed are tried with the micrometre read. A non-empty answer makes
  // poll use that format; an exception or an empty answer leaves it on the 50 um one.
  if (!_hispeed) {
    std::shared_ptr<client::ByteArray> um;
    try {
      auto read = model->getHallInfoUm();
      um = co_await read;
    } catch (const std::exception&) {
      um = nullptr;
    }
    _micrometres = um && !um->intoVec().empty();
  }
  if (stopped()) co_return;

  if (_options.calibration.lightsOff) {
    // The lights are what a calibration run switches and restores.
    auto lights = model->getReady({VeyraDeviceApis::ledEffect, VeyraDeviceApis::ambientLed});
    co_await lights;
    if (stopped()) co_return;
  }
  auto read = model->profileRecords(freshness());
  model::ProfileRecords loaded = co_await read;
  if (stopped()) co_return;
  // A failure text is only printed: the pass goes on with whatever records came along with it.
  if (!loaded.failure.empty()) client::printLine(loaded.failure);
  std::vector<std::shared_ptr<client::KeyInfo>> records = std::move(loaded.keyInfos);
  const std::vector<std::shared_ptr<client::AnalogKeyInfo2>> analog = std::move(loaded.analogKeyInfos);
  // Starts from the slots of the previous load, so a slot that comes back null keeps the binding
  // it had.
  keymap::BindingSlots slots = _freeSlots;
  for (size_t slot = 0; slot < loaded.advancedKeys.size(); ++slot) {
    if (loaded.advancedKeys[slot]) slots[static_cast<int64_t>(slot)] = loaded.advancedKeys[slot];
  }
  // Each record stays at its own place in the keyboard's list: a key's position is its key
  // index, the index of its analog record and of its writes.
  _keyInfos = records;
  // Built once, by the first load whose records give a layout; later loads only dress the same
  // entries again, so whoever follows an entry keeps following it. If no layout comes out, the
  // next load tries again.
  if (!_keys && !records.empty()) {
    if (auto built = keys::KeyLayoutsBuilder::fromKeyInfos(records)) {
      _keys = keys::KeyLayoutsBuilder::toDrawnKeys(*built);
    }
  }
  // The lists take the new count: a shorter read leaves no stale tail, a longer
  // one adds keys.
  const size_t count = analog.size();
  if (_analog.size() > count) _analog.resize(count);
  // Taken before the levels are cleared below, because withoutRequest needs the maximum the page
  // held for each key.
  std::vector<std::optional<uint16_t>> knownMax;
  for (const auto& levels : _levels.records) knownMax.push_back(levels ? levels->maxValue : std::nullopt);
  _levels.records.assign(count, std::nullopt);
  _levels.separateRelease.assign(count, false);
  for (size_t i = 0; i < count; ++i) {
    auto copy = analog[i];
    if (copy) withoutRequest(*copy, i < knownMax.size() ? knownMax[i] : std::nullopt);
    _levels.records[i] = levelsOf(copy);
    if (_levels.records[i]) {
      // The flag is not read from the keyboard but derived: press and release levels of 300 and
      // 300 count as joined, 300 and 150 as separate.
      _levels.separateRelease[i] =
          _levels.records[i]->rapidTriggerLevel != _levels.records[i]->rapidReleaseLevel;
    }
    // An existing observable is given the new record rather than being replaced; panels that hold
    // a pointer to it would otherwise stay on the old one.
    if (i < _analog.size()) {
      _analog[i]->set(std::move(copy));
    } else {
      _analog.push_back(std::make_shared<keys::AnalogState>(std::move(copy)));
    }
  }
  // Keys without a record go in as null, so that places in this list remain key indices.
  std::vector<std::shared_ptr<client::AnalogKeyInfo2>> held;
  for (const auto& state : _analog) held.push_back(state->value() ? *state->value() : nullptr);
  _freeSlots = slots;
  _uses = keymap::usesOf(keymap::bindingsInUse(_keyInfos, slots, held));
  // Dressing comes first and the live key's caption second, since dressing sets the captions anew
  // and would undo it.
  dress({});
  styleLiveKey(std::nullopt);
  ++_loads;
  if (!_timer && !disposed()) {
    // Each tick arms the next one at its own time on the schedule: the poll keeps its
    // rate to the microsecond, however the timer's milliseconds fall.
    _timer = std::make_unique<QTimer>();
    _timer->setTimerType(Qt::PreciseTimer);
    _timer->setSingleShot(true);
    // The timer belongs to the page, so its slot holds the page weakly; a shared pointer would
    // keep both alive.
    std::weak_ptr<PerformancePageLogic> weak = std::static_pointer_cast<PerformancePageLogic>(self);
    QObject::connect(_timer.get(), &QTimer::timeout, [weak] {
      auto page = weak.lock();
      if (!page || page->disposed() || !page->_timer) return;
      // Armed before the tick does its work, so that the time the work takes does not delay the
      // next shot.
      page->_timer->start(page->_schedule.next(TickSchedule::Clock::now()));
      page->tick();
    });
    _timer->start(_schedule.start(TickSchedule::Clock::now()));
  }
  changed();
}

// A load that ends after this finds the page disposed and creates no new timer. Clearing the hook
// also releases whatever its owner captured in it.
void PerformancePageLogic::disposed_() {
  _calibration->close();
  if (_timer) _timer->stop();
  _timer.reset();
  onCalibration = nullptr;
}

void PerformancePageLogic::setKeyStyle(const keys::KeyboardKeyStyle& style, const keys::KeyboardUtilityModel& utility) {
  _keyStyle = style;
  _utility = utility;
  dress({});
  styleLiveKey(std::nullopt);
}

// --- keys and selection

void PerformancePageLogic::dress(const std::vector<int64_t>& only) {
  // An empty list means every drawn key, not none. A caller that wants to redraw only what changed
  // has to skip the call when nothing did, as setSelection does.
  if (!_keys || disposed()) return;
  keys::KeyboardUtility::Options opts;
  opts.selectedKeys = _levels.selected;
  opts.showAnalogKey = true;
  const keys::KeyboardUtility utility(_utility);
  if (only.empty()) {
    utility.setKeylayoutInfos(_analog, _uses, _keyStyle, keys::kMainLayer, _keyInfos, *_keys, opts);
    for (const auto& entry : *_keys) entry->notify();
    return;
  }
  // Collects the same shared entries that _keys holds, so dressing this short list changes the
  // drawn keys themselves. A code without a drawn key adds nothing.
  keys::DrawnKeys some;
  for (const int64_t code : only) {
    for (const auto& entry : *_keys) {
      if (entry->value() && *entry->value() && (*entry->value())->code == code) some.push_back(entry);
    }
  }
  utility.setKeylayoutInfos(_analog, _uses, _keyStyle, keys::kMainLayer, _keyInfos, some, opts);
  for (const auto& entry : some) entry->notify();
}

void PerformancePageLogic::styleLiveKey(std::optional<int64_t> previous) {
  if (!_keys) return;
  const auto stateOf = [this](int64_t code) -> std::shared_ptr<keys::KeyState> {
    for (const auto& entry : *_keys) {
      if (entry->value() && *entry->value() && (*entry->value())->code == code) return entry;
    }
    return nullptr;
  };
  // The key that is no longer live is dressed again: its caption colour comes
  // back, or takes the colour of its rapid-trigger mode.
  if (previous && previous != _liveKey) {
    dress({*previous});
    const auto entry = stateOf(*previous);
    if (_formerLive && entry && (*entry->value())->style) {
      const AnalogLevels* record = _levels.record(*previous);
      // Only a mode of exactly 0 gives the "off" caption: a missing record and a missing mode both
      // count as rapid trigger on.
      const bool rapid = !record || record->rtMode.value_or(1) != 0;
      (*entry->value())->style->selectedTextColor = rapid ? _formerLive->rapidOn : _formerLive->rapidOff;
      entry->notify();
    }
  }
  if (!_liveKey) return;
  if (const auto entry = stateOf(*_liveKey)) {
    auto& layout = **entry->value();
    // The colour goes into a new style object, so it reaches this key alone even if the old style
    // is shared with others.
    auto style = std::make_shared<keys::KeyboardKeyStyle>(layout.style ? *layout.style : _keyStyle);
    style->selectedTextColor = _liveCaption;
    layout.style = std::move(style);
    entry->notify();
  }
}

// The keys to redraw are those that entered or left the selection: going from 3, 5 to 5, 7 redraws
// 3 and 7. The sets serve only this comparison; the reported order is kept in _levels.selected,
// even when just the order changed.
void PerformancePageLogic::setSelection(const std::vector<int64_t>& selected) {
  const std::set<int64_t> before(_levels.selected.begin(), _levels.selected.end());
  const std::set<int64_t> after(selected.begin(), selected.end());
  std::vector<int64_t> changedKeys;
  for (const int64_t k : before) {
    if (!after.contains(k)) changedKeys.push_back(k);
  }
  for (const int64_t k : after) {
    if (!before.contains(k)) changedKeys.push_back(k);
  }
  _levels.selected = selected;
  // Remembered before the live key may be reset, so that styleLiveKey can still give that key its
  // ordinary caption back.
  const auto previous = _liveKey;
  if (_liveKey && !after.contains(*_liveKey) && !_options.keepDeselectedLiveKey) _liveKey.reset();
  if (!changedKeys.empty()) dress(changedKeys);
  styleLiveKey(previous);
  changed();
}

std::optional<int64_t> PerformancePageLogic::shownKey() const { return performance::shownKey(_levels, _liveKey); }

std::shared_ptr<keys::AnalogState> PerformancePageLogic::shownRecord() const {
  const auto key = shownKey();
  if (!key || static_cast<size_t>(*key) >= _analog.size()) return nullptr;
  return _analog[static_cast<size_t>(*key)];
}

// The pointer leads into _levels, so it must not be kept across a load or a rule that changes the
// levels.
const AnalogLevels* PerformancePageLogic::shownLevels() const {
  const auto key = shownKey();
  return key ? _levels.record(*key) : nullptr;
}

IndicatorInputs PerformancePageLogic::indicator() const {
  const AnalogLevels* shown = shownLevels();
  return indicatorInputs(shown ? *shown : AnalogLevels{}, apEnabled());
}

// --- live travel

void PerformancePageLogic::tick() {
  if (disposed()) return;
  // A read still outstanding: this tick is skipped, so reads never pile up.
  if (_reading || !_polling || !_keys || _levels.selected.empty()) return;
  model::detach(pollOnce(), "Live travel");
}

// The flag is raised before the read is issued, so a second call meanwhile returns at once. Called
// directly, this reads even while polling is held or nothing is selected; those checks belong to
// tick.
Future<void> PerformancePageLogic::pollOnce() {
  if (_reading || disposed()) return Future<void>::ready();
  _reading = true;
  return poll();
}

Future<void> PerformancePageLogic::poll() {
  auto self = shared_from_this();
  auto model = _model;
  ++_polls;
  const bool micrometres = _hispeed || _micrometres;
  std::shared_ptr<client::ByteArray> read;
  try {
    auto reply = micrometres ? model->getHallInfoUm() : model->getHall50Um();
    read = co_await reply;
  } catch (const std::exception&) {
    read = nullptr;
  }
  // Cleared before any of the early returns below. If a failed or short read left it set, every
  // later tick would be skipped and the travel would freeze.
  _reading = false;
  if (disposed() || !read) co_return;
  const auto bytes = read->intoVec();
  std::vector<double> travel;
  if (micrometres) {
    travel.reserve(bytes.size() / 2);
    // Two bytes per key, low byte first, in micrometres: 0xDC 0x05 is 1500, hence 1.5 mm. An odd
    // byte at the end is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      travel.push_back(static_cast<double>(bytes[i] | bytes[i + 1] << 8) / 1000.0);
    }
  } else {
    travel.reserve(bytes.size());
    // One byte per key in steps of 50 um: 30 gives 1.5 mm, and the largest value, 255, gives 12.75
    // mm.
    for (const uint8_t b : bytes) travel.push_back(static_cast<double>(b) * 50.0 / 1000.0);
  }
  // An answer with fewer values than there are keys is dropped whole, and the previous travel and
  // live key stay.
  if (travel.size() < _keyInfos.size()) co_return;
  applyTravel(travel, model->keyStatus());
}

void PerformancePageLogic::applyTravel(const std::vector<double>& travel, const std::map<uint8_t, bool>& status) {
  // The deepest selected key becomes live: with key 4 at 0.8 mm and key 9 at 1.2 mm it is key 9.
  // The comparison is strict, so on a tie the key selected first wins. A travel up to 0.01 mm
  // still counts as the reported depth but makes no key live.
  double deepest = 0;
  std::optional<int64_t> candidate;
  for (const int64_t key : _levels.selected) {
    if (key < 0 || static_cast<size_t>(key) >= travel.size()) continue;
    const double t = travel[static_cast<size_t>(key)];
    if (t > deepest) {
      deepest = t;
      if (t > 0.01) candidate = key;
    }
  }
  // With nothing pressed far enough the current live key stays, so releasing a key does not take
  // it off the display.
  if (!candidate) candidate = _liveKey;
  if (candidate != _liveKey) {
    const auto previous = _liveKey;
    _liveKey = candidate;
    styleLiveKey(previous);
    changed();
  }
  _livePressed = false;
  // The status is keyed by a single byte; without the range check index 256 would wrap round and
  // read the status of key 0.
  if (_liveKey && *_liveKey >= 0 && *_liveKey <= 255) {
    const auto it = status.find(static_cast<uint8_t>(*_liveKey));
    _livePressed = it != status.end() && it->second;
  }
  // Set last, so that an observer of the travel already sees the live key and pressed state of the
  // same sample.
  liveTravel.set(deepest);
}

// --- handlers

void PerformancePageLogic::setRecord(size_t index, std::shared_ptr<client::AnalogKeyInfo2> record) {
  // The levels are derived before the record is moved away, and before its observers are told, so
  // they never see a new record beside old levels.
  if (index >= _analog.size()) return;
  _levels.records[index] = levelsOf(record);
  _analog[index]->set(std::move(record));
}

// Expects the rule to have changed _levels already. It stores those levels into the page's
// records, notifies observers, clones the records for writing, and only then starts the writes. A
// key named in several lists is stored once, as touched is a set.
void PerformancePageLogic::apply(const Outcome& outcome) {
  std::set<int64_t> touched(outcome.notified.begin(), outcome.notified.end());
  for (const auto& batch : outcome.batches) touched.insert(batch.begin(), batch.end());
  std::set<int64_t> unfit;
  std::string refusedText;
  for (const int64_t index : touched) {
    const AnalogLevels* levels = _levels.record(index);
    if (!levels || static_cast<size_t>(index) >= _analog.size()) continue;
    auto& state = *_analog[static_cast<size_t>(index)];
    if (!state.value() || !*state.value()) continue;
    const auto& record = *state.value();
    if (!holdsLevels(record)) {
      // The record has no room for the page's values: it stays as the keyboard
      // gave it, and so do the key's levels.
      unfit.insert(index);
      _levels.records[static_cast<size_t>(index)] = levelsOf(record);
      if (refusedText.empty()) {
        refusedText = "Analog key record " + std::to_string(index) + " is too short for the key's settings";
      }
      continue;
    }
    storeLevels(*record, *levels);
  }
  // Notification waits for a loop of its own, so that every record is up to date before the first
  // observer runs.
  for (const int64_t index : touched) {
    if (index < 0 || static_cast<size_t>(index) >= _analog.size()) continue;
    // A key that is in a batch but not in notified is stored silently; one whose record was too
    // short is notified in any case, since its levels went back.
    if (unfit.contains(index) || std::find(outcome.notified.begin(), outcome.notified.end(), index) !=
                                     outcome.notified.end()) {
      _analog[static_cast<size_t>(index)]->notify();
    }
  }
  // The copies are taken now, each with the key's levels as its batch's step left them;
  // they leave in this order.
  std::vector<Batch> batches;
  for (size_t n = 0; n < outcome.batches.size(); ++n) {
    const auto& keysOfBatch = outcome.batches[n];
    Batch b;
    for (size_t j = 0; j < keysOfBatch.size(); ++j) {
      const int64_t index = keysOfBatch[j];
      if (index < 0 || static_cast<size_t>(index) >= _analog.size() || unfit.contains(index)) continue;
      const auto& state = *_analog[static_cast<size_t>(index)];
      if (!state.value() || !*state.value()) continue;
      auto copy = (*state.value())->deepClone();
      // A key may stand in two batches with different levels, while the page's record holds only
      // the final ones. The entry at the same batch and place therefore overrides the clone;
      // without such an entry the final levels are written.
      if (n < outcome.written.size() && j < outcome.written[n].size()) storeLevels(*copy, outcome.written[n][j]);
      b.writes.emplace_back(index, std::move(copy));
    }
    // A batch without a key to write saves nothing either.
    if (!b.writes.empty()) batches.push_back(std::move(b));
  }
  if (outcome.restyleSelected || !unfit.empty()) dress(_levels.selected);
  // A key being measured is asked again after these writes, which end its measurement.
  for (const auto& b : batches) {
    for (const auto& [index, copy] : b.writes) _calibration->written(index);
  }
  if (!batches.empty()) {
    // The text travels with the writes because each commit's answer sets the page's failure text,
    // and an empty one would wipe out a message shown now.
    model::detach(writeBatches(std::move(batches), std::move(refusedText)), "Analog key write");
  } else if (!refusedText.empty()) {
    client::printLine(refusedText);
    failed(std::move(refusedText));
  }
  if (outcome.rebuild || !outcome.notified.empty() || !unfit.empty()) changed();
}

namespace {

constexpr uint16_t kMeasureRequest = 65535;

}  // namespace

void PerformancePageLogic::withoutRequest(client::AnalogKeyInfo2& record, std::optional<uint16_t> known) {
  // A key the keyboard was left measuring (a calibration whose record did not go back) holds
  // the request as its maximum: the page keeps the maximum it knew, else the key counts as
  // not calibrated, so that the next write of the key ends the measurement and asks for none.
  if (record.maxValue() != kMeasureRequest) return;
  // With 65535 read, a known maximum of 3400 is put back; if none is known, or the known one is
  // itself the request, the record gets 0.
  record.maxValue(known && *known != kMeasureRequest ? *known : uint16_t{0});
}

// Batches go out strictly one after another: the writes of one are issued together, and the next
// starts only once their commit has answered. A refusal ends the run, so later batches are never
// sent.
Future<void> PerformancePageLogic::writeBatches(std::vector<Batch> batches, std::string refusedText) {
  auto self = shared_from_this();
  auto model = _model;
  for (auto& batch : batches) {
    model::ChangeWrites writes;
    std::vector<int64_t> indices;
    for (auto& [index, copy] : batch.writes) {
      indices.push_back(index);
      writes.push_back(model::outcomeOf(model->writeAnalogKeyInfo(index, copy)));
    }
    // Counted before the wait and taken off by the same amount after it, so pendingWrites() covers
    // the commit as well as the writes.
    _pendingWrites += static_cast<int>(indices.size());
    auto committed = model->commit(std::move(writes));
    const model::CommitAnswer answer = co_await committed;
    _pendingWrites -= static_cast<int>(indices.size());
    std::string failure = answer.failure;
    // The commit's own failure takes precedence over the text about short records. If both are
    // empty, the call below clears the text of an earlier failure.
    if (failure.empty()) failure = refusedText;
    if (!failure.empty()) client::printLine(failure);
    failed(failure);
    if (answer.refused.empty()) continue;
    // The page shows what the keyboard holds for the keys it refused; nothing
    // is saved.
    for (const size_t place : answer.refused) {
      // The answer names places within the batch, not keys: with keys 12 and 40 written and place
      // 1 refused, key 40 is read again. This relies on indices and writes being filled in step.
      auto again = reread(indices[place]);
      co_await again;
    }
    co_return;
  }
}

// If this read fails as well, or the page is disposed meanwhile, the page keeps the values it has.
// The known maximum is looked up before setRecord replaces the levels it comes from.
Future<void> PerformancePageLogic::reread(int64_t index) {
  auto self = shared_from_this();
  std::shared_ptr<client::AnalogKeyInfo2> record;
  try {
    auto read = _model->freshAnalogKeyInfo(index);
    record = co_await read;
  } catch (const std::exception&) {
    record = nullptr;
  }
  if (disposed() || !record) co_return;
  auto copy = record->deepClone();
  const AnalogLevels* known = _levels.record(index);
  withoutRequest(*copy, known ? known->maxValue : std::nullopt);
  setRecord(static_cast<size_t>(index), std::move(copy));
  changed();
}

void PerformancePageLogic::rapidTriggerChange(RapidTriggerValues values) {
  // The flag is derived from the shown key, which may have changed since the last handler ran, so
  // it is brought up to date before the rule reads it.
  _levels.apEnabled = apEnabled();
  // Copied because shownLevels() points into the levels the rule is about to change; through the
  // pointer it could read values it had already altered. Without a shown key the rule gets null,
  // not these defaults.
  const AnalogLevels shown = shownLevels() ? *shownLevels() : AnalogLevels{};
  apply(performance::rapidTriggerChange(_levels, shownLevels() ? &shown : nullptr, values, _options.rules));
}

void PerformancePageLogic::rapidTriggerChangeEnd() { apply(performance::rapidTriggerChangeEnd(_levels)); }

void PerformancePageLogic::actuationChange(double actuation, double release, bool end) {
  apply(performance::actuationChange(_levels, actuation, release, end));
}

void PerformancePageLogic::actuationEntry(double actuation, double release) {
  apply(performance::actuationEntry(_levels, actuation, release));
}

void PerformancePageLogic::rapidTriggerEntry(RapidTriggerValues values) {
  _levels.apEnabled = apEnabled();
  const AnalogLevels shown = shownLevels() ? *shownLevels() : AnalogLevels{};
  apply(performance::rapidTriggerEntry(_levels, shownLevels() ? &shown : nullptr, values, _options.rules));
}

void PerformancePageLogic::setApEnabled(bool enabled) {
  // Records the present state, not the requested one, so the rule receives both: where the key
  // stands now in _levels and the target as its argument.
  _levels.apEnabled = apEnabled();
  const AnalogLevels shown = shownLevels() ? *shownLevels() : AnalogLevels{};
  apply(performance::setApEnabled(_levels, enabled, shownLevels() ? &shown : nullptr));
}

void PerformancePageLogic::setRtEnable(bool enabled) {
  _levels.apEnabled = apEnabled();
  const AnalogLevels shown = shownLevels() ? *shownLevels() : AnalogLevels{};
  apply(performance::setRtEnable(_levels, enabled, shownLevels() ? &shown : nullptr));
}

void PerformancePageLogic::setSeparate(bool separate) { apply(performance::setSeparate(_levels, separate)); }

void PerformancePageLogic::switchTypeChange(int64_t row) { apply(performance::switchTypeChange(_levels, row)); }

// The list of keys is fixed here, so a selection made during the run does not alter it. Keys
// without a record are left out, as recordOf would have nothing to give the runner for them.
Future<void> PerformancePageLogic::calibrate() {
  auto self = shared_from_this();
  std::vector<int64_t> keys;
  for (const int64_t index : calibrationOrder(_levels.selected, _keyInfos, _options.calibration)) {
    if (static_cast<size_t>(index) >= _analog.size()) continue;
    const auto& state = *_analog[static_cast<size_t>(index)];
    if (state.value() && *state.value()) keys.push_back(index);
  }
  // The run belongs to the profile the page follows.
  _calibration->follow(followedProfile());
  auto run = _calibration->start(std::move(keys));
  co_await run;
}

void PerformancePageLogic::cancelCalibration() { _calibration->cancel(); }

}  // namespace quillon::performance
