// The main of the test programs with widgets: GoogleTest inside a QApplication (widgets on the
// offscreen platform unless QT_QPA_PLATFORM names another), with the application's fonts.
#include <QApplication>

#include <gtest/gtest.h>

#include "ui/theme/fonts.h"
#include "ui/theme/look_style.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(new quillon::ui::LookStyle);
  quillon::ui::registerFonts();
  return RUN_ALL_TESTS();
}
