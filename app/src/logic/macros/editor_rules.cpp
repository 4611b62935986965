/*
 * Edits a macro's steps and takes in the steps of a running recording. startRecording fixes the
 * target macro, recorded() appends or replaces steps there and notes in _events which indices each
 * input event touched, and endRecording uses those notes to take back the stopping press before it
 * adds missing releases. The notes and _lastRecorded are indices, so insert, remove, move and
 * clearSteps re-map them through followSteps when records() holds for the edited macro. The free
 * functions build steps with default delays and read or change the recorder's shared settings.
 */
#include "logic/macros/editor_rules.h"

#include <algorithm>

namespace quillon::macros {

using script::MacroInstr;
using script::MacroKeyState;

// Another macro drops the selection, as its index belongs to the old list. A running recording
// goes on into _recordTarget, which is left alone.
void StepEditor::setMacro(MacroRef macro) {
  if (macro != _macro) _selected.reset();
  _macro = std::move(macro);
}

// The index is checked at each use because the list can shrink after the selection was made. The
// pointer leads into the vector, so it must not be kept across an insert or erase.
const MacroInstr* StepEditor::selectedStep() const {
  if (!_macro || !_selected || *_selected >= _macro->instrs.size()) return nullptr;
  return &_macro->instrs[*_selected];
}

MacroInstr* StepEditor::selectedMut() { return const_cast<MacroInstr*>(selectedStep()); }

// An index out of range leaves the selection as it was; nullopt clears it.
void StepEditor::select(std::optional<size_t> index) {
  if (_recording) return;
  if (index && (!_macro || *index >= _macro->instrs.size())) return;
  _selected = index;
}

namespace {

// The releases of the keys and buttons that `steps` leave held down, in the order of their
// presses.
std::vector<MacroInstr> releasesOfHeld(const std::vector<MacroInstr>& steps) {
  std::vector<MacroInstr> held;
  const auto sameKey = [](const MacroInstr& a, const MacroInstr& b) {
    const auto* ka = std::get_if<script::MacroKeyboardInstr>(&a);
    const auto* kb = std::get_if<script::MacroKeyboardInstr>(&b);
    if (ka && kb) return ka->keyCode == kb->keyCode;
    const auto* ba = std::get_if<script::MacroMouseBtnInstr>(&a);
    const auto* bb = std::get_if<script::MacroMouseBtnInstr>(&b);
    return ba && bb && ba->button == bb->button;
  };
  for (const MacroInstr& step : steps) {
    const auto state = stateOf(step);
    if (!state || *state == MacroKeyState::pressedAndReleased) continue;
    // An earlier press of the same key goes first, so a release simply ends it and a repeated
    // press moves to the end: A down, B down, A down leaves B, then A.
    std::erase_if(held, [&](const MacroInstr& h) { return sameKey(h, step); });
    if (*state == MacroKeyState::pressed) held.push_back(step);
  }
  for (MacroInstr& release : held) {
    if (auto* k = std::get_if<script::MacroKeyboardInstr>(&release)) *k = {k->keyCode, MacroKeyState::released, 0};
    if (auto* b = std::get_if<script::MacroMouseBtnInstr>(&release)) *b = {b->button, MacroKeyState::released, 0};
  }
  return held;
}

}  // namespace

void StepEditor::startRecording() {
  if (_macro) _macro->instrs.clear();
  _selected.reset();
  _recording = true;
  // Kept apart from _macro, so that showing another macro during the recording does not redirect
  // its steps.
  _recordTarget = _macro;
  _lastRecorded.reset();
  _events.clear();
}

void StepEditor::stopRecording() {
  _recording = false;
  _recordTarget.reset();
  _lastRecorded.reset();
  _events.clear();
}

// Needs a record target and at least one tracked event; endRecording checks both before calling.
void StepEditor::takeBackLastEvent() {
  auto& steps = _recordTarget->instrs;
  const EventSteps event = std::move(_events.back());
  _events.pop_back();
  // The changed step is restored before anything is erased, while its index still holds.
  if (event.changed && event.changed->first < steps.size()) steps[event.changed->first] = event.changed->second;
  std::vector<size_t> appended = event.appended;
  // Highest index first: an event that appended steps 4 and 5 loses 5, then 4, and neither erase
  // shifts an index still to be used.
  std::sort(appended.rbegin(), appended.rend());
  for (const size_t i : appended) {
    if (i >= steps.size()) continue;
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i));
    followSteps([i](size_t at) -> std::optional<size_t> {
      if (at == i) return std::nullopt;
      return at > i ? at - 1 : at;
    });
  }
}

