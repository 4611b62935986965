// The key table's data: six tables in one fixed order. An entry's stable id is its place in
// this file's order (system, basic, extension, special, Xbox, classic), which callers keep in
// sets and maps: rows are only ever appended at the end of the last table.
#include <array>
#include <map>
#include <span>
#include <stdexcept>

#include "device/app_context.h"
#include "logic/keys/key_layout.h"

namespace quillon::keys {

namespace {

// A constant description of one entry. The caption only points at a literal here; KeyTableBuilder
// copies it into the entry.
struct Row {
  int64_t code;
  int64_t mode;
  std::string_view caption;
  std::optional<KeyIcon> icon = std::nullopt;
  // The row's group key when it departs from the table's rule; -1 follows the rule.
  int64_t groupKey = -1;
};

// The usage sits above the low byte, which is left for modifier bits: Esc, usage 0x29, gets the
// code 0x2900.
constexpr Row key(std::string_view caption, int64_t usage) { return {usage << 8, 0, caption}; }
// A modifier is a single bit in the low byte, with no usage. The two parts combine: 0x0F08 is
// usage 0x0F (L) with bit 8 (L-Win).
constexpr Row mod(std::string_view caption, int64_t bit) { return {bit, 0, caption}; }

constexpr KeyIcon image(std::string_view path) { return {.kind = KeyIcon::Kind::Image, .source = path}; }
constexpr KeyIcon material(std::string_view name, bool outlined = false) {
  return {.kind = KeyIcon::Kind::Material, .source = name, .outlined = outlined};
}
// Both scroll directions share one picture and differ in the arrow drawn as text.
constexpr KeyIcon wheel(std::string_view arrow) {
  return {.kind = KeyIcon::Kind::Wheel, .source = "assets/images/icons/mouse.png", .text = arrow};
}
constexpr KeyIcon joystick(std::string_view side, std::string_view arrow) {
  return {.kind = KeyIcon::Kind::Joystick,
          .source = "assets/images/icons/joystick.png",
          .text = arrow,
          .side = side};
}
constexpr KeyIcon disc(std::string_view label, uint32_t argb) {
  return {.kind = KeyIcon::Kind::DiscButton, .text = label, .color = Argb(argb)};
}
constexpr KeyIcon classic(std::string_view label, uint32_t argb) {
  return {.kind = KeyIcon::Kind::ClassicButton, .text = label, .color = Argb(argb)};
}
// The four directions come from a single picture, which is turned. The rows for codes 8 to 11 of
// the Xbox table use -90, 90, 0 and 180.
constexpr KeyIcon dpad(int turn) {
  return {.kind = KeyIcon::Kind::Image, .source = "assets/images/icons/dpad_left.png", .turn = turn};
}
constexpr KeyIcon menuImage(int turn) {
  return {.kind = KeyIcon::Kind::Image, .source = "assets/images/icons/menu.png", .turn = turn};
}
// One icon stands for both senses of rotation, told apart by mirroring.
constexpr KeyIcon rotation(bool mirrored) {
  return {.kind = KeyIcon::Kind::Material, .source = "refresh", .mirrored = mirrored};
}

// The Xbox and classic tables share this mode and reuse the same codes, so code and mode alone do
// not identify a gamepad key: code 0 is the A button in one and a joystick direction in the other.
// A lookup must name the table.
constexpr int64_t kGamepadMode = 59;
constexpr Row pad(int64_t code, std::string_view caption, std::optional<KeyIcon> icon) {
  return {code, kGamepadMode, caption, icon};
}

// Rows here have mode 0, and the code itself is the group key. Inserting or reordering a row
// shifts the ids of all that follow, in this table and the later ones.
constexpr auto kSystem = std::to_array<Row>({
    key("Esc", 0x29), key("Tab", 0x2B), key("CapsLock", 0x39), key("Backspace", 0x2A),
    key("Enter", 0x28), key("Space", 0x2C),
    mod("L-Ctrl", 1), mod("L-Shift", 2), mod("L-Alt", 4), mod("L-Win", 8),
    mod("R-Ctrl", 16), mod("R-Shift", 32), mod("R-Alt", 64), mod("R-Win", 128),
    key("Menu", 0x65), key("LANG3", 0x92), key("LANG4", 0x93), key("LANG5", 0x94),
    key("ろ/Ro", 0x87), key("Kana", 0x88), key("￥", 0x89),
    {0x8A << 8, 0, "変換", material("sync")}, {0x8B << 8, 0, "無変換", material("sync_disabled")},
    key("KPJPCOMMA", 0x8C),
    key("→", 0x4F), key("←", 0x50), key("↓", 0x51), key("↑", 0x52),
    key("PrtSc", 0x46), key("ScrLk", 0x47), key("Pause", 0x48), key("Home", 0x4A),
    key("End", 0x4D), key("Insert", 0x49), key("Delete", 0x4C), key("PgUp", 0x4B),
    key("PgDn", 0x4E),
    key("F1", 0x3A), key("F2", 0x3B), key("F3", 0x3C), key("F4", 0x3D), key("F5", 0x3E),
    key("F6", 0x3F), key("F7", 0x40), key("F8", 0x41), key("F9", 0x42), key("F10", 0x43),
    key("F11", 0x44), key("F12", 0x45),
    key("F13", 0x68), key("F14", 0x69), key("F15", 0x6A), key("F16", 0x6B), key("F17", 0x6C),
    key("F18", 0x6D), key("F19", 0x6E), key("F20", 0x6F), key("F21", 0x70), key("F22", 0x71),
    key("F23", 0x72), key("F24", 0x73),
    key("NumLock", 0x53),
    key("Num1", 0x59), key("Num2", 0x5A), key("Num3", 0x5B), key("Num4", 0x5C),
    key("Num5", 0x5D), key("Num6", 0x5E), key("Num7", 0x5F), key("Num8", 0x60),
    key("Num9", 0x61), key("Num0", 0x62),
    key("Num/", 0x54), key("Num.", 0x63), key("Num*", 0x55), key("Num-", 0x56),
    key("Num+", 0x57), key("NumEnt", 0x58),
});

constexpr auto kBasic = std::to_array<Row>({
    key("A", 0x04), key("B", 0x05), key("C", 0x06), key("D", 0x07), key("E", 0x08),
    key("F", 0x09), key("G", 0x0A), key("H", 0x0B), key("I", 0x0C), key("J", 0x0D),
    key("K", 0x0E), key("L", 0x0F), key("M", 0x10), key("N", 0x11), key("O", 0x12),
    key("P", 0x13), key("Q", 0x14), key("R", 0x15), key("S", 0x16), key("T", 0x17),
    key("U", 0x18), key("V", 0x19), key("W", 0x1A), key("X", 0x1B), key("Y", 0x1C),
    key("Z", 0x1D),
    key("1 !", 0x1E), key("2 @", 0x1F), key("3 #", 0x20), key("4 $", 0x21), key("5 %", 0x22),
    key("6 ^", 0x23), key("7 &", 0x24), key("8 *", 0x25), key("9 (", 0x26), key("0 )", 0x27),
    key("- _", 0x2D), key("= +", 0x2E), key("[ {", 0x2F), key("] }", 0x30),
    key("\\ |", 0x31), key("; :", 0x33), key("' \"", 0x34), key("` ~", 0x35),
    key(", <", 0x36), key(". >", 0x37), key("/ ?", 0x38),
    key("# ~", 0x32),   // the ISO key beside Enter
    key("\\ |", 0x64),  // the ISO key beside the left Shift
    {0, 0, ""},         // the empty key
});

// The same code occurs under several modes (1 is BRT+ in mode 3, Left in mode 2 and Fn Layer in
// mode 128), so the group key of these rows includes the mode.
constexpr auto kExtension = std::to_array<Row>({
    {20, 3, "MediaPlayer"}, {21, 3, "Email"},
    {22, 3, "Cal", image("assets/images/icons/calculator.png")},
    {23, 3, "Explorer"}, {24, 3, "Search"}, {25, 3, "Browser"}, {26, 3, "Back"},
    {27, 3, "Stop"}, {28, 3, "Forward"}, {29, 3, "Refresh"}, {30, 3, "Favorites"},
    {2, 3, "BRT-"}, {1, 3, "BRT+"}, {14, 3, "Previous"}, {12, 3, "Play/Pause"},
    {13, 3, "Stop"}, {15, 3, "Next"}, {8, 3, "Mute"}, {10, 3, "Vol+"}, {11, 3, "Vol-"},
    {1, 2, "Left", image("assets/images/icons/mouse_left.png")},
    {2, 2, "Right", image("assets/images/icons/mouse_right.png")},
    {4, 2, "Middle", image("assets/images/icons/mouse.png")},
    {8, 2, "Key 4", image("assets/images/icons/mouse.png")},
    {16, 2, "Key 5", image("assets/images/icons/mouse.png")},
    {32, 2, "Key 6", image("assets/images/icons/mouse.png")},
    {64, 2, "Key 7", image("assets/images/icons/mouse.png")},
    {0xFF000000, 2, "Wheel", wheel("↓")},
    {0x01000000, 2, "Wheel", wheel("↑")},
    {1, 128, "Fn Layer"}, {0, 129, "Main Layer"},
    {240, 63, "PF 1", material("contact_page", true)},
    {241, 63, "PF 2", material("contact_page", true)},
    {242, 63, "PF 3", material("contact_page", true)},
    {252, 63, "SOCD Switch"}, {254, 63, "Led Test"}, {255, 63, "Key Lock"},
    // Stands under 0x033F but carries the code of "Led Effect Sw".
    {21, 63, "Led Switch", std::nullopt, 0x033F},
    {16, 63, "Brightness-"}, {17, 63, "Brightness+"}, {18, 63, "Led Speed-"},
    {19, 63, "Led Speed+"}, {20, 63, "Led Mode (submod)"}, {21, 63, "Led Effect Sw"},
    {22, 63, "Led Saturation"}, {23, 63, "Led Mode"},
    {0x0F08, 0, "Screen Lock"},   // Win+L
    {0x2B08, 0, "Task View"},     // Win+Tab
    {0x0B08, 0, "Voice Typing"},  // Win+H
});

constexpr int64_t kSpecialCode = 64;
// All four rows carry the same code, and only the mode separates them: "2 Step" has the group key
// 64 * 256 + 6 = 16390, "Tap & Hold" 16388.
constexpr auto kSpecial = std::to_array<Row>({
    {kSpecialCode, 6, "2 Step"},
    {kSpecialCode, 4, "Tap & Hold"},
    {kSpecialCode, 204, "Combo"},
    {kSpecialCode, 9, "+4 Key"},
});

constexpr auto kXbox = std::to_array<Row>({
    pad(0, "", disc("A", 0xFF6CC420)), pad(1, "", disc("B", 0xFFFF3E00)),
    pad(2, "", disc("X", 0xFF0080FF)), pad(3, "", disc("Y", 0xFFFFCC1B)),
    pad(4, "LB", std::nullopt), pad(5, "RB", std::nullopt),
    pad(6, "LT", std::nullopt), pad(7, "RT", std::nullopt),
    pad(8, "", dpad(-90)), pad(9, "", dpad(90)), pad(10, "", dpad(0)), pad(11, "", dpad(180)),
    pad(12, "", menuImage(0)), pad(13, "", menuImage(180)),
    pad(14, "L", joystick("L", "↑")), pad(15, "L", joystick("L", "↓")),
    pad(16, "L", joystick("L", "→")), pad(17, "L", joystick("L", "←")),
    pad(18, "R", joystick("R", "↑")), pad(19, "R", joystick("R", "↓")),
    pad(20, "R", joystick("R", "→")), pad(21, "R", joystick("R", "←")),
    pad(22, "", image("assets/images/icons/circle_x.png")),
    pad(255, "", KeyIcon{}),
});

constexpr uint32_t kDiscGrey = 0xFF6F6F6F;
// Codes start again at 0, independently of the Xbox table: code 3 is the Y button there and a
// joystick direction here.
constexpr auto kClassic = std::to_array<Row>({
    pad(0, "X", joystick("X", "←")), pad(1, "X", joystick("X", "→")),
    pad(2, "Y", joystick("Y", "↑")), pad(3, "Y", joystick("Y", "↓")),
    pad(4, "Z", joystick("Z", "↑")), pad(5, "Z", joystick("Z", "↓")),
    pad(6, "Z", rotation(false)), pad(7, "Z", rotation(true)),
    pad(8, "X", rotation(true)), pad(9, "X", rotation(false)),
    pad(10, "Y", rotation(true)), pad(11, "Y", rotation(false)),
    pad(12, "TH", std::nullopt),
    pad(13, "", classic("E", 0xFFFFCC1B)), pad(14, "", classic("A", 0xFF6CC420)),
    pad(15, "", classic("R", 0xFF0080FF)), pad(16, "", classic("T", 0xFFFF3E00)),
    pad(17, "", disc("1", kDiscGrey)), pad(18, "", disc("2", kDiscGrey)),
    pad(19, "", disc("3", kDiscGrey)), pad(20, "", disc("4", kDiscGrey)),
    pad(21, "", disc("5", kDiscGrey)), pad(22, "", disc("6", kDiscGrey)),
    pad(23, "", disc("7", kDiscGrey)), pad(24, "", disc("8", kDiscGrey)),
    pad(25, "", disc("9", kDiscGrey)), pad(26, "", disc("10", kDiscGrey)),
    pad(27, "", disc("11", kDiscGrey)), pad(28, "", disc("12", kDiscGrey)),
    pad(29, "", dpad(90)), pad(30, "", dpad(180)), pad(31, "", dpad(-90)), pad(32, "", dpad(0)),
    pad(255, "", KeyIcon{}),
});

// The position in this array is also the KeyTable value: the builder casts one to the other, and
// the lookups cast back. The order must therefore match the enumerators as well as the id order.
constexpr std::array<std::span<const Row>, 6> kTables = {kSystem, kBasic, kExtension,
                                                         kSpecial, kXbox, kClassic};

// The tables named here mix modes. In the other four each row has the same mode, 0 or 59, so the
// code is enough.
bool keyedByMode(KeyTable table) {
  return table == KeyTable::Extension || table == KeyTable::Special;
}

// Where each named key stands: its table and group key.
struct Name {
  KeyTable table;
  int64_t groupKey;
};
// These helpers compute group keys by the same rule as the builder, so that a name meets its row:
// basic(0x04) gives 0x0400, the code of "A".
constexpr Name basic(int64_t usage) { return {KeyTable::Basic, usage << 8}; }
constexpr Name sys(int64_t usage) { return {KeyTable::System, usage << 8}; }
constexpr Name sysMod(int64_t bit) { return {KeyTable::System, bit}; }
// Follows the mode rule, so ext(20, 3) gives 0x1403 (MediaPlayer). A row with a group key of its
// own must be named by that key directly, as 0x033F is below.
constexpr Name ext(int64_t code, int64_t mode) { return {KeyTable::Extension, code * 256 + mode}; }

// In the order of KeyCode.
constexpr auto kNames = std::to_array<Name>({
    basic(0x04), basic(0x05), basic(0x06), basic(0x07), basic(0x08), basic(0x09), basic(0x0A),
    basic(0x0B), basic(0x0C), basic(0x0D), basic(0x0E), basic(0x0F), basic(0x10), basic(0x11),
    basic(0x12), basic(0x13), basic(0x14), basic(0x15), basic(0x16), basic(0x17), basic(0x18),
    basic(0x19), basic(0x1A), basic(0x1B), basic(0x1C), basic(0x1D),
    basic(0x1E), basic(0x1F), basic(0x20), basic(0x21), basic(0x22), basic(0x23), basic(0x24),
    basic(0x25), basic(0x26), basic(0x27),
    basic(0x2D), basic(0x2E), basic(0x2F), basic(0x30), basic(0x31), basic(0x32), basic(0x33),
    basic(0x34), basic(0x35), basic(0x36), basic(0x37), basic(0x38), basic(0x64), basic(0),
    sysMod(1), sysMod(2), sysMod(4), sysMod(8), sysMod(16), sysMod(32), sysMod(64),
    sys(0x28), sys(0x29), sys(0x2A), sys(0x2B), sys(0x2C), sys(0x39),
    sys(0x3A), sys(0x3B), sys(0x3C), sys(0x3D), sys(0x3E), sys(0x3F), sys(0x40), sys(0x41),
    sys(0x42), sys(0x43), sys(0x44), sys(0x45),
    sys(0x46), sys(0x47), sys(0x48), sys(0x49), sys(0x4A), sys(0x4B), sys(0x4C), sys(0x4D),
    sys(0x4E),
    sys(0x4F), sys(0x50), sys(0x51), sys(0x52), sys(0x65), sys(0x87), sys(0x88), sys(0x89),
    sys(0x8A), sys(0x8B),
    ext(0x0B08, 0), ext(0x0F08, 0), ext(0x2B08, 0),
    ext(1, 3), ext(2, 3), ext(8, 3), ext(10, 3), ext(11, 3), ext(12, 3), ext(14, 3), ext(15, 3),
    ext(20, 3), ext(22, 3), ext(24, 3), ext(25, 3),
    ext(16, 63), ext(17, 63), ext(18, 63), ext(19, 63), ext(20, 63), {KeyTable::Extension, 0x033F},
    ext(22, 63), ext(23, 63), ext(240, 63), ext(241, 63), ext(242, 63), ext(252, 63),
    ext(254, 63), ext(255, 63),
    ext(1, 128), ext(1, 128), ext(0, 129),
});
// Checks the number of names but not their order. Two swapped names would compile and resolve to
// each other's keys.
static_assert(kNames.size() == kKeyCodeCount);

}  // namespace

// Builds the entries once; they are never freed.
struct KeyTableBuilder {
  // Owns the entries. The rows and maps below, and the pointers handed to callers, all point into
  // this vector, so it must not grow or move after construction.
  std::vector<KeyLayout> entries;  // by id
  // Each table's rows in display order, including a row whose group key is already taken.
  std::array<std::vector<KeyTableRow>, 6> tables;
  // Group key to entry for each table, behind findInTable.
  std::array<std::map<int64_t, const KeyLayout*>, 6> index;

