// The key conversions and the drawn-key steps over the library's record handles: each key
// record of the simulated keyboards becomes a drawn key, and an assignment written through a
// layer's view lands in the key record's own bytes and decodes back.
#include <gtest/gtest.h>

#include "device/app_context.h"
#include "logic/keys/key_data.h"
#include "logic/keys/key_map_presets.h"
#include "logic/keys/keyboard_utility.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using keys::KeyCode;
using keys::keyEntry;

// Key records are read from the simulated keyboards, run through the layout builder, the caption
// code and the presets, and the results are compared with what the records' own accessors answer.
// The fixture resets the process-wide AppContext before and after each test, because captions
// depend on its state. Tests that write do so on a deepClone() of what they read. Throughout, a
// drawn key and its record are matched by their index in the list.
class KeyRecords : public ::testing::Test {
 protected:
  void SetUp() override { model::AppContext::instance().reset(); }
  void TearDown() override { model::AppContext::instance().reset(); }
};

TEST_F(KeyRecords, EveryKeyRecordBecomesADrawnKey) {
  for (DeviceId id : {tklId(), sixtyId()}) {
    const auto records = awaitValue(client::VeyraDevice(id).getKeyInfos());
    ASSERT_FALSE(records.empty());
    const auto layouts = keys::KeyLayoutsBuilder::fromKeyInfos(records);
    ASSERT_TRUE(layouts.has_value());
    // This must be an ASSERT: the loop below uses one index for both lists.
    ASSERT_EQ(layouts->size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      // The code of a drawn key is its record's index, not a value read from the record.
      EXPECT_EQ(layouts->at(i)->code, static_cast<int64_t>(i));
      EXPECT_EQ(layouts->at(i)->position.x, static_cast<double>(*records[i]->keySiteX()));
      EXPECT_EQ(layouts->at(i)->size.y, static_cast<double>(*records[i]->keyHeight()));
      // valid() answers an optional, and an empty optional differs from 0. A record without the
      // field therefore counts as valid; only a held 0 makes the key invalid.
      EXPECT_EQ(layouts->at(i)->valid, records[i]->valid() != uint8_t{0});
    }
  }
}

TEST_F(KeyRecords, AssignmentsGoThroughTheLayerViews) {
  const auto records = awaitValue(client::VeyraDevice(sixtyId()).getKeyInfos());
  ASSERT_GT(records.size(), 3u);
  auto key = records[3]->deepClone();
  auto fn = key->keyData(1);
  ASSERT_NE(fn, nullptr);
  ASSERT_TRUE(keys::keyLayout2DevKeyData(*keys::findInTable(keys::KeyTable::Special, 0x40CC), *fn));
  // The layer is fetched again instead of reusing fn, which shows that the write reached the key
  // record and not just the view that was written through.
  EXPECT_EQ(key->keyData(1)->keyMode(), std::optional<uint8_t>(0));
  EXPECT_EQ(key->keyData(1)->keyVal(), std::optional<Bytes>(Bytes{0, 0, 0, 1}));
  // Pointers are compared, so decoding has to find the table's own entry and not merely an equal
  // one.
  EXPECT_EQ(keys::devKeyData2KeyLayout(*key->keyData(1)).get(),
            keys::findInTable(keys::KeyTable::Special, 0x40CC));

  // The main layer gets a different key from the Fn layer, so the captions below show which layer
  // was read: "PF 2" for layer 0, "Combo" for layer 1.
  ASSERT_TRUE(keys::keyLayout2DevKeyData(keyEntry(KeyCode::pf2), *key->keyData(0)));
  const std::vector<std::shared_ptr<client::KeyInfo>> one = {key};
  auto layouts = keys::KeyLayoutsBuilder::fromKeyInfos(one);
  ASSERT_TRUE(layouts.has_value());
  const auto drawn = keys::KeyLayoutsBuilder::toDrawnKeys(*layouts);
  const keys::KeyboardUtility utility(keys::KeyboardUtilityModel::sixtyPercent());
  // The same drawn keys are relabelled by each call, so every expectation must directly follow the
  // call it belongs to.
  utility.setKeyNames(0, one, drawn);
  EXPECT_EQ((*drawn[0]->value())->name(), "PF 2");
  utility.setKeyNames(1, one, drawn);
  EXPECT_EQ((*drawn[0]->value())->name(), "Combo");
  // No gamepad configuration is passed here, and the key is expected to lose its caption instead
  // of keeping "Combo".
  utility.setKeyNames(keys::kGamepadLayer, one, drawn);
  EXPECT_EQ((*drawn[0]->value())->name(), "");
}

