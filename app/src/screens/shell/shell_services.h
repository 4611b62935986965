// What the root view and the welcome page need of the application: the device list, the
// frames' services, the update controller, the help address and the page factories. Tests
// give their own; the application's come from main.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

#include "logic/firmware/firmware_upgrade.h"
#include "logic/l10n/crowdin_localizations.h"
#include "logic/shell/device_list.h"
#include "logic/shell/self_update.h"
#include "logic/shell/welcome.h"
#include "screens/frames/frame_parts.h"

namespace quillon::screens {

struct ShellServices {
  shell::DeviceList* devices = &shell::DeviceList::instance();
  FrameServices frames;
  // The shared update controller (none: no banner).
  shell::UpdateController* updates = nullptr;
  // The help page behind "I still cannot connect my device" (a setting).
  static constexpr const char* kHelpUrlKey = "help/url";
  static constexpr const char* kDefaultHelpUrl = "https://quillon.example/help/connect";
  QUrl helpUrl = QUrl(QString::fromLatin1(kDefaultHelpUrl));
  // Opens an address in the system's browser (none: the desktop's).
  std::function<void(const QUrl&)> openUrl;
  // The texts' scope: views are retranslated when its texts change (none: never).
  l10n::LocalizationScope* scope = nullptr;
  // Whether a keyboard is in bootloader mode (none: its report ids tell).
  shell::WelcomeRouter::BootloaderProbe bootloaderProbe;
  // The firmware update page (none: the application's, over the device list).
  std::function<QWidget*()> firmwarePage;
  // What the application's update page needs of the world (none: the application's, over the
  // device list); the welcome page adds what it knows of the keyboard.
  std::function<firmware::FirmwareUpgradeEnv()> firmwareEnv;
};

}  // namespace quillon::screens
