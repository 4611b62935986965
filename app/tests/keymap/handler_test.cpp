#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "keymap/fakes.h"
#include "logic/keymap/keymap_handler.h"

namespace quillon::testing {
namespace {

using keymap::KeymapHandler;
using keymap::KeymapOptions;
using keys::KeyCode;
using keys::KeyRemapPresets;
using Log = std::vector<std::string>;

int64_t indexOf(KeyCode code) {
  const auto map = keys::KeyMapPresets::getPresetMap(0x2504, 29, KeyRemapPresets::qwerty);
  for (const auto& [index, key] : *map) {
    if (key == &keys::keyEntry(code)) return index;
  }
  return -1;
}

class HandlerTest : public KeysTest {
 protected:
  std::shared_ptr<KeymapHandler> handler(KeymapOptions options = KeymapOptions::tkl(),
                                         std::shared_ptr<client::GamePadCfg> gamepad = nullptr) {
    data = std::make_shared<keymap::KeymapData>();
    data->records = board.records;
    data->inUse = inUse;
    auto h = KeymapHandler::create(board.device, data, std::move(gamepad), options);
    h->onCommitted = [this](const std::string& text) {
      if (!text.empty()) failures.push_back(text);
    };
    return h;
  }
  template <class T>
  T run(client::Future<T> f) {
    EXPECT_TRUE(f.isReady());
    return f.get();
  }
  void run(client::Future<void> f) {
    EXPECT_TRUE(f.isReady());
    f.get();
  }
  keys::KeyRef entry(KeyCode code) { return keys::tableRef(keys::keyEntry(code)); }

