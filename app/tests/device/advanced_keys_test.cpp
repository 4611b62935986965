// The advanced-key models over binding records made from bytes: what each kind writes into
// the record, and what it leaves.
#include <gtest/gtest.h>

#include <vector>

#include "device/advanced_keys.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace model;
using client::AdvancedKeyBinding;
using client::KeyData;
using client::RwBytes;

std::shared_ptr<AdvancedKeyBinding> binding(Bytes bytes) {
  auto rw = RwBytes::create(bytes);
  return AdvancedKeyBinding::create(*rw);
}

// A binding whose every byte holds its own offset + 1.
Bytes filled() {
  Bytes b(48);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i + 1);
  return b;
}

// A key data (a view into a binding of its own).
std::shared_ptr<KeyData> keyData(uint8_t mode, Bytes value) {
  auto holder = binding(Bytes(48, 0));
  auto k = holder->keyData(0);
  k->keyMode(mode);
  k->keyVal(value);
  return k;
}

Bytes slot(const Bytes& record, size_t i) {
  return Bytes(record.begin() + static_cast<std::ptrdiff_t>(4 + 8 * i),
               record.begin() + static_cast<std::ptrdiff_t>(12 + 8 * i));
}

// Slot `i` of `record` with another mode and value: clearing and copying leave the three
// reserved bytes after the mode as they were.
Bytes slotWith(const Bytes& record, size_t i, uint8_t mode, uint8_t value) {
  Bytes s = slot(record, i);
  s[0] = mode;
  s[4] = value;
  s[5] = s[6] = s[7] = 0;
  return s;
}

TEST(AdvancedKeyModels, EachKindRewritesOnlyItsOwnParts) {
  const Bytes before = filled();
  const Bytes key = slotWith(before, 0, 0x31, 0x2C);
  const Bytes key1 = slotWith(before, 1, 0x31, 0x2C);
  auto cleared = [&](size_t i) { return slotWith(before, i, 0, 0); };
  struct Case {
    const char* name;
    std::function<void(std::shared_ptr<AdvancedKeyBinding>)> make;
    uint8_t mode;
    std::vector<Bytes> key_slots;  // the four key-data slots afterwards
    Bytes options;             // function options 0 and 1 afterwards
  };
  auto source = keyData(0x31, {0x2C, 0, 0, 0});
  const Case cases[] = {
      {"ultra shot", [&](auto b) { UltraShot made(*source, b, 1, 0, 7); }, 5,
       {key, slot(before, 1), slot(before, 2), slot(before, 3)}, {2, 38}},
      {"toggle key", [&](auto b) { ToggleKey made(b, 1, 0, 7, *source); }, 4,
       {key, slot(before, 1), slot(before, 2), slot(before, 3)}, {23, 38}},
      {"mod tap", [&](auto b) { ModTap made(b, 1, *source, 0, 7); }, 2,
       {cleared(0), key1, slot(before, 2), slot(before, 3)}, {23, 38}},
      {"quick tap", [&](auto b) { QuickTap made(b, 1, 9, 0, 5); }, 3,
       {cleared(0), cleared(1), cleared(2), cleared(3)}, {3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = binding(before);
    c.make(b);
    const auto after = b->bytes()->intoVec();
    EXPECT_EQ(after[0], c.mode);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(slot(after, i), c.key_slots[i]) << "slot " << i;
    EXPECT_EQ(after[36], c.options[0]);
    EXPECT_EQ(after[37], c.options[1]);
    EXPECT_EQ(Bytes(after.begin() + 38, after.end()), Bytes(before.begin() + 38, before.end()))
        << "options 2 onward stay";
  }
  auto b = binding(before);
  QuickTap tap(b, 1, 9, 0, 5);
  EXPECT_EQ(b->bindKey(), std::optional<uint8_t>(5 ^ 9));
  EXPECT_EQ(tap.socdMode(), 3);
  tap.setBottomBehavior(2);
  EXPECT_EQ(tap.bottomBehavior(), 2);
}

TEST(AdvancedKeyModels, DynamicKeystrokeDepthsBehavioursAndActions) {
  auto b = binding(filled());
  auto action = keyData(0x31, {0x04, 0, 0, 0});
  const double travel = dksTravel(std::nullopt);
  EXPECT_DOUBLE_EQ(travel, 4.0);
  DynamicKeystroke dks(b, 2, {0, 0, 0, 0}, {action}, 1, 0.325 * travel, 0.6 * travel, travel, 11);
  const auto after = b->bytes()->intoVec();
  EXPECT_EQ(after[0], 1);
  EXPECT_EQ(after[36], 26) << "1.3 mm in 0.05 mm steps";
  EXPECT_EQ(after[37], 48);
  EXPECT_EQ(slot(after, 0), slotWith(filled(), 0, 0x31, 0x04));
  EXPECT_EQ(slot(after, 1), slotWith(filled(), 1, 0, 0)) << "the other actions are cleared";
  dks.setDeepth0(1.2);
  EXPECT_EQ(b->funcOpt(0), std::optional<uint8_t>(24));
  EXPECT_DOUBLE_EQ(dks.deepth0(), 24 * 0.05);
  auto list = dks.behaviorInfo();
  list.set(3, 0x1F);
  EXPECT_EQ(b->funcOpt(5), std::optional<uint8_t>(0x1F));
  EXPECT_EQ(list[3], 0x1F);
  EXPECT_THROW(list.setLength(5), std::logic_error);
  EXPECT_EQ(dks.keys().size(), 4u);

  // Options that the record does not hold read as 0.
  auto short_binding = binding(Bytes(20, 0));
  EXPECT_EQ(DksBehaviorInfoList(short_binding)[3], 0);
  auto bare = binding(Bytes(4, 0));
  EXPECT_THROW(ToggleKey made(bare, 0, 0, 0, *action), std::runtime_error) << "no key data";
}

}  // namespace
}  // namespace quillon::testing
