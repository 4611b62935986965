#include "logic/settings/settings_actions.h"

#include "device/continuation.h"

namespace quillon::settings {

namespace {
SettingsTabController* g_active = nullptr;
}  // namespace

SettingsTabController::~SettingsTabController() { withdraw(this); }

void SettingsTabController::animateTo(int i) {
  if (i < 0 || i >= count_ || i == current()) return;
  index.set(i);
}

SettingsTabController* SettingsTabController::active() { return g_active; }
void SettingsTabController::publish(SettingsTabController* controller) { g_active = controller; }
void SettingsTabController::withdraw(const SettingsTabController* controller) {
  if (g_active == controller) g_active = nullptr;
}

GamepadState gamepadStateOf(const model::VeyraDevice& model) {
  GamepadState s;
  const auto& record = model.gamePad.gamePadCfg;
  if (!record) return s;
  s.hasRecord = true;
  s.type = gamepadTypeOf(record->type());
  s.options = gamepadOptionsOf(record->option());
  s.points = record->points().value_or(std::vector<StoredPoint>{});
  return s;
}

client::Future<std::string> saveGamepad(std::shared_ptr<model::VeyraDevice> model,
                                        GamepadState state) {
  const auto record = model->gamePad.gamePadCfg;
  if (!record) co_return std::string("No gamepad configuration");
  record->type(gamepadTypeCode(state.type));
  record->option(encodeGamepadOptions(state.options, record->option().value_or(0)));
  if (!state.points.empty()) record->points(state.points);
  auto written = model->gamePad.transfer();
  auto saved = model->saveAll();
  const auto answer = co_await written;
  co_await saved;
  co_return answer.failure;
}

client::Future<std::string> commitOptions(std::shared_ptr<model::VeyraDevice> model) {
  auto written = model->deviceOptions.transfer();
  auto saved = model->saveAll();
  const auto answer = co_await written;
  const bool stored = co_await saved;
  if (!answer.taken()) co_return answer.failure;
  co_return stored ? std::string() : std::string("The keyboard did not save the options");
}

PollingRateChange::PollingRateChange(std::shared_ptr<model::VeyraDevice> model, uint8_t code)
    : model_(std::move(model)) {
  model_->deviceOptions.setUsbSpeed(model::usbSpeedOf(code));
  committed_ = commitOptions(model_);
}

namespace {

client::Future<std::string> restartAfter(std::shared_ptr<model::VeyraDevice> model,
                                         client::Future<std::string> committed) {
  const std::string failure = co_await committed;
  if (!failure.empty()) co_return failure;
  model::detach(model->reboot(), "restart");
  co_return std::string();
}

}  // namespace

client::Future<std::string> PollingRateChange::restart() {
  if (!committed_) return client::Future<std::string>::ready(std::string("Already answered"));
  auto committed = std::move(*committed_);
  committed_.reset();
  return restartAfter(model_, std::move(committed));
}

void PollingRateChange::cancel() {
  if (committed_) model::detach(*committed_, "polling rate");
  committed_.reset();
}

}  // namespace quillon::settings
