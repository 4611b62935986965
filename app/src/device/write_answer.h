// The keyboard's answer to one write of the device model: the record the keyboard echoed when
// it took the write, else the failure's own text (the library's error, the refusal, or no answer
// in time). An echo cut short of the record written is a refusal (record_reach.h). A reply
// labelled with another command or index is not the write's answer: the library goes on waiting
// for its own until the reply wait ends.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/future.h"
#include "device/record_reach.h"
#include "quillon/channel_timing.h"

namespace quillon::model {

template <class R>
struct WriteAnswer {
  std::shared_ptr<R> echoed;
  // Empty when the keyboard took the write.
  std::string failure;

  bool taken() const { return echoed != nullptr; }
  explicit operator bool() const { return taken(); }

  // A write that never reached the keyboard.
  static WriteAnswer notSent(std::string text) { return WriteAnswer{nullptr, std::move(text)}; }
};

// When a write went out to the keyboard (set by the write queue as it starts the call): a
// write that came back without an echo after the library's whole reply wait was not answered in
// time; one that came back sooner was answered, and refused.
using WriteStart = std::shared_ptr<std::optional<std::chrono::steady_clock::time_point>>;

// The answer of `written`, a write of `what` ("key record 3") whose record reached `sent`
// (recordReach; none: the echo is not measured) and that went out at `started` (none: not
// known): its echo; an error of the call gives "Failed to write <what>: <error>"; no echo "The
// keyboard did not take <what>", or "The keyboard did not answer <what> in time" once the
// library's reply wait had passed since the write went out; an echo that reaches less far than
// the record sent "The keyboard did not take <what>: its answer was cut short".
template <class R>
client::Future<WriteAnswer<R>> answerOf(client::Future<std::shared_ptr<R>> written,
                                        std::string what, std::optional<size_t> sent = std::nullopt,
                                        WriteStart started = nullptr) {
  WriteAnswer<R> answer;
  try {
    answer.echoed = co_await written;
  } catch (const std::exception& e) {
    answer.failure = "Failed to write " + what + ": " + e.what();
  } catch (...) {
    answer.failure = "Failed to write " + what;
  }
  if (!answer.echoed && answer.failure.empty()) {
    const bool waitedOut = started && *started &&
                           std::chrono::steady_clock::now() - **started >= channel_timing::kReplyWait;
    answer.failure = waitedOut ? "The keyboard did not answer " + what + " in time"
                               : "The keyboard did not take " + what;
  }
  if (answer.echoed && sent && !echoIsWhole(*answer.echoed, *sent)) {
    answer.echoed = nullptr;
    answer.failure = "The keyboard did not take " + what + ": its answer was cut short";
  }
  co_return answer;
}

// The outcome of one write of a change, whatever its record: whether the keyboard took it, else
// the failure's text.
struct WriteOutcome {
  bool taken = false;
  std::string failure;
};

// The outcome of `written`, a write of the device model.
template <class R>
client::Future<WriteOutcome> outcomeOf(client::Future<WriteAnswer<R>> written) {
  WriteOutcome outcome;
  try {
    const WriteAnswer<R> answer = co_await written;
    outcome.taken = answer.taken();
    outcome.failure = answer.failure;
  } catch (const std::exception& e) {
    outcome.failure = e.what();
  }
  co_return outcome;
}

// The writes of one change: what VeyraDevice::commit saves together.
using ChangeWrites = std::vector<client::Future<WriteOutcome>>;

// The answer of a commit: the first failure's text (empty when every write was taken and the
// change saved) and which writes the keyboard refused, by their place in the ChangeWrites.
struct CommitAnswer {
  std::string failure;
  std::vector<size_t> refused;

  bool saved() const { return failure.empty(); }
  bool refusedAt(size_t place) const {
    for (const size_t r : refused) {
      if (r == place) return true;
    }
    return false;
  }
};

}  // namespace quillon::model
