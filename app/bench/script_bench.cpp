// Encoding and decoding a 1,000-step macro beside a plain copy of the script's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "logic/script/macro.h"

namespace {

using namespace quillon::script;

// Key presses and releases with waits, wheel turns, moves and button clicks: 1,000 steps.
Macro thousandSteps() {
  std::vector<MacroInstr> steps;
  // The vector's size ends the loop and i only picks the step: one is added per pass, so i runs
  // from 0 to 999 and each kind appears 200 times.
  for (int i = 0; steps.size() < 1000; ++i) {
    switch (i % 5) {
      // The key code stays within 4 to 29: i = 25 gives 29, i = 30 gives 8.
      case 0: steps.emplace_back(MacroKeyboardInstr{static_cast<uint8_t>(4 + i % 26), MacroKeyState::pressedAndReleased, 30}); break;
      case 1: steps.emplace_back(MacroDelayInstr{120 + i % 400}); break;
      // Here i is 2, 7, 12 and so on, so its parity alternates and the wheel turns by 1, then by
      // -1.
      case 2: steps.emplace_back(MacroMouseWheelInstr{0, i % 2 == 0 ? 1 : -1, 15}); break;
      case 3: steps.emplace_back(MacroAbsMovInstr{i % 1920, i % 1080, 5}); break;
      case 4: steps.emplace_back(MacroMouseBtnInstr{1, MacroKeyState::pressedAndReleased, 40}); break;
    }
  }
  return Macro(0, "bench", std::move(steps), 3);
}

void BM_EncodeThousandSteps(benchmark::State& state) {
  // Built before the timed loop, so that only the encoding and the release of its result are
  // measured.
  const Macro macro = thousandSteps();
  size_t bytes = 0;
  for (auto _ : state) {
    ScriptBytes script = macro.toScriptBytes(macro.loop, silentDiagnostics());
    bytes = script.bytes.size();
    benchmark::DoNotOptimize(script.bytes.data());
  }
  // The rate counts encoded bytes, as the decode and the copy do, so the three compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["script_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeThousandSteps);

void BM_DecodeThousandSteps(benchmark::State& state) {
  const std::vector<uint8_t> script = thousandSteps().toScriptBytes(3, silentDiagnostics()).bytes;
  for (auto _ : state) {
    Macro macro = Macro::fromScriptBytes("bench", script, 0, silentDiagnostics());
    benchmark::DoNotOptimize(macro.instrs.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_DecodeThousandSteps);

// The floor: a plain copy of the same bytes into a new buffer.
void BM_CopyScriptBytes(benchmark::State& state) {
  const std::vector<uint8_t> script = thousandSteps().toScriptBytes(3, silentDiagnostics()).bytes;
  for (auto _ : state) {
    // A new buffer each pass puts its allocation and zero-filling into the floor too.
    std::vector<uint8_t> copy(script.size());
    std::memcpy(copy.data(), script.data(), script.size());
    benchmark::DoNotOptimize(copy.data());
    // With the pointer escaped above, this makes the copied bytes count as read; otherwise the
    // compiler could drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_CopyScriptBytes);

}  // namespace

BENCHMARK_MAIN();
