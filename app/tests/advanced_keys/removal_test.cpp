// A binding taken off its keys from either page leaves the same key records: the advanced-key
// page's delete, and the key-map page's drop of a key on a bound key (which takes the binding
// off before the dropped key is written). Each kind on each layer, on both simulated
// keyboards, with the keyboard's default key map and without one (a model code no map
// knows, so that every key gets back what the binding saved of it).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "advanced_keys/restore.h"
#include "device/device.h"
#include "logic/advanced_keys/page_logic.h"
#include "logic/keymap/keymap_device.h"
#include "logic/keymap/keymap_page_logic.h"
#include "logic/keys/key_data.h"
#include "logic/keys/key_map_presets.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using advanced_keys::AdvancedKeyPageLogic;
using advanced_keys::Kind;
using Records = std::map<int64_t, Bytes>;

uint16_t modelCodeOf(size_t keyboard) { return keyboard == kTklKeyboard ? kTklModelCode : kSixtyModelCode; }
uint16_t pidOf(size_t keyboard) { return keyboard == kTklKeyboard ? kTklPid : kSixtyPid; }

std::shared_ptr<model::VeyraDevice> openModel(size_t keyboard) {
  return model::VeyraDevice::create(client::VeyraDevice(idOf(keyboard)));
}

model::Freshness readsOf(size_t keyboard) {
  return keyboard == kTklKeyboard ? model::Freshness::asLoaded : model::Freshness::fromKeyboard;
}

std::shared_ptr<AdvancedKeyPageLogic> openAdvancedPage(size_t keyboard) {
  return AdvancedKeyPageLogic::create(openModel(keyboard), readsOf(keyboard), [](const std::string&) {});
}

std::shared_ptr<keymap::KeymapPageLogic> openKeymapPage(size_t keyboard) {
  auto model = openModel(keyboard);
  keymap::KeymapPageOptions options;
  if (keyboard == kTklKeyboard) options.handler = keymap::KeymapOptions::tkl();
  auto device = std::make_shared<keymap::ModelKeymapDevice>(model, nullptr);
  return keymap::KeymapPageLogic::create(model, device, options, nullptr, readsOf(keyboard));
}

// Every key record a page holds in memory, by key index.
Records recordsOf(const std::vector<std::shared_ptr<client::KeyInfo>>& records) {
  Records out;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i]) out[static_cast<int64_t>(i)] = records[i]->bytes()->intoVec();
  }
  return out;
}

// Every key record the keyboard holds.
Records keyboardRecords(size_t keyboard) {
  Records out;
  for (int i = 0; i < 120; ++i) {
    if (auto r = SimLibrary::get().record(keyboard, 0x10, static_cast<uint8_t>(i))) out[i] = *r;
  }
  return out;
}

std::string hex(const Bytes& bytes, size_t from, size_t count) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
    if (i > from) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

// The keys whose records differ, with their key data (main layer | Fn layer) on both sides;
// empty when the records are the same.
std::string differences(const Records& got, const Records& expected) {
  std::string out;
  for (const auto& [index, bytes] : expected) {
    const auto it = got.find(index);
    if (it == got.end()) {
      out += "\n  key " + std::to_string(index) + " missing";
    } else if (it->second != bytes) {
      out += "\n  key " + std::to_string(index) + ": " + hex(it->second, 16, 8) + " | " +
             hex(it->second, 24, 8) + "  expected " + hex(bytes, 16, 8) + " | " + hex(bytes, 24, 8);
      if (Bytes(it->second.begin(), it->second.begin() + 16) != Bytes(bytes.begin(), bytes.begin() + 16)) {
        out += " (and its description)";
      }
    }
  }
  for (const auto& [index, bytes] : got) {
    if (expected.count(index) == 0) out += "\n  key " + std::to_string(index) + " not expected";
  }
  return out;
}

// Valid keys with a plain assignment on both layers whose index has a function on the
// default Fn layer, so that the main layer's default and the Fn layer's are different keys.
std::vector<int64_t> keysWithAnFnFunction(const AdvancedKeyPageLogic& page, size_t keyboard, size_t count) {
  const auto map = keys::KeyMapPresets::getPresetMap(pidOf(keyboard), modelCodeOf(keyboard),
                                                     keys::KeyRemapPresets::qwerty);
  const auto fn = keys::KeyMapPresets::qwerty2Function(*map, pidOf(keyboard), modelCodeOf(keyboard));
  std::vector<int64_t> out;
  for (size_t i = 1; i < page.keyInfos().size() && out.size() < count; ++i) {
    const auto& record = page.keyInfos()[i];
    if (record->valid().value_or(0) == 0) continue;
    if (record->keyData(0)->keyMode() != 0 || record->keyData(1)->keyMode() == 31) continue;
    const auto f = fn.find(static_cast<int64_t>(i));
    if (f == fn.end() || f->second == &keys::keyEntry(keys::KeyCode::empty)) continue;
    out.push_back(static_cast<int64_t>(i));
  }
  return out;
}

