/*
 * Connects locale changes and late-arriving run-time texts to one texts object that views listen
 * to. A pick in chooseLanguage is set in the application's StateData, from where a following
 * LocalizationScope resolves it and swaps the texts object. Run-time texts are not copied into
 * that object: it asks the client at each lookup, so when they arrive the scope only has to
 * notify.
 */
#include "logic/l10n/crowdin_localizations.h"

#include <QSettings>
#include <QStringList>

#include <utility>

namespace quillon::l10n {

// The service language is read from the base's localeName, since the parameter has already been
// moved from by then.
CrowdinLocalization::CrowdinLocalization(QString name,
                                         std::unique_ptr<AppLocalizations> builtInTexts,
                                         const CrowdinClient* client)
    : AppLocalizations(std::move(name)),
      builtInTexts_(std::move(builtInTexts)),
      client_(client),
      serviceLanguage_(CrowdinClient::serviceLanguage(Locale::fromTag(localeName))) {}

QString CrowdinLocalization::text(TextKey key) const {
  // Without a client, or for a locale with no service language, the lookup goes straight to the
  // built-in texts.
  if (client_ && !serviceLanguage_.isEmpty()) {
    if (auto delivered = client_->getText(serviceLanguage_, key)) return *std::move(delivered);
  }
  return builtInTexts_->text(key);
}

std::shared_ptr<const AppLocalizations> CrowdinLocalizationsDelegate::load(
    const Locale& locale, const CrowdinClient* client) {
  return std::make_shared<CrowdinLocalization>(canonicalLocaleName(locale.name()),
                                               AppLocalizationsDelegate::load(locale), client);
}

LocalizationScope::LocalizationScope(CrowdinClient* client, SystemLocales systemLocales)
    : client_(client), systemLocales_(std::move(systemLocales)) {
  resolved_ = resolveLocale(systemLocales_());
  texts.set(CrowdinLocalizationsDelegate::load(resolved_, client_));
  if (client_) {
    runtimeTexts_ = client_->texts.listen([this](const auto&) { texts.notify(); }, false);
  }
}

void LocalizationScope::follow(model::StateData<Locale>& appLocale) {
  appLocale_ = appLocale.listen([this](const std::optional<Locale>& locale) { setLocale(locale); });
}

void LocalizationScope::setLocale(const std::optional<Locale>& locale) {
  // Without a locale the system's list is asked for again here, so a changed system preference
  // counts.
  const Locale resolved =
      resolveLocale(locale ? std::vector<Locale>{*locale} : systemLocales_());
  if (resolved == resolved_ && !CrowdinLocalizationsDelegate::shouldReload()) {
    texts.notify();
    return;
  }
  // Set before texts, so that a listener calling resolvedLocale() already sees the new locale.
  resolved_ = resolved;
  texts.set(CrowdinLocalizationsDelegate::load(resolved_, client_));
}

std::optional<Locale> localeFromPreference(const QString& value) {
  if (value.isEmpty()) return std::nullopt;
  const QStringList parts = value.split(u'-');
  if (parts.size() == 1) return Locale(parts[0]);
  return Locale(parts[0], parts[1]);
}

QString preferenceValue(const Locale& locale) {
  if (locale.countryCode().isEmpty()) return locale.languageCode();
  return locale.languageCode() + u'-' + locale.countryCode();
}

std::optional<Locale> startLocalization(CrowdinClient& client, const QSettings& preferences) {
  client.init();
  const QVariant saved = preferences.value(QLatin1String(kLocalePreferenceKey));
  // A saved value that is not a string counts as no preference, which leaves the choice to the
  // system's locales.
  const auto locale = localeFromPreference(saved.typeId() == QMetaType::QString ? saved.toString()
                                                                                : QString());
  if (locale) client.loadTranslations(*locale);
  return locale;
}

void chooseLanguage(const Locale& entry, CrowdinClient& client, model::StateData<Locale>& appLocale,
                    QSettings& preferences) {
  client.loadTranslations(entry);
  appLocale.set(entry);
  preferences.setValue(QLatin1String(kLocalePreferenceKey), preferenceValue(entry));
}

}  // namespace quillon::l10n
