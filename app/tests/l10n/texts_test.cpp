// The built-in texts of the sixteen locales: every key present and non-empty, English exactly
// where the locale keeps the English text and a translation everywhere else, the regional
// classes equal to their language's, and translations that keep the English text's line
// breaks and placeholders.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "logic/l10n/app_localizations.h"

namespace quillon::l10n {
namespace {

// One row per text: its run-time key, and the locales that show the English text for it on
// purpose.
struct EnglishLocales {
  const char* key;
  const char* locales;  // separated by blanks
};
// The rows must stand in the order of TextKey, because the tests below use a key's number as the
// index into this table.
constexpr EnglishLocales kEnglishLocales[] = {
#include "english_locales.inc"
};

const QStringList kLocaleTags = {"de", "en", "es", "es-ES", "fil", "fr", "id", "ja",
                                 "ko", "pt", "pt-PT", "ru", "th", "vi", "zh", "zh-CN"};

// No client takes part, so these are the built-in texts alone.
std::unique_ptr<AppLocalizations> texts(const QString& tag) {
  return lookupAppLocalizations(Locale::fromTag(tag));
}

// Drops the region, so pt-PT gives the same language as pt. The result is dereferenced unchecked:
// the tag's language must be one that languageFromCode() knows.
Language languageOf(const QString& tag) {
  return *languageFromCode(Locale::fromTag(tag).languageCode());
}

// A locale whose language's text file was not there at build time: one failure naming the file
// instead of one per text.
bool reportMissingFile(const QString& tag) {
  const Language language = languageOf(tag);
  if (hasTextFile(language)) return false;
  ADD_FAILURE() << "app/src/logic/l10n/texts/app_" << languageCode(language)
                << ".arb is missing: " << tag.toStdString() << " shows English texts";
  // The failure is already recorded, so callers just skip the locale and go on with the next one.
  return true;
}

// GoogleTest prints a std::string as readable text, which makes a failed comparison of
// translations legible.
std::string show(const QString& s) { return s.toStdString(); }

TEST(TextTable, EveryLanguageHasItsTextFile) {
  for (size_t l = 0; l < kLanguageCount; ++l) {
    const auto language = static_cast<Language>(l);
    EXPECT_TRUE(hasTextFile(language))
        << "app/src/logic/l10n/texts/app_" << languageCode(language) << ".arb is missing";
  }
}

TEST(TextTable, KeysAreTheTablesInItsOrder) {
  // Fatal on purpose: the loop indexes the table up to kTextKeyCount and would read past its end
  // if rows were missing.
  ASSERT_EQ(std::size(kEnglishLocales), kTextKeyCount);
  for (size_t k = 0; k < kTextKeyCount; ++k) {
    EXPECT_EQ(keyName(static_cast<TextKey>(k)), kEnglishLocales[k].key) << "key " << k;
    // Checks the way back too, so a name that appeared twice in the table could not go unnoticed.
    EXPECT_EQ(keyFromName(QString::fromLatin1(kEnglishLocales[k].key)), static_cast<TextKey>(k));
  }
  // The run-time key of a getter is its name, also where C++ needs another spelling.
  EXPECT_EQ(keyName(TextKey::default_), "default_");
  EXPECT_EQ(keyName(TextKey::delete_), "delete");
  EXPECT_EQ(keyName(TextKey::export_), "export");
  // Neither the bare word nor the corrected spelling is a key: the names are default_ and
  // switchSlection, and delivered texts have to use exactly these.
  EXPECT_EQ(keyFromName(u"default"), std::nullopt);
  EXPECT_EQ(keyFromName(u"switchSelection"), std::nullopt);
}

TEST(TextTable, EveryLocaleAnswersEveryKeyWithAText) {
  for (const QString& tag : kLocaleTags) {
    const auto t = texts(tag);
    for (size_t k = 0; k < kTextKeyCount; ++k) {
      EXPECT_FALSE(t->text(static_cast<TextKey>(k)).isEmpty())
          << tag.toStdString() << " " << keyName(static_cast<TextKey>(k));
    }
  }
}

TEST(TextTable, RegionalLocalesShowTheirLanguagesTexts) {
  const std::pair<QString, QString> pairs[] = {{"es-ES", "es"}, {"pt-PT", "pt"}, {"zh-CN", "zh"}};
  for (const auto& [regional, language] : pairs) {
    // Both sides go through the normal lookup, so this holds whether a regional locale has its own
    // class or not.
    const auto r = texts(regional);
    const auto l = texts(language);
    for (size_t k = 0; k < kTextKeyCount; ++k) {
      EXPECT_EQ(r->text(static_cast<TextKey>(k)), l->text(static_cast<TextKey>(k)))
          << regional.toStdString() << " " << keyName(static_cast<TextKey>(k));
    }
  }
}

TEST(TextTable, ListedLocalesShowEnglishAndAllOthersATranslation) {
  const auto english = texts("en");
  for (const QString& tag : kLocaleTags) {
    // English would only be compared with itself, and a locale without its file shows English
    // everywhere, which would fail once per text.
    if (tag == u"en" || reportMissingFile(tag)) continue;
    const auto t = texts(tag);
    for (size_t k = 0; k < kTextKeyCount; ++k) {
      const auto key = static_cast<TextKey>(k);
      // Split into whole tags because a plain substring search for "es" would also hit "es-ES".
      // Each regional locale therefore needs its own entry in the row. A row without locales gives
      // no match.
      const QStringList listed = QString::fromLatin1(kEnglishLocales[k].locales).split(u' ');
      if (listed.contains(tag)) {
        EXPECT_EQ(show(t->text(key)), show(english->text(key)))
            << tag.toStdString() << " keeps the English text of " << keyName(key);
      } else {
        // A translation that happens to equal the English text fails here until its locale is
        // added to the row.
        EXPECT_NE(show(t->text(key)), show(english->text(key)))
            << tag.toStdString() << " needs a translation of " << keyName(key);
      }
    }
  }
}

TEST(TextTable, CountsOfEnglishTextsPerLocale) {
  // Fixed numbers, so a change to the table has to be made here too: if de keeps one more English
  // text, its row entry is added and 58 becomes 59.
  const std::map<QString, int> expected = {
      {"de", 58},  {"es", 79},  {"es-ES", 79}, {"fil", 148}, {"fr", 102}, {"id", 107},
      {"ja", 70},  {"ko", 91},  {"pt", 80},    {"pt-PT", 80}, {"ru", 43}, {"th", 77},
      {"vi", 113}, {"zh", 18},  {"zh-CN", 18}};
  // The table itself.
  for (const auto& [tag, count] : expected) {
    // Counts the rows that name the locale. The second loop counts the texts that really equal the
    // English ones, and both must give the same number.
    int listed = 0;
    for (const auto& row : kEnglishLocales) {
      listed += QString::fromLatin1(row.locales).split(u' ').contains(tag) ? 1 : 0;
    }
    EXPECT_EQ(listed, count) << tag.toStdString();
  }
  // The texts.
  const auto english = texts("en");
  for (const auto& [tag, count] : expected) {
    if (reportMissingFile(tag)) continue;
    const auto t = texts(tag);
    int same = 0;
    for (size_t k = 0; k < kTextKeyCount; ++k) {
      same += t->text(static_cast<TextKey>(k)) == english->text(static_cast<TextKey>(k)) ? 1 : 0;
    }
    EXPECT_EQ(same, count) << tag.toStdString();
  }
}

// What a translation keeps of its English text: its line breaks, in order and kind, and its
// placeholders (none so far); no translation has a backslash (an escape typed as text).
QStringList lineBreaks(const QString& s) {
  QStringList out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    // A \r\n pair is looked for first and counts as one break: "a\r\nb\nc" gives the two entries
    // \r\n and \n.
    if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') {
      out << "\\r\\n";
      // Skips the \n of the pair, which would otherwise be counted again as a break of its own.
      ++i;
    } else if (s[i] == u'\n') {
      // Stored as visible escapes, so that a failed comparison prints which kind of break differs.
      out << "\\n";
    } else if (s[i] == u'\r') {
      out << "\\r";
    }
  }
  return out;
}
QStringList placeholders(const QString& s) {
  // Matches from an opening brace to the next closing one: "{a} of {b}" gives {a} and {b}. The
  // results are compared as lists, so a translation that swaps two placeholders fails.
  static const QRegularExpression braces(QStringLiteral("\\{[^}]*\\}"));
  QStringList out;
  for (auto it = braces.globalMatch(s); it.hasNext();) out << it.next().captured();
  return out;
}

