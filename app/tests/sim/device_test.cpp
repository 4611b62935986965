// The device handle on the simulated keyboards: every read against the keyboard's default
// store, on both models where they differ, and the writes, read back from the keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace client;

// What the two models hold by default.
struct ModelCase {
  const char* name;
  size_t keyboard;
  uint16_t pid;
  const char* product;
  size_t keys;
  size_t bar_leds;  // LEDs of the ambient light bar
  uint16_t model_code;
};

const ModelCase kModels[] = {
    {"tkl", kTklKeyboard, kTklPid, "Sim TKL HE", 87, 16, kTklModelCode},
    {"sixty", kSixtyKeyboard, kSixtyPid, "Sim 60 HE", 68, 0, kSixtyModelCode},
};

// The commands that the keyboard lists as supported, in its order.
const Bytes kApiList = {0x00, 0x01, 0x02, 0x03, 0x0D, 0x10, 0x11, 0x14,
                        0x16, 0x17, 0x19, 0x1C, 0x1D, 0x26, 0x28};

// Runs `check` for each model with the handle of its keyboard. (A loop, not a parameterised
// suite: those run after every plain test, and the writes below change the TKL's store.)
void forEachModel(const std::function<void(const ModelCase&, const VeyraDevice&)>& check) {
  for (const auto& m : kModels) {
    SCOPED_TRACE(m.name);
    check(m, VeyraDevice(m.pid == kTklPid ? tklId() : sixtyId()));
  }
}

TEST(Models, IdentityOfTheKeyboard) {
  forEachModel([](const ModelCase& m, const VeyraDevice& d) {
    EXPECT_EQ(d.pid(), m.pid);
    EXPECT_TRUE(d.hasReportId(0x21));
    EXPECT_TRUE(d.hasReportId(0x22));
    EXPECT_FALSE(d.hasReportId(0x02));
    EXPECT_TRUE(d.isHispeed()) << "it declares report id 0x22";
    EXPECT_EQ(d.getProductName(), std::optional<std::string>(m.product));
    EXPECT_TRUE(awaitValue(d.isActiveMode()));

    auto info = awaitValue(d.getDeviceInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->modelCode(), std::optional<uint16_t>(m.model_code));
    EXPECT_EQ(info->ver(), std::optional<uint16_t>(0x0883)) << "firmware 1.2.3";
    EXPECT_EQ(info->keyFn(), std::optional<uint8_t>(0));
    EXPECT_EQ(info->apiList(), std::optional<Bytes>(kApiList));

    // The name travels as UTF-16LE with its terminator: 2 bytes per character and 2 more.
    const auto name = awaitValue(d.getDeviceName());
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->first, m.product);
    EXPECT_EQ(name->second, 2 * std::string(m.product).size() + 2);
  });
}

// A few keys of each model's layout, in 0.01 mm (the key unit is 19.05 mm): index, centre,
// width, then the main layer's and the Fn layer's mode and value (layers 2 and 3 repeat the
// main layer).
struct KeyCase {
  size_t index;
  uint16_t x, y, width;
  uint8_t mode;
  Bytes main;
  uint8_t fnMode;
  Bytes fn;
};

const Bytes kNone = {0, 0, 0, 0};

