// Macros: a named list of steps with a repeat behaviour, their display texts, and the
// translation between a macro and the keyboard's script bytes.
//
// A script that the application writes is: a repeat header when the macro plays a number of
// times (MOV8 R0 n), the steps' instructions, a footer by the repeat behaviour, EXIT, and
// then as many zero bytes as the script's length modulo 32.
//
// Each step is its instruction followed by its own wait; a delay step is a wait of its own. A
// script is read back into the steps it was written from: the waits right after a step are
// its wait, a further wait is a delay step. Where a step has no wait of its own (or ends on a
// whole long piece, which the next wait would continue), a delay step after it is written
// behind a wait of 0, which ends the step's wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "logic/script/codec.h"
#include "logic/script/diagnostics.h"

namespace quillon::script {

enum class MacroKeyState { pressed, released, pressedAndReleased };
// "MacroKeyState." followed by the state's name.
std::string toString(MacroKeyState state);

// Every step carries `delay`, the wait after it in milliseconds (never negative). For a key
// or button step that is pressedAndReleased it is the wait between the press and the
// release, and no wait follows the release.
struct MacroDelayInstr {
  int64_t delay = 0;
  friend bool operator==(const MacroDelayInstr&, const MacroDelayInstr&) = default;
};
struct MacroKeyboardInstr {
  uint8_t keyCode = 0;  // usage id on the USB HID keyboard page
  MacroKeyState state = MacroKeyState::pressed;
  int64_t delay = 0;
  friend bool operator==(const MacroKeyboardInstr&, const MacroKeyboardInstr&) = default;
};
struct MacroMouseBtnInstr {
  uint8_t button = 0;  // 1 left, 2 right, 4 middle, 8, 16, 32, 64 further buttons
  MacroKeyState state = MacroKeyState::pressed;
  int64_t delay = 0;
  friend bool operator==(const MacroMouseBtnInstr&, const MacroMouseBtnInstr&) = default;
};
struct MacroMouseWheelInstr {
  int64_t scrollX = 0;  // kept, but not written into scripts
  int64_t scrollY = 0;
  int64_t delay = 0;
  friend bool operator==(const MacroMouseWheelInstr&, const MacroMouseWheelInstr&) = default;
};
struct MacroAbsMovInstr {
  int64_t x = 0;
  int64_t y = 0;
  int64_t delay = 0;
  friend bool operator==(const MacroAbsMovInstr&, const MacroAbsMovInstr&) = default;
};

using MacroInstr = std::variant<MacroDelayInstr, MacroKeyboardInstr, MacroMouseBtnInstr,
                                MacroMouseWheelInstr, MacroAbsMovInstr>;

int64_t delayOf(const MacroInstr& step);
int64_t& delayOf(MacroInstr& step);
// The step's text in the step lists: "Delay 50 ms", "Key A", "Mouse Left",
// "Mouse Wheel 0, -1", "Mouse 10, 20".
std::string toString(const MacroInstr& step);

inline constexpr uint8_t kLeftMouseButton = 1;

// Mouse button codes and names.
struct MouseKey {
  static std::optional<std::string_view> name(int64_t code);
};

// The name of a keyboard step's key ("Key A" for 4), "null" for a code without a name.
std::string keyName(uint8_t keyCode);

// How a new step joins the step before it.
enum class StepMerge {
  append,  // the step stands on its own
  merged,  // the step went into the previous one, which changed
  dropped, // the step adds nothing (a move to where the previous move went)
};
// The merge rules: a wait goes into the step before it unless that step is a pressed and
// released key or button; a release goes into the press of the same key or button before it.
// With `dropRepeatedMoves`, a move to the previous move's point is dropped.
StepMerge mergeStep(MacroInstr& previous, const MacroInstr& step, bool dropRepeatedMoves);

// Repeat behaviours: a count n >= 1 plays the macro n times.
inline constexpr int kLoopUntilPressedAgain = -1;
inline constexpr int kLoopWhileHeld = 0;
// The largest count a script holds (its counter is one byte); larger counts are written as
// this.
inline constexpr int kMaxLoopCount = 255;
// Delays above this are written as several waits.
inline constexpr int64_t kMaxSleep = 65535;
// The longest wait one step can have when written; longer ones are cut to it.
inline constexpr int64_t kMaxStepDelay = 0x7FFFFFFF;

// A script as written: its bytes with the padding, and how many of them come before it.
struct ScriptBytes {
  std::vector<uint8_t> bytes;
  size_t unpaddedSize = 0;
};

class Macro {
 public:
  Macro() = default;
  Macro(int64_t slot, std::string macroName, std::vector<MacroInstr> steps, int loopBehavior)
      : index(slot), name(std::move(macroName)), instrs(std::move(steps)), loop(loopBehavior) {}

  int64_t index = 0;  // the script slot
  std::string name;
  std::vector<MacroInstr> instrs;
  // -1 repeats until the macro's key is pressed again, 0 while it is held, n >= 1 n times.
  int loop = 1;

  // Decodes script bytes (from a keyboard or a file) into a macro, with the steps and delay
  // steps it was written with. Never fails: decoding ends at an unknown or truncated
  // instruction, and conversion at the first instruction that is not a step.
  static Macro fromScriptBytes(std::string name, std::span<const uint8_t> script, int64_t index,
                               Diagnostics& log = consoleDiagnostics());
  // Whether a script decodes to whole steps as a macro's script holds them: the repeat
  // header (or none), step instructions only, one of the repeat footers (or none), then
  // EXIT; or the zero bytes of a slot no macro was saved into (no steps). A script cut short
  // (mid-instruction or before its EXIT), or holding an unknown opcode or any other
  // instruction, does not: decoding it would lose or invent steps.
  static bool decodesToWholeSteps(std::span<const uint8_t> script);

  // The script of the steps with the repeat behaviour `loop`. Counts above kMaxLoopCount are
  // written as kMaxLoopCount, waits above kMaxSleep as several waits, wheel amounts and
  // positions clamped to the ranges their operands hold.
  ScriptBytes toScriptBytes(int loopBehavior, Diagnostics& log = consoleDiagnostics()) const;

  // The instructions of the steps, without header, footer and end.
  static std::vector<Instr> stepInstrs(std::span<const MacroInstr> steps);

  // Merges waits into the step before them and releases into their press, in place.
  static void peepholeOptimize(std::vector<MacroInstr>& steps);

  friend bool operator==(const Macro&, const Macro&) = default;
};

}  // namespace quillon::script
