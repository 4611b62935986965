/*
 * Keeps track of the macro slots: which are free, how much each holds, and the script bytes read
 * from them. A load begins with startLoad and then alternates nextSlotToRead with slotRead, both
 * working on one cursor, until no slot is left. The free slots and capacities gathered on the way
 * decide later whether a macro can be written or a file imported.
 */
#include "logic/script/macro_slots.h"

#include <algorithm>

namespace quillon::script {

void MacroSlots::startLoad(std::vector<std::optional<std::string>> names) {
  _names = std::move(names);
  _cursor = 0;
  // A new load also lifts an earlier stop, which would otherwise make nextSlotToRead and slotRead
  // answer none.
  _stopped = false;
  _free.clear();
  _capacities.clear();
  _lastCapacity.reset();
  scripts.clear();
}

std::optional<int64_t> MacroSlots::nextSlotToRead() {
  if (_stopped) return std::nullopt;
  while (_cursor < _names.size()) {
    const auto& name = _names[_cursor];
    // The cursor stays on the named slot until slotRead answers for it, so asking twice gives the
    // same slot. Nameless slots passed on the way are noted as free.
    if (name && !name->empty()) return static_cast<int64_t>(_cursor);
    _free.insert(static_cast<int64_t>(_cursor));
    ++_cursor;
  }
  return std::nullopt;
}

std::optional<Macro> MacroSlots::slotRead(int64_t index, std::optional<ScriptRead> read,
                                          Diagnostics& log) {
  // Only the answer for the slot under the cursor counts; one for another slot, or after a stop,
  // changes nothing.
  if (_stopped || _cursor >= _names.size() || index != static_cast<int64_t>(_cursor)) {
    return std::nullopt;
  }
  if (!read) {
    // A slot whose script cannot be read is skipped: it is neither a macro nor free (its
    // name is taken), and the slots after it load on.
    ++_cursor;
    return std::nullopt;
  }
  setCapacity(index, read->capacity);
  // The macro is built before the bytes are moved into `scripts` on the next line. The name is
  // present because nextSlotToRead stops only at slots that have one.
  Macro macro = Macro::fromScriptBytes(*_names[_cursor], read->bytes, index, log);
  scripts[index] = std::move(read->bytes);
  ++_cursor;
  return macro;
}

std::optional<int64_t> MacroSlots::smallestFreeSlot() const {
  if (_free.empty()) return std::nullopt;
  // Relies on _free being kept in ascending order.
  return *_free.begin();
}

std::optional<int64_t> MacroSlots::takeFreeSlot() {
  const auto slot = smallestFreeSlot();
  if (slot) _free.erase(_free.begin());
  return slot;
}

void MacroSlots::releaseSlot(int64_t index) {
  // Indexes outside the loaded names are ignored; the sign is tested first because a negative
  // index would turn into a huge size_t.
  if (index >= 0 && static_cast<size_t>(index) < _names.size()) _free.insert(index);
}

std::string MacroSlots::defaultName(int64_t index) const { return _prefix + std::to_string(index); }

std::string MacroSlots::renamed(const std::string& oldName, const std::string& newName) {
  return newName.empty() ? oldName : newName;
}

std::optional<uint32_t> MacroSlots::capacity(int64_t index) const {
  // Free slots are not read during a load and so have no entry of their own; they get the capacity
  // set last. It is none until a first slot has been read.
  if (const auto found = _capacities.find(index); found != _capacities.end()) return found->second;
  return _lastCapacity;
}

void MacroSlots::setCapacity(int64_t index, uint32_t capacity) {
  _capacities[index] = capacity;
  _lastCapacity = capacity;
}

std::optional<std::vector<uint8_t>> MacroSlots::scriptForWrite(const Macro& macro,
                                                               Diagnostics& log) const {
  const auto max = capacity(macro.index);
  ScriptBytes script = macro.toScriptBytes(macro.loop, log);
  if (!max) {
    log.line("Macro not written: the capacity of slot " + std::to_string(macro.index) +
             " is not known");
    return std::nullopt;
  }
  // The length without padding decides. With a capacity of 100, a script of 98 bytes padded to 128
  // passes and is cut to 100 below, losing only padding.
  if (script.unpaddedSize > *max) {
    log.line("Macro too long! Max len: " + std::to_string(*max) + ", got " +
             std::to_string(script.unpaddedSize));
    return std::nullopt;
  }
  if (script.bytes.size() > *max) script.bytes.resize(*max);
  return std::move(script.bytes);
}

// Needs only the file's size, so it can run before the file is read. None means that a free slot
// with a known capacity exists, which importFile relies on.
std::optional<std::string> MacroSlots::checkImportSize(uint64_t size) const {
  if (size <= kMacroNameAreaSize) {
    return "This file is too short to be a macro file: it must hold a 128-byte name and a script.";
  }
  const auto slot = smallestFreeSlot();
  if (!slot) return std::string("Every macro slot is in use: delete a macro first.");
  const auto max = capacity(*slot);
  if (!max) return std::string("The keyboard's macro size is not known yet: the macro was not imported.");
  // The script may carry up to 31 bytes of padding beyond what the slot holds.
  if (size - kMacroNameAreaSize > uint64_t{*max} + 31) {
    return "This macro is too long for the keyboard: it holds at most " + std::to_string(*max) +
           " bytes, the file's script has " + std::to_string(size - kMacroNameAreaSize) + ".";
  }
  return std::nullopt;
}

MacroSlots::ImportResult MacroSlots::importFile(std::span<const uint8_t> file, Diagnostics& log) {
  ImportResult result;
  if (auto error = checkImportSize(file.size())) {
    result.error = std::move(*error);
    return result;
  }
  std::optional<MacroFile> read = readMacroFile(file);
  if (!read) {
    result.error = "This file is too short to be a macro file.";
    return result;
  }
  // Both values can be taken unchecked because checkImportSize has just found them.
  const int64_t slot = *smallestFreeSlot();
  const uint32_t max = *capacity(slot);
  if (read->script.size() > max) {
    // Only padding may give way: every byte beyond the slot must be zero.
    const bool padding = std::all_of(read->script.begin() + max, read->script.end(),
                                     [](uint8_t b) { return b == 0; });
    if (!padding) {
      result.error = "This macro is too long for the keyboard: it holds at most " +
                     std::to_string(max) + " bytes, the file's script has " +
                     std::to_string(read->script.size()) + ".";
      return result;
    }
    read->script.resize(max);
  }
  std::string name = read->name.empty() ? defaultName(slot) : std::move(read->name);
  // Braces evaluate from left to right, so the macro is built from the script before the script is
  // moved into the result.
  Import import{slot, Macro::fromScriptBytes(std::move(name), read->script, slot, log),
                std::move(read->script)};
  // The slot is taken only once nothing can be refused any more, so a failed import leaves it
  // free. It is the same slot as above, since _free has not changed since.
  takeFreeSlot();
  result.import = std::move(import);
  return result;
}

}  // namespace quillon::script