  DefaultBoard board;
  std::vector<keymap::BindingInUse> inUse;
  std::shared_ptr<keymap::KeymapData> data;
  std::vector<std::string> failures;
};

TEST_F(HandlerTest, RemapWritesEachDifferingKeyThenSavesOnce) {
  const int64_t q = indexOf(KeyCode::q), w = indexOf(KeyCode::w), e = indexOf(KeyCode::e);
  ASSERT_GE(q, 0);
  for (auto i : {q, w, e}) board.assign(i, 0, KeyCode::f1);
  auto h = handler();
  run(h->handlePresetRemap(KeyRemapPresets::qwerty, 0, board.keys));
  std::vector<int64_t> order = {q, w, e};
  std::sort(order.begin(), order.end());  // map order is key order
  EXPECT_EQ(board.device->log, (Log{"key " + std::to_string(order[0]), "key " + std::to_string(order[1]),
                                    "key " + std::to_string(order[2]), "save"}));
  EXPECT_EQ(board.assignment(q, 0), keys::encodeAssignment(keys::keyEntry(KeyCode::q)));
  EXPECT_EQ(board.key(q).name(), keys::keyEntry(KeyCode::q).name());
  EXPECT_FALSE(board.key(q).hovered);

  // Nothing differs now: nothing is written, not even save-all.
  board.device->log.clear();
  run(h->handlePresetRemap(KeyRemapPresets::qwerty, 0, board.keys));
  EXPECT_TRUE(board.device->log.empty());
}

TEST_F(HandlerTest, PresetsDoNothingOutsideTheMainAndFnLayers) {
  board.assign(3, 0, KeyCode::f1);
  auto h = handler();
  for (int64_t layer : {255, 2, -1}) {
    EXPECT_TRUE(run(h->handlePresetHover(KeyRemapPresets::qwerty, layer, board.keys)).empty()) << layer;
    run(h->handlePresetRemap(KeyRemapPresets::dvorak, layer, board.keys));
  }
  EXPECT_TRUE(board.device->log.empty());
  // Without a model code there is no preset map.
  board.device->code = std::nullopt;
  EXPECT_TRUE(run(h->handlePresetHover(KeyRemapPresets::dvorak, 0, board.keys)).empty());
  run(h->handlePresetRemap(KeyRemapPresets::dvorak, 0, board.keys));
  EXPECT_TRUE(board.device->log.empty());
}

TEST_F(HandlerTest, PreviewLightsTheDifferingKeysAndIsTakenBack) {
  auto h = handler();
  const int64_t q = indexOf(KeyCode::q);
  const auto before = board.key(q).name();
  const auto records = run(h->handlePresetHover(KeyRemapPresets::dvorak, 0, board.keys));
  ASSERT_FALSE(records.empty());
  size_t lit = 0;
  for (const auto& entry : board.keys) lit += (*entry->value())->hovered ? 1u : 0u;
  EXPECT_EQ(lit, records.size());
  EXPECT_NE(board.key(q).name(), before);
  EXPECT_TRUE(board.device->log.empty());  // a preview writes nothing
  KeymapHandler::removePresetHover(records, board.keys);
  EXPECT_EQ(board.key(q).name(), before);
  EXPECT_FALSE(board.key(q).hovered);
  // The preset the keyboard has changes no key.
  EXPECT_TRUE(run(h->handlePresetHover(KeyRemapPresets::qwerty, 0, board.keys)).empty());
}

TEST_F(HandlerTest, DropWritesTheKeyThenSaves) {
  auto h = handler();
  int done = 0;
  run(h->handleKeyDrop(5, 1, entry(KeyCode::a), board.keys, [&] { ++done; }));
  EXPECT_EQ(board.device->log, (Log{"key 5", "save"}));
  EXPECT_EQ(board.assignment(5, 1), keys::encodeAssignment(keys::keyEntry(KeyCode::a)));
  EXPECT_EQ(board.key(5).name(), keys::keyEntry(KeyCode::a).name());
  EXPECT_EQ(done, 0);  // no advanced key was taken off
  // The written record is a copy: a later change in memory does not reach it.
  keys::keyLayout2DevKeyData(keys::keyEntry(KeyCode::b), *board.records[5]->keyData(1));
  EXPECT_EQ(*keys::readKeyData(*board.device->stored[5]->keyData(1)),
            keys::encodeAssignment(keys::keyEntry(KeyCode::a)));
}

TEST_F(HandlerTest, RefusedWriteShowsTheFailureSendsNoSaveAndShowsTheKeyboardsKey) {
  auto h = handler(KeymapOptions::sixty());
  const auto original = board.assignment(7, 0);
  const auto caption = keys::buildKeyName(board.records[7]->keyData(0).get()).name;
  board.device->refuse = {7};
  run(h->handleKeyDrop(7, 0, entry(KeyCode::f5), board.keys, {}));
  EXPECT_EQ(board.device->log, (Log{"key 7", "read 7"}));
  EXPECT_EQ(failures, (std::vector<std::string>{"refused key 7"}));
  EXPECT_EQ(board.assignment(7, 0), original);
  EXPECT_EQ(board.key(7).name(), caption);

  // A refused key ends a remap: no save-all, the keys after it untouched.
  board.device->log.clear();
  const int64_t q = indexOf(KeyCode::q), w = indexOf(KeyCode::w);
  board.assign(q, 0, KeyCode::f1);
  board.assign(w, 0, KeyCode::f1);
  board.device->refuse = {std::min(q, w)};
  run(h->handlePresetRemap(KeyRemapPresets::qwerty, 0, board.keys));
  EXPECT_EQ(board.device->log, (Log{"key " + std::to_string(std::min(q, w)), "read " + std::to_string(std::min(q, w))}));
  EXPECT_EQ(board.assignment(std::max(q, w), 0), keys::encodeAssignment(keys::keyEntry(KeyCode::f1)));
}

TEST_F(HandlerTest, DropTakesOffOnlyTheAdvancedKeyOfItsLayer) {
  using Kind = keys::AdvancedKeyUse::Kind;
  auto tap = std::make_shared<FakeBinding>();
  tap->mode_ = 3;
  tap->datas = {FakeKeyData::of(0, {0, 4, 0, 0}), FakeKeyData::of(0, {0, 7, 0, 0})};
  auto modTap = std::make_shared<FakeBinding>();
  modTap->mode_ = 2;
  inUse = {{4, {Kind::QuickTap, tap, 12, 0, 40}}, {9, {Kind::ModTap, modTap, 40, 1, -1}}};
  for (auto i : {12, 40}) {
    auto d = board.records[static_cast<size_t>(i)]->keyData(0);
    d->keyMode(31);
    d->keyVal(Bytes{4, 0, 0, 0});
  }
  auto h = handler();
  int done = 0;
  run(h->handleKeyDrop(40, 0, entry(KeyCode::a), board.keys, [&] { ++done; }));
  // The quick tap's other key gets its default back and is written first.
  EXPECT_EQ(board.device->log, (Log{"key 12", "key 40", "save"}));
  EXPECT_EQ(done, 1);
  const auto defaults = keys::KeyMapPresets::getPresetMap(0x2504, 29, KeyRemapPresets::qwerty);
  EXPECT_EQ(board.assignment(12, 0), keys::encodeAssignment(*defaults->at(12)));
  ASSERT_EQ(data->inUse.size(), 1u);
  EXPECT_EQ(data->inUse[0].slot, 9);  // the Fn layer's mod tap stays
  EXPECT_EQ(data->freeSlots.count(4), 1u);
}

// The keyboard refuses the quick tap's other key: the drop ends there, in one commit that
// saves nothing and tells the refusal; the dropped key is not written.
TEST_F(HandlerTest, ARefusedKeyOfTheAdvancedKeyTakenOffEndsTheDrop) {
  using Kind = keys::AdvancedKeyUse::Kind;
  auto tap = std::make_shared<FakeBinding>();
  tap->mode_ = 3;
  tap->datas = {FakeKeyData::of(0, {0, 4, 0, 0}), FakeKeyData::of(0, {0, 7, 0, 0})};
  inUse = {{4, {Kind::QuickTap, tap, 12, 0, 40}}};
  auto h = handler();
  board.device->refuse = {12};
  run(h->handleKeyDrop(40, 0, entry(KeyCode::a), board.keys, {}));
  EXPECT_EQ(board.device->log, (Log{"key 12", "read 12"}));
  EXPECT_EQ(failures, (std::vector<std::string>{"refused key 12"}));
}

// A preset over a key that holds an advanced key on the preset's layer takes the advanced key
// off as a dropped key does, for every kind: its slot is free again, a quick tap's other key
// gets its assignment back and is written before the key, then the key gets the preset's key;
// one save-all for the whole preset. Dvorak over V on the main layer, the Fn preset over a key
// with an Fn function on the Fn layer; an advanced key on the other layer stays.
TEST_F(HandlerTest, APresetOverAnAdvancedKeyTakesItOffFirst) {
  using Kind = keys::AdvancedKeyUse::Kind;
  const auto fnMap = keys::KeyMapPresets::getPresetMap(0x2504, 29, KeyRemapPresets::funcion);
  int64_t fnKey = -1;  // the first key with an Fn function
  for (const auto& [index, key] : *fnMap) {
    if (key != nullptr && key != &keys::keyEntry(KeyCode::empty)) {
      fnKey = index;
      break;
    }
  }
  const int64_t v = indexOf(KeyCode::v), space = indexOf(KeyCode::space);
  ASSERT_GE(fnKey, 0);
  ASSERT_GE(v, 0);
  ASSERT_GE(space, 0);
  struct Layer {
    int64_t layer;
    KeyRemapPresets preset;
    int64_t key;
  };
  constexpr int64_t kSlot = 6;
  for (const Layer l : {Layer{0, KeyRemapPresets::dvorak, v}, Layer{1, KeyRemapPresets::funcion, fnKey}}) {
    const auto map = keys::KeyMapPresets::getPresetMap(0x2504, 29, l.preset);
    const keys::KeyLayout* presetKey = map->at(l.key);
    for (const Kind kind : {Kind::DynamicKeystroke, Kind::ModTap, Kind::ToggleKey, Kind::UltraShot, Kind::QuickTap}) {
      SCOPED_TRACE(::testing::Message() << "layer " << l.layer << ", kind " << static_cast<int>(kind));
      board = DefaultBoard();
      if (l.layer == 1) {
        // The keyboard's Fn layer as the Fn preset gives it: only the bound key differs.
        for (const auto& [index, key] : *fnMap) {
          if (index >= 87 || !key) continue;
          keys::keyLayout2DevKeyData(*key, *board.records[static_cast<size_t>(index)]->keyData(1));
          board.device->stored[index] = detachedCopy(board.records[static_cast<size_t>(index)]);
        }
      }
      const bool quickTap = kind == Kind::QuickTap;
      auto binding = std::make_shared<FakeBinding>();
      binding->mode_ = static_cast<uint8_t>(static_cast<int>(kind) + 1);
      binding->datas = {FakeKeyData::of(0, {0, 4, 0, 0}), FakeKeyData::of(0, {0, 7, 0, 0})};
      const int64_t low = quickTap ? std::min(l.key, space) : l.key;
      const int64_t high = quickTap ? std::max(l.key, space) : -1;
      for (const int64_t k : {l.key, quickTap ? space : l.key}) {
        auto d = board.records[static_cast<size_t>(k)]->keyData(static_cast<uint32_t>(l.layer));
        d->keyMode(31);
        d->keyVal(Bytes{kSlot, 0, 0, 0});
        board.device->stored[k] = detachedCopy(board.records[static_cast<size_t>(k)]);
      }
      // A mod tap on the key's other layer, which the preset leaves alone.
      auto other = std::make_shared<FakeBinding>();
      other->mode_ = 2;
      inUse = {{kSlot, {kind, binding, low, l.layer, high}}, {9, {Kind::ModTap, other, l.key, 1 - l.layer, -1}}};
      std::set<int64_t> changes;
      for (const auto& c : keys::presetChanges(*map, l.layer, board.records)) changes.insert(c.index);
      // Both ways for the other key: Dvorak writes space on the main layer, the Fn preset has
      // nothing for it.
      if (quickTap) EXPECT_EQ(changes.contains(space), l.layer == 0);
      auto h = handler();
      int done = 0;
      run(h->handlePresetRemap(l.preset, l.layer, board.keys, [&] { ++done; }));

      const Log& log = board.device->log;
      const auto at = [&](int64_t key) { return std::find(log.begin(), log.end(), "key " + std::to_string(key)); };
      ASSERT_NE(at(l.key), log.end());
      for (const int64_t k : {l.key, quickTap ? space : l.key}) {
        EXPECT_EQ(std::count(log.begin(), log.end(), "key " + std::to_string(k)), 1) << "key " << k << " written once";
      }
      // The other key gets its assignment back before the key is written, unless the preset
      // writes a key of its own there later (Dvorak's space on the main layer).
      if (quickTap && !changes.contains(space)) EXPECT_LT(at(space), at(l.key)) << "the other key first";
      if (quickTap && changes.contains(space)) {
        EXPECT_EQ(board.assignment(space, l.layer), keys::encodeAssignment(*map->at(space)));
      }
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), "save");
      EXPECT_EQ(std::count(log.begin(), log.end(), std::string("save")), 1);
      EXPECT_TRUE(failures.empty());
      EXPECT_EQ(done, 1) << "the page redraws the keys once";
      // The key holds the preset's key, in memory, on the keyboard and on the drawn key.
      EXPECT_EQ(board.assignment(l.key, l.layer), keys::encodeAssignment(*presetKey));
      EXPECT_EQ(*keys::readKeyData(*board.device->stored[l.key]->keyData(static_cast<uint32_t>(l.layer))),
                keys::encodeAssignment(*presetKey));
      EXPECT_EQ(board.key(l.key).name(), presetKey->name());
      if (quickTap) EXPECT_NE(board.assignment(space, l.layer).mode, 31) << "the other key is free";
      // The slot is free; the other layer's mod tap stays.
      EXPECT_EQ(data->freeSlots.count(kSlot), 1u);
      ASSERT_EQ(data->inUse.size(), 1u);
      EXPECT_EQ(data->inUse[0].slot, 9);
    }
  }
}