void StepEditor::endRecording(std::optional<uint64_t> stoppedAt) {
  if (_recording && _recordTarget) {
    auto& steps = _recordTarget->instrs;
    if (stoppedAt) {
      // What came with the press, or after it, is taken back, the latest first: its steps go and
      // the step it changed is as it was. Then the pointer's way onto what was pressed: the moves
      // just before the press with nothing else after them, each following the one before (or
      // the press) without a pause.
      const uint64_t moment = *stoppedAt > script::kClickMomentNs ? *stoppedAt - script::kClickMomentNs : 0;
      while (!_events.empty() && _events.back().time >= moment) takeBackLastEvent();
      // `next` moves back with each move taken, so a long unbroken path is removed whole, and the
      // first gap longer than kPointerPauseNs ends it.
      uint64_t next = *stoppedAt;
      while (!_events.empty() && isPointerMove(_events.back()) && _events.back().time + kPointerPauseNs >= next) {
        next = _events.back().time;
        takeBackLastEvent();
      }
    }
    // Worked out after the steps were taken back, so a press that is gone gets no release. The
    // list is a copy, so steps can grow inside the loop.
    for (const MacroInstr& release : releasesOfHeld(steps)) {
      if (steps.empty() || script::mergeStep(steps.back(), release, false) == script::StepMerge::append) {
        steps.push_back(release);
      }
    }
  }
  stopRecording();
}

// True for an event that appended at least one absolute move and otherwise only waits. An index
// beyond the list counts as neither and makes the answer false.
bool StepEditor::isPointerMove(const EventSteps& event) const {
  const auto& steps = _recordTarget->instrs;
  const auto is = [&](size_t i, auto kind) {
    return i < steps.size() && std::holds_alternative<decltype(kind)>(steps[i]);
  };
  // A move to where the pointer already was adds no step: its wait went into the move before.
  if (event.appended.empty()) {
    return event.changed && std::holds_alternative<script::MacroAbsMovInstr>(event.changed->second);
  }
  return std::any_of(event.appended.begin(), event.appended.end(),
                     [&](size_t i) { return is(i, script::MacroAbsMovInstr{}); }) &&
         std::all_of(event.appended.begin(), event.appended.end(), [&](size_t i) {
           return is(i, script::MacroAbsMovInstr{}) || is(i, script::MacroDelayInstr{});
         });
}

// `to` maps an index from before an edit to the one after it, or to none when the step is gone.
// Call it once per edit, or the indices shift twice. _selected is not touched here; the callers
// see to it.
void StepEditor::followSteps(const std::function<std::optional<size_t>(size_t)>& to) {
  if (_lastRecorded) _lastRecorded = to(*_lastRecorded);
  for (EventSteps& e : _events) {
    std::vector<size_t> appended;
    for (const size_t i : e.appended) {
      if (const auto now = to(i)) appended.push_back(*now);
    }
    e.appended = std::move(appended);
    if (e.changed) {
      if (const auto now = to(e.changed->first)) {
        e.changed->first = *now;
      } else {
        e.changed.reset();
      }
    }
  }
}

