// Time for the screens' animations and delays. In the application every animation runs on
// Qt's animation timer and every delay on a QTimer. A ManualClock, while it exists, takes over
// both: animations (QVariantAnimation and every other QAbstractAnimation) and UiTimers advance
// only when advance() is called, so tests and the screenshot command reach end states at once
// without waiting.
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariant>
#include <QVariantAnimation>

#include <cstdint>
#include <functional>
#include <memory>

namespace quillon::ui {

class ManualAnimationDriver;

// A single-shot or repeating timer on the active clock (a QTimer, or the ManualClock).
class UiTimer : public QObject {
  Q_OBJECT

 public:
  explicit UiTimer(QObject* parent = nullptr);
  ~UiTimer() override;

  void setSingleShot(bool singleShot) { _singleShot = singleShot; }
  bool isSingleShot() const { return _singleShot; }
  void start(int ms);
  void stop();
  bool isActive() const;
  int interval() const { return _interval; }
  // A background timer (an indicator's endless spin) does not keep ManualClock::settle busy.
  void setBackground(bool on) { _background = on; }

  // Calls fn once after ms, unless context is destroyed first.
  static void singleShot(QObject* context, int ms, std::function<void()> fn);

 Q_SIGNALS:
  void timeout();

 private:
  friend class ManualClock;
  void fire();

  bool _singleShot = true;
  bool _background = false;
  int _interval = 0;
  QObject* _qtTimer = nullptr;  // the QTimer when no manual clock is active
  int64_t _due = -1;            // manual clock: due time, -1 when stopped
};

class ManualClock {
 public:
  ManualClock();
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  // The clock that is active now, if any.
  static ManualClock* active();

  // Moves time on by ms in frames of at most 16 ms: posted events are delivered, due timers
  // fire in order of their due time, and running animations advance.
  void advance(int ms);
  // Advances until no timer is pending and no animation runs, at most maxMs.
  void settle(int maxMs = 60000);
  int64_t now() const { return _now; }
  // Whether a timer is pending or an animation runs.
  bool busy() const;

 private:
  friend class UiTimer;
  void schedule(UiTimer* timer);
  void unschedule(UiTimer* timer);
  void fireDue();

  int64_t _now = 0;
  std::unique_ptr<ManualAnimationDriver> _driver;
  std::vector<UiTimer*> _timers;
};

// Curves of the screens.
QEasingCurve easeInOutQuart();  // cubic (0.77, 0) (0.175, 1)
QEasingCurve easeInOut();       // cubic (0.42, 0) (0.58, 1)
QEasingCurve easeOut();         // cubic (0, 0) (0.58, 1)
QEasingCurve easeIn();          // cubic (0.42, 0) (1, 1)

// A value animation from start to end over ms on the curve, owned by parent (not started).
QVariantAnimation* makeAnimation(QObject* parent, int ms, const QEasingCurve& curve,
                                 const QVariant& start = 0.0, const QVariant& end = 1.0);

}  // namespace quillon::ui
