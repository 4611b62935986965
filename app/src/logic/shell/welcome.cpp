#include "logic/shell/welcome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <exception>
#include <utility>

#include "bridge/diagnostics.h"
#include "device/shown_name.h"

namespace quillon::shell {

using client::Future;

FrameChoice chooseFrame(int64_t pid, int64_t modelCode) {
  if (pid == kSixtyPid) {
    if (modelCode == 7 || modelCode == 8 || modelCode == 9) return {FrameKind::tkl, TklLook::tkl};
    return {FrameKind::sixty, TklLook::tkl};
  }
  if (pid == kTavrinPid) return {FrameKind::tkl, TklLook::tavrin};
  return {FrameKind::tkl, TklLook::tkl};
}

bool isBootloaderMode(const std::function<bool(uint8_t)>& hasReportId) {
  if (hasReportId(0x21)) return false;
  if (hasReportId(0x22)) return false;
  return hasReportId(0x02);
}

bool isBootloader(const client::DeviceId& device) {
  return isBootloaderMode([&device](uint8_t id) { return model::declaresReport(device, id); });
}

std::string deviceRowLabel(const std::optional<std::string>& productName) {
  if (!productName || productName->empty()) return "Bootloader";
  // The keyboard's own product string, as shown.
  return model::shownName(*productName);
}

void applyFirmwareInfo(const QByteArray& json, model::AppContext& context) {
  const QByteArray text = json.trimmed().isEmpty() ? QByteArray("{}") : json;
  QJsonParseError error{};
  const auto document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    client::printLine("Can't read the firmware information: " + error.errorString().toStdString());
    return;
  }
  const auto url = document.object().value(QLatin1String("firmware_url"));
  if (url.isString() && !url.toString().isEmpty()) {
    context.firmwareBaseUrl = url.toString().toStdString();
  }
}

WelcomeRouter::WelcomeRouter(DeviceList& list, Sink sink, model::AppContext& context,
                             BootloaderProbe probe)
    : list_(list), sink_(std::move(sink)), context_(context), probe_(std::move(probe)) {}

WelcomeRouter::~WelcomeRouter() {
  for (const auto& [id, listener] : registered_) {
    list_.removeDeviceConnectionListener(id, listener);
  }
}

void WelcomeRouter::watch(const client::DeviceId& device) {
  // Once per keyboard (the list drops it after the unplug report).
  if (registered_.contains(device)) return;
  const auto id = list_.addDeviceConnectionListener(
      device, [this](const client::DeviceId& d, bool connected) { onConnection(d, connected); });
  registered_.emplace(device, id);
}

Future<void> WelcomeRouter::connectDevice(client::DeviceId device) {
  // 1. Unplug handling.
  watch(device);
  // 2. Bootloader mode: the firmware update page finds the keyboard itself; until it has,
  // the page is this keyboard's.
  if (probe_(device)) {
    if (openFirmwarePage(false)) owner_ = device;
    co_return;
  }
  // 3. The model of the keyboard and its device information.
  auto model = model::openKeyboard(device);
  int64_t modelCode = 0;
  try {
    std::vector<model::VeyraDeviceApis> parts = {model::VeyraDeviceApis::deviceInfo};
    // The page gone meanwhile: nothing opens, the model stays cached.
    const model::ReadyAnswer ready = co_await model::awaitIn(this, model->getReady(std::move(parts)));
    if (ready) modelCode = model->modelCode();
  } catch (const std::exception& e) {
    client::printLine(std::string("No device information: ") + e.what());
  }
  const FrameChoice choice = chooseFrame(model->pid(), modelCode);
  owner_ = device;
  const Kind kind{model->pid(), model->productName()};
  kinds_[device] = kind;
  auto& work = work_[device];
  if (!work) work = workOfReturning(device, kind);
  if (!work) work = std::make_shared<PageWork>();
  sink_(OpenFrame{choice, device, model, work});
}

std::shared_ptr<PageWork> WelcomeRouter::workOfReturning(const client::DeviceId& device, const Kind& kind) {
  const auto back = std::find_if(returning_.begin(), returning_.end(), [&](const Returning& r) {
    const bool wasThere = std::find(r.presentWhenLeft.begin(), r.presentWhenLeft.end(), device) !=
                          r.presentWhenLeft.end();
    return !wasThere && r.kind == kind;
  });
  if (back == returning_.end()) return nullptr;
  auto work = std::move(back->work);
  returning_.erase(back);
  return work;
}

std::vector<macros::MacroRef> WelcomeRouter::unsavedMacros() const {
  std::vector<macros::MacroRef> out;
  const auto add = [&out](const std::shared_ptr<PageWork>& work) {
    if (!work) return;
    for (auto& macro : work->unsaved()) out.push_back(std::move(macro));
  };
  for (const auto& [device, work] : work_) add(work);
  for (const auto& r : returning_) add(r.work);
  return out;
}

void WelcomeRouter::framePopped(const client::DeviceId& device) {
  if (owner_ == device) owner_.reset();
  model::VeyraDevice::close(device);
}

void WelcomeRouter::updatingKeyboard(const std::optional<client::DeviceId>& device) {
  if (!firmwarePageOpen_) return;
  owner_ = device;
  if (device) watch(*device);
}

void WelcomeRouter::updateFlashing(bool flashing) {
  if (firmwarePageOpen_) flashing_ = flashing;
}

void WelcomeRouter::firmwarePagePopped() {
  firmwarePageOpen_ = false;
  flashing_ = false;
  owner_.reset();
  // Only the page that an update's unplug opened ends the update; the page of a keyboard
  // found in bootloader mode leaves the flag alone.
  if (std::exchange(pageEndsUpdate_, false)) context_.bootloaderPending = false;
}

void WelcomeRouter::onConnection(const client::DeviceId& device, bool connected) {
  if (connected) return;
  // The list forgets the keyboard's listeners after this report; a later connect registers anew.
  registered_.erase(device);
  // What was under way on its pages goes with it (a keyboard plugged in again reads anew),
  // unless the application restarted it: then it is kept for the keyboard when it is back.
  if (const auto kept = work_.find(device); kept != work_.end()) {
    const auto kind = kinds_.find(device);
    if (kept->second && kind != kinds_.end() && model::VeyraDevice::restartAsked(device)) {
      returning_.push_back({kind->second, list_.list(), kept->second});
    }
    work_.erase(kept);
  }
  kinds_.erase(device);
  // Another keyboard's page (or none) is open: an update under way there goes on.
  if (owner_ != device) return;
  owner_.reset();
  // Read before the pages close: closing them reports their pops. A frame's keyboard sent
  // into its bootloader leads to the update page; the update page's own keyboard does not.
  const bool updating = context_.bootloaderPending && !firmwarePageOpen_;
  // The update's own page closes: the update is over.
  if (firmwarePageOpen_ && pageEndsUpdate_) context_.bootloaderPending = false;
  const bool cutOff = firmwarePageOpen_ && std::exchange(flashing_, false);
  sink_(ClosePagesAbove{});
  firmwarePageOpen_ = false;
  pageEndsUpdate_ = false;
  if (cutOff) sink_(UpdateCutOff{});
  if (updating) openFirmwarePage(true);
}

bool WelcomeRouter::openFirmwarePage(bool endsUpdate) {
  if (firmwarePageOpen_) return false;
  firmwarePageOpen_ = true;
  pageEndsUpdate_ = endsUpdate;
  sink_(OpenFirmwarePage{endsUpdate});
  return true;
}

}  // namespace quillon::shell
