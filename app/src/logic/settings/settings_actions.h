// What the settings tabs do with the keyboard, over its device model: the
// gamepad record's load and save, the option record's write and save-all, the
// polling-rate change with its restart, and the settings page's tab selection
// that the frame's bell reaches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/future.h"
#include "device/device.h"
#include "device/state_data.h"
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
// The state of the model's loaded record (the start values without one).
GamepadState gamepadStateOf(const model::VeyraDevice& model);
// Writes the type and options into the model's record (bits 3 to 7 of the
// option byte kept) and, when given, the curve; then the record's write and
// save-all, in this order through the write queue. Save-all goes whatever the
// write answered. Answers the write's failure text (empty when taken); nothing
// is written without a record ("No gamepad configuration").
client::Future<std::string> saveGamepad(std::shared_ptr<model::VeyraDevice> model,
                                        GamepadState state);

// The option record's write, then save-all: both started now, in this order.
// Answers the write's failure text, or empty when the write was taken and the
// save done.
client::Future<std::string> commitOptions(std::shared_ptr<model::VeyraDevice> model);

// A polling-rate change: the code set in the model and committed at once; the
// restart the user then accepts is sent only after the write and save-all
// completed, and only when the keyboard took the write.
class PollingRateChange {
 public:
  PollingRateChange(std::shared_ptr<model::VeyraDevice> model, uint8_t code);
  // Answers the failure text (empty: the restart was sent). Once only.
  client::Future<std::string> restart();
  // The user declined: the commit runs to its end unobserved.
  void cancel();

 private:
  std::shared_ptr<model::VeyraDevice> model_;
  std::optional<client::Future<std::string>> committed_;
};

}  // namespace quillon::settings
