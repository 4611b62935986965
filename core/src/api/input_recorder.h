// The input recorder: global keyboard and mouse capture for macro recording.
//
// Once recording has been started, every key press and release, mouse button press and
// release, pointer move and wheel turn on the whole desktop reaches the registered callable as
// one InputEvent. The capture itself is an InputSource (X11 RECORD in the product, a scripted
// fake in the tests); this module turns the source's events into InputEvents: key codes as
// usage ids of the USB HID keyboard page, mouse buttons as bits, the wall-clock time in
// nanoseconds, and without the system's auto-repeat of a held key.
//
// Threads. The listener runs on a thread of its own, started by the first
// start_input_record and kept until the process ends (the tests' recorders stop it when they
// are destroyed). It never waits for the callable: each event is stamped and queued, and a
// delivery thread of the listener calls the callable, one event at a time, in the order the
// source reported them, and with no lock of the recorder held. So a slow application delays
// the events it gets, never their times or the capture. A callable that throws is ignored
// and the next event is delivered as usual.
//
// Key events are never printed or logged.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <variant>

#include "api/result.h"
#include "api/veyra_device/structures/event_records.h"

namespace quillon {

// A mouse button as the listener names it: the three main buttons, or an extra button with
// its number (1 for the first extra button).
struct MouseButton {
  enum class Kind { left, right, middle, extra };
  Kind kind = Kind::left;
  uint32_t extra_number = 0;  // extra buttons only

  friend bool operator==(const MouseButton&, const MouseButton&) = default;
};

// One event of the global listener, in the listener's own terms. Keys are the platform's key
// codes (on X, the X key code: the Linux input event code + 8).
struct HostKeyPress {
  uint32_t key = 0;
  friend bool operator==(const HostKeyPress&, const HostKeyPress&) = default;
};
struct HostKeyRelease {
  uint32_t key = 0;
  friend bool operator==(const HostKeyRelease&, const HostKeyRelease&) = default;
};
struct HostButtonPress {
  MouseButton button;
  friend bool operator==(const HostButtonPress&, const HostButtonPress&) = default;
};
struct HostButtonRelease {
  MouseButton button;
  friend bool operator==(const HostButtonRelease&, const HostButtonRelease&) = default;
};
// The pointer moved to (x, y), in the desktop's coordinates.
struct HostPointerMove {
  double x = 0;
  double y = 0;
  friend bool operator==(const HostPointerMove&, const HostPointerMove&) = default;
};
// A wheel turned: positive dy away from the user (up), positive dx to the right, in notches.
struct HostWheelTurn {
  int64_t dx = 0;
  int64_t dy = 0;
  friend bool operator==(const HostWheelTurn&, const HostWheelTurn&) = default;
};

struct HostInputEvent {
  std::variant<HostKeyPress, HostKeyRelease, HostButtonPress, HostButtonRelease,
               HostPointerMove, HostWheelTurn>
      what;
  // The wall-clock time of the event (on X, the server's time of it).
  std::chrono::system_clock::time_point time;

  friend bool operator==(const HostInputEvent&, const HostInputEvent&) = default;
};

using HostInputHandler = std::function<void(const HostInputEvent&)>;
using CaptureStarted = std::function<void()>;

// The global keyboard and mouse listener.
class InputSource {
 public:
  virtual ~InputSource() = default;

