// One record's writes from a page: at most one write (with its save-all) in
// flight; changes completed while it runs are joined into one next write, which
// sends the record as it is when that write starts (the latest values win). A
// refused write drops what was waiting and reports the refusal once: nothing
// more is written for the changes made before it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "bridge/future.h"

namespace quillon::lighting {

class WriteCoalescer {
 public:
  // `start` writes the record and saves; it answers the failure's text, empty
  // when taken.
  using Start = std::function<client::Future<std::string>()>;
  // Called once per refused write, with its text.
  using Refused = std::function<void(const std::string& failure)>;

  // Called once per write the keyboard took (and saved).
  using Taken = std::function<void()>;

  WriteCoalescer(Start start, Refused refused, Taken taken = nullptr);
  ~WriteCoalescer();
  WriteCoalescer(const WriteCoalescer&) = delete;
  WriteCoalescer& operator=(const WriteCoalescer&) = delete;

  // A change is complete: write now, or after the write in flight.
  void request();
  // Drops a write that waits (the one in flight runs to its end).
  void dropPending();
  bool busy() const;
  bool pending() const;
  // Writes started so far.
  size_t started() const;

 private:
  struct State;
  static void launch(const std::shared_ptr<State>& state);
  std::shared_ptr<State> _state;
};

}  // namespace quillon::lighting
