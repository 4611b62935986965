// Gallery entries of the firmware update page: its views, the updating view as the procedure
// leaves it while it writes, erases and counts down to the restart (its progress, Cancel and the
// update log's newest line), the failed view for each failure, a window too small for the page,
// and the logo's stand-in box. The page waits for a keyboard that never comes; the pictures set
// the procedure's values. The page is the same for both models and draws no look of a frame.
#include <QCoreApplication>

#include <optional>
#include <string>
#include <vector>

#include "screens/firmware/firmware_update_page.h"
#include "screens/firmware/update_page_widgets.h"
#include "ui/shots/shot_registry.h"

namespace quillon::screens {
namespace {

using firmware::FirmwareUpdateState;
using firmware::UpdateFailure;
using firmware::UpdateStep;
using ui::shots::Look;

// No keyboard in bootloader mode ever appears.
firmware::FirmwareUpgradeEnv noKeyboard() {
  firmware::FirmwareUpgradeEnv env;
  env.devices = [] { return std::vector<client::DeviceId>{}; };
  env.hasReportId = [](const client::DeviceId&, uint8_t) { return false; };
  return env;
}

FirmwareUpdatePage* openPage(ui::shots::ShotContext& ctx) {
  auto* page = new FirmwareUpdatePage(noKeyboard(), ctx.frame());
  page->setGeometry(ctx.frame()->rect());
  page->show();
  ctx.settle();
  return page;
}

// The updating view at a step, with the progress, Cancel and the log's newest line the
// procedure has there.
struct Updating {
  UpdateStep step;
  std::optional<double> progress;
  bool canCancel;
  std::string logLine;
};
// Writing (block 3232 of a 4100-byte image out, Cancel disabled), erasing (no bar, Cancel
// disabled), and counting down to the restart (Cancel enabled again).
const Updating kWriting{UpdateStep::writing, 3232.0 / 4100.0, false, "Write flash progress: 3232/4100"};
const Updating kErasing{UpdateStep::erasing, std::nullopt, false, "erase flash: 02 04 04 04 10 00 00 1e"};
const Updating kRestarting{UpdateStep::restarting, 4 / 6.0, true, "Waiting for device to reconnect..."};

void showUpdating(FirmwareUpdatePage* page, const Updating& at) {
  auto& procedure = page->procedure();
  procedure.updateState.set(FirmwareUpdateState::updating);
  procedure.step.set(at.step);
  procedure.progress.set(at.progress);
  procedure.canCancel.set(at.canCancel);
  auto lines = procedure.logLines.value().value_or(std::vector<std::string>{});
  lines.push_back(at.logLine);
  procedure.logLines.set(lines);
}

// An attempt that failed: back at the start with its failure, as the procedure leaves it.
void showFailure(FirmwareUpdatePage* page, UpdateFailure failure) {
  auto& procedure = page->procedure();
  procedure.failure.set(failure);
  procedure.progress.set(std::nullopt);
  procedure.canCancel.set(true);
  procedure.updateState.set(FirmwareUpdateState::allowUpdate);
}

struct NamedFailure {
  const char* name;
  UpdateFailure failure;
};
constexpr NamedFailure kFailures[] = {
    {"bootloader_entry", UpdateFailure::bootloaderEntry},
    {"connection", UpdateFailure::connection},
    {"connection_time_out", UpdateFailure::connectionTimeOut},
    {"no_firmware", UpdateFailure::noFirmware},
    {"download", UpdateFailure::download},
    {"bad_file", UpdateFailure::badFile},
    {"erase", UpdateFailure::erase},
    {"erase_time_out", UpdateFailure::eraseTimeOut},
    {"write", UpdateFailure::write},
    {"write_time_out", UpdateFailure::writeTimeOut},
    {"verify", UpdateFailure::verify},
    {"verify_time_out", UpdateFailure::verifyTimeOut},
};

QUILLON_SHOT_LOOKS(firmware_update_page, QSize(1000, 860), {Look::sixty}) {
  auto* page = openPage(ctx);
  ctx.capture("allow");

  showUpdating(page, kErasing);
  ctx.settle();
  ctx.capture("erasing");

  showUpdating(page, kWriting);
  ctx.settle();
  ctx.capture("updating");

  page->procedure().canCancel.set(true);
  page->procedure().progress.set(1.0);
  page->procedure().updateState.set(FirmwareUpdateState::updateSuccessful);
  ctx.settle();
  ctx.capture("success");
}

// The failed view of each failure, named by what went wrong.
QUILLON_SHOT_LOOKS(firmware_update_failed, QSize(1000, 760), {Look::sixty}) {
  auto* page = openPage(ctx);
  showUpdating(page, kErasing);
  ctx.settle();
  for (const auto& [name, failure] : kFailures) {
    showFailure(page, failure);
    ctx.settle();
    ctx.capture(QString::fromLatin1(name));
  }
}

// A keyboard left in its bootloader with its flash untouched: the failed view offers its
// restart, then says when the run command could not be sent.
QUILLON_SHOT_LOOKS(firmware_update_stranded, QSize(1000, 760), {Look::sixty}) {
  auto* page = openPage(ctx);
  showUpdating(page, {UpdateStep::connecting, std::nullopt, true, "Requesting firmware info..."});
  ctx.settle();
  showFailure(page, UpdateFailure::noFirmware);
  page->procedure().keyboardRestart.set(firmware::KeyboardRestart::offered);
  ctx.settle();
  ctx.capture("offered");
  page->procedure().keyboardRestart.set(firmware::KeyboardRestart::failed);
  ctx.settle();
  ctx.capture("not_sent");
}

// A window smaller than the page: it scrolls vertically.
QUILLON_SHOT_LOOKS(firmware_update_page_small, QSize(720, 520), {Look::sixty}) {
  auto* page = openPage(ctx);
  ctx.capture("allow");
  showUpdating(page, kRestarting);
  ctx.settle();
  ctx.capture("updating");

  showFailure(page, UpdateFailure::eraseTimeOut);
  ctx.settle();
  ctx.capture("failed");
}

QUILLON_SHOT_LOOKS(firmware_update_logo, QSize(260, 120), {Look::sixty}) {
  auto* logo = new UpdateLogo(UpdateLogo::defaultPicture(), ctx.frame());
  logo->move(20, 14);
  auto* fallback = new UpdateLogo(QStringLiteral(":/quillon/ui/images/missing.png"), ctx.frame());
  fallback->move(140, 14);
  logo->show();
  fallback->show();
  ctx.settle();
}

}  // namespace
}  // namespace quillon::screens