TEST_F(HandlerTest, GamepadBindingsMoveAndAreRemoved) {
  auto cfg = std::make_shared<WritableGamepad>();
  cfg->table[5] = 20;
  cfg->table[7] = 30;
  cfg->table[8] = 30;
  const auto& xbox = keys::keyTable(keys::KeyTable::XboxGamepad);
  keys::KeyRef input3;
  for (const auto& row : xbox) {
    if (row.key->code == 3) input3 = keys::tableRef(*row.key);
  }
  ASSERT_TRUE(input3);
  ASSERT_EQ(input3->mode, keys::kGamepadTargetMode);

  auto h = handler(KeymapOptions::tkl(), cfg);
  // Not on the key layers, and no keyboard key on the gamepad layer.
  run(h->handleKeyDrop(20, 0, input3, board.keys, {}));
  run(h->handleKeyDrop(20, 255, entry(KeyCode::a), board.keys, {}));
  EXPECT_TRUE(board.device->log.empty());

  int done = 0;
  run(h->handleKeyDrop(20, 255, input3, board.keys, [&] { ++done; }));
  EXPECT_EQ(board.device->log, (Log{"gamepad", "save"}));
  EXPECT_EQ(done, 1);
  auto* written = static_cast<WritableGamepad*>(board.device->written.get());
  EXPECT_EQ(written->table[5], 255);
  EXPECT_EQ(written->table[3], 20);
  // The TKL handler keeps the copy it wrote; the configuration it was given is never edited.
  EXPECT_NE(h->gamepadCfg(), board.device->written);
  EXPECT_EQ(static_cast<WritableGamepad&>(*h->gamepadCfg()).table, written->table);
  EXPECT_EQ(cfg->table[5], 20);
  EXPECT_TRUE(h->isKeyBoundToGamepad(20));

  board.device->log.clear();
  run(h->removeGamepadKeyBinding(30));  // bound to two inputs: both freed, one write
  EXPECT_EQ(board.device->log, (Log{"gamepad", "save"}));
  EXPECT_EQ(static_cast<WritableGamepad&>(*h->gamepadCfg()).table[7], 255);
  EXPECT_EQ(static_cast<WritableGamepad&>(*h->gamepadCfg()).table[8], 255);
  board.device->log.clear();
  run(h->removeGamepadKeyBinding(31));
  EXPECT_TRUE(board.device->log.empty());

  // The 60% handler takes the record the keyboard echoed.
  auto sixty = handler(KeymapOptions::sixty(), h->gamepadCfg());
  run(sixty->handleKeyDrop(21, 255, input3, board.keys, {}));
  EXPECT_EQ(sixty->gamepadCfg(), board.device->written);
  EXPECT_FALSE(sixty->isKeyBoundToGamepad(20));
}