TEST(Models, KeyInfosHoldTheLayoutOfEachModel) {
  const std::vector<KeyCase> tkl = {
      {0, 952, 952, 1905, 0, {0, 0x29, 0, 0}, 0, kNone},                     // Esc
      {1, 4762, 952, 1905, 0, {0, 0x3A, 0, 0}, 3, {2, 0, 0, 0}},             // F1, Fn: BRT-
      {29, 26670, 3333, 3810, 0, {0, 0x2A, 0, 0}, 63, {21, 0, 0, 0}},        // Backspace
      {63, 2143, 9048, 4286, 0, {0x02, 0, 0, 0}, 0, kNone},                  // Left Shift
      {79, 13096, 10953, 11906, 0, {0, 0x2C, 0, 0}, 0, kNone},               // Space
      {81, 22621, 10953, 2381, 128, {1, 0, 0, 0}, 129, kNone},               // Fn: main layer
      {86, 33813, 10953, 1905, 0, {0, 0x4F, 0, 0}, 63, {19, 0, 0, 0}},       // Right
  };
  // The 60% board in the keyboard's own order: Esc, Tab, Q, W, E, Caps Lock, ...
  const std::vector<KeyCase> sixty = {
      {0, 952, 952, 1905, 0, {0, 0x29, 0, 0}, 0, {0, 0x35, 0, 0}},           // Esc, Fn: `
      {1, 1428, 2857, 2858, 0, {0, 0x2B, 0, 0}, 63, {252, 0, 0, 0}},         // Tab, Fn: SOCD
      {2, 3810, 2857, 1905, 0, {0, 0x14, 0, 0}, 63, {240, 0, 0, 0}},         // Q, Fn: PF 1
      {13, 13096, 8572, 11906, 0, {0, 0x2C, 0, 0}, 0, kNone},                // Space
      {32, 2857, 952, 1905, 0, {0, 0x1E, 0, 0}, 0, {0, 0x3A, 0, 0}},         // 1, Fn: F1
      {50, 23812, 952, 1905, 0, {0, 0x2E, 0, 0}, 0, {0, 0x45, 0, 0}},        // =, Fn: F12
      {59, 27384, 8572, 2381, 0, {0x10, 0, 0, 0}, 0, {0, 0x4F, 0, 0}},       // Right Ctrl
      {63, 26670, 952, 3810, 0, {0, 0x2A, 0, 0}, 63, {21, 0, 0, 0}},         // Backspace
      {64, 26431, 4762, 4286, 0, {0, 0x28, 0, 0}, 63, {17, 0, 0, 0}},        // Enter
      {65, 27146, 2857, 2858, 0, {0, 0x31, 0, 0}, 63, {20, 0, 0, 0}},        // Backslash
      {66, 22621, 8572, 2381, 128, {1, 0, 0, 0}, 0, kNone},                  // Fn
      {67, 25955, 6667, 5239, 0, {0x20, 0, 0, 0}, 63, {16, 0, 0, 0}},        // Right Shift
  };
  // Where a 60% ANSI board has no key.
  const std::vector<size_t> sixtyInvalid = {11, 16, 18, 21, 42, 46, 62};
  forEachModel([&](const ModelCase& m, const VeyraDevice& d) {
    const auto keys = awaitValue(d.getKeyInfos());
    ASSERT_EQ(keys.size(), m.keys);
    for (const KeyCase& c : m.keyboard == kTklKeyboard ? tkl : sixty) {
      SCOPED_TRACE(c.index);
      auto& key = *keys[c.index];
      EXPECT_EQ(key.valid(), std::optional<uint8_t>(1));
      EXPECT_EQ(key.keyClass(), std::optional<uint8_t>(0));
      EXPECT_EQ(key.keySiteX(), std::optional<uint16_t>(c.x));
      EXPECT_EQ(key.keySiteY(), std::optional<uint16_t>(c.y));
      EXPECT_EQ(key.keyWidth(), std::optional<uint16_t>(c.width));
      EXPECT_EQ(key.keyHeight(), std::optional<uint16_t>(1905));
      EXPECT_EQ(key.filletAngle(), std::optional<uint16_t>(0));
      const auto layers = key.keyFn();
      ASSERT_TRUE(layers.has_value());
      ASSERT_EQ(layers->size(), 4u);
      for (size_t layer = 0; layer < 4; ++layer) {
        EXPECT_EQ(layers->at(layer)->keyMode(), std::optional<uint8_t>(layer == 1 ? c.fnMode : c.mode));
        EXPECT_EQ(layers->at(layer)->keyVal(), std::optional<Bytes>(layer == 1 ? c.fn : c.main));
      }
      EXPECT_EQ(key.keyData(3)->keyVal(), layers->at(3)->keyVal());
      EXPECT_EQ(key.bytes()->intoVec().size(), 48u);
    }
    size_t invalid = 0;
    for (const auto& key : keys) invalid += key->valid() == std::optional<uint8_t>(0) ? 1 : 0;
    if (m.keyboard == kSixtyKeyboard) {
      EXPECT_EQ(invalid, sixtyInvalid.size());
      for (const size_t i : sixtyInvalid) {
        EXPECT_EQ(keys[i]->valid(), std::optional<uint8_t>(0)) << i;
        EXPECT_EQ(keys[i]->keyData(0)->keyVal(), std::optional<Bytes>(kNone)) << i;
      }
    } else {
      EXPECT_EQ(invalid, 0u);
    }
    // No two valid keys of a row overlap (beyond the rounding of their centres), and every
    // assignment is on one key only.
    std::vector<Bytes> values;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i]->valid() == std::optional<uint8_t>(0)) continue;
      // Twice the left and right edges, so that they stay whole numbers.
      const auto edges = [&](size_t n) {
        const int centre = *keys[n]->keySiteX(), width = *keys[n]->keyWidth();
        return std::pair{2 * centre - width, 2 * centre + width};
      };
      for (size_t j = i + 1; j < keys.size(); ++j) {
        if (keys[j]->valid() == std::optional<uint8_t>(0)) continue;
        if (*keys[i]->keySiteY() != *keys[j]->keySiteY()) continue;
        const auto [l1, r1] = edges(i);
        const auto [l2, r2] = edges(j);
        EXPECT_TRUE(r1 <= l2 + 2 || r2 <= l1 + 2) << "keys " << i << " and " << j << " overlap";
      }
      Bytes assignment = *keys[i]->keyData(0)->keyVal();
      assignment.push_back(*keys[i]->keyData(0)->keyMode());
      values.push_back(assignment);
    }
    std::sort(values.begin(), values.end());
    const auto twice = std::adjacent_find(values.begin(), values.end());
    EXPECT_EQ(twice, values.end()) << "a value on two keys: " << ::testing::PrintToString(*twice);
  });
}

