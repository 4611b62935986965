#include "logic/script/macro.h"

#include <algorithm>
#include <limits>

#include "quillon/physical_keys.h"

namespace quillon::script {
namespace {

// Opcodes that the translation writes or reads.
enum Op : uint8_t {
  kEnd = 0x00,
  kJmp = 0x02,
  kSleepX256 = 0x05,
  kSleep = 0x06,
  kSleepU16 = 0x0D,
  kGk = 0x11,
  kMk = 0x12,
  kDgk = 0x19,
  kDmk = 0x1A,
  kMoXyz = 0x21,
  kTbXy = 0x25,
  kJnz = 0x51,
  kMov8 = 0x6F,
  kSub8 = 0x76,
  kExitIfRelease = 0xFB,
  kExit = 0xFF,
};

constexpr int64_t kRegisterR0 = 4;
constexpr int64_t kWheelAxis = 2;

int64_t clampTo(int64_t value, int64_t low, int64_t high) { return std::clamp(value, low, high); }

// `emit` takes each instruction in turn.
template <class Emit>
void appendDelay(Emit& emit, int64_t delay) {
  int64_t left = clampTo(delay, 0, kMaxStepDelay);
  while (left > kMaxSleep) {
    emit(Instr::make(kSleepU16, {kMaxSleep}));
    left -= kMaxSleep;
  }
  if (left >= 256) {
    emit(Instr::make(kSleepU16, {left}));
  } else if (left > 0) {
    emit(Instr::make(kSleep, {left}));
  }
}

template <class Emit, class Step>
void appendPressable(Emit& emit, const Step& step, uint8_t press, uint8_t release, int64_t code) {
  if (step.state == MacroKeyState::released) {
    emit(Instr::make(release, {code}));
    appendDelay(emit, step.delay);
    return;
  }
  emit(Instr::make(press, {code}));
  appendDelay(emit, step.delay);
  if (step.state == MacroKeyState::pressedAndReleased) emit(Instr::make(release, {code}));
}

bool isPressedAndReleased(const MacroInstr& step) {
  if (const auto* key = std::get_if<MacroKeyboardInstr>(&step)) {
    return key->state == MacroKeyState::pressedAndReleased;
  }
  if (const auto* button = std::get_if<MacroMouseBtnInstr>(&step)) {
    return button->state == MacroKeyState::pressedAndReleased;
  }
  return false;
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string toString(MacroKeyState state) {
  switch (state) {
    case MacroKeyState::pressed: return "MacroKeyState.pressed";
    case MacroKeyState::released: return "MacroKeyState.released";
    case MacroKeyState::pressedAndReleased: return "MacroKeyState.pressedAndReleased";
  }
  return "MacroKeyState.";
}

int64_t delayOf(const MacroInstr& step) {
  return std::visit([](const auto& s) { return s.delay; }, step);
}

int64_t& delayOf(MacroInstr& step) {
  return std::visit([](auto& s) -> int64_t& { return s.delay; }, step);
}

std::optional<std::string_view> MouseKey::name(int64_t code) {
  switch (code) {
    case 1: return "Left";
    case 2: return "Right";
    case 4: return "Middle";
    case 8: return "Key4";
    case 16: return "Key5";
    case 32: return "Key6";
    case 64: return "Key7";
    default: return std::nullopt;
  }
}

std::string keyName(uint8_t keyCode) {
  const auto name = physical_keys::name_by_key_usage(physical_keys::kKeyboardPage ^ keyCode);
  return name ? std::string(*name) : std::string("null");
}

std::string toString(const MacroInstr& step) {
  return std::visit(
      Overloaded{
          [](const MacroDelayInstr& s) { return "Delay " + std::to_string(s.delay) + " ms"; },
          [](const MacroKeyboardInstr& s) { return keyName(s.keyCode); },
          [](const MacroMouseBtnInstr& s) {
            const auto name = MouseKey::name(s.button);
            return "Mouse " + (name ? std::string(*name) : std::string("null"));
          },
          [](const MacroMouseWheelInstr& s) {
            return "Mouse Wheel " + std::to_string(s.scrollX) + ", " + std::to_string(s.scrollY);
          },
          [](const MacroAbsMovInstr& s) {
            return "Mouse " + std::to_string(s.x) + ", " + std::to_string(s.y);
          },
      },
      step);
}

StepMerge mergeStep(MacroInstr& previous, const MacroInstr& step, bool dropRepeatedMoves) {
  if (std::holds_alternative<MacroDelayInstr>(step)) {
    if (isPressedAndReleased(previous)) return StepMerge::append;
    int64_t& delay = delayOf(previous);
    const int64_t add = delayOf(step);
    delay = add > std::numeric_limits<int64_t>::max() - delay ? std::numeric_limits<int64_t>::max()
                                                              : delay + add;
    return StepMerge::merged;
  }
  if (const auto* release = std::get_if<MacroKeyboardInstr>(&step);
      release != nullptr && release->state == MacroKeyState::released) {
    auto* press = std::get_if<MacroKeyboardInstr>(&previous);
    if (press != nullptr && press->state == MacroKeyState::pressed &&
        press->keyCode == release->keyCode) {
      press->state = MacroKeyState::pressedAndReleased;
      return StepMerge::merged;
    }
    return StepMerge::append;
  }
  if (const auto* release = std::get_if<MacroMouseBtnInstr>(&step);
      release != nullptr && release->state == MacroKeyState::released) {
    auto* press = std::get_if<MacroMouseBtnInstr>(&previous);
    if (press != nullptr && press->state == MacroKeyState::pressed &&
        press->button == release->button) {
      press->state = MacroKeyState::pressedAndReleased;
      return StepMerge::merged;
    }
    return StepMerge::append;
  }
  if (dropRepeatedMoves) {
    const auto* move = std::get_if<MacroAbsMovInstr>(&step);
    const auto* last = std::get_if<MacroAbsMovInstr>(&previous);
    if (move != nullptr && last != nullptr && move->x == last->x && move->y == last->y) {
      return StepMerge::dropped;
    }
  }
  return StepMerge::append;
}

void Macro::peepholeOptimize(std::vector<MacroInstr>& steps) {
  std::vector<MacroInstr> merged;
  merged.reserve(steps.size());
  for (const MacroInstr& step : steps) {
    if (merged.empty() || mergeStep(merged.back(), step, false) == StepMerge::append) {
      merged.push_back(step);
    }
  }
  steps = std::move(merged);
}

namespace {

// Whether the waits written after a step (or a delay step) of `delay` leave its wait open: a
// wait instruction read next would continue it. It is open when nothing was written (no wait)
// and when the last wait written was a whole long piece (longer waits are written in pieces).
bool leavesWaitOpen(int64_t delay) {
  const int64_t written = clampTo(delay, 0, kMaxStepDelay);
  return written % kMaxSleep == 0;
}

// A delay step is written as its own wait: when the wait before it is still open (a step without
// a wait of its own, or one that ends on a whole long piece), a wait of 0 closes that first, so
// that the delay step reads back as a step of its own and not as more of the step before it. A
// delay step of 0 is written as a wait of 0.
template <class Emit>
void emitSteps(std::span<const MacroInstr> steps, Emit& emit) {
  bool open = false;
  for (const MacroInstr& step : steps) {
    std::visit(
        Overloaded{
            [&](const MacroDelayInstr& s) {
              if (open) emit(Instr::make(kSleep, {0}));
              if (clampTo(s.delay, 0, kMaxStepDelay) == 0) {
                emit(Instr::make(kSleep, {0}));
                open = false;
                return;
              }
              appendDelay(emit, s.delay);
              open = leavesWaitOpen(s.delay);
            },
            [&](const MacroKeyboardInstr& s) {
              appendPressable(emit, s, kGk, kDgk, s.keyCode);
              open = s.state != MacroKeyState::pressedAndReleased && leavesWaitOpen(s.delay);
            },
            [&](const MacroMouseBtnInstr& s) {
              appendPressable(emit, s, kMk, kDmk, s.button);
              open = s.state != MacroKeyState::pressedAndReleased && leavesWaitOpen(s.delay);
            },
            [&](const MacroMouseWheelInstr& s) {
              emit(Instr::make(kMoXyz, {kWheelAxis, clampTo(s.scrollY, -128, 127)}));
              appendDelay(emit, s.delay);
              open = leavesWaitOpen(s.delay);
            },
            [&](const MacroAbsMovInstr& s) {
              emit(Instr::make(kTbXy, {clampTo(s.x, -32768, 32767), clampTo(s.y, -32768, 32767)}));
              appendDelay(emit, s.delay);
              open = leavesWaitOpen(s.delay);
            },
        },
        step);
  }
}

// The steps of a script, read back as emitSteps wrote them. The wait instructions right after
// a step are its own wait (after a pressed and released step, the release ends it); a wait
// instruction with no wait open starts a delay step. A wait continues with the next wait
// instruction only after a whole long piece: any other ends it, a wait of 0 included. A release
// right after the press of the same key or button makes the press pressed and released.
class StepReader {
 public:
  void add(MacroInstr step) {
    if (const auto* wait = std::get_if<MacroDelayInstr>(&step)) {
      addWait(wait->delay);
      return;
    }
    if (!_steps.empty() && joinsPress(_steps.back(), step)) {
      _open.reset();
      return;
    }
    _steps.push_back(std::move(step));
    _open = _steps.size() - 1;
  }
  std::vector<MacroInstr> take() { return std::move(_steps); }

 private:
  void addWait(int64_t ms) {
    if (_open) {
      int64_t& delay = delayOf(_steps[*_open]);
      delay = ms > std::numeric_limits<int64_t>::max() - delay ? std::numeric_limits<int64_t>::max()
                                                                : delay + ms;
    } else {
      _steps.push_back(MacroDelayInstr{ms});
      _open = _steps.size() - 1;
    }
    if (ms != kMaxSleep) _open.reset();
  }
  static bool joinsPress(MacroInstr& previous, const MacroInstr& step) {
    const bool release = std::holds_alternative<MacroKeyboardInstr>(step) ||
                         std::holds_alternative<MacroMouseBtnInstr>(step);
    return release && mergeStep(previous, step, false) == StepMerge::merged;
  }

  std::vector<MacroInstr> _steps;
  std::optional<size_t> _open;  // the step whose wait a wait instruction continues
};

// The step of an instruction, or none for an instruction that is not one.
std::optional<MacroInstr> stepOf(const Instr& instr) {
  const std::span<const int64_t> o = instr.oprands();
  const auto code = [&o] { return static_cast<uint8_t>(o[0] & 0xFF); };
  switch (instr.opcode()) {
    case kSleepX256: return MacroDelayInstr{256 * o[0]};
    case kSleep:
    case kSleepU16: return MacroDelayInstr{o[0]};
    case kGk: return MacroKeyboardInstr{code(), MacroKeyState::pressed, 0};
    case kDgk: return MacroKeyboardInstr{code(), MacroKeyState::released, 0};
    case kMk: return MacroMouseBtnInstr{code(), MacroKeyState::pressed, 0};
    case kDmk: return MacroMouseBtnInstr{code(), MacroKeyState::released, 0};
    case kMoXyz: return MacroMouseWheelInstr{0, o[1], 0};
    case kTbXy: return MacroAbsMovInstr{o[0], o[1], 0};
    default: return std::nullopt;
  }
}

}  // namespace

std::vector<Instr> Macro::stepInstrs(std::span<const MacroInstr> steps) {
  std::vector<Instr> out;
  auto emit = [&out](const Instr& instr) { out.push_back(instr); };
  emitSteps(steps, emit);
  return out;
}

ScriptBytes Macro::toScriptBytes(int loopBehavior, Diagnostics& log) const {
  ScriptBytes script;
  std::vector<uint8_t>& bytes = script.bytes;
  bytes.reserve(instrs.size() * 6 + 48);
  if (loopBehavior > 0) {
    const int count = std::min(loopBehavior, kMaxLoopCount);
    bytes.insert(bytes.end(), {kMov8, static_cast<uint8_t>(kRegisterR0), static_cast<uint8_t>(count)});
    if (log.wanted()) log.line("loopBehavior: " + std::to_string(count));
  }
  auto emit = [&bytes](const Instr& instr) { instr.appendBytes(bytes); };
  emitSteps(instrs, emit);
  if (loopBehavior == kLoopUntilPressedAgain) {
    bytes.insert(bytes.end(), {kJmp, 0x00, 0x00});
  } else if (loopBehavior == kLoopWhileHeld) {
    bytes.insert(bytes.end(), {kExitIfRelease, kJmp, 0x00, 0x00});
  } else if (loopBehavior > 0) {
    bytes.insert(bytes.end(), {kSub8, 0x04, 0x01, kJnz, 0x04, 0x00, 0x03});
  }
  bytes.push_back(kExit);
  script.unpaddedSize = bytes.size();
  bytes.resize(bytes.size() + bytes.size() % 32, 0x00);
  return script;
}

Macro Macro::fromScriptBytes(std::string name, std::span<const uint8_t> script, int64_t index,
                             Diagnostics& log) {
  // One pass over the instructions, keeping only what the macro needs: the first one (the
  // repeat header), the last two (the footer) and the steps. The steps are the step
  // instructions after the header up to the first other one; the footer's instructions are
  // never steps, so taking them off the end does not change the steps.
  std::optional<Instr> first;
  std::optional<Instr> last;
  std::optional<Instr> beforeLast;
  size_t count = 0;
  bool converting = true;
  StepReader steps;
  // The decoder prints its own lines as it reads; the instructions' texts follow them, as
  // after a whole decode.
  std::vector<std::string> texts;
  MemoryStream stream(script, log);
  Assembler::decodeEach(stream, [&](const Instr& instr) {
    if (log.wanted()) texts.push_back(instr.toString());
    if (count == 0) first = instr;
    beforeLast = std::move(last);
    last = instr;
    const bool header = count == 0 && instr.opcode() == kMov8;
    ++count;
    if (!converting || header) return;
    std::optional<MacroInstr> step = stepOf(instr);
    if (!step) {
      converting = false;
      return;
    }
    steps.add(std::move(*step));
  });
  for (const std::string& text : texts) log.line(text);

  int loop = kLoopWhileHeld;
  if (first && first->opcode() == kMov8 && first->oprands().size() == 2) {
    loop = static_cast<int>(first->oprands()[1]);
    if (log.wanted()) log.line("loopBehavior: " + std::to_string(loop));
  } else if (last && last->opcode() == kJmp) {
    if (count >= 2 && beforeLast && beforeLast->opcode() == kExitIfRelease) {
      if (log.wanted()) log.line("loop 0");
      loop = kLoopWhileHeld;
    } else {
      if (log.wanted()) log.line("loop -1");
      loop = kLoopUntilPressedAgain;
    }
  }
  return Macro(index, std::move(name), steps.take(), loop);
}

bool Macro::decodesToWholeSteps(std::span<const uint8_t> script) {
  // A slot no macro was saved into: no steps at all.
  if (!script.empty() && std::all_of(script.begin(), script.end(), [](uint8_t b) { return b == 0; })) {
    return true;
  }
  MemoryStream stream(script, silentDiagnostics());
  std::vector<Instr> instrs;
  bool ended = false;
  while (auto instr = Instr::fromStream(stream)) {
    if (instr->opcode() == kExit) {
      ended = true;
      break;
    }
    if (instr->opcode() == kEnd) break;
    instrs.push_back(std::move(*instr));
  }
  if (!ended) return false;
  std::span<const Instr> rest(instrs);
  const auto opAt = [&rest](size_t i) { return rest[i].opcode(); };
  const bool header = !rest.empty() && opAt(0) == kMov8 && rest[0].oprands()[0] == kRegisterR0;
  if (header) rest = rest.subspan(1);
  // The footer of the repeat behaviour: n times (after the header), while held, until
  // pressed again.
  const size_t n = rest.size();
  if (header && n >= 2 && opAt(n - 2) == kSub8 && opAt(n - 1) == kJnz) {
    rest = rest.first(n - 2);
  } else if (!header && n >= 2 && opAt(n - 2) == kExitIfRelease && opAt(n - 1) == kJmp) {
    rest = rest.first(n - 2);
  } else if (!header && n >= 1 && opAt(n - 1) == kJmp) {
    rest = rest.first(n - 1);
  }
  return std::all_of(rest.begin(), rest.end(), [](const Instr& i) { return stepOf(i).has_value(); });
}

}  // namespace quillon::script
