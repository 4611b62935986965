// The rules of the macro editors of both frames, without widgets: the selected
// step and where a new step goes, moving and removing steps, the edits of the
// selected step, the recorder's options (mouse boxes, fixed delay) and the
// repeat choices, and the number fields' bounds.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logic/pages/number_entry.h"
#include "logic/script/macro.h"
#include "logic/script/macro_recorder.h"

namespace quillon::macros {

using MacroRef = std::shared_ptr<script::Macro>;

// --- Number fields: the pages' whole-number rule (logic/pages/number_entry.h)
// over each field's numbers, both ends taken: delays 0 to 65535, the count 0 to
// 999, positions -32768 to 32766.
using Bounds = pages::NumberRange;
inline constexpr Bounds kDelayBounds{0, 65535};
inline constexpr Bounds kCountBounds{0, 999};
inline constexpr Bounds kPositionBounds{-32768, 32766};

// The delay of every inserted step, and of the editor's delay step.
inline constexpr int64_t kInsertedStepDelay = 10;
inline constexpr int64_t kAddedDelay = 100;
// The fixed delay that choosing "fixed delay" starts from.
inline constexpr int64_t kDefaultFixedDelay = 100;

// --- The editor: the macro shown and its selected step.
class StepEditor {
 public:
  // `insertWhileRecording`: steps may be inserted while a recording runs (else
  // inserts are ignored then).
  explicit StepEditor(bool insertWhileRecording = false) : _insertWhileRecording(insertWhileRecording) {}

  const MacroRef& macro() const { return _macro; }
  // Another macro: its selected step starts out empty.
  void setMacro(MacroRef macro);

  std::optional<size_t> selected() const { return _selected; }
  const script::MacroInstr* selectedStep() const;
  // Selects a step (none clears); ignored while recording.
  void select(std::optional<size_t> index);

  bool recording() const { return _recording; }
  // The macro being recorded: the one shown when the recording started, whichever
  // is shown now.
  const MacroRef& recordedMacro() const { return _recordTarget; }
  // A recording of the shown macro starts: its steps are cleared and nothing is selected.
  // (What happened before the start is kept out by the recorder, MacroRecorder::recordFrom.)
  void startRecording();
  void stopRecording();
  // The recording ends, as the user ends it: with `stoppedAt`, the time of the press that
  // stopped it (the capture's clock: the press on Stop, or the one that left the page), what the
  // events recorded from kClickMomentNs before that time on did is taken back (their waits,
  // placements and steps; the steps they changed are as they were), and so is the pointer's way
  // onto what was pressed: the last run of pointer moves before the press, with no other input
  // after them and no pause longer than kPointerPauseNs between two of them or between the last
  // and the press (a move made before such a pause stays). Then each key and button that the
  // recorded steps leave held down gets its release at the end.
  void endRecording(std::optional<uint64_t> stoppedAt);
  static constexpr uint64_t kPointerPauseNs = 250'000'000;
  // A recorded step, for the macro being recorded: appended; or, when the recorder
  // merged into the step it handed out last (`changesLast`), put in place of that
  // step wherever it stands now (steps inserted, moved or removed meanwhile). A
  // merge into a step that was removed meanwhile is dropped. `event` is the recorder's
  // number of the event the step comes from (none: not known), `time` that event's time.
  void recorded(const script::MacroInstr& step, bool changesLast, std::optional<uint64_t> event = std::nullopt,
                uint64_t time = 0);
  // Whether the buttons that add or remove steps act: a macro is shown and no recording
  // refuses them.
  bool stepsEditable() const { return _macro && (!_recording || _insertWhileRecording); }

  // Inserts after the selected step (at the end without one) and selects it;
  // false when there is no macro, or while recording without inserts.
  bool insert(script::MacroInstr step);
  // Removes a step; nothing is selected afterwards.
  bool remove(size_t index);
  // Moves the step at `from` to before the step that stood at `to` (`to`
  // counted before the step is taken out; the size of the list moves it last).
  // The selection follows its step.
  bool move(size_t from, size_t to);
  void clearSteps();

  // Edits of the selected step; false when it has no such field.
  bool setState(script::MacroKeyState state);
  bool setDelay(int64_t delay);
  bool setPosition(std::optional<int64_t> x, std::optional<int64_t> y);
  // A keyboard step's key from a captured HID usage (the keyboard page taken
  // off).
  bool setKey(uint32_t usage);