TEST(Models, AnalogSettingsOfEveryKey) {
  forEachModel([](const ModelCase& m, const VeyraDevice& d) {
    const auto all = awaitValue(d.getAnalogKeyInfos2());
    ASSERT_EQ(all.size(), m.keys);
    // A factory key: the first switch of the table (3.9 mm), calibrated, rapid trigger off,
    // the actuation point above the rapid-trigger range, all within the travel.
    auto one = awaitValue(d.getAnalogKeyInfo2(5));
    ASSERT_NE(one, nullptr);
    const Bytes bytes = one->bytes()->intoVec();
    ASSERT_EQ(bytes.size(), 104u);
    EXPECT_EQ(all[5]->bytes()->intoVec(), bytes);
    EXPECT_EQ(all[0]->bytes()->intoVec(), bytes) << "every key alike";
    EXPECT_EQ(one->switchType(), std::optional<uint8_t>(0));
    EXPECT_EQ(one->stroke(), std::optional<uint8_t>(78));
    EXPECT_EQ(one->rtMode(), std::optional<uint8_t>(0));
    EXPECT_EQ(one->maxValue(), std::optional<uint16_t>(3300));
    EXPECT_EQ(one->triggerLevel(), std::optional<uint16_t>(1200));
    EXPECT_EQ(one->releaseLevel(), std::optional<uint16_t>(1000));
    EXPECT_EQ(one->rapidTriggerTop(), std::optional<uint16_t>(1210));
    EXPECT_EQ(one->rapidTriggerArea(), std::optional<uint16_t>(3800));
    EXPECT_EQ(one->rapidTriggerLevel(), std::optional<uint16_t>(200));
    EXPECT_EQ(one->rapidReleaseLevel(), std::optional<uint16_t>(200));
    EXPECT_EQ(awaitValue(d.getAnalogKeyInfo2(static_cast<uint8_t>(m.keys))), nullptr)
        << "a key past the last one is refused";
  });
}

