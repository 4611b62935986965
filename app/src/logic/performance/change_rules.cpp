#include "logic/performance/change_rules.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace quillon::performance {
namespace {

// The travel the rapid-trigger change assumes for a key without a stroke.
constexpr double kDefaultTravel = 4.0;
// Far more than the rounding error of mm * 1000 over the field's range (below 1e-11 um), far
// less than a fraction of a micrometre that is meant to be dropped.
constexpr double kMicrometreSlack = 1e-6;
// The press sensitivity the separate switch assumes for a key without one, in micrometres.
constexpr uint16_t kDefaultSensitivityUm = 200;

// An entry: `rule` for the selected keys whose values the panel shows (`shownOf`) it changes,
// the others left as they are; nothing when it changes none.
template <class Shown, class Rule>
Outcome entry(AnalogKeys& keys, Shown shownOf, Rule rule) {
  AnalogKeys trial = keys;
  rule(trial);
  std::vector<int64_t> changing;
  for (const int64_t index : keys.editable()) {
    if (shownOf(*keys.record(index)) != shownOf(*trial.record(index))) changing.push_back(index);
  }
  if (changing.empty()) return {};
  const std::vector<int64_t> selected = std::exchange(keys.selected, changing);
  Outcome outcome = rule(keys);
  keys.selected = selected;
  return outcome;
}

}  // namespace

