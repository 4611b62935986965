/*
 * Writes start-up milestones as trace lines and, on request, opens frames without a user.
 * Milestones go through traceStartup(), which does nothing unless QUILLON_STARTUP_TRACE is 1. A
 * window's first exposure reaches it through an event filter. The automatic opens come from a
 * polling object that asks the welcome page to connect a listed keyboard and then waits for its
 * pagePushed signal; the front entry of its list is the kind being opened.
 */
#include "screens/shell/startup_trace.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <fstream>
#include <iomanip>
#include <string>
#include <unistd.h>

#include "bridge/diagnostics.h"
#include "device/keyboards.h"
#include "logic/shell/welcome.h"
#include "screens/frames/sixty_frame_view.h"
#include "screens/frames/tkl_frame_view.h"
#include "screens/shell/root_view.h"

namespace quillon::screens {

namespace {

// Milliseconds since the process started (its start time in /proc, against the boot clock).
double sinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The process name stands in parentheses and may itself hold spaces or a ")", so the fields are
  // counted from the last ")".
  const auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  // Field 22 (starttime) counted from the state field (3) after the name.
  size_t pos = close + 2;
  // Nineteen steps lead from field 3 to field 22, each to the character after the next space.
  for (int field = 3; field < 22 && pos != std::string::npos; ++field) pos = all.find(' ', pos) + 1;
  const double startTicks = std::stod(all.substr(pos, all.find(' ', pos) - pos));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  // The start time is in clock ticks since boot: at 100 ticks per second, 12345 ticks are 123450
  // ms.
  return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class ExposeWatch : public QObject {
 public:
  ExposeWatch(QWindow* window, const char* event) : QObject(window), _event(event) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // An expose event also comes when a window stops being exposed, hence the isExposed() test.
    // The cast holds because the filter is installed on a QWindow.
    if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      traceStartup(_event);
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  // Kept as a pointer, so the text must outlive the wait for the first exposure; a string literal
  // does.
  const char* _event;
};

}  // namespace

bool startupTraceOn() { return qEnvironmentVariable("QUILLON_STARTUP_TRACE") == QLatin1String("1"); }

void traceStartup(const char* event) {
  if (!startupTraceOn()) return;
  const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  client::Line() << "startup-trace " << event << ' ' << std::fixed << std::setprecision(1)
                 << sinceProcessStart() << ' ' << static_cast<long long>(wall);
}

void traceWhenExposed(QWidget* window, const char* event) {
  if (!startupTraceOn()) return;
  window->winId();  // makes the native window
  if (QWindow* handle = window->windowHandle()) handle->installEventFilter(new ExposeWatch(handle, event));
}

namespace {

// Opens the frames of QUILLON_STARTUP_OPEN one after the other: each as soon as a keyboard of
// its kind is listed, traced "<kind>-frame" once it shows, then left for the next.
class StartupOpener : public QObject {
 public:
  StartupOpener(RootView* root, QStringList kinds) : QObject(root), _root(root), _kinds(std::move(kinds)) {
    connect(root->welcome(), &WelcomePage::pagePushed, this, [this](QWidget* page) { pushed(page); });
    _timer.setInterval(5);
    connect(&_timer, &QTimer::timeout, this, [this] { look(); });
    _timer.start();
  }

 private:
  static bool hasSixtyPid(const client::DeviceId& device) {
    try {
      return model::productIdOf(device) == shell::kSixtyPid;
    } catch (...) {
      // A product id that cannot be had counts as not "60", so look() takes such a keyboard for
      // "tkl".
      return false;
    }
  }

  void look() {
    if (_kinds.isEmpty()) {
      _timer.stop();
      return;
    }
    const auto devices = shell::DeviceList::instance().list();
    if (!_listedTraced && !devices.empty()) {
      _listedTraced = true;
      traceStartup(devices.size() > 1 ? "listed-several" : "listed-one");
    }
    const bool sixty = _kinds.front() == QLatin1String("60");
    for (const auto& device : devices) {
      if (hasSixtyPid(device) != sixty) continue;
      // Polling stops before the connect, or a tick 5 ms later could connect the same keyboard
      // again. pushed() starts it again for the next kind.
      _timer.stop();
      _root->welcome()->connectDevice(device).then([](const client::Future<void>&) {});
      return;
    }
  }

  void pushed(QWidget* page) {
    if (_kinds.isEmpty()) return;
    const bool sixty = _kinds.front() == QLatin1String("60");
    const bool matches = sixty ? qobject_cast<SixtyFrameView*>(page) != nullptr
                               : qobject_cast<TklFrameView*>(page) != nullptr;
    if (!matches) return;
    _kinds.removeFirst();
    const bool last = _kinds.isEmpty();
    // The signal is emitted inside the welcome page's event handling; the zero delay puts the
    // trace after control has returned to the event loop.
    QTimer::singleShot(0, this, [this, sixty, last] {
      traceStartup(sixty ? "sixty-frame" : "tkl-frame");
      if (last) return;
      // Back to the welcome page after the frame's first turns, then the next frame.
      QTimer::singleShot(300, this, [this] {
        _root->navigator()->popToRoot();
        _timer.start();
      });
    });
  }

  RootView* _root;
  QStringList _kinds;
  QTimer _timer;
  bool _listedTraced = false;
};

}  // namespace

// Kinds are matched exactly: "tkl, 60" yields just "tkl", because " 60" keeps its space. The
// opener is a child of root and is destroyed with it.
void armStartupOpen(RootView* root) {
  QStringList kinds;
  for (const QString& kind : qEnvironmentVariable("QUILLON_STARTUP_OPEN").split(u',', Qt::SkipEmptyParts)) {
    if (kind == QLatin1String("tkl") || kind == QLatin1String("60")) kinds << kind;
  }
  if (kinds.isEmpty()) return;
  new StartupOpener(root, std::move(kinds));
}

}  // namespace quillon::screens
