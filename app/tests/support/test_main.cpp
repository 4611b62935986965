// The main of every application test program: GoogleTest inside a QCoreApplication, so
// that the bridge's ports have an event loop to deliver to.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