TEST(Models, HallTravelAndLedStatus) {
  forEachModel([](const ModelCase& m, const VeyraDevice& d) {
    auto steps = awaitValue(d.getHall50Um());
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->intoVec(), Bytes(m.keys, 0)) << "every key at rest, one byte per key";
    auto micrometres = awaitValue(d.getHallInfoUm());
    ASSERT_NE(micrometres, nullptr);
    EXPECT_EQ(micrometres->intoVec(), Bytes(2 * m.keys, 0));
    EXPECT_EQ(micrometres->bytes()->intoVec(), Bytes(2 * m.keys, 0));

    const size_t leds = m.keys + m.bar_leds;
    EXPECT_EQ(awaitValue(d.getLedIndexCount()), leds);
    // At index i: the colours of LED i and every later one; key LEDs white, the bar a ramp of red.
    const auto last_key = static_cast<uint8_t>(m.keys - 1);
    auto status = awaitValue(d.getLedStatus(last_key));
    ASSERT_NE(status, nullptr);
    const Bytes colours = status->intoVec();
    ASSERT_EQ(colours.size(), 4 * (leds - last_key));
    EXPECT_EQ(Bytes(colours.begin(), colours.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0}));
    if (m.bar_leds > 0) {
      EXPECT_EQ(Bytes(colours.end() - 4, colours.end()), (Bytes{16 * 15, 0, 0, 0}));
    }
  });
}

