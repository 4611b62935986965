#include "logic/macros/editor_rules.h"

#include <charconv>

namespace quillon::macros {

using script::MacroInstr;
using script::MacroKeyState;

namespace {

std::optional<int64_t> parsed(std::string_view text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace

bool acceptsEdit(std::string_view text, int64_t lower, int64_t upper) {
  if (text.empty()) return true;
  if (text == "-") return lower < 0;
  const auto n = parsed(text);
  return n && *n >= lower && *n < upper;
}

std::optional<int64_t> reportedNumber(std::string_view text, int64_t lower, int64_t upper) {
  const auto n = parsed(text);
  if (!n || *n < lower || *n >= upper) return std::nullopt;
  return n;
}

void StepEditor::setMacro(MacroRef macro) {
  if (macro != _macro) _selected.reset();
  _macro = std::move(macro);
}

const MacroInstr* StepEditor::selectedStep() const {
  if (!_macro || !_selected || *_selected >= _macro->instrs.size()) return nullptr;
  return &_macro->instrs[*_selected];
}

MacroInstr* StepEditor::selectedMut() { return const_cast<MacroInstr*>(selectedStep()); }

void StepEditor::select(std::optional<size_t> index) {
  if (_recording) return;
  if (index && (!_macro || *index >= _macro->instrs.size())) return;
  _selected = index;
}

void StepEditor::startRecording() {
  if (_macro) _macro->instrs.clear();
  _selected.reset();
  _recording = true;
  _recordTarget = _macro;
  _lastRecorded.reset();
}

void StepEditor::stopRecording() {
  _recording = false;
  _recordTarget.reset();
  _lastRecorded.reset();
}

void StepEditor::recorded(const MacroInstr& step, bool changesLast) {
  if (!_recording || !_recordTarget) return;
  auto& steps = _recordTarget->instrs;
  if (changesLast) {
    if (_lastRecorded && *_lastRecorded < steps.size()) steps[*_lastRecorded] = step;
    return;
  }
  steps.push_back(step);
  _lastRecorded = steps.size() - 1;
}

bool StepEditor::insert(MacroInstr step) {
  if (!_macro || (_recording && !_insertWhileRecording)) return false;
  auto& steps = _macro->instrs;
  const size_t at = _selected && *_selected < steps.size() ? *_selected + 1 : steps.size();
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(at), std::move(step));
  if (records(_macro) && _lastRecorded && at <= *_lastRecorded) ++*_lastRecorded;
  if (!_recording) _selected = at;
  return true;
}

bool StepEditor::remove(size_t index) {
  if (!_macro || index >= _macro->instrs.size()) return false;
  _macro->instrs.erase(_macro->instrs.begin() + static_cast<std::ptrdiff_t>(index));
  _selected.reset();
  if (records(_macro) && _lastRecorded) {
    if (*_lastRecorded == index) {
      _lastRecorded.reset();
    } else if (*_lastRecorded > index) {
      --*_lastRecorded;
    }
  }
  return true;
}

bool StepEditor::move(size_t from, size_t to) {
  if (!_macro) return false;
  auto& steps = _macro->instrs;
  if (from >= steps.size() || to > steps.size()) return false;
  const size_t at = from < to ? to - 1 : to;
  if (at == from) return false;
  MacroInstr step = std::move(steps[from]);
  steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(from));
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(at), std::move(step));
  // The selected and the last recorded step follow their steps.
  const auto follow = [from, at](size_t s) {
    if (s == from) return at;
    if (s > from) --s;
    if (s >= at) ++s;
    return s;
  };
  if (_selected) _selected = follow(*_selected);
  if (records(_macro) && _lastRecorded) _lastRecorded = follow(*_lastRecorded);
  return true;
}

void StepEditor::clearSteps() {
  if (_macro) _macro->instrs.clear();
  _selected.reset();
  if (records(_macro)) _lastRecorded.reset();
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

void applyMouseBoxes(const MouseBoxes& boxes) {
  mouseBoxes() = boxes;
  script::MacroRecorder::settings().mouseMode = boxes.mode();
}

int delayChoice() { return script::MacroRecorder::settings().fixedDelay ? 1 : 0; }

void chooseDelay(int choice) {
  auto& fixed = script::MacroRecorder::settings().fixedDelay;
  if (choice == 1) {
    fixed = kDefaultFixedDelay;
  } else {
    fixed.reset();
  }
}

int64_t fixedDelayShown() { return script::MacroRecorder::settings().fixedDelay.value_or(0); }

void setFixedDelay(int64_t ms) {
  auto& fixed = script::MacroRecorder::settings().fixedDelay;
  if (fixed && ms >= 0) fixed = ms;
}

int loopChoice(const script::Macro* macro) {
  if (!macro || macro->loop > 0) return 1;
  return macro->loop == 0 ? 0 : -1;
}

int64_t countShown(const script::Macro* macro) { return macro && macro->loop >= 1 ? macro->loop : 1; }

}  // namespace quillon::macros