TEST(TextTable, TranslationsKeepLineBreaksAndPlaceholders) {
  const auto english = texts("en");
  for (const QString& tag : kLocaleTags) {
    if (tag == u"en" || reportMissingFile(tag)) continue;
    const auto t = texts(tag);
    for (size_t k = 0; k < kTextKeyCount; ++k) {
      const auto key = static_cast<TextKey>(k);
      const QString text = t->text(key);
      const std::string where = tag.toStdString() + " " + std::string(keyName(key));
      EXPECT_EQ(lineBreaks(text), lineBreaks(english->text(key))) << where;
      EXPECT_EQ(placeholders(text), placeholders(english->text(key))) << where;
      EXPECT_FALSE(text.contains(u'\\')) << where;
      // Stricter than the check for an empty text above: a text of blanks alone fails here.
      EXPECT_EQ(text.trimmed().isEmpty(), false) << where;
    }
  }
}

TEST(TextTable, EnglishTextsAreTheTablesCharacterForCharacter) {
  const auto en = texts("en");
  // The blank before each line break and the narrow no-break space (U+202F) before "mm" belong to
  // the text, so an editor that trims or normalizes blanks breaks this check.
  EXPECT_EQ(en->multiSamplingTip(),
            QString::fromUtf8("Multi-sampling takes repeated measurements and uses their average. "
                              "\nThe default is 10, providing very fast response. \nFor high "
                              "precision (e.g. 0.01\u202Fmm) or in environments with significant "
                              "PC power noise, a value of 40 or more is recommended."));
  EXPECT_TRUE(en->backgroundDesc().contains(u"Layer\r\n2 and Layer 3."));
  // The single \n is the one in the \r\n checked above, so the text has no other line break.
  EXPECT_EQ(en->backgroundDesc().count(u'\n'), 1);
  EXPECT_TRUE(en->socdDescFull().startsWith(u" Choose"));
  // This text ends with a blank after its colon and the next one does not; the difference is part
  // of the table.
  EXPECT_EQ(en->theLatestFirmware(), u"The Latest Firmware: ");
  EXPECT_EQ(en->currentFirmwareVersion(), u"Current Firmware version:");
  for (const QString& s : {en->rtPress(), en->rtRelease(), en->rtRangeTop(), en->rtRangeBottom()}) {
    EXPECT_TRUE(s.startsWith(QString::fromUtf8("\u00B7 "))) << show(s);
  }
  for (const QString& s : {en->individualCalibrationTip(), en->modTapTooltip(), en->rtRangeDesc()}) {
    EXPECT_TRUE(s.contains(QChar(0x2014))) << show(s);
  }
  EXPECT_EQ(en->updateGuide3(),
            QString::fromUtf8("Don\u2019t disconnect the cable or turn off the PC during the update."));
  EXPECT_TRUE(en->rtRangeDesc().endsWith(u"point.\""));
  // "deppth" here and "Sprial" below are the table's own spellings. Changing them in the test
  // alone makes it fail.
  EXPECT_EQ(en->dksDesc(), u"Trigger up to four keys based on key position.\nYou can drag deppth "
                           u"label to adjust it.");
  EXPECT_EQ(en->effectWaveSpiralSat(), u"Sprial Sat");
  EXPECT_EQ(en->default_(), u"Default");
  EXPECT_EQ(en->delete_(), u"Delete");
  EXPECT_EQ(en->switchSlection(), u"SWITCH SELECTION");
  for (const QString& s : {en->dksDesc(), en->dksTooltip(), en->firmwareUpdateDescription(),
                           en->gamepadLayerConfigDesc(), en->homeTipContent()}) {
    // These texts break lines with a bare \n, unlike backgroundDesc with its \r\n. Translations
    // have to copy the kind of break as well.
    EXPECT_TRUE(s.contains(u'\n') && !s.contains(u'\r')) << show(s);
  }
  // The power-saving texts are English everywhere.
  for (const QString& tag : kLocaleTags) {
    // For this to agree with the tests above, the row of this key has to list every locale except
    // en.
    EXPECT_EQ(texts(tag)->rgbPowerSaving(), u"RGB Power Saving") << tag.toStdString();
  }
}

