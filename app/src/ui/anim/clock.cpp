/*
 * Runs timers and animations either on Qt's own time or on a clock moved by hand. UiTimer looks
 * for an active ManualClock at each start: without one it uses a QTimer, with one it records a due
 * time and joins the clock's list. advance() moves the time in small frames, ticking the animation
 * driver first and firing due timers after. The clock's list holds plain pointers, so a timer
 * takes itself off when it is destroyed.
 */
#include "ui/anim/clock.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace quillon::ui {

// Drives Qt's animation timer from the manual clock's time.
class ManualAnimationDriver : public QAnimationDriver {
 public:
  qint64 elapsed() const override { return _elapsed; }
  void setElapsed(qint64 ms) { _elapsed = ms; }
  void tick() { advance(); }

 private:
  qint64 _elapsed = 0;
};

namespace {
ManualClock* gActiveClock = nullptr;
}  // namespace

// --- UiTimer ---------------------------------------------------------------------------

UiTimer::UiTimer(QObject* parent) : QObject(parent) {}

UiTimer::~UiTimer() {
  if (ManualClock* clock = ManualClock::active()) clock->unschedule(this);
}

void UiTimer::start(int ms) {
  stop();
  _interval = std::max(0, ms);
  if (ManualClock* clock = ManualClock::active()) {
    // With the clock at 100, start(50) gives a due time of 150; a negative delay was raised to 0
    // above.
    _due = clock->now() + _interval;
    clock->schedule(this);
    return;
  }
  auto* timer = qobject_cast<QTimer*>(_qtTimer);
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &UiTimer::fire);
    _qtTimer = timer;
  }
  timer->setSingleShot(_singleShot);
  timer->start(_interval);
}

void UiTimer::stop() {
  if (auto* timer = qobject_cast<QTimer*>(_qtTimer)) timer->stop();
  if (_due >= 0) {
    _due = -1;
    if (ManualClock* clock = ManualClock::active()) clock->unschedule(this);
  }
}

bool UiTimer::isActive() const {
  if (_due >= 0) return true;
  auto* timer = qobject_cast<QTimer*>(_qtTimer);
  return timer && timer->isActive();
}

void UiTimer::fire() {
  if (_due >= 0) {
    if (_singleShot) {
      _due = -1;
    } else if (ManualClock* clock = ManualClock::active()) {
      // Counted from the old due time, not from now, so a late frame causes no drift: due at 100
      // with interval 30 and fired at 112, the next is 130. The step is at least 1 ms, or a zero
      // interval would stay due and fireDue() would not end.
      _due += std::max(1, _interval);
      clock->schedule(this);
    }
  }
  // Emitted last, since a slot may delete this timer. The due time is settled before, so a start()
  // or stop() made in a slot holds.
  Q_EMIT timeout();
}

void UiTimer::singleShot(QObject* context, int ms, std::function<void()> fn) {
  auto* timer = new UiTimer(context);
  timer->setSingleShot(true);
  QObject::connect(timer, &UiTimer::timeout, timer, [timer, fn = std::move(fn)] {
    // Posted before fn runs, because fn may destroy the context and the timer with it.
    timer->deleteLater();
    fn();
  });
  timer->start(ms);
}

// --- ManualClock -----------------------------------------------------------------------

ManualClock::ManualClock() : _driver(std::make_unique<ManualAnimationDriver>()) {
  Q_ASSERT(!gActiveClock);
  gActiveClock = this;
  _driver->install();
}

ManualClock::~ManualClock() {
  _driver->uninstall();
  // Timers still waiting are marked stopped, or isActive() would go on reporting them.
  for (UiTimer* timer : _timers) timer->_due = -1;
  gActiveClock = nullptr;
}

ManualClock* ManualClock::active() { return gActiveClock; }

void ManualClock::schedule(UiTimer* timer) {
  if (std::find(_timers.begin(), _timers.end(), timer) == _timers.end()) {
    _timers.push_back(timer);
  }
}

void ManualClock::unschedule(UiTimer* timer) {
  _timers.erase(std::remove(_timers.begin(), _timers.end(), timer), _timers.end());
}

void ManualClock::fireDue() {
  // One timer at a time, earliest first: a timer may start, stop or delete others.
  for (;;) {
    UiTimer* next = nullptr;
    for (UiTimer* timer : _timers) {
      if (timer->_due >= 0 && timer->_due <= _now && (!next || timer->_due < next->_due)) {
        next = timer;
      }
    }
    if (!next) return;
    // Taken off the list before firing; a repeating timer puts itself back in fire(). A slot may
    // delete the timer, so next is not touched afterwards.
    unschedule(next);
    next->fire();
    QCoreApplication::sendPostedEvents();
  }
}

void ManualClock::advance(int ms) {
  int left = std::max(0, ms);
  QCoreApplication::sendPostedEvents();
  // advance(40) takes frames of 16, 16 and 8 ms, and from time 0 a timer due at 20 fires with the
  // clock at 32. advance(0) still runs one round, which fires timers already due.
  do {
    const int step = std::min(left, 16);
    _now += step;
    left -= step;
    _driver->setElapsed(_now);
    if (_driver->isRunning()) _driver->tick();
    QCoreApplication::sendPostedEvents();
    fireDue();
    // A deferred delete may have been posted by an animation's end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  } while (left > 0);
}

bool ManualClock::busy() const {
  // Qt starts an animation in two queued steps (the animation joins its timer, then the timer
  // starts the driver); each round of posted events takes one. An animation started by an
  // event handler just now (a click on a switch) must count as running.
  for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
  return _driver->isRunning() ||
         std::any_of(_timers.begin(), _timers.end(), [](UiTimer* t) { return t->_due >= 0 && !t->_background; });
}

void ManualClock::settle(int maxMs) {
  // A repeating timer not marked as background stays pending, so the limit is what ends the loop
  // then: the default 60000 allows 3750 frames.
  for (int spent = 0; spent < maxMs && busy(); spent += 16) advance(16);
}

// --- curves and animations -------------------------------------------------------------

namespace {
QEasingCurve cubic(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The curve starts at (0, 0) by itself; the end point (1, 1) has to be given.
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}
}  // namespace

QEasingCurve easeInOutQuart() { return cubic(0.77, 0, 0.175, 1); }
QEasingCurve easeInOut() { return cubic(0.42, 0, 0.58, 1); }
QEasingCurve easeOut() { return cubic(0, 0, 0.58, 1); }
QEasingCurve easeIn() { return cubic(0.42, 0, 1, 1); }

QVariantAnimation* makeAnimation(QObject* parent, int ms, const QEasingCurve& curve,
                                 const QVariant& start, const QVariant& end) {
  auto* animation = new QVariantAnimation(parent);
  animation->setDuration(std::max(0, ms));
  animation->setEasingCurve(curve);
  animation->setStartValue(start);
  animation->setEndValue(end);
  return animation;
}

}  // namespace quillon::ui