TEST(Models, LightingRecords) {
  forEachModel([](const ModelCase& m, const VeyraDevice& d) {
    const auto zones = awaitValue(d.getAmbientLeds());
    ASSERT_EQ(zones.size(), m.bar_leds > 0 ? 4u : 0u) << "only the TKL has a light bar";
    // Background solid, profile and status on, key depth off, typing speed on.
    struct Zone {
      uint8_t mode, sub_mode;
      uint32_t color, color1;
    };
    const Zone expected[] = {{3, 0, 0xFF8000, 0}, {8, 0, 0, 0}, {255, 0, 0, 0xFF0000}, {7, 1, 0, 0x00FF00}};
    for (size_t i = 0; i < zones.size(); ++i) {
      SCOPED_TRACE(i);
      auto& zone = *zones[i];
      EXPECT_EQ(zone.brightness(), std::optional<uint8_t>(100));
      EXPECT_EQ(zone.speed(), std::optional<uint8_t>(2));
      EXPECT_EQ(zone.ledCount(), std::optional<uint8_t>(16));
      EXPECT_EQ(zone.mode(), std::optional<uint8_t>(expected[i].mode));
      EXPECT_EQ(zone.subMode(), std::optional<uint8_t>(expected[i].sub_mode));
      EXPECT_EQ(zone.color(), std::optional<uint32_t>(expected[i].color));
      EXPECT_EQ(zone.color1(), std::optional<uint32_t>(expected[i].color1));
      // ledMap is only ever written; a write of the map it holds answers it unchanged.
      std::vector<bool> map(128, false);
      std::fill(map.begin(), map.begin() + 16, true);
      EXPECT_EQ(zone.ledMap(map), std::optional<std::vector<bool>>(map));
    }

    const auto infos = awaitValue(d.getLedInfos());
    ASSERT_EQ(infos.size(), 4u);
    for (const auto& info : infos) {
      // An 8-byte description holds no lighting entry (they start at byte 16).
      EXPECT_EQ(info->ledFn(), std::optional<std::vector<std::shared_ptr<LedData>>>(
                                   std::vector<std::shared_ptr<LedData>>{}));
    }

    // The effect record is whole, 48 bytes: red 3, green 4, blue 2, switch, mode and sub-mode
    // 0xFF, speed and brightness 0, then the profiles' and indicators' colour words.
    auto effect = awaitValue(d.getLedEffect());
    ASSERT_NE(effect, nullptr);
    const Bytes bytes = effect->bytes()->intoVec();
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{3, 4, 2, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(effect->color(), std::optional<uint32_t>(0xFF030402));
    EXPECT_EQ(effect->sw(), std::optional<uint8_t>(0xFF));
    EXPECT_EQ(effect->mode(), std::optional<uint8_t>(0xFF));
    EXPECT_EQ(effect->speed(), std::optional<uint8_t>(0));
    EXPECT_EQ(effect->profileColor(0), std::optional<uint32_t>(0xFF0000FF));
    EXPECT_EQ(effect->profileColor(2), std::optional<uint32_t>(0xFFFF0000));
    EXPECT_EQ(effect->numlockColor(), std::optional<uint32_t>(0xFF00FFFF));
    EXPECT_EQ(effect->capslockColor(), std::optional<uint32_t>(0xFFFF00FF));
    EXPECT_EQ(effect->scrolllockColor(), std::optional<uint32_t>(0xFFFFFF00));
    EXPECT_EQ(effect->socdColor(), std::optional<uint32_t>(0xFF8000FF));
  });
}

TEST(Models, SystemRecords) {
  forEachModel([](const ModelCase&, const VeyraDevice& d) {
    auto system = awaitValue(d.getSystemInfo());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->cfgRange(), 4) << "byte 5 is 0x40: four profiles, the first active";
    EXPECT_EQ(system->cfgSelection(), std::optional<uint8_t>(0));
    // The 8-byte record ends before the ids and the time.
    EXPECT_EQ(system->vid(), std::nullopt);
    EXPECT_EQ(system->pid(), std::nullopt);
    EXPECT_EQ(system->sysTimeS(), std::nullopt);

    auto options = awaitValue(d.getOptionalBytes());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->displayWidth(), std::optional<uint16_t>(1920));
    EXPECT_EQ(options->displayHeight(), std::optional<uint16_t>(1080));
    EXPECT_EQ(options->usbSpeed(), std::optional<uint8_t>(0)) << "1000 reports a second";
    // The ranges the application reads: each the largest value the keyboard takes.
    EXPECT_EQ(options->hkMultisampling(), std::optional<uint8_t>(2));
    EXPECT_EQ(options->hkMultisamplingSelectRange(), std::optional<uint8_t>(8));
    EXPECT_EQ(options->ledDimmingTime(), std::optional<uint8_t>(5));
    EXPECT_EQ(options->ledDimmingTimeRange(), std::optional<uint8_t>(60));
    EXPECT_EQ(options->ledTurnOffTime(), std::optional<uint8_t>(10));
    EXPECT_EQ(options->ledTurnOffTimeRange(), std::optional<uint8_t>(60)) << "the last byte";

    auto radio = awaitValue(d.getRfConfig());
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->rfAddr(), std::optional<uint32_t>(0x12345678));
    EXPECT_EQ(radio->rfMode(), std::optional<uint8_t>(1));
    EXPECT_EQ(radio->rfCh(), std::optional<uint8_t>(40));
    EXPECT_EQ(radio->rfGap(), std::optional<uint8_t>(5));
    EXPECT_EQ(radio->rfTimeOut(), std::optional<uint8_t>(30));
    EXPECT_EQ(radio->rfSleepTime(), std::optional<uint8_t>(10));
    EXPECT_EQ(radio->rfLedTime(), std::optional<uint8_t>(5));

    auto gamepad = awaitValue(d.getGamepadCfg());
    ASSERT_NE(gamepad, nullptr);
    EXPECT_EQ(gamepad->type(), std::optional<uint8_t>(0));
    EXPECT_EQ(gamepad->option(), std::optional<uint8_t>(0));
    const std::vector<std::pair<uint8_t, uint8_t>> curve = {{0, 0},   {10, 32},  {20, 64},  {30, 96},
                                                            {40, 128}, {50, 160}, {60, 192}, {80, 255}};
    EXPECT_EQ(gamepad->points(), std::optional(curve)) << "a straight response curve over the whole travel";
    EXPECT_EQ(gamepad->maps(), std::optional<Bytes>(Bytes(36, 0)));
    EXPECT_EQ(gamepad->intoVec().size(), 56u);
  });
}

