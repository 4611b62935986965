// Animations and delays on the manual clock: end states without waiting, timers in order.
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/anim/clock.h"

namespace quillon::ui {
namespace {

// No real time passes: the two advances of 150 add up to the duration of 300.
TEST(Clock, AnAnimationReachesItsEndValueWhenTheClockPassesItsDuration) {
  ManualClock clock;
  QObject owner;
  QVariantAnimation* a = makeAnimation(&owner, 300, easeInOutQuart());
  std::vector<double> seen;
  QObject::connect(a, &QVariantAnimation::valueChanged,
                   [&](const QVariant& v) { seen.push_back(v.toDouble()); });
  bool finished = false;
  QObject::connect(a, &QAbstractAnimation::finished, [&] { finished = true; });
  a->start();
  clock.advance(150);
  EXPECT_FALSE(finished);
  ASSERT_FALSE(seen.empty());
  // Halfway through, the curve stands near 0.596, so the value must lie strictly between the ends.
  EXPECT_GT(seen.back(), 0.0);
  EXPECT_LT(seen.back(), 1.0);
  clock.advance(150);
  EXPECT_TRUE(finished);
  EXPECT_DOUBLE_EQ(a->currentValue().toDouble(), 1.0);
  // Values never go back on a monotonic curve.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
}

// The first curve is not symmetric: its values at 0.25 and 0.75 add up to 1.0092, those of the
// second to 1. Swapped or mirrored control points would therefore show.
TEST(Clock, CurvesHaveTheirShapes) {
  struct Case {
    const char* name;
    QEasingCurve curve;
    double at25, at50, at75;
  };
  const Case cases[] = {
      // ease-in-out-quart: flat at both ends, steep in the middle (values of the cubic
      // (0.77, 0) (0.175, 1) solved independently).
      {"easeInOutQuart", easeInOutQuart(), 0.0529, 0.5960, 0.9563},
      {"easeInOut", easeInOut(), 0.1292, 0.5, 0.8708},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ends are held far tighter than the points between, because an animation must land on its
    // end value.
    EXPECT_NEAR(c.curve.valueForProgress(0.0), 0.0, 1e-6);
    EXPECT_NEAR(c.curve.valueForProgress(1.0), 1.0, 1e-6);
    EXPECT_NEAR(c.curve.valueForProgress(0.5), c.at50, 0.01);
    EXPECT_NEAR(c.curve.valueForProgress(0.25), c.at25, 0.01);
    EXPECT_NEAR(c.curve.valueForProgress(0.75), c.at75, 0.01);
  }
}

TEST(Clock, TimersFireInTheOrderOfTheirDueTimes) {
  ManualClock clock;
  std::vector<int> order;
  QObject owner;
  // The later timer is started first, so firing in the order of starting would give 200, 100.
  UiTimer::singleShot(&owner, 200, [&] { order.push_back(200); });
  UiTimer::singleShot(&owner, 100, [&] { order.push_back(100); });
  UiTimer repeating(&owner);
  repeating.setSingleShot(false);
  int ticks = 0;
  QObject::connect(&repeating, &UiTimer::timeout, [&] { ++ticks; });
  repeating.start(50);
  clock.advance(99);
  EXPECT_TRUE(order.empty());
  // The repeating timer has fired at 50; its next turn is at 100.
  EXPECT_EQ(ticks, 1);
  clock.advance(1);
  EXPECT_EQ(order, std::vector<int>{100});
  clock.advance(100);
  EXPECT_EQ(order, (std::vector<int>{100, 200}));
  // Ticks at 50, 100, 150 and 200.
  EXPECT_EQ(ticks, 4);
  repeating.stop();
  // Both single shots have fired by now, so the stopped timer was the last thing that could keep
  // the clock busy.
  EXPECT_FALSE(clock.busy());
}

TEST(Clock, ATimerWhoseContextGoesNeverFires) {
  ManualClock clock;
  bool fired = false;
  auto context = std::make_unique<QObject>();
  UiTimer::singleShot(context.get(), 10, [&] { fired = true; });
  context.reset();
  // Well past the due time of 10, so a timer that outlived its context would have fired.
  clock.advance(50);
  EXPECT_FALSE(fired);
}

// Each timeout before the third starts the timer again, so it fires at 10, 20 and 30. settle() has
// to follow timers that are started while it runs.
TEST(Clock, ATimerRestartedFromItsOwnTimeoutRunsAgain) {
  ManualClock clock;
  UiTimer timer;
  int fired = 0;
  QObject::connect(&timer, &UiTimer::timeout, [&] {
    if (++fired < 3) timer.start(10);
  });
  timer.start(10);
  clock.settle();
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(clock.now() >= 30, true);
}

TEST(Clock, BackgroundTimersDoNotKeepSettleBusy) {
  ManualClock clock;
  UiTimer spin;
  spin.setSingleShot(false);
  spin.setBackground(true);
  int ticks = 0;
  QObject::connect(&spin, &UiTimer::timeout, [&] { ++ticks; });
  spin.start(16);
  // The timer is running, yet does not count as work to wait for; it still ticks when time is
  // advanced, at 16, 32, 48 and 64.
  EXPECT_FALSE(clock.busy());
  clock.advance(64);
  EXPECT_EQ(ticks, 4);
}

}  // namespace
}  // namespace quillon::ui
