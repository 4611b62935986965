// The performance page without its window, for both frames: the loads (one at a
// time, behind the loading overlay), the drawn keys dressed with their analog
// values, the key selection and the shown key, the live travel of the selected
// keys (one read of every key per tick, a tick skipped while the previous read
// is outstanding), the handlers of the panels over the change rules, and the
// calibration of the selected keys.
//
// The page keeps its own copy of each key's analog record (one observable each,
// which the panels and the drawn keys' overlays follow). A rule's batch writes a
// copy of each of its keys' records through the device model and commits them
// together: saved once every write was taken, nothing saved after a refusal,
// whose text the page shows and whose keys it reads again. A record too short
// for the page's values is not written; the page says so.
#pragma once

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/future.h"
#include "device/app_context.h"
#include "device/device.h"
#include "device/state_data.h"
#include "logic/keymap/advanced_bindings.h"
#include "logic/pages/page_logic.h"
#include "logic/keys/keyboard_utility.h"
#include "logic/performance/calibration.h"
#include "logic/performance/change_rules.h"
#include "logic/performance/indicator.h"
#include "logic/performance/tick_schedule.h"

namespace quillon::performance {

// The caption colour of the live key, unless the page is given another.
inline constexpr keys::Argb kLiveKeyText{0xFFFF3E00};

struct PageOptions {
  ChangeOptions rules;
  IndicatorOptions indicator;
  CalibrationOptions calibration;
  std::chrono::microseconds tick{33333};
  // A live key that is taken out of the selection stays the live key (60%); else it is
  // live no more.
  bool keepDeselectedLiveKey = false;

  static PageOptions sixty();
  static PageOptions tkl();
};

// How the page works with its keyboard, as its frame tells it.
struct PageLoads {
  // The records of each load: read from the keyboard, or the model's parts as
  // loaded (with the lights a calibration run switches).
  model::Freshness reads = model::Freshness::asLoaded;
  // The page publishes its keyboard as the open one when it starts.
  bool publishKeyboard = false;
};

class PerformancePageLogic : public pages::PageLogic {
 public:
  static std::shared_ptr<PerformancePageLogic> create(std::shared_ptr<model::VeyraDevice> model,
                                                      PageOptions options, PageLoads loads,
                                                      keys::KeyboardUtilityModel utility,
                                                      keys::KeyboardKeyStyle keyStyle,
                                                      model::AppContext* context);
  ~PerformancePageLogic() override;

  // start (the base's) publishes the keyboard when the frame asks for it, then
  // loads at once and whenever the active profile is set. Disposal (the base's
  // dispose) stops the loads and the calibration at their next step and the poll
  // at once; no hook is called again.

  bool hasKeys() const { return _keys.has_value(); }
  bool loaded() const { return _loads > 0; }
  const keys::DrawnKeys& keys() const;
  const keys::AnalogValues& analog() const { return _analog; }
  const std::vector<std::shared_ptr<client::KeyInfo>>& keyInfos() const { return _keyInfos; }
  const AnalogKeys& levels() const { return _levels; }
  const PageOptions& options() const { return _options; }
  void setKeyStyle(const keys::KeyboardKeyStyle& style, const keys::KeyboardUtilityModel& utility);
  // The caption a key shows while selected once it is no longer the live key: by its
  // rapid-trigger mode (a key without a record counts as on). None: the caption its dressing
  // gives it.
  struct FormerLiveCaption {
    keys::Argb rapidOn;
    keys::Argb rapidOff;
  };
  void setFormerLiveCaption(std::optional<FormerLiveCaption> caption) { _formerLive = caption; }
  // The caption of the live key (its look's); the next dressing of the keys applies it.
  void setLiveCaption(keys::Argb caption) { _liveCaption = caption; }

  // The keyboard's selection, as key indices in the order it reports them.
  void setSelection(const std::vector<int64_t>& selected);
  const std::vector<int64_t>& selected() const { return _levels.selected; }
  std::optional<int64_t> shownKey() const;
  // The shown key's observable and levels; null without a shown key.
  std::shared_ptr<keys::AnalogState> shownRecord() const;
  const AnalogLevels* shownLevels() const;
  // The actuation point is set apart for the shown key.
  bool apEnabled() const { return actuationSeparate(shownLevels()); }
  // The separate flag of the first selected key.
  bool separate() const { return _levels.firstSeparate(); }
  IndicatorInputs indicator() const;

