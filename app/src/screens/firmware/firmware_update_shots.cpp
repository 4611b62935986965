// Gallery entries of the firmware update page: its three views, the updating view with a
// progress and a log line, a window too small for the page, and the logo's stand-in box.
// The page waits for a keyboard that never comes; the pictures set the procedure's values.
#include <QCoreApplication>

#include "screens/firmware/firmware_update_page.h"
#include "screens/firmware/update_page_widgets.h"
#include "ui/shots/shot_registry.h"

namespace quillon::screens {
namespace {

using firmware::FirmwareUpdateState;
using ui::shots::Look;

// No keyboard in bootloader mode ever appears.
firmware::FirmwareUpgradeEnv noKeyboard() {
  firmware::FirmwareUpgradeEnv env;
  env.devices = [] { return std::vector<client::VeyraDevice>{}; };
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

void showUpdating(FirmwareUpdatePage* page, double progress, std::vector<std::string> lines) {
  auto& procedure = page->procedure();
  procedure.updateState.set(FirmwareUpdateState::updating);
  procedure.logLines.set(std::move(lines));
  procedure.progress.set(progress);
}

QUILLON_SHOT_LOOKS(firmware_update_page, QSize(1000, 860), {Look::sixty}) {
  auto* page = openPage(ctx);
  ctx.capture("allow");

  showUpdating(page, 0.42, {"Writing flash...", "Write flash progress: 1728/4100"});
  ctx.settle();
  ctx.capture("updating");

  page->procedure().canCancel.set(false);
  page->procedure().progress.set(std::nullopt);
  page->procedure().logLines.set(std::vector<std::string>{
      "erase flash: 02 04 04 04 10 00 00 1e"});
  ctx.settle();
  ctx.capture("erasing");

  page->procedure().canCancel.set(true);
  page->procedure().progress.set(1.0);
  page->procedure().updateState.set(FirmwareUpdateState::updateSuccessful);
  ctx.settle();
  ctx.capture("success");
}

// A window smaller than the page: it scrolls vertically.
QUILLON_SHOT_LOOKS(firmware_update_page_small, QSize(720, 520), {Look::sixty}) {
  auto* page = openPage(ctx);
  ctx.capture("allow");
  showUpdating(page, 0.9,
               {"Verifying firmware... [2, 5, 4, 244, 15, 0, 0, 12] and a long line that must wrap "
                "inside the box without leaving it: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e "
                "0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 21 22 23 24 25 26 27 28 29 "
                "2a 2b 2c 2d 2e 2f 30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f 40 41 42 43 44"});
  ctx.settle();
  ctx.capture("updating");

  // A line longer than the box: cut after the lines that fit.
  std::string dump = "Failed to erase flash: ";
  for (int i = 0; i < 400; ++i) dump += "ff ";
  page->procedure().logLines.set(std::vector<std::string>{dump});
  ctx.settle();
  ctx.capture("cut");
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
