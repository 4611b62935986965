// Start-up: binds the call bridge, checks HID support (without it only the notice page shows),
// subscribes the device list, starts the translation client and restores the saved locale,
// each step awaited before the next; then the root view shows. No step waits on the network:
// the translation client serves cached texts at once and downloads in the background.
//
// The steps are an interface so that tests can run the order with fakes; StandardStartupSteps
// are the application's.
#pragma once

#include <QSettings>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "bridge/core_lib.h"
#include "device/state_data.h"
#include "logic/l10n/crowdin_client.h"
#include "logic/l10n/locale.h"
#include "logic/shell/device_list.h"

namespace quillon::shell {

// The notice page's two lines.
inline constexpr const char* kNoticeText = "Please use browser that supports WebHID to open this page.";
inline constexpr const char* kNoticeBrowsers = "(Chrome, Edge, Opera)";

class StartupSteps {
 public:
  virtual ~StartupSteps() = default;
  // 1. Load, check and bind the device library and run its initialisers.
  virtual client::Future<void> bindLibrary() = 0;
  // 2. Whether the application runs inside an embedded browser that cannot reach HID.
  virtual client::Future<bool> isWechatBrowser() { return false; }
  // 3. Whether the HID layer works.
  virtual client::Future<bool> hidSupported() = 0;
  // 4. Subscribe the device list to connection reports.
  virtual client::Future<void> initDeviceList() = 0;
  // 5. Start the translation client.
  virtual void startTranslations() = 0;
  // 6. The preference "app_locale" (none or empty: no saved locale).
  virtual std::optional<QString> savedLocale() = 0;
  // 7. Load the run-time texts of the saved locale.
  virtual void loadTranslations(const l10n::Locale& locale) = 0;
};

struct StartupOutcome {
  enum class Page {
    root,    // show the root view
    notice,  // show only the notice page; nothing else runs
    failed,  // binding the bridge failed: no page
  };
  Page page = Page::failed;
  std::optional<l10n::Locale> locale;  // the locale that was set
  std::string error;                   // the binding's error
};

// Runs the steps in order; sets `appLocale` (only after the saved locale's texts were asked
// for) and answers which page to show.
client::Future<StartupOutcome> runStartup(StartupSteps& steps,
                                          model::StateData<l10n::Locale>& appLocale);

// The application's steps: CoreLib::instance(), the HID layer, DeviceList::instance(), the
// translation client and the preferences.
class StandardStartupSteps final : public StartupSteps {
 public:
  StandardStartupSteps(l10n::CrowdinClient& translations, QSettings& preferences,
                       DeviceList& devices = DeviceList::instance());
  client::Future<void> bindLibrary() override;
  client::Future<bool> hidSupported() override;
  client::Future<void> initDeviceList() override;
  void startTranslations() override;
  std::optional<QString> savedLocale() override;
  void loadTranslations(const l10n::Locale& locale) override;

 private:
  l10n::CrowdinClient& translations_;
  QSettings& preferences_;
  DeviceList& devices_;
};

}  // namespace quillon::shell
