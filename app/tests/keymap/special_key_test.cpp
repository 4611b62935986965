/*
 * Checks how a special key's four value bytes are read as slots, shown as text and changed by
 * dropping keys on them. The mode decides which slots exist, and each slot names the byte for its
 * key and, where it has one, the byte for its modifiers. Modifiers appear in two forms, as a bit
 * or as a key usage, and the helpers convert between them. The drop tests reuse one value through
 * several drops, so their order matters.
 */
#include <gtest/gtest.h>

#include "keys/records.h"
#include "logic/keymap/special_key.h"
#include "logic/keys/key_data.h"

namespace quillon::testing {
namespace {

using keymap::SpecialSlot;

TEST_F(KeysTest, ModifierBitsAreTheHidModifierByte) {
  // The USB HID keyboard report's modifier byte: bit n is usage 0xE0 + n.
  const struct {
    uint8_t bit;
    uint8_t usage;
    const char* caption;
  } table[] = {{0x01, 0xE0, "L-Ctrl"}, {0x02, 0xE1, "L-Shift"}, {0x04, 0xE2, "L-Alt"}, {0x08, 0xE3, "L-Win"},
               {0x10, 0xE4, "R-Ctrl"}, {0x20, 0xE5, "R-Shift"}, {0x40, 0xE6, "R-Alt"}, {0x80, 0xE7, "R-Win"}};
  for (const auto& row : table) {
    EXPECT_EQ(keymap::modifierBitOfUsage(row.usage), row.bit);
    EXPECT_EQ(keymap::usageOfModifierBit(row.bit), row.usage);
    EXPECT_EQ(keymap::modifierBitName(row.bit), std::string(row.caption));
    // The palette's modifier (code = bit) and its usage x 256 name the same bit.
    keys::KeyLayout byBit, byUsage;
    // For left Shift the two codes are 0x02 and 0xE1 * 256 = 0xE100, and both must give bit 0x02.
    byBit.code = row.bit;
    byUsage.code = int64_t{row.usage} << 8;
    EXPECT_EQ(keymap::modifierBitFromKey(byBit), row.bit);
    EXPECT_EQ(keymap::modifierBitFromKey(byUsage), row.bit);
  }
  // 223 and 232 lie just outside the usages 224 to 231, 3 is two bits together, and 0x100 is one
  // bit past the byte.
  for (int64_t other : {0, 3, 0x100, 223, 232}) {
    EXPECT_EQ(keymap::modifierBitOfUsage(other), std::nullopt) << other;
    EXPECT_EQ(keymap::modifierBitName(other), std::nullopt) << other;
  }
}

TEST_F(KeysTest, SlotsByMode) {
  auto data = FakeKeyData::of(4, {0, 0, 0, 0});
  EXPECT_EQ(keymap::effectiveMode(data.get()), 4);
  // Each slot lists its name, its key byte and its modifier byte, so Hold keeps its key in byte 3
  // and its modifiers in byte 2.
  EXPECT_EQ(keymap::slotsOf(4), (std::vector<SpecialSlot>{{"Tap", 1, 0}, {"Hold", 3, 2}}));
  EXPECT_EQ(keymap::slotsOf(6), (std::vector<SpecialSlot>{{"Step 1", 1, 0}, {"Step 2", 3, 2}}));
  // Mode 0 counts as a combo when the last byte is 1; the same bytes ending in 2 stay mode 0.
  EXPECT_EQ(keymap::effectiveMode(FakeKeyData::of(0, {0, 4, 0, 1}).get()), keys::kComboMode);
  EXPECT_EQ(keymap::effectiveMode(FakeKeyData::of(0, {0, 4, 0, 2}).get()), 0);
  EXPECT_EQ(keymap::slotsOf(keys::kComboMode), (std::vector<SpecialSlot>{{"Key 1", 1, 0}}));
  // Four keys fill all four bytes, which leaves no room for a modifier byte.
  EXPECT_EQ(keymap::slotsOf(9).size(), 4u);
  EXPECT_FALSE(keymap::slotsOf(9)[2].modifierByte.has_value());
  EXPECT_TRUE(keymap::slotsOf(0).empty());
  EXPECT_TRUE(keymap::slotsOf(10).empty());
  EXPECT_EQ(keymap::effectiveMode(nullptr), 0);
}

TEST_F(KeysTest, SlotTexts) {
  const SpecialSlot combo{"Key 1", 1, 0}, hold{"Hold", 3, 2}, four{"Key 2", 1, std::nullopt};
  // Byte 0 is 0x03 = 0x01 + 0x02, left Ctrl and left Shift, and the key byte 0x04 is A; modifiers
  // come first in the text.
  EXPECT_EQ(keymap::slotText({0x03, 0x04, 0, 1}, combo), "L-Ctrl+L-Shift+A");
  EXPECT_EQ(keymap::slotText({0, 0xE1, 0, 1}, combo), "L-Shift");  // a modifier stored as the key
  EXPECT_EQ(keymap::slotText({0, 0, 0, 229}, hold), "R-Shift");
  EXPECT_EQ(keymap::slotText({0, 225, 0, 0}, four), "L-Shift");
  EXPECT_EQ(keymap::slotText({0, 0, 0, 0}, combo), "");
}

TEST_F(KeysTest, DropsOnSlots) {
  const auto& lCtrl = keys::keyEntry(keys::KeyCode::lCtrl);
  const auto& lAlt = keys::keyEntry(keys::KeyCode::lAlt);
  const auto& lShift = keys::keyEntry(keys::KeyCode::lShift);
  const auto& a = keys::keyEntry(keys::KeyCode::a);
  const auto& empty = keys::keyEntry(keys::KeyCode::empty);
  const SpecialSlot hold{"Hold", 3, 2}, four{"Key 1", 0, std::nullopt}, step{"Step 2", 3, 2};

  auto tapHold = FakeKeyData::of(4, {0, 0x05, 0, 0x06});
  // Modifier drops add up: left Ctrl sets 0x01 and left Alt 0x04, which makes 0x05 in byte 2.
  EXPECT_TRUE(keymap::dropOnSlot(*tapHold, hold, lCtrl));
  EXPECT_TRUE(keymap::dropOnSlot(*tapHold, hold, lAlt));
  EXPECT_EQ(*tapHold->value_, (Bytes{0, 0x05, 0x05, 0x06}));  // the key byte stays

  auto fourKey = FakeKeyData::of(9, {0, 0, 0, 0});
  // Without a modifier byte the modifier is stored as a key, by its usage 0xE1 = 225.
  EXPECT_TRUE(keymap::dropOnSlot(*fourKey, four, lShift));
  EXPECT_EQ(*fourKey->value_, (Bytes{225, 0, 0, 0}));

  // The key byte starts as right Shift's usage, 229. The drop clears it without turning it into a
  // bit, so only left Ctrl's 0x01 remains.
  auto twoStep = FakeKeyData::of(6, {0, 0, 0, 229});
  EXPECT_TRUE(keymap::dropOnSlot(*twoStep, step, lCtrl));
  EXPECT_EQ(*twoStep->value_, (Bytes{0, 0, 0x01, 0}));  // the modifier usage leaves the key byte
  EXPECT_TRUE(keymap::dropOnSlot(*twoStep, step, a));
  EXPECT_EQ(*twoStep->value_, (Bytes{0, 0, 0x01, 0x04}));
  // The empty key clears both bytes of the slot, whereas a plain key replaces the key byte and
  // keeps the modifiers.
  EXPECT_TRUE(keymap::dropOnSlot(*twoStep, step, empty));
  EXPECT_EQ(*twoStep->value_, (Bytes{0, 0, 0, 0}));

  // Keys that are not plain keys change nothing.
  auto before = *twoStep->value_;
  keys::KeyLayout macro;
  macro.mode = 64;
  EXPECT_FALSE(keymap::dropOnSlot(*twoStep, step, macro));
  // Mute comes from the same table as the accepted keys, so being listed there is not enough for a
  // drop.
  EXPECT_FALSE(keymap::dropOnSlot(*twoStep, step, keys::keyEntry(keys::KeyCode::mute)));
  EXPECT_EQ(*twoStep->value_, before);
}

}  // namespace
}  // namespace quillon::testing
