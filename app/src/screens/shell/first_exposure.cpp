#include "screens/shell/first_exposure.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace quillon::screens {
namespace {

// Owned by the native window, so it goes with it; runs its work once and deletes itself.
class ExposureWatch : public QObject {
 public:
  ExposureWatch(QWindow* window, std::function<void()> then, std::chrono::milliseconds fallback)
      : QObject(window), _then(std::move(then)) {
    window->installEventFilter(this);
    QTimer::singleShot(fallback, this, [this] { fire(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      // After the exposure's own paint, not inside it.
      QTimer::singleShot(0, this, [this] { fire(); });
    }
    return false;
  }

 private:
  void fire() {
    if (!_then) return;
    std::exchange(_then, nullptr)();
    deleteLater();
  }

  std::function<void()> _then;
};

}  // namespace

void afterFirstExposed(QWidget* window, std::function<void()> then,
                       std::chrono::milliseconds fallback) {
  window->winId();  // makes the native window
  if (QWindow* handle = window->windowHandle()) {
    new ExposureWatch(handle, std::move(then), fallback);
    return;
  }
  QTimer::singleShot(fallback, window, std::move(then));
}

}  // namespace quillon::screens
