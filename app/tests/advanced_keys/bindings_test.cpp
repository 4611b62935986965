// Finding the bindings in use in key records, and the in-memory steps of binding keys to a
// slot and giving them back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "advanced_keys/fixtures.h"
#include "logic/advanced_keys/bindings.h"
#include "logic/keys/key_data.h"
#include "logic/keys/key_map_presets.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace advanced_keys;
using namespace adv;

// One expected binding. A pair of -1 means no pair key, and travel is compared only for dynamic
// keystrokes, so other rows leave it at 0.
struct Found {
  Kind kind;
  int64_t index;
  int64_t key;
  int64_t layer;
  int64_t pair = -1;
  double travel = 0;
};

// Lists the bindings for the failure message when their number is wrong. Each must have a kind, as
// the result of kindOf is dereferenced unchecked.
std::string describe(const Bindings& list) {
  std::string out;
  for (const auto& b : list) {
    out += "(" + std::to_string(static_cast<int>(*kindOf(*b))) + " slot " + std::to_string(b->index) +
           " key " + std::to_string(b->keyIndex) + " layer " + std::to_string(b->layer) + ")";
  }
  return out;
}

// Each case builds keys, slots and analog records, scans them once with getAllBindings, and
// compares three results in order: the bindings found, the slots still free and the lines logged.
TEST(GetAllBindings, KeyRecordFixtures) {
  struct Case {
    const char* name;
    // A key index with its assignments on the main layer and the Fn layer. bound(n) points the key
    // at slot n.
    std::vector<std::pair<size_t, std::pair<Assign, Assign>>> keys;  // of 8 keys
    // The position is the slot number. In these cases 1 is a dynamic keystroke, 2 a mod tap, 3 a
    // quick tap, 4 a toggle key and 5 an ultra shot, while 0 and 6 are unknown modes.
    std::vector<uint8_t> modes;                                      // the slots' modes
    // One entry per analog record, where nullopt makes a record without a stroke. The list may be
    // shorter than the keys.
    std::vector<std::optional<uint8_t>> strokes;                     // the analog records
    std::vector<Found> found;
    // The slots that no key has claimed or spoiled: a slot with a broken quick tap or an unknown
    // mode is missing here too.
    std::vector<int64_t> free;
    std::vector<std::string> lines;
  };
  // A stroke counts in steps of 0.05 mm, so 70 is the travel of 3.5 expected below and 60 is 3.0.
  const std::vector<std::optional<uint8_t>> eight(8, uint8_t{70});
  // The order of the found list matters. In the case with the pair on keys 1 and 6, the ultra shot
  // on key 3 comes first, because the quick tap is complete only once key 6 is reached. It is
  // still listed under key 1, with 6 as its pair.
  const Case cases[] = {
      {"no advanced keys", {}, {1, 2, 3}, eight, {}, {0, 1, 2}, {}},
      {"normal: a DKS on the main layer, a mod tap on the Fn layer",
       {{2, {bound(0), plain(9)}}, {5, {plain(9), bound(1)}}},
       {1, 2, 4, 5},
       eight,
       {{Kind::dynamicKeystroke, 0, 2, 0, -1, 3.5}, {Kind::modTap, 1, 5, 1}},
       {2, 3},
       {}},
      {"one key bound on both layers to two bindings",
       {{3, {bound(1), bound(0)}}},
       {4, 5},
       eight,
       {{Kind::ultraShot, 1, 3, 0}, {Kind::toggleKey, 0, 3, 1}},
       {},
       {}},
      {"double reference: the second key is reported, the slot listed once and not free",
       {{1, {bound(0), plain(9)}}, {4, {bound(0), plain(9)}}},
       {4, 1},
       eight,
       {{Kind::toggleKey, 0, 1, 0}},
       {1},
       {"invalid adv key index 0"}},
      {"quick tap: the pair found in either order, listed where its second key is met",
       {{1, {plain(9), bound(2)}}, {6, {plain(9), bound(2)}}, {3, {bound(0), plain(9)}}},
       {5, 1, 3},
       eight,
       {{Kind::ultraShot, 0, 3, 0}, {Kind::quickTap, 2, 1, 1, 6}},
       {1},
       {}},
      {"quick tap on different layers: neither listed nor free",
       {{3, {bound(1), plain(9)}}, {6, {plain(9), bound(1)}}},
       {2, 3},
       eight,
       {},
       {0},
       {"invalid adv key binding! pair fn is not same. adv: 1, key: 6 3, fn: 1 0"}},
      {"quick tap with one key: reported, and not offered while a key points to it",
       {{4, {bound(0), plain(9)}}},
       {3, 2},
       eight,
       {},
       {1},
       {"invalid quick tap adv key binding! no pair key. adv: 0, key: 4, fn: 0"}},
      {"a third key on a quick tap's slot is reported",
       {{0, {bound(0), plain(9)}}, {2, {bound(0), plain(9)}}, {7, {bound(0), plain(9)}}},
       {3},
       eight,
       {{Kind::quickTap, 0, 0, 0, 2}},
       {},
       {"invalid adv key index 0"}},
      {"unknown mode: reported, not listed, not free",
       {{2, {bound(1), plain(9)}}, {5, {bound(2), plain(9)}}},
       {1, 0, 6},
       eight,
       {},
       {0},
       {"unknown adv key mode 0", "unknown adv key mode 6"}},
      {"orphaned: a key pointing past the table, and records no key points to",
       {{3, {bound(9), plain(9)}}},
       {2, 2},
       eight,
       {},
       {0, 1},
       {"invalid adv key index 9"}},
      {"short analog list: every key is scanned, a key without a record travels 4.0 mm",
       {{1, {bound(1), plain(9)}}, {6, {bound(0), plain(9)}}},
       {1, 1},
       {uint8_t{70}, uint8_t{60}},
       {{Kind::dynamicKeystroke, 1, 1, 0, -1, 3.0}, {Kind::dynamicKeystroke, 0, 6, 0, -1, 4.0}},
       {},
       {}},
      {"an analog record without a stroke, or with stroke 0, travels 4.0 mm",
       {{0, {bound(0), plain(9)}}, {1, {bound(1), plain(9)}}},
       {1, 1},
       {std::nullopt, uint8_t{0}},
       {{Kind::dynamicKeystroke, 0, 0, 0, -1, 4.0}, {Kind::dynamicKeystroke, 1, 1, 0, -1, 4.0}},
       {},
       {}},
  };
  for (const auto& c : cases) {
    // All cases share the same assertions, so the name is needed to tell which one failed.
    SCOPED_TRACE(c.name);
    const auto keys = keyRecords(8, c.keys);
    FreeBindings free;
    for (size_t i = 0; i < c.modes.size(); ++i) {
      free.put(static_cast<int64_t>(i), bindingRecord(c.modes[i]));
    }
    AnalogInfos analog;
    // Only as many records as the case lists: the short analog case has two for its eight keys,
    // and key 6 must fall back to 4.0 mm.
    for (const auto& s : c.strokes) analog.push_back(analogRecord(s));
    std::vector<std::string> lines;
    const auto found = getAllBindings(keys, free, analog, [&](const std::string& l) { lines.push_back(l); });
    // Stops the test on a wrong count, since the loop below indexes c.found by the positions in
    // found.
    ASSERT_EQ(found.size(), c.found.size()) << describe(found);
    for (size_t i = 0; i < found.size(); ++i) {
      const auto& f = *found[i];
      const auto& want = c.found[i];
      EXPECT_EQ(kindOf(f), want.kind) << i;
      EXPECT_EQ(f.index, want.index) << i;
      EXPECT_EQ(f.keyIndex, want.key) << i;
      EXPECT_EQ(f.layer, want.layer) << i;
      EXPECT_EQ(pairKeyOf(f).value_or(-1), want.pair) << i;
      // Only this kind carries a travel. A reference cast to the wrong type would throw, so it is
      // tried just where a dynamic keystroke is expected.
      if (want.kind == Kind::dynamicKeystroke) {
        EXPECT_DOUBLE_EQ(dynamic_cast<const model::DynamicKeystroke&>(f).travel, want.travel) << i;
      }
    }
    // The scan takes claimed slots out of the object it was given, so what remains is read from
    // the same `free`.
    EXPECT_EQ(free.indices(), c.free);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(GetAllBindings, FoundBindingsKeepWhatTheKeyboardHolds) {
  // The view models are made over the keyboard's records without rewriting them.
  const auto keys = keyRecords(4, {{1, {bound(0), plain(9)}}, {2, {bound(1), plain(9)}}, {3, {bound(1), plain(9)}}});
  FreeBindings free;
  auto mt = bindingRecord(2);
  // These options differ from what makeNewBinding sets (23 for a mod tap, 3 and 0 for a quick
  // tap), so a scan that filled in defaults would change the bytes compared below.
  mt->funcOpt(0, uint8_t{77});
  mt->keyData(1)->keyVal(Bytes{0x2C, 0, 0, 0});
  auto qt = bindingRecord(3);
  qt->funcOpt(0, uint8_t{4});
  qt->funcOpt(1, uint8_t{1});
  qt->keyData(0)->keyVal(Bytes{0x1A, 0, 0, 0});
  free.put(0, mt);
  free.put(1, qt);
  // Taken before the scan, to be compared with the same records after it.
  const auto mtBytes = mt->bytes()->intoVec();
  const auto qtBytes = qt->bytes()->intoVec();
  // An empty analog list will do, as neither a mod tap nor a quick tap is checked for travel.
  const auto found = getAllBindings(keys, free, {}, [](const std::string&) {});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->binding, mt);
  EXPECT_EQ(found[1]->binding, qt);
  EXPECT_EQ(mt->bytes()->intoVec(), mtBytes);
  EXPECT_EQ(qt->bytes()->intoVec(), qtBytes);
  // The mode comes through the view model from option 0, where 4 was stored above.
  EXPECT_EQ(dynamic_cast<model::QuickTap&>(*found[1]).socdMode(), 4);
}

TEST(FreeBindings, APutBackSlotGoesToTheEndOfTheOrder) {
  FreeBindings free;
  for (int64_t i = 0; i < 3; ++i) free.put(i, bindingRecord(0));
  auto taken = free.take(0);
  ASSERT_TRUE(taken);
  // The slot left the pool with the first take, so a second take finds nothing.
  EXPECT_FALSE(free.take(0));
  free.put(0, taken);
  // Slot 0 was first before it was taken. Put back, it queues behind 1 and 2, so the next slot
  // offered is 1.
  EXPECT_EQ(free.indices(), (std::vector<int64_t>{1, 2, 0}));
  EXPECT_EQ(free.first()->first, 1);
}

constexpr int64_t kTklPid = 0x2504;
constexpr int64_t kTklAnsi = 29;

TEST(RemoveBinding, RestoresTheDefaultKeyElseTheSavedAssignment) {
  const auto map = keys::KeyMapPresets::getPresetMap(kTklPid, kTklAnsi, keys::KeyRemapPresets::qwerty);
  ASSERT_TRUE(map && !map->empty());
  const auto fnMap = keys::KeyMapPresets::qwerty2Function(*map, kTklPid, kTklAnsi);
  // A key of the default map with a function on the Fn layer, and one without.
  int64_t withFn = -1;
  int64_t withoutFn = -1;
  for (const auto& [index, key] : fnMap) {
    // Map entries are pointers into a shared key table, so a key without a function is recognised
    // by the address of the empty entry. The test for a negative index keeps the first match of
    // each sort.
    if (key != &keys::keyEntry(keys::KeyCode::empty) && withFn < 0) withFn = index;
    if (key == &keys::keyEntry(keys::KeyCode::empty) && withoutFn < 0) withoutFn = index;
  }
  // Both indices are later cast to size_t, where a leftover -1 would become a huge position.
  ASSERT_GE(withFn, 0);
  ASSERT_GE(withoutFn, 0);
  const int64_t beyond = 250;  // no entry in any map
  // One more than the highest key index used, so key 250 has a record although the default maps
  // have no entry for it.
  const size_t count = 251;
  const RestoreSource source{kTklPid, kTklAnsi};

  struct Case {
    const char* name;
    Kind kind;
    int64_t key;
    int64_t layer;
    const keys::KeyLayout* expected;  // null: the saved assignment (usage 0x77)
  };
  // The first two cases have a default to return to. The other three have none, so they must fall
  // back to the assignment saved in the binding.
  const Case cases[] = {
      {"main layer: the default key", Kind::toggleKey, withFn, 0, map->at(withFn)},
      {"Fn layer: the key's default function", Kind::toggleKey, withFn, 1, fnMap.at(withFn)},
      {"Fn layer without a function: the saved assignment", Kind::ultraShot, withoutFn, 1, nullptr},
      {"no default: a mod tap gives back its hold slot, not its tap key", Kind::modTap, beyond, 0, nullptr},
      {"no default: a DKS gives back slot 0", Kind::dynamicKeystroke, beyond, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both layers are bound, so the check at the end can tell whether the layer that was not
    // removed was changed.
    auto keys = keyRecords(count, {{static_cast<size_t>(c.key), {bound(0), bound(0)}}});
    auto binding = bindingRecord(static_cast<uint8_t>(modeOf(c.kind)));
    const uint32_t saved = ownKeySlot(c.kind);
    // The saved slot holds 0x77 and its neighbour 0x66, so reading the wrong slot shows up as the
    // wrong usage. For a mod tap the saved slot is 1, for the other kinds here it is 0. The
    // subtraction below relies on the slot being one of these two.
    binding->keyData(saved)->keyVal(Bytes{0x77, 0, 0, 0});
    binding->keyData(1 - saved)->keyVal(Bytes{0x66, 0, 0, 0});
    auto info = existingBinding(c.kind, binding, 0, c.key, c.layer);
    ASSERT_TRUE(info);
    // The result names the keys whose records were changed, here the one bound key.
    EXPECT_EQ(removeBinding(*info, keys, source), (std::vector<int64_t>{c.key}));
    auto data = keys[static_cast<size_t>(c.key)]->keyData(static_cast<uint32_t>(c.layer));
    if (c.expected) {
      // Compared by address: the restored data must lead back to the very table entry that the
      // default map points to.
      EXPECT_EQ(keys::devKeyData2KeyLayout(*data).get(), c.expected);
    } else {
      EXPECT_EQ(assignmentOf(*data), (std::pair<uint8_t, uint8_t>{0, 0x77}));
    }
    // The other layer is untouched.
    auto other = keys[static_cast<size_t>(c.key)]->keyData(static_cast<uint32_t>(1 - c.layer));
    // An assignment to a binding reads as type 31 with the slot as its value, so this is still
    // bound(0).
    EXPECT_EQ(assignmentOf(*other), (std::pair<uint8_t, uint8_t>{31, 0}));
  }
}

TEST(RemoveBinding, AQuickTapGivesBothKeysBack) {
  // Room for keys 250 and 251. With no default to restore, each key must get back its own saved
  // slot: 0x11 from slot 0 for the key, 0x22 from slot 1 for its pair.
  const size_t count = 252;
  auto keys = keyRecords(count, {{250, {bound(3), plain(1)}}, {251, {bound(3), plain(1)}}});
  auto binding = bindingRecord(3);
  binding->keyData(0)->keyVal(Bytes{0x11, 0, 0, 0});
  binding->keyData(1)->keyVal(Bytes{0x22, 0, 0, 0});
  auto info = existingBinding(Kind::quickTap, binding, 3, 250, 0, 251);
  EXPECT_EQ(removeBinding(*info, keys, {kTklPid, kTklAnsi}), (std::vector<int64_t>{250, 251}));
  EXPECT_EQ(assignmentOf(*keys[250]->keyData(0)), (std::pair<uint8_t, uint8_t>{0, 0x11}));
  EXPECT_EQ(assignmentOf(*keys[251]->keyData(0)), (std::pair<uint8_t, uint8_t>{0, 0x22}));
}

TEST(BindKeys, SavesEachKeysAssignmentAndPointsItAtTheSlot) {
  struct Case {
    const char* name;
    Kind kind;
    std::vector<int64_t> picked;
    int64_t layer;
    // The keys in the order bindKeys returns them, which for a quick tap puts the pair key before
    // the lower key.
    std::vector<int64_t> written;
    std::map<uint32_t, uint8_t> saved;  // binding slot -> usage saved there
  };
  // The usages follow from the fixture's keys: on the main layer key 0 has usage 4, key 1 has 5,
  // key 3 has 7 and so on. Picking 6 and 1 for a quick tap therefore saves 5 from key 1 in slot 0
  // and 10 from key 6 in slot 1.
  const Case cases[] = {
      {"mod tap keeps the key in its hold slot", Kind::modTap, {3}, 0, {3}, {{0, 0}, {1, 7}}},
      {"toggle key in slot 0, Fn layer", Kind::toggleKey, {2}, 1, {2}, {{0, 0x3C}}},
      {"DKS in slot 0", Kind::dynamicKeystroke, {5}, 0, {5}, {{0, 9}}},
      {"quick tap: the lower key in slot 0, the pair key in slot 1, the pair written first",
       Kind::quickTap, {6, 1}, 0, {6, 1}, {{0, 5}, {1, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto keys = keyRecords(8);
    // Starts with mode 0, which is no kind of binding, so the mode checked at the end must have
    // been set by the two steps under test.
    auto binding = bindingRecord(0);
    AnalogInfos analog(8, analogRecord(uint8_t{80}));
    // Slot 4 is given here and comes back as the value 4 in each written key's assignment.
    auto info = makeNewBinding(c.kind, binding, 4, c.picked, c.layer, keys, analog);
    ASSERT_TRUE(info);
    std::vector<std::string> lines;
    EXPECT_EQ(bindKeys(*info, keys, [&](const std::string& l) { lines.push_back(l); }), c.written);
    for (const auto& [slot, usage] : c.saved) {
      EXPECT_EQ(assignmentOf(*binding->keyData(slot)).second, usage) << slot;
    }
    for (int64_t k : c.written) {
      EXPECT_EQ(assignmentOf(*keys[static_cast<size_t>(k)]->keyData(static_cast<uint32_t>(c.layer))),
                (std::pair<uint8_t, uint8_t>{31, 4}));
    }
    // Must hold before lines[0] is read.
    ASSERT_FALSE(lines.empty());
    // Searching backwards from position 0 can match only at the start, so this tests the line's
    // prefix.
    EXPECT_EQ(lines[0].rfind("copy src key value [", 0), 0u) << lines[0];
    EXPECT_EQ(binding->mode(), static_cast<uint8_t>(modeOf(c.kind)));
  }
}

TEST(MakeNewBinding, TheEntryPanelsDefaults) {
  auto keys = keyRecords(40);
  AnalogInfos analog(40, analogRecord(uint8_t{70}));
  // Key 3 alone lacks a stroke, so the two dynamic keystrokes below show the fallback and the
  // measured travel side by side.
  analog[3] = analogRecord(std::nullopt);
  // A DKS without a stroke: travel 4.0, depths 1.3 and 2.4 (26 and 48 steps).
  auto dks = makeNewBinding(Kind::dynamicKeystroke, bindingRecord(0), 0, {3}, 0, keys, analog);
  ASSERT_TRUE(dks);
  EXPECT_EQ(dks->binding->funcOpt(0), 26);
  EXPECT_EQ(dks->binding->funcOpt(1), 48);
  EXPECT_DOUBLE_EQ(dynamic_cast<model::DynamicKeystroke&>(*dks).travel, 4.0);
  // Stroke 70: 1.1375 and 2.1 mm, stored 23 and 42.
  auto dks70 = makeNewBinding(Kind::dynamicKeystroke, bindingRecord(0), 0, {4}, 0, keys, analog);
  // The depths are 0.325 and 0.6 of the travel. With 3.5 mm the first is 1.1375, or 22.75 steps of
  // 0.05, stored rounded to 23.
  EXPECT_EQ(dks70->binding->funcOpt(0), 23);
  EXPECT_EQ(dks70->binding->funcOpt(1), 42);
  // Quick tap picked 30 then 20: key 20, pair 30, bind key 10.
  auto qt = makeNewBinding(Kind::quickTap, bindingRecord(0), 0, {30, 20}, 0, keys, analog);
  ASSERT_TRUE(qt);
  // The lower key becomes the binding's own key whatever the order of picking.
  EXPECT_EQ(qt->keyIndex, 20);
  EXPECT_EQ(pairKeyOf(*qt), 30);
  // The distance from key 20 to its pair key 30.
  EXPECT_EQ(qt->binding->bindKey(), 10);
  EXPECT_EQ(qt->binding->funcOpt(0), 3);
  EXPECT_EQ(qt->binding->funcOpt(1), 0);
  // A quick tap needs two different keys.
  EXPECT_FALSE(makeNewBinding(Kind::quickTap, bindingRecord(0), 0, {30}, 0, keys, analog));
  // Picking the same key twice is refused just like picking one key.
  EXPECT_FALSE(makeNewBinding(Kind::quickTap, bindingRecord(0), 0, {30, 30}, 0, keys, analog));
  // A mod tap: the hold slot keeps A, the tap slot is empty, 230 ms.
  auto mt = makeNewBinding(Kind::modTap, bindingRecord(0), 0, {0}, 0, keys, analog);
  // Key 0 has usage 4 in the fixture, and it moves to slot 1 because slot 0 is kept for the tap
  // key.
  EXPECT_EQ(assignmentOf(*mt->binding->keyData(1)), (std::pair<uint8_t, uint8_t>{0, 4}));
  EXPECT_EQ(assignmentOf(*mt->binding->keyData(0)), (std::pair<uint8_t, uint8_t>{0, 0}));
  // The time is stored in units of 10 ms, so 230 ms becomes 23.
  EXPECT_EQ(mt->binding->funcOpt(0), 23);
  // A key index without a record makes nothing.
  EXPECT_FALSE(makeNewBinding(Kind::toggleKey, bindingRecord(0), 0, {99}, 0, keys, analog));
}

}  // namespace
}  // namespace quillon::testing
