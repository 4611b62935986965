// The installed families that stand in for the application's design faces. A change of face
// is one line here; every text style resolves its font through familiesFor.
#pragma once

#include <QFont>
#include <QStringList>

#include "ui/theme/text_style.h"

namespace quillon::ui {

// The family that draws a face's Latin text, then the fallbacks for the other scripts
// (the locale fonts, ui/theme/locale_fonts.h).
QStringList familiesFor(FontFace face);

// A font of the face at a pixel size and weight.
QFont fontFor(FontFace face, double pixelSize, int weight);

// Registers the application's font files (locale_fonts.h) once; needs a
// QGuiApplication. Called at start by the application and by quillon_shots.
void registerFonts();

}  // namespace quillon::ui
