#include "ui/controls/repeat_press.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>

#include <cstdlib>

namespace quillon::ui::controls {

RepeatPressRule::RepeatPressRule(std::function<Limits()> limits) : _limits(std::move(limits)) {}

bool RepeatPressRule::takes(const Press& press) {
  if (_last && *_last == press) return false;
  const Limits limits = _limits();
  const bool goesOn = _last && _last->clock == press.clock && press.time >= _last->time &&
                      press.time - _last->time < limits.intervalMs &&
                      std::abs(press.x - _last->x) <= limits.distance &&
                      std::abs(press.y - _last->y) <= limits.distance;
  _last = press;
  return !goesOn;
}

RepeatPressRule& repeatPresses() {
  static RepeatPressRule rule([] {
    const QStyleHints* hints = QGuiApplication::styleHints();
    return RepeatPressRule::Limits{hints->mouseDoubleClickInterval(), hints->mouseDoubleClickDistance()};
  });
  return rule;
}

Press pressOf(const QMouseEvent& event) {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  const QPoint at = event.globalPosition().toPoint();
  // An event handed on by a graphics proxy (the TKL canvas) may come without the platform's time.
  if (event.timestamp() != 0) return {static_cast<int64_t>(event.timestamp()), Press::Clock::event, at.x(), at.y()};
  return {clock.elapsed(), Press::Clock::toolkit, at.x(), at.y()};
}

namespace {

// Keeps the last press of the pointer's left button on a push button.
class PressKeeper : public QObject {
 public:
  using QObject::QObject;
  std::optional<Press> press;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // The second press of a double click may reach a widget as the double click alone.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
      const auto* m = static_cast<const QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton) press = pressOf(*m);
    }
    return false;
  }
};

}  // namespace

void connectOncePerDoubleClick(QAbstractButton* button, QObject* context, std::function<void()> action) {
  auto* keeper = new PressKeeper(button);
  button->installEventFilter(keeper);
  QObject::connect(button, &QAbstractButton::clicked, context, [keeper, action = std::move(action)] {
    const std::optional<Press> press = std::exchange(keeper->press, std::nullopt);
    if (!press || repeatPresses().takes(*press)) action();
  });
}

}  // namespace quillon::ui::controls
