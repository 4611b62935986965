#include "logic/performance/calibration.h"

#include <QTimer>
#include <algorithm>
#include <exception>
#include <utility>

#include "bridge/diagnostics.h"
#include "device/continuation.h"

namespace quillon::performance {

using client::Future;

namespace {

constexpr uint16_t kMeasure = 65535;

Future<void> pauseFor(std::chrono::milliseconds interval) {
  client::Promise<void> promise;
  auto done = promise.future();
  QTimer::singleShot(interval, [promise]() mutable { promise.setValue(); });
  return done;
}

int64_t orZero(std::optional<uint16_t> v) { return v ? static_cast<int64_t>(*v) : 0; }

}  // namespace

std::vector<int64_t> calibrationOrder(const std::vector<int64_t>& selected,
                                      const std::vector<std::shared_ptr<client::KeyInfo>>& keyInfos,
                                      const CalibrationOptions& options) {
  struct Entry {
    int64_t index;
    double y;
    int64_t x;
  };
  std::vector<Entry> keys;
  for (const int64_t index : selected) {
    if (index < 0 || static_cast<size_t>(index) >= keyInfos.size()) continue;
    const auto& info = keyInfos[static_cast<size_t>(index)];
    if (!info || info->valid().value_or(0) == 0) continue;
    double y = static_cast<double>(orZero(info->keySiteY()));
    if (options.orderByTopEdge) y -= static_cast<double>(orZero(info->keyHeight())) / 2;
    keys.push_back({index, y, orZero(info->keySiteX())});
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Entry& a, const Entry& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  std::vector<int64_t> order;
  for (const auto& e : keys) order.push_back(e.index);
  return order;
}

std::shared_ptr<CalibrationRunner> CalibrationRunner::create(std::shared_ptr<model::VeyraDevice> model,
                                                             CalibrationOptions options,
                                                             model::AppContext* context) {
  return std::shared_ptr<CalibrationRunner>(new CalibrationRunner(std::move(model), options, context));
}

CalibrationRunner::CalibrationRunner(std::shared_ptr<model::VeyraDevice> model, CalibrationOptions options,
                                     model::AppContext* context)
    : pause(&pauseFor), _model(std::move(model)), _options(options), _context(context) {}

void CalibrationRunner::cancel() {
  if (_running) _cancel = true;
}

void CalibrationRunner::close() {
  // What goes back to a key left unmeasured is the page's record of it as the page leaves it.
  if (_measuring && recordOf) _left = recordOf(*_measuring);
  _closed = true;
  recordOf = nullptr;
  onMeasured = nullptr;
  onUnmeasured = nullptr;
  onProgress = nullptr;
  onFailure = nullptr;
}

void CalibrationRunner::written(int64_t index) {
  if (_measuring && *_measuring == index) _rewritten = true;
}

void CalibrationRunner::report() {
  if (onProgress && !_closed) onProgress(_progress);
}

void CalibrationRunner::fail(const std::string& failure) {
  client::printLine("Calibration: " + failure);
  if (onFailure && !_closed) onFailure(failure);
}

std::shared_ptr<client::AnalogKeyInfo2> CalibrationRunner::recordNow(int64_t index) const {
  if (recordOf) return recordOf(index);
  return _measuring && *_measuring == index ? _left : nullptr;
}

void CalibrationRunner::leftFor(int64_t profile) {
  if (_otherProfile) return;
  _otherProfile = true;
  client::printLine("Calibration: the keyboard is on profile " + std::to_string(profile + 1) +
                    " now; the calibration of profile " +
                    (_runProfile ? std::to_string(*_runProfile + 1) : std::string("?")) +
                    " ends and writes nothing more into the keyboard's profile");
}

Future<bool> CalibrationRunner::onRunProfile() {
  auto self = shared_from_this();
  if (_otherProfile) co_return false;
  std::optional<uint8_t> selection;
  try {
    auto read = _model->freshSystemInfo();
    const auto info = co_await read;
    if (info) selection = info->cfgSelection();
  } catch (const std::exception&) {
    selection.reset();
  }
  // The followed profile may have changed while the record was read.
  if (_otherProfile) co_return false;
  if (!selection) co_return true;
  if (!_runProfile) _runProfile = *selection;
  if (*selection != *_runProfile) {
    leftFor(*selection);
    co_return false;
  }
  co_return true;
}

Future<void> CalibrationRunner::start(std::vector<int64_t> keys) {
  auto self = shared_from_this();
  // From the press until the run before (if any) and this one have put everything back, the
  // keyboard stays on its profile.
  model::ProfileHold hold = _context ? model::ProfileHold(*_context) : model::ProfileHold();
  if (_running) {
    _cancel = true;
    auto previous = _running;
    auto ended = previous->join();
    co_await ended;
  }
  // Another start may have come in while this one waited: the later one wins.
  if (_running || _closed) co_return;
  _cancel = false;
  auto body = run(std::move(keys));
  co_await body;
}

Future<void> CalibrationRunner::run(std::vector<int64_t> keys) {
  auto self = shared_from_this();
  auto running = std::make_shared<model::SharedLoad>();
  _running = running;
  _progress = Progress{0, keys.size(), std::nullopt};
  // The run belongs to the profile the page shows now; a switch to another one ends it.
  _otherProfile = false;
  _runProfile.reset();
  if (_profile) {
    _runProfile = _profile->value();
    std::weak_ptr<CalibrationRunner> weak = self;
    _following = _profile->listen(
        [weak](const std::optional<int64_t>& value) {
          auto runner = weak.lock();
          if (runner && runner->_running && value && runner->_runProfile && *value != *runner->_runProfile) {
            runner->leftFor(*value);
          }
        },
        false);
  }
  std::exception_ptr failure;
  try {
    if (!keys.empty()) {
      // Nothing is written when the keyboard is not on the run's profile to begin with.
      auto own = onRunProfile();
      if (co_await own) {
        auto lights = lightsForRun();
        co_await lights;
      }
    }
    auto measuring = runKeys(std::move(keys));
    co_await measuring;
  } catch (...) {
    failure = std::current_exception();
  }
  // The lights come back whatever ended the run.
  try {
    auto restored = restoreLights();
    co_await restored;
  } catch (const std::exception& e) {
    client::printLine(std::string("Calibration: the lights were not restored: ") + e.what());
  }
  if (failure) model::detail::printFailure("Calibration", failure);
  _following = {};
  _measuring.reset();
  _left.reset();
  _progress.current.reset();
  report();
  _running.reset();
  running->finish(nullptr);
}

Future<bool> CalibrationRunner::ask(int64_t index) {
  auto self = shared_from_this();
  _rewritten = false;
  // The request is the keyboard's to act on; the model keeps the record as it
  // was. A record without room for the maximum is not sent.
  auto request = recordNow(index);
  if (!request || request->maxValue(kMeasure) != kMeasure) co_return false;
  auto own = onRunProfile();
  if (!co_await own) co_return false;
  auto asked = _model->writeAnalogKeyInfo(index, request, model::VeyraDevice::Keep::no);
  const auto answer = co_await asked;
  if (!answer.taken()) fail(answer.failure);
  co_return answer.taken();
}

Future<void> CalibrationRunner::runKeys(std::vector<int64_t> keys) {
  auto self = shared_from_this();
  for (const int64_t index : keys) {
    if (stopRequested()) co_return;
    _progress.current = index;
    report();
    _measuring = index;
    KeyEnd end = KeyEnd::refused;
    auto asked = ask(index);
    if (co_await asked) {
      auto measuring = measure(index);
      end = co_await measuring;
    }
    if (_otherProfile) end = KeyEnd::otherProfile;
    if (end == KeyEnd::measured) {
      if (onMeasured && !_closed) onMeasured(index, _measured);
    } else {
      // The keyboard is not left measuring the key: the page's record of it
      // goes back, into the run's profile only.
      if (auto back = recordNow(index); back && end != KeyEnd::otherProfile) {
        auto own = onRunProfile();
        if (co_await own) {
          auto written = _model->writeAnalogKeyInfo(index, back);
          const auto restored = co_await written;
          if (!restored.taken()) fail(restored.failure);
        } else {
          end = KeyEnd::otherProfile;
        }
      }
      if (onUnmeasured && !_closed) onUnmeasured(index, end);
    }
    _measuring.reset();
    _left.reset();
    ++_progress.done;
    _measured.reset();
  }
}

Future<CalibrationRunner::KeyEnd> CalibrationRunner::measure(int64_t index) {
  auto self = shared_from_this();
  const auto started = now();
  const auto stopped = [this] { return _otherProfile ? KeyEnd::otherProfile : KeyEnd::stopped; };
  for (int attempt = 0; attempt < _options.attempts; ++attempt) {
    if (stopRequested()) co_return stopped();
    while (_rewritten) {
      // A change of the page reached the keyboard after the request and ended
      // the measurement: it is asked for again, with the key's new record.
      auto again = ask(index);
      if (!co_await again) co_return _otherProfile ? KeyEnd::otherProfile : KeyEnd::refused;
      if (stopRequested()) co_return stopped();
    }
    std::shared_ptr<client::AnalogKeyInfo2> record;
    try {
      auto read = _model->freshAnalogKeyInfo(index);
      record = co_await read;
    } catch (const std::exception& e) {
      record = nullptr;  // a failed read counts as not measured yet
    }
    // A change of the page written meanwhile may have gone before the read:
    // what it answered is not the measurement, which is asked for again.
    if (_rewritten) continue;
    const auto max = record ? record->maxValue() : std::nullopt;
    if (max && *max != kMeasure) {
      // A keyboard gone to another profile answers that profile's record of the key, which
      // is no measurement.
      auto own = onRunProfile();
      if (!co_await own) co_return KeyEnd::otherProfile;
      _measured = record;
      co_return KeyEnd::measured;
    }
    auto waited = pause(_options.interval);
    co_await waited;
  }
  const auto seconds = std::chrono::duration<double>(now() - started).count();
  client::printLine("Calibration: key " + std::to_string(index) + " gave no measurement in " +
                    std::to_string(_options.attempts) + " polls (" + std::to_string(seconds) + " s)");
  co_return KeyEnd::timedOut;
}

Future<void> CalibrationRunner::lightsForRun() {
  auto self = shared_from_this();
  if (!_options.lightsOff) co_return;
  _lightsChanged = true;
  // The lights as they are now go back after the run; the model's part shows
  // them meanwhile, whatever the keyboard answers (another page opened during
  // the run shows the lights as they will be).
  _savedEffect.reset();
  _savedZones.clear();
  if (auto effect = _model->ledEffect.ledEffect) {
    _savedEffect = effect->deepClone();
    _model->ledEffect.holdLights();
  }
  // The light bar as the model holds it (a keyboard whose bar was never read keeps it as it is).
  if (_model->isReady({model::VeyraDeviceApis::ambientLed})) {
    auto zones = _model->readAmbientLeds(model::Freshness::asLoaded);
    model::ReadAnswers<client::AmbientLed> read = co_await zones;
    for (size_t slot = 0; slot < read.records.size(); ++slot) {
      if (read.records[slot]) _savedZones.emplace_back(static_cast<int64_t>(slot), std::move(read.records[slot]));
    }
  }
  if (_savedEffect && !_otherProfile) {
    auto off = _savedEffect->deepClone();
    off->sw(0);
    auto written = _model->writeLedEffect(off, model::VeyraDevice::Keep::no);
    co_await written;
  }
  for (const auto& [index, saved] : _savedZones) {
    if (_otherProfile) break;
    auto dim = saved->deepClone();
    dim->brightness(_options.ambientBrightness);
    auto written = _model->writeAmbientLed(index, dim, model::VeyraDevice::Keep::no);
    co_await written;
  }
}

Future<void> CalibrationRunner::restoreLights() {
  auto self = shared_from_this();
  if (!_lightsChanged) co_return;
  _lightsChanged = false;
  auto effect = std::move(_savedEffect);
  auto zones = std::move(_savedZones);
  _savedZones.clear();
  // The lights saved before the run dimmed them go back, whatever the model
  // read of the keyboard meanwhile.
  if (effect) {
    // The model's part follows the keyboard again once the effect is back.
    struct Held {
      model::DeviceLEDEffect& part;
      bool held = true;
      void release() {
        if (std::exchange(held, false)) part.releaseLights();
      }
      ~Held() { release(); }
    } held{_model->ledEffect};
    // The effect is the run's profile's: it goes back only into that profile. On another
    // profile the part reads the effect the keyboard shows there.
    auto own = onRunProfile();
    if (co_await own) {
      auto written = _model->writeLedEffect(effect->deepClone());
      const auto answer = co_await written;
      if (!answer.taken()) fail(answer.failure);
    } else {
      held.release();
      auto read = _model->readLedEffect(model::Freshness::fromKeyboard);
      const auto shown = co_await read;
      if (!shown.failure.empty()) client::printLine(shown.failure);
    }
  }
  // The light bar is the keyboard's, whatever its profile: its brightness goes back.
  for (const auto& [index, saved] : zones) {
    auto written = _model->writeAmbientLed(index, saved->deepClone());
    const auto answer = co_await written;
    if (!answer.taken()) fail(answer.failure);
  }
}

std::optional<CalibrationStep> calibrationStep(const CalibrationRunner::Progress& progress, bool running) {
  if (!running || !progress.current || progress.total == 0) return std::nullopt;
  const size_t done = std::min(progress.done, progress.total);
  return CalibrationStep{std::min(done + 1, progress.total), progress.total,
                         static_cast<double>(done) / static_cast<double>(progress.total)};
}

}  // namespace quillon::performance