TEST(Models, TextRecords) {
  forEachModel([](const ModelCase&, const VeyraDevice& d) {
    const auto strings = awaitValue(d.getStrings());
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0]->str(), std::optional<std::string>("Hello"));
    const auto passwords = awaitValue(d.getPasswords());
    ASSERT_EQ(passwords.size(), 1u);
    EXPECT_EQ(passwords[0]->str(), std::nullopt) << "the stored password is empty";
    const auto names = awaitValue(d.getScriptNames());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0]->str(), std::optional<std::string>("Macro 1"));
  });
}

TEST(Models, ScriptSlot) {
  forEachModel([](const ModelCase&, const VeyraDevice& d) {
    EXPECT_EQ(awaitValue(d.getScriptAddressLen(0)), 4096u) << "one page";
    const auto script = awaitValue(d.getScript(0));
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->first, 4096u);
    ASSERT_NE(script->second, nullptr);
    const Bytes bytes = script->second->intoVec();
    ASSERT_EQ(bytes.size(), 4096u);
    // A slot no macro was saved into yet: zero bytes, a script without steps.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }));
  });
}

TEST(Models, ListsTheKeyboardDoesNotHoldAreEmpty) {
  forEachModel([](const ModelCase&, const VeyraDevice& d) {
    EXPECT_TRUE(awaitValue(d.getAdvancedKeys()).empty());
    EXPECT_TRUE(awaitValue(d.getTouchSensitivitys()).empty());
    EXPECT_TRUE(awaitValue(d.getColorTables()).empty());
  });
}

// The 60% sends no broadcast in this program. Its Fn layer is the one thing set: a
// device-information read (above) takes it from the record's Fn byte.
TEST(SixtyStatus, AKeyboardThatSentNoBroadcastHasTheStartingStatus) {
  const VeyraDevice d(sixtyId());
  auto info = awaitValue(d.getDeviceInfo());
  ASSERT_NE(info, nullptr);
  auto status = d.getStatus();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->levels(), std::vector<uint16_t>(1600, 0));
  EXPECT_EQ(status->levelsIndex(), 0u);
  EXPECT_EQ(status->levelsZeros(), 0);
  EXPECT_TRUE(status->levelsRefreshed());
  EXPECT_EQ(status->cpuUsage(), 0);
  EXPECT_EQ(status->fnLayer(), info->keyFn());
  EXPECT_EQ(status->hallKeyReload(), 0);
  EXPECT_TRUE(status->keyStatus().empty());
  EXPECT_EQ(status->led(), std::nullopt);
  EXPECT_EQ(status->profile(), std::nullopt);
}

// Records that the default store lacks, put into the TKL's store by the test.
TEST(TklStore, PutRecordsReachTheirReads) {
  auto& sim = SimLibrary::get();
  const VeyraDevice d(tklId());
  // Two colour tables of two and three colours (count, reserved byte, red-green-blue).
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x12, 0, {2, 0, 1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x12, 1, {3, 0, 9, 9, 9, 8, 8, 8, 7, 7, 7}));
  // Two touch sensors.
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x13, 0, {1, 0, 2, 0, 3, 0, 4, 0}));
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x13, 1, {5, 0, 6, 0, 7, 0, 8, 0}));

  const auto tables = awaitValue(d.getColorTables());
  ASSERT_EQ(tables.size(), 2u);
  const auto first = tables[0]->data();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), 2u);
  const auto second = tables[1]->data();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->size(), 3u);
  EXPECT_EQ(awaitValue(d.getTouchSensitivitys()).size(), 2u);
}

// --- writes, each read back from the keyboard

TEST(TklWrites, ARecordWrittenThroughItsCopyIsReadBack) {
  const VeyraDevice d(tklId());

  auto effect = awaitValue(d.getLedEffect());
  ASSERT_NE(effect, nullptr);
  auto changed = effect->deepClone();
  changed->mode(uint8_t{5});
  changed->speed(uint8_t{3});
  auto echoed = awaitValue(d.setLedEffect(*changed));
  ASSERT_NE(echoed, nullptr);
  EXPECT_NE(echoed.get(), changed.get());
  EXPECT_EQ(echoed->mode(), std::optional<uint8_t>(5));
  EXPECT_EQ(changed->mode(), std::optional<uint8_t>(5)) << "passed by reference, still usable";
  EXPECT_EQ(effect->mode(), std::optional<uint8_t>(0xFF)) << "the copy was written, not this";
  EXPECT_TRUE(awaitValue(d.saveAll()));
  auto again = awaitValue(d.getLedEffect());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->mode(), std::optional<uint8_t>(5));
  EXPECT_EQ(again->speed(), std::optional<uint8_t>(3));
  EXPECT_EQ(again->bytes()->intoVec(), echoed->bytes()->intoVec());
}