  // Walks the tables in order and fills the list of entries, the rows and the index in one pass.
  KeyTableBuilder() {
    size_t total = 0;
    for (auto rows : kTables) total += rows.size();
    entries.reserve(total);  // no reallocation: rows point into it
    for (size_t t = 0; t < kTables.size(); ++t) {
      for (const Row& row : kTables[t]) {
        KeyLayout& entry = entries.emplace_back();
        entry.code = row.code;
        entry.mode = row.mode;
        entry.icon = row.icon;
        entry.name_ = std::string(row.caption);
        // The id equals the position in entries, which is what keyEntryById relies on. It runs on
        // across tables: Esc is 0, and after the 78 system rows "A" is 78.
        entry.entry_id_ = static_cast<uint32_t>(entries.size() - 1);
        const auto table = static_cast<KeyTable>(t);
        // By the rule, "Led Switch" and "Led Effect Sw" (both code 21, mode 63) would share 21 *
        // 256 + 63 = 0x153F, and only the first could be found. The explicit 0x033F keeps both
        // reachable. The product is taken in 64 bits because a wheel code such as 0xFF000000 times
        // 256 does not fit in 32.
        const int64_t groupKey =
            row.groupKey >= 0 ? row.groupKey
                              : (keyedByMode(table) ? row.code * 256 + row.mode : row.code);
        tables[t].push_back({groupKey, &entry});
        index[t].emplace(groupKey, &entry);  // the first row of a group key wins
      }
    }
  }

