// The input recorder over a scripted listener: delivery, the listener's thread, failures.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "api/input_recorder.h"
#include "testing/host_input/fake_input_source.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using testing::FakeInputBus;

// Pushes scripted host events into a FakeInputBus and checks what an InputRecorder, built on the
// bus's factory, hands to its callable or writes to stderr. Events are pushed on the test's thread
// and the callable runs on the listener's, so results are read only after a wait.
// Received::wait_for waits for the callable, while the bus's wait_until_delivered can return with
// the callable still blocked. Failures are scripted on the bus before the start they should hit.
// The fixed start time lets expected times be computed exactly.
const std::chrono::system_clock::time_point kStart{std::chrono::seconds(1'000)};
constexpr uint32_t kKeyA = 38;  // X key code of A

HostInputEvent press(uint32_t key) { return {HostKeyPress{key}, kStart}; }
HostInputEvent release(uint32_t key) { return {HostKeyRelease{key}, kStart}; }
HostInputEvent move(double x, double y) { return {HostPointerMove{x, y}, kStart}; }

// What a callable received, and on which threads.
class Received {
 public:
  InputEventCallback callback() {
    return [this](const InputEvent& event) { add(event); };
  }
  // Both lists grow under one lock, so threads_[i] is the thread that delivered events_[i].
  void add(const InputEvent& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }
  // Waits for at least `count` events, not exactly that many, and events that came earlier count
  // too. Tests that rule out extra events compare the size afterwards. Returns false when the
  // limit passes first.
  bool wait_for(size_t count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
  }
  // Returns a copy taken under the lock, so a test can index it while the listener's thread is
  // still adding.
  std::vector<InputEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<InputEvent> events_;
  std::vector<std::thread::id> threads_;
};

// Polls every millisecond, for states such as listening() that offer the test nothing to wait on.
// The condition is tested before the deadline, so one that already holds succeeds whatever the
// limit.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(InputRecorder, NothingListensBeforeTheFirstStart) {
  FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  bus.push(press(kKeyA));
  // An absence cannot be waited for; the pause gives a listener that should not exist time to show
  // up.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(bus.listen_count(), 0);
  EXPECT_FALSE(recorder.listening());
}

TEST(InputRecorder, DeliversEventsInOrderOnOneListenerThread) {
  FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  Received received;
  EXPECT_TRUE(recorder.start_input_record(received.callback()));
  ASSERT_TRUE(bus.wait_until_listening(5s));
  EXPECT_TRUE(recorder.listening());

  bus.push(press(kKeyA));
  bus.push(press(kKeyA));  // auto-repeat: dropped
  bus.push(move(10, 20));
  bus.push(release(kKeyA));
  bus.push({HostWheelTurn{0, -1}, kStart});
  // Five events go in and four come out. Had the repeat got through, this wait would still
  // succeed, so the exact size is checked below.
  ASSERT_TRUE(received.wait_for(4));
  ASSERT_TRUE(bus.wait_until_delivered(5s));

  const auto events = received.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].auto_accessor_get_event_type(), InputEventType::keyPress);
  // The X code 38 pushed in comes out as 4, the recorder's own code for the same key.
  EXPECT_EQ(events[0].auto_accessor_get_key_code(), 4);
  EXPECT_EQ(events[1].auto_accessor_get_event_type(), InputEventType::mouseMove);
  EXPECT_EQ(events[1].auto_accessor_get_mouse_x(), 10.0);
  EXPECT_EQ(events[2].auto_accessor_get_event_type(), InputEventType::keyRelease);
  EXPECT_EQ(events[3].auto_accessor_get_event_type(), InputEventType::mouseWheel);
  EXPECT_EQ(events[3].auto_accessor_get_scroll_y(), -1);

  const auto threads = received.threads();
  EXPECT_NE(threads[0], std::this_thread::get_id());
  for (const auto& id : threads) EXPECT_EQ(id, threads[0]);
}

TEST(InputRecorder, CaptureGoesOnWhileTheCallableIsBusy) {
  // The application's UI thread answers late; the listener takes every event meanwhile, and
  // each keeps the time the source gave it.
  FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  Received received;
  std::mutex mutex;
  std::condition_variable changed;
  bool busy = true;
  // Blocks the first call until the test clears `busy`, so the other moves can only be taken if
  // the listener does not run the callable itself.
  recorder.start_input_record([&](const InputEvent& event) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !busy; });
    received.add(event);
  });
  ASSERT_TRUE(bus.wait_until_listening(5s));
  constexpr int kMoves = 200;
  for (int i = 0; i < kMoves; ++i) {
    // Position and time both encode the index: move 3 has x 3 and lies 15 ms after kStart, the
    // last one x 199 and 995 ms.
    bus.push({HostPointerMove{static_cast<double>(i), 0}, kStart + std::chrono::milliseconds(5 * i)});
  }
  // Kept in a variable and checked only after the release: an ASSERT here would leave the test
  // with the callable still blocked.
  const bool taken = bus.wait_until_delivered(5s);
  {
    // The flag changes under the mutex the callable waits with; otherwise the wake-up could fall
    // between its check of `busy` and its sleep, and be lost.
    std::lock_guard lock(mutex);
    busy = false;
  }
  changed.notify_all();
  EXPECT_TRUE(taken) << "the listener waited for the callable";
  ASSERT_TRUE(received.wait_for(kMoves));
  const auto events = received.events();
  for (int i = 0; i < kMoves; ++i) {
    const InputEvent& e = events[static_cast<size_t>(i)];
    EXPECT_EQ(e.auto_accessor_get_mouse_x(), static_cast<double>(i));
    EXPECT_EQ(e.auto_accessor_get_time_nanosec(),
              time_nanosec(kStart + std::chrono::milliseconds(5 * i)));
  }
}

