/*
 * Drives one keyboard's frame from opening to closing, as coroutines on the event loop. open()
 * reads the device information, then the system information, and publishes both into the shared
 * AppContext; only once the profile count is known does it start the timer behind pollOnce(). The
 * poll and switchProfile() check indexes against that count and report through the context's
 * active profile, which restoreBackup() sets again to make the pages read anew. The firmware check
 * and the desktop size come last, and a failed read there is printed and leaves the phase at
 * shown.
 */
#include "logic/shell/sixty_frame.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "bridge/diagnostics.h"
#include "logic/firmware/firmware_version_checker.h"
#include "logic/keys/key_data.h"

namespace quillon::shell {

using client::Future;

// --- Helpers ---

SixtyFrameHooks SixtyFrameHooks::standard() {
  SixtyFrameHooks hooks;
  hooks.screensRect = [] { return client::utility::getScreensRect(); };
  hooks.applyKeyLayout = [](int64_t modelCode) { keys::setKeyNameByLauyout(modelCode); };
  return hooks;
}

bool firmwareIsNewer(std::optional<int64_t> current, std::optional<int64_t> latest) {
  return firmware::isNewerFirmware(current, latest);
}

// Edges left of or above the origin are negative and go, negated, into fields of their own:
// {-1920, 2560, -200, 1440} gives widthNegative 1920, width 2560, heightNegative 200, height 1440.
// A left edge of 100 becomes -100 and is clamped to 0. Fewer than four values give no fields.
std::optional<DesktopFields> desktopFields(const std::vector<int32_t>& rect) {
  if (rect.size() < 4) return std::nullopt;
  // Clamped while still 64 bits wide, before the narrowing: 70000 becomes 65535, where a bare cast
  // would wrap it to 4464.
  const auto clamp16 = [](int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF));
  };
  DesktopFields f;
  // Widened before the minus sign, because negating the smallest int32_t overflows in 32 bits.
  f.widthNegative = clamp16(-static_cast<int64_t>(rect[0]));
  f.width = clamp16(rect[1]);
  f.heightNegative = clamp16(-static_cast<int64_t>(rect[2]));
  f.height = clamp16(rect[3]);
  return f;
}

// --- Frame ---

SixtyFrame::SixtyFrame(std::shared_ptr<model::VeyraDevice> model, SixtyFrameHooks hooks,
                       model::AppContext& context)
    : model_(std::move(model)), hooks_(std::move(hooks)), context_(context) {}

SixtyFrame::~SixtyFrame() {
  // The timer goes first, as its callback uses this frame. The context is only referenced and
  // lives on, so what this keyboard left there has to be cleared by hand.
  poll_.reset();
  context_.currentModelCode.reset();
  context_.hasNewFirmware.set(false);
}

Future<void> SixtyFrame::open() {
  // This copy belongs to the coroutine, so the device object stays alive through the waits below.
  const auto device = model_;
  // 1. Macro recording starts without the mouse.
  context_.recordMousePosition = false;
  context_.recordMouseOnlyPressed = false;

  // 2, 3. Identity: model code, API list, key captions.
  std::optional<int64_t> modelCode;
  std::optional<int64_t> version;
  std::vector<int64_t> apis;
  // A failure here does not end the opening: what was read before it is kept and the rest stays
  // empty.
  try {
    auto info = co_await model::awaitIn(this, device->freshDeviceInfo());
    if (info) {
      if (auto code = info->modelCode()) modelCode = *code;
      if (auto ver = info->ver()) version = *ver;
      if (auto list = info->apiList()) apis.assign(list->begin(), list->end());
    }
  } catch (const std::exception& e) {
    client::printLine(std::string("No device information: ") + e.what());
  }
  // Assigned even when empty, so that no model code or API list of an earlier keyboard stays
  // behind for menuItems().
  context_.currentModelCode = modelCode;
  context_.supportedApis = apis;
  if (modelCode && hooks_.applyKeyLayout) hooks_.applyKeyLayout(*modelCode);

  // 4, 5. Profiles. A record too short to tell them counts as none.
  std::shared_ptr<client::SystemInfo> system;
  std::optional<int64_t> range;
  int64_t selection = 0;
  try {
    system = co_await model::awaitIn(this, device->freshSystemInfo());
    if (system) {
      range = system->cfgRange();
      // A missing selection counts as profile 0, while a missing range ends the opening below.
      selection = system->cfgSelection().value_or(0);
    }
  } catch (const std::exception& e) {
    client::printLine(std::string("No system information: ") + e.what());
    // The range may already be filled when reading the selection throws; without this reset the
    // test below would accept half a record.
    range.reset();
  }
  if (!system || !range) {
    // Stored before the phase changes, so a listener woken by `failed` finds the text in error().
    // The return also leaves the poll unstarted.
    error_ = kNoSystemInfo;
    client::printLine(std::string("Device Error: ") + kNoSystemInfo);
    phase.set(Phase::failed);
    co_return;
  }
  // Stored before the two set() calls, so their listeners already see the real count. With the
  // initial 1, pollOnce() and switchProfile() would refuse each index above 0.
  profileCount_ = *range;
  profile().set(selection);
  phase.set(Phase::shown);

  // 6. The status poll.
  poll_ = std::make_unique<QTimer>();
  poll_->setInterval(hooks_.pollInterval);
  // The callback holds a bare `this`; that works because the frame owns the timer and destroys it
  // along with itself.
  QObject::connect(poll_.get(), &QTimer::timeout, [this] { pollOnce(); });
  poll_->start();

  // 7, 8. Firmware check and the desktop's size.
  co_await model::awaitIn(this, checkFirmware(version, modelCode.value_or(0)));
  // Starts only when the firmware check has ended, with or without a result, so a slow check
  // delays the size.
  co_await sendDesktop();
}

