/*
 * Turns constant key lists into maps from key index to key table entry, and works out what a
 * preset would change on a keyboard. A product id and model code select a layout, the layout
 * selects a default map built once and shared, and the preset then swaps keys in a copy of it
 * through a lookup by entry id. presetChanges compares such a map with the key records, and
 * applyPresetChanges writes the resulting list back into them. Keys are compared by address
 * throughout, so the maps must hold pointers into the key table and not copies of its entries.
 */
#include "logic/keys/key_map_presets.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <utility>

#include "bridge/diagnostics.h"
#include "logic/keys/key_data.h"

namespace quillon::keys {

namespace {

using enum KeyCode;

// An index that a default map does not hold.
constexpr auto kAbsent = static_cast<KeyCode>(0xFF);

// Each default map in key-index order from index 0.
constexpr KeyCode k60Ansi[] = {
    esc, tab, q, w, e, capsLock, a, s, d, comma,
    period, empty, rAlt, space, b, n, empty, m, empty, num9,
    i, empty, k, h, y, num7, num8, u, j, num6,
    t, g, num1, num2, num3, num4, num5, r, f, x,
    c, v, empty, lCtrl, lWin, lShift, empty, z, lAlt, leftBracket,
    equal, rightBracket, quote, l, o, num0, minus, p, semicolon, rCtrl,
    menu, slash, kAbsent, backspace, enter, backSlash, fn2, rShift,
};

// Replaces the key at one index of a base list, or adds an index past its end.
struct Patch {
  int64_t index;
  KeyCode key;
};
// Over the ANSI list this fills index 46, which is empty there, and turns 64 from enter into
// noneUSSharp and 65 from backSlash into enter.
constexpr Patch k60IsoPatch[] = {{46, noneUSBkSlash}, {64, noneUSSharp}, {65, enter}};
// Index 62, which the ANSI list marks absent, becomes yen. Index 68 lies one past the 68 ANSI
// entries (0 to 67), so build has to lengthen the list for it.
constexpr Patch k60JisPatch[] = {{12, kana}, {18, henkan},      {42, muhenkan}, {60, rAlt},
                                 {62, yen},  {64, noneUSSharp}, {65, enter},    {68, ro}};

// Position is the key index: esc is 0, backQuote 16, enter 62 and right 86. Inserting or removing
// a key moves the index of each key after it.
constexpr KeyCode kTklAnsi[] = {
    esc, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, prtSc, scrLk, pause,
    backQuote, num1, num2, num3, num4, num5, num6, num7, num8, num9, num0, minus, equal,
    backspace, insert, home, pgUp,
    tab, q, w, e, r, t, y, u, i, o, p, leftBracket, rightBracket, backSlash, delete_, end, pgDn,
    capsLock, a, s, d, f, g, h, j, k, l, semicolon, quote, enter,
    lShift, z, x, c, v, b, n, m, comma, period, slash, rShift, up,
    lCtrl, lWin, lAlt, space, rAlt, fnLayer, menu, rCtrl, left, down, right,
};
// Written out in full because noneUSBkSlash is inserted at index 64, which moves z from 64 to 65
// and the rest along with it. Enter stands at 46, and noneUSSharp at 62.
constexpr KeyCode kTklIso[] = {
    esc, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, prtSc, scrLk, pause,
    backQuote, num1, num2, num3, num4, num5, num6, num7, num8, num9, num0, minus, equal,
    backspace, insert, home, pgUp,
    tab, q, w, e, r, t, y, u, i, o, p, leftBracket, rightBracket, enter, delete_, end, pgDn,
    capsLock, a, s, d, f, g, h, j, k, l, semicolon, quote, noneUSSharp,
    lShift, noneUSBkSlash, z, x, c, v, b, n, m, comma, period, slash, rShift, up,
    lCtrl, lWin, lAlt, space, rAlt, fnLayer, menu, rCtrl, left, down, right,
};
// The extra yen at index 29 moves backspace from 29 to 30 and all later keys by at least one, so
// this list shares few indices with the ANSI one beyond that point.
constexpr KeyCode kTklJis[] = {
    esc, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, prtSc, scrLk, pause,
    backQuote, num1, num2, num3, num4, num5, num6, num7, num8, num9, num0, minus, equal, yen,
    backspace, insert, home, pgUp,
    tab, q, w, e, r, t, y, u, i, o, p, leftBracket, rightBracket, enter, delete_, end, pgDn,
    capsLock, a, s, d, f, g, h, j, k, l, semicolon, quote, noneUSSharp,
    lShift, z, x, c, v, b, n, m, comma, period, slash, ro, rShift, up,
    lCtrl, lWin, lAlt, muhenkan, space, henkan, kana, rAlt, fnLayer, rCtrl, left, down, right,
};

using KeyPair = std::pair<KeyCode, KeyCode>;

// Main-layer key, then its Fn-layer function.
constexpr KeyPair k60AnsiFn[] = {
    {esc, backQuote}, {num1, f1}, {num2, f2}, {num3, f3}, {num4, f4}, {num5, f5}, {num6, f6},
    {num7, f7}, {num8, f8}, {num9, f9}, {num0, f10}, {minus, f11}, {equal, f12},
    {backspace, ledSwitch}, {tab, socdSwitch}, {q, pf1}, {w, pf2}, {e, pf3}, {t, ledTest},
    {o, insert}, {p, home}, {leftBracket, pgUp}, {rightBracket, prtSc},
    {backSlash, ledModeSubmod}, {l, delete_}, {semicolon, end}, {quote, pgDn},
    {enter, brightnessPlusLed}, {rShift, brightnessMinusLed}, {slash, up}, {lWin, keyLock},
    {rAlt, left}, {menu, down}, {rCtrl, right},
};
// Differs from the ANSI table only in noneUSSharp for backSlash, since the ISO map has no
// backSlash to look up.
constexpr KeyPair k60IsoFn[] = {
    {esc, backQuote}, {num1, f1}, {num2, f2}, {num3, f3}, {num4, f4}, {num5, f5}, {num6, f6},
    {num7, f7}, {num8, f8}, {num9, f9}, {num0, f10}, {minus, f11}, {equal, f12},
    {backspace, ledSwitch}, {tab, socdSwitch}, {q, pf1}, {w, pf2}, {e, pf3}, {t, ledTest},
    {o, insert}, {p, home}, {leftBracket, pgUp}, {rightBracket, prtSc},
    {noneUSSharp, ledModeSubmod}, {l, delete_}, {semicolon, end}, {quote, pgDn},
    {enter, brightnessPlusLed}, {rShift, brightnessMinusLed}, {slash, up}, {lWin, keyLock},
    {rAlt, left}, {menu, down}, {rCtrl, right},
};
// The lookup goes by key and not by index, so kana (index 12) takes left and rAlt (index 60) takes
// down, the functions that rAlt and menu have at those indices in ANSI.
constexpr KeyPair k60JisFn[] = {
    {esc, backQuote}, {num1, f1}, {num2, f2}, {num3, f3}, {num4, f4}, {num5, f5}, {num6, f6},
    {num7, f7}, {num8, f8}, {num9, f9}, {num0, f10}, {minus, f11}, {equal, f12},
    {backspace, ledSwitch}, {tab, socdSwitch}, {q, pf1}, {w, pf2}, {e, pf3}, {t, ledTest},
    {o, insert}, {p, home}, {leftBracket, pgUp}, {rightBracket, prtSc},
    {noneUSSharp, ledModeSubmod}, {l, delete_}, {semicolon, end}, {quote, pgDn},
    {enter, brightnessPlusLed}, {rShift, brightnessMinusLed}, {slash, up}, {lWin, keyLock},
    {kana, left}, {rAlt, down}, {rCtrl, right},
};
// One table serves the three Tkl layouts, because each key on its left side occurs in all three
// maps.
constexpr KeyPair kTklFn[] = {
    {f1, brightnessMinus}, {f2, brightnessPlus}, {f3, taskView}, {f4, search},
    {f5, voiceTyping}, {f6, mediaPlayer}, {f7, previous}, {f8, playPause}, {f9, next},
    {f10, mute}, {f11, volumeMinus}, {f12, volumePlus},
    {prtSc, calculator}, {scrLk, browser}, {pause, screenLock},
    {num1, pf1}, {num2, pf2}, {num3, pf3}, {backspace, ledSwitch}, {tab, socdSwitch},
    {t, ledTest}, {home, ledModeSubmod}, {end, ledSaturationSwitch}, {pgUp, ledMode},
    {up, brightnessPlusLed}, {down, brightnessMinusLed}, {left, ledSpeedMinus},
    {right, ledSpeedPlus}, {lWin, keyLock}, {fnLayer, mainLayer},
};

// QWERTY key, then the key that the layout puts at its place.
constexpr KeyPair kDvorak[] = {
    {q, quote}, {w, comma}, {e, period}, {r, p}, {t, y}, {y, f}, {u, g}, {i, c}, {o, r},
    {p, l}, {leftBracket, slash}, {rightBracket, equal}, {s, o}, {d, e}, {f, u}, {g, i},
    {h, d}, {j, h}, {k, t}, {l, n}, {semicolon, s}, {quote, minus}, {z, semicolon}, {x, q},
    {c, j}, {v, k}, {b, x}, {n, b}, {comma, w}, {period, v}, {slash, z},
    {minus, leftBracket}, {equal, rightBracket},
};
// The left and right sides hold the same 17 keys, so the remap only permutes them and no key is
// lost or doubled. Keep that balance when editing a pair.
constexpr KeyPair kColemak[] = {
    {e, f}, {r, p}, {t, g}, {y, j}, {u, l}, {i, u}, {o, y}, {p, semicolon}, {s, r},
    {d, s}, {f, t}, {g, d}, {j, n}, {k, e}, {l, i}, {semicolon, o}, {n, k},
};
// Also a permutation, here of 21 keys: each key on the left appears exactly once on the right.
constexpr KeyPair kWorkman[] = {
    {w, d}, {e, r}, {r, w}, {t, b}, {y, j}, {u, f}, {i, u}, {o, p}, {p, semicolon},
    {d, h}, {f, t}, {h, y}, {j, n}, {k, e}, {l, o}, {semicolon, i}, {c, m}, {v, c},
    {b, v}, {n, k}, {m, l},
};

enum class Layout : uint8_t { He60Ansi, He60Iso, He60Jis, TklAnsi, TklIso, TklJis, None };

// Both numbers must match one row. Product 0x2404 with code 24 gives He60Ansi, while 0x2502 with
// code 24 is not listed and gives None.
Layout layoutOf(int64_t productId, int64_t modelCode) {
  struct Choice {
    int64_t productId;
    int64_t modelCode;
    Layout layout;
  };
  static constexpr Choice kChoices[] = {
      {0x2404, 7, Layout::TklAnsi},   {0x2404, 8, Layout::TklIso},   {0x2404, 9, Layout::TklJis},
      {0x2404, 24, Layout::He60Ansi}, {0x2404, 26, Layout::He60Iso}, {0x2404, 27, Layout::He60Jis},
      {0x2502, 7, Layout::TklAnsi},   {0x2502, 8, Layout::TklIso},   {0x2502, 9, Layout::TklJis},
      {0x2504, 29, Layout::TklAnsi},  {0x2504, 30, Layout::TklIso},  {0x2504, 31, Layout::TklJis},
      {0x2506, 32, Layout::TklAnsi},  {0x2506, 33, Layout::TklIso},  {0x2506, 34, Layout::TklJis},
  };
  for (const Choice& c : kChoices) {
    if (c.productId == productId && c.modelCode == modelCode) return c.layout;
  }
  return Layout::None;
}

}  // namespace

// Tries the model code under each product id until one is listed. Code 30 finds nothing under
// 0x2404 and 0x2502, then TklIso under 0x2504, and so gives iso. A product id added to kChoices
// belongs in this loop too, or a code listed only under it falls through to ANSI.
LayoutFamily layoutFamilyOf(int64_t modelCode) {
  // Every product id that the table lists with this model code gives the same family.
  for (const int64_t productId : {0x2404, 0x2502, 0x2504, 0x2506}) {
    switch (layoutOf(productId, modelCode)) {
      case Layout::He60Iso:
      case Layout::TklIso: return LayoutFamily::iso;
      case Layout::He60Jis:
      case Layout::TklJis: return LayoutFamily::jis;
      case Layout::He60Ansi:
      case Layout::TklAnsi: return LayoutFamily::ansi;
      case Layout::None: break;
    }
  }
  return LayoutFamily::ansi;
}

namespace {

// Copies the base list, lays the patches over it, then turns each position into a map key. Absent
// positions get no entry, whereas KeyCode::empty is a real entry that clears a key.
std::shared_ptr<const PresetMap> build(std::span<const KeyCode> keys,
                                       std::span<const Patch> patch = {}) {
  std::vector<KeyCode> byIndex(keys.begin(), keys.end());
  for (const Patch& p : patch) {
    // Positions opened up between the old end and the patched index are marked absent, so they do
    // not turn into some real key.
    if (static_cast<size_t>(p.index) >= byIndex.size()) byIndex.resize(static_cast<size_t>(p.index) + 1, kAbsent);
    byIndex[static_cast<size_t>(p.index)] = p.key;
  }
  auto map = std::make_shared<PresetMap>();
  for (size_t index = 0; index < byIndex.size(); ++index) {
    // The absent marker must be sifted out before keyEntry, which uses the code as an array index
    // without a range check. The stored pointers stay valid because table entries are never freed.
    if (byIndex[index] != kAbsent) map->emplace(static_cast<int64_t>(index), &keyEntry(byIndex[index]));
  }
  return map;
}

// A key-to-key table by entry id (keys compare by identity).
using Remap = std::unordered_map<uint32_t, const KeyLayout*>;
// Table entries carry an id, so reading it unchecked is fine here. If a key stood twice on the
// left side, emplace would keep the first pair.
Remap remapOf(std::span<const KeyPair> pairs) {
  Remap remap;
  for (const auto& [from, to] : pairs) remap.emplace(*keyEntry(from).entryId(), &keyEntry(to));
  return remap;
}

// Replaces each key by its partner in the remap. A key without a partner becomes the fallback, or
// stays as it is when the fallback is null. Lookups use the original key only, so chains do not
// run on: in Colemak e becomes f, and that f is not turned into t by the next pair.
PresetMap remapped(const PresetMap& map, const Remap& remap, const KeyLayout* fallback) {
  PresetMap out;
  for (const auto& [index, key] : map) {
    // A key that is not null must be a table entry, because its id is read without a check. A null
    // key is treated as having no partner.
    auto it = key ? remap.find(*key->entryId()) : remap.end();
    // The source is walked in ascending index order, so the end is the right hint, and the result
    // holds exactly the same indices.
    out.emplace_hint(out.end(), index, it != remap.end() ? it->second : (fallback ? fallback : key));
  }
  return out;
}

// Returns a reference, so the tables are function statics. All of them are built on the first
// call, whichever layout is asked for.
const Remap& fnRemapOf(Layout layout) {
  static const Remap k60AnsiRemap = remapOf(k60AnsiFn);
  static const Remap k60IsoRemap = remapOf(k60IsoFn);
  static const Remap k60JisRemap = remapOf(k60JisFn);
  static const Remap kTklRemap = remapOf(kTklFn);
  // With no pairs to find, qwerty2Function turns each key of the map it is given into the empty
  // key.
  static const Remap kNone;
  switch (layout) {
    case Layout::He60Ansi: return k60AnsiRemap;
    case Layout::He60Iso: return k60IsoRemap;
    case Layout::He60Jis: return k60JisRemap;
    case Layout::TklAnsi:
    case Layout::TklIso:
    case Layout::TklJis: return kTklRemap;
    case Layout::None: break;
  }
  return kNone;
}

// Null for a layout of None, which getPresetMap replaces with an empty map.
std::shared_ptr<const PresetMap> defaultMapOf(Layout layout) {
  switch (layout) {
    case Layout::He60Ansi: return KeyMapPresets::he60qwertyANSI();
    case Layout::He60Iso: return KeyMapPresets::he60qwertyISO();
    case Layout::He60Jis: return KeyMapPresets::he60qwertyJIS();
    case Layout::TklAnsi: return KeyMapPresets::heTklQwertyAnsi();
    case Layout::TklIso: return KeyMapPresets::heTklQwertyIso();
    case Layout::TklJis: return KeyMapPresets::heTklQwertyJis();
    case Layout::None: break;
  }
  return nullptr;
}

}  // namespace

// The names are indexed by the enum value, so their order must follow the enumerators: dvorak is 2
// and gives "KeyRemapPresets.dvorak".
std::string toString(KeyRemapPresets preset) {
  static constexpr const char* kNames[] = {"qwerty", "funcion", "dvorak", "colemak", "workman"};
  return std::string("KeyRemapPresets.") + kNames[static_cast<size_t>(preset)];
}

std::optional<KeyRemapPresets> remapPresetAt(int64_t index) {
  if (index < 0) return std::nullopt;
  // Clamped before the cast because the enum is stored in one byte: 256 would otherwise wrap to 0
  // and come out as qwerty instead of workman.
  return static_cast<KeyRemapPresets>(std::min<int64_t>(index, 4));
}

// Built on the first call and kept in a static, so later calls return the same object. The other
// five default maps work the same way.
std::shared_ptr<const PresetMap> KeyMapPresets::he60qwertyANSI() {
  static const auto map = build(k60Ansi);
  return map;
}
std::shared_ptr<const PresetMap> KeyMapPresets::he60qwertyISO() {
  static const auto map = build(k60Ansi, k60IsoPatch);
  return map;
}
std::shared_ptr<const PresetMap> KeyMapPresets::he60qwertyJIS() {
  static const auto map = build(k60Ansi, k60JisPatch);
  return map;
}
std::shared_ptr<const PresetMap> KeyMapPresets::heTklQwertyAnsi() {
  static const auto map = build(kTklAnsi);
  return map;
}
std::shared_ptr<const PresetMap> KeyMapPresets::heTklQwertyIso() {
  static const auto map = build(kTklIso);
  return map;
}
std::shared_ptr<const PresetMap> KeyMapPresets::heTklQwertyJis() {
  static const auto map = build(kTklJis);
  return map;
}

PresetMap KeyMapPresets::qwerty2Dvorak(const PresetMap& map) {
  static const Remap remap = remapOf(kDvorak);
  return remapped(map, remap, nullptr);
}
PresetMap KeyMapPresets::qwerty2Colemak(const PresetMap& map) {
  static const Remap remap = remapOf(kColemak);
  return remapped(map, remap, nullptr);
}
PresetMap KeyMapPresets::qwerty2Workman(const PresetMap& map) {
  static const Remap remap = remapOf(kWorkman);
  return remapped(map, remap, nullptr);
}
// Expects a main-layer map, since each function is found through the key that stands there. For
// the ANSI map of He60, num1 at index 32 becomes f1, while b at index 14 has no function and
// becomes empty.
PresetMap KeyMapPresets::qwerty2Function(const PresetMap& map, int64_t productId,
                                         int64_t modelCode) {
  return remapped(map, fnRemapOf(layoutOf(productId, modelCode)), &keyEntry(KeyCode::empty));
}

// The other presets never touch the shared default map: the remap functions return a new map by
// value, which is wrapped here.
std::shared_ptr<const PresetMap> KeyMapPresets::getPresetMap(int64_t productId, int64_t modelCode,
                                                             KeyRemapPresets preset) {
  auto base = defaultMapOf(layoutOf(productId, modelCode));
  // The remaps below dereference base, so an unlisted keyboard needs an empty map and not a null
  // pointer.
  if (!base) base = std::make_shared<const PresetMap>();
  switch (preset) {
    case KeyRemapPresets::qwerty: return base;
    case KeyRemapPresets::funcion:
      return std::make_shared<const PresetMap>(qwerty2Function(*base, productId, modelCode));
    case KeyRemapPresets::dvorak: return std::make_shared<const PresetMap>(qwerty2Dvorak(*base));
    case KeyRemapPresets::colemak: return std::make_shared<const PresetMap>(qwerty2Colemak(*base));
    // Leaves the switch for the final return, which also takes a value outside the enumeration.
    case KeyRemapPresets::workman: break;
  }
  return std::make_shared<const PresetMap>(qwerty2Workman(*base));
}

namespace {

// Layer 0 is the main layer and 1 the Fn layer.
bool presetLayer(int64_t layer) { return layer == 0 || layer == 1; }

// Turns a bridge error into null after printing it. presetChanges takes that null as an empty key,
// while applyPresetChanges takes it as a failed write.
std::shared_ptr<client::KeyData> layerData(client::KeyInfo& record, int64_t layer) {
  try {
    return record.keyData(static_cast<uint32_t>(layer));
  } catch (const client::BridgeError& error) {
    client::printLine(std::string("Failed to get key data: ") + error.what());
    return nullptr;
  }
}

}  // namespace

// Only reads the records. An unreadable assignment yields a change when the map wants a real key
// there, and none when the map wants the empty key.
std::vector<PresetChange> presetChanges(
    const PresetMap& map, int64_t layer,
    const std::vector<std::shared_ptr<client::KeyInfo>>& records) {
  std::vector<PresetChange> changes;
  if (!presetLayer(layer)) return changes;
  for (const auto& [index, key] : map) {
    if (index < 0 || static_cast<size_t>(index) >= records.size() || !key) continue;
    const auto& record = records[static_cast<size_t>(index)];
    // A place where the keyboard has no key (or whose flag cannot be read) takes no code.
    if (!record || record->valid().value_or(0) == 0) continue;
    // Declared outside the if because now may be a raw pointer taken from it, and the comparison
    // below still needs that object.
    KeyRef present;
    if (auto data = layerData(*record, layer)) present = devKeyData2KeyLayout(*data);
    const KeyLayout* now = present ? present.get() : &keyEntry(KeyCode::empty);
    // Compares addresses, so an assignment that does not resolve to the very table entry in the
    // map counts as different.
    if (now != key) changes.push_back({index, key});
  }
  return changes;
}

// Checks index, key and valid flag again instead of relying on the list, which may be applied to
// other records than it was made from. A failure does not stop the loop or undo earlier writes, so
// the returned indices are the only account of what was changed.
std::vector<int64_t> applyPresetChanges(
    const std::vector<PresetChange>& changes, int64_t layer,
    const std::vector<std::shared_ptr<client::KeyInfo>>& records) {
  std::vector<int64_t> written;
  if (!presetLayer(layer)) return written;
  for (const PresetChange& change : changes) {
    // An index out of range or a null key is skipped without a printed line, unlike a record that
    // fails below.
    if (change.index < 0 || static_cast<size_t>(change.index) >= records.size() || !change.key) {
      continue;
    }
    const auto& record = records[static_cast<size_t>(change.index)];
    // The whole && test is the condition of the ?:, so a null record or one without a valid key
    // gives null and is never read.
    auto data = record && record->valid().value_or(0) != 0 ? layerData(*record, layer) : nullptr;
    if (data && keyLayout2DevKeyData(*change.key, *data)) {
      written.push_back(change.index);
    } else {
      client::printLine("Failed to apply the preset to key " + std::to_string(change.index));
    }
  }
  return written;
}

}  // namespace quillon::keys