  // Captures the desktop's input and calls `handler` for every event, on the calling thread,
  // until `stop` is requested (then it answers success) or the capture fails or cannot start
  // (then it answers what went wrong, in a sentence). Calls `started` once, before the first
  // event, when the capture is up. Never throws.
  virtual Result<Unit> listen(const HostInputHandler& handler, const CaptureStarted& started,
                              std::stop_token stop) = 0;
};

using InputSourceFactory = std::function<std::unique_ptr<InputSource>()>;

// The key code of a platform key: a named key gives its usage id on the keyboard page of the
// USB HID usage tables; any other key keeps its platform code.
int32_t key_usage_code(uint32_t platform_key);

// The code of a mouse button: 1 left, 2 right, 4 middle; extra buttons 1 to 4 give 8, 16, 32
// and 64, any other extra button its own number.
int32_t button_code(const MouseButton& button);

// Nanoseconds since 1970-01-01 00:00:00 UTC; 0 for an earlier time.
uint64_t time_nanosec(std::chrono::system_clock::time_point time);

// Which keys are held, by platform key. A key without an entry counts as not pressed.
class KeyStates {
 public:
  // Records the key as pressed; false when it already was (an auto-repeat).
  bool press(uint32_t key);
  void release(uint32_t key);

 private:
  std::mutex mutex_;
  std::unordered_map<uint32_t, bool> pressed_;
};

// The InputEvent of one listener event, filling only the fields of its kind; nothing for the
// repeat of a held key.
std::optional<InputEvent> to_input_event(const HostInputEvent& event, KeyStates& key_states);

using InputEventCallback = std::function<void(const InputEvent&)>;

class InputRecorder {
 public:
  // How long a start waits for the capture to come up.
  static constexpr std::chrono::milliseconds kStartLimit{5'000};
  // How many events may wait for the callable; more are dropped (the application is not
  // taking them).
  static constexpr size_t kQueueLimit = 1 << 16;

  // `make_source` makes the listener's source each time a listener starts.
  explicit InputRecorder(InputSourceFactory make_source,
                         std::chrono::milliseconds start_limit = kStartLimit);
  // Stops the listener and waits for its thread.
  ~InputRecorder();

  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  // Registers `callback` as the receiver of every event from now on, replacing the callable
  // of an earlier start, and starts the listener when none is running. Answers true once the
  // capture is up (at once when it already was), false when it cannot start: the listener
  // then writes "Error: " and the reason on standard error and ends, and no event arrives (a
  // later start tries again). A capture that is not up within the start limit is stopped and
  // answers false. Blocks the calling thread for at most the start limit; never call it from
  // the callable while the capture is still starting.
  bool start_input_record(InputEventCallback callback);

  // True while the listener runs (starting or capturing).
  bool listening() const;

 private:
  enum class State { idle, starting, capturing };

  void run(const std::stop_token& stop);
  void queue(const HostInputEvent& event);
  // The delivery thread: calls the callable with the queued events until the listener ended
  // and the queue is empty, or until `stop`.
  void deliver_queued(const std::stop_token& stop);
  void deliver(const InputEvent& event);
  void mark_capturing(const std::stop_token& stop);

  InputSourceFactory make_source_;
  std::chrono::milliseconds start_limit_;
  KeyStates key_states_;
  mutable std::mutex mutex_;  // callback_, state_ and listener_
  std::condition_variable state_changed_;
  std::shared_ptr<const InputEventCallback> callback_;
  State state_ = State::idle;
  std::jthread listener_;
  std::mutex queue_mutex_;  // queue_, source_done_, dropping_
  std::condition_variable_any queue_changed_;
  std::deque<InputEvent> queue_;
  bool source_done_ = false;
  bool dropping_ = false;
};

// The process's recorder, capturing from the X display named by DISPLAY (or from the sources
// of an installed factory). Never destroyed: its listener runs until the process ends.
InputRecorder& default_input_recorder();

// From the next start of its listener on, the process's recorder captures from sources that
// `make_source` makes instead of the X display (the simulated build's stand-in desktop); an
// empty factory goes back to the X display.
void install_process_input_source(InputSourceFactory make_source);

namespace input_recorder {

// The input recorder module's start-up: prepares nothing (the listener starts with the first
// recording). Never fails.
void init_app();

// See InputRecorder::start_input_record.
bool start_input_record(InputEventCallback callback,
                        InputRecorder& recorder = default_input_recorder());

}  // namespace input_recorder
}  // namespace quillon
