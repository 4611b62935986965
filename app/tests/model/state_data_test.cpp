// Observable values: both listen policies, except lists, nested notifications, listeners
// added or cancelled during a walk, subscriptions as RAII tokens, and the Qt binding.
#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "device/state_binding.h"
#include "device/state_data.h"
#include "support/event_loop.h"

namespace quillon::model {
namespace {

using Seen = std::vector<std::optional<int>>;

// Without a value, listening calls nobody. With one, StateData calls at once only when asked to,
// while TklStateData takes no flag and calls regardless.
TEST(StateData, ListenCallsAtOnceOnlyWithAValueAndByPolicy) {
  struct Case {
    const char* name;
    bool has_value;
    bool invoke_now;  // ignored by the TKL policy
    bool tkl;
    size_t immediate_calls;
  };
  const Case cases[] = {
      {"absent value", false, true, false, 0},  {"absent, TKL", false, true, true, 0},
      {"value, invokeNow", true, true, false, 1}, {"value, no invokeNow", true, false, false, 0},
      {"value, TKL", true, false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    auto cb = [&seen](const std::optional<int>& v) { seen.push_back(v); };
    StateData<int> main;
    TklStateData<int> tkl;
    if (c.has_value) {
      main.set(7);
      tkl.set(7);
    }
    // The subscription has to stay in a variable: it cancels its listener when destroyed, and the
    // set below would then reach nobody.
    auto sub = c.tkl ? tkl.listen(cb) : main.listen(cb, c.invoke_now);
    EXPECT_EQ(seen.size(), c.immediate_calls);
    if (c.tkl) {
      tkl.set(8);
    } else {
      main.set(8);
    }
    ASSERT_EQ(seen.size(), c.immediate_calls + 1);
    EXPECT_EQ(seen.back(), 8);
  }
}

// The first set reaches both listeners with 1. The second skips a, so only b gets 2, and the
// notify skips b and hands a the current 2. Both lists end equal, though filled by different
// calls.
TEST(StateData, SetNotifiesAlsoWithAnUnchangedValueAndSkipsExcept) {
  StateData<int> data(1);
  Seen a, b;
  auto la = data.listen([&](const auto& v) { a.push_back(v); }, false);
  auto lb = data.listen([&](const auto& v) { b.push_back(v); }, false);
  data.set(1);
  data.set(2, {la.listener()});
  data.notify({lb.listener()});
  EXPECT_EQ(a, (Seen{1, 2}));
  EXPECT_EQ(b, (Seen{1, 2}));
}

TEST(StateData, ANestedSetReachesTheLaterListenersWithTheNewerValue) {
  StateData<int> data;
  Seen second;
  auto first = data.listen([&](const auto& v) {
    // The condition ends the recursion: the nested walk calls this listener with 2, which sets
    // nothing.
    if (v == 1) data.set(2);
  });
  auto other = data.listen([&](const auto& v) { second.push_back(v); });
  data.set(1);
  EXPECT_EQ(second, (Seen{2, 2})) << "nested walk first, then the outer one with the newer value";
}

TEST(StateData, ListenersAddedOrCancelledDuringAWalkNeverBreakIt) {
  StateData<int> data;
  Seen late, cancelled, kept;
  // Declared ahead of the callback that captures it by reference, and without an active listener
  // until that callback's first run.
  Subscription<int> added;
  Subscription<int> victim;
  auto adder = data.listen([&](const auto&) {
    if (!added.listener().isActive()) {
      // The value is already set at this point, so an immediate call would put 1 into the list;
      // passing false leaves the new listener waiting for the next walk.
      added = data.listen([&](const auto& v) { late.push_back(v); }, false);
    }
    victim.cancel();
  });
  // Registered after the adder, so its turn in the first walk would come just after it has been
  // cancelled.
  victim = data.listen([&](const auto& v) { cancelled.push_back(v); });
  auto keeper = data.listen([&](const auto& v) { kept.push_back(v); });
  data.set(1);
  EXPECT_TRUE(late.empty()) << "a listener added during a walk is called from the next one";
  EXPECT_TRUE(cancelled.empty()) << "a listener cancelled during a walk is not called any more";
  EXPECT_EQ(kept, (Seen{1}));
  data.set(2);
  EXPECT_EQ(late, (Seen{2}));
  EXPECT_EQ(kept, (Seen{1, 2}));
}

TEST(StateData, SubscriptionsCancelWhenTheyGoAndMayOutliveTheirValue) {
  auto data = std::make_unique<StateData<std::string>>();
  Seen dummy;
  int calls = 0;
  {
    auto sub = data->listen([&](const auto&) { ++calls; });
    data->set("a");
    EXPECT_EQ(data->listenerCount(), 1u);
  }
  EXPECT_EQ(data->listenerCount(), 0u);
  data->set("b");
  EXPECT_EQ(calls, 1);

  // Two listeners of one callback are distinct; cancelling twice, or on another value, is a
  // no-op.
  auto cb = [&](const auto&) { ++calls; };
  // The value is "b" by now, so false keeps listening itself from adding to the call count.
  auto one = data->listen(cb, false);
  auto two = data->listen(cb, false);
  StateData<std::string> other;
  other.cancel(one.listener());
  EXPECT_EQ(data->listenerCount(), 2u);
  one.listener().cancel();
  one.listener().cancel();
  EXPECT_EQ(data->listenerCount(), 1u);
  EXPECT_FALSE(one.listener() == two.listener());

  auto survivor = data->listen(cb, false);
  // Destroying the value deactivates its listeners. The subscriptions still held must not reach
  // back into it when they cancel or are destroyed later.
  data.reset();
  EXPECT_FALSE(survivor.listener().isActive());
  survivor.cancel();  // the value is gone: nothing happens
}

TEST(StateData, AThrowingCallbackEndsTheWalkAndReachesTheCaller) {
  StateData<int> data;
  int after = 0;
  auto thrower = data.listen([](const auto&) { throw std::runtime_error("boom"); });
  auto later = data.listen([&](const auto&) { ++after; });
  // The new value is stored before the walk starts and is not rolled back, so it stays 1 although
  // the set threw.
  EXPECT_THROW(data.set(1), std::runtime_error);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(data.value(), 1);
}

TEST(StateBinding, BuildsAtOnceThenOnceANextTurnForABurstOfChanges) {
  StateData<int> data(1);
  auto context = std::make_unique<QObject>();
  Seen builds;
  // The first build happens inside this call; later changes only queue one for the event loop.
  bindState(data, context.get(), [&](const std::optional<int>& v) { builds.push_back(v); });
  EXPECT_EQ(builds, (Seen{1}));
  data.set(2);
  data.set(3);
  data.notify();
  EXPECT_EQ(builds.size(), 1u) << "no build inside the notification";
  testing::runUntil([&] { return builds.size() == 2; }, std::chrono::seconds(2));
  // The predicate stays false, so the loop turns for the full 20 ms, which gives a surplus queued
  // build time to show itself.
  testing::runUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(builds, (Seen{1, 3})) << "one build with the value current then";
}

TEST(StateBinding, ADestroyedContextIsNeverBuiltAgain) {
  TklStateData<int> data(1);
  auto context = std::make_unique<QObject>();
  int builds = 0;
  bindState(data, context.get(), [&](const std::optional<int>&) { ++builds; });
  EXPECT_EQ(builds, 1) << "the TKL policy's immediate call asks for no second build";
  data.set(2);  // a build is queued
  // The loop has not turned since the set, so the build is still waiting. Destroying the context
  // has to remove the listener and also drop that build.
  context.reset();
  EXPECT_EQ(data.listenerCount(), 0u);
  testing::runUntil([] { return false; }, std::chrono::milliseconds(20));
  data.set(3);
  EXPECT_EQ(builds, 1);
}

TEST(StateBinding, AValueGoneBeforeTheQueuedBuildIsNotRead) {
  auto data = std::make_unique<StateData<int>>(1);
  QObject context;
  int builds = 0;
  bindState(*data, &context, [&](const std::optional<int>&) { ++builds; });
  data->set(2);
  // Here the context lives on and the value goes, so a living context alone is not enough for the
  // queued build to run.
  data.reset();
  testing::runUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(builds, 1);
}

}  // namespace
}  // namespace quillon::model