TEST(InputRecorder, CallableMayStartRecordingAgainWhileCalled) {
  // No lock of the recorder is held during the call: a callable that registers a new
  // callable from inside its call does not deadlock, and the new one gets the next event.
  FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  Received second;
  std::atomic<int> first_calls{0};
  recorder.start_input_record([&](const InputEvent&) {
    ++first_calls;
    // The first move is used up by this call, which swaps the callable; the second move, x 2, then
    // goes to `second`. The same listener carries on, so the listen count stays 1.
    recorder.start_input_record(second.callback());
  });
  bus.push(move(1, 1));
  bus.push(move(2, 2));
  ASSERT_TRUE(second.wait_for(1));
  EXPECT_EQ(first_calls.load(), 1);
  EXPECT_EQ(second.events()[0].auto_accessor_get_mouse_x(), 2.0);
  EXPECT_EQ(bus.listen_count(), 1);
}

TEST(InputRecorder, ThrowingCallableDoesNotStopTheListener) {
  FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  Received received;
  recorder.start_input_record([&](const InputEvent& event) {
    if (event.auto_accessor_get_mouse_x() == 1.0) throw std::runtime_error("application failed");
    // An int is not a std::exception, so a handler for that type alone would let it escape the
    // thread and terminate the process.
    if (event.auto_accessor_get_mouse_x() == 2.0) throw 42;
    received.add(event);
  });
  bus.push(move(1, 0));
  bus.push(move(2, 0));
  bus.push(move(3, 0));
  ASSERT_TRUE(received.wait_for(1));
  EXPECT_EQ(received.events()[0].auto_accessor_get_mouse_x(), 3.0);
  EXPECT_TRUE(recorder.listening());
}

TEST(InputRecorder, LaterStartReplacesTheCallableWithoutASecondListener) {
  FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  Received first;
  Received second;
  recorder.start_input_record(first.callback());
  bus.push(move(1, 1));
  // The first move must have arrived before the callable is replaced, or it could still be queued
  // and go to `second`.
  ASSERT_TRUE(first.wait_for(1));
  recorder.start_input_record(second.callback());
  bus.push(move(2, 2));
  ASSERT_TRUE(second.wait_for(1));
  ASSERT_TRUE(bus.wait_until_delivered(5s));
  EXPECT_EQ(first.events().size(), 1u);
  EXPECT_EQ(second.events().size(), 1u);
  EXPECT_EQ(bus.listen_count(), 1);
}

TEST(InputRecorder, KeyStatesOutliveTheCallable) {
  // A key held while the application switches recorders is not pressed again.
  FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  Received first;
  Received second;
  recorder.start_input_record(first.callback());
  bus.push(press(kKeyA));
  ASSERT_TRUE(first.wait_for(1));
  recorder.start_input_record(second.callback());
  // The recorder still holds A as pressed from the first callable's time, so this press counts as
  // a repeat and `second` sees only the release.
  bus.push(press(kKeyA));
  bus.push(release(kKeyA));
  ASSERT_TRUE(second.wait_for(1));
  ASSERT_TRUE(bus.wait_until_delivered(5s));
  ASSERT_EQ(second.events().size(), 1u);
  EXPECT_EQ(second.events()[0].auto_accessor_get_event_type(), InputEventType::keyRelease);
}

