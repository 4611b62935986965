/*
 * Plays a scripted global input listener. The test thread changes a shared state through the bus,
 * while a source's listen call loops on another thread, handing queued events to the handler until
 * a stop or a scripted end. One mutex guards the state and one condition variable announces its
 * changes to both sides, which lets the test wait for listening and for delivery. Callbacks run
 * with the mutex released.
 */
#include "testing/host_input/fake_input_source.h"

#include <condition_variable>
#include <utility>

namespace quillon::testing {

struct FakeInputBus::State {
  mutable std::mutex mutex;
  mutable std::condition_variable_any changed;
  std::deque<HostInputEvent> queue;
  std::optional<std::string> fail_next;
  std::optional<std::string> end_with;
  bool silent_next = false;
  int listens = 0;
  bool listening = false;
  bool delivering = false;
};

namespace {

class FakeInputSource final : public InputSource {
 public:
  explicit FakeInputSource(std::shared_ptr<FakeInputBus::State> state)
      : state_(std::move(state)) {}

  Result<Unit> listen(const HostInputHandler& handler, const CaptureStarted& started,
                      std::stop_token stop) override {
    std::unique_lock lock(state_->mutex);
    // A scripted failure is used up here, before the listen is counted or announced, so
    // listen_count and wait_until_listening do not see it.
    if (state_->fail_next) {
      std::string reason = std::move(*state_->fail_next);
      state_->fail_next.reset();
      return Err{std::move(reason)};
    }
    ++state_->listens;
    state_->listening = true;
    state_->changed.notify_all();
    // The exchange clears the flag, so just one listen stays silent. The lock is dropped for
    // started(), since the callback may call the bus, whose methods take the same mutex.
    if (!std::exchange(state_->silent_next, false)) {
      lock.unlock();
      started();
      lock.lock();
    }
    Result<Unit> outcome = Unit{};
    for (;;) {
      state_->changed.wait(lock, stop, [&] { return !state_->queue.empty() || state_->end_with; });
      // A stop wins over queued events: they stay in the queue for a later listen, and the outcome
      // remains a success.
      if (stop.stop_requested()) break;
      // An empty queue here means that end_with woke the loop. Testing the queue first delivers
      // all pending events before the scripted end.
      if (state_->queue.empty()) {
        outcome = Err{std::move(*state_->end_with)};
        state_->end_with.reset();
        break;
      }
      const HostInputEvent event = state_->queue.front();
      state_->queue.pop_front();
      // The event has left the queue but is not handled yet; this flag keeps wait_until_delivered
      // from returning while the handler still runs.
      state_->delivering = true;
      lock.unlock();
      handler(event);
      lock.lock();
      state_->delivering = false;
      state_->changed.notify_all();
    }
    state_->listening = false;
    state_->changed.notify_all();
    return outcome;
  }

 private:
  std::shared_ptr<FakeInputBus::State> state_;
};

}  // namespace

FakeInputBus::FakeInputBus() : state_(std::make_shared<State>()) {}

InputSourceFactory FakeInputBus::factory() {
  return [state = state_]() -> std::unique_ptr<InputSource> {
    return std::make_unique<FakeInputSource>(state);
  };
}

void FakeInputBus::push(const HostInputEvent& event) {
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(event);
  state_->changed.notify_all();
}

void FakeInputBus::fail_next_listen(std::string reason) {
  std::lock_guard lock(state_->mutex);
  state_->fail_next = std::move(reason);
}

void FakeInputBus::never_start_next() {
  std::lock_guard lock(state_->mutex);
  state_->silent_next = true;
}

void FakeInputBus::end_listen(std::string reason) {
  std::lock_guard lock(state_->mutex);
  state_->end_with = std::move(reason);
  state_->changed.notify_all();
}

int FakeInputBus::listen_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->listens;
}

bool FakeInputBus::wait_until_listening(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // The flag is set before started() is called, so a true answer does not mean that the callback
  // has returned.
  return state_->changed.wait_for(lock, limit, [&] { return state_->listening; });
}

bool FakeInputBus::wait_until_delivered(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit,
                                  [&] { return state_->queue.empty() && !state_->delivering; });
}

}  // namespace quillon::testing
