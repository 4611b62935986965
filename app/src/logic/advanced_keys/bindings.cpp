/*
 * Reads the advanced keys in use out of the key records and edits those records in memory when a
 * binding is made or taken away. getAllBindings walks the keys, moves the slots they point to out
 * of FreeBindings and has existingBinding wrap them in view models. For a new binding,
 * makeNewBinding builds the view model first; bindKeys then saves the keys' assignments into its
 * record and points the keys at the slot. removeBinding reverses that through restoreKeys. Saving
 * and restoring both rely on ownKeySlot, with slot 1 for a pair key, so the two sides must change
 * together.
 */
#include "logic/advanced_keys/bindings.h"

#include <algorithm>
#include <map>
#include <set>

#include "logic/keys/key_data.h"
#include "logic/keys/key_map_presets.h"

namespace quillon::advanced_keys {

using client::AdvancedKeyBinding;
using client::KeyData;
using model::DynamicKeystroke;
using model::KeyDatExtension;
using model::ModTap;
using model::QuickTap;
using model::ToggleKey;
using model::UltraShot;

// The kind is found from the object's runtime class, not from its record's mode. A class without a
// test here gets no kind: bindKeys then writes nothing, useOf answers none and removeBinding falls
// back to slot 0.
std::optional<Kind> kindOf(const model::AdvancedKeyInfo& info) {
  if (dynamic_cast<const DynamicKeystroke*>(&info)) return Kind::dynamicKeystroke;
  if (dynamic_cast<const ModTap*>(&info)) return Kind::modTap;
  if (dynamic_cast<const QuickTap*>(&info)) return Kind::quickTap;
  if (dynamic_cast<const ToggleKey*>(&info)) return Kind::toggleKey;
  if (dynamic_cast<const UltraShot*>(&info)) return Kind::ultraShot;
  return std::nullopt;
}

// The inverse of kindOfMode below; the numbers in the two switches must stay paired, or a scan
// would give a stored binding the wrong kind. 0 belongs to no kind.
int64_t modeOf(Kind kind) {
  switch (kind) {
    case Kind::dynamicKeystroke: return 1;
    case Kind::modTap: return 2;
    case Kind::quickTap: return 3;
    case Kind::toggleKey: return 4;
    case Kind::ultraShot: return 5;
  }
  return 0;
}

std::optional<int64_t> pairKeyOf(const model::AdvancedKeyInfo& info) {
  if (const auto* qt = dynamic_cast<const QuickTap*>(&info)) return qt->pairKeyIndex;
  return std::nullopt;
}

// bindKeys saves into this slot and restoreKey reads from it, so another number for a kind would
// lose assignments already saved under the old one.
uint32_t ownKeySlot(Kind kind) { return kind == Kind::modTap ? 1 : 0; }

bool FreeBindings::contains(int64_t index) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [index](const Entry& e) { return e.first == index; });
}

std::shared_ptr<AdvancedKeyBinding> FreeBindings::take(int64_t index) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [index](const Entry& e) { return e.first == index; });
  if (it == entries_.end()) return nullptr;
  // The pointer is moved out before the erase, which destroys the entry. Erasing from the vector
  // keeps the remaining slots in their order, and first() depends on that.
  auto binding = std::move(it->second);
  entries_.erase(it);
  return binding;
}

void FreeBindings::put(int64_t index, std::shared_ptr<AdvancedKeyBinding> binding) {
  // Dropping an existing entry first keeps each index in the list once and moves it to the end:
  // with slots 2, 5, 7, putting 2 back gives 5, 7, 2.
  take(index);
  entries_.emplace_back(index, std::move(binding));
}

std::optional<FreeBindings::Entry> FreeBindings::first() const {
  if (entries_.empty()) return std::nullopt;
  return entries_.front();
}

