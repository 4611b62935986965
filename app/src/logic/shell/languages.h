// The language menus of both frames: the locales offered (the supported ones that have a
// flag), the flag's tag, and what a pick does. Both frames' menus save the pick as the
// preference "app_locale", so it survives a restart.
#pragma once

#include <QSettings>
#include <QString>

#include <vector>

#include "device/state_data.h"
#include "logic/l10n/crowdin_client.h"
#include "logic/l10n/locale.h"

namespace quillon::shell {

// The root view's locale (`QuillonApp.locale`): none means the system's languages decide.
model::StateData<l10n::Locale>& appLocale();

// The locale's tag in lower case: "de", "zh-cn".
QString localeFlagLanguageCode(const l10n::Locale& locale);

// The tags that have a flag picture.
bool hasFlag(const QString& flagTag);

// The supported locales, in their order, that have a flag: de, en, es, fr, id, ja, ko, pt,
// ru, th, vi, zh-CN.
std::vector<l10n::Locale> languageMenuLocales();

// A pick in either frame's language menu: run-time texts, the application's locale, the
// preference.
void chooseLanguageSaved(const l10n::Locale& locale, l10n::CrowdinClient& client,
                         model::StateData<l10n::Locale>& appLocale, QSettings& preferences);

}  // namespace quillon::shell
