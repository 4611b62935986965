/*
 * Runs an input source on a listener thread and hands its events to a callable through a bounded
 * queue. Each event is converted on the listener thread, where repeats of a held key are filtered
 * out, then queued; a second thread, living only as long as the listener, takes it out and calls
 * the callable. One mutex guards the callable and the idle, starting, capturing state that callers
 * of a start wait on; another guards the queue, so neither the source nor a start waits for a
 * running callable.
 */
#include "api/input_recorder.h"

#include <array>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "api/host/x11_record_source.h"
#include "api/log.h"
#include "quillon/physical_keys.h"

namespace quillon {
namespace {

constexpr uint32_t kXKeyCodeOffset = 8;

// Usage id by X key code, for the keys that the listener names (the shared physical-key
// table); 0 for any other key.
constexpr std::array<uint8_t, 256> kUsageByXKeyCode = [] {
  std::array<uint8_t, 256> table{};
  for (const physical_keys::PhysicalKey& key : physical_keys::kKeys) {
    // Input code 30 fills slot 38. at() makes a code beyond the table a compile error, as the
    // table is built at compile time.
    if (key.listener_named) table.at(key.input_code + kXKeyCodeOffset) = key.usage;
  }
  return table;
}();

int32_t saturating_code(uint32_t value) {
  constexpr auto kMax = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(value > kMax ? kMax : value);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Slot value 0 means the key has no usage id, so its platform code is passed through, as are codes
// of 256 and up.
int32_t key_usage_code(uint32_t platform_key) {
  if (platform_key < kUsageByXKeyCode.size() && kUsageByXKeyCode[platform_key] != 0) {
    return kUsageByXKeyCode[platform_key];
  }
  return saturating_code(platform_key);
}

int32_t button_code(const MouseButton& button) {
  switch (button.kind) {
    case MouseButton::Kind::left: return 1;
    case MouseButton::Kind::right: return 2;
    case MouseButton::Kind::middle: return 4;
    case MouseButton::Kind::extra: break;
  }
  // Extra button 1 gives 8 << 0 = 8 and button 4 gives 8 << 3 = 64; button 5 falls through and
  // gives plain 5, which is no longer a single bit.
  if (button.extra_number >= 1 && button.extra_number <= 4) {
    return int32_t{8} << (button.extra_number - 1);
  }
  return saturating_code(button.extra_number);
}

uint64_t time_nanosec(std::chrono::system_clock::time_point time) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return since_epoch < 0 ? 0 : static_cast<uint64_t>(since_epoch);
}

bool KeyStates::press(uint32_t key) {
  std::lock_guard lock(mutex_);
  // A key seen for the first time is inserted as false, so its first press counts as new.
  bool& pressed = pressed_[key];
  if (pressed) return false;
  pressed = true;
  return true;
}

void KeyStates::release(uint32_t key) {
  std::lock_guard lock(mutex_);
  pressed_[key] = false;
}

std::optional<InputEvent> to_input_event(const HostInputEvent& event, KeyStates& key_states) {
  const uint64_t time = time_nanosec(event.time);
  auto keyed = [time](InputEventType type, int32_t code) {
    return InputEvent(type, code, std::nullopt, std::nullopt, std::nullopt, std::nullopt, time);
  };
  return std::visit(
      Overloaded{
          [&](const HostKeyPress& e) -> std::optional<InputEvent> {
            // Only presses are filtered: a release is reported even when no press of that key was
            // seen, for example one held since before the capture began.
            if (!key_states.press(e.key)) return std::nullopt;
            return keyed(InputEventType::keyPress, key_usage_code(e.key));
          },
          [&](const HostKeyRelease& e) -> std::optional<InputEvent> {
            key_states.release(e.key);
            return keyed(InputEventType::keyRelease, key_usage_code(e.key));
          },
          [&](const HostButtonPress& e) -> std::optional<InputEvent> {
            return keyed(InputEventType::buttonPress, button_code(e.button));
          },
          [&](const HostButtonRelease& e) -> std::optional<InputEvent> {
            return keyed(InputEventType::buttonRelease, button_code(e.button));
          },
          [&](const HostPointerMove& e) -> std::optional<InputEvent> {
            return InputEvent(InputEventType::mouseMove, std::nullopt, e.x, e.y, std::nullopt,
                              std::nullopt, time);
          },
          [&](const HostWheelTurn& e) -> std::optional<InputEvent> {
            return InputEvent(InputEventType::mouseWheel, std::nullopt, std::nullopt,
                              std::nullopt, e.dx, e.dy, time);
          },
      },
      event.what);
}

InputRecorder::InputRecorder(InputSourceFactory make_source,
                             std::chrono::milliseconds start_limit)
    : make_source_(std::move(make_source)), start_limit_(start_limit) {}

// The thread is moved out under the lock but joined without it, because run() takes the same mutex
// to set its final state and would otherwise never finish.
InputRecorder::~InputRecorder() {
  std::jthread listener;
  {
    std::lock_guard lock(mutex_);
    listener = std::move(listener_);
  }
  if (listener.joinable()) {
    listener.request_stop();
    listener.join();
  }
}

bool InputRecorder::start_input_record(InputEventCallback callback) {
  auto shared = std::make_shared<const InputEventCallback>(std::move(callback));
  std::unique_lock lock(mutex_);
  // The callable is replaced before the outcome of the start is known, so it stays registered even
  // when this call answers false.
  callback_ = std::move(shared);
  const auto deadline = std::chrono::steady_clock::now() + start_limit_;
  bool launched = false;
  for (;;) {
    if (state_ == State::capturing) return true;
    // Idle is met either before this call launched a listener or after that listener ended;
    // launched tells the two apart and limits each call to one attempt.
    if (state_ == State::idle) {
      // A start of this call that ended here could not come up.
      if (launched) return false;
      // A listener that ended has left run() and no longer takes the lock, so it can be
      // joined here.
      if (listener_.joinable()) listener_.join();
      // Set before the thread exists, so that a concurrent start waits for this listener instead
      // of launching a second one.
      state_ = State::starting;
      listener_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
      launched = true;
    }
    // Starting: this call's listener, or an earlier one still on its way up or down.
    if (state_changed_.wait_until(lock, deadline) == std::cv_status::timeout &&
        state_ == State::starting) {
      listener_.request_stop();
      print_error_line("Error: cannot record input: the capture did not start in time");
      return false;
    }
  }
}

bool InputRecorder::listening() const {
  std::lock_guard lock(mutex_);
  return state_ != State::idle;
}

void InputRecorder::mark_capturing(const std::stop_token& stop) {
  std::lock_guard lock(mutex_);
  // A capture that comes up after its start timed out has already been asked to stop, and must not
  // be announced as capturing.
  if (state_ == State::starting && !stop.stop_requested()) {
    state_ = State::capturing;
    state_changed_.notify_all();
  }
}

// Runs one listener from start to end: resets the queue, starts delivery, listens until the source
// returns, drains the queue, and only then reports idle.
void InputRecorder::run(const std::stop_token& stop) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.clear();
    source_done_ = false;
    dropping_ = false;
  }
  std::jthread delivery([this](const std::stop_token& s) { deliver_queued(s); });
  // This error stands when the factory is empty or returns null.
  Result<Unit> outcome = Err{std::string("the input listener could not be made")};
  {
    // A stop of the listener must also reach the delivery thread, which has a stop token of its
    // own and could otherwise sleep on or keep working through the queue.
    std::stop_callback stop_delivery(stop, [&delivery] { delivery.request_stop(); });
    // An exception leaving a thread's function would terminate the process, so it is turned into
    // an outcome here.
    try {
      std::unique_ptr<InputSource> source = make_source_ ? make_source_() : nullptr;
      if (source) {
        bool up = false;  // a source's first event means it is up, whether or not it said so
        outcome = source->listen(
            [&](const HostInputEvent& event) {
              if (!std::exchange(up, true)) mark_capturing(stop);
              queue(event);
            },
            [&] {
              if (!std::exchange(up, true)) mark_capturing(stop);
            },
            stop);
      }
    } catch (const std::exception& e) {
      outcome = Err{std::string("the input listener failed: ") + e.what()};
    } catch (...) {
      outcome = Err{std::string("the input listener failed")};
    }
    // What was captured is still delivered, unless the recorder stops.
    {
      // Set under the queue's lock so that the delivery thread cannot miss it between testing its
      // condition and going to sleep.
      std::lock_guard lock(queue_mutex_);
      source_done_ = true;
    }
    queue_changed_.notify_all();
    // Joined before the state turns idle, so the next listener never resets the queue while an old
    // delivery thread still uses it.
    delivery.join();
  }
  if (!outcome.ok()) print_error_line("Error: " + outcome.error());
  std::lock_guard lock(mutex_);
  state_ = State::idle;
  state_changed_.notify_all();
}

