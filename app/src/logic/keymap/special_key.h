// The special-key editor's rules: the slots of a combo, tap-hold, two-step or four-key
// assignment, the text each slot shows, and what a palette key dropped on a slot writes into
// the assignment's value bytes. Modifier bytes hold the USB HID modifier bits (bit n is usage
// 0xE0 + n).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core_lib_generated.h"
#include "logic/keys/key_layout.h"

namespace quillon::keymap {

inline constexpr int64_t kTwoStepMode = 6;
inline constexpr int64_t kTapHoldMode = 4;
inline constexpr int64_t kFourKeyMode = 9;
inline constexpr int64_t kTallEmptyMode = 10;

struct SpecialSlot {
  std::string label;
  int keyByte = 0;
  std::optional<int> modifierByte;
  friend bool operator==(const SpecialSlot&, const SpecialSlot&) = default;
};

// The effective mode of an assignment: its mode, 0 without one; mode 0 with byte 3 = 1 is
// the combo (204).
int64_t effectiveMode(client::KeyData* data);
// The slots of a mode (empty for any other).
std::vector<SpecialSlot> slotsOf(int64_t mode);

// The modifier bit of a HID usage 224 to 231, and back; none for anything else.
std::optional<uint8_t> modifierBitOfUsage(int64_t usage);
std::optional<uint8_t> usageOfModifierBit(int64_t bit);
// The system table's caption for a bit ("" when it has none); none for a value that is not
// one of the eight bits.
std::optional<std::string> modifierBitName(int64_t bit);
// The caption of the key table's key for a usage, else a modifier usage's caption; none.
std::optional<std::string> lookupKeyName(int64_t usage);
// The modifier bit of a palette key: its code as a bit or a modifier usage x 256, else the
// modifier usage in the code's second byte, else in its low byte; none.
std::optional<uint8_t> modifierBitFromKey(const keys::KeyLayout& key);
// The set bits' captions in bit order, then the key's caption, joined with "+".
std::string composeKeyText(int64_t usage, int64_t bits, bool hasModifierByte);

// The text of a slot over the assignment's value bytes.
std::string slotText(const std::vector<uint8_t>& value, const SpecialSlot& slot);

// A palette key dropped on a slot: writes the value bytes through the record. True when the
// assignment changed (the caller writes it to the keyboard); false for a refused key.
bool dropOnSlot(client::KeyData& data, const SpecialSlot& slot, const keys::KeyLayout& key);

}  // namespace quillon::keymap