  // Built on first use and held by pointer, so no destructor runs at exit and entries kept in
  // static maps elsewhere stay valid until the end.
  static const KeyTableBuilder& instance() {
    static const KeyTableBuilder* built = new KeyTableBuilder;
    return *built;
  }
};

// Looks the override up on each call, so a changed caption shows the next time the name is read. A
// key without an id has no override and returns its own caption.
std::string KeyLayout::name() const {
  if (entry_id_) {
    const auto& overrides = model::AppContext::instance().captionOverrides;
    if (auto it = overrides.find(*entry_id_); it != overrides.end()) return it->second;
  }
  return name_;
}

// Produces a key independent of the table. The caption in force now, override included, is stored
// in the copy, because without an id the copy can no longer look one up.
KeyLayout KeyLayout::copyWith() const {
  KeyLayout copy = *this;
  copy.name_ = name();
  // Without an id the copy must not go into a PresetMap, whose remaps read the id unchecked.
  copy.entry_id_.reset();
  copy.hovered = false;
  return copy;
}

// A table value outside the six throws std::out_of_range through at().
const std::vector<KeyTableRow>& keyTable(KeyTable table) {
  return KeyTableBuilder::instance().tables.at(static_cast<size_t>(table));
}

// The caller must pass the key in that table's form: code * 256 + mode for Extension and Special,
// except for a row with its own group key, and the plain code for the others. Null when there is
// no such row.
const KeyLayout* findInTable(KeyTable table, int64_t groupKey) {
  const auto& index = KeyTableBuilder::instance().index.at(static_cast<size_t>(table));
  auto it = index.find(groupKey);
  return it == index.end() ? nullptr : it->second;
}

// A plain index into the entries; an id at or beyond the count gives null.
const KeyLayout* keyEntryById(uint32_t id) {
  const auto& entries = KeyTableBuilder::instance().entries;
  return id < entries.size() ? &entries[id] : nullptr;
}

size_t keyEntryCount() { return KeyTableBuilder::instance().entries.size(); }

// Tries the tables in this order and returns the first hit: 0x29 becomes 0x2900, which Basic lacks
// and System has as Esc. In the tables keyed by mode the product can only match a row of mode 0,
// so 0x0F08 finds "Screen Lock". Modifier keys are not found this way, as their codes lie in the
// low byte.
const KeyLayout* findByUsage(int64_t usage) {
  for (KeyTable table : {KeyTable::Basic, KeyTable::System, KeyTable::Extension, KeyTable::Special}) {
    if (const KeyLayout* key = findInTable(table, usage * 256)) return key;
  }
  return nullptr;
}

// Returns the table's own object, so the same code always gives the same address and keys can be
// compared by pointer. Two codes can share an entry, as the two names at ext(1, 128) do.
const KeyLayout& keyEntry(KeyCode code) {
  // The first call resolves all the names at once, so one bad name throws whichever key was asked
  // for. A throw leaves the static uninitialised, and the next call tries again.
  static const auto* resolved = [] {
    auto* keys = new std::array<const KeyLayout*, kKeyCodeCount>{};
    for (size_t i = 0; i < kKeyCodeCount; ++i) {
      (*keys)[i] = findInTable(kNames[i].table, kNames[i].groupKey);
      if ((*keys)[i] == nullptr) throw std::logic_error("a key name points at no table entry");
    }
    return keys;
  }();
  // The code is not range-checked, so a marker value outside the enumerators must be filtered out
  // by the caller.
  return *(*resolved)[static_cast<size_t>(code)];
}

}  // namespace quillon::keys
