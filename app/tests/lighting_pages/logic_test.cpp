// The lighting page's decisions over the simulated keyboards, without a window:
// the sub-mode memory seeded from the keyboard's record, the white effect
// colour that writes nothing, a colour commit used once, and device values out
// of range shown as none.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "device/device.h"
#include "logic/lighting/page_logic.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

namespace lt = ::quillon::lighting;
using lt::TargetId;

// The keyboard's effect record with some bytes replaced, put back when the test
// ends.
class EffectRecord {
 public:
  explicit EffectRecord(size_t keyboard)
      : _keyboard(keyboard), _kept(SimLibrary::get().record(keyboard, 0x26, 0)) {}
  ~EffectRecord() {
    auto& sim = SimLibrary::get();
    sim.clearFaults(_keyboard);
    if (_kept) sim.putRecord(_keyboard, 0x26, 0, *_kept);
    for (uint8_t i = 0; i < 4; ++i) {
      if (_ambient[i]) sim.putRecord(_keyboard, 0x2A, i, *_ambient[i]);
    }
  }
  // Colour (red, green, blue), mode and sub-mode.
  void put(uint32_t rgb, uint8_t mode, uint8_t subMode) {
    Bytes b = _kept.value_or(Bytes(48, 0));
    b[0] = static_cast<uint8_t>(rgb >> 16);
    b[1] = static_cast<uint8_t>(rgb >> 8);
    b[2] = static_cast<uint8_t>(rgb);
    b[4] = mode;
    b[5] = subMode;
    SimLibrary::get().putRecord(_keyboard, 0x26, 0, b);
  }
  void putBytes(const Bytes& b) { SimLibrary::get().putRecord(_keyboard, 0x26, 0, b); }
  void keepAmbient() {
    for (uint8_t i = 0; i < 4; ++i) _ambient[i] = SimLibrary::get().record(_keyboard, 0x2A, i);
  }

 private:
  size_t _keyboard;
  std::optional<Bytes> _kept;
  std::optional<Bytes> _ambient[4];
};

std::shared_ptr<lt::LightingPageLogic> openLogic(size_t kb) {
  auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
  auto logic = std::make_shared<lt::LightingPageLogic>(
      m, kb == kTklKeyboard ? lt::PageOptions::tkl() : lt::PageOptions::sixty());
  awaitValue(logic->load());
  return logic;
}

size_t effectWritesSince(size_t kb, size_t from) {
  size_t n = 0;
  for (const auto& w : writesSince(kb, from)) n += w.first == 0x26 ? 1u : 0u;
  return n;
}

class LightingLogic : public ::testing::TestWithParam<size_t> {};

TEST_P(LightingLogic, TheKeyboardsSubModeSeedsTheMemoryAndOpeningWritesNothing) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  EffectRecord record(kb);
  auto& memory = lt::SubModeMemory::shared();
  memory.clear();
  ASSERT_TRUE(memory.choose(2, 3).has_value()) << "a stale entry of an earlier page";
  record.put(0x102030, 2, 7);
  const size_t from = sim.requestCount(kb);
  auto logic = openLogic(kb);
  ASSERT_TRUE(logic->loaded());
  EXPECT_EQ(logic->groupTile(2), (lt::GroupTile{true, 7}));
  EXPECT_EQ(writesSince(kb, from), WriteList{}) << "opening the page writes nothing";
  // A profile whose record holds another sub-mode replaces the entry when it is
  // read.
  record.put(0x102030, 2, 5);
  awaitValue(logic->profileChanged());
  EXPECT_EQ(memory.entry(2), std::optional<int64_t>(5));
  // A tap on the group's tile re-applies the keyboard's sub-mode, not the stale
  // one.
  const size_t tap = sim.requestCount(kb);
  logic->tapGroup(2);
  ASSERT_TRUE(runUntil([&] { return logic->model()->pendingWrites() == 0 && sim.saves(kb) > 0; }));
  ASSERT_TRUE(runUntil([&] { return effectWritesSince(kb, tap) == 1; }));
  EXPECT_EQ(sim.record(kb, 0x26, 0)->at(5), 5);
  // A sub-mode beyond its group is shown as none (Breath has three effects).
  record.put(0x102030, 3, 9);
  awaitValue(logic->profileChanged());
  EXPECT_EQ(logic->groupTile(3), (lt::GroupTile{true, std::nullopt}));
}

