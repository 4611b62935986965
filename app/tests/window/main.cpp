// The main of the window suite: the fixture's private X server first, then GoogleTest inside
// a QApplication on the xcb platform connected to that server (the offscreen platform when no
// Xvfb is installed: then every case is skipped), with the application's fonts.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

#include "sim_support/sim_fixture.h"
#include "ui/theme/fonts.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto& sim = quillon::testing::SimLibrary::get();
  sim.startDisplay();  // sets DISPLAY; the environment's own call finds it running
  if (sim.xvfb() != nullptr) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  } else if (quillon::testing::xvfb_available()) {
    std::fprintf(stderr, "the private X server did not start\n");
    return 1;
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  quillon::ui::registerFonts();
  return RUN_ALL_TESTS();
}
