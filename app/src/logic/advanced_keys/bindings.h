// The advanced keys in use, as the keyboard's key records reveal them, and the in-memory steps
// that bind a new advanced key to its keys and give the keys back when it is removed. The
// advanced-key pages of both models work with these, and so does the key-map page, which
// finds the bindings in use and takes one off its keys when a key is dropped over it: a
// binding taken off from either page leaves the same key records.
//
// A key uses advanced-key slot b on a layer when its key data there has key mode 31 and the
// value bytes [b, 0, 0, 0]. A slot that no key uses is free and is taken by the next binding.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core_lib_generated.h"
#include "device/advanced_keys.h"
#include "logic/keys/keyboard_utility.h"

namespace quillon::advanced_keys {

inline constexpr uint8_t kAdvancedKeyMode = 31;

enum class Kind : uint8_t { dynamicKeystroke, modTap, quickTap, toggleKey, ultraShot };

using KeyInfos = std::vector<std::shared_ptr<client::KeyInfo>>;
using AnalogInfos = std::vector<std::shared_ptr<client::AnalogKeyInfo2>>;
using InfoRef = std::shared_ptr<model::AdvancedKeyInfo>;
using Bindings = std::vector<InfoRef>;
using Print = std::function<void(const std::string&)>;

// The kind of a view model, none for another class.
std::optional<Kind> kindOf(const model::AdvancedKeyInfo& info);
// The binding mode of a kind: 1 dynamic keystroke .. 5 ultra shot.
int64_t modeOf(Kind kind);
// The pair key of a quick tap, none for the other kinds.
std::optional<int64_t> pairKeyOf(const model::AdvancedKeyInfo& info);
// The binding's key-data slot that holds the key's former assignment: 1 for a mod tap (its
// hold action), 0 for every other kind.
uint32_t ownKeySlot(Kind kind);

// The free slots in the order they became free: insertion-ordered, a slot put back goes to
// the end of the order.
class FreeBindings {
 public:
  using Entry = std::pair<int64_t, std::shared_ptr<client::AdvancedKeyBinding>>;
  bool contains(int64_t index) const;
  // Takes a slot out; null when it is not free.
  std::shared_ptr<client::AdvancedKeyBinding> take(int64_t index);
  // Puts a slot back at the end of the order (moved there when already present).
  void put(int64_t index, std::shared_ptr<client::AdvancedKeyBinding> binding);
  // The slot that became free first.
  std::optional<Entry> first() const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<int64_t> indices() const;

 private:
  std::vector<Entry> entries_;
};

// The view model of a binding that the keyboard already holds, over that binding, which
// keeps what it holds (the models' constructors rewrite their record; these do not).
InfoRef existingBinding(Kind kind, std::shared_ptr<client::AdvancedKeyBinding> binding,
                        int64_t index, int64_t keyIndex, int64_t layer, int64_t pairKeyIndex = -1,
                        double travel = 4.0);

// The advanced keys in use, in the order their keys are met (key index ascending, the main
// layer before the Fn layer; a quick tap where its second key is met). Every key record is
// scanned, whatever the number of analog records; a key without an analog record (or one
// that yields no stroke) gives a dynamic keystroke the travel of stroke 80 (4.0 mm). Every
// binding in use is taken out of `free`; a binding that another key still points to is never
// left in it:
// - a slot referenced twice counts for its first reference (the second prints "invalid adv
//   key index "), and stays out of the free slots;
// - a quick tap found on two layers is listed nowhere and is not free;
// - a quick tap with one key, and a binding of an unknown mode, are not listed and not free:
//   a key still points to them, so a new binding must not take them.
Bindings getAllBindings(const KeyInfos& keyInfos, FreeBindings& free, const AnalogInfos& analog,
                        const Print& print);

// Where a removed binding's keys get their assignment back from.
struct RestoreSource {
  int64_t productId = 0;
  int64_t modelCode = 0;
};

// Gives the binding's key (and a quick tap's pair key) an assignment again on the binding's
// layer, in the records in memory: on the main layer the key of the default map (qwerty), on
// the Fn layer the key's function of the default Fn layer; a key that has neither gets the
// assignment the binding saved when it was made (slot 1 for a mod tap's key and a quick tap's
// pair key, slot 0 otherwise). Answers the key indices changed: the key, then the pair key.
// Both pages take bindings off their keys with these: the advanced-key page from its view
// models, the key-map page from the drawn keyboard's description of a binding.
std::vector<int64_t> removeBinding(const model::AdvancedKeyInfo& info, const KeyInfos& keyInfos,
                                   const RestoreSource& source);
std::vector<int64_t> removeBinding(const keys::AdvancedKeyUse& use, const KeyInfos& keyInfos,
                                   const RestoreSource& source);

// The drawn keyboard's description of a view model (its kind, record, key, layer and a quick
// tap's pair key); none for another class.
std::optional<keys::AdvancedKeyUse> useOf(const model::AdvancedKeyInfo& info);

// The in-memory half of creating a binding: saves each key's assignment on the layer into the
// binding (a copy; slot 1 for a mod tap, 0 otherwise; a quick tap's pair key in slot 1) and
// points the keys at the slot. Answers the keys changed, in the order they are written: the
// pair key first for a quick tap, then the key. A key index outside the records is left out.
std::vector<int64_t> bindKeys(const model::AdvancedKeyInfo& info, const KeyInfos& keyInfos,
                              const Print& print);

// The full travel of key `keyIndex` in millimetres: its analog record's stroke in 0.05 mm steps;
// a key without a record, or whose record yields no stroke or a stroke of 0, travels 4.0 mm.
double travelOf(const AnalogInfos& analog, int64_t keyIndex);

// The key data of a key on a layer, null when the record has none.
std::shared_ptr<client::KeyData> keyDataOf(const KeyInfos& keyInfos, int64_t keyIndex,
                                           int64_t layer);

// A new view model of `kind` over a free slot, made from the picked keys (the first pick for
// the kinds of one key; two for a quick tap, ordered by key index) as the entry panels make
// it; none when the picks do not suffice or a key has no record.
InfoRef makeNewBinding(Kind kind, std::shared_ptr<client::AdvancedKeyBinding> binding,
                       int64_t index, const std::vector<int64_t>& picked, int64_t layer,
                       const KeyInfos& keyInfos, const AnalogInfos& analog);

}  // namespace quillon::advanced_keys
