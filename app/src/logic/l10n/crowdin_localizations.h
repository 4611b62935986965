// The texts that the screens read: CrowdinLocalization prefers, key by key, the run-time text
// that the translation client holds and otherwise gives the built-in text; LocalizationScope
// holds the current texts object of the application's locale and tells its listeners whenever
// the shown texts change (a new locale, the same locale set again, or run-time texts that
// arrived later).
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "device/state_data.h"
#include "logic/l10n/app_localizations.h"
#include "logic/l10n/crowdin_client.h"
#include "logic/l10n/locale.h"

namespace quillon::l10n {

class CrowdinLocalization final : public AppLocalizations {
 public:
  // `client` may be null (built-in texts only); when not, it outlives this object.
  CrowdinLocalization(QString localeName, std::unique_ptr<AppLocalizations> builtInTexts,
                      const CrowdinClient* client);

  // The client's text of (locale, key) when it holds one, an empty one included; else the
  // built-in text. Asks anew at every call.
  QString text(TextKey key) const override;

  const AppLocalizations& builtInTexts() const { return *builtInTexts_; }

 private:
  std::unique_ptr<AppLocalizations> builtInTexts_;
  const CrowdinClient* client_;
  QString serviceLanguage_;
};

// The run-time texts: supports exactly the sixteen supported locales.
struct CrowdinLocalizationsDelegate {
  static bool isSupported(const Locale& locale) { return isSupportedEntry(locale); }
  // A new texts object at once: its localeName the canonical form of the locale's name, its
  // built-in texts those of AppLocalizationsDelegate. Loads no run-time texts.
  static std::shared_ptr<const AppLocalizations> load(const Locale& locale,
                                                      const CrowdinClient* client);
  static bool shouldReload() { return false; }
};

class LocalizationScope {
 public:
  using SystemLocales = std::function<std::vector<Locale>()>;

  // Starts with the texts of the system's preferred locales. `client` may be null; when not,
  // it outlives the scope.
  explicit LocalizationScope(CrowdinClient* client,
                             SystemLocales systemLocales = systemPreferredLocales);
  LocalizationScope(const LocalizationScope&) = delete;
  LocalizationScope& operator=(const LocalizationScope&) = delete;

  // Follows the application's locale (none: the system's preferred locales) from now on.
  void follow(model::StateData<Locale>& appLocale);

  // Resolves the locale (a list of one; none: the system's) against the supported locales. A
  // new resolved locale gets a new texts object; the same one keeps it. Either way the
  // listeners of `texts` are told, so every view rebuilds.
  void setLocale(const std::optional<Locale>& locale);

  // The current texts object (always present) and the locale it serves.
  std::shared_ptr<const AppLocalizations> current() const { return *texts.value(); }
  const Locale& resolvedLocale() const { return resolved_; }

  // The current texts object, set or notified whenever the shown texts change.
  model::StateData<std::shared_ptr<const AppLocalizations>> texts;

 private:
  CrowdinClient* client_;
  SystemLocales systemLocales_;
  Locale resolved_;
  model::Subscription<std::shared_ptr<const RuntimeTexts>> runtimeTexts_;
  model::Subscription<Locale> appLocale_;
};

// The preference "app_locale": a language code ("de"), or a language and a country code joined
// by "-" ("zh-CN").
inline constexpr const char* kLocalePreferenceKey = "app_locale";
// The saved locale of a preference value: none for an empty one; one part gives a language,
// two or more a language and a country (further parts are ignored).
std::optional<Locale> localeFromPreference(const QString& value);
QString preferenceValue(const Locale& locale);

// Start-up: starts the translation client and restores the saved locale, loading its run-time
// texts (the cached ones at once, a download in the background). Answers the locale to set as
// the application's, or none for the system's. Never waits on the network.
std::optional<Locale> startLocalization(CrowdinClient& client, const QSettings& preferences);

// A pick in a language menu (either model's frame): loads the entry's run-time texts, sets the
// application's locale to it and saves it as the preference, so that it survives a restart.
void chooseLanguage(const Locale& entry, CrowdinClient& client, model::StateData<Locale>& appLocale,
                    QSettings& preferences);

}  // namespace quillon::l10n
