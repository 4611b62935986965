#include "screens/shell/startup_trace.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "logic/shell/welcome.h"
#include "screens/frames/tkl_frame_view.h"
#include "screens/shell/root_view.h"

namespace quillon::screens {

namespace {

// Milliseconds since the process started (its start time in /proc, against the boot clock).
double sinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  // Field 22 (starttime) counted from the state field (3) after the name.
  size_t pos = close + 2;
  for (int field = 3; field < 22 && pos != std::string::npos; ++field) pos = all.find(' ', pos) + 1;
  const double startTicks = std::stod(all.substr(pos, all.find(' ', pos) - pos));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class ExposeWatch : public QObject {
 public:
  ExposeWatch(QWindow* window, const char* event) : QObject(window), _event(event) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      traceStartup(_event);
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  const char* _event;
};

}  // namespace

bool startupTraceOn() { return qEnvironmentVariable("QUILLON_STARTUP_TRACE") == QLatin1String("1"); }

void traceStartup(const char* event) {
  if (!startupTraceOn()) return;
  const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  std::printf("startup-trace %s %.1f %lld\n", event, sinceProcessStart(), static_cast<long long>(wall));
  std::fflush(stdout);
}

void traceWhenExposed(QWidget* window, const char* event) {
  if (!startupTraceOn()) return;
  window->winId();  // makes the native window
  if (QWindow* handle = window->windowHandle()) handle->installEventFilter(new ExposeWatch(handle, event));
}

void armStartupOpen(RootView* root) {
  if (qEnvironmentVariable("QUILLON_STARTUP_OPEN") != QLatin1String("tkl")) return;
  auto* timer = new QTimer(root);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, root, [root, timer] {
    for (const auto& device : shell::DeviceList::instance().list()) {
      uint16_t pid = 0;
      try {
        pid = device.pid();
      } catch (...) {
        continue;
      }
      if (pid == shell::kSixtyPid) continue;
      timer->stop();
      QObject::connect(root->welcome(), &WelcomePage::pagePushed, root, [](QWidget* page) {
        if (qobject_cast<TklFrameView*>(page)) {
          QTimer::singleShot(0, page, [] { traceStartup("tkl-frame"); });
        }
      });
      root->welcome()->connectDevice(device).then([](const client::Future<void>&) {});
      return;
    }
  });
  timer->start();
}

}  // namespace quillon::screens
