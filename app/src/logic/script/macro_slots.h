// What both macro pages keep about the keyboard's script slots: loading them in slot order,
// the free slots (smallest first), each slot's capacity, the names that may be stored, and
// the checks before a script is written or a macro file imported.
//
// A slot holds a name and a script; a slot whose name is empty is free. Plain data only: the
// pages read and write the keyboard and tell this class what they read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "logic/script/diagnostics.h"
#include "logic/script/macro.h"
#include "logic/script/macro_file.h"

namespace quillon::script {

// One slot's script as read from the keyboard: the capacity that came with it and its bytes.
struct ScriptRead {
  uint32_t capacity = 0;
  std::vector<uint8_t> bytes;
};

class MacroSlots {
 public:
  // `defaultNamePrefix` + the slot number is the name of a new macro ("M" on the 60%
  // model: M3; "Macro " on the TKL model: Macro 3).
  explicit MacroSlots(std::string defaultNamePrefix) : _prefix(std::move(defaultNamePrefix)) {}

  // --- Loading, one slot at a time in slot order ---
  // Starts a load over the slot names as read (none for a name that could not be read,
  // which counts as empty). Forgets what an earlier load learnt.
  void startLoad(std::vector<std::optional<std::string>> names);
  // The next slot whose script must be read, marking the unnamed slots before it free; none
  // when the load has ended.
  std::optional<int64_t> nextSlotToRead();
  // The result of reading that slot's script: its macro, or none when the read failed: that
  // slot is skipped (neither shown nor free) and the load goes on with the next.
  std::optional<Macro> slotRead(int64_t index, std::optional<ScriptRead> read,
                                Diagnostics& log = consoleDiagnostics());
  bool loading() const { return _cursor < _names.size() && !_stopped; }
  size_t slotCount() const { return _names.size(); }

  // --- Free slots ---
  const std::set<int64_t>& freeSlots() const { return _free; }
  std::optional<int64_t> smallestFreeSlot() const;
  // Takes the smallest free slot, or none when every slot is used.
  std::optional<int64_t> takeFreeSlot();
  // Takes one free slot; false when it is not free.
  bool takeSlot(int64_t index) { return _free.erase(index) != 0; }
  // A deleted macro's slot becomes free again (a slot outside the keyboard's is ignored).
  void releaseSlot(int64_t index);

  // --- Names ---
  std::string defaultName(int64_t index) const;
  // The name to keep after a rename: an empty name is never stored, the old one stays.
  static std::string renamed(const std::string& oldName, const std::string& newName);

  // --- Capacity ---
  // The capacity read with the slot's own script, else the one read with any other slot's
  // script; none while no script was read (nothing may be written then).
  std::optional<uint32_t> capacity(int64_t index) const;
  void setCapacity(int64_t index, uint32_t capacity);
  // The bytes to write for a macro into its slot: its script, whose padding gives way where
  // the slot cannot hold it; none (with a line) when the capacity is unknown or the script
  // itself does not fit.
  std::optional<std::vector<uint8_t>> scriptForWrite(const Macro& macro,
                                                     Diagnostics& log = consoleDiagnostics()) const;

  // --- Stored scripts (last read from or written to each slot) ---
  std::map<int64_t, std::vector<uint8_t>> scripts;

  // --- Import ---
  struct Import {
    int64_t index = 0;
    Macro macro;
    std::vector<uint8_t> script;  // the bytes to write into the slot
  };
  // Checks a macro file against the smallest free slot, then takes that slot: its size, its
  // name area and that its script fits the slot are checked before anything changes; on
  // failure `error` holds the message for the user and nothing changed. An empty name
  // becomes the slot's default name.
  struct ImportResult {
    std::optional<Import> import;
    std::string error;
  };
  ImportResult importFile(std::span<const uint8_t> file, Diagnostics& log = consoleDiagnostics());
  // The message for a file of this size before it is read; none when it may be read.
  std::optional<std::string> checkImportSize(uint64_t size) const;

 private:
  std::string _prefix;
  std::vector<std::optional<std::string>> _names;
  size_t _cursor = 0;
  bool _stopped = false;
  std::set<int64_t> _free;
  std::map<int64_t, uint32_t> _capacities;
  std::optional<uint32_t> _lastCapacity;
};

}  // namespace quillon::script