TEST(InputRecorder, ListenerThatCannotStartReportsAndEnds) {
  FakeInputBus bus;
  // Applies to the next listen only, which is why the later start on the same bus succeeds.
  bus.fail_next_listen("cannot record input: no X display: DISPLAY is not set");
  InputRecorder recorder(bus.factory());
  Received received;
  ::testing::internal::CaptureStderr();
  // The start answers only once the listener has ended, so the reason is written by then.
  EXPECT_FALSE(recorder.start_input_record(received.callback()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(recorder.listening());
  EXPECT_EQ(err, "Error: cannot record input: no X display: DISPLAY is not set\n");
  EXPECT_TRUE(received.events().empty());

  // A later start tries again.
  EXPECT_TRUE(recorder.start_input_record(received.callback()));
  ASSERT_TRUE(bus.wait_until_listening(5s));
  bus.push(move(5, 5));
  ASSERT_TRUE(received.wait_for(1));
}

TEST(InputRecorder, ListenerThatFailsLaterReportsAndEnds) {
  FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  Received received;
  recorder.start_input_record(received.callback());
  ASSERT_TRUE(bus.wait_until_listening(5s));
  bus.push(move(1, 1));
  ASSERT_TRUE(received.wait_for(1));
  ::testing::internal::CaptureStderr();
  bus.end_listen("lost the connection to the X display \":5\"");
  // The listener ends on its own thread, so its state is polled. The captured text is fetched
  // before the ASSERT, so a failure does not leave stderr redirected.
  const bool ended = eventually([&] { return !recorder.listening(); });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_EQ(err, "Error: lost the connection to the X display \":5\"\n");
}

TEST(InputRecorder, FactoryWithoutSourceReportsAndEnds) {
  // A factory may return null; the recorder then reports a message of its own, as there is no
  // source to supply a reason.
  InputRecorder recorder([] { return std::unique_ptr<InputSource>(); });
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(recorder.start_input_record([](const InputEvent&) {}));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(recorder.listening());
  EXPECT_EQ(err, "Error: the input listener could not be made\n");
}

TEST(InputRecorder, EmptyCallableIsNeverCalled) {
  FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  recorder.start_input_record(InputEventCallback{});
  bus.push(move(1, 1));
  // With no callable to observe, the proof is that the event is still taken and the listener stays
  // up.
  ASSERT_TRUE(bus.wait_until_delivered(5s));
  EXPECT_TRUE(recorder.listening());
}

TEST(InputRecorder, DestructionStopsTheListener) {
  FakeInputBus bus;
  auto recorder = std::make_unique<InputRecorder>(bus.factory());
  recorder->start_input_record([](const InputEvent&) {});
  ASSERT_TRUE(bus.wait_until_listening(5s));
  const auto started = std::chrono::steady_clock::now();
  // Destroys the recorder while its source is listening and no event is on the way, so the stop
  // has to wake the listener by itself. The time limit catches a slow stop.
  recorder.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(InputRecorderModule, StartAnswersWhetherTheCaptureCameUp) {
  FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  input_recorder::init_app();
  ::testing::internal::CaptureStderr();
  bus.fail_next_listen("nothing to listen to");
  EXPECT_FALSE(input_recorder::start_input_record([](const InputEvent&) {}, recorder));
  EXPECT_TRUE(input_recorder::start_input_record([](const InputEvent&) {}, recorder));
  EXPECT_TRUE(recorder.listening());
  // Once up, a start answers at once.
  EXPECT_TRUE(input_recorder::start_input_record([](const InputEvent&) {}, recorder));
  // Three starts give a count of one: the failed listen is not counted, and the third start reuses
  // the running listener.
  EXPECT_EQ(bus.listen_count(), 1);
  ::testing::internal::GetCapturedStderr();
}

TEST(InputRecorder, CaptureThatNeverComesUpIsStoppedAndAnswersFalse) {
  FakeInputBus bus;
  bus.never_start_next();
  // The second argument limits how long a start waits for the capture to come up.
  InputRecorder recorder(bus.factory(), 200ms);
  Received received;
  ::testing::internal::CaptureStderr();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(recorder.start_input_record(received.callback()));
  EXPECT_GE(std::chrono::steady_clock::now() - began, 200ms);
  // After a timeout the start may answer while the listener is still shutting down, so this is
  // polled, unlike the check after a listen that fails outright.
  EXPECT_TRUE(eventually([&] { return !recorder.listening(); }));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Error: cannot record input: the capture did not start in time\n");

  // The next start makes a new listener, which comes up.
  EXPECT_TRUE(recorder.start_input_record(received.callback()));
  // A listen that never comes up is counted, unlike one that fails, so the new listener makes two.
  EXPECT_EQ(bus.listen_count(), 2);
  bus.push(move(3, 3));
  EXPECT_TRUE(received.wait_for(1));
}

TEST(InputRecorder, StartDuringAStoppingListenerWaitsForItAndStartsAnew) {
  FakeInputBus bus;
  bus.never_start_next();
  InputRecorder recorder(bus.factory(), 100ms);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(recorder.start_input_record([](const InputEvent&) {}));
  // Asked again at once, while the stopped listener may still be on its way down.
  EXPECT_TRUE(recorder.start_input_record([](const InputEvent&) {}));
  ::testing::internal::GetCapturedStderr();
  // Two listens show that the second start did not mistake the stopping listener for a usable one;
  // reusing it would have left the count at one.
  EXPECT_EQ(bus.listen_count(), 2);
}

}  // namespace
}  // namespace quillon