void StepEditor::recorded(const MacroInstr& step, bool changesLast, std::optional<uint64_t> event,
                          uint64_t time) {
  if (!_recording || !_recordTarget) return;
  auto& steps = _recordTarget->instrs;
  // Steps with the same event number as the newest entry share that entry, which keeps the time of
  // its first step.
  if (event && (_events.empty() || _events.back().number != *event)) {
    _events.push_back(EventSteps{*event, time, {}, std::nullopt});
    while (_events.size() > kTrackedEvents) _events.pop_front();
  }
  EventSteps* tracked = event ? &_events.back() : nullptr;
  if (changesLast) {
    // The step to change may have been removed by an edit since, and then the change is ignored.
    if (!_lastRecorded || *_lastRecorded >= steps.size()) return;
    const size_t at = *_lastRecorded;
    // The old step is saved only at the event's first change, so taking the event back restores
    // the state before it. A step the event itself appended needs no copy, as it is erased whole.
    if (tracked && !tracked->changed &&
        std::find(tracked->appended.begin(), tracked->appended.end(), at) == tracked->appended.end()) {
      tracked->changed = std::pair{at, steps[at]};
    }
    steps[at] = step;
    return;
  }
  steps.push_back(step);
  _lastRecorded = steps.size() - 1;
  if (tracked) tracked->appended.push_back(*_lastRecorded);
}

bool StepEditor::insert(MacroInstr step) {
  if (!_macro || (_recording && !_insertWhileRecording)) return false;
  auto& steps = _macro->instrs;
  // Goes behind the selected step, or at the end without one: with step 2 selected the new step
  // gets index 3, and a tracked index 3 becomes 4.
  const size_t at = _selected && *_selected < steps.size() ? *_selected + 1 : steps.size();
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(at), std::move(step));
  if (records(_macro)) followSteps([at](size_t i) -> std::optional<size_t> { return i >= at ? i + 1 : i; });
  // Selecting the new step makes repeated inserts line up one behind the other.
  if (!_recording) _selected = at;
  return true;
}

bool StepEditor::remove(size_t index) {
  if (!_macro || index >= _macro->instrs.size()) return false;
  _macro->instrs.erase(_macro->instrs.begin() + static_cast<std::ptrdiff_t>(index));
  _selected.reset();
  if (records(_macro)) {
    followSteps([index](size_t i) -> std::optional<size_t> {
      if (i == index) return std::nullopt;
      return i > index ? i - 1 : i;
    });
  }
  return true;
}

bool StepEditor::move(size_t from, size_t to) {
  if (!_macro) return false;
  auto& steps = _macro->instrs;
  if (from >= steps.size() || to > steps.size()) return false;
  // `to` is a gap in the list before the move, from 0 to its size, and taking out an earlier step
  // shifts it by one. In A B C D, move(1, 3) gives position 2 and A C B D; move(1, 1) and move(1,
  // 2) change nothing and return false.
  const size_t at = from < to ? to - 1 : to;
  if (at == from) return false;
  MacroInstr step = std::move(steps[from]);
  steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(from));
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(at), std::move(step));
  // The selected and the last recorded step follow their steps.
  const auto follow = [from, at](size_t s) {
    if (s == from) return at;
    // First the gap left at `from` closes, then the one at `at` opens. In the move from 1 to 3, C
    // goes from 2 to 1, while D goes from 3 to 2 and back to 3.
    if (s > from) --s;
    if (s >= at) ++s;
    return s;
  };
  if (_selected) _selected = follow(*_selected);
  if (records(_macro)) followSteps([&follow](size_t i) -> std::optional<size_t> { return follow(i); });
  return true;
}

void StepEditor::clearSteps() {
  if (_macro) _macro->instrs.clear();
  _selected.reset();
  if (records(_macro)) followSteps([](size_t) -> std::optional<size_t> { return std::nullopt; });
}

bool StepEditor::setState(MacroKeyState state) {
  MacroInstr* step = selectedMut();
  if (!step) return false;
  if (auto* k = std::get_if<script::MacroKeyboardInstr>(step)) {
    k->state = state;
    return true;
  }
  if (auto* b = std::get_if<script::MacroMouseBtnInstr>(step)) {
    b->state = state;
    return true;
  }
  return false;
}

bool StepEditor::setDelay(int64_t delay) {
  MacroInstr* step = selectedMut();
  if (!step || delay < 0) return false;
  script::delayOf(*step) = delay;
  return true;
}

// A missing coordinate keeps its value; the result tells only whether a move step is selected.
bool StepEditor::setPosition(std::optional<int64_t> x, std::optional<int64_t> y) {
  MacroInstr* step = selectedMut();
  auto* move = step ? std::get_if<script::MacroAbsMovInstr>(step) : nullptr;
  if (!move) return false;
  if (x) move->x = *x;
  if (y) move->y = *y;
  return true;
}

