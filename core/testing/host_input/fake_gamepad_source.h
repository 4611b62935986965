// A scripted gamepad library for the gamepad polls' tests: the test queues source events,
// and the context's source hands them out in order.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api/gamepad.h"

namespace quillon::testing {

class FakeGamepadBus {
 public:
  FakeGamepadBus();

  // Opens sources that read this bus (or fails, after fail_open).
  GamepadSourceFactory factory();

  void push(const GamepadSourceEvent& event);
  // Every later opening fails with `reason`.
  void fail_open(std::string reason);

  int open_count() const;
  size_t pending() const;

  struct State;  // shared with the sources

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillon::testing
