// The main of the texts suite: GoogleTest inside a QGuiApplication (the font checks need Qt's
// font database; the suites run on the offscreen platform).
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