bool StepEditor::setKey(uint32_t usage) {
  MacroInstr* step = selectedMut();
  auto* key = step ? std::get_if<script::MacroKeyboardInstr>(step) : nullptr;
  if (!key) return false;
  // Keeps the low byte of the usage: 0x70004 becomes 0x04. usageOf puts the upper part back, so
  // the two are inverse for 0x70000 to 0x700FF.
  key->keyCode = static_cast<uint8_t>((usage ^ 0x70000u) & 0xFFu);
  return true;
}

MacroInstr keyStrokeStep(uint32_t usage) {
  return script::MacroKeyboardInstr{static_cast<uint8_t>((usage ^ 0x70000u) & 0xFFu),
                                    MacroKeyState::pressedAndReleased, kInsertedStepDelay};
}

uint32_t usageOf(const script::MacroKeyboardInstr& step) { return 0x70000u ^ step.keyCode; }

MacroInstr mouseButtonStep(uint8_t button) {
  return script::MacroMouseBtnInstr{button, MacroKeyState::pressedAndReleased, kInsertedStepDelay};
}

MacroInstr wheelStep(int64_t y) { return script::MacroMouseWheelInstr{0, y, kInsertedStepDelay}; }

MacroInstr moveStep(int64_t x, int64_t y) { return script::MacroAbsMovInstr{x, y, kInsertedStepDelay}; }

std::optional<MacroKeyState> stateOf(const MacroInstr& step) {
  if (const auto* k = std::get_if<script::MacroKeyboardInstr>(&step)) return k->state;
  if (const auto* b = std::get_if<script::MacroMouseBtnInstr>(&step)) return b->state;
  return std::nullopt;
}

// positionWithButton needs both other boxes: switching either off clears it, and switching that
// one on again does not bring it back.
void MouseBoxes::setButtons(bool on) {
  buttons = on;
  if (!on) positionWithButton = false;
}

void MouseBoxes::setPosition(bool on) {
  position = on;
  if (!on) positionWithButton = false;
}

void MouseBoxes::setPositionWithButton(bool on) { positionWithButton = on && positionWithButtonEnabled(); }

script::MacroRecorderMouseMode MouseBoxes::mode() const {
  return script::mouseModeFor(buttons, position, positionWithButton);
}

MouseBoxes& mouseBoxes() {
  static MouseBoxes boxes;
  return boxes;
}

// Stores the boxes and sets the recorder's mode from them in one step; changing mouseBoxes()
// directly would leave the recorder's mode as it was.
void applyMouseBoxes(const MouseBoxes& boxes) {
  mouseBoxes() = boxes;
  script::MacroRecorder::settings().mouseMode = boxes.mode();
}

int delayChoice() { return script::MacroRecorder::settings().fixedDelay ? 1 : 0; }

void chooseDelay(int choice) {
  auto& fixed = script::MacroRecorder::settings().fixedDelay;
  if (choice == 1) {
    // Choosing 1 again replaces a delay set through setFixedDelay with the default.
    fixed = kDefaultFixedDelay;
  } else {
    fixed.reset();
  }
}

int64_t fixedDelayShown() { return script::MacroRecorder::settings().fixedDelay.value_or(0); }

void setFixedDelay(int64_t ms) {
  auto& fixed = script::MacroRecorder::settings().fixedDelay;
  // A number has effect only while a fixed delay is chosen, so it cannot switch that choice on;
  // negative ones are ignored.
  if (fixed && ms >= 0) fixed = ms;
}

// A null macro is treated as one with loop 1. Together with countShown, loop 5 gives choice 1 and
// count 5, loop 0 gives choice 0 and count 1, and a negative loop gives -1 and count 1.
int loopChoice(const script::Macro* macro) {
  if (!macro || macro->loop > 0) return 1;
  return macro->loop == 0 ? 0 : -1;
}

int64_t countShown(const script::Macro* macro) { return macro && macro->loop >= 1 ? macro->loop : 1; }

}  // namespace quillon::macros
