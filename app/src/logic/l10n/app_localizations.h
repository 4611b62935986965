// The application's texts: AppLocalizations, with one getter per text key, and the sixteen
// built-in classes of the supported locales. Screens read their texts through the current
// texts object of the localization scope (crowdin_localizations.h), never from a built-in
// class directly.
//
// Every text is plain text, without placeholders: a screen that shows a value beside a text
// joins them itself, and shows the text as plain text (never as rich text), since texts that
// the translation service delivers at run time take the place of the built-in ones.
#pragma once

#include <QString>

#include <memory>
#include <stdexcept>
#include <utility>

#include "logic/l10n/locale.h"
#include "logic/l10n/texts_table.h"

namespace quillon::l10n {

class LocalizationScope;

class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // The canonical name of the locale for which the object was made ("es_ES", "fil").
  const QString localeName;

  // The text of a key in the object's locale.
  virtual QString text(TextKey key) const = 0;

  // One getter per key, named as the key (C++ keywords with a trailing "_": delete_, export_).
#define QUILLON_TEXT_GETTER(getter, key) \
  QString getter() const { return text(TextKey::getter); }
  QUILLON_TEXT_KEYS(QUILLON_TEXT_GETTER)
#undef QUILLON_TEXT_GETTER

  // The texts object of the scope; null when there is no scope (a caller treats that as a
  // programming error).
  static std::shared_ptr<const AppLocalizations> of(const LocalizationScope* scope);

 protected:
  explicit AppLocalizations(QString name) : localeName(std::move(name)) {}
};

// A language's built-in class: every text from that language's table. The regional classes
// derive from their language's class and keep its texts.
#define QUILLON_LANGUAGE_CLASS(Class, lang)                                               \
  class Class : public AppLocalizations {                                                 \
   public:                                                                                \
    Class() : Class(QStringLiteral(#lang)) {}                                             \
    QString text(TextKey key) const override { return builtInText(Language::lang, key); } \
                                                                                          \
   protected:                                                                             \
    explicit Class(QString name) : AppLocalizations(std::move(name)) {}                   \
  };
#define QUILLON_REGIONAL_CLASS(Class, Base, name) \
  class Class final : public Base {               \
   public:                                        \
    Class() : Base(QStringLiteral(name)) {}       \
  };

QUILLON_LANGUAGE_CLASS(AppLocalizationsDe, de)
QUILLON_LANGUAGE_CLASS(AppLocalizationsEn, en)
QUILLON_LANGUAGE_CLASS(AppLocalizationsEs, es)
QUILLON_REGIONAL_CLASS(AppLocalizationsEsEs, AppLocalizationsEs, "es_ES")
QUILLON_LANGUAGE_CLASS(AppLocalizationsFil, fil)
QUILLON_LANGUAGE_CLASS(AppLocalizationsFr, fr)
QUILLON_LANGUAGE_CLASS(AppLocalizationsId, id)
QUILLON_LANGUAGE_CLASS(AppLocalizationsJa, ja)
QUILLON_LANGUAGE_CLASS(AppLocalizationsKo, ko)
QUILLON_LANGUAGE_CLASS(AppLocalizationsPt, pt)
QUILLON_REGIONAL_CLASS(AppLocalizationsPtPt, AppLocalizationsPt, "pt_PT")
QUILLON_LANGUAGE_CLASS(AppLocalizationsRu, ru)
QUILLON_LANGUAGE_CLASS(AppLocalizationsTh, th)
QUILLON_LANGUAGE_CLASS(AppLocalizationsVi, vi)
QUILLON_LANGUAGE_CLASS(AppLocalizationsZh, zh)
QUILLON_REGIONAL_CLASS(AppLocalizationsZhCn, AppLocalizationsZh, "zh_CN")

#undef QUILLON_LANGUAGE_CLASS
#undef QUILLON_REGIONAL_CLASS

// A locale whose language has no texts of its own.
class UnsupportedLocaleError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A new built-in texts object for the locale: es-ES, pt-PT and zh-CN get their regional class,
// any other locale of the thirteen languages its language's class (the script plays no part).
// UnsupportedLocaleError for a locale of any other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale& locale);

// The built-in texts: supports every locale of the thirteen languages, whatever its country.
struct AppLocalizationsDelegate {
  static bool isSupported(const Locale& locale);
  static std::unique_ptr<AppLocalizations> load(const Locale& locale) {
    return lookupAppLocalizations(locale);
  }
  static bool shouldReload() { return false; }
};

}  // namespace quillon::l10n
