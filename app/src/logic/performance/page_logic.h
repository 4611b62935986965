// The performance page without its window, for both frames: the loads (one at a
// time, behind the loading overlay), the drawn keys dressed with their analog
// values, the key selection and the shown key, the live travel of the selected
// keys (one read of every key per tick, a tick skipped while the previous read
// is outstanding), the handlers of the panels over the change rules, and the
// calibration of the selected keys.
//
// The page keeps its own copy of each key's analog record (one observable each,
// which the panels and the drawn keys' overlays follow). Every write goes
// through the device model's write queue: a rule's batch writes its keys one
// after another and then saves, and only when every write of the batch was
// taken; a refused write is shown and its key read again.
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
#include "logic/pages/load_passes.h"
#include "logic/keys/keyboard_utility.h"
#include "logic/performance/calibration.h"
#include "logic/performance/change_rules.h"
#include "logic/performance/indicator.h"

namespace quillon::performance {

// The caption colour of the live key.
inline constexpr keys::Argb kLiveKeyText{0xFFFF3E00};

struct PageOptions {
  ChangeOptions rules;
  IndicatorOptions indicator;
  CalibrationOptions calibration;
  // The 60% page reads the keyboard's records at each load; the TKL page loads
  // the device model's parts, and the lights its calibration switches.
  bool readKeyboard = true;
  // The TKL page makes its keyboard the application's current one when it
  // opens.
  bool publishDevice = false;
  std::chrono::microseconds tick{33333};

  static PageOptions sixty();
  static PageOptions tkl();
};

class PageLogic : public std::enable_shared_from_this<PageLogic> {
 public:
  static std::shared_ptr<PageLogic> create(std::shared_ptr<model::VeyraDevice> model, PageOptions options,
                                           keys::KeyboardUtilityModel utility,
                                           keys::KeyboardKeyStyle keyStyle, model::AppContext* context);
  ~PageLogic();

  // Listens to the active profile (at once, and on every change): each value
  // loads again.
  void start(model::StateData<int64_t>& activeProfile);
  client::Future<void> load();
  // The page is gone: loads and calibration stop at their next step, the
  // overlay closes, the poll stops and no hook is called again.
  void dispose();

  bool hasKeys() const { return _keys.has_value(); }
  bool loaded() const { return _loads > 0; }
  bool loading() const { return _passes->running(); }
  const keys::DrawnKeys& keys() const;
  const keys::AnalogValues& analog() const { return _analog; }
  const std::vector<std::shared_ptr<client::KeyInfo>>& keyInfos() const { return _keyInfos; }
  const AnalogKeys& levels() const { return _levels; }
  const PageOptions& options() const { return _options; }
  void setKeyStyle(const keys::KeyboardKeyStyle& style, const keys::KeyboardUtilityModel& utility);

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

  // Writes issued by the handlers that have not answered yet.
  int pendingWrites() const { return _pendingWrites; }

  // The page's hooks.
  pages::LoadPasses::ShowOverlay showOverlay;
  std::function<void()> onChanged;  // the page rebuilds
  std::function<void(const std::string&)> onWriteFailed;
  std::function<void()> onCalibration;  // the calibration's progress changed

 private:
  PageLogic(std::shared_ptr<model::VeyraDevice> model, PageOptions options,
            keys::KeyboardUtilityModel utility, keys::KeyboardKeyStyle keyStyle, model::AppContext* context);
  client::Future<void> loadPass();
  client::Future<void> poll();
  struct Batch {
    std::vector<std::pair<int64_t, std::shared_ptr<client::AnalogKeyInfo2>>> writes;
  };
  // Stores the changed levels into the page's records, notifies them, and
  // issues the writes.
  void apply(const Outcome& outcome);
  client::Future<void> writeBatches(std::vector<Batch> batches);
  client::Future<void> reread(int64_t index);
  void setRecord(size_t index, std::shared_ptr<client::AnalogKeyInfo2> record);
  void dress(const std::vector<int64_t>& only);
  void styleLiveKey(std::optional<int64_t> previous);
  void changed();

  std::shared_ptr<model::VeyraDevice> _model;
  PageOptions _options;
  keys::KeyboardUtilityModel _utility;
  keys::KeyboardKeyStyle _keyStyle;
  model::AppContext* _context;
  std::shared_ptr<pages::LoadPasses> _passes = pages::LoadPasses::create();
  std::optional<keys::DrawnKeys> _keys;
  std::vector<std::shared_ptr<client::KeyInfo>> _keyInfos;
  keys::AnalogValues _analog;
  AnalogKeys _levels;
  keymap::BindingSlots _freeSlots;
  std::vector<keys::AdvancedKeyUse> _uses;
  std::optional<int64_t> _liveKey;
  bool _livePressed = false;
  bool _micrometres = false;
  bool _reading = false;
  bool _polling = true;
  int64_t _polls = 0;
  int _loads = 0;
  int _pendingWrites = 0;
  std::unique_ptr<QTimer> _timer;
  std::shared_ptr<CalibrationRunner> _calibration;
  std::optional<model::Subscription<int64_t>> _profile;
  bool _disposed = false;
};

}  // namespace quillon::performance
