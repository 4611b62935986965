// The calibration of the selected keys, one key after another: the page's record
// of the key as it stands at the key's turn, with the maximum 65535, asks the
// keyboard to measure the key (it blinks the key's light until the key is pressed
// fully), a request the device model does not keep as the key's record; the
// runner then reads the key's record until the keyboard reports a new maximum.
// The models' differences are options: the TKL switches its backlight off and
// sets its light bar's brightness for the run, and orders the keys by their top
// edge.
//
// The page stays usable during a run: what the user changes goes with the
// records the run writes (they are the page's records as they stand then), and
// a measured key takes only what the keyboard measured. A write of the key being
// measured ends its measurement on the keyboard; the run asks again after it.
//
// Each key is given `attempts` polls (6000, 10 ms apart: at least a minute, as
// long as the keyboard takes to answer them). A key that is not measured
// (cancel, the page closed, the keyboard gone, no answer in its polls) gets the
// page's record of it written back, so the keyboard does not keep measuring it;
// a write of the run the keyboard refuses is told to the page. The lights of a
// run are written without save-all (the keyboard never stores them) nor kept by
// the model, which holds the lights as they were while the run has them
// dimmed; they are restored on every path as they were saved before the run
// dimmed them. All writes go through the device model's write queue.
//
// A run belongs to the profile it started in (the page's records are that
// profile's). While it runs it holds the open keyboard's profile (a
// model::ProfileHold, from its start until the key being measured and the
// lights are back), so the frames' profile controls take no press. A switch
// made on the keyboard itself cannot be refused: when the profile the page
// follows is set to another one, or the keyboard names another profile before a
// write of the run or before a measurement is taken, the run ends at once and
// writes nothing more of its profile (no key record, no LED effect: those would
// land in the other profile). The light bar, which is the keyboard's and no
// profile's, still gets its brightness back, and the model's LED effect follows
// the keyboard's again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/future.h"
#include "core_lib_generated.h"
#include "device/app_context.h"
#include "device/device.h"
#include "device/state_data.h"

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

class CalibrationRunner : public std::enable_shared_from_this<CalibrationRunner> {
 public:
  struct Progress {
    size_t done = 0;  // keys finished (measured or not)
    size_t total = 0;
    std::optional<int64_t> current;  // the key being measured; none once the run ended
  };
  // stopped: cancelled or the page closed; otherProfile: the keyboard went to another profile.
  enum class KeyEnd { measured, timedOut, refused, stopped, otherProfile };

  // `context`: where a run holds the keyboard's profile (none: no hold is taken).
  static std::shared_ptr<CalibrationRunner> create(std::shared_ptr<model::VeyraDevice> model,
                                                   CalibrationOptions options,
                                                   model::AppContext* context = nullptr);

  // The profile the page follows: the next run belongs to its value then, and ends when it is
  // set to another one. None: a run belongs to the profile the keyboard names at its start.
  // The value must outlive the runs that follow it.
  void follow(model::StateData<int64_t>* profile) { _profile = profile; }

  // A new run over the keys `keys` (indices, in the order they are measured); a
  // run under way is cancelled first and ends (its lights restored) before the
  // new one starts. Completes when the new run has ended.
  client::Future<void> start(std::vector<int64_t> keys);
  // The running run ends at its next poll.
  void cancel();
  // The page is gone: the running run ends at its next poll; no callback is
  // called again.
  void close();
  // The page wrote key `index` (a change of the user's): a key being measured is
  // asked to measure again after that write, which ended its measurement.
  void written(int64_t index);
  bool running() const { return static_cast<bool>(_running); }
  const Progress& progress() const { return _progress; }
  // The last run (or the one running) ended because the keyboard went to another profile.
  bool leftForOtherProfile() const { return _otherProfile; }

  // The page's record of key `index` as it stands now (the caller's own copy),
  // or null when it has none: what a measurement request and a write-back start
  // from.
  std::function<std::shared_ptr<client::AnalogKeyInfo2>(int64_t index)> recordOf;
  // A key's measurement: its record as the keyboard read it back.
  std::function<void(int64_t index, std::shared_ptr<client::AnalogKeyInfo2> measured)> onMeasured;
  // A key that ended unmeasured, and why.
  std::function<void(int64_t index, KeyEnd end)> onUnmeasured;
  std::function<void(const Progress&)> onProgress;
  // A write of the run that the keyboard did not take, as the model tells it: a
  // key's measurement request, its measured record or its record written back
  // (the key may be left measuring), or the lights put back.
  std::function<void(const std::string& failure)> onFailure;

  // The clock (for the console line of a key given up) and the pause between
  // polls (tests give their own).
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<client::Future<void>(std::chrono::milliseconds)> pause;

 private:
  CalibrationRunner(std::shared_ptr<model::VeyraDevice> model, CalibrationOptions options,
                    model::AppContext* context);
  client::Future<void> run(std::vector<int64_t> keys);
  client::Future<void> runKeys(std::vector<int64_t> keys);
  client::Future<KeyEnd> measure(int64_t index);
  // Writes the key's measurement request; false (with the failure told) when it
  // could not be made or the keyboard did not take it.
  client::Future<bool> ask(int64_t index);
  // The page's record of the key now; once the page is gone, the one it left.
  std::shared_ptr<client::AnalogKeyInfo2> recordNow(int64_t index) const;
  void fail(const std::string& failure);
  // Whether the keyboard is still on the run's profile, asked of the keyboard itself (a record
  // that cannot be read counts as yes: the write after it fails on its own). No: the run ends.
  client::Future<bool> onRunProfile();
  // The keyboard is on `profile`, not on the run's: the run ends at once.
  void leftFor(int64_t profile);
  client::Future<void> lightsForRun();
  client::Future<void> restoreLights();
  bool stopRequested() const { return _cancel || _closed || _otherProfile; }
  void report();

  std::shared_ptr<model::VeyraDevice> _model;
  CalibrationOptions _options;
  model::AppContext* _context;
  model::StateData<int64_t>* _profile = nullptr;
  // The run's profile, and the listener that ends the run when the followed profile changes.
  std::optional<int64_t> _runProfile;
  model::Subscription<int64_t> _following;
  bool _otherProfile = false;
  std::shared_ptr<model::SharedLoad> _running;
  Progress _progress;
  std::shared_ptr<client::AnalogKeyInfo2> _measured;
  // The key whose measurement request is out, and whether the page wrote it
  // since (the request goes out again before the next read).
  std::optional<int64_t> _measuring;
  bool _rewritten = false;
  // The page's record of the key being measured as the page left it.
  std::shared_ptr<client::AnalogKeyInfo2> _left;
  // The lights as they were before the run dimmed them.
  std::shared_ptr<client::LedEffect> _savedEffect;
  std::vector<std::pair<int64_t, std::shared_ptr<client::AmbientLed>>> _savedZones;
  bool _lightsChanged = false;
  bool _cancel = false;
  bool _closed = false;
};

// What the calibrate button shows of a run: the key it is measuring counted among the run's
// keys (number 2 of total 3: "2/3") and the share of them finished; none while no key is
// being measured (no run, or a run ending).
struct CalibrationStep {
  size_t number = 0;
  size_t total = 0;
  double finished = 0;
  bool operator==(const CalibrationStep&) const = default;
};
std::optional<CalibrationStep> calibrationStep(const CalibrationRunner::Progress& progress, bool running);

}  // namespace quillon::performance