void InputRecorder::queue(const HostInputEvent& event) {
  std::optional<InputEvent> input;
  try {
    // Converted before the limit is checked, so the key states stay right even for events that are
    // then dropped.
    input = to_input_event(event, key_states_);
    if (!input) return;
    std::lock_guard lock(queue_mutex_);
    if (queue_.size() >= kQueueLimit) {
      // One message per run of drops: the flag is cleared by the next event that fits.
      if (!std::exchange(dropping_, true)) {
        print_error_line("Error: input events dropped: the application does not take them");
      }
      return;
    }
    dropping_ = false;
    queue_.push_back(std::move(*input));
  } catch (...) {
    return;  // out of memory: this event is lost, the next one is tried
  }
  queue_changed_.notify_one();
}

void InputRecorder::deliver_queued(const std::stop_token& stop) {
  for (;;) {
    std::optional<InputEvent> next;
    {
      std::unique_lock lock(queue_mutex_);
      // The wait gives the condition's value, so false means stopped with nothing queued and the
      // source not done.
      if (!queue_changed_.wait(lock, stop, [&] { return !queue_.empty() || source_done_; })) {
        return;  // stopped
      }
      // Stopped, or the listener ended and everything was delivered.
      if (stop.stop_requested() || queue_.empty()) return;
      // Moved out so that the callable runs without the queue's lock and new events can be queued
      // meanwhile.
      next.emplace(std::move(queue_.front()));
      queue_.pop_front();
    }
    deliver(*next);
  }
}

