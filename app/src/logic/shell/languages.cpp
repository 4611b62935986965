/*
 * Builds the language menu by filtering the supported locales through a fixed set of flag tags,
 * and holds the one observable locale of the process. A pick is handed on to l10n::chooseLanguage
 * with the objects the caller supplies.
 */
#include "logic/shell/languages.h"

#include <QStringList>

#include "logic/l10n/crowdin_localizations.h"

namespace quillon::shell {

model::StateData<l10n::Locale>& appLocale() {
  static auto* locale = new model::StateData<l10n::Locale>;  // lives to the end: views read it
  return *locale;
}

QString localeFlagLanguageCode(const l10n::Locale& locale) {
  QString tag = locale.languageCode();
  // "zh" with country "CN" becomes "zh-cn"; without a country the tag is the language alone.
  if (!locale.countryCode().isEmpty()) tag += u'-' + locale.countryCode();
  return tag.toLower();
}

bool hasFlag(const QString& flagTag) {
  static const QStringList flags = {QStringLiteral("de"), QStringLiteral("en"),
                                    QStringLiteral("es"), QStringLiteral("fr"),
                                    QStringLiteral("id"), QStringLiteral("ja"),
                                    QStringLiteral("ko"), QStringLiteral("pt"),
                                    QStringLiteral("ru"), QStringLiteral("th"),
                                    QStringLiteral("vi"), QStringLiteral("zh-cn")};
  // The match is exact and case-sensitive, so tags must come from localeFlagLanguageCode; "pt-br"
  // would not match "pt".
  return flags.contains(flagTag);
}

std::vector<l10n::Locale> languageMenuLocales() {
  std::vector<l10n::Locale> out;
  for (const auto& locale : l10n::supportedLocales()) {
    if (hasFlag(localeFlagLanguageCode(locale))) out.push_back(locale);
  }
  return out;
}

void chooseLanguageSaved(const l10n::Locale& locale, l10n::CrowdinClient& client,
                         model::StateData<l10n::Locale>& appLocale, QSettings& preferences) {
  l10n::chooseLanguage(locale, client, appLocale, preferences);
}

}  // namespace quillon::shell
