// quillon_ui: the application's entry. For now it binds the device library, runs its
// initialisers and asks whether HID is supported; the screens come later.
#include <QCoreApplication>
#include <QTimer>

#include <exception>
#include <string>

#include "bridge/core_lib.h"
#include "bridge/diagnostics.h"

namespace {

quillon::client::Future<void> start() {
  using namespace quillon::client;
  try {
    co_await CoreLib::instance().init();
    const bool supported = co_await hid_api::isSupported();
    printLine(supported ? "HID is supported" : "HID is not supported on this system");
    QCoreApplication::exit(supported ? 0 : 1);
  } catch (const std::exception& e) {
    printLine(std::string("Start-up failed: ") + e.what());
    QCoreApplication::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Started from inside the event loop, so that a failure can end it.
  QTimer::singleShot(0, [] { start(); });
  return QCoreApplication::exec();
}
