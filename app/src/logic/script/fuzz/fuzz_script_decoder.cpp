// The script decoder on arbitrary bytes: instructions, then the macro; re-encoding a decoded
// instruction gives back its own bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "logic/script/codec.h"
#include "logic/script/macro.h"

using namespace quillon::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  MemoryStream stream(bytes, silentDiagnostics());
  size_t start = stream.position();
  while (auto instr = Instr::fromStream(stream)) {
    const auto encoded = instr->toBytes();
    if (!encoded || encoded->size() != stream.position() - start ||
        !std::equal(encoded->begin(), encoded->end(), bytes.begin() + static_cast<std::ptrdiff_t>(start))) {
      std::abort();
    }
    start = stream.position();
    (void)instr->toString();
  }
  const Macro macro = Macro::fromScriptBytes("fuzz", bytes, 0, silentDiagnostics());
  for (const MacroInstr& step : macro.instrs) (void)toString(step);
  // A script written by the encoder decodes to the macro it was written from.
  const ScriptBytes script = macro.toScriptBytes(macro.loop, silentDiagnostics());
  const Macro again = Macro::fromScriptBytes("fuzz", script.bytes, 0, silentDiagnostics());
  const ScriptBytes rewritten = again.toScriptBytes(again.loop, silentDiagnostics());
  const Macro third = Macro::fromScriptBytes("fuzz", rewritten.bytes, 0, silentDiagnostics());
  if (third.instrs != again.instrs || rewritten.bytes != script.bytes) std::abort();
  return 0;
}