// A refused gamepad write sends no save-all, is told, and leaves either handler with the
// configuration the keyboard holds: the key stays bound where it was.
TEST_F(HandlerTest, ARefusedGamepadWriteKeepsTheBindingTheKeyboardHolds) {
  keys::KeyRef input3;
  for (const auto& row : keys::keyTable(keys::KeyTable::XboxGamepad)) {
    if (row.key->code == 3) input3 = keys::tableRef(*row.key);
  }
  ASSERT_TRUE(input3);
  for (auto options : {KeymapOptions::tkl(), KeymapOptions::sixty()}) {
    SCOPED_TRACE(options.adoptEchoedGamepadCfg ? "sixty" : "tkl");
    auto cfg = std::make_shared<WritableGamepad>();
    cfg->table[5] = 20;
    const auto before = cfg->table;
    auto h = handler(options, cfg);
    board.device->echoGamepad = false;
    board.device->log.clear();
    failures.clear();
    run(h->handleKeyDrop(21, 255, input3, board.keys, {}));
    run(h->removeGamepadKeyBinding(20));
    EXPECT_EQ(board.device->log, (Log{"gamepad", "gamepad"})) << "no save-all after a refusal";
    EXPECT_EQ(failures, (std::vector<std::string>{"refused gamepad", "refused gamepad"}));
    EXPECT_EQ(static_cast<WritableGamepad&>(*h->gamepadCfg()).table, before);
    EXPECT_TRUE(h->isKeyBoundToGamepad(20));
    EXPECT_FALSE(h->isKeyBoundToGamepad(21));
  }
}

