// The change rules of the performance pages: how a change reported by the actuation-point
// panel, the rapid-trigger panel or the switch selection turns into new analog settings for
// every selected key, and which keys are then written (each batch of writes is followed by one
// save-all).
//
// The rules work on AnalogLevels, a small copy of a key's analog record in whole micrometres
// with every field optional (a field the record could not give is absent). They compute in
// millimetres with doubles in the order the page has always used and store a value x as
// trunc(x * 1000 + 1e-6) micrometres: the fraction of a micrometre is dropped, but not the
// product's floating-point error (2.01 * 1000 is just below 2010 in double arithmetic, and
// 2.01 mm is stored as 2010 um; 1.7 + 0.001 mm as 1701 um). The two models share the rules; the TKL
// also limits the press and release sensitivities to the rapid-trigger range
// (ChangeOptions::sensitivityWithinRange).
//
// Keys: `selected` holds key indices in selection order. A selected key without a record
// (beyond the list after a short read, or a record that could not be read) is skipped by every
// rule and by the shown-key rule. A stroke of 0 counts as no stroke, so no limit is inverted and
// nothing is divided by a zero travel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillon::performance {

// v limited to [lo, hi]; an empty range (hi below lo) gives lo, never a value below lo.
double limit(double v, double lo, double hi);

struct AnalogLevels {
  std::optional<uint16_t> triggerLevel;       // actuation point
  std::optional<uint16_t> releaseLevel;       // release point of the fixed actuation
  std::optional<uint8_t> rtMode;              // rapid trigger: 0 off, 1 on
  std::optional<uint16_t> rapidTriggerLevel;  // press sensitivity
  std::optional<uint16_t> rapidReleaseLevel;  // release sensitivity
  std::optional<uint16_t> rapidTriggerTop;    // top of the rapid-trigger range
  std::optional<uint16_t> rapidTriggerArea;   // bottom of the rapid-trigger range
  std::optional<uint8_t> stroke;              // full travel in 0.05 mm steps
  std::optional<uint8_t> switchType;          // row of the switch table
  std::optional<uint16_t> maxValue;           // calibrated raw maximum; 65535 asks to measure

  bool operator==(const AnalogLevels&) const = default;
};

// Millimetres to whole micrometres: trunc(mm * 1000 + 1e-6), limited to the field's range.
uint16_t micrometres(double mm);
// A level in millimetres; 0 when absent.
double millimetres(std::optional<uint16_t> um);
// The full travel in millimetres; none when the stroke is absent or 0.
std::optional<double> fullTravel(const AnalogLevels& levels);

// The page's analog state the rules change.
struct AnalogKeys {
  std::vector<std::optional<AnalogLevels>> records;  // by key index
  std::vector<int64_t> selected;                     // key indices, in selection order
  std::vector<bool> separateRelease;                 // by key index
  bool apEnabled = false;                            // the actuation point is set apart

  // The record of key `index`; null when the key has none.
  AnalogLevels* record(int64_t index);
  const AnalogLevels* record(int64_t index) const;
  // The selected keys that have a record, in selection order.
  std::vector<int64_t> editable() const;
  // The separate flag of the first selected key (false when there is none).
  bool firstSeparate() const;
};

struct ChangeOptions {
  // Press sensitivity within [0.01, top], release sensitivity within [0.01, bottom] (TKL).
  bool sensitivityWithinRange = false;
};

// What a rule did: the keys whose observable it notifies, and the writes it issues.
struct Outcome {
  std::vector<int64_t> notified;
  // Each batch: one record write per key, in order, then one save-all.
  std::vector<std::vector<int64_t>> batches;
  // Each batch's keys as they stand at that step of the rule (a later step of the same rule
  // does not reach the earlier batch's writes), beside `batches`.
  std::vector<std::vector<AnalogLevels>> written;
  // Adds a batch of `indices` with their levels as they are now.
  void write(const AnalogKeys& keys, std::vector<int64_t> indices);
  bool restyleSelected = false;  // the selected keys' captions show or drop the sensitivities
  bool rebuild = false;
};

// The key whose values the panels show: the live key when it is selected and has a record,
// else the first selected key when it has a record, else none (a first selected key without a
// record shows no key, though a later one has a record).
std::optional<int64_t> shownKey(const AnalogKeys& keys, std::optional<int64_t> liveKey);
// Whether the actuation point is set apart for the shown record (false without one).
bool actuationSeparate(const AnalogLevels* shown);

// Values of the rapid-trigger panel, in millimetres.
struct RapidTriggerValues {
  double top = 0;
  double bottom = 0;
  double press = 0;
  double release = 0;
};

// While a rapid-trigger control moves: changes the records, writes nothing.
Outcome rapidTriggerChange(AnalogKeys& keys, const AnalogLevels* shown, RapidTriggerValues values,
                           ChangeOptions options);
// When it is let go or a field commits: every selected key written, then save-all.
Outcome rapidTriggerChangeEnd(const AnalogKeys& keys);
// The actuation point a and release point r (mm); `end` writes and saves.
Outcome actuationChange(AnalogKeys& keys, double actuation, double release, bool end);
// The actuation switch; switching it off also switches rapid trigger on.
Outcome setApEnabled(AnalogKeys& keys, bool enabled, const AnalogLevels* shown);
// The rapid-trigger switch; switching it off while the actuation point is not apart first sets
// the actuation point apart.
Outcome setRtEnable(AnalogKeys& keys, bool enabled, const AnalogLevels* shown);
// The separate sensitivity switch: both ways start with equal press and release sensitivity.
Outcome setSeparate(AnalogKeys& keys, bool separate);

// A value typed into a field (Enter, or the focus leaving it): the change and its end at once,
// for every selected key whatever the shown key holds, written. A key whose values the panel
// shows (the actuation point; the rapid-trigger range and sensitivities) it leaves as they are
// is left out, as it is; an entry that changes no selected key writes nothing, not even the
// save-all.
Outcome actuationEntry(AnalogKeys& keys, double actuation, double release);
Outcome rapidTriggerEntry(AnalogKeys& keys, const AnalogLevels* shown, RapidTriggerValues values,
                          ChangeOptions options);

}  // namespace quillon::performance