// Every colour of the lighting pages is kept by the keyboard and read back, on both models.
TEST(Writes, LightingColoursAreKeptAndReadBack) {
  forEachModel([](const ModelCase&, const VeyraDevice& d) {
    auto effect = awaitValue(d.getLedEffect());
    ASSERT_NE(effect, nullptr);
    const Bytes before = effect->bytes()->intoVec();
    auto changed = effect->deepClone();
    ASSERT_EQ(changed->color(uint32_t{0x123456}), std::optional<uint32_t>(0x123456));
    ASSERT_TRUE(changed->profileColor(1, uint32_t{0xFF102030}));
    ASSERT_TRUE(changed->socdColor(uint32_t{0xFF405060}));
    ASSERT_TRUE(changed->capslockColor(uint32_t{0x00708090}));
    ASSERT_TRUE(changed->numlockColor(uint32_t{0xFFA0B0C0}));
    ASSERT_TRUE(changed->scrolllockColor(uint32_t{0xFFD0E0F0}));
    ASSERT_NE(awaitValue(d.setLedEffect(*changed)), nullptr);
    auto again = awaitValue(d.getLedEffect());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->color(), std::optional<uint32_t>(0xFF123456));
    EXPECT_EQ(again->profileColor(1), std::optional<uint32_t>(0xFF102030));
    EXPECT_EQ(again->socdColor(), std::optional<uint32_t>(0xFF405060));
    EXPECT_EQ(again->capslockColor(), std::optional<uint32_t>(0x00708090)) << "alpha kept";
    EXPECT_EQ(again->numlockColor(), std::optional<uint32_t>(0xFFA0B0C0));
    EXPECT_EQ(again->scrolllockColor(), std::optional<uint32_t>(0xFFD0E0F0));
    // Back as it was for the other tests.
    ASSERT_NE(awaitValue(d.setLedEffect(*effect)), nullptr);
    EXPECT_EQ(awaitValue(d.getLedEffect())->bytes()->intoVec(), before);
  });
}