std::vector<int64_t> FreeBindings::indices() const {
  std::vector<int64_t> out;
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

namespace {

// A key data of its own, for the models' constructors to copy from while they are pointed at
// a scratch copy of the binding.
std::shared_ptr<KeyData> scratchKeyData(AdvancedKeyBinding& binding) {
  auto copy = binding.deepClone();
  return copy ? copy->keyData(0) : nullptr;
}

}  // namespace

// Null comes back for a missing binding, a failed clone or a record without key data. pairKeyIndex
// matters to a quick tap alone, and travel to a dynamic keystroke alone.
InfoRef existingBinding(Kind kind, std::shared_ptr<AdvancedKeyBinding> binding, int64_t index,
                        int64_t keyIndex, int64_t layer, int64_t pairKeyIndex, double travel) {
  if (!binding) return nullptr;
  // The constructors write their kind's defaults into the record they are given: they get a
  // copy, and the view model is then pointed at the keyboard's binding itself.
  auto scratch = binding->deepClone();
  if (!scratch) return nullptr;
  InfoRef made;
  try {
    switch (kind) {
      case Kind::dynamicKeystroke: {
        made = std::make_shared<DynamicKeystroke>(scratch, index, std::vector<int64_t>{},
                                                  std::vector<std::shared_ptr<KeyData>>{}, layer,
                                                  0.0, 0.0, travel, keyIndex);
        break;
      }
      case Kind::modTap: {
        // The key data comes from a second clone, apart from the scratch record, so the
        // constructor does not read from the same record it is writing its defaults to.
        auto k = scratchKeyData(*binding);
        if (!k) return nullptr;
        made = std::make_shared<ModTap>(scratch, index, *k, layer, keyIndex);
        break;
      }
      case Kind::quickTap:
        made = std::make_shared<QuickTap>(scratch, index, pairKeyIndex, layer, keyIndex);
        break;
      case Kind::toggleKey: {
        auto k = scratchKeyData(*binding);
        if (!k) return nullptr;
        made = std::make_shared<ToggleKey>(scratch, index, layer, keyIndex, *k);
        break;
      }
      case Kind::ultraShot: {
        auto k = scratchKeyData(*binding);
        if (!k) return nullptr;
        made = std::make_shared<UltraShot>(*k, scratch, index, layer, keyIndex);
        break;
      }
    }
  } catch (const std::exception&) {
    return nullptr;  // a record without key data
  }
  // This has to follow the construction: attached any earlier, the keyboard's own record would
  // receive the constructor's defaults and lose its stored settings.
  made->binding = std::move(binding);
  return made;
}

// Negative and too large indices, missing records and a zero stroke all end as an empty stroke,
// for which dksTravel supplies the default. With steps of 0.05 mm, a stroke of 70 gives 3.5 mm.
double travelOf(const AnalogInfos& analog, int64_t keyIndex) {
  std::optional<uint8_t> stroke;
  if (keyIndex >= 0 && static_cast<size_t>(keyIndex) < analog.size() && analog[static_cast<size_t>(keyIndex)]) {
    stroke = analog[static_cast<size_t>(keyIndex)]->stroke();
  }
  if (stroke == uint8_t{0}) stroke.reset();  // no travel at all: the record is not calibrated
  return model::dksTravel(stroke);
}

// The bounds are checked here, so callers may pass any index, including the -1 that stands for no
// pair key. The negative layer is refused before the cast, which would turn it into a huge
// unsigned number.
std::shared_ptr<KeyData> keyDataOf(const KeyInfos& keyInfos, int64_t keyIndex, int64_t layer) {
  if (keyIndex < 0 || static_cast<size_t>(keyIndex) >= keyInfos.size()) return nullptr;
  const auto& info = keyInfos[static_cast<size_t>(keyIndex)];
  if (!info || layer < 0) return nullptr;
  return info->keyData(static_cast<uint32_t>(layer));
}

namespace {

std::optional<Kind> kindOfMode(int64_t mode) {
  switch (mode) {
    case 1: return Kind::dynamicKeystroke;
    case 2: return Kind::modTap;
    case 3: return Kind::quickTap;
    case 4: return Kind::toggleKey;
    case 5: return Kind::ultraShot;
    default: return std::nullopt;
  }
}

}  // namespace

// Changes `free` as it goes: a slot leaves it at the first key that points to it. The list must
// therefore hold the slots of the bindings in use as well when the scan begins; a slot absent from
// it is reported as an invalid index.
Bindings getAllBindings(const KeyInfos& keyInfos, FreeBindings& free, const AnalogInfos& analog,
                        const Print& print) {
  Bindings result;
  struct HalfFound {
    int64_t key;
    int64_t layer;
    std::shared_ptr<AdvancedKeyBinding> binding;
  };
  // Keyed by slot. An entry lives from the first key of a quick tap until the second key is met,
  // so what is left after the scan lacks a partner.
  std::map<int64_t, HalfFound> halfFound;  // quick taps met on one key so far
  std::set<int64_t> referenced;            // slots some key points to
  std::vector<int64_t> halfOrder;

  for (size_t i = 0; i < keyInfos.size(); ++i) {
    const auto key = static_cast<int64_t>(i);
    for (int64_t layer = 0; layer <= 1; ++layer) {
      auto data = keyDataOf(keyInfos, key, layer);
      if (!data) continue;
      if (data->keyMode() != kAdvancedKeyMode) continue;
      const auto value = data->keyVal();
      if (!value || value->empty()) continue;
      const int64_t b = (*value)[0];
      referenced.insert(b);
      // This lookup has to come before free.take: the first key already took the slot out, so the
      // second key would otherwise be reported as an invalid index.
      if (auto half = halfFound.find(b); half != halfFound.end()) {
        // The second key of a quick tap.
        HalfFound first = half->second;
        // Once paired, the slot is in neither halfFound nor `free`, so a third key pointing to it
        // prints the invalid index message.
        halfFound.erase(half);
        // The lower key index becomes the quick tap's own key and the higher its pair key: keys 5
        // and 9 on layer 0 give key 5 with pair 9. makeNewBinding orders its picks the same way.
        if (first.layer == layer) {
          result.push_back(existingBinding(Kind::quickTap, first.binding, b,
                                           std::min(key, first.key), layer,
                                           std::max(key, first.key)));
        } else {
          print("invalid adv key binding! pair fn is not same. adv: " + std::to_string(b) +
                ", key: " + std::to_string(key) + " " + std::to_string(first.key) +
                ", fn: " + std::to_string(layer) + " " + std::to_string(first.layer));
        }
        continue;
      }
      auto binding = free.take(b);
      if (!binding) {
        print("invalid adv key index " + std::to_string(b));
        continue;
      }
      // A record without a mode counts as mode 0, which kindOfMode does not know, so it takes the
      // unknown mode path.
      const int64_t mode = binding->mode().value_or(0);
      const auto kind = kindOfMode(mode);
      if (!kind) {
        print("unknown adv key mode " + std::to_string(mode));
        continue;  // a key points to it: it is not offered as free
      }
      if (*kind == Kind::quickTap) {
        halfFound[b] = HalfFound{key, layer, binding};
        halfOrder.push_back(b);
        continue;
      }
      const double travel = travelOf(analog, key);
      if (auto made = existingBinding(*kind, binding, b, key, layer, -1, travel)) {
        result.push_back(std::move(made));
      }
    }
  }
  // Reports in the order the quick tap slots were met, where iterating the map would give slot
  // order. Slots that found their second key are no longer in halfFound and are passed over.
  for (int64_t b : halfOrder) {
    auto half = halfFound.find(b);
    if (half == halfFound.end()) continue;
    print("invalid quick tap adv key binding! no pair key. adv: " + std::to_string(b) +
          ", key: " + std::to_string(half->second.key) +
          ", fn: " + std::to_string(half->second.layer));
  }
  (void)referenced;
  return result;
}

namespace {

// The key the default maps give a key on a layer, or null.
const keys::KeyLayout* defaultKey(int64_t keyIndex, int64_t layer, const RestoreSource& source) {
  auto map = keys::KeyMapPresets::getPresetMap(source.productId, source.modelCode,
                                               keys::KeyRemapPresets::qwerty);
  if (!map) return nullptr;
  if (layer == 1) {
    const auto fn = keys::KeyMapPresets::qwerty2Function(*map, source.productId, source.modelCode);
    auto it = fn.find(keyIndex);
    if (it == fn.end() || it->second == nullptr ||
        it->second == &keys::keyEntry(keys::KeyCode::empty)) {
      return nullptr;
    }
    return it->second;
  }
  auto it = map->find(keyIndex);
  return it == map->end() ? nullptr : it->second;
}

// What a removal needs of a binding, whichever page holds it.
struct BoundKeys {
  std::shared_ptr<AdvancedKeyBinding> binding;
  int64_t keyIndex = 0;
  int64_t layer = 0;
  std::optional<int64_t> pairKeyIndex;
  uint32_t ownSlot = 0;  // where the binding saved the key's assignment
};

// The default key comes first and the assignment saved in the binding second. The saved one is
// also used when the default key cannot be converted to key data. With neither at hand, the record
// keeps pointing at the slot.
void restoreKey(int64_t keyIndex, int64_t layer, uint32_t savedSlot, const BoundKeys& bound,
                const KeyInfos& keyInfos, const RestoreSource& source) {
  auto data = keyDataOf(keyInfos, keyIndex, layer);
  if (!data) return;
  if (const auto* key = defaultKey(keyIndex, layer, source)) {
    if (keys::keyLayout2DevKeyData(*key, *data)) return;
  }
  if (auto saved = bound.binding ? bound.binding->keyData(savedSlot) : nullptr) {
    KeyDatExtension::copyFrom(*data, *saved);
  }
}

std::vector<int64_t> restoreKeys(const BoundKeys& bound, const KeyInfos& keyInfos,
                                 const RestoreSource& source) {
  std::vector<int64_t> affected{bound.keyIndex};
  restoreKey(bound.keyIndex, bound.layer, bound.ownSlot, bound, keyInfos, source);
  if (bound.pairKeyIndex) {
    affected.push_back(*bound.pairKeyIndex);
    // The pair key's assignment is in slot 1, where bindKeys put it, while the quick tap's own key
    // uses slot 0.
    restoreKey(*bound.pairKeyIndex, bound.layer, 1, bound, keyInfos, source);
  }
  return affected;
}

using UseKind = keys::AdvancedKeyUse::Kind;

Kind kindOfUse(UseKind kind) {
  switch (kind) {
    case UseKind::DynamicKeystroke: return Kind::dynamicKeystroke;
    case UseKind::ModTap: return Kind::modTap;
    case UseKind::QuickTap: return Kind::quickTap;
    case UseKind::ToggleKey: return Kind::toggleKey;
    case UseKind::UltraShot: return Kind::ultraShot;
  }
  return Kind::dynamicKeystroke;
}

UseKind useKindOf(Kind kind) {
  switch (kind) {
    case Kind::dynamicKeystroke: return UseKind::DynamicKeystroke;
    case Kind::modTap: return UseKind::ModTap;
    case Kind::quickTap: return UseKind::QuickTap;
    case Kind::toggleKey: return UseKind::ToggleKey;
    case Kind::ultraShot: return UseKind::UltraShot;
  }
  return UseKind::DynamicKeystroke;
}

}  // namespace

std::vector<int64_t> removeBinding(const model::AdvancedKeyInfo& info, const KeyInfos& keyInfos,
                                   const RestoreSource& source) {
  const auto kind = kindOf(info);
  return restoreKeys({info.binding, info.keyIndex, info.layer, pairKeyOf(info),
                      kind ? ownKeySlot(*kind) : 0},
                     keyInfos, source);
}

std::vector<int64_t> removeBinding(const keys::AdvancedKeyUse& use, const KeyInfos& keyInfos,
                                   const RestoreSource& source) {
  const Kind kind = kindOfUse(use.kind);
  std::optional<int64_t> pair;
  // Uses made by useOf carry -1 as pair key for the other kinds. Passing that on would make
  // restoreKeys list -1 among the affected keys.
  if (kind == Kind::quickTap) pair = use.pairKeyIndex;
  return restoreKeys({use.binding, use.keyIndex, use.layer, pair, ownKeySlot(kind)}, keyInfos,
                     source);
}

std::optional<keys::AdvancedKeyUse> useOf(const model::AdvancedKeyInfo& info) {
  const auto kind = kindOf(info);
  if (!kind) return std::nullopt;
  return keys::AdvancedKeyUse{useKindOf(*kind), info.binding, info.keyIndex, info.layer,
                              pairKeyOf(info).value_or(-1)};
}

namespace {

std::string valueText(KeyData& data) {
  std::string out = "[";
  if (const auto value = data.keyVal()) {
    for (size_t i = 0; i < value->size(); ++i) {
      if (i) out += ", ";
      out += std::to_string((*value)[i]);
    }
  }
  return out + "]";
}

// Writes the form getAllBindings looks for: slot 3 becomes key mode 31 with value [3, 0, 0, 0].
// The index is stored in one byte, so it must lie within 0 to 255.
void pointAtSlot(KeyData& data, int64_t index) {
  data.keyMode(kAdvancedKeyMode);
  data.keyVal(std::vector<uint8_t>{static_cast<uint8_t>(index), 0, 0, 0});
}

}  // namespace

// For each key, the assignment is copied into the binding before the record is pointed at the
// slot. In the other order the binding would save the reference to itself, and a removal could not
// bring the old assignment back.
std::vector<int64_t> bindKeys(const model::AdvancedKeyInfo& info, const KeyInfos& keyInfos,
                              const Print& print) {
  std::vector<int64_t> written;
  const auto kind = kindOf(info);
  if (!kind || !info.binding) return written;
  if (auto source = keyDataOf(keyInfos, info.keyIndex, info.layer)) {
    print("copy src key value " + valueText(*source));
    if (auto slot = info.binding->keyData(ownKeySlot(*kind))) {
      KeyDatExtension::copyFrom(*slot, *source);
    }
    pointAtSlot(*source, info.index);
    written.push_back(info.keyIndex);
  }
  if (const auto pair = pairKeyOf(info)) {
    if (auto data = keyDataOf(keyInfos, *pair, info.layer)) {
      if (auto slot = info.binding->keyData(1)) KeyDatExtension::copyFrom(*slot, *data);
      print("copy pair key value " + valueText(*data));
      pointAtSlot(*data, info.index);
      // The pair key goes to the front although its record is changed second: key 5 with pair 9
      // answers [9, 5].
      written.insert(written.begin(), *pair);
    }
  }
  return written;
}

// Unlike existingBinding, this hands the constructors the binding itself, so their defaults land
// in the record the new view model keeps. The keys are left alone here; bindKeys changes them
// afterwards.
InfoRef makeNewBinding(Kind kind, std::shared_ptr<AdvancedKeyBinding> binding, int64_t index,
                       const std::vector<int64_t>& picked, int64_t layer,
                       const KeyInfos& keyInfos, const AnalogInfos& analog) {
  if (!binding) return nullptr;
  try {
    if (kind == Kind::quickTap) {
      // A quick tap needs two different keys. Picks 9 and 5 make key 5 its own key and 9 its pair,
      // whatever the order of picking.
      if (picked.size() != 2 || picked[0] == picked[1]) return nullptr;
      const int64_t low = std::min(picked[0], picked[1]);
      const int64_t high = std::max(picked[0], picked[1]);
      return std::make_shared<QuickTap>(binding, index, high, layer, low);
    }
    if (picked.empty()) return nullptr;
    const int64_t k = picked[0];
    auto own = keyDataOf(keyInfos, k, layer);
    if (!own) return nullptr;
    switch (kind) {
      case Kind::modTap: return std::make_shared<ModTap>(binding, index, *own, layer, k);
      case Kind::toggleKey: return std::make_shared<ToggleKey>(binding, index, layer, k, *own);
      case Kind::ultraShot: return std::make_shared<UltraShot>(*own, binding, index, layer, k);
      case Kind::dynamicKeystroke: {
        // Two starting values are fractions of the key's travel: 4.0 mm gives 1.3 and 2.4, and a
        // shorter travel scales both down.
        const double travel = travelOf(analog, k);
        return std::make_shared<DynamicKeystroke>(
            binding, index, std::vector<int64_t>{0, 0, 0, 0},
            std::vector<std::shared_ptr<KeyData>>{own}, layer, travel * 0.325, travel * 0.6,
            travel, k);
      }
      case Kind::quickTap: break;
    }
  } catch (const std::exception&) {
    return nullptr;  // a binding record without key data
  }
  return nullptr;
}

}  // namespace quillon::advanced_keys