double limit(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

uint16_t micrometres(double mm) {
  // The product's rounding error never costs a micrometre (2.01 * 1000 is just below 2010 in
  // doubles); a true fraction of one is still dropped.
  const double um = std::trunc(mm * 1000.0 + kMicrometreSlack);
  if (!(um > 0)) {
    return 0;
  }
  return um >= 65535.0 ? uint16_t{65535} : static_cast<uint16_t>(um);
}

double millimetres(std::optional<uint16_t> um) { return um ? *um / 1000.0 : 0.0; }

std::optional<double> fullTravel(const AnalogLevels& levels) {
  if (!levels.stroke || *levels.stroke == 0) {
    return std::nullopt;
  }
  return *levels.stroke * 0.05;
}

AnalogLevels* AnalogKeys::record(int64_t index) {
  if (index < 0 || static_cast<size_t>(index) >= records.size()) {
    return nullptr;
  }
  auto& entry = records[static_cast<size_t>(index)];
  return entry ? &*entry : nullptr;
}

const AnalogLevels* AnalogKeys::record(int64_t index) const {
  return const_cast<AnalogKeys*>(this)->record(index);
}

std::vector<int64_t> AnalogKeys::editable() const {
  std::vector<int64_t> keys;
  for (const int64_t index : selected) {
    if (record(index)) {
      keys.push_back(index);
    }
  }
  return keys;
}

bool AnalogKeys::firstSeparate() const {
  const size_t first = selected.empty() ? 0 : static_cast<size_t>(std::max<int64_t>(0, selected[0]));
  return first < separateRelease.size() && separateRelease[first];
}

void Outcome::write(const AnalogKeys& keys, std::vector<int64_t> indices) {
  std::vector<AnalogLevels> levels;
  levels.reserve(indices.size());
  for (const int64_t index : indices) {
    const AnalogLevels* key = keys.record(index);
    levels.push_back(key ? *key : AnalogLevels{});
  }
  batches.push_back(std::move(indices));
  written.push_back(std::move(levels));
}

std::optional<int64_t> shownKey(const AnalogKeys& keys, std::optional<int64_t> liveKey) {
  if (liveKey && keys.record(*liveKey) &&
      std::find(keys.selected.begin(), keys.selected.end(), *liveKey) != keys.selected.end()) {
    return liveKey;
  }
  if (!keys.selected.empty() && keys.record(keys.selected.front())) {
    return keys.selected.front();
  }
  return std::nullopt;
}

bool actuationSeparate(const AnalogLevels* shown) {
  if (!shown) {
    return false;
  }
  return shown->rapidTriggerTop.value_or(0) != shown->triggerLevel.value_or(0);
}

Outcome rapidTriggerChange(AnalogKeys& keys, const AnalogLevels* shown, RapidTriggerValues values,
                           ChangeOptions options) {
  const AnalogLevels none;
  const AnalogLevels& from = shown ? *shown : none;
  const double oldTop = millimetres(from.rapidTriggerTop);
  const double oldBottom = millimetres(from.rapidTriggerArea);
  double trigger = millimetres(from.triggerLevel);
  double release = millimetres(from.releaseLevel);

  double top = values.top;
  double bottom = values.bottom;
  const double press = std::max(values.press, 0.01);
  const double releaseSensitivity = std::max(values.release, 0.01);
  // Moving one end of the range past the other drags the other along.
  if (top == oldTop && bottom < top) {
    top = bottom;
  }
  if (bottom == oldBottom && top > bottom) {
    bottom = top;
  }
  if (top > trigger) {
    if (!keys.apEnabled) {
      trigger = top;
      release = top - 0.002;
    }
  } else {
    trigger = keys.apEnabled ? top - 0.01 : top;
    if (trigger < 0.01) {
      trigger = 0.01;
      top = 0.012;
    }
    release = trigger - 0.002;
  }

  Outcome outcome;
  for (const int64_t index : keys.editable()) {
    AnalogLevels& key = *keys.record(index);
    const double full = fullTravel(key).value_or(kDefaultTravel);
    const double t = limit(top, 0.01, full);
    const double b = limit(bottom, t, full);
    const double p = options.sensitivityWithinRange ? limit(press, 0.01, t) : press;
    const double s = options.sensitivityWithinRange ? limit(releaseSensitivity, 0.01, b)
                                                    : releaseSensitivity;
    double g = keys.apEnabled ? limit(trigger, 0.01, full - 0.01) : limit(trigger, 0.01, full);
    if (!keys.apEnabled) {
      g = t;
    }
    const double k = std::max(limit(release, 0.001, g - 0.002), 0.001);
    key.rapidTriggerTop = micrometres(t);
    key.rapidTriggerArea = micrometres(b);
    key.rapidTriggerLevel = micrometres(p);
    key.rapidReleaseLevel = micrometres(s);
    key.triggerLevel = micrometres(g);
    key.releaseLevel = micrometres(k);
    outcome.notified.push_back(index);
  }
  return outcome;
}

Outcome rapidTriggerChangeEnd(const AnalogKeys& keys) {
  Outcome outcome;
  outcome.notified = keys.editable();
  outcome.write(keys, outcome.notified);
  return outcome;
}

Outcome actuationChange(AnalogKeys& keys, double actuation, double release, bool end) {
  Outcome outcome;
  for (const int64_t index : keys.editable()) {
    AnalogLevels& key = *keys.record(index);
    const std::optional<double> stroke = fullTravel(key);
    const double full = stroke.value_or(0.0);
    const double oldTop = millimetres(key.rapidTriggerTop);
    const double oldBottom = millimetres(key.rapidTriggerArea);

    double a = actuation;
    if (full > 0 && a + 0.001 > full) {
      a = full - 0.001;  // the actuation point stays 1 um above the bottom of the travel
    }
    double top = oldTop;
    if (oldTop < a + 0.001) {
      // An actuation point at or below the range top pushes the range down.
      top = std::max(0.01, full > 0 ? std::min(a + 0.001, full) : a + 0.001);
      key.rapidTriggerTop = micrometres(top);
      if (oldBottom < top) {
        key.rapidTriggerArea = micrometres(top);
      }
    }
    double t = stroke ? limit(a, 0.01, std::max(full - 0.001, 0.01)) : a;
    if (top - t < 0.001) {
      t = std::max(top - 0.001, 0.01);
    }
    const double r = std::max(limit(release, 0.0, t - 0.002), 0.001);
    key.triggerLevel = micrometres(t);
    key.releaseLevel = micrometres(r);
    outcome.notified.push_back(index);
  }
  if (end) {
    outcome.write(keys, outcome.notified);
  }
  return outcome;
}

Outcome setApEnabled(AnalogKeys& keys, bool enabled, const AnalogLevels* shown) {
  keys.apEnabled = enabled;
  Outcome outcome;
  std::vector<int64_t> batch;
  for (const int64_t index : keys.editable()) {
    AnalogLevels& key = *keys.record(index);
    if (enabled) {
      // 10 um above the range top, and at least at 10 um.
      int n = key.rapidTriggerTop.value_or(0);
      if (n > 9) {
        n -= 10;
      }
      if (n < 10) {
        key.rapidTriggerTop = 11;
        n = 10;
      }
      key.triggerLevel = static_cast<uint16_t>(n);
    } else {
      key.triggerLevel = key.rapidTriggerTop
                             ? *key.rapidTriggerTop
                             : (shown ? shown->rapidTriggerTop.value_or(0) : uint16_t{0});
    }
    batch.push_back(index);
  }
  // Each batch writes the keys as this step leaves them; the step after it changes only
  // the records the next batch writes.
  outcome.write(keys, std::move(batch));
  outcome.rebuild = true;
  if (!enabled) {
    // A key whose actuation point is the range top uses rapid trigger.
    Outcome rt = setRtEnable(keys, true, shown);
    outcome.notified = std::move(rt.notified);
    outcome.batches.insert(outcome.batches.end(), rt.batches.begin(), rt.batches.end());
    outcome.written.insert(outcome.written.end(), rt.written.begin(), rt.written.end());
    outcome.restyleSelected = rt.restyleSelected;
  }
  return outcome;
}

Outcome setRtEnable(AnalogKeys& keys, bool enabled, const AnalogLevels* shown) {
  Outcome outcome;
  if (!enabled && !keys.apEnabled) {
    // A key without rapid trigger gets an actuation point of its own first.
    outcome = setApEnabled(keys, true, shown);
  }
  std::vector<int64_t> batch;
  for (const int64_t index : keys.editable()) {
    keys.record(index)->rtMode = enabled ? 1 : 0;
    outcome.notified.push_back(index);
    batch.push_back(index);
  }
  outcome.write(keys, std::move(batch));
  outcome.restyleSelected = true;
  outcome.rebuild = true;
  return outcome;
}

Outcome setSeparate(AnalogKeys& keys, bool separate) {
  Outcome outcome;
  for (const int64_t index : keys.editable()) {
    AnalogLevels& key = *keys.record(index);
    if (keys.separateRelease.size() < keys.records.size()) {
      keys.separateRelease.resize(keys.records.size(), false);
    }
    keys.separateRelease[static_cast<size_t>(index)] = separate;
    key.rapidReleaseLevel = key.rapidTriggerLevel.value_or(kDefaultSensitivityUm);
    outcome.notified.push_back(index);
  }
  outcome.write(keys, outcome.notified);
  outcome.rebuild = true;
  return outcome;
}

Outcome actuationEntry(AnalogKeys& keys, double actuation, double release) {
  return entry(
      keys, [](const AnalogLevels& key) { return key.triggerLevel; },
      [&](AnalogKeys& k) { return actuationChange(k, actuation, release, true); });
}

Outcome rapidTriggerEntry(AnalogKeys& keys, const AnalogLevels* shown, RapidTriggerValues values,
                          ChangeOptions options) {
  return entry(
      keys,
      [](const AnalogLevels& key) {
        return std::tuple{key.rapidTriggerTop, key.rapidTriggerArea, key.rapidTriggerLevel, key.rapidReleaseLevel};
      },
      [&](AnalogKeys& k) {
        rapidTriggerChange(k, shown, values, options);
        return rapidTriggerChangeEnd(k);
      });
}

}  // namespace quillon::performance