TEST_F(KeyRecords, GamepadConfigurationLabelsTheKeys) {
  const auto records = awaitValue(client::VeyraDevice(tklId()).getKeyInfos());
  auto cfg = awaitValue(client::VeyraDevice(tklId()).getGamepadCfg());
  ASSERT_NE(cfg, nullptr);
  cfg = cfg->deepClone();
  cfg->type(uint8_t{2});
  // The first 24 targets are unbound before one is set, so bindings already in the configuration
  // cannot label other keys.
  for (uint64_t i = 0; i < 24; ++i) cfg->map(i, uint8_t{255});
  // The index is the gamepad target and the value is the key: target 1 goes to key 4, so drawn key
  // 4 is expected to show the icon of entry 1 in the Xbox table.
  cfg->map(1, uint8_t{4});
  auto layouts = keys::KeyLayoutsBuilder::fromKeyInfos(records);
  ASSERT_TRUE(layouts.has_value());
  const auto drawn = keys::KeyLayoutsBuilder::toDrawnKeys(*layouts);
  const keys::KeyboardUtility utility(
      keys::KeyboardUtilityModel::tkl(keys::KeyboardKeyStyle::fromTheme(), {}));
  ::testing::internal::CaptureStdout();
  utility.setKeylayoutInfos({}, {}, keys::KeyboardKeyStyle::fromTheme(), keys::kGamepadLayer,
                            records, drawn, {.gamepadCfg = cfg});
  ::testing::internal::GetCapturedStdout();
  const auto& xbox = keys::keyTable(keys::KeyTable::XboxGamepad);
  EXPECT_EQ((*drawn[4]->value())->icon, xbox[1].key->icon);
  EXPECT_NE((*drawn[4]->value())->style, nullptr);
  // Key 5 has no target bound to it, which shows that the style goes to bound keys only.
  EXPECT_EQ((*drawn[5]->value())->style, nullptr);
}

// A keyboard at factory state holds its model's defaults: the "Default" preset on the main
// layer and the Fn-layer preset on the Fn layer find nothing to change, and the keys where
// the board has none hold the empty key.
TEST_F(KeyRecords, AtFactoryStateTheDefaultPresetsChangeNothing) {
  for (DeviceId id : {tklId(), sixtyId()}) {
    const client::VeyraDevice device(id);
    SCOPED_TRACE(device.pid());
    const auto info = awaitValue(device.getDeviceInfo());
    ASSERT_NE(info, nullptr);
    const int64_t pid = device.pid();
    const int64_t code = info->modelCode().value_or(0);
    const auto records = awaitValue(device.getKeyInfos());
    ASSERT_FALSE(records.empty());
    const auto main = keys::KeyMapPresets::getPresetMap(pid, code, keys::KeyRemapPresets::qwerty);
    const auto fn = keys::KeyMapPresets::getPresetMap(pid, code, keys::KeyRemapPresets::funcion);
    // An empty map would also find nothing to change, so without this check the comparisons below
    // could pass without testing anything.
    ASSERT_FALSE(main->empty()) << "a model the default maps cover";
    EXPECT_EQ(main->size(), records.size() - (pid == 0x2404 ? 1 : 0))
        << "the map names every record but the 60% board's 62";
    // Reducing the changes to index and name lets a failed comparison against the empty list print
    // which keys differ, where a bare count would not.
    const auto named = [](const std::vector<keys::PresetChange>& changes) {
      std::vector<std::pair<int64_t, std::string>> out;
      for (const auto& c : changes) out.emplace_back(c.index, c.key->name());
      return out;
    };
    EXPECT_EQ(named(keys::presetChanges(*main, keys::kMainLayer, records)),
              (std::vector<std::pair<int64_t, std::string>>{}));
    EXPECT_EQ(named(keys::presetChanges(*fn, keys::kFnLayer, records)),
              (std::vector<std::pair<int64_t, std::string>>{}));
    // The Fn key keeps the Fn layer on the main layer.
    const auto fnKey = std::find_if(main->begin(), main->end(), [](const auto& entry) {
      // The map holds pointers to the key table's own entries, so comparing addresses is enough to
      // find the Fn key.
      return entry.second == &keys::keyEntry(KeyCode::fn2);
    });
    ASSERT_NE(fnKey, main->end());
    // The map's key is the record index. The record read from the keyboard must decode to the same
    // Fn entry on layer 0, the main layer.
    EXPECT_EQ(keys::devKeyData2KeyLayout(*records[static_cast<size_t>(fnKey->first)]->keyData(0)).get(),
              &keys::keyEntry(KeyCode::fn2));
  }
}

}  // namespace
}  // namespace quillon::testing