void InputRecorder::deliver(const InputEvent& event) {
  std::shared_ptr<const InputEventCallback> callback;
  {
    std::lock_guard lock(mutex_);
    // The shared copy keeps the callable alive while it runs, even if another start replaces it;
    // the event in hand still goes to the old one.
    callback = callback_;
  }
  if (!callback || !*callback) return;
  try {
    (*callback)(event);
  } catch (...) {
    // The application's callable failed on this event; the next one is handled as usual.
  }
}

namespace {

struct InstalledSource {
  std::mutex mutex;
  InputSourceFactory make_source;
};

InstalledSource& installed_source() {
  // Never destroyed, as the listener of the process's recorder may still ask for the factory while
  // the process exits.
  static auto* installed = new InstalledSource();
  return *installed;
}

}  // namespace

// Only stores the factory: a listener that is already running keeps its source.
void install_process_input_source(InputSourceFactory make_source) {
  auto& installed = installed_source();
  std::lock_guard lock(installed.mutex);
  installed.make_source = std::move(make_source);
}

InputRecorder& default_input_recorder() {
  static auto* recorder = new InputRecorder([]() -> std::unique_ptr<InputSource> {
    InputSourceFactory make_source;
    {
      auto& installed = installed_source();
      std::lock_guard lock(installed.mutex);
      // Looked up at each listener start, and copied so that the factory runs without the lock
      // held.
      make_source = installed.make_source;
    }
    if (make_source) return make_source();
    return make_x11_record_source(std::nullopt);
  });
  return *recorder;
}

namespace input_recorder {

void init_app() {}

bool start_input_record(InputEventCallback callback, InputRecorder& recorder) {
  return recorder.start_input_record(std::move(callback));
}

}  // namespace input_recorder
}  // namespace quillon
