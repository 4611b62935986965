// The key table's data: its invariants, and its keyboard keys against the USB HID Usage Tables
// (Keyboard/Keypad page 0x07).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "keys/records.h"
#include "logic/keys/key_layout.h"

namespace quillon::testing {
namespace {

using keys::KeyCode;
using keys::KeyTable;
using keys::keyEntry;
using keys::keyTable;

// Checks the six key tables as data: their sizes and defaults, the ids and group keys by which
// entries are found, and the codes they carry. The tests walk the rows, collect codes or captions
// in sets and maps, and compare these with the rule they should follow or with a list of HID
// usages. Entries known to break a rule are named in the expectations, so a new exception fails as
// well as a vanished one. The last tests cover the named keys and the independence of copies from
// their entry.
TEST_F(KeysTest, TablesHaveTheirCountsAndCreationDefaults) {
  const std::map<KeyTable, size_t> counts = {
      {KeyTable::System, 78},      {KeyTable::Basic, 50},       {KeyTable::Extension, 49},
      {KeyTable::Special, 4},      {KeyTable::XboxGamepad, 24}, {KeyTable::ClassicGamepad, 34}};
  size_t total = 0;
  for (const auto& [table, count] : counts) {
    EXPECT_EQ(keyTable(table).size(), count) << static_cast<int>(table);
    total += count;
    for (const auto& row : keyTable(table)) {
      const auto& key = *row.key;
      EXPECT_EQ(key.keyClass, 0);
      EXPECT_EQ(key.position, (keys::KeyPoint{0, 0}));
      EXPECT_EQ(key.size, (keys::KeyPoint{56, 56}));
      EXPECT_TRUE(key.valid);
      EXPECT_FALSE(key.hovered);
      EXPECT_EQ(key.overlay, nullptr);
      EXPECT_EQ(key.style, nullptr);
    }
  }
  // The sum of the six tables is 239; a higher entry count would mean an entry that stands in none
  // of them.
  EXPECT_EQ(keys::keyEntryCount(), total);
}

TEST_F(KeysTest, EveryEntryHasItsOwnStableId) {
  std::set<uint32_t> ids;
  uint32_t expected = 0;
  // The order of this list is part of the check: ids count on from 0 through System, Basic and so
  // forth. A row inserted in the middle shifts the ids after it, and with them whatever is stored
  // by id.
  for (KeyTable table : {KeyTable::System, KeyTable::Basic, KeyTable::Extension,
                         KeyTable::Special, KeyTable::XboxGamepad, KeyTable::ClassicGamepad}) {
    for (const auto& row : keyTable(table)) {
      ASSERT_TRUE(row.key->entryId().has_value());
      EXPECT_EQ(*row.key->entryId(), expected) << "ids follow the table's one order";
      EXPECT_EQ(keys::keyEntryById(expected), row.key);
      ids.insert(*row.key->entryId());
      ++expected;
    }
  }
  EXPECT_EQ(ids.size(), keys::keyEntryCount());
  // The counter now stands one past the last id, where the lookup must give null.
  EXPECT_EQ(keys::keyEntryById(expected), nullptr);
}

// Basic and System rows are found by their code alone, Extension and Special rows by code * 256 +
// mode. Special 0x4006, for example, is code 0x40 with mode 6. Group keys must be unique within a
// table, or the lookup could return another row.
TEST_F(KeysTest, GroupKeysFollowTheRuleSaveLedSwitch) {
  std::vector<std::string> exceptions;
  for (KeyTable table : {KeyTable::System, KeyTable::Basic, KeyTable::Extension, KeyTable::Special}) {
    std::set<int64_t> groupKeys;
    const bool byMode = table == KeyTable::Extension || table == KeyTable::Special;
    for (const auto& row : keyTable(table)) {
      EXPECT_TRUE(groupKeys.insert(row.groupKey).second) << "duplicate group key " << row.groupKey;
      const int64_t rule = byMode ? row.key->code * 256 + row.key->mode : row.key->code;
      if (row.groupKey != rule) exceptions.push_back(row.key->name());
      if (!byMode) {
        // Leaving the mode out of the group key works for these two tables because it is 0
        // throughout.
        EXPECT_EQ(row.key->mode, 0) << row.key->name();
      }
      EXPECT_EQ(keys::findInTable(table, row.groupKey), row.key);
    }
  }
  EXPECT_EQ(exceptions, std::vector<std::string>{"Led Switch"});
  // By the rule this entry would be at 21 * 256 + 63 = 0x153F, but that place belongs to Led
  // Effect Sw. It is found at 0x033F, while the key itself still carries code 21.
  const auto* ledSwitch = keys::findInTable(KeyTable::Extension, 0x033F);
  ASSERT_NE(ledSwitch, nullptr);
  EXPECT_EQ(ledSwitch->code, 21);
  EXPECT_EQ(ledSwitch->mode, 63);
}

// Looks for repeats in both directions: one assignment under two captions, which decoding cannot
// tell apart, and one caption with several codes, which a user cannot tell apart by the text.
TEST_F(KeysTest, AssignmentsThatStandTwice) {
  std::map<std::pair<int64_t, int64_t>, std::vector<std::string>> byAssignment;
  std::map<std::string, std::set<int64_t>> codesOfCaption;
  for (KeyTable table : {KeyTable::System, KeyTable::Basic, KeyTable::Extension, KeyTable::Special}) {
    for (const auto& row : keyTable(table)) {
      byAssignment[{row.key->mode, row.key->code}].push_back(row.key->name());
      // The mode is part of the lookup text, so equal captions in different modes are not mixed
      // up.
      codesOfCaption[row.key->name() + "/" + std::to_string(row.key->mode)].insert(row.key->code);
    }
  }
  for (const auto& [assignment, names] : byAssignment) {
    if (names.size() > 1) {
      EXPECT_EQ(assignment, (std::pair<int64_t, int64_t>{63, 21}));
      // The names come in table order, so this also fixes Led Switch as the earlier of the two.
      EXPECT_EQ(names, (std::vector<std::string>{"Led Switch", "Led Effect Sw"}));
    }
  }
  EXPECT_EQ(codesOfCaption["Stop/3"], (std::set<int64_t>{13, 27}));
  // The two wheel keys differ in the highest of the four code bytes alone, 0x01 against 0xFF, so a
  // decoder reading fewer bytes would confuse them.
  EXPECT_EQ(codesOfCaption["Wheel/2"], (std::set<int64_t>{0x01000000, 0xFF000000}));
}

TEST_F(KeysTest, GamepadTargetsStandAtTheirCode) {
  for (KeyTable table : {KeyTable::XboxGamepad, KeyTable::ClassicGamepad}) {
    const auto& rows = keyTable(table);
    // Stops before the last row, which is the blank target with code 255. With 24 Xbox rows, the
    // codes 0 to 22 must equal their row numbers, so a target can be looked up by its code as an
    // index.
    for (size_t p = 0; p + 1 < rows.size(); ++p) {
      EXPECT_EQ(rows[p].key->code, static_cast<int64_t>(p));
      EXPECT_EQ(rows[p].key->mode, 59);
    }
    const auto& last = *rows.back().key;
    EXPECT_EQ(last.code, 255);
    EXPECT_EQ(last.name(), "");
    ASSERT_TRUE(last.icon.has_value());
    EXPECT_EQ(last.icon->kind, keys::KeyIcon::Kind::Empty);
  }
  const auto& classic = keyTable(KeyTable::ClassicGamepad);
  for (int64_t n = 1; n <= 12; ++n) {
    // The numbered buttons start at row 17: n = 1 gives 17 and n = 12 gives 28.
    const auto& icon = classic[static_cast<size_t>(n + 16)].key->icon;
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->kind, keys::KeyIcon::Kind::DiscButton);
    EXPECT_EQ(icon->text, std::to_string(n));
    EXPECT_EQ(icon->color, keys::Argb(0xFF6F6F6F));
  }
  // The joystick arrow sits at the right edge for "R" only.
  const auto& xbox = keyTable(KeyTable::XboxGamepad);
  EXPECT_TRUE(xbox[18].key->icon->arrowAtRight());
  EXPECT_FALSE(xbox[14].key->icon->arrowAtRight());
  for (size_t p : {0u, 2u, 4u}) EXPECT_FALSE(classic[p].key->icon->arrowAtRight()) << p;
}

// The USB HID Usage Tables, Keyboard/Keypad page (0x07): the usage of each key that the basic
// and system tables hold, by the table's caption.
struct Usage {
  const char* caption;
  int usage;
  const char* hidName;
};
// The caption is what links a row here to the key table, so changing a caption in the table needs
// the same change here. The HID name appears in failure messages only.
const Usage kKeyboardPage[] = {
    {"A", 0x04, "Keyboard a and A"}, {"B", 0x05, "Keyboard b and B"},
    {"C", 0x06, "Keyboard c and C"}, {"D", 0x07, "Keyboard d and D"},
    {"E", 0x08, "Keyboard e and E"}, {"F", 0x09, "Keyboard f and F"},
    {"G", 0x0A, "Keyboard g and G"}, {"H", 0x0B, "Keyboard h and H"},
    {"I", 0x0C, "Keyboard i and I"}, {"J", 0x0D, "Keyboard j and J"},
    {"K", 0x0E, "Keyboard k and K"}, {"L", 0x0F, "Keyboard l and L"},
    {"M", 0x10, "Keyboard m and M"}, {"N", 0x11, "Keyboard n and N"},
    {"O", 0x12, "Keyboard o and O"}, {"P", 0x13, "Keyboard p and P"},
    {"Q", 0x14, "Keyboard q and Q"}, {"R", 0x15, "Keyboard r and R"},
    {"S", 0x16, "Keyboard s and S"}, {"T", 0x17, "Keyboard t and T"},
    {"U", 0x18, "Keyboard u and U"}, {"V", 0x19, "Keyboard v and V"},
    {"W", 0x1A, "Keyboard w and W"}, {"X", 0x1B, "Keyboard x and X"},
    {"Y", 0x1C, "Keyboard y and Y"}, {"Z", 0x1D, "Keyboard z and Z"},
    {"1 !", 0x1E, "Keyboard 1 and !"}, {"2 @", 0x1F, "Keyboard 2 and @"},
    {"3 #", 0x20, "Keyboard 3 and #"}, {"4 $", 0x21, "Keyboard 4 and $"},
    {"5 %", 0x22, "Keyboard 5 and %"}, {"6 ^", 0x23, "Keyboard 6 and ^"},
    {"7 &", 0x24, "Keyboard 7 and &"}, {"8 *", 0x25, "Keyboard 8 and *"},
    {"9 (", 0x26, "Keyboard 9 and ("}, {"0 )", 0x27, "Keyboard 0 and )"},
    {"Enter", 0x28, "Keyboard Return (ENTER)"}, {"Esc", 0x29, "Keyboard ESCAPE"},
    {"Backspace", 0x2A, "Keyboard DELETE (Backspace)"}, {"Tab", 0x2B, "Keyboard Tab"},
    {"Space", 0x2C, "Keyboard Spacebar"}, {"- _", 0x2D, "Keyboard - and (underscore)"},
    {"= +", 0x2E, "Keyboard = and +"}, {"[ {", 0x2F, "Keyboard [ and {"},
    {"] }", 0x30, "Keyboard ] and }"}, {"\\ |", 0x31, "Keyboard \\ and |"},
    {"# ~", 0x32, "Keyboard Non-US # and ~"}, {"; :", 0x33, "Keyboard ; and :"},
    {"' \"", 0x34, "Keyboard ' and \""}, {"` ~", 0x35, "Keyboard Grave Accent and Tilde"},
    {", <", 0x36, "Keyboard , and <"}, {". >", 0x37, "Keyboard . and >"},
    {"/ ?", 0x38, "Keyboard / and ?"}, {"CapsLock", 0x39, "Keyboard Caps Lock"},
    {"F1", 0x3A, "Keyboard F1"}, {"F2", 0x3B, "Keyboard F2"}, {"F3", 0x3C, "Keyboard F3"},
    {"F4", 0x3D, "Keyboard F4"}, {"F5", 0x3E, "Keyboard F5"}, {"F6", 0x3F, "Keyboard F6"},
    {"F7", 0x40, "Keyboard F7"}, {"F8", 0x41, "Keyboard F8"}, {"F9", 0x42, "Keyboard F9"},
    {"F10", 0x43, "Keyboard F10"}, {"F11", 0x44, "Keyboard F11"}, {"F12", 0x45, "Keyboard F12"},
    {"PrtSc", 0x46, "Keyboard PrintScreen"}, {"ScrLk", 0x47, "Keyboard Scroll Lock"},
    {"Pause", 0x48, "Keyboard Pause"}, {"Insert", 0x49, "Keyboard Insert"},
    {"Home", 0x4A, "Keyboard Home"}, {"PgUp", 0x4B, "Keyboard PageUp"},
    {"Delete", 0x4C, "Keyboard Delete Forward"}, {"End", 0x4D, "Keyboard End"},
    {"PgDn", 0x4E, "Keyboard PageDown"}, {"→", 0x4F, "Keyboard RightArrow"},
    {"←", 0x50, "Keyboard LeftArrow"}, {"↓", 0x51, "Keyboard DownArrow"},
    {"↑", 0x52, "Keyboard UpArrow"}, {"NumLock", 0x53, "Keypad Num Lock and Clear"},
    {"Num/", 0x54, "Keypad /"}, {"Num*", 0x55, "Keypad *"}, {"Num-", 0x56, "Keypad -"},
    {"Num+", 0x57, "Keypad +"}, {"NumEnt", 0x58, "Keypad ENTER"},
    {"Num1", 0x59, "Keypad 1 and End"}, {"Num2", 0x5A, "Keypad 2 and Down Arrow"},
    {"Num3", 0x5B, "Keypad 3 and PageDn"}, {"Num4", 0x5C, "Keypad 4 and Left Arrow"},
    {"Num5", 0x5D, "Keypad 5"}, {"Num6", 0x5E, "Keypad 6 and Right Arrow"},
    {"Num7", 0x5F, "Keypad 7 and Home"}, {"Num8", 0x60, "Keypad 8 and Up Arrow"},
    {"Num9", 0x61, "Keypad 9 and PageUp"}, {"Num0", 0x62, "Keypad 0 and Insert"},
    {"Num.", 0x63, "Keypad . and Delete"}, {"Menu", 0x65, "Keyboard Application"},
    {"F13", 0x68, "Keyboard F13"}, {"F14", 0x69, "Keyboard F14"}, {"F15", 0x6A, "Keyboard F15"},
    {"F16", 0x6B, "Keyboard F16"}, {"F17", 0x6C, "Keyboard F17"}, {"F18", 0x6D, "Keyboard F18"},
    {"F19", 0x6E, "Keyboard F19"}, {"F20", 0x6F, "Keyboard F20"}, {"F21", 0x70, "Keyboard F21"},
    {"F22", 0x71, "Keyboard F22"}, {"F23", 0x72, "Keyboard F23"}, {"F24", 0x73, "Keyboard F24"},
    {"ろ/Ro", 0x87, "Keyboard International1"}, {"Kana", 0x88, "Keyboard International2"},
    {"￥", 0x89, "Keyboard International3"}, {"変換", 0x8A, "Keyboard International4"},
    {"無変換", 0x8B, "Keyboard International5"}, {"KPJPCOMMA", 0x8C, "Keyboard International6"},
    {"LANG3", 0x92, "Keyboard LANG3"}, {"LANG4", 0x93, "Keyboard LANG4"},
    {"LANG5", 0x94, "Keyboard LANG5"},
};
// The modifiers 0xE0 to 0xE7, each a bit of the report's modifier byte.
const Usage kModifiers[] = {
    {"L-Ctrl", 0xE0, "Keyboard LeftControl"}, {"L-Shift", 0xE1, "Keyboard LeftShift"},
    {"L-Alt", 0xE2, "Keyboard LeftAlt"},      {"L-Win", 0xE3, "Keyboard Left GUI"},
    {"R-Ctrl", 0xE4, "Keyboard RightControl"}, {"R-Shift", 0xE5, "Keyboard RightShift"},
    {"R-Alt", 0xE6, "Keyboard RightAlt"},     {"R-Win", 0xE7, "Keyboard Right GUI"},
};

TEST_F(KeysTest, KeyboardKeysCarryTheirHidUsage) {
  std::multimap<std::string, int64_t> tableCodes;
  for (KeyTable table : {KeyTable::System, KeyTable::Basic}) {
    for (const auto& row : keyTable(table)) {
      // Code 0 is the empty key, which has no usage to check.
      if (row.key->code != 0) tableCodes.emplace(row.key->name(), row.key->code);
    }
  }
  size_t checked = 0;
  for (const Usage& u : kKeyboardPage) {
    // A usage is kept in the second byte of the code, above the modifier bits: A is 0x04, stored
    // as 0x0400.
    const int64_t code = int64_t{u.usage} << 8;
    bool found = false;
    // Tries each code under the caption, since the wanted one need not come first.
    for (auto [it, end] = tableCodes.equal_range(u.caption); it != end; ++it) found |= it->second == code;
    EXPECT_TRUE(found) << u.hidName << " (0x" << std::hex << u.usage << ") as \"" << u.caption << "\"";
    EXPECT_NE(keys::findByUsage(u.usage), nullptr) << u.hidName;
    ++checked;
  }
  for (const Usage& u : kModifiers) {
    auto it = tableCodes.find(u.caption);
    ASSERT_NE(it, tableCodes.end()) << u.hidName;
    // A modifier is stored as a bit in the low byte: R-Alt is 0xE6, which gives 1 << 6 = 0x40.
    EXPECT_EQ(it->second, int64_t{1} << (u.usage - 0xE0)) << u.hidName;
    ++checked;
  }
  // Every keyboard key of the two tables is one of them ("\ |" stands for 0x31 and 0x64).
  EXPECT_EQ(checked + 1, tableCodes.size());
  // This key shares its caption with usage 0x31 and is the one left out of the list above, which
  // is why the count is one short. It is checked by usage instead.
  const auto* isoBackslash = keys::findByUsage(0x64);
  ASSERT_NE(isoBackslash, nullptr);
  EXPECT_EQ(isoBackslash->name(), "\\ |");
  EXPECT_EQ(isoBackslash, &keyEntry(KeyCode::noneUSBkSlash));
}

TEST_F(KeysTest, NamedKeysAreTableEntries) {
  // Two names for one entry, so the addresses must be equal; the count of distinct entries below
  // allows for this one pair.
  EXPECT_EQ(&keyEntry(KeyCode::fn2), &keyEntry(KeyCode::fnLayer));
  EXPECT_EQ(keyEntry(KeyCode::fnLayer).name(), "Fn Layer");
  // The empty key has to stay the last row of the Basic table.
  EXPECT_EQ(&keyEntry(KeyCode::empty), keyTable(KeyTable::Basic).back().key);
  EXPECT_EQ(keyEntry(KeyCode::empty).code, 0);
  EXPECT_EQ(keyEntry(KeyCode::empty).name(), "");
  // These are the captions before a keyboard model has changed any; a layout call would replace
  // several of them, such as those of the yen and ro keys.
  const std::vector<std::pair<KeyCode, std::string>> names = {
      {KeyCode::a, "A"}, {KeyCode::num0, "0 )"}, {KeyCode::backSlash, "\\ |"},
      {KeyCode::noneUSSharp, "# ~"}, {KeyCode::rAlt, "R-Alt"}, {KeyCode::delete_, "Delete"},
      {KeyCode::yen, "￥"}, {KeyCode::ro, "ろ/Ro"}, {KeyCode::henkan, "変換"},
      {KeyCode::screenLock, "Screen Lock"}, {KeyCode::brightnessPlus, "BRT+"},
      {KeyCode::brightnessMinusLed, "Brightness-"}, {KeyCode::ledSwitch, "Led Switch"},
      {KeyCode::ledSaturationSwitch, "Led Saturation"}, {KeyCode::calculator, "Cal"},
      {KeyCode::mainLayer, "Main Layer"}, {KeyCode::keyLock, "Key Lock"}};
  for (const auto& [code, name] : names) EXPECT_EQ(keyEntry(code).name(), name);
  std::set<const keys::KeyLayout*> distinct;
  // Casts each number below the count to a KeyCode, so a name without a table entry behind it is
  // caught here.
  for (size_t c = 0; c < keys::kKeyCodeCount; ++c) {
    const auto& entry = keyEntry(static_cast<KeyCode>(c));
    EXPECT_TRUE(entry.isTableEntry());
    distinct.insert(&entry);
  }
  EXPECT_EQ(distinct.size(), keys::kKeyCodeCount - 1) << "only fn2 and fnLayer share an entry";
}

// A copy has no entry id, so it no longer counts as a table key, and renaming it must leave the
// shared entry's caption alone. Otherwise one changed key would alter that caption for every
// holder of the entry.
TEST_F(KeysTest, ACopyIsAKeyOfItsOwn) {
  const auto& entry = keyEntry(KeyCode::num2);
  keys::KeyLayout copy = entry.copyWith();
  EXPECT_FALSE(copy.isTableEntry());
  EXPECT_EQ(copy.code, entry.code);
  EXPECT_EQ(copy.name(), "2 @");
  copy.setName("changed");
  EXPECT_EQ(entry.name(), "2 @");
  copy.hovered = true;
  // The hover mark is passing state and is not carried over, while code, caption and icon are.
  EXPECT_FALSE(copy.copyWith().hovered);
  EXPECT_EQ(keyEntry(KeyCode::henkan).copyWith().icon, keyEntry(KeyCode::henkan).icon);
}

}  // namespace
}  // namespace quillon::testing
