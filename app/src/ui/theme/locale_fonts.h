// The fonts that draw the texts of every supported locale: Noto Sans (Latin, Cyrillic and
// Vietnamese), Noto Sans Thai and Noto Sans CJK, from the system's font folders (Debian's
// fonts-noto-core and fonts-noto-cjk); and the screens' design faces League Spartan, Cantarell
// and Comfortaa (fonts-league-spartan, fonts-cantarell, fonts-comfortaa), with Manrope
// (fonts-manrope) for the Cyrillic of the geometric face, which the toolkit picks by face
// (ui/theme/fonts.h). Needs a QGuiApplication; over Qt Gui only (no widgets),
// its own target (quillon_ui_fonts) so that the texts' tests reach it without the toolkit.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace quillon::ui {

struct ApplicationFonts {
  QStringList files;     // the font files that serve the texts
  QStringList missing;   // font files that were not found
  QStringList families;  // the families they brought, in the order of fontFamiliesFor("en")
};

// Makes the application's font files known to Qt's font database once (a file whose face the
// system's font configuration already serves is not read again) and answers what it found. A
// file that is missing is printed once and left out.
const ApplicationFonts& registerApplicationFonts();

// The families to draw a locale's texts with, best first: the CJK family of the locale's own
// script first for ja, ko and zh ("zh_CN"), then the others as fallbacks.
QStringList fontFamiliesFor(const QString& localeName);

// The family that draws a design face's texts in a locale: for a locale whose script the
// face's Latin family lacks, one family with both that script and Latin in the weights the
// looks use, so that a text's letters share one face and weight (the geometric Manrope for
// League Spartan in Russian); else the Latin family itself, so other texts keep their faces.
QString designFamilyFor(const QString& latinFamily, const QString& localeName);

// The weight to ask of a design family (designFamilyFor's) for a text style of `weight`: the
// cut whose letters weigh as the Latin face's do at that weight, so that a style keeps its
// weight in every language (Manrope's cuts are lighter than League Spartan's of the same
// name); `weight` itself for the faces that are their own.
int designWeightFor(const QString& designFamily, int weight);

// A font of those families at the given point size.
QFont applicationFont(const QString& localeName, qreal pointSize = 10);

}  // namespace quillon::ui