// A model code of 0 means that open() got none. When both versions are known the flag is set
// either way, so an earlier true can go back to false.
Future<void> SixtyFrame::checkFirmware(std::optional<int64_t> current, int64_t modelCode) {
  if (!hooks_.latestVersion) co_return;
  std::optional<int64_t> latest;
  try {
    latest = co_await model::awaitIn(this, hooks_.latestVersion(model_, modelCode));
  } catch (const std::exception& e) {
    client::printLine(std::string("Firmware check failed: ") + e.what());
    co_return;
  }
  if (!current || !latest) co_return;  // unknown: the flag stays
  context_.hasNewFirmware.set(firmwareIsNewer(current, latest));
}

// Reads the options, changes four fields and writes the same record back, so the other options go
// out as the keyboard just reported them.
Future<void> SixtyFrame::sendDesktop() {
  const auto device = model_;
  std::shared_ptr<client::OptionalBytes> options;
  try {
    options = co_await model::awaitIn(this, device->freshOptions());
  } catch (const std::exception& e) {
    // `options` is still null after a failed read, so the test below ends the step.
    client::printLine(std::string("No device options: ") + e.what());
  }
  if (!options || !hooks_.screensRect) co_return;
  std::vector<int32_t> rect;
  try {
    rect = hooks_.screensRect();
  } catch (const std::exception& e) {
    client::printLine(std::string("No screens rectangle: ") + e.what());
    co_return;
  }
  const auto fields = desktopFields(rect);
  if (!fields) co_return;
  client::printLine("left: " + std::to_string(rect[0]) + ", right: " + std::to_string(rect[1]) +
                    ", top: " + std::to_string(rect[2]) + ", bottom: " + std::to_string(rect[3]));
  // If one setter throws, the return keeps a partly changed record from being written.
  try {
    options->displayWidthNegative(fields->widthNegative);
    options->displayWidth(fields->width);
    options->displayHeightNegative(fields->heightNegative);
    options->displayHeight(fields->height);
  } catch (const std::exception& e) {
    client::printLine(std::string("Can't set the desktop size: ") + e.what());
    co_return;
  }
  // Not awaited, no save-all: the keyboard needs the size only while it runs.
  device->writeOptions(options).then(
      [](const Future<model::WriteAnswer<client::OptionalBytes>>& written) {
        // The error is tested first, so get() is reached only for a write that completed. The
        // callback captures nothing of the frame and may run after it is gone.
        if (written.error() || !written.get().taken()) client::printLine("Can't send the desktop size");
      });
}

void SixtyFrame::pollOnce() {
  const auto followed = model_->keyboardProfile();
  if (!followed || *followed < 0 || *followed >= profileCount_) return;
  // Set only on a difference: each set makes the pages read their data again, which would
  // otherwise happen on every tick. With four profiles, 0 to 3 get this far and 4 is ignored.
  if (*followed != profile().value().value_or(0)) profile().set(*followed);
}

// Indexes count from 0 and the printed number from 1. An empty answer covers the refusals as well,
// so it does not prove that a switch took place.
Future<std::optional<ProfileSwitchNotice>> SixtyFrame::switchProfile(int64_t index) {
  if (profilesHeld()) {
    client::printLine("The profile is held: no switch to profile " + std::to_string(index + 1));
    co_return std::nullopt;
  }
  // While the profile is in doubt the keyboard may be on any one: choosing the one shown is a
  // switch too.
  if (index == profile().value().value_or(0) && !model_->profileInDoubt()) co_return std::nullopt;
  if (index < 0 || index >= profileCount_) co_return std::nullopt;
  // The local copy keeps the device object through the wait. The lines after the wait touch the
  // frame, so awaitIn() ties them to it and they are dropped if it is destroyed.
  auto model = model_;
  auto switched = model->switchProfile(index);
  const auto answer = co_await model::awaitIn(this, switched);
  if (!answer.failure.empty()) client::printLine(answer.failure);
  // The frame shows the profile the keyboard is on: the one it took, else the one it names when
  // read again after the switch.
  if (answer.profile && *answer.profile != profile().value().value_or(0)) profile().set(*answer.profile);
  co_return noticeOf(answer);
}

bool SixtyFrame::backupOpen(int64_t index) const {
  // Reads the context directly because profile() is not const and this method is.
  return !profilesHeld() && !model_->profileInDoubt() && index == context_.activeProfile.value().value_or(0);
}

Future<BackupSave> SixtyFrame::saveBackup(model::SaveDialog& dialog, std::string profileText) {
  // This is no coroutine, so the refusal is handed back as a future that is already complete.
  // Below, profile 0 is passed on as number 1.
  if (profilesHeld()) return Future<BackupSave>::ready(BackupSave::cancelled);
  // The keyboard's profile, which the frame follows: what the backup holds and its name says.
  return saveProfileBackup(model_, dialog, std::move(profileText), profile().value().value_or(0) + 1);
}

Future<BackupRestore> SixtyFrame::restoreBackup(OpenFileDialog& dialog) {
  if (profilesHeld()) co_return BackupRestore{};
  auto model = model_;
  // The outcome is answered also when the frame went meanwhile; the profile is set only then.
  auto reread = model::bound(this, [this] { profile().set(profile().value().value_or(0)); });
  auto restoring = restoreProfileBackup(model, dialog);
  // Awaited without the frame as context, so `this` may be gone afterwards: use only the locals
  // from here on.
  auto outcome = co_await restoring;
  // Sets the value it already has. That is enough, because the pages react to each set and not
  // only to a change.
  if (outcome.kind == BackupRestore::Kind::restored) reread();
  co_return outcome;
}

}  // namespace quillon::shell
