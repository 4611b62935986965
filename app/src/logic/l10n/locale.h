// Locales as the application compares them: language, script and country codes in their
// current forms (a deprecated subtag reads as its preferred value: "in" as "id", "ZR" as "CD"),
// the sixteen supported locales, and the resolution of preferred locales against them.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace quillon::l10n {

struct Locale {
  Locale() = default;
  // Codes are taken in their current forms; an empty script or country counts as none.
  explicit Locale(QStringView language, QStringView country = {}, QStringView script = {});

  // A language tag or locale name: parts joined by "-" or "_" ("zh-Hans-CN", "pt_BR"); a
  // four-letter part after the language is the script, a two-letter or three-digit part the
  // country, and anything else (variants, an encoding after ".", a modifier after "@") plays
  // no part.
  static Locale fromTag(QStringView tag);

  const QString& languageCode() const { return language_; }
  const QString& scriptCode() const { return script_; }
  const QString& countryCode() const { return country_; }
  // The parts present joined by "_" ("es_ES"), and by "-" ("es-ES").
  QString name() const;
  QString tag() const;

  friend bool operator==(const Locale&, const Locale&) = default;

 private:
  QString language_;
  QString script_;
  QString country_;
};

// The current form of a language or region subtag (unchanged when it is not deprecated).
QString currentLanguageCode(QStringView language);
QString currentCountryCode(QStringView country);

// The canonical form of a locale name: "C" becomes "en_ISO"; a name of at most four characters
// stays; otherwise, when its third or fourth character is "-" or "_", the parts before and after
// it are joined by "_", the latter upper-cased when shorter than four characters ("es-es" gives
// "es_ES"); any other name stays.
QString canonicalLocaleName(QStringView name);

// The supported locales, in the order of the language menus: de, en, es, es-ES, fil, fr, id,
// ja, ko, pt, pt-PT, ru, th, vi, zh, zh-CN.
const std::vector<Locale>& supportedLocales();
bool isSupportedEntry(const Locale& locale);

// The supported locale for a list of preferred locales, best first: an equal entry; else the
// entry of the same language and country; else an earlier language match; else a language
// match is remembered (and taken at once for the first preferred locale unless the next one has
// the same language), and a country match when none is remembered yet. At the end the
// remembered language match, else the country match, else the first supported locale.
Locale resolveLocale(const std::vector<Locale>& preferred,
                     const std::vector<Locale>& supported = supportedLocales());

// The system's preferred locales, best first.
std::vector<Locale> systemPreferredLocales();
// The preferred locales of a system whose UI languages are `uiLanguages` (best first) and
// whose locale is named `name` (taken when the list is empty). The C and POSIX locales, with
// or without an encoding ("C.UTF-8"), read as English: they name no language.
std::vector<Locale> preferredLocalesOf(const QStringList& uiLanguages, QStringView name);

}  // namespace quillon::l10n
