// The default key maps of both models in ANSI, ISO and JIS (what each key index sends on the
// main layer, and the Fn layer's functions), chosen by USB product id and model code, and the
// remap presets (the Fn-layer default and the Dvorak, Colemak and Workman letter layouts).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core_lib_generated.h"
#include "logic/keys/key_layout.h"

namespace quillon::keys {

enum class KeyRemapPresets : uint8_t { qwerty, funcion, dvorak, colemak, workman };

// "KeyRemapPresets." and the value's name.
std::string toString(KeyRemapPresets preset);
// The preset at a position (0 qwerty .. 4 workman; beyond 4 workman, as the remap step
// reads it); none for a negative position.
std::optional<KeyRemapPresets> remapPresetAt(int64_t index);

// Key index to table entry, in ascending key index (the order in which a map is written). An
// index that the map does not hold keeps its assignment; KeyCode::empty clears it.
using PresetMap = std::map<int64_t, const KeyLayout*>;

// The key-cap family of a keyboard's layout.
enum class LayoutFamily : uint8_t { ansi, iso, jis };
// The family of the default map the selection table gives a model code (the same code means
// the same family whatever the product id); ANSI for a code it does not list.
LayoutFamily layoutFamilyOf(int64_t modelCode);

class KeyMapPresets {
 public:
  // The default map of the keyboard, passed through the preset's remap: for qwerty the shared
  // default map itself; for the others a new map. A keyboard that the selection table does
  // not list gets an empty map.
  static std::shared_ptr<const PresetMap> getPresetMap(int64_t productId, int64_t modelCode,
                                                       KeyRemapPresets preset);

  // The letter layouts: each key of the table moved, everything else where it was.
  static PresetMap qwerty2Dvorak(const PresetMap& map);
  static PresetMap qwerty2Colemak(const PresetMap& map);
  static PresetMap qwerty2Workman(const PresetMap& map);
  // Every key's Fn-layer function on that keyboard, or KeyCode::empty when it has none.
  static PresetMap qwerty2Function(const PresetMap& map, int64_t productId, int64_t modelCode);

  // The six default maps, shared and never changed.
  static std::shared_ptr<const PresetMap> he60qwertyANSI();
  static std::shared_ptr<const PresetMap> he60qwertyISO();
  static std::shared_ptr<const PresetMap> he60qwertyJIS();
  static std::shared_ptr<const PresetMap> heTklQwertyAnsi();
  static std::shared_ptr<const PresetMap> heTklQwertyIso();
  static std::shared_ptr<const PresetMap> heTklQwertyJis();
};

// One key that a preset changes: its index, the key it gets.
struct PresetChange {
  int64_t index;
  const KeyLayout* key;
  friend bool operator==(const PresetChange&, const PresetChange&) = default;
};

// The keys whose assignment on the layer differs from the map's (a record without a readable
// assignment counts as the empty key), in map order, for the indices below the number of
// records; a record that is not a key (its valid flag clear) is never changed. Presets apply
// to the main and Fn layers only: any other layer changes nothing.
std::vector<PresetChange> presetChanges(const PresetMap& map, int64_t layer,
                                        const std::vector<std::shared_ptr<client::KeyInfo>>& records);
// Writes each change into its record's assignment on the layer, in place; answers the
// indices written (a record that refused is left out, with a printed line). Nothing for a
// layer other than the main and Fn layers.
std::vector<int64_t> applyPresetChanges(const std::vector<PresetChange>& changes, int64_t layer,
                                        const std::vector<std::shared_ptr<client::KeyInfo>>& records);

}  // namespace quillon::keys
