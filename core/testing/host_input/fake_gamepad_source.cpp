/*
 * Plays a scripted gamepad library from memory. The bus, its factories and the sources they open
 * share one state by shared pointer, and its mutex guards every access. Events pushed on the bus
 * leave through whichever source polls first, so two open sources split the queue between them.
 */
#include "testing/host_input/fake_gamepad_source.h"

#include <deque>
#include <mutex>
#include <utility>

namespace quillon::testing {

struct FakeGamepadBus::State {
  mutable std::mutex mutex;
  std::deque<GamepadSourceEvent> queue;
  std::optional<std::string> open_failure;
  int opens = 0;
};

namespace {

class FakeGamepadSource final : public GamepadSource {
 public:
  explicit FakeGamepadSource(std::shared_ptr<FakeGamepadBus::State> state)
      : state_(std::move(state)) {}

  std::optional<GamepadSourceEvent> next_event() override {
    std::lock_guard lock(state_->mutex);
    // An empty queue answers at once; polling never waits for a push.
    if (state_->queue.empty()) return std::nullopt;
    GamepadSourceEvent event = state_->queue.front();
    state_->queue.pop_front();
    return event;
  }

 private:
  std::shared_ptr<FakeGamepadBus::State> state_;
};

}  // namespace

FakeGamepadBus::FakeGamepadBus() : state_(std::make_shared<State>()) {}

GamepadSourceFactory FakeGamepadBus::factory() {
  // The lambda holds the state itself, not the bus, so a factory and its sources stay usable after
  // the bus is gone.
  return [state = state_]() -> Result<std::unique_ptr<GamepadSource>> {
    std::lock_guard lock(state->mutex);
    ++state->opens;
    // The opening was counted just above, so open_count includes failed ones. The reason is copied
    // rather than moved because later openings need it too.
    if (state->open_failure) return Err{*state->open_failure};
    return std::unique_ptr<GamepadSource>(std::make_unique<FakeGamepadSource>(state));
  };
}

void FakeGamepadBus::push(const GamepadSourceEvent& event) {
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(event);
}

void FakeGamepadBus::fail_open(std::string reason) {
  std::lock_guard lock(state_->mutex);
  state_->open_failure = std::move(reason);
}

int FakeGamepadBus::open_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->opens;
}

size_t FakeGamepadBus::pending() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

}  // namespace quillon::testing
