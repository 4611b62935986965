// The default key maps, their choice by product id and model code, and the remap presets
// against the published Dvorak, Colemak and Workman layouts.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "keys/records.h"
#include "logic/keys/key_map_presets.h"

namespace quillon::testing {
namespace {

using keys::KeyAssignment;
using keys::KeyCode;
using keys::KeyMapPresets;
using keys::KeyRemapPresets;
using keys::keyEntry;
using keys::PresetMap;

// Checks the default key maps, which go from key index to table entry, and what the presets make
// of them. A product id and a model code choose a default map; the letter layouts then permute its
// characters, while the Fn preset replaces each key by its function or by the empty key. The last
// tests compare a map with a keyboard's records, which gives a list of changes, and write that
// list to one layer. Entries are compared by address throughout, as the maps point into the key
// table.
const keys::KeyLayout* E(KeyCode code) { return &keyEntry(code); }

// Collects the indices in the map's own order, so callers can compare with an ascending list. It
// matches the address of the entry, not its caption.
std::vector<int64_t> indicesOf(const PresetMap& map, const keys::KeyLayout* key) {
  std::vector<int64_t> out;
  for (const auto& [index, value] : map) {
    if (value == key) out.push_back(index);
  }
  return out;
}

// Count and last index together reveal gaps: the 60% ANSI map runs from 0 to 67, which is 68
// places, but holds 67 keys because 62 is absent. An absent index is not the same as one holding
// the empty key, so the two are listed apart.
TEST_F(KeysTest, DefaultMapsHaveTheirCountsAndEmptyKeys) {
  const struct {
    const char* name;
    std::shared_ptr<const PresetMap> map;
    size_t count;
    int64_t last;
    std::vector<int64_t> absent, empty;
  } cases[] = {
      {"60% ANSI", KeyMapPresets::he60qwertyANSI(), 67, 67, {62}, {11, 16, 18, 21, 42, 46}},
      {"60% ISO", KeyMapPresets::he60qwertyISO(), 67, 67, {62}, {11, 16, 18, 21, 42}},
      {"60% JIS", KeyMapPresets::he60qwertyJIS(), 69, 68, {}, {11, 16, 21, 46}},
      {"TKL ANSI", KeyMapPresets::heTklQwertyAnsi(), 87, 86, {}, {}},
      {"TKL ISO", KeyMapPresets::heTklQwertyIso(), 88, 87, {}, {}},
      {"TKL JIS", KeyMapPresets::heTklQwertyJis(), 91, 90, {}, {}},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.map, nullptr);
    EXPECT_EQ(c.map->size(), c.count) << c.name;
    EXPECT_EQ(c.map->rbegin()->first, c.last) << c.name;
    for (int64_t index : c.absent) EXPECT_FALSE(c.map->contains(index)) << c.name << " " << index;
    EXPECT_EQ(indicesOf(*c.map, E(KeyCode::empty)), c.empty) << c.name;
    for (const auto& [index, key] : *c.map) {
      // Stops before a null entry is dereferenced in the next check.
      ASSERT_NE(key, nullptr);
      EXPECT_TRUE(key->isTableEntry()) << c.name << " " << index;
    }
  }
}

// An index names a place on one variant of the board, not a key: on 60% ANSI index 64 is Enter,
// while on ISO it is the extra key beside it and Enter moves to 65. Likewise the TKL Fn key is at
// 81, 82 or 86, depending on the variant.
TEST_F(KeysTest, DefaultMapsPutTheKeysWhereTheKeyboardHasThem) {
  const struct {
    std::shared_ptr<const PresetMap> map;
    int64_t index;
    KeyCode key;
  } cases[] = {
      {KeyMapPresets::he60qwertyANSI(), 0, KeyCode::esc},
      {KeyMapPresets::he60qwertyANSI(), 2, KeyCode::q},
      {KeyMapPresets::he60qwertyANSI(), 6, KeyCode::a},
      {KeyMapPresets::he60qwertyANSI(), 58, KeyCode::semicolon},
      {KeyMapPresets::he60qwertyANSI(), 64, KeyCode::enter},
      {KeyMapPresets::he60qwertyANSI(), 66, KeyCode::fn2},
      {KeyMapPresets::he60qwertyANSI(), 67, KeyCode::rShift},
      {KeyMapPresets::he60qwertyISO(), 46, KeyCode::noneUSBkSlash},
      {KeyMapPresets::he60qwertyISO(), 64, KeyCode::noneUSSharp},
      {KeyMapPresets::he60qwertyISO(), 65, KeyCode::enter},
      {KeyMapPresets::he60qwertyJIS(), 12, KeyCode::kana},
      {KeyMapPresets::he60qwertyJIS(), 18, KeyCode::henkan},
      {KeyMapPresets::he60qwertyJIS(), 42, KeyCode::muhenkan},
      {KeyMapPresets::he60qwertyJIS(), 60, KeyCode::rAlt},
      {KeyMapPresets::he60qwertyJIS(), 62, KeyCode::yen},
      {KeyMapPresets::he60qwertyJIS(), 68, KeyCode::ro},
      {KeyMapPresets::heTklQwertyAnsi(), 16, KeyCode::backQuote},
      {KeyMapPresets::heTklQwertyAnsi(), 46, KeyCode::backSlash},
      {KeyMapPresets::heTklQwertyAnsi(), 81, KeyCode::fnLayer},
      {KeyMapPresets::heTklQwertyAnsi(), 86, KeyCode::right},
      {KeyMapPresets::heTklQwertyIso(), 46, KeyCode::enter},
      {KeyMapPresets::heTklQwertyIso(), 62, KeyCode::noneUSSharp},
      {KeyMapPresets::heTklQwertyIso(), 64, KeyCode::noneUSBkSlash},
      {KeyMapPresets::heTklQwertyIso(), 82, KeyCode::fnLayer},
      {KeyMapPresets::heTklQwertyJis(), 29, KeyCode::yen},
      {KeyMapPresets::heTklQwertyJis(), 75, KeyCode::ro},
      {KeyMapPresets::heTklQwertyJis(), 81, KeyCode::muhenkan},
      {KeyMapPresets::heTklQwertyJis(), 83, KeyCode::henkan},
      {KeyMapPresets::heTklQwertyJis(), 84, KeyCode::kana},
      {KeyMapPresets::heTklQwertyJis(), 86, KeyCode::fnLayer},
  };
  for (const auto& c : cases) EXPECT_EQ(c.map->at(c.index), E(c.key)) << c.index;
  // Every key stands once on a TKL keyboard.
  for (auto map : {KeyMapPresets::heTklQwertyAnsi(), KeyMapPresets::heTklQwertyIso(),
                   KeyMapPresets::heTklQwertyJis()}) {
    // Restricted to the TKL maps because the 60% ones repeat the empty key, six times on ANSI. A
    // failed insert names the index of the second occurrence.
    std::set<const keys::KeyLayout*> keys;
    for (const auto& [index, key] : *map) EXPECT_TRUE(keys.insert(key).second) << index;
  }
}

// The model code has a meaning only together with the product id: 7 gives the TKL ANSI map under
// 0x2404 and 0x2502, yet nothing under 0x2504. For the qwerty preset the shared default map itself
// is returned, so the pointers are compared.
TEST_F(KeysTest, TheKeyboardChoosesItsDefaultMap) {
  const struct {
    int64_t productId, modelCode;
    std::shared_ptr<const PresetMap> expected;
  } cases[] = {
      {0x2404, 7, KeyMapPresets::heTklQwertyAnsi()}, {0x2404, 8, KeyMapPresets::heTklQwertyIso()},
      {0x2404, 9, KeyMapPresets::heTklQwertyJis()},  {0x2404, 24, KeyMapPresets::he60qwertyANSI()},
      {0x2404, 26, KeyMapPresets::he60qwertyISO()},  {0x2404, 27, KeyMapPresets::he60qwertyJIS()},
      {0x2502, 7, KeyMapPresets::heTklQwertyAnsi()}, {0x2502, 8, KeyMapPresets::heTklQwertyIso()},
      {0x2502, 9, KeyMapPresets::heTklQwertyJis()},  {0x2504, 29, KeyMapPresets::heTklQwertyAnsi()},
      {0x2504, 30, KeyMapPresets::heTklQwertyIso()}, {0x2504, 31, KeyMapPresets::heTklQwertyJis()},
      {0x2506, 32, KeyMapPresets::heTklQwertyAnsi()}, {0x2506, 33, KeyMapPresets::heTklQwertyIso()},
      {0x2506, 34, KeyMapPresets::heTklQwertyJis()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyMapPresets::getPresetMap(c.productId, c.modelCode, KeyRemapPresets::qwerty),
              c.expected)
        << std::hex << c.productId << " " << std::dec << c.modelCode;
  }
  // Pairs that belong to no keyboard give an empty map and not null, whatever the preset. Code 24
  // is valid under 0x2404, but paired with 0x2502 it counts as unknown.
  for (auto [productId, modelCode] : {std::pair<int64_t, int64_t>{0x2404, 25}, {0x2502, 24},
                                      {0x2504, 7}, {0x1234, 7}}) {
    // Runs through the five presets by index; the dereference relies on 0 to 4 having a value.
    for (int p = 0; p <= 4; ++p) {
      const auto map = KeyMapPresets::getPresetMap(productId, modelCode, *keys::remapPresetAt(p));
      ASSERT_NE(map, nullptr);
      EXPECT_TRUE(map->empty()) << productId << " " << modelCode << " " << p;
    }
  }
}

TEST_F(KeysTest, PresetValues) {
  // The text repeats the enumerator as it is spelled in the code, so renaming the enumerator or
  // the text alone breaks this.
  EXPECT_EQ(keys::toString(KeyRemapPresets::funcion), "KeyRemapPresets.funcion");
  EXPECT_EQ(keys::toString(KeyRemapPresets::workman), "KeyRemapPresets.workman");
  EXPECT_EQ(keys::remapPresetAt(2), KeyRemapPresets::dvorak);
  // An index past the last preset is held at workman, whereas a negative one gives no value.
  EXPECT_EQ(keys::remapPresetAt(9), KeyRemapPresets::workman);
  EXPECT_EQ(keys::remapPresetAt(-1), std::nullopt);
  const auto a = KeyMapPresets::getPresetMap(0x2404, 24, KeyRemapPresets::dvorak);
  const auto b = KeyMapPresets::getPresetMap(0x2404, 24, KeyRemapPresets::dvorak);
  // A remapped preset is built anew on each call, so the pointers differ while the contents agree.
  // The default maps, by contrast, are shared.
  EXPECT_NE(a, b);
  EXPECT_EQ(*a, *b);
}

// --- letter layouts

KeyCode keyOfChar(char c) {
  // Relies on the letters standing in alphabetical order without gaps in KeyCode: 'd' is three
  // places after KeyCode::a.
  if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(static_cast<int>(KeyCode::a) + (c - 'a'));
  static const std::map<char, KeyCode> symbols = {
      {'-', KeyCode::minus},      {'=', KeyCode::equal},        {'[', KeyCode::leftBracket},
      {']', KeyCode::rightBracket}, {';', KeyCode::semicolon},  {'\'', KeyCode::quote},
      {',', KeyCode::comma},      {'.', KeyCode::period},       {'/', KeyCode::slash}};
  // A character outside the letters and this list throws, so a typing error in a layout row fails
  // the test at once.
  return symbols.at(c);
}

// The published layouts, row by row from the top, beside the QWERTY rows.
struct Published {
  const char* name;
  KeyRemapPresets preset;
  // The rows must have the same lengths as the QWERTY rows (2, 12, 11 and 10 characters), since a
  // character is matched by its running position alone.
  std::vector<std::string> rows;
};
const std::vector<std::string> kQwerty = {"-=", "qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./"};
const Published kLayouts[] = {
    {"Dvorak", KeyRemapPresets::dvorak, {"[]", "',.pyfgcrl/=", "aoeuidhtns-", ";qjkxbmwvz"}},
    {"Colemak", KeyRemapPresets::colemak, {"-=", "qwfpgjluy;[]", "arstdhneio'", "zxcvbkm,./"}},
    {"Workman", KeyRemapPresets::workman, {"-=", "qdrwbjfup;[]", "ashtgyneoi'", "zxmcvkl,./"}},
};

// Workman takes the default branch, so a layout added to the list below needs its own case here or
// it would be checked against the Workman result.
PresetMap remap(KeyRemapPresets preset, const PresetMap& map) {
  switch (preset) {
    case KeyRemapPresets::dvorak: return KeyMapPresets::qwerty2Dvorak(map);
    case KeyRemapPresets::colemak: return KeyMapPresets::qwerty2Colemak(map);
    default: return KeyMapPresets::qwerty2Workman(map);
  }
}

TEST_F(KeysTest, LetterLayoutsAreThePublishedOnes) {
  // One key index per QWERTY character, then the digits, modifiers and ISO keys that stay.
  PresetMap qwerty;
  // The running number serves as the key index: the 35 characters take 0 to 34 and the eight keys
  // that stay take 35 to 42. These indices are made up for the test and belong to no real board.
  int64_t index = 0;
  for (const auto& row : kQwerty) {
    for (char c : row) qwerty.emplace(index++, E(keyOfChar(c)));
  }
  for (KeyCode stays : {KeyCode::num1, KeyCode::capsLock, KeyCode::lShift, KeyCode::noneUSSharp,
                        KeyCode::noneUSBkSlash, KeyCode::yen, KeyCode::empty, KeyCode::fn2}) {
    qwerty.emplace(index++, E(stays));
  }
  for (const Published& layout : kLayouts) {
    const PresetMap out = remap(layout.preset, qwerty);
    // Equal sizes are required first, because the lookups by index below would throw on a missing
    // key.
    ASSERT_EQ(out.size(), qwerty.size()) << layout.name;
    int64_t i = 0;
    for (const auto& row : layout.rows) {
      for (char c : row) {
        // With Dvorak, index 2 is the QWERTY Q; two characters of the first row come before it, so
        // the expected key is the quote that opens the second row.
        EXPECT_EQ(out.at(i), E(keyOfChar(c))) << layout.name << " at " << i;
        ++i;
      }
    }
    // Continues from where the rows ended, at 35, and covers the keys that no letter layout may
    // move.
    for (; i < index; ++i) EXPECT_EQ(out.at(i), qwerty.at(i)) << layout.name << " keeps " << i;
    // A permutation: every character is sent from exactly one key.
    std::multiset<const keys::KeyLayout*> before, after;
    // Comparing what is held, without the indices, catches a character that was doubled while
    // another was lost.
    for (const auto& [k, key] : qwerty) before.insert(key);
    for (const auto& [k, key] : out) after.insert(key);
    EXPECT_EQ(before, after) << layout.name;
  }
}

// Applies the layouts to a real map, with its gaps and empty keys. Q at index 2 becomes the quote,
// the semicolon at 58 becomes S, A stays at 6, and the gap at 62 is not filled.
TEST_F(KeysTest, LetterLayoutsOnA60PercentKeyboard) {
  const auto dvorak = KeyMapPresets::getPresetMap(0x2404, 24, KeyRemapPresets::dvorak);
  EXPECT_EQ(dvorak->at(2), E(KeyCode::quote));
  EXPECT_EQ(dvorak->at(58), E(KeyCode::s));
  EXPECT_EQ(dvorak->at(6), E(KeyCode::a));
  EXPECT_FALSE(dvorak->contains(62));
  const auto base = KeyMapPresets::he60qwertyANSI();
  for (auto preset : {KeyRemapPresets::colemak, KeyRemapPresets::workman}) {
    const auto map = KeyMapPresets::getPresetMap(0x2404, 24, preset);
    for (KeyCode punctuation : {KeyCode::comma, KeyCode::period, KeyCode::slash, KeyCode::quote,
                                KeyCode::leftBracket, KeyCode::minus}) {
      EXPECT_EQ(indicesOf(*map, E(punctuation)), indicesOf(*base, E(punctuation)));
    }
    // Semicolon is the one punctuation key that moves in both layouts, to the place where QWERTY
    // has P.
    EXPECT_NE(indicesOf(*map, E(KeyCode::semicolon)), indicesOf(*base, E(KeyCode::semicolon)));
  }
  EXPECT_EQ(base->at(2), E(KeyCode::q)) << "the default map is never changed";
}

// --- the Fn layer

size_t functionCount(const PresetMap& map) {
  // Counts the keys that do something on the layer: a key without a function keeps its index and
  // holds the empty entry, so the map's size alone says nothing.
  return map.size() - indicesOf(map, E(KeyCode::empty)).size();
}

// The Fn map covers the same indices as the default map: ANSI keeps 67 entries, of which 34 have a
// function and 33 are empty. Empty entries matter, since writing the preset must also clear what
// was on the layer before.
TEST_F(KeysTest, FunctionRemapGivesEveryKeyItsFunctionOrNothing) {
  const auto ansi = KeyMapPresets::getPresetMap(0x2404, 24, KeyRemapPresets::funcion);
  EXPECT_EQ(ansi->size(), 67u);
  EXPECT_EQ(functionCount(*ansi), 34u);
  EXPECT_EQ(ansi->at(0), E(KeyCode::backQuote));
  EXPECT_EQ(ansi->at(66), E(KeyCode::empty)) << "the Fn key";
  EXPECT_EQ(ansi->at(2), E(KeyCode::pf1));
  EXPECT_EQ(ansi->at(65), E(KeyCode::ledModeSubmod));
  EXPECT_EQ(ansi->at(12), E(KeyCode::left));
  EXPECT_EQ(ansi->at(60), E(KeyCode::down));

  const auto iso = KeyMapPresets::getPresetMap(0x2404, 26, KeyRemapPresets::funcion);
  EXPECT_EQ(functionCount(*iso), 34u);
  // The same function is at 65 on ANSI; it moves because the ISO board has a different key at that
  // index.
  EXPECT_EQ(iso->at(64), E(KeyCode::ledModeSubmod)) << "the key beside Enter";

  const auto jis = KeyMapPresets::getPresetMap(0x2404, 27, KeyRemapPresets::funcion);
  EXPECT_EQ(functionCount(*jis), 34u);
  EXPECT_EQ(jis->at(12), E(KeyCode::left)) << "kana";
  EXPECT_EQ(jis->at(60), E(KeyCode::down)) << "R-Alt";
  EXPECT_EQ(jis->at(62), E(KeyCode::empty)) << "yen";

  for (auto [productId, modelCode] : {std::pair<int64_t, int64_t>{0x2404, 7}, {0x2502, 8},
                                      {0x2504, 31}, {0x2506, 32}}) {
    const auto tkl = KeyMapPresets::getPresetMap(productId, modelCode, KeyRemapPresets::funcion);
    EXPECT_EQ(functionCount(*tkl), 30u) << modelCode;
    // On the TKL boards the Fn key's own place holds the Main Layer key on this layer, where the
    // 60% boards leave it empty.
    EXPECT_EQ(indicesOf(*tkl, E(KeyCode::mainLayer)).size(), 1u) << "the Fn key";
    EXPECT_EQ(indicesOf(*tkl, E(KeyCode::screenLock)).size(), 1u);
  }
  const auto tkl = KeyMapPresets::getPresetMap(0x2502, 7, KeyRemapPresets::funcion);
  EXPECT_EQ(tkl->at(81), E(KeyCode::mainLayer));
  EXPECT_EQ(tkl->at(1), E(KeyCode::brightnessMinus));
  EXPECT_EQ(tkl->at(0), E(KeyCode::empty));

  EXPECT_TRUE(KeyMapPresets::qwerty2Function(*KeyMapPresets::he60qwertyANSI(), 0x2404, 25)
                  .size() == 67u);
  // Called directly with an unlisted model, the remap keeps the 67 indices and empties each key.
  // Going through getPresetMap with the same pair would give a map without entries.
  EXPECT_EQ(functionCount(KeyMapPresets::qwerty2Function(*KeyMapPresets::he60qwertyANSI(), 0x2404, 25)),
            0u) << "a keyboard that the table does not list has no functions";
}

// --- writing a preset

TEST_F(KeysTest, PresetsChangeOnlyTheKeysThatDiffer) {
  const KeyAssignment q = keys::encodeAssignment(keyEntry(KeyCode::q));
  const KeyAssignment a = keys::encodeAssignment(keyEntry(KeyCode::a));
  // Each record lists its main-layer assignment and then its Fn-layer one. Record 2 starts with a
  // usage that no key has, to test how unknown data compares.
  auto records = keyRecords({{q, q}, {a, a}, {{0, {0, 0x03, 0, 0}}, q}});
  const PresetMap map = {{0, E(KeyCode::q)}, {1, E(KeyCode::b)}, {2, E(KeyCode::empty)},
                         {7, E(KeyCode::c)}};
  // Index 0 already holds Q and is skipped; index 1 goes from A to B. Record 2 is unknown, which
  // counts as empty, and the map wants it empty, so its bytes are left alone.
  EXPECT_EQ(keys::presetChanges(map, 0, records),
            (std::vector<keys::PresetChange>{{1, E(KeyCode::b)}}))
      << "an unknown assignment counts as the empty key; index 7 has no record";
  // On layer 1 record 2 holds Q, so the same map now gives a second change, to the empty key.
  const auto fnChanges = keys::presetChanges(map, 1, records);
  EXPECT_EQ(fnChanges, (std::vector<keys::PresetChange>{{1, E(KeyCode::b)}, {2, E(KeyCode::empty)}}));
  // The returned indices are those written, here both changes.
  EXPECT_EQ(keys::applyPresetChanges(fnChanges, 1, records), (std::vector<int64_t>{1, 2}));
  auto* record2 = static_cast<FakeKeyInfo*>(records[2].get());
  EXPECT_EQ(record2->layers[1]->value_, (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(record2->layers[0]->value_, (Bytes{0, 0x03, 0, 0})) << "the main layer is untouched";
  // After writing, the comparison finds nothing left, so applying a preset twice sends no second
  // round of writes.
  EXPECT_TRUE(keys::presetChanges(map, 1, records).empty());

  // Layers other than 0 and 1 are refused before a record is touched, which the read counter
  // proves; an empty result alone would not.
  for (int64_t layer : {255, 2, -1}) {
    const int reads = record2->keyDataReads;
    EXPECT_TRUE(keys::presetChanges(map, layer, records).empty()) << layer;
    EXPECT_TRUE(keys::applyPresetChanges(fnChanges, layer, records).empty()) << layer;
    EXPECT_EQ(record2->keyDataReads, reads) << "nothing is read on layer " << layer;
  }
}

// A board reports the places where it has no key as records with the valid flag clear (or
// one whose flag cannot be read): no preset writes a code there, on either layer.
TEST_F(KeysTest, PresetsLeaveRecordsThatAreNoKey) {
  const KeyAssignment q = keys::encodeAssignment(keyEntry(KeyCode::q));
  auto records = keyRecords({{q, q}, {{}, {}}, {{}, {}}, {q, q}});
  // A flag of zero and a flag without a value are treated alike: the place has no key, and the
  // preset skips it.
  static_cast<FakeKeyInfo*>(records[1].get())->valid_ = 0;
  static_cast<FakeKeyInfo*>(records[2].get())->valid_ = std::nullopt;
  const PresetMap map = {{0, E(KeyCode::b)}, {1, E(KeyCode::num4)}, {2, E(KeyCode::c)}, {3, E(KeyCode::d)}};
  for (int64_t layer : {int64_t{0}, int64_t{1}}) {
    const auto changes = keys::presetChanges(map, layer, records);
    EXPECT_EQ(changes, (std::vector<keys::PresetChange>{{0, E(KeyCode::b)}, {3, E(KeyCode::d)}})) << layer;
    // Changes made for another keyboard's records are not written into these either.
    const std::vector<keys::PresetChange> all = {{1, E(KeyCode::num4)}, {2, E(KeyCode::c)}, {3, E(KeyCode::d)}};
    // The list is passed in directly, so the writing step has to test the flag itself and cannot
    // rely on the comparison having filtered it.
    EXPECT_EQ(keys::applyPresetChanges(all, layer, records), (std::vector<int64_t>{3})) << layer;
    for (size_t i : {1u, 2u}) {
      const auto* record = static_cast<FakeKeyInfo*>(records[i].get());
      // A fresh default record supplies the expected bytes, showing that the skipped records kept
      // their starting value on this layer.
      EXPECT_EQ(record->layers[static_cast<size_t>(layer)]->value_, FakeKeyData::of({})->value_)
          << "record " << i << " layer " << layer;
    }
  }
}

}  // namespace
}  // namespace quillon::testing