// Gives the keyboard its model code back.
struct ModelCodeGuard {
  size_t keyboard;
  ~ModelCodeGuard() { SimLibrary::get().setModelCode(keyboard, modelCodeOf(keyboard)); }
};

class BindingRemoval : public ::testing::TestWithParam<size_t> {};

TEST_P(BindingRemoval, EitherPageGivesBackTheSameKeys) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  const auto dropped = keys::tableRef(keys::keyEntry(keys::KeyCode::f12));
  struct Case {
    int menuMode;  // 0 DKS, 1 MT, 2 QT, 3 TK, 4 US
    int64_t layer;
    bool defaultMap;
  };
  std::vector<Case> cases;
  for (bool defaultMap : {true, false}) {
    for (int64_t layer : {0, 1}) {
      for (int mode = 0; mode <= 4; ++mode) cases.push_back({mode, layer, defaultMap});
    }
  }
  for (const auto& c : cases) {
    const auto kind = *advanced_keys::kindOfMenuMode(c.menuMode);
    SCOPED_TRACE("kind " + std::to_string(c.menuMode) + " on layer " + std::to_string(c.layer) +
                 (c.defaultMap ? ", default map" : ", no default map"));
    Restore restore(kb);
    ModelCodeGuard code{kb};
    if (!c.defaultMap) {
      ASSERT_TRUE(sim.setModelCode(kb, 99));
    }

    // The binding, made on the advanced-key page as a user makes it.
    auto maker = openAdvancedPage(kb);
    awaitValue(maker->load());
    ASSERT_TRUE(maker->loaded());
    const auto count = static_cast<size_t>(advanced_keys::pickLimit(kind));
    const auto picked = keysWithAnFnFunction(*maker, kb, count);
    ASSERT_EQ(picked.size(), count);
    if (c.layer == 1) {
      ASSERT_TRUE(maker->setLayer(1));
    }
    ASSERT_TRUE(maker->chooseKind(c.menuMode));
    maker->setPicked(picked);
    const size_t saves = sim.saves(kb);
    const auto made = maker->next();
    ASSERT_TRUE(made);
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
    const int64_t target = made->keyIndex;
    const Records bound = keyboardRecords(kb);
    Bytes slot = *sim.record(kb, 0x1D, static_cast<uint8_t>(made->index));

    // Deleted on the advanced-key page.
    auto advanced = openAdvancedPage(kb);
    awaitValue(advanced->load());
    ASSERT_EQ(advanced->bindings().size(), 1u);
    ASSERT_TRUE(awaitValue(advanced->removeFromList(advanced->bindings()[0])));
    const Records advancedMemory = recordsOf(advanced->keyInfos());
    const Records advancedKeyboard = keyboardRecords(kb);
    ASSERT_NE(advancedKeyboard, bound);

    // The same binding again, taken off by a drop on its key on the key-map page.
    for (const auto& [index, bytes] : bound) sim.putRecord(kb, 0x10, static_cast<uint8_t>(index), bytes);
    sim.putRecord(kb, 0x1D, static_cast<uint8_t>(made->index), slot);
    auto keymapPage = openKeymapPage(kb);
    awaitValue(keymapPage->load());
    ASSERT_TRUE(keymapPage->hasKeys());
    ASSERT_EQ(keymapPage->data()->inUse.size(), 1u);
    keymapPage->setLayer(c.layer);
    Records keymapMemory;
    auto handler = keymapPage->handler();
    awaitValue(handler->handleKeyDrop(target, c.layer, dropped, keymapPage->keys(),
                                      [&] { keymapMemory = recordsOf(handler->data()->records); }));
    ASSERT_FALSE(keymapMemory.empty()) << "the binding was not taken off";

    // The keys as the removal left them, before the dropped key is written over its key.
    EXPECT_EQ(differences(keymapMemory, advancedMemory), "") << "in memory";
    // On the keyboard: the same, but the dropped key on the target's layer.
    Records expected = advancedKeyboard;
    const auto encoded = keys::encodeAssignment(*dropped);
    auto& targetBytes = expected[target];
    const size_t at = 16 + 8 * static_cast<size_t>(c.layer);
    targetBytes[at] = encoded.mode;
    std::copy(encoded.value.begin(), encoded.value.end(), targetBytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const Records keymapKeyboard = keyboardRecords(kb);
    EXPECT_EQ(differences(keymapKeyboard, expected), "") << "on the keyboard";
    keymapPage->dispose();
  }
}

INSTANTIATE_TEST_SUITE_P(BothKeyboards, BindingRemoval, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const auto& param) { return param.param == kTklKeyboard ? "Tkl" : "Sixty"; });

}  // namespace
}  // namespace quillon::testing
