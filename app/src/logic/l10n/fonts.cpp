/*
 * Finds the application's font files on disk, registers them with Qt and orders their families for
 * a language. registerApplicationFonts does the disk work once and keeps the result, while
 * fontFamiliesFor only computes names and does not check that they are installed. applicationFont
 * joins the two. Registration goes through QFontDatabase, so a QGuiApplication must exist before
 * the first call.
 */
#include "logic/l10n/fonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>

#include <string>

#include "bridge/diagnostics.h"

namespace quillon::l10n {
namespace {

struct FontFile {
  const char* folder;  // under a system data folder's fonts/
  const char* name;
};

constexpr FontFile kFontFiles[] = {
    {"truetype/noto", "NotoSans-Regular.ttf"},
    {"truetype/noto", "NotoSans-Bold.ttf"},
    {"truetype/noto", "NotoSansThai-Regular.ttf"},
    {"truetype/noto", "NotoSansThai-Bold.ttf"},
    {"opentype/noto", "NotoSansCJK-Regular.ttc"},
    {"opentype/noto", "NotoSansCJK-Bold.ttc"},
    // The screens' design faces (their Latin text; the families above draw other scripts).
    {"opentype/league-spartan", "LeagueSpartan-Regular.otf"},
    {"opentype/league-spartan", "LeagueSpartan-Medium.otf"},
    {"opentype/league-spartan", "LeagueSpartan-SemiBold.otf"},
    {"opentype/league-spartan", "LeagueSpartan-Bold.otf"},
    {"opentype/league-spartan", "LeagueSpartan-ExtraBold.otf"},
    {"opentype/cantarell", "Cantarell-Regular.otf"},
    {"opentype/cantarell", "Cantarell-Bold.otf"},
    {"truetype/comfortaa", "Comfortaa-Bold.ttf"},
};

// Family names, as the files name them, in their fallback order.
constexpr const char* kBaseFamily = "Noto Sans";
constexpr const char* kThaiFamily = "Noto Sans Thai";
constexpr const char* kJapaneseFamily = "Noto Sans CJK JP";
constexpr const char* kKoreanFamily = "Noto Sans CJK KR";
constexpr const char* kChineseFamily = "Noto Sans CJK SC";

// Gives the first match, with the standard data folders ahead of the two fixed ones, or an empty
// string when no folder holds the file.
QString findFontFile(const FontFile& font) {
  const QString relative =
      QStringLiteral("fonts/%1/%2").arg(QLatin1String(font.folder), QLatin1String(font.name));
  QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  folders << QStringLiteral("/usr/share") << QStringLiteral("/usr/local/share");
  for (const QString& folder : folders) {
    const QString path = folder + u'/' + relative;
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

}  // namespace

const ApplicationFonts& registerApplicationFonts() {
  // A function-local static runs this lambda on the first call only, so a font installed later is
  // not picked up until a restart.
  static const ApplicationFonts fonts = [] {
    ApplicationFonts out;
    for (const FontFile& font : kFontFiles) {
      const QString path = findFontFile(font);
      // A file that was not found gets -1, the value Qt also gives for a font it cannot load, so
      // one test covers both cases.
      const int id = path.isEmpty() ? -1 : QFontDatabase::addApplicationFont(path);
      if (id < 0) {
        out.missing << QLatin1String(font.name);
        client::printLine(std::string("Fonts: ") + font.name +
                          " was not found or could not be read; some texts may not draw");
        continue;
      }
      out.files << path;
    }
    const QStringList order = fontFamiliesFor(QStringLiteral("en"));
    for (const QString& family : order) {
      // Checked by family and not by file: a family already installed on the system counts even
      // when its file is in `missing`.
      if (QFontDatabase::hasFamily(family)) out.families << family;
    }
    return out;
  }();
  return fonts;
}

QStringList fontFamiliesFor(const QString& localeName) {
  // Chinese, Japanese and Korean share many code points drawn differently, so the first of these
  // families decides the glyph shapes. "ja" gives JP, SC, KR and "ko" gives KR, SC, JP.
  QStringList cjk = {QLatin1String(kChineseFamily), QLatin1String(kJapaneseFamily),
                     QLatin1String(kKoreanFamily)};
  // Cuts at either separator: "ko_KR" and "ko-KR" both give "ko".
  const QString language = localeName.section(u'_', 0, 0).section(u'-', 0, 0);
  if (language == u"ja") cjk.move(1, 0);
  if (language == u"ko") cjk.move(2, 0);
  QStringList families = {QLatin1String(kBaseFamily)};
  if (language == u"th") families << QLatin1String(kThaiFamily);
  families << cjk;
  if (language != u"th") families << QLatin1String(kThaiFamily);
  return families;
}

QFont applicationFont(const QString& localeName, qreal pointSize) {
  registerApplicationFonts();
  QFont font;
  font.setFamilies(fontFamiliesFor(localeName));
  font.setPointSizeF(pointSize);
  return font;
}

}  // namespace quillon::l10n
