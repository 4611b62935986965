#include "ui/theme/locale_fonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>

#include <string>

#include "bridge/diagnostics.h"

namespace quillon::ui {
namespace {

struct FontFile {
  const char* folder;  // under a system data folder's fonts/
  const char* name;
  const char* family;  // as the file names it
  const char* style;   // for a collection, the style of all its faces
};

constexpr FontFile kFontFiles[] = {
    {"truetype/noto", "NotoSans-Regular.ttf", "Noto Sans", "Regular"},
    {"truetype/noto", "NotoSans-Bold.ttf", "Noto Sans", "Bold"},
    {"truetype/noto", "NotoSansThai-Regular.ttf", "Noto Sans Thai", "Regular"},
    {"truetype/noto", "NotoSansThai-Bold.ttf", "Noto Sans Thai", "Bold"},
    {"opentype/noto", "NotoSansCJK-Regular.ttc", "Noto Sans CJK JP", "Regular"},
    {"opentype/noto", "NotoSansCJK-Bold.ttc", "Noto Sans CJK JP", "Bold"},
    // The screens' design faces (their Latin text; the families above draw other scripts).
    {"opentype/league-spartan", "LeagueSpartan-Regular.otf", "League Spartan", "Regular"},
    {"opentype/league-spartan", "LeagueSpartan-Medium.otf", "League Spartan", "Medium"},
    {"opentype/league-spartan", "LeagueSpartan-SemiBold.otf", "League Spartan", "SemiBold"},
    {"opentype/league-spartan", "LeagueSpartan-Bold.otf", "League Spartan", "Bold"},
    {"opentype/league-spartan", "LeagueSpartan-ExtraBold.otf", "League Spartan", "ExtraBold"},
    {"opentype/cantarell", "Cantarell-Regular.otf", "Cantarell", "Regular"},
    {"opentype/cantarell", "Cantarell-Bold.otf", "Cantarell", "Bold"},
    {"truetype/comfortaa", "Comfortaa-Bold.ttf", "Comfortaa", "Bold"},
    // The geometric face's Cyrillic (designFamiliesFor).
    {"truetype/manrope", "Manrope-Regular.ttf", "Manrope", "Regular"},
    {"truetype/manrope", "Manrope-Medium.ttf", "Manrope", "Medium"},
    {"truetype/manrope", "Manrope-SemiBold.ttf", "Manrope", "SemiBold"},
    {"truetype/manrope", "Manrope-Bold.ttf", "Manrope", "Bold"},
    {"truetype/manrope", "Manrope-ExtraBold.ttf", "Manrope", "ExtraBold"},
};

// Family names, as the files name them, in their fallback order.
constexpr const char* kBaseFamily = "Noto Sans";
constexpr const char* kThaiFamily = "Noto Sans Thai";
constexpr const char* kJapaneseFamily = "Noto Sans CJK JP";
constexpr const char* kKoreanFamily = "Noto Sans CJK KR";
constexpr const char* kChineseFamily = "Noto Sans CJK SC";
constexpr const char* kGeometricFamily = "League Spartan";
constexpr const char* kGeometricCyrillicFamily = "Manrope";

QString languageOf(const QString& localeName) {
  return localeName.section(u'_', 0, 0).section(u'-', 0, 0);
}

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

// Whether the system's font configuration already serves the file's face: the files live in
// its font folders, so it usually does, and reading them again (the CJK collections are tens of
// megabytes) would cost start-up a noticeable pause.
bool servedBySystem(const FontFile& font) {
  const QString family = QLatin1String(font.family);
  return QFontDatabase::hasFamily(family) &&
         QFontDatabase::styles(family).contains(QLatin1String(font.style));
}

}  // namespace

const ApplicationFonts& registerApplicationFonts() {
  static const ApplicationFonts fonts = [] {
    ApplicationFonts out;
    for (const FontFile& font : kFontFiles) {
      const QString path = findFontFile(font);
      const bool usable =
          !path.isEmpty() && (servedBySystem(font) || QFontDatabase::addApplicationFont(path) >= 0);
      if (!usable) {
        out.missing << QLatin1String(font.name);
        client::printLine(std::string("Fonts: ") + font.name +
                          " was not found or could not be read; some texts may not draw");
        continue;
      }
      out.files << path;
    }
    const QStringList order = fontFamiliesFor(QStringLiteral("en"));
    for (const QString& family : order) {
      if (QFontDatabase::hasFamily(family)) out.families << family;
    }
    return out;
  }();
  return fonts;
}

QStringList fontFamiliesFor(const QString& localeName) {
  QStringList cjk = {QLatin1String(kChineseFamily), QLatin1String(kJapaneseFamily),
                     QLatin1String(kKoreanFamily)};
  const QString language = languageOf(localeName);
  if (language == u"ja") cjk.move(1, 0);
  if (language == u"ko") cjk.move(2, 0);
  QStringList families = {QLatin1String(kBaseFamily)};
  if (language == u"th") families << QLatin1String(kThaiFamily);
  families << cjk;
  if (language != u"th") families << QLatin1String(kThaiFamily);
  return families;
}

QString designFamilyFor(const QString& latinFamily, const QString& localeName) {
  // One face for every letter of a Cyrillic text: Manrope draws its Latin letters too, in the
  // same weights, rather than League Spartan's beside its own Cyrillic. Only here: Manrope's
  // arrows and signs would otherwise take over from Noto Sans in the other languages' key
  // captions.
  if (latinFamily == QLatin1String(kGeometricFamily) && languageOf(localeName) == u"ru") {
    return QLatin1String(kGeometricCyrillicFamily);
  }
  return latinFamily;
}

int designWeightFor(const QString& designFamily, int weight) {
  if (designFamily != QLatin1String(kGeometricCyrillicFamily)) return weight;
  // A letter's weight as the eye sees it, its upright stroke against its height (Manrope's
  // letters are larger than League Spartan's at one size), and Manrope's cut nearest to each:
  //   League Spartan  400 .116  500 .152  600 .187  700 .222  800 .257
  //   Manrope         400 .102  500 .124  600 .145  700 .167  800 .189
  // Manrope's Medium weighs as League Spartan's Regular, its SemiBold as League Spartan's
  // Medium, and its ExtraBold, its heaviest cut, as League Spartan's SemiBold; the heavier
  // weights take it too.
  if (weight >= 600) return 800;
  return weight + 100;
}

QFont applicationFont(const QString& localeName, qreal pointSize) {
  registerApplicationFonts();
  QFont font;
  font.setFamilies(fontFamiliesFor(localeName));
  font.setPointSizeF(pointSize);
  return font;
}

}  // namespace quillon::ui
