/*
 * Runs start-up as one ordered coroutine over an interface and ends in the root, notice or failed
 * page. The library is bound before HID is asked about, and leaving early for the failed or notice
 * page means that the device list, the translations and the locale are not touched.
 * StandardStartupSteps forwards each step to the library or to objects it holds by reference,
 * which must outlive it.
 */
#include "logic/shell/startup.h"

#include <QMetaType>
#include <QVariant>

#include "bridge/diagnostics.h"
#include "logic/l10n/crowdin_localizations.h"

namespace quillon::shell {

using client::Future;

// Both references are used after waits, so the caller must keep the objects alive until the future
// completes.
Future<StartupOutcome> runStartup(StartupSteps& steps, model::StateData<l10n::Locale>& appLocale) {
  StartupOutcome out;
  // 1. The bridge; its failure ends start-up.
  try {
    co_await steps.bindLibrary();
  } catch (const std::exception& e) {
    out.page = StartupOutcome::Page::failed;
    out.error = e.what();
    client::printLine(std::string("Start-up failed: ") + e.what());
    co_return out;
  }
  // 2, 3. Without HID only the notice page shows.
  bool embedded = false;
  // Starts as false, so an embedded browser gets the notice page without HID being asked.
  bool supported = false;
  try {
    embedded = co_await steps.isWechatBrowser();
    if (!embedded) supported = co_await steps.hidSupported();
  } catch (const std::exception& e) {
    client::printLine(std::string("HID support check failed: ") + e.what());
    supported = false;
  }
  if (embedded || !supported) {
    out.page = StartupOutcome::Page::notice;
    co_return out;
  }
  // 4. Connection reports from here on.
  co_await steps.initDeviceList();
  // 5. Translations.
  steps.startTranslations();
  // 6 to 8. The saved locale, its texts first.
  if (const auto saved = steps.savedLocale()) {
    // A saved text that gives no locale is skipped: appLocale and out.locale stay as they were and
    // the root page still shows.
    if (const auto locale = l10n::localeFromPreference(*saved)) {
      steps.loadTranslations(*locale);
      appLocale.set(*locale);
      out.locale = locale;
    }
  }
  out.page = StartupOutcome::Page::root;
  co_return out;
}

StandardStartupSteps::StandardStartupSteps(l10n::CrowdinClient& translations,
                                           QSettings& preferences, DeviceList& devices)
    : translations_(translations), preferences_(preferences), devices_(devices) {}

Future<void> StandardStartupSteps::bindLibrary() { return client::CoreLib::instance().init(); }

Future<bool> StandardStartupSteps::hidSupported() { return client::hid_api::isSupported(); }

Future<void> StandardStartupSteps::initDeviceList() { return devices_.init(); }

void StandardStartupSteps::startTranslations() { translations_.init(); }

std::optional<QString> StandardStartupSteps::savedLocale() {
  const QVariant value = preferences_.value(QLatin1String(l10n::kLocalePreferenceKey));
  // A missing key gives an invalid QVariant and ends here too. Without the type test, toString()
  // would turn a stored number into text.
  if (value.typeId() != QMetaType::QString) return std::nullopt;  // unreadable: none saved
  const QString text = value.toString();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

void StandardStartupSteps::loadTranslations(const l10n::Locale& locale) {
  translations_.loadTranslations(locale);
}

}  // namespace quillon::shell
