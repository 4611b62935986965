// The conversion between the keyboard's key assignments (a key-mode byte and four key-value
// bytes, as a KeyData record holds them) and the keys of the key table, and the captions that
// follow the keyboard's language layout.
//
// Key modes: 0 keyboard keys (modifier bits in byte 0, HID usage in byte 1), 2 mouse, 3 media,
// 4, 6 and 9 special keys, 59 gamepad targets, 63 keyboard functions, 64 to 127 macros (macro
// number = mode - 64), 128 and 129 layer keys. The application's Combo (mode 204) is held on
// the keyboard as mode 0 with value byte 3 = 1.
//
// Nothing here throws: a record that cannot be read whole converts to nothing, with a line on
// standard output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core_lib_generated.h"
#include "logic/keys/key_layout.h"

namespace quillon::model {
class AppContext;
}

namespace quillon::keys {

inline constexpr int64_t kComboMode = 204;
inline constexpr int64_t kGamepadTargetMode = 59;
inline constexpr int64_t kFirstMacroMode = 64;
inline constexpr int64_t kLastMacroMode = 127;

// One assignment as the keyboard stores it.
struct KeyAssignment {
  uint8_t mode = 0;
  std::array<uint8_t, 4> value{};
  friend bool operator==(const KeyAssignment&, const KeyAssignment&) = default;
};

// The number of value bytes that a key mode uses (4 for a mode the keyboard's table lacks).
int modeArgLen(int64_t mode);

// The key of an assignment: the shared table entry, or, for a macro mode, a new key named
// after the macro (AppContext::availableMacros, else "M" and its number). Null when no table
// entry carries it.
KeyRef decodeAssignment(const KeyAssignment& assignment);
// The assignment that writes `key` (all four value bytes).
KeyAssignment encodeAssignment(const KeyLayout& key);

// Reads a record's mode and value; none, with a printed line, when either cannot be read or
// the value holds fewer than four bytes.
std::optional<KeyAssignment> readKeyData(client::KeyData& data);

// devKeyData2KeyLayout: the key that the record stands for, or null (unknown assignment or a
// record that cannot be read, the latter with a printed line).
KeyRef devKeyData2KeyLayout(client::KeyData& data);
// keyLayout2DevKeyData: writes the key's assignment into the record (mode first, then the four
// value bytes, keeping any bytes after them); false, with a printed line, when the record
// cannot be read or written. Sending the record to the keyboard is the caller's step.
bool keyLayout2DevKeyData(const KeyLayout& key, client::KeyData& data);

// setKeyNameByLauyout: sets the captions of the symbol keys and the palette's hidden ISO keys
// for the keyboard's model code (its layout family: ISO 8, 26, 30 and 33, JIS 9, 27, 31 and
// 34, any other ANSI), in model::AppContext. Each frame applies it when it opens, so nothing of
// one keyboard's layout stays for the next.
void setKeyNameByLauyout(int64_t modelCode);
void setKeyNameByLauyout(int64_t modelCode, model::AppContext& context);

}  // namespace quillon::keys
