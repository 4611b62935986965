/*
 * Turns captured events into macro steps and the time between them into waits. deliver passes an
 * event to the current recorder's handle, which filters it by mouse mode and time stamp, builds a
 * step with stepOf, takes the elapsed time from takeWait, and sends waits and step through
 * addMacro. There each one is merged into the last step or appended, and the owner's callback is
 * told which. Settings and the current recorder are shared by the whole process; the timing and
 * the last step belong to each recorder.
 */
#include "logic/script/macro_recorder.h"

#include <algorithm>
#include <cmath>

namespace quillon::script {
namespace {

using Type = client::InputEventType;

bool isButton(Type type) { return type == Type::buttonPress || type == Type::buttonRelease; }

// positionWhenButton belongs here too: its moves must pass the filter in handle so that the
// pointer's place can be remembered.
bool recordsPosition(MacroRecorderMouseMode mode) {
  return mode == MacroRecorderMouseMode::positionOnly ||
         mode == MacroRecorderMouseMode::buttonAndPosition ||
         mode == MacroRecorderMouseMode::positionWhenButton;
}

bool recordsButtons(MacroRecorderMouseMode mode) {
  return mode == MacroRecorderMouseMode::buttonOnly ||
         mode == MacroRecorderMouseMode::buttonAndPosition ||
         mode == MacroRecorderMouseMode::positionWhenButton;
}

// A coordinate rounded toward zero; none when it is not a finite number.
std::optional<int64_t> coordinate(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  constexpr double kLimit = 1e15;
  // Clamping to 1e15 keeps the conversion to int64_t defined for huge values; -3.7 becomes -3.
  return static_cast<int64_t>(std::trunc(std::fmax(-kLimit, std::fmin(kLimit, *value))));
}

std::optional<uint8_t> byteCode(std::optional<int64_t> code) {
  // Steps hold the code in one byte, so without the range check 256 would wrap to 0.
  if (!code || *code < 0 || *code > 255) return std::nullopt;
  return static_cast<uint8_t>(*code);
}

}  // namespace

std::optional<uint64_t> captureTimeOfStamp(uint64_t stampMs, std::chrono::nanoseconds monotonicNow,
                                           std::chrono::system_clock::time_point wallNow) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  // Modulo 2^32 ms, as the server counts: how many milliseconds before now the stamp's began.
  const int64_t nowMs = std::chrono::duration_cast<milliseconds>(monotonicNow).count();
  // The 32-bit subtraction survives the counter's wrap: with now at 2^32 + 5 and a stamp of
  // 4294967290 the age is 11. Read as signed, a stamp ahead of now comes out negative.
  const auto ageMs = static_cast<int32_t>(static_cast<uint32_t>(nowMs) - static_cast<uint32_t>(stampMs));
  constexpr int32_t kReach = 10'000;
  // One millisecond ahead is still accepted; two ahead, or more than 10,000 behind, gives none.
  if (ageMs < -1 || ageMs > kReach) return std::nullopt;
  // nowMs - ageMs is the stamp's full millisecond, and the part of a millisecond in monotonicNow
  // stays in the age: now 5000.7 ms with stamp 4990 gives 10.7 ms.
  const nanoseconds age = monotonicNow - milliseconds(nowMs - ageMs);
  const int64_t wall = std::chrono::duration_cast<nanoseconds>(wallNow.time_since_epoch()).count() - age.count();
  return wall < 0 ? 0 : static_cast<uint64_t>(wall);
}

uint64_t captureTimeNow() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ns < 0 ? 0 : static_cast<uint64_t>(ns);
}

uint64_t captureTimeOfStamp(uint64_t stampMs) {
  // The clocks are read one right after the other, since a gap between the readings would shift
  // the result by as much.
  const auto monotonic = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  const auto wall = std::chrono::system_clock::now();
  if (const auto time = captureTimeOfStamp(stampMs, monotonic, wall)) return *time;
  return captureTimeNow();
}

std::string toString(MacroRecorderMouseMode mode) {
  switch (mode) {
    case MacroRecorderMouseMode::none: return "MacroRecorderMouseMode.none";
    case MacroRecorderMouseMode::buttonOnly: return "MacroRecorderMouseMode.buttonOnly";
    case MacroRecorderMouseMode::positionOnly: return "MacroRecorderMouseMode.positionOnly";
    case MacroRecorderMouseMode::buttonAndPosition:
      return "MacroRecorderMouseMode.buttonAndPosition";
    case MacroRecorderMouseMode::positionWhenButton:
      return "MacroRecorderMouseMode.positionWhenButton";
  }
  return "MacroRecorderMouseMode.";
}

MacroRecorderMouseMode mouseModeFor(bool buttons, bool position, bool positionOnlyWithButton) {
  if (buttons && position) {
    return positionOnlyWithButton ? MacroRecorderMouseMode::positionWhenButton
                                  : MacroRecorderMouseMode::buttonAndPosition;
  }
  if (buttons) return MacroRecorderMouseMode::buttonOnly;
  if (position) return MacroRecorderMouseMode::positionOnly;
  return MacroRecorderMouseMode::none;
}

MacroRecorderSettings& MacroRecorder::settings() {
  static MacroRecorderSettings settings;
  return settings;
}

std::shared_ptr<MacroRecorder>& MacroRecorder::current() {
  static std::shared_ptr<MacroRecorder> current;
  return current;
}

