// KeyLayout: one assignable key or function (what the keyboard stores for it: a key mode and a
// code of up to four value bytes, with a caption and an optional icon), and also one drawn key
// of the on-screen keyboard (geometry, hover, overlay and style).
//
// The key table holds every assignable key once, in six tables of a fixed order (system,
// basic, extension, special, and the Xbox and classic gamepad targets). Its entries are shared
// objects that live to the end of the process and are never changed; a key is the same key
// only when it is the same entry, and every entry has a stable id (its place in the one table,
// see key_table.cpp) by which the application's caption state names it: the captions that the
// keyboard's language layout sets and the keys that the palette leaves out live in
// model::AppContext, so an entry's name() shows the current caption everywhere at once.
//
// Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/keys/argb.h"
#include "logic/keys/key_style.h"

namespace quillon::keys {

// The description of a key's icon, for the drawn keyboard to render.
struct KeyIcon {
  enum class Kind : uint8_t {
    Empty,          // a view of no size (the "no input" gamepad target)
    Image,          // the packaged image `source`
    Material,       // the Material Design icon named `source`
    Wheel,          // 32 x 24: the image `source` with the arrow `text` (size 20, weight 500)
    Joystick,       // 32 x 24: the image `source` with the arrow `text` (see arrowAtRight)
    DiscButton,     // 24 x 24 disc of `color` with the white label `text`
    ClassicButton,  // 24 x 24 of `color`, bottom corners rounded, white label `text`
  };
  Kind kind = Kind::Empty;
  std::string_view source;  // image path or icon name
  std::string_view text;    // arrow or label
  std::string_view side;    // joystick side letter (the caption carries it; not drawn)
  Argb color;               // button fill
  int turn = 0;             // degrees clockwise about the centre
  bool mirrored = false;    // flipped top to bottom about the centre
  bool outlined = false;    // the outlined variant of a Material icon

  // The joystick's arrow sits at the right edge for the right stick only.
  bool arrowAtRight() const { return side == "R"; }
  friend bool operator==(const KeyIcon&, const KeyIcon&) = default;
};

struct KeyPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const KeyPoint&, const KeyPoint&) = default;
};

class KeyOverlay;  // keyboard_utility.h

class KeyLayout {
 public:
  // The assignment's four value bytes, byte 0 in bits 0-7 (per mode, see key_data.h); in a
  // layout built from the keyboard's key records, the key's index.
  int64_t code = 0;
  // 0 a whole key; 1 the left part of a split key; any other value the right part.
  int64_t keyClass = 0;
  KeyPoint position;           // centre, in the keyboard's layout units
  KeyPoint size{56, 56};       // width, height
  double filletAngle = 0;      // corner radius of a split key's rounded side
  bool valid = true;
  // The key mode as the keyboard stores it (0 to 255), or the pseudo-mode 204 (Combo).
  int64_t mode = 0;
  bool hovered = false;
  std::optional<KeyIcon> icon;
  std::shared_ptr<const KeyOverlay> overlay;
  std::shared_ptr<KeyboardKeyStyle> style;

  KeyLayout() = default;

  // The caption: up to four lines separated by a line feed. A key-table entry shows the
  // caption that the keyboard's language layout set for it, else its own.
  std::string name() const;
  void setName(std::string name) { name_ = std::move(name); }

  // The key-table entry's stable id; none for every other key (drawn keys, macro keys, copies).
  std::optional<uint32_t> entryId() const { return entry_id_; }
  bool isTableEntry() const { return entry_id_.has_value(); }

  // A new key with every member of this one (icon, overlay and style shared) and the current
  // caption, not hovered; a copy of a table entry is a key of its own, not the entry.
  KeyLayout copyWith() const;

 private:
  friend struct KeyTableBuilder;
  std::string name_;
  std::optional<uint32_t> entry_id_;
};

// A key shared by its holders. Table entries are held without ownership (they live to the end
// of the process); other keys (macro keys) are owned.
using KeyRef = std::shared_ptr<const KeyLayout>;
inline KeyRef tableRef(const KeyLayout& entry) { return KeyRef(KeyRef{}, &entry); }

enum class KeyTable : uint8_t { System, Basic, Extension, Special, XboxGamepad, ClassicGamepad };

struct KeyTableRow {
  int64_t groupKey;  // code (system, basic, gamepad), code x 256 + mode (extension, special)
  const KeyLayout* key;
};

// A table's rows in their fixed order (the order the palette shows).
const std::vector<KeyTableRow>& keyTable(KeyTable table);
// The row of `groupKey` in a table, or null.
const KeyLayout* findInTable(KeyTable table, int64_t groupKey);
// An entry by its stable id, or null; ids run from 0 to keyEntryCount() - 1.
const KeyLayout* keyEntryById(uint32_t id);
size_t keyEntryCount();
// The key of a HID keyboard usage: usage x 256 in the basic, system, extension and special
// tables in turn; null when none holds it.
const KeyLayout* findByUsage(int64_t usage);

// The named keys of the table; each is one table entry (fn2 and fnLayer are the same entry).
enum class KeyCode : uint8_t {
  // basic
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  num1, num2, num3, num4, num5, num6, num7, num8, num9, num0,
  minus, equal, leftBracket, rightBracket, backSlash, noneUSSharp, semicolon, quote, backQuote,
  comma, period, slash, noneUSBkSlash, empty,
  // system
  lCtrl, lShift, lAlt, lWin, rCtrl, rShift, rAlt,
  enter, esc, backspace, tab, space, capsLock,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  prtSc, scrLk, pause, insert, home, pgUp, delete_, end, pgDn,
  right, left, down, up, menu, ro, kana, yen, henkan, muhenkan,
  // extension
  voiceTyping, screenLock, taskView,
  brightnessPlus, brightnessMinus, mute, volumePlus, volumeMinus, playPause, previous, next,
  mediaPlayer, calculator, search, browser,
  brightnessMinusLed, brightnessPlusLed, ledSpeedMinus, ledSpeedPlus, ledModeSubmod, ledSwitch,
  ledSaturationSwitch, ledMode, pf1, pf2, pf3, socdSwitch, ledTest, keyLock,
  fn2, fnLayer, mainLayer,
};
inline constexpr size_t kKeyCodeCount = static_cast<size_t>(KeyCode::mainLayer) + 1;

const KeyLayout& keyEntry(KeyCode code);

}  // namespace quillon::keys
