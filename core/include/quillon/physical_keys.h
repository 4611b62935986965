// The physical keys of a keyboard, one table for the library and the application.
//
// Each row names one key by three codes:
//   - the Linux input event code (<linux/input-event-codes.h>; an X key code is this + 8),
//     0 where Linux has no key for the usage;
//   - the usage id on the USB HID keyboard/keypad page (page 0x07), which is what the
//     keyboard's key records and macro scripts hold;
//   - the key's UI Events code value with a blank between its words ("Key A", "Digit 1",
//     "Control Left"), the name that macro steps and the key capturer show.
// A row also says whether the library's global input listener names the key: the input
// recorder turns the X key codes of those keys into usages and passes every other key on with
// its platform code.
//
// Header-only and constexpr, standard library only, so that both halves can use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon::physical_keys {

struct PhysicalKey {
  uint16_t input_code;     // Linux input event code; 0 when Linux has none
  uint8_t usage;           // usage id on the USB HID keyboard page
  std::string_view name;   // UI Events code value, words separated by blanks
  bool listener_named;     // the input recorder's listener names this key
};

// The 32-bit key usage of a keyboard-page key: the page shifted left by 16, plus the usage.
inline constexpr uint32_t kKeyboardPage = 0x70000;

// In usage order; usages are unique and so are the non-zero input codes.
inline constexpr PhysicalKey kKeys[] = {
    {0, 0x00, "Usb Reserved", false},
    {0, 0x01, "Usb Error Roll Over", false},
    {0, 0x02, "Usb Post Fail", false},
    {0, 0x03, "Usb Error Undefined", false},
    // Letters.
    {30, 0x04, "Key A", true}, {48, 0x05, "Key B", true}, {46, 0x06, "Key C", true},
    {32, 0x07, "Key D", true}, {18, 0x08, "Key E", true}, {33, 0x09, "Key F", true},
    {34, 0x0A, "Key G", true}, {35, 0x0B, "Key H", true}, {23, 0x0C, "Key I", true},
    {36, 0x0D, "Key J", true}, {37, 0x0E, "Key K", true}, {38, 0x0F, "Key L", true},
    {50, 0x10, "Key M", true}, {49, 0x11, "Key N", true}, {24, 0x12, "Key O", true},
    {25, 0x13, "Key P", true}, {16, 0x14, "Key Q", true}, {19, 0x15, "Key R", true},
    {31, 0x16, "Key S", true}, {20, 0x17, "Key T", true}, {22, 0x18, "Key U", true},
    {47, 0x19, "Key V", true}, {17, 0x1A, "Key W", true}, {45, 0x1B, "Key X", true},
    {21, 0x1C, "Key Y", true}, {44, 0x1D, "Key Z", true},
    // Digits 1 to 9, then 0, of the main block.
    {2, 0x1E, "Digit 1", true}, {3, 0x1F, "Digit 2", true}, {4, 0x20, "Digit 3", true},
    {5, 0x21, "Digit 4", true}, {6, 0x22, "Digit 5", true}, {7, 0x23, "Digit 6", true},
    {8, 0x24, "Digit 7", true}, {9, 0x25, "Digit 8", true}, {10, 0x26, "Digit 9", true},
    {11, 0x27, "Digit 0", true},
    {28, 0x28, "Enter", true}, {1, 0x29, "Escape", true}, {14, 0x2A, "Backspace", true},
    {15, 0x2B, "Tab", true}, {57, 0x2C, "Space", true},
    {12, 0x2D, "Minus", true}, {13, 0x2E, "Equal", true}, {26, 0x2F, "Bracket Left", true},
    {27, 0x30, "Bracket Right", true}, {43, 0x31, "Backslash", true},
    // The non-US hash key beside Enter shares the code value of the key it replaces, and Linux
    // reports it as that key.
    {0, 0x32, "Backslash", false},
    {39, 0x33, "Semicolon", true}, {40, 0x34, "Quote", true}, {41, 0x35, "Backquote", true},
    {51, 0x36, "Comma", true}, {52, 0x37, "Period", true}, {53, 0x38, "Slash", true},
    {58, 0x39, "Caps Lock", true},
    {59, 0x3A, "F1", true}, {60, 0x3B, "F2", true}, {61, 0x3C, "F3", true},
    {62, 0x3D, "F4", true}, {63, 0x3E, "F5", true}, {64, 0x3F, "F6", true},
    {65, 0x40, "F7", true}, {66, 0x41, "F8", true}, {67, 0x42, "F9", true},
    {68, 0x43, "F10", true}, {87, 0x44, "F11", true}, {88, 0x45, "F12", true},
    {99, 0x46, "Print Screen", true}, {70, 0x47, "Scroll Lock", true},
    {119, 0x48, "Pause", true},
    {110, 0x49, "Insert", true}, {102, 0x4A, "Home", true}, {104, 0x4B, "Page Up", true},
    {111, 0x4C, "Delete", true}, {107, 0x4D, "End", true}, {109, 0x4E, "Page Down", true},
    {106, 0x4F, "Arrow Right", true}, {105, 0x50, "Arrow Left", true},
    {108, 0x51, "Arrow Down", true}, {103, 0x52, "Arrow Up", true},
    {69, 0x53, "Num Lock", true},
    {98, 0x54, "Numpad Divide", true}, {55, 0x55, "Numpad Multiply", true},
    {74, 0x56, "Numpad Subtract", true}, {78, 0x57, "Numpad Add", true},
    {96, 0x58, "Numpad Enter", true},
    {79, 0x59, "Numpad 1", true}, {80, 0x5A, "Numpad 2", true}, {81, 0x5B, "Numpad 3", true},
    {75, 0x5C, "Numpad 4", true}, {76, 0x5D, "Numpad 5", true}, {77, 0x5E, "Numpad 6", true},
    {71, 0x5F, "Numpad 7", true}, {72, 0x60, "Numpad 8", true}, {73, 0x61, "Numpad 9", true},
    {82, 0x62, "Numpad 0", true}, {83, 0x63, "Numpad Decimal", true},
    {86, 0x64, "Intl Backslash", true}, {127, 0x65, "Context Menu", true},
    {116, 0x66, "Power", false}, {117, 0x67, "Numpad Equal", false},
    {183, 0x68, "F13", false}, {184, 0x69, "F14", false}, {185, 0x6A, "F15", false},
    {186, 0x6B, "F16", false}, {187, 0x6C, "F17", false}, {188, 0x6D, "F18", false},
    {189, 0x6E, "F19", false}, {190, 0x6F, "F20", false}, {191, 0x70, "F21", false},
    {192, 0x71, "F22", false}, {193, 0x72, "F23", false}, {194, 0x73, "F24", false},
    {134, 0x74, "Open", false}, {138, 0x75, "Help", false}, {132, 0x77, "Select", false},
    {129, 0x79, "Again", false}, {131, 0x7A, "Undo", false}, {137, 0x7B, "Cut", false},
    {133, 0x7C, "Copy", false}, {135, 0x7D, "Paste", false}, {136, 0x7E, "Find", false},
    {113, 0x7F, "Audio Volume Mute", false}, {115, 0x80, "Audio Volume Up", false},
    {114, 0x81, "Audio Volume Down", false},
    {121, 0x85, "Numpad Comma", false},
    {89, 0x87, "Intl Ro", false}, {93, 0x88, "Kana Mode", false}, {124, 0x89, "Intl Yen", false},
    {92, 0x8A, "Convert", false}, {94, 0x8B, "Non Convert", false},
    {122, 0x90, "Lang 1", false}, {123, 0x91, "Lang 2", false}, {90, 0x92, "Lang 3", false},
    {91, 0x93, "Lang 4", false}, {85, 0x94, "Lang 5", false},
    {0, 0x9B, "Abort", false}, {0, 0xA3, "Props", false},
    {179, 0xB6, "Numpad Paren Left", false}, {180, 0xB7, "Numpad Paren Right", false},
    {0, 0xBB, "Numpad Backspace", false},
    {0, 0xD0, "Numpad Memory Store", false}, {0, 0xD1, "Numpad Memory Recall", false},
    {0, 0xD2, "Numpad Memory Clear", false}, {0, 0xD3, "Numpad Memory Add", false},
    {0, 0xD4, "Numpad Memory Subtract", false}, {0, 0xD7, "Numpad Sign Change", false},
    {0, 0xD8, "Numpad Clear", false}, {0, 0xD9, "Numpad Clear Entry", false},
    // Modifiers: left Control, Shift, Alt, Meta; right Control, Shift, Alt (Alt Gr), Meta.
    {29, 0xE0, "Control Left", true}, {42, 0xE1, "Shift Left", true},
    {56, 0xE2, "Alt Left", true}, {125, 0xE3, "Meta Left", true},
    {97, 0xE4, "Control Right", true}, {54, 0xE5, "Shift Right", true},
    {100, 0xE6, "Alt Right", true}, {126, 0xE7, "Meta Right", true},
};

