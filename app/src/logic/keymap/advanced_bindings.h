// The key-map page's view of the keyboard's advanced keys: which bindings the keys use, which
// slots are free, and how a binding is taken off its keys when a key is assigned over it. The
// rules are the advanced-key page's own (logic/advanced_keys/bindings.h), so that a binding
// found, or taken off, on either page leaves the same key records; this side keeps them in
// the drawn keyboard's terms. Records are read only here; the caller writes what changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core_lib_generated.h"
#include "logic/advanced_keys/bindings.h"
#include "logic/keys/keyboard_utility.h"

namespace quillon::keymap {

// Slot index to binding record: after bindingsInUse, the free slots.
using BindingSlots = std::map<int64_t, std::shared_ptr<client::AdvancedKeyBinding>>;

// One binding that keys use, with its slot.
struct BindingInUse {
  int64_t slot = 0;
  keys::AdvancedKeyUse use;
};

// The bindings in use as advanced_keys::getAllBindings finds them in every key record (the
// analog records give a dynamic keystroke its travel): each is taken out of `slots`, and so
// is every slot a key still points to. An inconsistent record prints a line.
std::vector<BindingInUse> bindingsInUse(const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                                        BindingSlots& slots,
                                        const std::vector<std::shared_ptr<client::AnalogKeyInfo2>>& analog);

// The binding's keys get back their assignment on its layer as advanced_keys::removeBinding
// gives it back (the default key of the layer, else what the binding saved of the key).
// Answers the indices of the records changed, key first.
std::vector<int64_t> restoreBindingKeys(const BindingInUse& binding,
                                        const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                                        const advanced_keys::RestoreSource& source);

// The utility's input for a list of bindings.
std::vector<keys::AdvancedKeyUse> usesOf(const std::vector<BindingInUse>& bindings);

}  // namespace quillon::keymap
