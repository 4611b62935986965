// Macros: the scripts written for them, the macros read back from scripts, the merge rules
// and the step texts.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "logic/script/macro.h"

namespace quillon::script {
namespace {

using Bytes = std::vector<uint8_t>;
using S = MacroKeyState;

// The second argument is how many zeros to add, not the final size.
Bytes withZeros(Bytes bytes, size_t zeros) {
  bytes.resize(bytes.size() + zeros, 0);
  return bytes;
}

// The loop given here does not affect the scripts, because toScriptBytes takes the loop to write
// as its own argument.
Macro macroOf(std::vector<MacroInstr> steps) { return Macro(0, "M0", std::move(steps), 1); }

// Returns the script with footer and zero padding. Tests that need the length without padding call
// toScriptBytes themselves.
Bytes scriptOf(std::vector<MacroInstr> steps, int loop) {
  return macroOf(std::move(steps)).toScriptBytes(loop, silentDiagnostics()).bytes;
}

// The index 3 and the name "M" are not in the bytes; the macro takes them from the caller, as the
// worked example checks.
Macro decode(const Bytes& script) { return Macro::fromScriptBytes("M", script, 3, silentDiagnostics()); }

TEST(MacroScript, WorkedExampleInEveryLoop) {
  std::vector<MacroInstr> steps = {MacroKeyboardInstr{4, S::pressed, 0}, MacroDelayInstr{50},
                                   MacroKeyboardInstr{4, S::released, 0}};
  // The press takes the wait as its own delay, then the matching release joins it. Three steps
  // become one whose 50 is the time between press and release.
  Macro::peepholeOptimize(steps);
  const std::vector<MacroInstr> merged = {MacroKeyboardInstr{4, S::pressedAndReleased, 50}};
  ASSERT_EQ(steps, merged);
  const Bytes body = {0x11, 0x04, 0x06, 0x32, 0x19, 0x04};
  struct Case {
    int loop;
    Bytes script;
  };
  // A counted loop puts MOV8 R0 in front, so the steps start at address 3; the footer subtracts 1
  // and jumps back to 3 while R0 is not zero. Jumping to 0 would reload the counter each time.
  // Loop 0 has no header and ends with EXIT_IF_RELEAS before a jump to 0, and loop -1 has the jump
  // alone. The lengths are 17, 11 and 10 bytes, each followed by as many zeros.
  const Case cases[] = {
      {1, withZeros({0x6F, 0x04, 0x01, 0x11, 0x04, 0x06, 0x32, 0x19, 0x04, 0x76, 0x04, 0x01, 0x51,
                     0x04, 0x00, 0x03, 0xFF},
                    17)},
      {0, withZeros({0x11, 0x04, 0x06, 0x32, 0x19, 0x04, 0xFB, 0x02, 0x00, 0x00, 0xFF}, 11)},
      {-1, withZeros({0x11, 0x04, 0x06, 0x32, 0x19, 0x04, 0x02, 0x00, 0x00, 0xFF}, 10)},
  };
  for (const Case& c : cases) {
    DiagnosticsCapture log;
    const ScriptBytes script = macroOf(steps).toScriptBytes(c.loop, log);
    EXPECT_EQ(script.bytes, c.script) << c.loop;
    // These scripts are shorter than 32 bytes, so the zeros double the length and the unpadded
    // size is half the total.
    EXPECT_EQ(script.unpaddedSize, c.script.size() / 2 + (c.script.size() % 2)) << c.loop;
    // Of the three cases, writing leaves lines just for the counted loop.
    EXPECT_EQ(log.lines.empty(), c.loop <= 0);
    const Macro back = decode(c.script);
    EXPECT_EQ(back.instrs, merged) << c.loop;
    EXPECT_EQ(back.loop, c.loop);
    EXPECT_EQ(back.index, 3);
    EXPECT_EQ(back.name, "M");
  }
  DiagnosticsCapture log;
  (void)Macro::fromScriptBytes("M", cases[0].script, 0, log);
  // Reading logs each instruction in order and the loop it found at the end. The closing EXIT and
  // the zeros behind it get no line.
  const std::vector<std::string> lines = {"MOV8 R0  1", "GK 4", "SLEEP 50", "DGK 4",
                                          "SUB8 R0  1", "JNZ R0  0x3", "loopBehavior: 1"};
  EXPECT_EQ(log.lines, lines);

  // The decoder's own lines (a signed operand as it is read) come before the instructions'.
  DiagnosticsCapture wheelLog;
  (void)Macro::fromScriptBytes("M", Bytes{0x21, 0x02, 0xFF, 0x06, 0x14, 0x21, 0x01, 0x02, 0xFF},
                               0, wheelLog);
  // Searching backwards from offset 0 can match only at the start, so this is a prefix test.
  const auto isDecoderLine = [](const std::string& l) { return l.rfind("i8: ", 0) == 0; };
  // The script has two wheel instructions, each with a signed amount, hence at least two decoder
  // lines at the front. If any came after the first instruction text, decoding and logging would
  // be interleaved.
  const auto firstText = std::find_if_not(wheelLog.lines.begin(), wheelLog.lines.end(), isDecoderLine);
  EXPECT_GE(firstText - wheelLog.lines.begin(), 2);
  EXPECT_EQ(std::find_if(firstText, wheelLog.lines.end(), isDecoderLine), wheelLog.lines.end());
}

TEST(MacroScript, RepeatBehaviourOfScriptsWithoutTheirOwnFooter) {
  // No header and no footer: loop 0, and writing it back adds the footer.
  const Macro plain = decode({0x11, 0x04, 0xFF});
  EXPECT_EQ(plain.loop, 0);
  // Reading and writing does not always give the same bytes: the three read become seven, plus
  // seven zeros. The loop is still 0 on both sides, so the behaviour that was read is now spelled
  // out.
  EXPECT_EQ(plain.toScriptBytes(plain.loop, silentDiagnostics()).bytes,
            withZeros({0x11, 0x04, 0xFB, 0x02, 0x00, 0x00, 0xFF}, 7));
  // A counter of 0 in the header reads as loop 0, the same as having no header.
  EXPECT_EQ(decode({0x6F, 0x04, 0x00, 0x11, 0x04, 0xFF}).loop, 0);
  // Reading is lenient here: a header into register 9 and without a footer still gives its count.
  // decodesToWholeSteps is stricter and refuses a header into a register other than R0.
  EXPECT_EQ(decode({0x6F, 0x09, 0x07, 0x11, 0x04, 0xFF}).loop, 7);  // whatever the register
  EXPECT_EQ(decode({0x11, 0x04, 0x02, 0x00, 0x09, 0xFF}).loop, -1);  // whatever the target
  // A zero byte is END, so 64 zeros stop the decoder at once and read like no bytes at all.
  for (const Bytes& empty : {Bytes{}, Bytes(64, 0)}) {
    const Macro m = decode(empty);
    EXPECT_TRUE(m.instrs.empty());
    EXPECT_EQ(m.loop, 0);
  }
  EXPECT_EQ(scriptOf({}, -1), withZeros({0x02, 0x00, 0x00, 0xFF}, 4));
  EXPECT_EQ(scriptOf({}, -2), withZeros({0xFF}, 1));  // below -1: no footer
}

TEST(MacroScript, RepeatCountsAreClampedToTheOneByteCounter) {
  // Each pair holds the loop asked for and the counter byte expected in the script.
  for (const auto& [loop, written] : std::vector<std::pair<int, uint8_t>>{
           {1, 1}, {255, 255}, {256, 255}, {999, 255}}) {
    const Bytes script = scriptOf({}, loop);
    // The counter is the third byte, after the MOV8 opcode and its register. The size is asserted
    // first so that a short script fails the test instead of being indexed past its end.
    ASSERT_GE(script.size(), 3u);
    EXPECT_EQ(script[2], written) << loop;
    // The cut is permanent: 999 is written as 255 and comes back as 255.
    EXPECT_EQ(decode(script).loop, written) << loop;
  }
}

TEST(MacroScript, StepsAndTheirBytes) {
  struct Case {
    const char* what;
    std::vector<MacroInstr> steps;
    Bytes body;  // between the header and the footer
  };
  // Waits up to 255 use the one-byte form 06, and waits up to 65535 use 0D with the low byte
  // first. Longer ones are split into full pieces and a rest: 140000 = 2 × 65535 + 8930, and 8930
  // is E2 22. A negative delay is written as 0. Wheel amounts are held to -128..127 and move
  // amounts to the 16-bit range, so 40000 becomes 32767, or FF 7F, instead of wrapping to a
  // negative number.
  const Case cases[] = {
      {"delay 300", {MacroDelayInstr{300}}, {0x0D, 0x2C, 0x01}},
      {"delay 255", {MacroDelayInstr{255}}, {0x06, 0xFF}},
      {"delay 256", {MacroDelayInstr{256}}, {0x0D, 0x00, 0x01}},
      {"delay 0", {MacroDelayInstr{0}}, {0x06, 0x00}},
      {"negative delay", {MacroDelayInstr{-5}}, {0x06, 0x00}},
      {"delay 65535", {MacroDelayInstr{65535}}, {0x0D, 0xFF, 0xFF}},
      {"delay 65536 as two waits", {MacroDelayInstr{65536}}, {0x0D, 0xFF, 0xFF, 0x06, 0x01}},
      {"delay 140000 as three waits", {MacroDelayInstr{140000}},
       {0x0D, 0xFF, 0xFF, 0x0D, 0xFF, 0xFF, 0x0D, 0xE2, 0x22}},
      {"lone release", {MacroKeyboardInstr{4, S::released, 0}}, {0x19, 0x04}},
      {"press with wait", {MacroKeyboardInstr{5, S::pressed, 10}}, {0x11, 0x05, 0x06, 0x0A}},
      {"button pressed and released", {MacroMouseBtnInstr{2, S::pressedAndReleased, 0}},
       {0x12, 0x02, 0x1A, 0x02}},
      {"wheel", {MacroMouseWheelInstr{3, -1, 20}}, {0x21, 0x02, 0xFF, 0x06, 0x14}},
      {"wheel clamped up", {MacroMouseWheelInstr{0, 200, 0}}, {0x21, 0x02, 0x7F}},
      {"wheel clamped down", {MacroMouseWheelInstr{0, -300, 0}}, {0x21, 0x02, 0x80}},
      {"move", {MacroAbsMovInstr{16, -16, 0}}, {0x25, 0x10, 0x00, 0xF0, 0xFF}},
      {"move clamped", {MacroAbsMovInstr{40000, 100, 0}}, {0x25, 0xFF, 0x7F, 0x64, 0x00}},
      {"move clamped down", {MacroAbsMovInstr{-40000, -32768, 0}}, {0x25, 0x00, 0x80, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    Bytes expected = c.body;
    // Loop -1 adds no header, so the body comes first and this jump to 0 and EXIT are the whole
    // footer.
    expected.insert(expected.end(), {0x02, 0x00, 0x00, 0xFF});
    // The zeros added are the length modulo 32, not what is missing to a multiple of 32: a body of
    // 3 bytes gives 7 in all and 7 zeros.
    expected.resize(expected.size() + expected.size() % 32, 0);
    EXPECT_EQ(scriptOf(c.steps, -1), expected) << c.what;
  }
}

TEST(MacroScript, ReadsBackWhatItWrites) {
  // The list mixes short, long and split waits. The 70000 inside the pressed and released key is
  // written as 65535 + 4465 and has to come back as one delay. The presses of 0xE1 and of the
  // button have other steps before their releases, so they must stay separate steps.
  const std::vector<MacroInstr> steps = {
      MacroDelayInstr{20},
      MacroKeyboardInstr{0xE1, S::pressed, 300},
      MacroKeyboardInstr{4, S::pressedAndReleased, 70000},
      MacroDelayInstr{140000},
      MacroMouseWheelInstr{0, -1, 20},
      MacroMouseBtnInstr{1, S::pressed, 0},
      MacroAbsMovInstr{-25536, 100, 7},
      MacroMouseBtnInstr{1, S::released, 0},
      MacroKeyboardInstr{0xE1, S::released, 0},
  };
  // Covers each kind of ending: the bare jump, the jump with the release check, and counted loops.
  for (const int loop : {-1, 0, 1, 200}) {
    const Macro back = decode(scriptOf(steps, loop));
    EXPECT_EQ(back.instrs, steps) << loop;
    EXPECT_EQ(back.loop, loop);
  }
  // The wheel's horizontal amount is not written.
  const Macro wheel = decode(scriptOf({MacroMouseWheelInstr{3, -1, 20}}, 1));
  EXPECT_EQ(wheel.instrs, (std::vector<MacroInstr>{MacroMouseWheelInstr{0, -1, 20}}));
}

// A delay step comes back as a step of its own, after any step: it is written as a wait of its
// own, behind a wait of 0 where the step before it has no wait of its own to end (or ends on a
// whole long piece); elsewhere the bytes are those of the steps alone. A script that ran its
// waits together (written before delay steps were told apart) reads as before where its waits
// stand one to a step.
TEST(MacroScript, DelayStepsReadBackAsTheyWereWritten) {
  struct Case {
    const char* what;
    std::vector<MacroInstr> steps;
    Bytes body;  // between the header and the footer
  };
  // A wait right after a step is read as that step's own delay. So a key pressed with delay 0 and
  // followed by a delay step of 100 is written as 06 00 06 64: the first wait belongs to the key,
  // the second is the step. A full piece of 65535 is read as continuing into the next wait, so
  // without the 06 00 behind it, 65535 and 7 would come back as a single 65542.
  const Case cases[] = {
      {"after a pressed and released key", {MacroKeyboardInstr{4, S::pressedAndReleased, 10}, MacroDelayInstr{100}},
       {0x11, 0x04, 0x06, 0x0A, 0x19, 0x04, 0x06, 0x64}},
      {"after a wheel step with its wait", {MacroMouseWheelInstr{0, 1, 10}, MacroDelayInstr{100}},
       {0x21, 0x02, 0x01, 0x06, 0x0A, 0x06, 0x64}},
      {"after a pressed key without a wait", {MacroKeyboardInstr{4, S::pressed, 0}, MacroDelayInstr{100}},
       {0x11, 0x04, 0x06, 0x00, 0x06, 0x64}},
      {"after a released button without a wait", {MacroMouseBtnInstr{1, S::released, 0}, MacroDelayInstr{300}},
       {0x1A, 0x01, 0x06, 0x00, 0x0D, 0x2C, 0x01}},
      {"after a move whose wait ends on a whole piece", {MacroAbsMovInstr{1, 2, 65535}, MacroDelayInstr{7}},
       {0x25, 0x01, 0x00, 0x02, 0x00, 0x0D, 0xFF, 0xFF, 0x06, 0x00, 0x06, 0x07}},
      {"two in a row", {MacroDelayInstr{30}, MacroDelayInstr{20}}, {0x06, 0x1E, 0x06, 0x14}},
      {"a long one, then another", {MacroDelayInstr{131070}, MacroDelayInstr{5}},
       {0x0D, 0xFF, 0xFF, 0x0D, 0xFF, 0xFF, 0x06, 0x00, 0x06, 0x05}},
      {"of 0 after a step", {MacroMouseWheelInstr{0, -1, 0}, MacroDelayInstr{0}},
       {0x21, 0x02, 0xFF, 0x06, 0x00, 0x06, 0x00}},
      {"between a press and its release",
       {MacroKeyboardInstr{4, S::pressed, 0}, MacroDelayInstr{50}, MacroKeyboardInstr{4, S::released, 0}},
       {0x11, 0x04, 0x06, 0x00, 0x06, 0x32, 0x19, 0x04}},
      {"first, then a step", {MacroDelayInstr{40}, MacroKeyboardInstr{5, S::pressed, 0}}, {0x06, 0x28, 0x11, 0x05}},
  };
  for (const Case& c : cases) {
    for (const int loop : {-1, 0, 3}) {
      const Bytes script = scriptOf(c.steps, loop);
      // The bytes are compared just for the loop without a header; the other loops differ only
      // around the body. The checks that follow run for each loop.
      if (loop == -1) {
        Bytes expected = c.body;
        expected.insert(expected.end(), {0x02, 0x00, 0x00, 0xFF});
        expected.resize(expected.size() + expected.size() % 32, 0);
        EXPECT_EQ(script, expected) << c.what;
      }
      // What the writer produces must also pass the import check, including the extra waits of 0.
      EXPECT_TRUE(Macro::decodesToWholeSteps(script)) << c.what;
      const Macro back = decode(script);
      EXPECT_EQ(back.instrs, c.steps) << c.what << ", loop " << loop;
      EXPECT_EQ(back.loop, loop) << c.what;
      // A second trip through bytes must not change the steps either, so saving a loaded macro
      // again does not add or lose waits.
      EXPECT_EQ(decode(back.toScriptBytes(back.loop, silentDiagnostics()).bytes).instrs, c.steps) << c.what;
    }
  }
  // Waits run together: each step keeps the first, the others are delay steps.
  struct Read {
    const char* what;
    Bytes script;
    std::vector<MacroInstr> steps;
  };
  // In the long wait 0D FF FF is a full piece and goes on into 06 01, giving 65535 + 1 = 65536.
  // That shorter piece ends the wait, so 06 02 starts a delay step. A joined release has used its
  // wait between press and release, so the wait behind it is a step as well.
  const Read reads[] = {
      {"a step's wait", {0x11, 0x04, 0x06, 0x64, 0xFF}, {MacroKeyboardInstr{4, S::pressed, 100}}},
      {"a wait after a wait", {0x21, 0x02, 0x01, 0x06, 0x0A, 0x06, 0x64, 0xFF},
       {MacroMouseWheelInstr{0, 1, 10}, MacroDelayInstr{100}}},
      {"a long wait in pieces", {0x11, 0x04, 0x0D, 0xFF, 0xFF, 0x06, 0x01, 0x06, 0x02, 0xFF},
       {MacroKeyboardInstr{4, S::pressed, 65536}, MacroDelayInstr{2}}},
      {"a release after its press's wait", {0x11, 0x04, 0x06, 0x32, 0x19, 0x04, 0x06, 0x0A, 0xFF},
       {MacroKeyboardInstr{4, S::pressedAndReleased, 50}, MacroDelayInstr{10}}},
  };
  for (const Read& r : reads) EXPECT_EQ(decode(r.script).instrs, r.steps) << r.what;
}

TEST(MacroScript, PaddingIsTheLengthModulo32) {
  // A lone release (2 bytes) and a footer give lengths around the boundaries.
  struct Case {
    std::vector<MacroInstr> steps;
    int loop;
    size_t unpadded;
  };
  // Fifteen keys of four bytes each, press and release, make 60 bytes; the footer of loop -1
  // brings the script to 64.
  std::vector<MacroInstr> sixty;
  for (int i = 0; i < 15; ++i) sixty.push_back(MacroKeyboardInstr{4, S::pressedAndReleased, 0});
  // With loop -2 and no steps the EXIT stands alone. The last case is an exact multiple of 32 and
  // gets no zeros.
  const Case cases[] = {
      {{}, -2, 1},
      {{MacroKeyboardInstr{4, S::pressedAndReleased, 50}}, 1, 17},
      {sixty, -1, 64},
  };
  for (const Case& c : cases) {
    const ScriptBytes script = macroOf(c.steps).toScriptBytes(c.loop, silentDiagnostics());
    EXPECT_EQ(script.unpaddedSize, c.unpadded);
    // The total need not be a multiple of 32: 17 bytes become 34.
    EXPECT_EQ(script.bytes.size(), c.unpadded + c.unpadded % 32);
  }
  // 40 bytes get 8 zeros.
  std::vector<MacroInstr> forty;
  // Nine keys give 36 bytes and the footer 4 more. 40 modulo 32 is 8, so the script ends at 48 and
  // not at 64.
  for (int i = 0; i < 9; ++i) forty.push_back(MacroKeyboardInstr{4, S::pressedAndReleased, 0});
  const ScriptBytes script = macroOf(forty).toScriptBytes(-1, silentDiagnostics());
  EXPECT_EQ(script.unpaddedSize, 40u);
  EXPECT_EQ(script.bytes.size(), 48u);
}

TEST(MacroScript, ConversionEndsAtTheFirstInstructionThatIsNoStep) {
  // E0 01 decodes as an instruction but matches no step. The steps before it are kept and the
  // press of key 5 behind it is dropped.
  const Macro m = decode({0x11, 0x04, 0xE0, 0x01, 0x11, 0x05, 0xFF});
  EXPECT_EQ(m.instrs, (std::vector<MacroInstr>{MacroKeyboardInstr{4, S::pressed, 0}}));
  // Opcode 05 counts in units of 256 ms, so its operand 2 gives the press a delay of 512. The
  // writer itself uses 06 and 0D in the cases above.
  const Macro x256 = decode({0x11, 0x04, 0x05, 0x02, 0xFF});
  EXPECT_EQ(x256.instrs, (std::vector<MacroInstr>{MacroKeyboardInstr{4, S::pressed, 512}}));
  // Many long waits in a row add up without overflow.
  Bytes waits;
  // Each wait is a full piece, so none of them ends the run and all 1000 become one delay step of
  // 65,535,000 ms.
  for (int i = 0; i < 1000; ++i) waits.insert(waits.end(), {0x0D, 0xFF, 0xFF});
  const Macro longWait = decode(waits);
  ASSERT_EQ(longWait.instrs.size(), 1u);
  EXPECT_EQ(delayOf(longWait.instrs[0]), 65535 * 1000);
}

// What an import takes: a script as the pages write them, in every repeat behaviour; never
// one cut short, one with garbage in it or one that would lose steps.
TEST(MacroScript, WholeStepsOrNothing) {
  // One step of each type, so the cuts below fall inside instructions of different lengths as well
  // as between them.
  const std::vector<MacroInstr> steps = {MacroKeyboardInstr{4, S::pressedAndReleased, 50},
                                         MacroMouseBtnInstr{1, S::pressed, 10}, MacroMouseWheelInstr{0, -1, 0},
                                         MacroAbsMovInstr{40, 50, 5}, MacroDelayInstr{300}};
  for (int loop : {1, 5, 0, -1}) {
    SCOPED_TRACE(loop);
    const ScriptBytes script = macroOf(steps).toScriptBytes(loop, silentDiagnostics());
    const Bytes& whole = script.bytes;
    EXPECT_TRUE(Macro::decodesToWholeSteps(whole));
    EXPECT_TRUE(Macro::decodesToWholeSteps(scriptOf({}, loop)));
    // Cut anywhere before its EXIT: mid-instruction or between two.
    const size_t exitAt = script.unpaddedSize - 1;
    // The bound is inclusive: the last cut keeps each step and the whole footer and lacks just the
    // EXIT, and that alone must be enough to refuse the script.
    for (size_t cut = 0; cut <= exitAt; ++cut) {
      EXPECT_FALSE(Macro::decodesToWholeSteps(std::span(whole).first(cut))) << "cut at " << cut;
    }
  }
  struct Case {
    const char* what;
    Bytes script;
  };
  // Some of these still give steps through fromScriptBytes, which keeps what it could read. An
  // import must refuse them, since the user would get a shorter or different macro without being
  // told.
  const std::vector<Case> refused = {
      {"empty", {}},
      {"a press, no EXIT", {0x11, 0x04}},
      {"an unknown opcode", {0x11, 0x04, 0x0F, 0x19, 0x04, 0xFF}},
      {"an instruction that is no step", {0x11, 0x04, 0xE0, 0x01, 0x19, 0x04, 0xFF}},
      {"a footer without its header", {0x11, 0x04, 0x76, 0x04, 0x01, 0x51, 0x04, 0x00, 0x03, 0xFF}},
      {"a header into another register", {0x6F, 0x05, 0x01, 0x11, 0x04, 0xFF}},
  };
  for (const Case& c : refused) EXPECT_FALSE(Macro::decodesToWholeSteps(c.script)) << c.what;
  // The zero bytes of a slot no macro was saved into: a macro without steps, as a page
  // loading that slot shows it.
  for (const size_t size : {size_t{1}, size_t{32}, size_t{4096}}) {
    EXPECT_TRUE(Macro::decodesToWholeSteps(Bytes(size, 0))) << size;
    EXPECT_TRUE(decode(Bytes(size, 0)).instrs.empty()) << size;
  }
  // After the EXIT anything may follow (a slot keeps the bytes of an older, longer script).
  EXPECT_TRUE(Macro::decodesToWholeSteps(Bytes{0x11, 0x04, 0x19, 0x04, 0xFF, 0x37, 0x99}));
  // 600 bytes of noise, as a file of anything but a macro holds.
  uint32_t seed = 0x2545F491;
  for (int round = 0; round < 50; ++round) {
    Bytes noise(600);
    for (auto& b : noise) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(seed >> 24);
    }
    if (noise[0] == 0xFF) continue;  // an empty script followed by noise: whole, and rare
    EXPECT_FALSE(Macro::decodesToWholeSteps(noise)) << round;
  }
}

TEST(PeepholeOptimize, MergeRules) {
  struct Case {
    const char* what;
    std::vector<MacroInstr> steps;
    std::vector<MacroInstr> merged;
  };
  // A press or a wheel or move step takes the wait behind it as its delay, and a release joins
  // only a press of the same kind and code. The joined step keeps the press's delay: 9 stays and
  // the release's 3 is dropped. Once joined, the delay means the time between press and release,
  // so a later wait can't be added to it and a second release finds no open press. Two waits add
  // up here, 30 + 20 = 50, while reading a script keeps them as two steps.
  const Case cases[] = {
      {"waits fold together", {MacroDelayInstr{30}, MacroDelayInstr{20}}, {MacroDelayInstr{50}}},
      {"a wait after a pressed and released key stays",
       {MacroKeyboardInstr{4, S::pressedAndReleased, 5}, MacroDelayInstr{10}},
       {MacroKeyboardInstr{4, S::pressedAndReleased, 5}, MacroDelayInstr{10}}},
      {"a release of another key stays",
       {MacroKeyboardInstr{4, S::pressed, 0}, MacroKeyboardInstr{5, S::released, 0}},
       {MacroKeyboardInstr{4, S::pressed, 0}, MacroKeyboardInstr{5, S::released, 0}}},
      {"a button release joins its press",
       {MacroMouseBtnInstr{4, S::pressed, 9}, MacroMouseBtnInstr{4, S::released, 3}},
       {MacroMouseBtnInstr{4, S::pressedAndReleased, 9}}},
      {"a key release does not join a button press",
       {MacroMouseBtnInstr{4, S::pressed, 0}, MacroKeyboardInstr{4, S::released, 0}},
       {MacroMouseBtnInstr{4, S::pressed, 0}, MacroKeyboardInstr{4, S::released, 0}}},
      {"waits fold into wheel and move steps",
       {MacroMouseWheelInstr{0, 1, 0}, MacroDelayInstr{4}, MacroAbsMovInstr{1, 2, 0},
        MacroDelayInstr{6}, MacroAbsMovInstr{1, 2, 0}},
       {MacroMouseWheelInstr{0, 1, 4}, MacroAbsMovInstr{1, 2, 6}, MacroAbsMovInstr{1, 2, 0}}},
      {"a second release stays",
       {MacroKeyboardInstr{4, S::pressed, 0}, MacroKeyboardInstr{4, S::released, 0},
        MacroKeyboardInstr{4, S::released, 0}},
       {MacroKeyboardInstr{4, S::pressedAndReleased, 0}, MacroKeyboardInstr{4, S::released, 0}}},
  };
  for (const Case& c : cases) {
    // The optimizer changes the list in place and the cases are const, so it works on a copy.
    std::vector<MacroInstr> steps = c.steps;
    Macro::peepholeOptimize(steps);
    EXPECT_EQ(steps, c.merged) << c.what;
  }
}

TEST(MacroInstr, Texts) {
  // Key codes are USB HID keyboard usages, where 4 is A and 224 is the left Control. Mouse buttons
  // are single bits: 64 is bit 6 and so the seventh button, while 3 sets two bits and has no name.
  // A code without a name prints as "null", not as an empty text. The wheel text shows both
  // amounts, although only the second one is written to a script.
  const std::pair<MacroInstr, std::string> cases[] = {
      {MacroDelayInstr{50}, "Delay 50 ms"},
      {MacroKeyboardInstr{4, S::pressed, 0}, "Key A"},
      {MacroKeyboardInstr{30, S::pressed, 0}, "Digit 1"},
      {MacroKeyboardInstr{40, S::pressed, 0}, "Enter"},
      {MacroKeyboardInstr{0x58, S::pressed, 0}, "Numpad Enter"},
      {MacroKeyboardInstr{0x52, S::pressed, 0}, "Arrow Up"},
      {MacroKeyboardInstr{0x39, S::pressed, 0}, "Caps Lock"},
      {MacroKeyboardInstr{0x32, S::pressed, 0}, "Backslash"},  // the ISO key beside Enter
      {MacroKeyboardInstr{224, S::pressed, 0}, "Control Left"},
      {MacroKeyboardInstr{0, S::pressed, 0}, "Usb Reserved"},
      {MacroKeyboardInstr{1, S::pressed, 0}, "Usb Error Roll Over"},
      {MacroKeyboardInstr{2, S::pressed, 0}, "Usb Post Fail"},
      {MacroKeyboardInstr{3, S::pressed, 0}, "Usb Error Undefined"},
      {MacroKeyboardInstr{0xF0, S::pressed, 0}, "null"},
      {MacroMouseBtnInstr{1, S::pressed, 0}, "Mouse Left"},
      {MacroMouseBtnInstr{64, S::pressed, 0}, "Mouse Key7"},
      {MacroMouseBtnInstr{3, S::pressed, 0}, "Mouse null"},
      {MacroMouseWheelInstr{3, -1, 0}, "Mouse Wheel 3, -1"},
      {MacroAbsMovInstr{-25536, 100, 0}, "Mouse -25536, 100"},
  };
  for (const auto& [step, text] : cases) EXPECT_EQ(toString(step), text);
  EXPECT_EQ(toString(S::pressedAndReleased), "MacroKeyState.pressedAndReleased");
  EXPECT_EQ(toString(S::released), "MacroKeyState.released");
}

}  // namespace
}  // namespace quillon::script