  // --- Live travel
  std::optional<int64_t> liveKey() const { return _liveKey; }
  // The travel in mm of the deepest-pressed selected key, at every accepted
  // sample.
  model::StateData<double> liveTravel{0.0};
  // Whether the keyboard's status reports the live key pressed, at the latest
  // sample.
  bool livePressed() const { return _livePressed; }
  // One tick: a read of every key's travel, unless a read is outstanding or no
  // key is selected.
  void tick();
  // One read of every key's travel now, applied when it answers (none while one is
  // outstanding); what a tick starts.
  client::Future<void> pollOnce();
  bool reading() const { return _reading; }
  // A sample of every key's travel in mm (the decoded read) with the key
  // status.
  void applyTravel(const std::vector<double>& travel, const std::map<uint8_t, bool>& status);
  // Reads of the poll so far (for tests and the benchmark).
  int64_t polls() const { return _polls; }
  // Holds the poll still (the gallery pictures an injected sample) or lets it run again.
  void setPolling(bool on) { _polling = on; }

  // --- The panels' handlers
  void rapidTriggerChange(RapidTriggerValues values);
  void rapidTriggerChangeEnd();
  void actuationChange(double actuation, double release, bool end);
  // A value typed into a field: every selected key takes it; only the keys it changes are
  // written, and nothing when it changes none.
  void actuationEntry(double actuation, double release);
  void rapidTriggerEntry(RapidTriggerValues values);
  void setApEnabled(bool enabled);
  void setRtEnable(bool enabled);
  void setSeparate(bool separate);
  // A row of the switch table; a row outside the table changes nothing.
  void switchTypeChange(int64_t row);
  // Calibrates the selected keys (a running calibration is cancelled first).
  client::Future<void> calibrate();
  void cancelCalibration();
  bool calibrating() const { return _calibration->running(); }
  const CalibrationRunner::Progress& calibrationProgress() const { return _calibration->progress(); }
  const std::shared_ptr<CalibrationRunner>& calibration() const { return _calibration; }

  // Writes issued by the handlers whose change has not answered yet (its save included).
  int pendingWrites() const { return _pendingWrites; }

  // The page's hooks beside the base's (showOverlay, onChanged: the page
  // rebuilds, onFailure: the text of the page's own place, empty to clear it).
  std::function<void()> onCalibration;  // the calibration's progress changed

 private:
  PerformancePageLogic(std::shared_ptr<model::VeyraDevice> model, PageOptions options, PageLoads loads,
                       keys::KeyboardUtilityModel utility, keys::KeyboardKeyStyle keyStyle,
                       model::AppContext* context);
  client::Future<void> loadPass() override;
  // The calibration's hooks, before the first load.
  void started_() override;
  void disposed_() override;
  client::Future<void> poll();
  struct Batch {
    std::vector<std::pair<int64_t, std::shared_ptr<client::AnalogKeyInfo2>>> writes;
  };
  // Stores the changed levels into the page's records, notifies them, and
  // issues the writes. A key whose record cannot hold the levels keeps its
  // record and levels as they were and is not written: `refusedText` names it.
  void apply(const Outcome& outcome);
  client::Future<void> writeBatches(std::vector<Batch> batches, std::string refusedText);
  client::Future<void> reread(int64_t index);
  // A record read with the measurement request as its maximum takes `known` (the maximum the
  // page held for the key) or 0 in its place.
  static void withoutRequest(client::AnalogKeyInfo2& record, std::optional<uint16_t> known);
  void setRecord(size_t index, std::shared_ptr<client::AnalogKeyInfo2> record);
  void dress(const std::vector<int64_t>& only);
  void styleLiveKey(std::optional<int64_t> previous);

  PageOptions _options;
  PageLoads _frame;
  keys::KeyboardUtilityModel _utility;
  keys::KeyboardKeyStyle _keyStyle;
  std::optional<keys::DrawnKeys> _keys;
  std::vector<std::shared_ptr<client::KeyInfo>> _keyInfos;
  keys::AnalogValues _analog;
  AnalogKeys _levels;
  keymap::BindingSlots _freeSlots;
  std::vector<keys::AdvancedKeyUse> _uses;
  std::optional<int64_t> _liveKey;
  std::optional<FormerLiveCaption> _formerLive;
  keys::Argb _liveCaption = kLiveKeyText;
  bool _livePressed = false;
  bool _hispeed = false;
  bool _micrometres = false;
  bool _reading = false;
  bool _polling = true;
  int64_t _polls = 0;
  int _loads = 0;
  int _pendingWrites = 0;
  TickSchedule _schedule;
  std::unique_ptr<QTimer> _timer;
  std::shared_ptr<CalibrationRunner> _calibration;
};

}  // namespace quillon::performance