// A white effect colour is the standard red on the 60% in any group, the rainbow group's too
// (whose record keeps the colour for the group the user goes to next); the TKL keeps white.
TEST_P(LightingLogic, AWhiteEffectColourIsReplacedInMemoryOnlyAndNeverReachesABoundIndicator) {
  const size_t kb = GetParam();
  const bool replaces = kb == kSixtyKeyboard;
  auto& sim = SimLibrary::get();
  for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int{mode});
    EffectRecord record(kb);
    record.put(0xFFFFFF, mode, 0);
    const size_t from = sim.requestCount(kb);
    auto logic = openLogic(kb);
    const TargetId effect{TargetId::Kind::effect, 0};
    EXPECT_EQ(logic->storedColour(effect) & 0xFFFFFFu, replaces ? 0xF44336u : 0xFFFFFFu);
    if (replaces) {
      EXPECT_EQ(lt::hsvToArgb(logic->pickerColour()), 0xFFFF0000u) << "nothing bound: the picker goes red";
    }
    // An indicator bound, then a profile whose effect is white.
    const TargetId caps{TargetId::Kind::indicator, 4};
    logic->bind(caps);
    const uint32_t capsBefore = logic->storedColour(caps);
    awaitValue(logic->profileChanged());
    EXPECT_FALSE(logic->bound().has_value()) << "the binding goes with the profile";
    EXPECT_EQ(logic->storedColour(caps), capsBefore);
    EXPECT_EQ(logic->effectWritesStarted(), 0u) << "nothing is written without a user action";
    EXPECT_EQ(writesSince(kb, from), WriteList{});
    // The replacement goes to the keyboard with the user's next write of the record.
    logic->tapGroup(3);
    ASSERT_TRUE(runUntil(
        [&] { return effectWritesSince(kb, from) == 1 && logic->model()->pendingWrites() == 0; }));
    const auto held = sim.record(kb, 0x26, 0);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ((Bytes{held->at(0), held->at(1), held->at(2)}),
              replaces ? (Bytes{0xF4, 0x43, 0x36}) : (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(held->at(4), 3);
  }
}

TEST_P(LightingLogic, ACommitIsDeliveredOnceEvenToARecordThatCannotHoldIt) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  EffectRecord record(kb);
  // A record that ends before the caps-lock colour (bytes 28 to 31).
  Bytes shortRecord = sim.record(kb, 0x26, 0).value_or(Bytes(48, 0));
  shortRecord.resize(26);
  record.putBytes(shortRecord);
  auto logic = openLogic(kb);
  ASSERT_TRUE(logic->loaded());
  const TargetId caps{TargetId::Kind::indicator, 4};
  logic->bind(caps);
  const size_t from = sim.requestCount(kb);
  logic->pickerCommitted(lt::argbToHsv(0xFF00FF00));
  // Rebuilds after the commit send nothing more.
  for (int i = 0; i < 5; ++i) {
    if (logic->onChanged) logic->onChanged();
    logic->pickerMoved(logic->pickerColour());
  }
  processFor(std::chrono::milliseconds(300));
  EXPECT_LE(effectWritesSince(kb, from), 1u) << "no write loop";
  EXPECT_EQ(logic->storedColour(caps), 0u) << "the record still cannot hold it";
}

TEST_P(LightingLogic, ACommitOfTheColourATargetHoldsWritesOnlyWhereTheFrameSaysSo) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  EffectRecord record(kb);
  auto logic = openLogic(kb);
  const TargetId profile1{TargetId::Kind::indicator, 0};
  logic->bind(profile1);
  const size_t from = sim.requestCount(kb);
  logic->pickerCommitted(logic->pickerColour());
  processFor(std::chrono::milliseconds(300));
  EXPECT_EQ(effectWritesSince(kb, from), logic->effectOptions().skipUnchangedColour ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(BothFrames, LightingLogic, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const auto& param) {
                           return param.param == kTklKeyboard ? "Tkl" : "Sixty";
                         });

