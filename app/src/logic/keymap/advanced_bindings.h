// The key-map page's view of the keyboard's advanced keys: which bindings the keys use (a key
// whose assignment on the main or Fn layer is mode 31 names a binding slot in value byte 0),
// which slots are free, and how a binding is taken off its keys when a key is assigned over
// it. Records are read only here; the caller writes what changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core_lib_generated.h"
#include "logic/keys/keyboard_utility.h"

namespace quillon::keymap {

inline constexpr uint8_t kAdvancedKeyMode = 31;

// Slot index to binding record: after bindingsInUse, the free slots.
using BindingSlots = std::map<int64_t, std::shared_ptr<client::AdvancedKeyBinding>>;

// One binding that keys use, with its slot.
struct BindingInUse {
  int64_t slot = 0;
  keys::AdvancedKeyUse use;
};

// For every key with an analog record (the first `analogCount` keys) and each of the main and
// Fn layers: a mode-31 assignment takes its slot out of `slots`. A quick tap needs its two
// keys on one layer (the lower index is the key, the higher its pair); an unpaired one stays
// free, a pair across layers is neither listed nor free; an unknown mode stays free; a slot
// that `slots` lacks is skipped. Each such case prints a line.
std::vector<BindingInUse> bindingsInUse(const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                                        BindingSlots& slots, size_t analogCount);

// The binding's keys get back their default assignment on its layer (`defaults`, the QWERTY
// map of the keyboard, where it holds the key; else the binding's key data 0 for the key and
// 1 for a quick tap's pair). Answers the indices changed, key first.
std::vector<int64_t> restoreBindingKeys(const BindingInUse& binding,
                                        const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                                        const std::map<int64_t, const keys::KeyLayout*>& defaults);

// The utility's input for a list of bindings.
std::vector<keys::AdvancedKeyUse> usesOf(const std::vector<BindingInUse>& bindings);

}  // namespace quillon::keymap
