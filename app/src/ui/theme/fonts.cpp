#include "ui/theme/fonts.h"

#include <QtMath>

#include <fontconfig/fontconfig.h>

#include <future>

#include "ui/texts.h"
#include "ui/theme/locale_fonts.h"

namespace quillon::ui {

namespace {

// The stand-ins for the design faces (registerApplicationFonts registers their files).
QString latinFamily(FontFace face) {
  switch (face) {
    case FontFace::visby: return QStringLiteral("League Spartan");
    case FontFace::proximaNova: return QStringLiteral("Cantarell");
    case FontFace::visbyRound: return QStringLiteral("Comfortaa");
  }
  return QStringLiteral("League Spartan");
}

}  // namespace

QStringList familiesFor(FontFace face) {
  const QString locale = texts()->localeName;
  // The language's own script and its Latin letters in one face of the same cut where the
  // face has no glyphs for that script (Russian in the geometric face).
  QStringList families = {designFamilyFor(latinFamily(face), locale)};
  // Scripts the face has no glyphs for fall back to the fonts of the shown texts' locale, so
  // Han characters take the Japanese, Korean or Chinese forms of the language shown.
  families << fontFamiliesFor(locale);
  return families;
}

QFont fontFor(FontFace face, double pixelSize, int weight) {
  QFont font;
  const QStringList families = familiesFor(face);
  font.setFamilies(families);
  font.setPixelSize(std::max(1, qRound(pixelSize)));
  // The cut of the family that draws the face's strokes in the style's weight.
  const int cut = designWeightFor(families.front(), weight);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(cut, 100, 900)));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

namespace {

std::future<void>& backgroundRegistration() {
  static std::future<void> registration;
  return registration;
}

std::future<void>& configurationReading() {
  static std::future<void> reading;
  return reading;
}

// The font database is filled from fontconfig's configuration: read it first, or wait for
// prepareFontConfiguration's thread to have read it.
void configurationRead() {
  if (auto& reading = configurationReading(); reading.valid()) reading.wait();
}

}  // namespace

void registerFontsInBackground() {
  auto& registration = backgroundRegistration();
  if (registration.valid()) return;
  registration = std::async(std::launch::async, [] {
    configurationRead();
    registerApplicationFonts();
  });
}

void registerFonts() {
  if (auto& registration = backgroundRegistration(); registration.valid()) registration.wait();
  configurationRead();
  registerApplicationFonts();
}

void prepareFontConfiguration() {
  auto& reading = configurationReading();
  if (reading.valid()) return;
  reading = std::async(std::launch::async, [] { FcInit(); });
}

}  // namespace quillon::ui