// The text files as a translator edits them: the shape the build checks, read here directly,
// so that a file which the build could not see (missing) is named.
TEST(TextFiles, EveryLanguageFileHasTheKeysOfEnglishInOrder) {
  const auto read = [](const QString& language) -> std::optional<QStringList> {
    QFile file(QStringLiteral(QUILLON_L10N_TEXTS_DIR "/app_%1.arb").arg(language));
    // Only a file that cannot be opened gives std::nullopt. One with broken JSON gives an empty
    // list of keys and fails the comparison below instead.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    QStringList keys;
    // QJsonObject sorts its keys: the order is the build's to check; here the set.
    for (auto it = object.begin(); it != object.end(); ++it) keys << it.key();
    return keys;
  };
  const auto english = read("en");
  ASSERT_TRUE(english);
  EXPECT_EQ(static_cast<size_t>(english->size()), kTextKeyCount + 1) << "the texts and the locale's tag";
  for (size_t l = 0; l < kLanguageCount; ++l) {
    // fromLatin1() reads up to a terminating zero here, so the code that languageCode() returns
    // has to end with one.
    const QString code = QString::fromLatin1(languageCode(static_cast<Language>(l)).data());
    const auto keys = read(code);
    if (!keys) {
      ADD_FAILURE() << "app_" << code.toStdString() << ".arb is missing";
      continue;
    }
    // Both lists are sorted by QJsonObject, so equality means the same set of keys: a missing,
    // extra or misspelt key fails.
    EXPECT_EQ(*keys, *english) << "app_" << code.toStdString() << ".arb";
  }
}

}  // namespace
}  // namespace quillon::l10n
