// The calibration of the selected keys, one key after another: a copy of the
// key's record with the maximum 65535 asks the keyboard to measure the key (it
// blinks the key's light until the key is pressed fully), a request the device
// model does not keep as the key's record; the runner then reads
// the key's record until the keyboard reports a new maximum. The models'
// differences are options: the TKL switches its backlight off and sets its
// light bar's brightness for the run, and orders the keys by their top edge.
//
// Each key is given `attempts` polls (6000, 10 ms apart: at least a minute, as
// long as the keyboard takes to answer them). A key that is not measured
// (cancel, the page closed, the keyboard gone, no answer in its polls) gets its
// record as it was before the run written back, so the keyboard does not keep
// measuring it. The lights of a run are written without save-all (the keyboard
// never stores them) nor kept by the model, and are restored on every path from
// the model's own records. All writes go through the device model's write
// queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/future.h"
#include "core_lib_generated.h"
#include "device/device.h"

namespace quillon::performance {

struct CalibrationOptions {
  // The backlight off and every light-bar zone at `ambientBrightness` during
  // the run (TKL).
  bool lightsOff = false;
  uint8_t ambientBrightness = 192;
  // Keys in reading order by their top edge (site y less half the height; TKL),
  // else by their site y; then by site x.
  bool orderByTopEdge = false;
  int attempts = 6000;
  std::chrono::milliseconds interval{10};

  static CalibrationOptions sixty() { return {}; }
  static CalibrationOptions tkl() {
    CalibrationOptions o;
    o.lightsOff = true;
    o.orderByTopEdge = true;
    return o;
  }
};

// The selected keys to calibrate: those whose key record is valid, in reading
// order (missing values count as 0; a key beyond the records is skipped).
std::vector<int64_t> calibrationOrder(const std::vector<int64_t>& selected,
                                      const std::vector<std::shared_ptr<client::KeyInfo>>& keyInfos,
                                      const CalibrationOptions& options);

struct CalibrationKey {
  int64_t index = 0;
  // The page's record of the key as it is before the run.
  std::shared_ptr<client::AnalogKeyInfo2> original;
};

class CalibrationRunner : public std::enable_shared_from_this<CalibrationRunner> {
 public:
  struct Progress {
    size_t done = 0;  // keys finished (measured or not)
    size_t total = 0;
    std::optional<int64_t> current;  // the key being measured; none once the run ended
  };
  enum class KeyEnd { measured, timedOut, refused, stopped };

  static std::shared_ptr<CalibrationRunner> create(std::shared_ptr<model::VeyraDevice> model,
                                                   CalibrationOptions options);

  // A new run over `keys`; a run under way is cancelled first and ends (its
  // lights restored) before the new one starts. Completes when the new run has
  // ended.
  client::Future<void> start(std::vector<CalibrationKey> keys);
  // The running run ends at its next poll.
  void cancel();
  // The page is gone: the running run ends at its next poll; no callback is
  // called again.
  void close();
  bool running() const { return static_cast<bool>(_running); }
  const Progress& progress() const { return _progress; }

  // A key's new record, read from the keyboard.
  std::function<void(int64_t index, std::shared_ptr<client::AnalogKeyInfo2> measured)> onMeasured;
  // A key that ended unmeasured, and why.
  std::function<void(int64_t index, KeyEnd end)> onUnmeasured;
  std::function<void(const Progress&)> onProgress;

  // The clock (for the console line of a key given up) and the pause between
  // polls (tests give their own).
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<client::Future<void>(std::chrono::milliseconds)> pause;

 private:
  CalibrationRunner(std::shared_ptr<model::VeyraDevice> model, CalibrationOptions options);
  client::Future<void> run(std::vector<CalibrationKey> keys);
  client::Future<void> runKeys(std::vector<CalibrationKey> keys);
  client::Future<KeyEnd> measure(int64_t index);
  client::Future<void> lightsForRun();
  client::Future<void> restoreLights();
  bool stopRequested() const { return _cancel || _closed; }
  void report();

  std::shared_ptr<model::VeyraDevice> _model;
  CalibrationOptions _options;
  std::shared_ptr<model::SharedLoad> _running;
  Progress _progress;
  std::shared_ptr<client::AnalogKeyInfo2> _measured;
  bool _lightsChanged = false;
  bool _cancel = false;
  bool _closed = false;
};

}  // namespace quillon::performance
