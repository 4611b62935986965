/*
 * Chooses the built-in texts object for a locale and tells whether a locale has one. The lookup
 * tries the three regional pairs first and then falls back to the language alone. isSupported()
 * asks the same languageFromCode(), so a locale it accepts does not meet the lookup's
 * unsupported-locale error.
 */
#include "logic/l10n/app_localizations.h"

#include "logic/l10n/crowdin_localizations.h"

namespace quillon::l10n {

std::shared_ptr<const AppLocalizations> AppLocalizations::of(const LocalizationScope* scope) {
  return scope ? scope->current() : nullptr;
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale& locale) {
  const QString& language = locale.languageCode();
  const QString& country = locale.countryCode();
  // The regional pairs must come before the switch: there, es-ES would become a plain
  // AppLocalizationsEs, with the same texts but the localeName "es" instead of "es_ES".
  if (language == u"es" && country == u"ES") return std::make_unique<AppLocalizationsEsEs>();
  if (language == u"pt" && country == u"PT") return std::make_unique<AppLocalizationsPtPt>();
  if (language == u"zh" && country == u"CN") return std::make_unique<AppLocalizationsZhCn>();
  const auto lang = languageFromCode(language);
  if (!lang) {
    throw UnsupportedLocaleError(
        "AppLocalizations.delegate failed to load unsupported locale \"" +
        locale.name().toStdString() +
        "\". The text tables were generated without this language: this is likely an issue "
        "with the generation of the text tables.");
  }
  // The country no longer counts here: es-MX has no regional class, so it gets AppLocalizationsEs.
  switch (*lang) {
    case Language::de: return std::make_unique<AppLocalizationsDe>();
    case Language::en: return std::make_unique<AppLocalizationsEn>();
    case Language::es: return std::make_unique<AppLocalizationsEs>();
    case Language::fil: return std::make_unique<AppLocalizationsFil>();
    case Language::fr: return std::make_unique<AppLocalizationsFr>();
    case Language::id: return std::make_unique<AppLocalizationsId>();
    case Language::ja: return std::make_unique<AppLocalizationsJa>();
    case Language::ko: return std::make_unique<AppLocalizationsKo>();
    case Language::pt: return std::make_unique<AppLocalizationsPt>();
    case Language::ru: return std::make_unique<AppLocalizationsRu>();
    case Language::th: return std::make_unique<AppLocalizationsTh>();
    case Language::vi: return std::make_unique<AppLocalizationsVi>();
    case Language::zh: return std::make_unique<AppLocalizationsZh>();
  }
  // Reached only when a Language value has no case above; a language added to the enum needs a
  // case here too.
  throw UnsupportedLocaleError("unknown language");
}

bool AppLocalizationsDelegate::isSupported(const Locale& locale) {
  return languageFromCode(locale.languageCode()).has_value();
}

}  // namespace quillon::l10n
