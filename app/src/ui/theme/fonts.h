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

// Registers the application's font files (locale_fonts.h) once and returns when they are
// registered (waiting for registerFontsInBackground's thread when it runs); needs a
// QGuiApplication. Called by the application before its first page is made, and by
// quillon_shots.
void registerFonts();

// Starts registering the font files on a thread of its own (Qt's font database is
// thread-safe), so that reading the system's font configuration overlaps the rest of
// start-up; registerFonts() waits for it. Once, after the QGuiApplication exists; call
// registerFonts() before the application object goes.
void registerFontsInBackground();

// Starts reading the system's font configuration (fontconfig's files and caches, the slowest
// part of the font database's first filling) on a thread of its own; it needs no application
// object, so the application calls it before making its QApplication. Registering the fonts
// waits for it. Calling it is optional; later calls do nothing.
void prepareFontConfiguration();

}  // namespace quillon::ui
