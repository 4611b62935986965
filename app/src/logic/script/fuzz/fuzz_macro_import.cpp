// Importing a ".macro" file of arbitrary bytes into a keyboard with a few free slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logic/script/macro_file.h"
#include "logic/script/macro_slots.h"

using namespace quillon::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  MacroSlots slots("M");
  slots.startLoad({std::string("A"), std::nullopt, std::string(), std::string("B")});
  while (auto slot = slots.nextSlotToRead()) {
    slots.slotRead(*slot, ScriptRead{256, {0x11, 0x04, 0xFF}}, silentDiagnostics());
  }
  const auto result = slots.importFile(file, silentDiagnostics());
  if (result.import) {
    if (result.import->script.size() > 256 || result.import->macro.name.empty()) std::abort();
    // What was imported exports and reads back to the same script.
    const auto exported = writeMacroFile(result.import->macro.name, result.import->script);
    const auto read = readMacroFile(exported);
    if (!read || read->script != result.import->script) std::abort();
  } else if (result.error.empty()) {
    std::abort();
  }
  (void)suggestedFileName(std::string(file.begin(), file.end()), "M1");
  return 0;
}