 private:
  script::MacroInstr* selectedMut();

  // Whether `macro` is the one being recorded.
  bool records(const MacroRef& macro) const { return _recording && macro && macro == _recordTarget; }
  // Undoes what the latest tracked event did to the recorded macro, and forgets it.
  void takeBackLastEvent();
  struct EventSteps;
  // Whether a tracked event was a move of the pointer (its steps a move and waits).
  bool isPointerMove(const EventSteps& event) const;
  // The positions in the recorded macro that are kept track of follow a change of its steps:
  // `to` gives a position's new place, or none when its step is gone.
  void followSteps(const std::function<std::optional<size_t>(size_t)>& to);

  // What one recorded event did to the recorded macro: the steps it appended and the first
  // step it changed that was there before, as it was.
  struct EventSteps {
    uint64_t number = 0;
    uint64_t time = 0;
    std::vector<size_t> appended;
    std::optional<std::pair<size_t, script::MacroInstr>> changed;
  };
  // How many of the latest events are kept track of (a stop takes back only the last few).
  static constexpr size_t kTrackedEvents = 256;

  bool _insertWhileRecording;
  MacroRef _macro;
  std::optional<size_t> _selected;
  bool _recording = false;
  MacroRef _recordTarget;
  // Where the step the recorder handed out last stands in the recorded macro.
  std::optional<size_t> _lastRecorded;
  // The latest recorded events, oldest first.
  std::deque<EventSteps> _events;
};

// --- The click that leaves the page during a recording. A page is left by a click (on a tab, on
// the home button) while that click is under way: from its press until the event loop has gone
// past its release. The recording then ends as Stop ends it, at that press
// (StepEditor::endRecording): the click, the pointer's way to it and what came after are not the
// macro's. A page left with no click under way (the keyboard gone) keeps all that was recorded.
class LeavingClick {
 public:
  // A press of the pointer's left button, at `time` on the capture's clock.
  void pressed(uint64_t time) {
    _press = time;
    ++_presses;
  }
  // Its release reached the window: the answer goes to passed() once the event loop has gone
  // past the release (a press given meanwhile stays under way).
  uint64_t released() const { return _presses; }
  void passed(uint64_t release) {
    if (release == _presses) _press.reset();
  }
  // The time a recording ends at when the page is left now: the press under way, or none.
  std::optional<uint64_t> endsAt() const { return _press; }

 private:
  std::optional<uint64_t> _press;
  uint64_t _presses = 0;
};

// The step that an insert button makes (delay 10 ms, pressed and released).
script::MacroInstr keyStrokeStep(uint32_t usage);
// The USB HID usage of a keyboard step's key (on the keyboard page), as the key capturer takes
// and gives it.
uint32_t usageOf(const script::MacroKeyboardInstr& step);
script::MacroInstr mouseButtonStep(uint8_t button);
script::MacroInstr wheelStep(int64_t y);
script::MacroInstr moveStep(int64_t x, int64_t y);
// The state of a key or mouse-button step; none for the others.
std::optional<script::MacroKeyState> stateOf(const script::MacroInstr& step);

// --- The recorder's mouse boxes, process-wide: buttons, position, position
// only with a button (which counts only with the other two, and is cleared when
// either is).
struct MouseBoxes {
  bool buttons = false;
  bool position = false;
  bool positionWithButton = false;

  bool positionWithButtonEnabled() const { return buttons && position; }
  void setButtons(bool on);
  void setPosition(bool on);
  void setPositionWithButton(bool on);
  script::MacroRecorderMouseMode mode() const;
};
// The boxes every options panel shows; each change also sets the recorder's
// mouse mode.
MouseBoxes& mouseBoxes();
void applyMouseBoxes(const MouseBoxes& boxes);

// --- The delay choice (0 recorded, 1 fixed) and the repeat choice of a macro.
int delayChoice();
void chooseDelay(int choice);
// The fixed-delay field's text value (0 without one).
int64_t fixedDelayShown();
void setFixedDelay(int64_t ms);

// The repeat radios: cycleTime is 1 (loop above 0), until release 0, until
// press -1.
int loopChoice(const script::Macro* macro);
// The count field's value: the loop, or 1 when below 1 (and without a macro).
int64_t countShown(const script::Macro* macro);

}  // namespace quillon::macros