TEST_F(HandlerTest, GamepadDropReadsAMissingConfiguration) {
  auto h = handler(KeymapOptions::tkl(), nullptr);
  keys::KeyRef input0 = keys::tableRef(*keys::keyTable(keys::KeyTable::XboxGamepad).front().key);
  EXPECT_FALSE(h->isKeyBoundToGamepad(0));
  run(h->handleKeyDrop(2, 255, input0, board.keys, {}));
  EXPECT_EQ(board.device->log, (Log{"read gamepad"}));  // none: nothing written
  board.device->log.clear();
  board.device->gamepad = std::make_shared<WritableGamepad>();
  run(h->handleKeyDrop(2, 255, input0, board.keys, {}));
  EXPECT_EQ(board.device->log, (Log{"read gamepad", "gamepad", "save"}));
}

TEST_F(HandlerTest, CommitWritesTheChangedKey) {
  auto h = handler();
  auto d = board.records[9]->keyData(0);
  d->keyMode(4);
  EXPECT_TRUE(run(h->commitKey(9, board.keys, 0)));
  EXPECT_EQ(board.device->log, (Log{"key 9", "save"}));
  board.device->refuse = {9};
  board.device->log.clear();
  d->keyMode(6);
  EXPECT_FALSE(run(h->commitKey(9, board.keys, 0)));
  EXPECT_EQ(board.device->log, (Log{"key 9", "read 9"}));
  EXPECT_EQ(board.assignment(9, 0).mode, 4);  // what the keyboard holds
}

}  // namespace
}  // namespace quillon::testing
