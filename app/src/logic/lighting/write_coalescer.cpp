/*
 * Runs a record's writes one after another through a State shared with the completion callback. A
 * request during a write only sets one flag, however many arrive; the completion launches the
 * waiting write after a success and clears the flag after a refusal. The State outlives the
 * coalescer while a write runs, and its alive flag keeps the callbacks from being called
 * afterwards.
 */
#include "logic/lighting/write_coalescer.h"

#include <exception>
#include <utility>

namespace quillon::lighting {

struct WriteCoalescer::State {
  Start start;
  Refused refused;
  Taken taken;
  bool inFlight = false;
  bool waiting = false;
  bool alive = true;
  size_t started = 0;
};

WriteCoalescer::WriteCoalescer(Start start, Refused refused, Taken taken)
    : _state(std::make_shared<State>()) {
  _state->start = std::move(start);
  _state->refused = std::move(refused);
  _state->taken = std::move(taken);
}

WriteCoalescer::~WriteCoalescer() { _state->alive = false; }

void WriteCoalescer::request() {
  if (_state->inFlight) {
    _state->waiting = true;
    return;
  }
  launch(_state);
}

void WriteCoalescer::dropPending() { _state->waiting = false; }
bool WriteCoalescer::busy() const { return _state->inFlight; }
bool WriteCoalescer::pending() const { return _state->waiting; }
size_t WriteCoalescer::started() const { return _state->started; }

void WriteCoalescer::launch(const std::shared_ptr<State>& state) {
  // The flags are set before start() runs, so a request() made from inside it waits instead of
  // launching a second write.
  state->inFlight = true;
  state->waiting = false;
  ++state->started;
  client::Future<std::string> write = client::Future<std::string>::ready(std::string());
  try {
    write = state->start();
  } catch (const std::exception& e) {
    write = client::Future<std::string>::ready(std::string(e.what()));
  }
  write.then([state](const client::Future<std::string>& done) {
    state->inFlight = false;
    std::string failure;
    if (done.error()) {
      failure = "Failed to write";
      try {
        std::rethrow_exception(done.error());
      } catch (const std::exception& e) {
        failure = e.what();
      } catch (...) {
      }
    } else {
      failure = done.get();
    }
    if (!state->alive) return;
    if (!failure.empty()) {
      state->waiting = false;
      if (state->refused) state->refused(failure);
      return;
    }
    if (state->taken) state->taken();
    // taken() may destroy the coalescer, so alive is read again before the next launch.
    if (state->alive && state->waiting) launch(state);
  });
}

}  // namespace quillon::lighting