void MacroRecorder::deliver(const RecordedEvent& event) {
  // Held for the call, so that a recorder replaced by its own callback lives to its end.
  const std::shared_ptr<MacroRecorder> recorder = current();
  if (recorder) recorder->handle(event);
}

void MacroRecorder::addDelay(int64_t ms) { addMacro(MacroDelayInstr{ms < 0 ? 0 : ms}); }

void MacroRecorder::addMacro(const MacroInstr& step) {
  if (_lastInstr) {
    // mergeStep works on _lastInstr in place, so after a merge it already holds the changed step
    // that the callback receives. A dropped step changes nothing and is not reported.
    switch (mergeStep(*_lastInstr, step, true)) {
      case StepMerge::merged:
        if (_onInstr) _onInstr(*_lastInstr, true);
        return;
      case StepMerge::dropped:
        return;
      case StepMerge::append:
        break;
    }
  }
  _lastInstr = step;
  if (_onInstr) _onInstr(step, false);
}

int64_t MacroRecorder::takeWait(int64_t timeUs) {
  // Until a first step has set the start time there is nothing to measure from, so a recording
  // never opens with a wait, not even a fixed one.
  if (!_startTime) return 0;
  int64_t wait = 0;
  if (const auto fixed = settings().fixedDelay) {
    wait = *fixed;
  } else {
    // Microseconds since the first step, in whole milliseconds, less what was counted.
    wait = (timeUs - *_startTime) / 1000 - _recordedDelay;
  }
  if (wait < 0) wait = 0;  // a clock that went back
  // Fixed waits are counted too. After a clock that went back, measured waits stay 0 until the
  // time passes what was already counted.
  _recordedDelay += wait;
  return wait;
}

std::optional<MacroInstr> MacroRecorder::stepOf(const RecordedEvent& event) const {
  switch (event.eventType) {
    case Type::mouseMove: {
      const auto x = coordinate(event.mouseX);
      const auto y = coordinate(event.mouseY);
      if (!x || !y) return std::nullopt;
      return MacroAbsMovInstr{*x, *y, 0};
    }
    case Type::mouseWheel:
      // One axis is enough; the missing one counts as 0.
      if (!event.scrollX && !event.scrollY) return std::nullopt;
      return MacroMouseWheelInstr{event.scrollX.value_or(0), event.scrollY.value_or(0), 0};
    case Type::keyPress:
    case Type::keyRelease: {
      const auto code = byteCode(event.keyCode);
      if (!code) return std::nullopt;
      return MacroKeyboardInstr{*code,
                                event.eventType == Type::keyPress ? MacroKeyState::pressed
                                                                  : MacroKeyState::released,
                                0};
    }
    case Type::buttonPress:
    case Type::buttonRelease: {
      const auto code = byteCode(event.keyCode);
      if (!code) return std::nullopt;
      return MacroMouseBtnInstr{*code,
                                event.eventType == Type::buttonPress ? MacroKeyState::pressed
                                                                     : MacroKeyState::released,
                                0};
    }
  }
  return std::nullopt;
}

void MacroRecorder::handle(const RecordedEvent& event) {
  const MacroRecorderMouseMode mode = settings().mouseMode;
  if (event.eventType == Type::mouseMove && !recordsPosition(mode)) return;
  // The wheel follows the button setting, while keys are recorded in every mode.
  if ((isButton(event.eventType) || event.eventType == Type::mouseWheel) && !recordsButtons(mode)) {
    return;
  }
  if (event.timeNanosec < _from) return;
  // Counted before any callback runs, so eventNumber and eventTime already describe this event.
  // Events that yield no step are counted as well.
  ++_events;
  _eventTime = event.timeNanosec;
  const auto timeUs = static_cast<int64_t>(event.timeNanosec / 1000);

  if (mode == MacroRecorderMouseMode::positionWhenButton && event.eventType == Type::mouseMove) {
    const auto x = coordinate(event.mouseX);
    const auto y = coordinate(event.mouseY);
    if (x && y) _lastMousePos = Point{*x, *y};
    return;
  }

  const std::optional<MacroInstr> step = stepOf(event);
  // Leaving before takeWait means a skipped event's time is not lost but falls into the next
  // step's wait.
  if (!step) return;

  if (mode == MacroRecorderMouseMode::positionWhenButton && isButton(event.eventType) &&
      _lastMousePos) {
    // Place the pointer first: the placement's wait comes out of the measured wait, so the
    // steps take as long as the input did.
    const int64_t wait = takeWait(timeUs);
    // A wait of 12 ms becomes 7 ms, the move, 5 ms, then the button; a wait of 3 ms becomes the
    // move, 3 ms, then the button.
    const int64_t placement = std::min(wait, kPlacementDelay);
    if (wait - placement > 0) addDelay(wait - placement);
    addMacro(MacroAbsMovInstr{_lastMousePos->x, _lastMousePos->y, 0});
    if (placement > 0) addDelay(placement);
  } else {
    const int64_t wait = takeWait(timeUs);
    if (wait > 0) addDelay(wait);
  }
  addMacro(*step);
  // Set by the first recorded step, not the first event, so time spent only moving the pointer in
  // positionWhenButton does not count.
  if (!_startTime) _startTime = timeUs;
}

}  // namespace quillon::script