namespace detail {

// Row index + 1 by usage; 0 for a usage without a row.
inline constexpr std::array<uint8_t, 256> kRowByUsage = [] {
  std::array<uint8_t, 256> rows{};
  for (size_t i = 0; i < std::size(kKeys); ++i) rows.at(kKeys[i].usage) = static_cast<uint8_t>(i + 1);
  return rows;
}();

// Highest input code in the table, plus one.
inline constexpr size_t kInputCodeLimit = [] {
  size_t limit = 0;
  for (const PhysicalKey& key : kKeys) {
    if (key.input_code >= limit) limit = size_t{key.input_code} + 1;
  }
  return limit;
}();

// Row index + 1 by input code; 0 for a code without a row.
inline constexpr std::array<uint8_t, kInputCodeLimit> kRowByInputCode = [] {
  std::array<uint8_t, kInputCodeLimit> rows{};
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (kKeys[i].input_code != 0) rows.at(kKeys[i].input_code) = static_cast<uint8_t>(i + 1);
  }
  return rows;
}();

static_assert(std::size(kKeys) < 255, "row numbers are kept in one byte");

}  // namespace detail

// The row of a keyboard-page usage (0 to 255), or none.
constexpr const PhysicalKey* by_usage(uint32_t usage) {
  if (usage >= detail::kRowByUsage.size() || detail::kRowByUsage[usage] == 0) return nullptr;
  return &kKeys[detail::kRowByUsage[usage] - 1];
}

// The row of a Linux input event code, or none (code 0 has no row).
constexpr const PhysicalKey* by_input_code(uint32_t input_code) {
  if (input_code >= detail::kRowByInputCode.size() || detail::kRowByInputCode[input_code] == 0) {
    return nullptr;
  }
  return &kKeys[detail::kRowByInputCode[input_code] - 1];
}

// The shown name of a 32-bit key usage (kKeyboardPage XOR the keyboard-page usage), or none
// for a usage of another page or without a name.
constexpr std::optional<std::string_view> name_by_key_usage(uint32_t key_usage) {
  const uint32_t usage = key_usage ^ kKeyboardPage;
  const PhysicalKey* key = by_usage(usage);
  if (key == nullptr) return std::nullopt;
  return key->name;
}

// The keyboard-page usage of a Linux input event code, or none.
constexpr std::optional<uint8_t> usage_by_input_code(uint32_t input_code) {
  const PhysicalKey* key = by_input_code(input_code);
  if (key == nullptr) return std::nullopt;
  return key->usage;
}

}  // namespace quillon::physical_keys
