// The simulated keyboard's kept state: what a kept state holds comes back whole after any
// change, in the active profile, in the others, in the records of no profile and in the areas.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "testing/sim_hid/sim_hid_bus.h"
#include "testing/sim_keyboard/sim_keyboard.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSystemInfo = 0x02;
constexpr uint8_t kKeyInfo = 0x10;    // a record of a profile
constexpr uint8_t kEffect = 0x26;     // a record of a profile
constexpr uint8_t kScriptName = 0x19; // a text record of no profile
constexpr uint8_t kScripts = 0x1A;    // an area

struct Keyboard {
  std::shared_ptr<sim::SimHidBus> bus = sim::SimHidBus::create();
  size_t number = bus->plug(sim::SimKeyboard::config(sim::Model::Tkl));
  sim::SimKeyboard keyboard{bus->interface(number, 0), sim::Model::Tkl};
};

// The active profile set through the system information, as the keyboard's own write does.
void activate(sim::SimKeyboard& k, uint8_t profile) {
  Bytes info = k.get(kSystemInfo, 0).value_or(Bytes(8, 0));
  if (info.size() < 6) info.resize(6, 0);
  info[5] = static_cast<uint8_t>((info[5] & 0xF0) | profile);
  k.put(kSystemInfo, 0, info);
}

TEST(SimKeyboardState, EveryChangeIsUndone) {
  Keyboard s;
  auto& k = s.keyboard;
  const auto key0 = k.get(kKeyInfo, 0);
  const auto effect = k.get_in_profile(2, kEffect, 0);
  const auto name = k.get(kScriptName, 0);
  ASSERT_TRUE(key0 && effect && name);
  const uint8_t active = k.active_profile();
  const uint8_t other = active == 3 ? 1 : 3;
  const auto kept = k.state();

  k.put(kKeyInfo, 0, Bytes{9, 9, 9});
  k.put(kKeyInfo, 200, Bytes{1});  // a record the keyboard did not have
  k.put_in_profile(2, kEffect, 0, Bytes(20, 7));
  k.erase(kScriptName, 0);
  k.put_area(kScripts, 3, Bytes(16, 5));
  activate(k, other);
  ASSERT_EQ(k.active_profile(), other);

  k.restore(kept);
  EXPECT_EQ(k.active_profile(), active);
  EXPECT_EQ(k.get(kKeyInfo, 0), key0);
  EXPECT_FALSE(k.get(kKeyInfo, 200));
  EXPECT_EQ(k.get_in_profile(2, kEffect, 0), effect);
  EXPECT_EQ(k.get(kScriptName, 0), name);
  EXPECT_TRUE(k.is_text_command(kScriptName));
  EXPECT_FALSE(k.area(kScripts, 3));
}

TEST(SimKeyboardState, AKeptStateStaysAsKept) {
  Keyboard s;
  auto& k = s.keyboard;
  k.put(kKeyInfo, 0, Bytes{1, 2, 3});
  const auto kept = k.state();
  k.put(kKeyInfo, 0, Bytes{4});
  k.restore(kept);
  k.put(kKeyInfo, 0, Bytes{5});
  k.restore(kept);  // the same state twice: the first restore did not use it up
  EXPECT_EQ(k.get(kKeyInfo, 0), (Bytes{1, 2, 3}));
}

// A gap in the key records: the records named are invalid in every profile, their analog
// records and the other keys stay; a later call without them puts their factory records back,
// and a kept state keeps which keys were made invalid.
TEST(SimKeyboardState, InvalidKeysLeaveAGapInEveryProfile) {
  Keyboard s;
  auto& k = s.keyboard;
  constexpr uint8_t kAnalog = 0x1C;
  const auto factory5 = k.get(kKeyInfo, 5);
  const auto factory6 = k.get(kKeyInfo, 6);
  const auto analog5 = k.get(kAnalog, 5);
  ASSERT_TRUE(factory5 && factory6 && analog5);
  ASSERT_EQ((*factory5)[0], 1);

  ASSERT_TRUE(k.set_invalid_keys({5}));
  for (uint8_t profile = 0; profile < sim::SimKeyboard::kProfiles; ++profile) {
    EXPECT_EQ(k.get_in_profile(profile, kKeyInfo, 5), Bytes(48, 0)) << int{profile};
    EXPECT_EQ(k.get_in_profile(profile, kKeyInfo, 6), factory6) << int{profile};
  }
  EXPECT_EQ(k.get(kAnalog, 5), analog5);
  const auto kept = k.state();

  // A key past the last record: refused, nothing changed.
  EXPECT_FALSE(k.set_invalid_keys({6, 87}));
  EXPECT_EQ(k.get(kKeyInfo, 6), factory6);
  EXPECT_EQ(k.invalid_keys(), (std::set<uint8_t>{5}));

  ASSERT_TRUE(k.set_invalid_keys({}));
  for (uint8_t profile = 0; profile < sim::SimKeyboard::kProfiles; ++profile) {
    EXPECT_EQ(k.get_in_profile(profile, kKeyInfo, 5), factory5) << int{profile};
  }
  k.restore(kept);
  EXPECT_EQ(k.get(kKeyInfo, 5), Bytes(48, 0));
  EXPECT_EQ(k.invalid_keys(), (std::set<uint8_t>{5}));
}

}  // namespace
}  // namespace quillon::test
