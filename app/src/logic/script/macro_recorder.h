// The macro recorder: captured keyboard and mouse input becomes macro steps, with the time
// between events turned into waits, each new step merged into the one before it where the
// macro's merge rules allow.
//
// The recorder sees the fields of the library's input events (RecordedEvent), so that it can
// be driven by any source; the library's global capture (macro_bridge.h) feeds it.
// Everything runs on the UI thread, one event at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core_lib_generated.h"
#include "logic/script/macro.h"

namespace quillon::script {

enum class MacroRecorderMouseMode { none, buttonOnly, positionOnly, buttonAndPosition, positionWhenButton };
// "MacroRecorderMouseMode." followed by the mode's name.
std::string toString(MacroRecorderMouseMode mode);

// The mode of the options' three boxes: record mouse buttons, record the pointer position,
// record the position only with a button. The third counts only while the first two are on.
MacroRecorderMouseMode mouseModeFor(bool buttons, bool position, bool positionOnlyWithButton);

// The fields of one captured event.
struct RecordedEvent {
  client::InputEventType eventType = client::InputEventType::keyPress;
  std::optional<int64_t> keyCode;  // key: keyboard-page usage; button: button code
  std::optional<double> mouseX;
  std::optional<double> mouseY;
  std::optional<int64_t> scrollX;
  std::optional<int64_t> scrollY;
  uint64_t timeNanosec = 0;  // only differences count
};

// The capture's clock: nanoseconds since 1970 on the wall clock. An X server on this machine
// stamps each event with the monotonic clock's milliseconds (32 bits); the capture puts such a
// stamp on the wall clock as the wall-clock time at which the monotonic clock began that
// millisecond. The same for a stamp that the window system gave the application for one of its
// own events (`stampMs`, with the monotonic and wall clocks read together now), so that the two
// compare; none when the stamp is not of the monotonic clock (more than 10 s before now, or
// ahead of it).
std::optional<uint64_t> captureTimeOfStamp(uint64_t stampMs, std::chrono::nanoseconds monotonicNow,
                                           std::chrono::system_clock::time_point wallNow);
// The capture's time of an event of the application stamped `stampMs`, read against the clocks
// now; the wall clock now when the stamp is not of the monotonic clock.
uint64_t captureTimeOfStamp(uint64_t stampMs);
// The capture's time now.
uint64_t captureTimeNow();

// Input less than this long after the click on Record Start or before the press on Stop came
// with it: the pointer put on the button and pressed, the press and release sent together (the
// same millisecond of the server's clock, or the one next to it).
inline constexpr uint64_t kClickMomentNs = 2'000'000;

// Process-wide settings read at every event.
struct MacroRecorderSettings {
  MacroRecorderMouseMode mouseMode = MacroRecorderMouseMode::none;
  // None records the measured waits; a value replaces every wait.
  std::optional<int64_t> fixedDelay;
};

class MacroRecorder {
 public:
  // Called with each new step (`changesLast` false), and with the step handed out last as
  // new after a merge changed it (`changesLast` true): the owner puts it in place of that
  // step, wherever the step stands now in the macro being recorded.
  using OnInstr = std::function<void(const MacroInstr& step, bool changesLast)>;

  // The wait that places the pointer before a button in mode positionWhenButton, taken out
  // of the measured wait.
  static constexpr int64_t kPlacementDelay = 5;

  explicit MacroRecorder(OnInstr onInstr) : _onInstr(std::move(onInstr)) {}

  static MacroRecorderSettings& settings();
  // The recorder that receives captured events, or none.
  static std::shared_ptr<MacroRecorder>& current();
  // Passes an event to the current recorder, if any.
  static void deliver(const RecordedEvent& event);

  // Appends a wait, merged into the last step where the rules allow.
  void addDelay(int64_t ms);
  // One captured event. An event without the field that its kind needs, a key or button
  // code outside 0 to 255, or a position that is not a finite number is skipped, and so is an
  // event stamped before the time given to recordFrom.
  void handle(const RecordedEvent& event);
  // Events stamped before `timeNanosec` (the capture's clock) are not recorded: they happened
  // before the recording started, however late the capture delivers them.
  void recordFrom(uint64_t timeNanosec) { _from = timeNanosec; }

  std::optional<int64_t> startTime() const { return _startTime; }  // microseconds
  int64_t recordedDelay() const { return _recordedDelay; }
  // The number of events handled so far: while the owner's callback runs, the number of the
  // event whose steps it is given (one event may give several: a wait, a placement, its step).
  uint64_t eventNumber() const { return _events; }
  // The time of that event (the capture's clock).
  uint64_t eventTime() const { return _eventTime; }

 private:
  struct Point {
    int64_t x = 0;
    int64_t y = 0;
  };
  void addMacro(const MacroInstr& step);
  // The wait before the event at `timeUs`, counted as recorded.
  int64_t takeWait(int64_t timeUs);
  std::optional<MacroInstr> stepOf(const RecordedEvent& event) const;

  OnInstr _onInstr;
  std::optional<int64_t> _startTime;
  int64_t _recordedDelay = 0;
  std::optional<Point> _lastMousePos;
  std::optional<MacroInstr> _lastInstr;
  uint64_t _events = 0;
  uint64_t _eventTime = 0;
  uint64_t _from = 0;
};

}  // namespace quillon::script