TEST(LightingLogicAmbient, FewerThanFourRecordsLeaveTheMissingRolesOut) {
  auto& sim = SimLibrary::get();
  EffectRecord record(kTklKeyboard);
  record.keepAmbient();
  ASSERT_TRUE(sim.eraseRecord(kTklKeyboard, 0x2A, 3));
  ASSERT_TRUE(sim.eraseRecord(kTklKeyboard, 0x2A, 2));
  auto logic = openLogic(kTklKeyboard);
  EXPECT_NE(logic->ambientRecord(lt::AmbientRole::profileAndStatus), nullptr);
  EXPECT_EQ(logic->ambientRecord(lt::AmbientRole::keyDepth), nullptr);
  EXPECT_EQ(logic->ambientRecord(lt::AmbientRole::typingSpeed), nullptr);
  EXPECT_FALSE(logic->hasTarget({TargetId::Kind::ambientKeyDepth, 0}));
  // A change for a missing role goes nowhere.
  const size_t from = sim.requestCount(kTklKeyboard);
  logic->changeAmbient(lt::AmbientRole::typingSpeed,
                       lt::toggleEffectRow(lt::AmbientRole::typingSpeed, 0));
  processFor(std::chrono::milliseconds(100));
  EXPECT_EQ(writesSince(kTklKeyboard, from), WriteList{});
}

// The bar's LEDs are read on and on while the page lives; the page hears only of colours that
// changed, and nothing reads once it is disposed.
TEST(LightingLogicAmbient, TheLiveBarShowsTheStatusOfTheBarsLeds) {
  auto& sim = SimLibrary::get();
  auto logic = openLogic(kTklKeyboard);
  EXPECT_EQ(logic->barColours().size(), 9u) << "the default picture before the first reply";
  size_t replies = 0;
  logic->barChanged = [&] { ++replies; };
  awaitValue(logic->startIndicator());
  ASSERT_TRUE(logic->indicatorReady());
  ASSERT_TRUE(runUntil([&] { return replies == 1; }));
  EXPECT_TRUE(logic->indicatorRead());
  // The simulated bar: 16 LEDs after the keys, red in steps of 15 from its first LED on.
  const auto& colours = logic->barColours();
  ASSERT_EQ(colours.size(), 16u);
  const int factor = lt::indicatorFactor(logic->model()->deviceInfo.ver());
  for (size_t i = 0; i < colours.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lt::redOf(colours[i]),
              lt::saturateChannel(int64_t{factor} * static_cast<int64_t>((i + 1) * 15)));
    EXPECT_EQ(lt::greenOf(colours[i]), 0);
  }

  // Reads go on by themselves; replies with the colours shown tell nobody.
  const auto readsNow = [&] { return sim.requestCount(kTklKeyboard); };
  size_t from = readsNow();
  ASSERT_TRUE(runUntil([&] { return readsNow() >= from + 3; }));
  EXPECT_EQ(replies, 1u) << "the same colours again";

  // The bar's first LED turns green: the new colours are told once.
  const BarStatus status;
  Bytes green = status.kept;
  green[1] = 0x30;
  ASSERT_TRUE(status.put(green));
  ASSERT_TRUE(runUntil([&] { return replies == 2; }));
  EXPECT_NE(lt::greenOf(logic->barColours()[0]), 0);
  from = readsNow();
  ASSERT_TRUE(runUntil([&] { return readsNow() >= from + 3; }));
  EXPECT_EQ(replies, 2u);

  // Disposed: a read under way at most ends; none follows, and nobody is told.
  logic->dispose();
  from = readsNow();
  processFor(std::chrono::milliseconds(150));
  EXPECT_LE(readsNow(), from + 1);
  EXPECT_EQ(replies, 2u);
}

}  // namespace
}  // namespace quillon::testing
