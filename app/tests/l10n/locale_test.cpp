// Locale names, the choice of the built-in class, the resolution of preferred locales against
// the supported ones, and the "app_locale" preference.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "logic/l10n/app_localizations.h"
#include "logic/l10n/crowdin_localizations.h"
#include "logic/l10n/locale.h"
#include "logic/l10n/numbers.h"

namespace quillon::l10n {
namespace {

// Tables of inputs and expected results pin down how locale tags are parsed, matched against the
// supported entries and turned into text classes and number formats. The LocaleStartup tests then
// follow a choice through its whole life: saved in the preferences, read back at the next start,
// put into appLocale and picked up by a LocalizationScope, which resolves it to a texts object.
// When appLocale is empty, the scope falls back on the system locales its callback supplies.
std::vector<Locale> tags(const QStringList& list) {
  std::vector<Locale> out;
  // The order is kept, because resolution gives earlier entries precedence.
  for (const QString& t : list) out.push_back(Locale::fromTag(t));
  return out;
}

// The table covers four rules: '-' and '_' both separate parts; a charset or modifier such as
// ".UTF-8" or "@latin" is dropped; letter case is normalised, so "EN-us" gives en_US; and
// withdrawn codes are replaced, such as "iw" by "he" or "ZR" by "CD". A numeric region such as 419
// counts as a country.
TEST(Locale, TagsReadInTheirCurrentForms) {
  struct Case {
    QString tag, language, script, country, name;
  };
  const Case cases[] = {
      {"es-ES", "es", "", "ES", "es_ES"},
      {"es_ES", "es", "", "ES", "es_ES"},
      {"fil", "fil", "", "", "fil"},
      {"zh-Hans-CN", "zh", "Hans", "CN", "zh_Hans_CN"},
      {"de_DE.UTF-8", "de", "", "DE", "de_DE"},
      {"sr_RS@latin", "sr", "", "RS", "sr_RS"},
      {"es-419", "es", "", "419", "es_419"},
      {"EN-us", "en", "", "US", "en_US"},
      {"in-ID", "id", "", "ID", "id_ID"},
      {"iw", "he", "", "", "he"},
      {"mo", "ro", "", "", "ro"},
      {"de-DD", "de", "", "DE", "de_DE"},
      {"fr-FX", "fr", "", "FR", "fr_FR"},
      {"sw-ZR", "sw", "", "CD", "sw_CD"},
      {"my-BU", "my", "", "MM", "my_MM"},
  };
  for (const Case& c : cases) {
    const Locale l = Locale::fromTag(c.tag);
    EXPECT_EQ(l.languageCode(), c.language) << c.tag.toStdString();
    EXPECT_EQ(l.scriptCode(), c.script) << c.tag.toStdString();
    EXPECT_EQ(l.countryCode(), c.country) << c.tag.toStdString();
    EXPECT_EQ(l.name(), c.name) << c.tag.toStdString();
  }
  // The constructor replaces withdrawn codes as well, so a locale compares equal however it was
  // built.
  EXPECT_EQ(Locale(u"in", u"ID"), Locale(u"id", u"ID"));
  EXPECT_EQ(Locale(u"pt", u"PT").tag(), u"pt-PT");
  // A missing country is a difference: es and es_ES are separate supported entries.
  EXPECT_NE(Locale(u"es"), Locale(u"es", u"ES"));
}

// This works on the string and not on parsed parts, so it changes less than fromTag(). In
// "en-US-x" only the first separator becomes '_', and names that do not fit the short pattern,
// such as "es_E" or "abcdef", come back unchanged. "C" is a special case that gives "en_ISO".
TEST(Locale, CanonicalNames) {
  const std::pair<QString, QString> cases[] = {
      {"C", "en_ISO"},          {"es_ES", "es_ES"},   {"es-ES", "es_ES"},  {"es-es", "es_ES"},
      {"fil", "fil"},           {"zh", "zh"},         {"fil_PH", "fil_PH"}, {"fil-ph", "fil_PH"},
      {"zh_Hans", "zh_Hans"},   {"en-US-x", "en_US-x"}, {"abcdef", "abcdef"}, {"es_E", "es_E"},
      {"zh_Hans_CN", "zh_Hans_CN"},
  };
  for (const auto& [name, canonical] : cases) {
    EXPECT_EQ(canonicalLocaleName(name), canonical) << name.toStdString();
  }
}

TEST(Locale, SupportedEntriesInMenuOrder) {
  QStringList names;
  for (const Locale& l : supportedLocales()) names << l.tag();
  // The lists are compared in sequence, so moving an entry fails as much as dropping one. A plain
  // language stands ahead of its regional form, as es before es-ES.
  EXPECT_EQ(names, QStringList({"de", "en", "es", "es-ES", "fil", "fr", "id", "ja", "ko", "pt",
                                "pt-PT", "ru", "th", "vi", "zh", "zh-CN"}));
  EXPECT_TRUE(isSupportedEntry(Locale(u"es", u"ES")));
  EXPECT_FALSE(isSupportedEntry(Locale(u"es", u"MX")));
  // Only an exact entry counts here: en-US is refused although it resolves to en, and zh-Hans-CN
  // is refused because its script sets it apart from zh-CN.
  EXPECT_FALSE(isSupportedEntry(Locale(u"en", u"US")));
  EXPECT_FALSE(isSupportedEntry(Locale::fromTag(u"zh-Hans-CN")));
}

TEST(Locale, BuiltInClassOfALocale) {
  struct Case {
    QString tag, localeName;
    // A reference is held because std::type_info cannot be copied.
    const std::type_info& type;
  };
  const Case cases[] = {
      {"de", "de", typeid(AppLocalizationsDe)},       {"de-AT", "de", typeid(AppLocalizationsDe)},
      {"es", "es", typeid(AppLocalizationsEs)},       {"es-MX", "es", typeid(AppLocalizationsEs)},
      {"es-ES", "es_ES", typeid(AppLocalizationsEsEs)}, {"pt-BR", "pt", typeid(AppLocalizationsPt)},
      {"pt-PT", "pt_PT", typeid(AppLocalizationsPtPt)}, {"zh-TW", "zh", typeid(AppLocalizationsZh)},
      {"zh-CN", "zh_CN", typeid(AppLocalizationsZhCn)},
      {"zh-Hans-CN", "zh_CN", typeid(AppLocalizationsZhCn)},
      {"in", "id", typeid(AppLocalizationsId)},       {"fil", "fil", typeid(AppLocalizationsFil)},
      {"th", "th", typeid(AppLocalizationsTh)},       {"vi-VN", "vi", typeid(AppLocalizationsVi)},
  };
  for (const Case& c : cases) {
    const auto t = lookupAppLocalizations(Locale::fromTag(c.tag));
    // Applied to a reference to a polymorphic object, typeid gives the class actually built;
    // applied to the pointer it would give the pointer's own type for every case.
    const AppLocalizations& object = *t;
    EXPECT_EQ(typeid(object), c.type) << c.tag.toStdString();
    EXPECT_EQ(t->localeName, c.localeName) << c.tag.toStdString();
  }
  // The es_ES class must derive from the es one, so that it can take over the texts it does not
  // replace.
  EXPECT_NE(dynamic_cast<const AppLocalizationsEs*>(lookupAppLocalizations(Locale(u"es", u"ES")).get()),
            nullptr);
  try {
    lookupAppLocalizations(Locale(u"it", u"IT"));
    // Reached only when the lookup does not throw, so a missing exception fails the test.
    ADD_FAILURE() << "it_IT has no texts";
  } catch (const UnsupportedLocaleError& e) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the rest of the message is free to vary.
    EXPECT_EQ(std::string(e.what()).rfind(
                  "AppLocalizations.delegate failed to load unsupported locale \"it_IT\"", 0),
              0u)
        << e.what();
  }
  EXPECT_TRUE(AppLocalizationsDelegate::isSupported(Locale(u"en", u"US")));
  EXPECT_FALSE(AppLocalizationsDelegate::isSupported(Locale(u"it")));
  // The two delegates differ: the first accepts en_US by its language alone, while this one
  // refuses it and accepts zh_CN, which is an entry of the supported list.
  EXPECT_FALSE(CrowdinLocalizationsDelegate::isSupported(Locale(u"en", u"US")));
  EXPECT_TRUE(CrowdinLocalizationsDelegate::isSupported(Locale(u"zh", u"CN")));
}

// An exact match ranks first, then a language match, then a country match, and the first supported
// entry is the last resort. For "ca-ES" no entry has the language ca, but es-ES has the country
// ES, so it is chosen. "zh-Hans-CN" gives zh-CN and not zh, because language and country together
// outrank the language alone.
TEST(Locale, ResolutionOfPreferredLocales) {
  struct Case {
    QStringList preferred;
    QString resolved;
  };
  const Case cases[] = {
      // One locale.
      {{"es-MX"}, "es"},
      {{"es-ES"}, "es-ES"},
      {{"es"}, "es"},
      {{"pt-BR"}, "pt"},
      {{"pt-PT"}, "pt-PT"},
      {{"zh-TW"}, "zh"},
      {{"zh-CN"}, "zh-CN"},
      {{"zh-Hans-CN"}, "zh-CN"},
      {{"in-ID"}, "id"},
      {{"en-US"}, "en"},
      {{"fil-PH"}, "fil"},
      {{"it-IT"}, "de"},   // no language, no country: the first entry
      {{"ca-ES"}, "es-ES"},  // a country match
      {{"eu-PT"}, "pt-PT"},
      {{"C"}, "de"},
      {{}, "de"},
      // Several.
      {{"it-IT", "fr-FR"}, "fr"},
      {{"en-US", "en-GB"}, "en"},        // the next has the same language: no early take ...
      {{"es-MX", "es-ES"}, "es-ES"},     // ... so a later exact match wins
      {{"es-MX", "fr"}, "es"},           // the next has another language: taken at once
      {{"it", "es-MX", "fr-FR"}, "es"},  // a later language match waits for the next locale
      {{"it", "es-MX", "es-ES"}, "es-ES"},
      {{"ca-ES", "fr-FR"}, "fr"},        // a language match beats a country match
      {{"ca-ES", "it-PT"}, "es-ES"},     // the first country match is kept
      {{"it-IT", "xx-CN"}, "zh-CN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveLocale(tags(c.preferred)).tag(), c.resolved)
        << c.preferred.join(u',').toStdString();
  }
}

// The mapping to English happens in preferredLocalesOf(), before resolution: resolveLocale() by
// itself turns "C" into de, the first entry. The locale name matters when the list of UI languages
// is empty, as in the ru_RU case. In {"C", "ru"} the "C" stands first and reads as English, so ru
// is not reached.
TEST(Locale, SystemLocalesWithoutALanguageReadAsEnglish) {
  struct Case {
    QStringList uiLanguages;
    QString name;
    QString resolved;  // tag
  };
  const Case cases[] = {
      {{"C"}, "C", "en"},
      {{"C.UTF-8"}, "C", "en"},
      {{"POSIX"}, "C", "en"},
      {{}, "C", "en"},
      {{}, "POSIX", "en"},
      {{"c"}, "c", "en"},
      {{"de-DE", "de"}, "de_DE", "de"},
      {{"C", "ru"}, "C", "en"},
      {{}, "ru_RU", "ru"},
  };
  for (const Case& c : cases) {
    const auto preferred = preferredLocalesOf(c.uiLanguages, c.name);
    EXPECT_EQ(resolveLocale(preferred).tag(), c.resolved)
        << c.uiLanguages.join(u',').toStdString() << " / " << c.name.toStdString();
  }
}

// The language part alone picks the sign, so es_ES and pt-PT both write a comma, and an empty
// locale name gets a point. The number of decimals is fixed, which pads 0.1 to "0.10" and 4 to
// "4,0". Russian also has its own unit sign, in Cyrillic letters.
TEST(Numbers, DecimalSeparatorAndMillimetreSignPerLanguage) {
  struct Case {
    const char* locale;
    double value;
    int decimals;
    QString decimal, length;
  };
  // The no-break space keeps the number and its unit on one line; an ordinary space in the result
  // would fail the comparison.
  const QString nbsp(QChar(0x00A0));
  const Case cases[] = {
      {"en", 0.1, 2, "0.10", "0.10" + nbsp + "mm"},
      {"de", 0.1, 2, "0,10", "0,10" + nbsp + "mm"},
      {"fr", 1.25, 2, "1,25", "1,25" + nbsp + "mm"},
      {"es_ES", 4, 1, "4,0", "4,0" + nbsp + "mm"},
      {"pt-PT", 0.01, 2, "0,01", "0,01" + nbsp + "mm"},
      {"ru", 3.5, 1, "3,5", "3,5" + nbsp + QString::fromUtf8("мм")},
      {"ja", 3.5, 1, "3.5", "3.5" + nbsp + "mm"},
      {"zh_CN", 0.005, 3, "0.005", "0.005" + nbsp + "mm"},
      {"", 2, 0, "2", "2" + nbsp + "mm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decimalText(c.value, c.decimals, QString::fromLatin1(c.locale)), c.decimal) << c.locale;
    EXPECT_EQ(millimetreText(c.value, c.decimals, QString::fromLatin1(c.locale)), c.length) << c.locale;
  }
}

// A decimal number typed in a language: its own sign or a point; a comma where the language
// writes a point is refused, and so is anything else than digits with one sign.
TEST(Locale, DecimalNumbersAsTyped) {
  struct Case {
    const char* locale;
    const char* typed;
    // Empty means that the text is refused, which differs from reading it as 0.
    std::optional<double> value;
  };
  // Blanks at the ends are ignored, and digits may be missing on one side of the sign: "2," is 2
  // and ",5" is 0.5. A sign with no digit, a second sign as in "1,2.3" and an exponent as in "1e3"
  // are refused, while a leading minus is accepted.
  const Case cases[] = {
      {"en", "2.5", 2.5},     {"en", "2,5", std::nullopt}, {"de", "2,5", 2.5},  {"de", "2.5", 2.5},
      {"ru", "2,5", 2.5},     {"ru", "2.5", 2.5},          {"ja", "2.5", 2.5},  {"ja", "2,5", std::nullopt},
      {"de", " 1,26 ", 1.26}, {"de", "4", 4},              {"de", "2,", 2},     {"de", ",5", 0.5},
      {"de", "", std::nullopt},  {"de", ",", std::nullopt}, {"en", ".", std::nullopt},
      {"de", "1,2,3", std::nullopt}, {"de", "1,2.3", std::nullopt}, {"en", "-1", -1},
      {"en", "1e3", std::nullopt},   {"en", "abc", std::nullopt},
  };
  for (const Case& c : cases) {
    // The values are compared exactly, so " 1,26 " has to give the very double that the literal
    // 1.26 gives.
    EXPECT_EQ(decimalValue(QString::fromUtf8(c.typed), QString::fromLatin1(c.locale)), c.value)
        << c.locale << " '" << c.typed << "'";
  }
  // This check accepts unfinished input such as "2,", provided the comma is the language's sign; a
  // point fits as well when the sign is a comma. The last argument limits the digits after the
  // sign: with 2, "2.48" fits and "2,481" does not.
  EXPECT_TRUE(decimalCharsFit(u"2,", u','));
  EXPECT_FALSE(decimalCharsFit(u"2,", u'.'));
  EXPECT_TRUE(decimalCharsFit(u"2.48", u',', 2));
  EXPECT_FALSE(decimalCharsFit(u"2,481", u',', 2));
  // This overload takes the sign itself instead of a locale name.
  EXPECT_EQ(decimalText(1.3, 1, u','), u"1,3");
}

// An empty preference means that no locale was chosen. Parts after the country are dropped, so
// "es-ES-x" reads as es-ES, and withdrawn codes are replaced as in fromTag().
TEST(Locale, PreferenceForms) {
  struct Case {
    QString value;
    std::optional<QString> locale;  // tag
  };
  const Case cases[] = {
      {"", std::nullopt},  {"de", "de"},         {"zh-CN", "zh-CN"}, {"fil", "fil"},
      {"pt", "pt"},        {"es-ES-x", "es-ES"}, {"in", "id"},
  };
  for (const Case& c : cases) {
    const auto l = localeFromPreference(c.value);
    // An ASSERT, because the body below dereferences both optionals after testing only one of
    // them.
    ASSERT_EQ(l.has_value(), c.locale.has_value()) << c.value.toStdString();
    if (l) {
      EXPECT_EQ(l->tag(), *c.locale) << c.value.toStdString();
    }
  }
  // The saved form uses a hyphen, one of the forms that localeFromPreference() reads back.
  EXPECT_EQ(preferenceValue(Locale(u"zh", u"CN")), u"zh-CN");
  EXPECT_EQ(preferenceValue(Locale(u"de")), u"de");
}

// Gives each test a preferences file of its own in a temporary directory, along with the appLocale
// state that the scope follows and the menus change.
class LocaleStartup : public ::testing::Test {
 protected:
  // The directory must be declared before preferences: its path is used in the initialiser below,
  // and members are destroyed in reverse order, so the settings are closed before the directory is
  // removed.
  QTemporaryDir dir;
  std::unique_ptr<QSettings> preferences =
      std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
  // Never started: built-in texts only.
  CrowdinClient client{CrowdinSettings{}};
  model::StateData<Locale> appLocale;

  // Stands in for ending and starting the application: sync() writes pending values to the file,
  // then a new QSettings object opens the same path.
  void restart() {
    preferences->sync();
    preferences = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
  }
};

TEST_F(LocaleStartup, SavedLocaleStartsTheApplicationInIt) {
  struct Case {
    // A QVariant can express three situations: invalid for a key that is absent, an empty string,
    // and a value of the wrong type such as a list.
    QVariant saved;
    std::optional<QString> locale, localeName;
  };
  const Case cases[] = {
      {QVariant(), std::nullopt, std::nullopt},
      {QString(""), std::nullopt, std::nullopt},
      {QString("zh-CN"), "zh-CN", "zh_CN"},
      {QString("fil"), "fil", "fil"},
      {QString("pt"), "pt", "pt"},
      {QString("pt-BR-x"), "pt-BR", "pt"},
      {QStringList({"de", "fr"}), std::nullopt, std::nullopt},  // not a text
  };
  for (const Case& c : cases) {
    if (c.saved.isValid()) {
      preferences->setValue("app_locale", c.saved);
    } else {
      // All cases share one file, so a case without a saved value has to remove the one left by an
      // earlier pass.
      preferences->remove("app_locale");
    }
    restart();
    // A service that refuses every connection, on this machine.
    CrowdinSettings settings;
    settings.service = QUrl("http://127.0.0.1:1");
    CrowdinClient offline(settings);
    // The saved locale is returned as read and not yet resolved: "pt-BR-x" gives pt-BR here, and
    // only the scope reduces it to the pt texts.
    const auto locale = startLocalization(offline, *preferences);
    ASSERT_EQ(locale.has_value(), c.locale.has_value()) << c.saved.toString().toStdString();
    // None of the saved values is Korean, so texts in ko prove that the system locale was used.
    LocalizationScope scope(&offline, [] { return tags({"ko-KR"}); });
    if (locale) {
      EXPECT_EQ(locale->tag(), *c.locale);
      appLocale.set(*locale);
    } else {
      // appLocale belongs to the fixture and outlives the loop pass, so it is cleared here;
      // otherwise the locale of the preceding case would be followed.
      appLocale.set(std::nullopt);
    }
    // Following must take up the value that appLocale already holds, since the texts are checked
    // right away with no further change.
    scope.follow(appLocale);
    EXPECT_EQ(scope.current()->localeName, c.localeName.value_or("ko"))
        << c.saved.toString().toStdString();
  }
}

TEST_F(LocaleStartup, BothMenusSaveTheirPickForTheNextStart) {
  LocalizationScope scope(nullptr, [] { return tags({"fr-FR"}); });
  scope.follow(appLocale);
  EXPECT_EQ(scope.current()->localeName, u"fr");
  // One call has to do two things that are checked separately: change appLocale, which the scope
  // follows at once, and save the tag for the next start.
  chooseLanguage(Locale(u"zh", u"CN"), client, appLocale, *preferences);
  EXPECT_EQ(scope.current()->localeName, u"zh_CN");
  // The texts of zh_CN and zh agree here although their locale names differ.
  EXPECT_EQ(scope.current()->macroList(), lookupAppLocalizations(Locale(u"zh"))->macroList());
  restart();
  EXPECT_EQ(preferences->value("app_locale").toString(), u"zh-CN");
  chooseLanguage(Locale(u"fil"), client, appLocale, *preferences);
  restart();
  EXPECT_EQ(preferences->value("app_locale").toString(), u"fil");
}

TEST_F(LocaleStartup, SettingTheSameLocaleKeepsTheTextsObjectAndRebuilds) {
  LocalizationScope scope(nullptr, [] { return tags({"de-DE"}); });
  int notified = 0;
  // The listener is added before follow(), so a notice sent by follow() itself would be counted as
  // well.
  auto sub = scope.texts.listen([&](const auto&) { ++notified; }, false);
  scope.follow(appLocale);  // no locale set yet: nothing to tell
  const auto first = scope.current();
  EXPECT_EQ(first->localeName, u"de");
  appLocale.set(Locale(u"es"));
  const auto es = scope.current();
  EXPECT_NE(es, first);
  EXPECT_EQ(es->localeName, u"es");
  appLocale.set(Locale(u"es"));
  // The shared pointers are compared, not the contents: the same object has to stay in use.
  EXPECT_EQ(scope.current(), es);
  appLocale.set(Locale(u"es", u"MX"));  // resolves to es again
  EXPECT_EQ(scope.current(), es);
  // One notice for each of the three set() calls so far, es, es again and es_MX, although the
  // texts object changed only at the first. The two changes below bring the count to 5.
  EXPECT_EQ(notified, 3);
  appLocale.set(Locale(u"es", u"ES"));
  EXPECT_NE(scope.current(), es);
  EXPECT_EQ(scope.current()->localeName, u"es_ES");
  appLocale.set(std::nullopt);  // back to the system's
  // Clearing the locale makes the scope ask the system callback again, which answers de-DE and so
  // gives the de texts.
  EXPECT_EQ(scope.current()->localeName, u"de");
  EXPECT_EQ(notified, 5);
  EXPECT_EQ(AppLocalizations::of(&scope), scope.current());
  // With no scope the lookup answers null instead of throwing.
  EXPECT_EQ(AppLocalizations::of(nullptr), nullptr);
}

}  // namespace
}  // namespace quillon::l10n
