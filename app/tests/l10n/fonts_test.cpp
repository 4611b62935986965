// Every character of every text of every locale has a glyph in the fonts that the application
// registers.
#include <QFontDatabase>
#include <QRawFont>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "logic/l10n/app_localizations.h"
#include "ui/theme/locale_fonts.h"

namespace quillon::l10n {
namespace {

using ui::ApplicationFonts;
using ui::applicationFont;
using ui::fontFamiliesFor;
using ui::registerApplicationFonts;

// The fonts are checked from two sides: first that Qt knows the registered families and that each
// language lists them in the right order, then that the font files together cover the built-in
// texts. The second test opens each file by itself and scans every text of every language,
// collecting the characters that no file has. It asks whether any file has the glyph, not whether
// the language's preferred family does.
TEST(Fonts, TheApplicationsFontsAreRegistered) {
  const ApplicationFonts& fonts = registerApplicationFonts();
  EXPECT_TRUE(fonts.missing.isEmpty())
      << "not found: " << fonts.missing.join(", ").toStdString()
      << " (tools/install-deps.sh installs fonts-noto-core and fonts-noto-cjk)";
  for (const char* family : {"Noto Sans", "Noto Sans Thai", "Noto Sans CJK JP", "Noto Sans CJK KR",
                             "Noto Sans CJK SC"}) {
    EXPECT_TRUE(QFontDatabase::hasFamily(QString::fromLatin1(family))) << family;
  }
  EXPECT_EQ(fontFamiliesFor("ja").front(), u"Noto Sans");
  // The regional family comes right after Noto Sans because the same Han character is drawn
  // differently in Japanese, Korean and Chinese, and the first family that has the character is
  // used.
  EXPECT_EQ(fontFamiliesFor("ja").at(1), u"Noto Sans CJK JP");
  EXPECT_EQ(fontFamiliesFor("ko").at(1), u"Noto Sans CJK KR");
  EXPECT_EQ(fontFamiliesFor("zh_CN").at(1), u"Noto Sans CJK SC");
  EXPECT_EQ(fontFamiliesFor("th").at(1), u"Noto Sans Thai");
  EXPECT_EQ(applicationFont("ko").families(), fontFamiliesFor("ko"));
}

TEST(Fonts, EveryCharacterOfEveryTextHasAGlyph) {
  const ApplicationFonts& fonts = registerApplicationFonts();
  ASSERT_FALSE(fonts.files.isEmpty());
  std::vector<QRawFont> raw;
  for (const QString& file : fonts.files) {
    // A QRawFont answers for its one file, without Qt's fallback to other fonts, so a system font
    // cannot hide a gap. The size 12 has no bearing on which characters are covered.
    raw.emplace_back(file, 12);
    ASSERT_TRUE(raw.back().isValid()) << file.toStdString();
  }
  std::map<char32_t, std::string> missing;  // character -> the first text that has it
  size_t checked = 0;
  for (size_t l = 0; l < kLanguageCount; ++l) {
    // The casts walk the enums from 0 up to the count, which relies on their values being
    // contiguous from 0.
    const auto language = static_cast<Language>(l);
    for (size_t k = 0; k < kTextKeyCount; ++k) {
      const auto key = static_cast<TextKey>(k);
      // UTF-32 gives one value per character; in UTF-16 a character above U+FFFF would arrive as
      // two surrogates, which no font supports.
      for (const char32_t c : builtInText(language, key).toUcs4()) {
        if (c == U'\n' || c == U'\r') continue;
        ++checked;
        bool found = false;
        for (const QRawFont& font : raw) {
          if (font.supportsCharacter(c)) {
            found = true;
            break;
          }
        }
        // Each missing character is kept once, with the first text that has it, so one gap does
        // not bring a failure for every text.
        if (!found && !missing.count(c)) {
          missing[c] = std::string(languageCode(language)) + " " + std::string(keyName(key));
        }
      }
    }
  }
  // If the texts came back empty, nothing would be missing either; this lower bound keeps the test
  // from passing on no input.
  EXPECT_GT(checked, 10000u);
  for (const auto& [c, where] : missing) {
    // The cast makes the stream print a number, in hex and without padding: U+00E9 would appear as
    // U+E9.
    ADD_FAILURE() << "no glyph for U+" << std::hex << std::uppercase << static_cast<uint32_t>(c)
                  << " (" << where << ")";
  }
}

}  // namespace
}  // namespace quillon::l10n
