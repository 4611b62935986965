// The physical-key table against the kernel's input event codes and the USB HID usage
// tables (keyboard/keypad page 0x07).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "quillon/physical_keys.h"

namespace quillon::physical_keys {
namespace {

// Checks the physical-key table kKeys against hand-written rows and against the KEY_ numbers read
// from the kernel header at run time. Rows of this type are walked in step with kKeys, so both
// tables must list the same usages in the same order, and a new key needs a row at the same place
// in each. The later tests need no expected rows: they look at kKeys alone for shared input codes,
// the spelling of names and the listener_named flags, and probe the lookups with values outside
// the table.
struct Expected {
  uint8_t usage;
  // Only labels a failure through SCOPED_TRACE; it is not compared with anything in kKeys.
  const char* hidName;    // the usage's name in the HID usage tables
  // A null pointer asks for input_code 0 in the table and skips the lookup from code back to
  // usage.
  const char* linuxKey;   // the KEY_ macro of <linux/input-event-codes.h>, or none
  // Compared exactly, blanks and capitals included.
  const char* name;
};

// Written from the HID usage tables' keyboard/keypad page and the kernel's HID keyboard map.
const Expected kExpected[] = {
    {0x00, "Reserved (no event indicated)", nullptr, "Usb Reserved"},
    {0x01, "Keyboard ErrorRollOver", nullptr, "Usb Error Roll Over"},
    {0x02, "Keyboard POSTFail", nullptr, "Usb Post Fail"},
    {0x03, "Keyboard ErrorUndefined", nullptr, "Usb Error Undefined"},
    {0x04, "Keyboard a and A", "KEY_A", "Key A"}, {0x05, "Keyboard b and B", "KEY_B", "Key B"},
    {0x06, "Keyboard c and C", "KEY_C", "Key C"}, {0x07, "Keyboard d and D", "KEY_D", "Key D"},
    {0x08, "Keyboard e and E", "KEY_E", "Key E"}, {0x09, "Keyboard f and F", "KEY_F", "Key F"},
    {0x0A, "Keyboard g and G", "KEY_G", "Key G"}, {0x0B, "Keyboard h and H", "KEY_H", "Key H"},
    {0x0C, "Keyboard i and I", "KEY_I", "Key I"}, {0x0D, "Keyboard j and J", "KEY_J", "Key J"},
    {0x0E, "Keyboard k and K", "KEY_K", "Key K"}, {0x0F, "Keyboard l and L", "KEY_L", "Key L"},
    {0x10, "Keyboard m and M", "KEY_M", "Key M"}, {0x11, "Keyboard n and N", "KEY_N", "Key N"},
    {0x12, "Keyboard o and O", "KEY_O", "Key O"}, {0x13, "Keyboard p and P", "KEY_P", "Key P"},
    {0x14, "Keyboard q and Q", "KEY_Q", "Key Q"}, {0x15, "Keyboard r and R", "KEY_R", "Key R"},
    {0x16, "Keyboard s and S", "KEY_S", "Key S"}, {0x17, "Keyboard t and T", "KEY_T", "Key T"},
    {0x18, "Keyboard u and U", "KEY_U", "Key U"}, {0x19, "Keyboard v and V", "KEY_V", "Key V"},
    {0x1A, "Keyboard w and W", "KEY_W", "Key W"}, {0x1B, "Keyboard x and X", "KEY_X", "Key X"},
    {0x1C, "Keyboard y and Y", "KEY_Y", "Key Y"}, {0x1D, "Keyboard z and Z", "KEY_Z", "Key Z"},
    {0x1E, "Keyboard 1 and !", "KEY_1", "Digit 1"}, {0x1F, "Keyboard 2 and @", "KEY_2", "Digit 2"},
    {0x20, "Keyboard 3 and #", "KEY_3", "Digit 3"}, {0x21, "Keyboard 4 and $", "KEY_4", "Digit 4"},
    {0x22, "Keyboard 5 and %", "KEY_5", "Digit 5"}, {0x23, "Keyboard 6 and ^", "KEY_6", "Digit 6"},
    {0x24, "Keyboard 7 and &", "KEY_7", "Digit 7"}, {0x25, "Keyboard 8 and *", "KEY_8", "Digit 8"},
    {0x26, "Keyboard 9 and (", "KEY_9", "Digit 9"}, {0x27, "Keyboard 0 and )", "KEY_0", "Digit 0"},
    {0x28, "Keyboard Return (ENTER)", "KEY_ENTER", "Enter"},
    {0x29, "Keyboard ESCAPE", "KEY_ESC", "Escape"},
    {0x2A, "Keyboard DELETE (Backspace)", "KEY_BACKSPACE", "Backspace"},
    {0x2B, "Keyboard Tab", "KEY_TAB", "Tab"},
    {0x2C, "Keyboard Spacebar", "KEY_SPACE", "Space"},
    {0x2D, "Keyboard - and (underscore)", "KEY_MINUS", "Minus"},
    {0x2E, "Keyboard = and +", "KEY_EQUAL", "Equal"},
    {0x2F, "Keyboard [ and {", "KEY_LEFTBRACE", "Bracket Left"},
    {0x30, "Keyboard ] and }", "KEY_RIGHTBRACE", "Bracket Right"},
    {0x31, "Keyboard \\ and |", "KEY_BACKSLASH", "Backslash"},
    {0x32, "Keyboard Non-US # and ~", nullptr, "Backslash"},
    {0x33, "Keyboard ; and :", "KEY_SEMICOLON", "Semicolon"},
    {0x34, "Keyboard ' and \"", "KEY_APOSTROPHE", "Quote"},
    {0x35, "Keyboard Grave Accent and Tilde", "KEY_GRAVE", "Backquote"},
    {0x36, "Keyboard , and <", "KEY_COMMA", "Comma"},
    {0x37, "Keyboard . and >", "KEY_DOT", "Period"},
    {0x38, "Keyboard / and ?", "KEY_SLASH", "Slash"},
    {0x39, "Keyboard Caps Lock", "KEY_CAPSLOCK", "Caps Lock"},
    {0x3A, "Keyboard F1", "KEY_F1", "F1"},   {0x3B, "Keyboard F2", "KEY_F2", "F2"},
    {0x3C, "Keyboard F3", "KEY_F3", "F3"},   {0x3D, "Keyboard F4", "KEY_F4", "F4"},
    {0x3E, "Keyboard F5", "KEY_F5", "F5"},   {0x3F, "Keyboard F6", "KEY_F6", "F6"},
    {0x40, "Keyboard F7", "KEY_F7", "F7"},   {0x41, "Keyboard F8", "KEY_F8", "F8"},
    {0x42, "Keyboard F9", "KEY_F9", "F9"},   {0x43, "Keyboard F10", "KEY_F10", "F10"},
    {0x44, "Keyboard F11", "KEY_F11", "F11"}, {0x45, "Keyboard F12", "KEY_F12", "F12"},
    {0x46, "Keyboard PrintScreen", "KEY_SYSRQ", "Print Screen"},
    {0x47, "Keyboard Scroll Lock", "KEY_SCROLLLOCK", "Scroll Lock"},
    {0x48, "Keyboard Pause", "KEY_PAUSE", "Pause"},
    {0x49, "Keyboard Insert", "KEY_INSERT", "Insert"},
    {0x4A, "Keyboard Home", "KEY_HOME", "Home"},
    {0x4B, "Keyboard PageUp", "KEY_PAGEUP", "Page Up"},
    {0x4C, "Keyboard Delete Forward", "KEY_DELETE", "Delete"},
    {0x4D, "Keyboard End", "KEY_END", "End"},
    {0x4E, "Keyboard PageDown", "KEY_PAGEDOWN", "Page Down"},
    {0x4F, "Keyboard RightArrow", "KEY_RIGHT", "Arrow Right"},
    {0x50, "Keyboard LeftArrow", "KEY_LEFT", "Arrow Left"},
    {0x51, "Keyboard DownArrow", "KEY_DOWN", "Arrow Down"},
    {0x52, "Keyboard UpArrow", "KEY_UP", "Arrow Up"},
    {0x53, "Keypad Num Lock and Clear", "KEY_NUMLOCK", "Num Lock"},
    {0x54, "Keypad /", "KEY_KPSLASH", "Numpad Divide"},
    {0x55, "Keypad *", "KEY_KPASTERISK", "Numpad Multiply"},
    {0x56, "Keypad -", "KEY_KPMINUS", "Numpad Subtract"},
    {0x57, "Keypad +", "KEY_KPPLUS", "Numpad Add"},
    {0x58, "Keypad ENTER", "KEY_KPENTER", "Numpad Enter"},
    {0x59, "Keypad 1 and End", "KEY_KP1", "Numpad 1"},
    {0x5A, "Keypad 2 and Down Arrow", "KEY_KP2", "Numpad 2"},
    {0x5B, "Keypad 3 and PageDn", "KEY_KP3", "Numpad 3"},
    {0x5C, "Keypad 4 and Left Arrow", "KEY_KP4", "Numpad 4"},
    {0x5D, "Keypad 5", "KEY_KP5", "Numpad 5"},
    {0x5E, "Keypad 6 and Right Arrow", "KEY_KP6", "Numpad 6"},
    {0x5F, "Keypad 7 and Home", "KEY_KP7", "Numpad 7"},
    {0x60, "Keypad 8 and Up Arrow", "KEY_KP8", "Numpad 8"},
    {0x61, "Keypad 9 and PageUp", "KEY_KP9", "Numpad 9"},
    {0x62, "Keypad 0 and Insert", "KEY_KP0", "Numpad 0"},
    {0x63, "Keypad . and Delete", "KEY_KPDOT", "Numpad Decimal"},
    {0x64, "Keyboard Non-US \\ and |", "KEY_102ND", "Intl Backslash"},
    {0x65, "Keyboard Application", "KEY_COMPOSE", "Context Menu"},
    {0x66, "Keyboard Power", "KEY_POWER", "Power"},
    {0x67, "Keypad =", "KEY_KPEQUAL", "Numpad Equal"},
    {0x68, "Keyboard F13", "KEY_F13", "F13"}, {0x69, "Keyboard F14", "KEY_F14", "F14"},
    {0x6A, "Keyboard F15", "KEY_F15", "F15"}, {0x6B, "Keyboard F16", "KEY_F16", "F16"},
    {0x6C, "Keyboard F17", "KEY_F17", "F17"}, {0x6D, "Keyboard F18", "KEY_F18", "F18"},
    {0x6E, "Keyboard F19", "KEY_F19", "F19"}, {0x6F, "Keyboard F20", "KEY_F20", "F20"},
    {0x70, "Keyboard F21", "KEY_F21", "F21"}, {0x71, "Keyboard F22", "KEY_F22", "F22"},
    {0x72, "Keyboard F23", "KEY_F23", "F23"}, {0x73, "Keyboard F24", "KEY_F24", "F24"},
    {0x74, "Keyboard Execute", "KEY_OPEN", "Open"},
    {0x75, "Keyboard Help", "KEY_HELP", "Help"},
    {0x77, "Keyboard Select", "KEY_FRONT", "Select"},
    {0x79, "Keyboard Again", "KEY_AGAIN", "Again"},
    {0x7A, "Keyboard Undo", "KEY_UNDO", "Undo"},
    {0x7B, "Keyboard Cut", "KEY_CUT", "Cut"},
    {0x7C, "Keyboard Copy", "KEY_COPY", "Copy"},
    {0x7D, "Keyboard Paste", "KEY_PASTE", "Paste"},
    {0x7E, "Keyboard Find", "KEY_FIND", "Find"},
    {0x7F, "Keyboard Mute", "KEY_MUTE", "Audio Volume Mute"},
    {0x80, "Keyboard Volume Up", "KEY_VOLUMEUP", "Audio Volume Up"},
    {0x81, "Keyboard Volume Down", "KEY_VOLUMEDOWN", "Audio Volume Down"},
    {0x85, "Keypad Comma", "KEY_KPCOMMA", "Numpad Comma"},
    {0x87, "Keyboard International1", "KEY_RO", "Intl Ro"},
    {0x88, "Keyboard International2", "KEY_KATAKANAHIRAGANA", "Kana Mode"},
    {0x89, "Keyboard International3", "KEY_YEN", "Intl Yen"},
    {0x8A, "Keyboard International4", "KEY_HENKAN", "Convert"},
    {0x8B, "Keyboard International5", "KEY_MUHENKAN", "Non Convert"},
    {0x90, "Keyboard LANG1", "KEY_HANGEUL", "Lang 1"},
    {0x91, "Keyboard LANG2", "KEY_HANJA", "Lang 2"},
    {0x92, "Keyboard LANG3", "KEY_KATAKANA", "Lang 3"},
    {0x93, "Keyboard LANG4", "KEY_HIRAGANA", "Lang 4"},
    {0x94, "Keyboard LANG5", "KEY_ZENKAKUHANKAKU", "Lang 5"},
    {0x9B, "Keyboard Cancel", nullptr, "Abort"},
    {0xA3, "Keyboard CrSel/Props", nullptr, "Props"},
    {0xB6, "Keypad (", "KEY_KPLEFTPAREN", "Numpad Paren Left"},
    {0xB7, "Keypad )", "KEY_KPRIGHTPAREN", "Numpad Paren Right"},
    {0xBB, "Keypad Backspace", nullptr, "Numpad Backspace"},
    {0xD0, "Keypad Memory Store", nullptr, "Numpad Memory Store"},
    {0xD1, "Keypad Memory Recall", nullptr, "Numpad Memory Recall"},
    {0xD2, "Keypad Memory Clear", nullptr, "Numpad Memory Clear"},
    {0xD3, "Keypad Memory Add", nullptr, "Numpad Memory Add"},
    {0xD4, "Keypad Memory Subtract", nullptr, "Numpad Memory Subtract"},
    {0xD7, "Keypad +/-", nullptr, "Numpad Sign Change"},
    {0xD8, "Keypad Clear", nullptr, "Numpad Clear"},
    {0xD9, "Keypad Clear Entry", nullptr, "Numpad Clear Entry"},
    {0xE0, "Keyboard LeftControl", "KEY_LEFTCTRL", "Control Left"},
    {0xE1, "Keyboard LeftShift", "KEY_LEFTSHIFT", "Shift Left"},
    {0xE2, "Keyboard LeftAlt", "KEY_LEFTALT", "Alt Left"},
    {0xE3, "Keyboard Left GUI", "KEY_LEFTMETA", "Meta Left"},
    {0xE4, "Keyboard RightControl", "KEY_RIGHTCTRL", "Control Right"},
    {0xE5, "Keyboard RightShift", "KEY_RIGHTSHIFT", "Shift Right"},
    {0xE6, "Keyboard RightAlt", "KEY_RIGHTALT", "Alt Right"},
    {0xE7, "Keyboard Right GUI", "KEY_RIGHTMETA", "Meta Right"},
};

// KEY_ macros of the installed kernel header, by name.
std::map<std::string, uint32_t> linuxKeyCodes() {
  // A header that cannot be opened raises no error here: getline fails at once and the map comes
  // back empty, which the size assertion in the calling test reports.
  std::ifstream header(QUILLON_INPUT_EVENT_CODES_H);
  std::map<std::string, uint32_t> codes;
  // Takes only macros whose value is a decimal or hexadecimal number. An alias such as "#define
  // KEY_SCREENLOCK KEY_COFFEE" does not match, so a linuxKey in the expected rows has to be the
  // name that carries the number.
  const std::regex define(R"(^#define\s+(KEY_\w+)\s+(0x[0-9a-fA-F]+|\d+)\b)");
  std::string line;
  // The matches refer to characters inside line, so they have to be used before the next getline
  // overwrites it.
  std::smatch m;
  while (std::getline(header, line)) {
    // Base 0 lets stoul choose the base from the prefix: "30" gives 30 and "0x160" gives 352. With
    // base 10 the second would stop at the x and give 0.
    if (std::regex_search(line, m, define)) codes[m[1]] = static_cast<uint32_t>(std::stoul(m[2], nullptr, 0));
  }
  return codes;
}

// Each row is checked in both directions: its usage must lead to its table entry, and its input
// code, where it has one, must lead back to the usage.
TEST(PhysicalKeys, AgreeWithTheKernelsInputEventCodes) {
  const auto codes = linuxKeyCodes();
  // Stops here when the header was missing or its format did not match, instead of reporting a
  // separate failure for each key.
  ASSERT_GT(codes.size(), 400u) << "no KEY_ codes read from " << QUILLON_INPUT_EVENT_CODES_H;
  // The loop runs over the length of kKeys but also indexes kExpected, so unequal lengths must end
  // the test before a read past the shorter array.
  ASSERT_EQ(std::size(kKeys), std::size(kExpected));
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    const Expected& e = kExpected[i];
    const PhysicalKey& key = kKeys[i];
    SCOPED_TRACE(e.hidName);
    EXPECT_EQ(key.usage, e.usage);
    EXPECT_EQ(key.name, e.name);
    if (e.linuxKey == nullptr) {
      // Zero marks a key without a Linux code. The kernel header gives 0 to KEY_RESERVED, so it
      // cannot be mistaken for a real key.
      EXPECT_EQ(key.input_code, 0);
    } else {
      // An assertion, because at() below would throw for a name the header does not define.
      ASSERT_EQ(codes.count(e.linuxKey), 1u) << e.linuxKey;
      EXPECT_EQ(key.input_code, codes.at(e.linuxKey)) << e.linuxKey;
      // For KEY_A the code is 30 and the way back must give 0x04. An empty optional compares
      // unequal to a plain value, so a lookup that finds nothing fails here too.
      EXPECT_EQ(usage_by_input_code(key.input_code), e.usage);
    }
    // Compares addresses, not contents: by_usage has to return the entry inside kKeys. Two rows
    // with the same usage would fail as well, since one lookup cannot give both addresses.
    EXPECT_EQ(by_usage(e.usage), &key);
  }
}

// Only input codes are checked for duplicates here; a duplicate usage already shows in the address
// comparison of the test above.
TEST(PhysicalKeys, CodesAreUniqueAndLookupsAnswerNoneOutside) {
  std::set<uint32_t> inputCodes;
  for (const PhysicalKey& key : kKeys) {
    // Several rows have no Linux key, 0x00 and 0x32 among them, and share the code 0, so zero is
    // exempt from uniqueness.
    if (key.input_code != 0) {
      // The second member of insert's result is false when the code was already in the set, which
      // names the later of two clashing keys.
      EXPECT_TRUE(inputCodes.insert(key.input_code).second) << key.name;
    }
  }
  // One past 0xE7, the last usage in the table.
  EXPECT_EQ(by_usage(0xE8), nullptr);
  // The first value that no longer fits a byte. A lookup that cut its argument to eight bits would
  // see 0x00 and answer with the "Usb Reserved" row.
  EXPECT_EQ(by_usage(256), nullptr);
  // The code shared by the rows without a Linux key must not lead to one of them.
  EXPECT_EQ(usage_by_input_code(0), std::nullopt);
  // 250 still fits a byte while 100000 does not even fit 16 bits, so both a gap in the codes and a
  // value far beyond them have to answer none.
  EXPECT_EQ(usage_by_input_code(250), std::nullopt);
  EXPECT_EQ(usage_by_input_code(100000), std::nullopt);
  // The argument carries the usage page above the low 16 bits: 0x70004 is page 0x07 with usage
  // 0x04, and 0x700E0 is the same page with usage 0xE0.
  EXPECT_EQ(name_by_key_usage(0x70004), "Key A");
  EXPECT_EQ(name_by_key_usage(0x700E0), "Control Left");
  // Usage 0 has a row and therefore a name, although its input code is 0; the name depends on the
  // usage alone.
  EXPECT_EQ(name_by_key_usage(0x70000), "Usb Reserved");
  EXPECT_EQ(name_by_key_usage(0x0004), std::nullopt);    // not the keyboard page
  // Same low bits as "Key A" but on page 0x0C, so the lookup has to compare the page and not just
  // mask it off.
  EXPECT_EQ(name_by_key_usage(0xC0004), std::nullopt);
  // The non-US hash key has the code value of the key it stands for on other layouts, and no
  // Linux key of its own.
  EXPECT_EQ(name_by_key_usage(0x70032), "Backslash");
  // Stops before the next line would dereference a null pointer. Usage 0x31 is called "Backslash"
  // too, so a name does not identify a single row.
  ASSERT_NE(by_usage(0x32), nullptr);
  EXPECT_EQ(by_usage(0x32)->input_code, 0);
}

// Taking the blanks out must give back the code value, "Arrow Left" becoming ArrowLeft, so a blank
// may stand only where a new word or number begins. "F10" has no blank because its digits belong
// to the word.
TEST(PhysicalKeys, NamesAreCodeValuesWithABlankBetweenWords) {
  for (const PhysicalKey& key : kKeys) {
    const std::string_view name = key.name;
    ASSERT_FALSE(name.empty());
    for (size_t i = 0; i < name.size(); ++i) {
      // The ctype functions are undefined for negative arguments, which a non-ASCII byte would be
      // where char is signed.
      const auto c = static_cast<unsigned char>(name[i]);
      ASSERT_TRUE(std::isalnum(c) || c == ' ') << name;
      if (c != ' ') continue;
      // A blank stands between a word and a capital or a number, never twice or at an end.
      ASSERT_TRUE(i > 0 && i + 1 < name.size()) << name;
      // The assertion above keeps both neighbours, i + 1 here and i - 1 below, inside the name.
      const auto next = static_cast<unsigned char>(name[i + 1]);
      EXPECT_TRUE(std::isupper(next) || std::isdigit(next)) << name;
      // The character before a blank has to be a lower-case letter, as the y in "Key A". This also
      // refuses a second blank in a row and a blank after a digit or a capital.
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(name[i - 1]))) << name;
    }
    // The loop has already refused a leading blank; this refuses a leading digit or lower-case
    // letter.
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[0]))) << name;
  }
}

// Compares whole sets, so a flag set on one key too many fails just as a missing flag does.
TEST(PhysicalKeys, TheListenerNamesTheBasicKeys) {
  std::set<uint8_t> named;
  for (const PhysicalKey& key : kKeys) {
    if (key.listener_named) {
      named.insert(key.usage);
      // A key the listener names must have a Linux input code, so a flag on a row with code 0 is
      // an error even before the sets are compared.
      EXPECT_NE(key.input_code, 0) << key.name;
    }
  }
  // 0x04 to 0x65 are 98 usages; without 0x32 that leaves 97, and the eight modifiers from 0xE0 to
  // 0xE7 bring the set to 105. F13 and the keys after it lie outside these ranges and must not
  // carry the flag.
  std::set<uint8_t> expected;
  for (int usage = 0x04; usage <= 0x65; ++usage) {
    // The non-US hash key has input code 0, so it could not pass the check in the loop above.
    if (usage != 0x32) expected.insert(static_cast<uint8_t>(usage));
  }
  for (int usage = 0xE0; usage <= 0xE7; ++usage) expected.insert(static_cast<uint8_t>(usage));
  EXPECT_EQ(named, expected);
}

}  // namespace
}  // namespace quillon::physical_keys
