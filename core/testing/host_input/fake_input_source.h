// A scripted global listener for the input recorder's tests: the test pushes listener events,
// and the listening source delivers them in order on the recorder's listener thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api/input_recorder.h"

namespace quillon::testing {

class FakeInputBus {
 public:
  FakeInputBus();

  // Makes sources that listen on this bus.
  InputSourceFactory factory();

  // Queues one event for the listening source.
  void push(const HostInputEvent& event);
  // The next listen fails at once with `reason`.
  void fail_next_listen(std::string reason);
  // The next listen waits for events or a stop without ever saying that its capture is up (a
  // display that hangs).
  void never_start_next();
  // The running listen ends with `reason` once the queued events are delivered.
  void end_listen(std::string reason);

  // How many times a source started listening.
  int listen_count() const;
  // Waits until a source listens; false after `limit`.
  bool wait_until_listening(std::chrono::milliseconds limit) const;
  // Waits until every queued event was handed to the handler and the handler returned.
  bool wait_until_delivered(std::chrono::milliseconds limit) const;

  struct State;  // shared with the sources

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillon::testing
