/*
 * Edits the value bytes behind a special key through slots, each naming a key byte and perhaps a
 * modifier byte. effectiveMode finds the mode, slotsOf turns it into slots, slotText renders a
 * slot and dropOnSlot writes a palette key into one. The helpers between them convert a modifier
 * among its bit, its HID usage and its caption.
 */
#include "logic/keymap/special_key.h"

#include "bridge/diagnostics.h"
#include "logic/keys/key_data.h"

namespace quillon::keymap {

int64_t effectiveMode(client::KeyData* data) {
  if (data == nullptr) return 0;
  const auto a = keys::readKeyData(*data);
  if (!a) return 0;
  // A combo shares mode 0 with plain keys, so the marker in byte 3 has to be tested before the
  // mode is returned.
  if (a->mode == 0 && a->value[3] == 1) return keys::kComboMode;
  return a->mode;
}

std::vector<SpecialSlot> slotsOf(int64_t mode) {
  switch (mode) {
    // The numbers are the key byte, then the modifier byte: Step 2 has its key in byte 3 and its
    // modifiers in byte 2.
    case kTwoStepMode: return {{"Step 1", 1, 0}, {"Step 2", 3, 2}};
    case kTapHoldMode: return {{"Tap", 1, 0}, {"Hold", 3, 2}};
    // The slot covers bytes 0 and 1, so a drop leaves the combo marker in byte 3 alone.
    case keys::kComboMode: return {{"Key 1", 1, 0}};
    case kFourKeyMode:
      return {{"Key 1", 0, std::nullopt}, {"Key 2", 1, std::nullopt}, {"Key 3", 2, std::nullopt},
              {"Key 4", 3, std::nullopt}};
    default: return {};
  }
}

std::optional<uint8_t> modifierBitOfUsage(int64_t usage) {
  if (usage < 224 || usage > 231) return std::nullopt;
  // Usage 225 gives 1 << 1 = 2; the range check keeps the shift within 0 to 7.
  return static_cast<uint8_t>(1u << (usage - 224));
}

std::optional<uint8_t> usageOfModifierBit(int64_t bit) {
  for (int n = 0; n < 8; ++n) {
    if (bit == (1 << n)) return static_cast<uint8_t>(224 + n);
  }
  return std::nullopt;
}

std::optional<std::string> modifierBitName(int64_t bit) {
  if (!usageOfModifierBit(bit)) return std::nullopt;
  const auto* key = keys::findInTable(keys::KeyTable::System, bit);
  return key ? key->name() : std::string();
}

std::optional<std::string> lookupKeyName(int64_t usage) {
  const auto* key = keys::findByUsage(usage & 0xFF);
  if (key) {
    auto name = key->name();
    // An entry with an empty caption falls through to the modifier lookup.
    if (!name.empty()) return name;
  }
  if (auto bit = modifierBitOfUsage(usage)) return modifierBitName(*bit);
  return std::nullopt;
}

std::optional<uint8_t> modifierBitFromKey(const keys::KeyLayout& key) {
  const int64_t c = key.code;
  // Bits are tried before usages: code 2, code 0xE100 and code 225 all give bit 2, each by a
  // different test.
  if (usageOfModifierBit(c)) return static_cast<uint8_t>(c);
  if (c >= 0xE000 && c <= 0xE700 && (c & 0xFF) == 0) return modifierBitOfUsage(c >> 8);
  if (auto bit = modifierBitOfUsage((c >> 8) & 0xFF)) return bit;
  return modifierBitOfUsage(c & 0xFF);
}

std::string composeKeyText(int64_t usage, int64_t bits, bool hasModifierByte) {
  std::vector<std::string> parts;
  if (hasModifierByte && bits != 0) {
    for (int n = 0; n < 8; ++n) {
      if ((bits & (1 << n)) == 0) continue;
      auto name = modifierBitName(1 << n);
      // Empty captions are left out so that no stray "+" appears.
      if (name && !name->empty()) parts.push_back(*name);
    }
  }
  if (usage != 0) {
    auto name = lookupKeyName(usage);
    if (name && !name->empty()) parts.push_back(*name);
  }
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += "+";
    text += parts[i];
  }
  client::Line() << "Composed key text: " << text;
  return text;
}

std::string slotText(const std::vector<uint8_t>& value, const SpecialSlot& slot) {
  auto byteAt = [&](int i) -> int64_t {
    return i >= 0 && static_cast<size_t>(i) < value.size() ? value[static_cast<size_t>(i)] : 0;
  };
  int64_t usage = byteAt(slot.keyByte);
  int64_t bits = slot.modifierByte ? byteAt(*slot.modifierByte) : 0;
  // A modifier may sit in the key byte as a usage: key byte 225 with no bits set is shown as bit 2
  // and no key.
  if (slot.modifierByte && bits == 0) {
    if (auto bit = modifierBitOfUsage(usage)) {
      bits = *bit;
      usage = 0;
    }
  }
  return composeKeyText(usage, bits, slot.modifierByte.has_value());
}

bool dropOnSlot(client::KeyData& data, const SpecialSlot& slot, const keys::KeyLayout& key) {
  if (key.mode != 0) {
    client::Line() << "Not a normal key";
    return false;
  }
  auto current = keys::readKeyData(data);
  if (!current) return false;
  auto value = current->value;
  // The slot's bytes index a four-byte array unchecked, so they must lie within 0 to 3, as those
  // from slotsOf do.
  const auto k = static_cast<size_t>(slot.keyByte);
  const int64_t c = key.code;
  if (c == 0) {
    value[k] = 0;
    if (slot.modifierByte) value[static_cast<size_t>(*slot.modifierByte)] = 0;
  } else if (c >= 256) {
    // Code 0x0400 stores usage 4; the modifier byte stays, so modifiers dropped earlier combine
    // with the new key.
    value[k] = static_cast<uint8_t>((c >> 8) & 0xFF);
  } else {
    const auto bit = modifierBitFromKey(key);
    if (slot.modifierByte && bit) {
      const auto m = static_cast<size_t>(*slot.modifierByte);
      // Modifiers accumulate: 0x01 with bit 0x02 dropped gives 0x03.
      value[m] = static_cast<uint8_t>(value[m] | *bit);
      if (modifierBitOfUsage(value[k])) value[k] = 0;
    } else if (!slot.modifierByte && bit) {
      // Without a modifier byte the modifier is stored as a usage, bit 2 as 225.
      value[k] = *usageOfModifierBit(*bit);
    } else {
      client::Line() << "Unsupported key drop: " << c;
      return false;
    }
  }
  try {
    // The value is read again in full so that bytes after the fourth are written back unchanged.
    std::vector<uint8_t> bytes = data.keyVal().value_or(std::vector<uint8_t>{});
    if (bytes.size() < 4) bytes.resize(4);
    for (size_t i = 0; i < 4; ++i) bytes[i] = value[i];
    return data.keyVal(bytes).has_value();
  } catch (const std::exception& e) {
    client::Line() << "Failed to write key data: " << e.what();
    return false;
  }
}

}  // namespace quillon::keymap
