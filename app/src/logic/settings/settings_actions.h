// What the settings tabs do with the keyboard, over its device model: the
// keyboard tab's and the gamepad tab's records with their writes and commits, the
// polling-rate change with its restart, and the settings page's tab selection
// that the frame's bell reaches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/future.h"
#include "device/device.h"
#include "device/state_data.h"
#include "logic/pages/page_logic.h"
#include "logic/settings/settings_rules.h"

namespace quillon::settings {

// The tab selection of the open settings page. The page that is open publishes
// its controller (active) and withdraws it when it closes; the frame's bell
// asks it for the firmware tab.
class SettingsTabController {
 public:
  explicit SettingsTabController(int count) : count_(count) {}
  ~SettingsTabController();
  SettingsTabController(const SettingsTabController&) = delete;
  SettingsTabController& operator=(const SettingsTabController&) = delete;

  int count() const { return count_; }
  int current() const { return index.value().value_or(0); }
  // Selects tab i (a click on its label, the bell); a tab out of range or the
  // current one changes nothing.
  void animateTo(int i);

  // Notified with the new index on every change.
  model::StateData<int> index{0};

  static SettingsTabController* active();
  static void publish(SettingsTabController* controller);
  // Withdraws `controller` when it is the published one.
  static void withdraw(const SettingsTabController* controller);

 private:
  int count_;
};

// The gamepad tab's view of the configuration record.
struct GamepadState {
  GamepadType type = GamepadType::xbox;
  GamepadOptions options;
  bool hasRecord = false;
  std::vector<StoredPoint> points;
};
// The state of a configuration record (the start values without one).
GamepadState gamepadStateOf(const std::shared_ptr<client::GamePadCfg>& record);
// A copy of `base` with the state's type, options (bits 3 to 7 of the option byte kept) and,
// when the state has any, curve.
std::shared_ptr<client::GamePadCfg> gamepadRecordOf(const GamepadState& state,
                                                    const std::shared_ptr<client::GamePadCfg>& base);

// The option record as the keyboard tab shows it, when it shows the lighting times: a time of
// 0 minutes becomes 1 and one above 60 becomes 60, each with its power-saving bit kept. What
// the tab shows is what its next write sends.
std::shared_ptr<client::OptionalBytes> shownOptions(std::shared_ptr<client::OptionalBytes> record,
                                                    bool timesShown);

// The keyboard tab's work: the option record read by the page's freshness, the tab's own copy
// of it that every change edits, and each change written and committed; a refusal or an
// error is told as the failure text and the tab shows the keyboard's record again.
class KeyboardTabLogic : public pages::PageLogic {
 public:
  // `timesShown`: the tab shows the lighting times (see shownOptions).
  static std::shared_ptr<KeyboardTabLogic> create(std::shared_ptr<model::VeyraDevice> model,
                                                  model::Freshness freshness, bool timesShown);

  bool loaded() const { return _shown.record() != nullptr; }
  // The tab's record.
  const model::OptionsEdit& shown() const { return _shown; }

  // The multisampling bar moved (the whole part of `value`); written when the drag ends.
  void dragMultisampling(double value, bool end);
  // A time slider moved; the other time follows where the rules say; written when the drag
  // ends.
  void dragTime(bool dimming, double value, bool end);
  void setPowerSaving(bool on);
  // The polling-rate code written and committed: answers the failure text (empty when the
  // keyboard took and saved it).
  client::Future<std::string> chooseRate(uint8_t code);
  // The calibration of every switch started; a keyboard that did not take it is told.
  void calibrate();

  // A load brought the keyboard's record (the tab builds itself).
  std::function<void()> onLoaded;

 protected:
  using PageLogic::PageLogic;
  client::Future<void> loadPass() override;
  void disposed_() override { onLoaded = nullptr; }

 private:
  // Writes a copy of the tab's record and commits it; `refusal` is the text of a value the
  // change could not take (told when the write went through).
  client::Future<std::string> write(std::string refusal = {});
  bool _timesShown = true;
  // The record as the keyboard holds it: as read, then each echo.
  std::shared_ptr<client::OptionalBytes> _keyboard;
  model::OptionsEdit _shown{nullptr};
  int _writing = 0;
};

// The gamepad tab's work: the configuration of the active profile (read again whenever the
// profile is set), the tab's state of it, and each change written from a copy and committed;
// after a refusal the state is the keyboard's again.
class GamepadTabLogic : public pages::PageLogic {
 public:
  // `bytesInHex`: the console's lines show the configuration's bytes in hexadecimal.
  static std::shared_ptr<GamepadTabLogic> create(std::shared_ptr<model::VeyraDevice> model,
                                                 model::Freshness freshness,
                                                 bool bytesInHex = false);

  const GamepadState& state() const { return _state; }
  bool loaded() const { return _loads > 0 && !loading(); }

  // The user's changes: the state changes (and the tab redraws); with a record, the change is
  // written and committed.
  void setType(GamepadType type);
  void setOption(size_t i, bool on);
  void setCurve(std::vector<StoredPoint> points);

  // A load ended (the tab builds itself from the state).
  std::function<void()> onLoaded;
  // A refused change: the state is the keyboard's again, the curve included.
  std::function<void()> onReverted;

 protected:
  using PageLogic::PageLogic;
  client::Future<void> loadPass() override;
  void disposed_() override {
    onLoaded = nullptr;
    onReverted = nullptr;
  }

 private:
  client::Future<void> save();
  std::shared_ptr<client::GamePadCfg> _keyboard;
  GamepadState _state;
  int _loads = 0;
  bool _bytesInHex = false;
};

// A polling-rate change: its commit (KeyboardTabLogic::chooseRate); the restart the user then
// accepts is sent only after the write and save-all completed, and only when the keyboard
// took the write.
class PollingRateChange {
 public:
  PollingRateChange(std::shared_ptr<model::VeyraDevice> model, client::Future<std::string> committed);
  // Answers the failure text (empty: the restart was sent). `restarting` runs just before the
  // restart is sent (the window says so while it still shows the keyboard). Once only.
  client::Future<std::string> restart(std::function<void()> restarting = {});
  // The user declined: the commit runs to its end unobserved.
  void cancel();

 private:
  std::shared_ptr<model::VeyraDevice> model_;
  std::optional<client::Future<std::string>> committed_;
};

}  // namespace quillon::settings
