// The firmware update page: a full-window page that runs the update procedure for whichever
// keyboard in bootloader mode appears, showing the allow-update, updating or
// update-successful view by the procedure's state, and the failed view, which names what went
// wrong, once an attempt has failed. When that attempt left the keyboard in its bootloader
// without touching its flash, the failed view offers to restart it with its own firmware, and
// the page closes once the keyboard was told to. The updating view names the procedure's step
// in words; the protocol's details go to the log only. It takes no keyboard: the procedure
// finds one itself. The procedure starts once, right after the page is first shown.
#pragma once

#include <QWidget>

#include <memory>

#include "logic/firmware/firmware_upgrade.h"
#include "ui/theme/frame_theme.h"

namespace quillon::screens {

class FirmwareUpdatePage : public QWidget {
  Q_OBJECT

 public:
  // `env`: what the procedure needs of the world (FirmwareUpgradeEnv::application with the
  // device list's keyboards in the application).
  explicit FirmwareUpdatePage(firmware::FirmwareUpgradeEnv env, QWidget* parent = nullptr);
  // Tells the procedure that its page is gone.
  ~FirmwareUpdatePage() override;

  // The page's procedure: whether an update runs (isRunning, canCancel) and what it shows.
  firmware::FirmwareUpgradeProcedure& procedure() const;

 Q_SIGNALS:
  // Cancel or Done: whoever pushed the page pops it.
  void closeRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace quillon::screens