TEST(TklWrites, EveryWriteOperation) {
  const VeyraDevice d(tklId());

  auto keys = awaitValue(d.getKeyInfos());
  ASSERT_GT(keys.size(), 3u);
  auto key = keys[3]->deepClone();
  key->keySiteX(uint16_t{4321});
  auto key_echo = awaitValue(d.setKeyInfo(3, *key));
  ASSERT_NE(key_echo, nullptr);
  EXPECT_EQ(key_echo->keySiteX(), std::optional<uint16_t>(4321));
  EXPECT_EQ(awaitValue(d.getKeyInfos()).at(3)->keySiteX(), std::optional<uint16_t>(4321));

  auto analog = awaitValue(d.getAnalogKeyInfo2(2));
  ASSERT_NE(analog, nullptr);
  analog->triggerLevel(uint16_t{1500});
  analog->rtMode(uint8_t{1});
  auto analog_echo = awaitValue(d.setAnalogKeyInfo2(2, *analog));
  ASSERT_NE(analog_echo, nullptr);
  auto analog_again = awaitValue(d.getAnalogKeyInfo2(2));
  ASSERT_NE(analog_again, nullptr);
  EXPECT_EQ(analog_again->triggerLevel(), std::optional<uint16_t>(1500));
  EXPECT_EQ(analog_again->rtMode(), std::optional<uint8_t>(1));

  // An advanced key made from bytes (mode 2, bound key 7) lands in slot 0 of a keyboard that
  // held none.
  Bytes binding(48, 0);
  binding[0] = 2;
  binding[1] = 7;
  auto advanced = AdvancedKeyBinding::create(*RwBytes::create(binding));
  ASSERT_NE(advanced, nullptr);
  auto advanced_echo = awaitValue(d.setAdvancedKey(0, *advanced));
  ASSERT_NE(advanced_echo, nullptr);
  const auto stored_keys = awaitValue(d.getAdvancedKeys());
  ASSERT_EQ(stored_keys.size(), 1u);
  EXPECT_EQ(stored_keys[0]->mode(), std::optional<uint8_t>(2));
  EXPECT_EQ(stored_keys[0]->bindKey(), std::optional<uint8_t>(7));

  auto zones = awaitValue(d.getAmbientLeds());
  ASSERT_EQ(zones.size(), 4u);
  auto zone = zones[0]->deepClone();
  zone->brightness(uint8_t{50});
  zone->color1(uint32_t{0x102030});
  ASSERT_NE(awaitValue(d.setAmbientLed(0, *zone)), nullptr);
  auto zone_again = awaitValue(d.getAmbientLeds());
  ASSERT_EQ(zone_again.size(), 4u);
  EXPECT_EQ(zone_again[0]->brightness(), std::optional<uint8_t>(50));
  EXPECT_EQ(zone_again[0]->color1(), std::optional<uint32_t>(0x102030));

  auto gamepad = awaitValue(d.getGamepadCfg());
  ASSERT_NE(gamepad, nullptr);
  gamepad->type(uint8_t{1});
  gamepad->map(3, uint8_t{7});
  ASSERT_NE(awaitValue(d.setGamepadCfg(*gamepad)), nullptr);
  auto gamepad_again = awaitValue(d.getGamepadCfg());
  ASSERT_NE(gamepad_again, nullptr);
  EXPECT_EQ(gamepad_again->type(), std::optional<uint8_t>(1));
  EXPECT_EQ(gamepad_again->map(3), std::optional<uint8_t>(7));

  auto system = awaitValue(d.getSystemInfo());
  ASSERT_NE(system, nullptr);
  auto profile = system->deepClone();
  EXPECT_EQ(profile->cfgSelection(uint8_t{2}), std::optional<uint8_t>(2));
  ASSERT_NE(awaitValue(d.setSystemInfo(*profile)), nullptr);
  auto system_again = awaitValue(d.getSystemInfo());
  ASSERT_NE(system_again, nullptr);
  EXPECT_EQ(system_again->cfgSelection(), std::optional<uint8_t>(2));
  EXPECT_EQ(system_again->cfgRange(), 4) << "the profile count is kept";

  auto options = awaitValue(d.getOptionalBytes());
  ASSERT_NE(options, nullptr);
  options->usbSpeed(uint8_t{2});
  options->displayWidthNegative(uint16_t{1280});
  ASSERT_NE(awaitValue(d.setOptionalBytes(*options)), nullptr);
  auto options_again = awaitValue(d.getOptionalBytes());
  ASSERT_NE(options_again, nullptr);
  EXPECT_EQ(options_again->usbSpeed(), std::optional<uint8_t>(2));
  EXPECT_EQ(options_again->displayWidthNegative(), std::optional<uint16_t>(1280));

  // A script name goes by value: the handle that was passed is disposed.
  auto names = awaitValue(d.getScriptNames());
  ASSERT_EQ(names.size(), 1u);
  auto name = names[0]->deepClone();
  ASSERT_EQ(name->str(std::string("Renamed")), std::optional<std::string>("Renamed"));
  auto name_echo = awaitValue(d.setScriptName(0, *name));
  EXPECT_TRUE(name->opaque().isDisposed());
  EXPECT_THROW(name->str(), DisposedHandleError);
  ASSERT_NE(name_echo, nullptr);
  EXPECT_EQ(name_echo->str(), std::optional<std::string>("Renamed"));
  EXPECT_EQ(awaitValue(d.getScriptNames()).at(0)->str(), std::optional<std::string>("Renamed"));

  EXPECT_TRUE(awaitValue(d.saveAll()));
}

}  // namespace
}  // namespace quillon::testing
