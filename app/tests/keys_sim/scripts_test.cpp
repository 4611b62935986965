// The script engine over the library's own script records: a macro written to a simulated
// keyboard's slot as a script record reads back from it as the same macro.
#include <gtest/gtest.h>

#include <chrono>

#include "logic/script/macro_bridge.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
using script::MacroKeyState;
using S = MacroKeyState;

TEST(ScriptRecords, AMacroWrittenToASlotReadsBackAsTheSameMacro) {
  const client::VeyraDevice d(tklId());
  const auto before = awaitValue(d.getScript(0));
  ASSERT_TRUE(before.has_value());
  const std::vector<script::MacroInstr> steps = {
      script::MacroKeyboardInstr{0xE1, S::pressed, 30},
      script::MacroKeyboardInstr{4, S::pressedAndReleased, 70000},  // more than one wait
      script::MacroMouseBtnInstr{1, S::pressed, 0},
      script::MacroAbsMovInstr{-120, 400, 7},
      script::MacroMouseBtnInstr{1, S::released, 0},
      script::MacroKeyboardInstr{0xE1, S::released, 0},
  };
  for (const int loop : {1, 0, -1, 12}) {
    SCOPED_TRACE(loop);
    const script::Macro macro(0, "M1", steps, loop);
    const auto record = script::toVeyraScript(macro, loop, script::silentDiagnostics());
    ASSERT_NE(record, nullptr);
    const auto progress = [](double) { return client::Future<bool>::ready(true); };
    ASSERT_TRUE(awaitValue(d.setScript(0, *record, 0, progress), 20s));

    const auto back = awaitValue(d.getScript(0));
    ASSERT_TRUE(back.has_value() && back->second != nullptr);
    const script::Macro read =
        script::fromVeyraScript("M1", *back->second, 0, script::silentDiagnostics());
    EXPECT_EQ(read.instrs, steps);
    EXPECT_EQ(read.loop, loop);
  }
  // The slot's first script again.
  ASSERT_TRUE(awaitValue(d.setScript(0, *before->second, 0,
                                     [](double) { return client::Future<bool>::ready(true); }),
                         20s));
}

}  // namespace
}  // namespace quillon::testing
