// The performance page's logic over each simulated keyboard, without a window:
// what each handler leaves on the keyboard and in which order, the faults the
// page must survive (a refused write, a slow travel read, a shorter reload),
// the live key and its caption, and the calibration runs with their ends.
#include "logic/performance/page_logic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "device/device.h"
#include "logic/performance/analog_record.h"
#include "performance/fixtures.h"
#include "sim_support/sim_fixture.h"
#include "support/event_loop.h"

namespace quillon::testing {
namespace {

using performance::AnalogLevels;
using performance::PageLoads;
using performance::PerformancePageLogic;
using performance::PageOptions;

// One opened page with the model it works on. The failure callback keeps a plain pointer to this
// struct, so it has to stay at one address while the page lives; openPage therefore makes it on
// the heap.
struct Page {
  std::shared_ptr<model::VeyraDevice> model;
  std::shared_ptr<PerformancePageLogic> logic;
  // The page is started on this value. Setting it again, even to the same 0, makes the page load
  // anew, and that is how the reload test triggers its loads.
  model::StateData<int64_t> profile{0};
  std::vector<std::string> failures;
};

// Returns after the first load has ended, so a test can use the key list at once. If the wait
// times out, the EXPECT marks the test failed but the page is still returned, as ASSERT cannot be
// used in a function that returns a value.
std::unique_ptr<Page> openPage(size_t kb, PageOptions options, PageLoads loads) {
  auto p = std::make_unique<Page>();
  p->model = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
  p->logic = PerformancePageLogic::create(p->model, options, loads, keys::KeyboardUtilityModel::sixtyPercent(),
                                          keys::KeyboardKeyStyle::fromTheme(), nullptr);
  auto* page = p.get();
  // Set before start(), so that a failure during the first load is collected too. Empty texts are
  // dropped: a non-empty `failures` means a message with words in it was given.
  p->logic->onFailure = [page](const std::string& text) {
    if (!text.empty()) page->failures.push_back(text);
  };
  p->logic->start(p->profile);
  EXPECT_TRUE(runUntil([&] { return p->logic->loaded() && !p->logic->loading(); }));
  return p;
}

PageOptions optionsOf(size_t kb) { return kb == kTklKeyboard ? PageOptions::tkl() : PageOptions::sixty(); }

// The keyboard's analog record of key `k`, as the rules see it.
AnalogLevels held(Page& p, int64_t k) {
  // Each call asks the keyboard anew instead of using the page's copy, so it adds a read to the
  // request log. A record that gives no levels becomes default levels, which lets a comparison
  // fail without a crash.
  auto record = awaitValue(p.model->freshAnalogKeyInfo(k));
  return performance::levelsOf(record).value_or(AnalogLevels{});
}

// The writes since `from` are one analog write per key in `keys`, then
// save-all.
WriteList analogThenSave(const std::vector<int64_t>& keys) {
  // The order of `keys` counts, since the lists are compared element by element: for the selection
  // {5, 3} the expected writes are key 5, key 3, then save-all at index 0.
  WriteList out;
  for (const int64_t k : keys) out.emplace_back(kAnalogCmd, static_cast<int>(k));
  out.emplace_back(kSaveAllCmd, 0);
  return out;
}

class PerformanceLogic : public ::testing::TestWithParam<size_t> {};

TEST_P(PerformanceLogic, EachHandlerWritesTheSelectedKeysThenSaves) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  // Declared before the page, so it is destroyed after it: the records are put back once the test
  // has let go of its page.
  AnalogRestore restore(kb);
  auto p = openPage(kb, optionsOf(kb), loadsOf(kb));
  auto& logic = *p->logic;
  ASSERT_TRUE(logic.hasKeys());
  ASSERT_EQ(logic.analog().size(), keyCount(kb));
  logic.setSelection({5, 3});
  EXPECT_EQ(logic.shownKey(), 5) << "the first selected key";

  struct Step {
    const char* name;
    std::function<void()> act;
    std::function<void(const AnalogLevels&)> check;
  };
  // The steps run in this order on one page, so each one starts from the records the step before
  // it left.
  const std::vector<Step> steps = {
      {"actuation 1.5 mm", [&] { logic.actuationChange(1.5, 1.499, true); },
       [](const AnalogLevels& l) {
         // Levels count thousandths of a millimetre, so 1.5 mm is held as 1500. The release point
         // passed as 1.499 is expected to end at 1498, one unit under 1499.
         EXPECT_EQ(l.triggerLevel, 1500);
         EXPECT_EQ(l.releaseLevel, 1498);
       }},
      {"separate on", [&] { logic.setSeparate(true); },
       [](const AnalogLevels& l) { EXPECT_EQ(l.rapidReleaseLevel, l.rapidTriggerLevel); }},
      {"switch type 2", [&] { logic.switchTypeChange(2); },
       [](const AnalogLevels& l) {
         EXPECT_EQ(l.switchType, 2);
         // The switch type brings its stroke along, in steps of 0.05 mm: 70 steps are 3.5 mm of
         // travel.
         EXPECT_EQ(l.stroke, 70);
       }},
      {"rapid trigger on", [&] { logic.setRtEnable(true); },
       [](const AnalogLevels& l) { EXPECT_EQ(l.rtMode, 1); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const size_t from = sim.requestCount(kb);
    const size_t saves = sim.saves(kb);
    step.act();
    // Save-all comes last, so once the count has gone up and no write is pending, the log holds
    // the whole step and can be compared.
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && logic.pendingWrites() == 0; }));
    EXPECT_EQ(writesSince(kb, from), analogThenSave({5, 3}));
    for (const int64_t k : {5, 3}) {
      const auto onKeyboard = held(*p, k);
      step.check(onKeyboard);
      // The page's own copy must match as well, or it would show levels the keyboard does not
      // have.
      EXPECT_EQ(onKeyboard, *logic.levels().record(k)) << "key " << k;
    }
  }

  // A change while a slider moves writes nothing; its end writes and saves.
  const size_t from = sim.requestCount(kb);
  logic.rapidTriggerChange({1.2, 3.0, 0.3, 0.3});
  // That nothing is written cannot be waited for, so a fixed time gives a wrong write the chance
  // to show up.
  processFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(writesSince(kb, from).empty());
  const size_t saves = sim.saves(kb);
  logic.rapidTriggerChangeEnd();
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), analogThenSave({5, 3}));
  EXPECT_EQ(held(*p, 3).rapidTriggerTop, 1200);
}

TEST_P(PerformanceLogic, ARefusedWriteIsShownTheKeyReadAgainAndNothingSaved) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto p = openPage(kb, optionsOf(kb), loadsOf(kb));
  auto& logic = *p->logic;
  logic.setSelection({4, 6});
  // The fault is on key 6, second in the selection, so key 4's write has already been accepted
  // when the refusal comes.
  ASSERT_TRUE(sim.setFaults(kb, kAnalogCmd, 6, 1, 1));
  const size_t from = sim.requestCount(kb);
  const size_t saves = sim.saves(kb);
  logic.actuationChange(2.0, 1.999, true);
  ASSERT_TRUE(runUntil([&] { return !p->failures.empty() && logic.pendingWrites() == 0; }));
  // The key is read again: its read follows the refused write on the request
  // log.
  ASSERT_TRUE(runUntil([&] {
    // An analog request with a payload is a write, one without is a read. A read counts only after
    // the write has been seen, so an earlier one cannot pass for the reread.
    bool written = false;
    for (const auto& r : sim.requests(kb, from)) {
      if (r.cmd != kAnalogCmd || r.index != 6) continue;
      if (!r.payload.empty()) written = true;
      if (written && r.payload.empty()) return true;
    }
    return false;
  }));
  // The read's answer reaches the page a round trip later.
  EXPECT_TRUE(runUntil([&] { return *logic.levels().record(6) == held(*p, 6); }))
      << "the page shows what the keyboard holds";
  processFor(std::chrono::milliseconds(100));
  EXPECT_EQ(sim.saves(kb), saves) << "no save-all after a refused write";
  EXPECT_EQ(writesSince(kb, from), (WriteList{{kAnalogCmd, 4}, {kAnalogCmd, 6}}));
  EXPECT_EQ(held(*p, 4).triggerLevel, 2000) << "the write the keyboard took stands";
}

TEST_P(PerformanceLogic, TheLiveKeyFollowsTheDeepestSelectedKeyAndGivesItsCaptionBack) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto p = openPage(kb, optionsOf(kb), loadsOf(kb));
  auto& logic = *p->logic;
  const auto captionOf = [&](int64_t code) -> std::optional<keys::Argb> {
    for (const auto& entry : logic.keys()) {
      const auto& layout = *entry->value();
      if (layout && layout->code == code && layout->style) return layout->style->selectedTextColor;
    }
    return std::nullopt;
  };
  // Taken before any key is selected, as the plain colour to compare with later.
  const auto plain = captionOf(7);
  EXPECT_EQ(logic.polls(), 0) << "nothing is read while no key is selected";
  processFor(std::chrono::milliseconds(100));
  EXPECT_EQ(logic.polls(), 0);

  logic.setSelection({7, 3});
  // Travel is set in thousandths of a millimetre: key 3 at 0.5 mm, key 7 at 1.2 mm. Key 7 is the
  // deeper one and becomes live.
  ASSERT_TRUE(sim.setHallTravel(kb, 3, 500));
  ASSERT_TRUE(sim.setHallTravel(kb, 7, 1200));
  ASSERT_TRUE(runUntil([&] { return logic.liveKey() == 7 && logic.liveTravel.value() == 1.2; }));
  EXPECT_EQ(logic.shownKey(), 7);
  EXPECT_EQ(captionOf(7), performance::kLiveKeyText);
  ASSERT_TRUE(sim.setHallTravel(kb, 7, 0));
  ASSERT_TRUE(sim.setHallTravel(kb, 3, 8));
  ASSERT_TRUE(runUntil([&] { return logic.liveTravel.value() == 0.008; }));
  EXPECT_EQ(logic.liveKey(), 7) << "0.008 mm does not make a live key; the mark stays";

  ASSERT_TRUE(sim.setHallTravel(kb, 3, 900));
  ASSERT_TRUE(runUntil([&] { return logic.liveKey() == 3; }));
  EXPECT_EQ(captionOf(7), plain) << "the key that is no longer live has its caption colour back";
  logic.setSelection({7});
  if (kb == kTklKeyboard) {
    EXPECT_EQ(logic.liveKey(), std::nullopt);
    EXPECT_EQ(captionOf(3), plain) << "so has a deselected live key";
  } else {
    // The 60% keeps a deselected live key: selected again, it is the shown key again.
    EXPECT_EQ(logic.liveKey(), 3);
    EXPECT_EQ(captionOf(3), performance::kLiveKeyText);
  }
  EXPECT_EQ(logic.shownKey(), 7);
}

TEST_P(PerformanceLogic, ATickIsSkippedWhileTheReadBeforeItIsOutstanding) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto p = openPage(kb, optionsOf(kb), loadsOf(kb));
  auto& logic = *p->logic;
  logic.setSelection({2});
  ASSERT_TRUE(sim.setReplyDelay(kb, 200));
  const size_t from = sim.requestCount(kb);
  const auto reads = [&] {
    size_t n = 0;
    // Analog requests are left out, so what remains counts as the poll's reads.
    for (const auto& r : sim.requests(kb, from)) n += r.cmd != kAnalogCmd ? 1 : 0;
    return n;
  };
  // The bound follows the time that passed, however slowly the machine runs the ticks.
  const auto started = std::chrono::steady_clock::now();
  const bool polled = runUntil([&] { return reads() >= 3; });
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const size_t seen = reads();
  ASSERT_TRUE(sim.setReplyDelay(kb, 0));
  ASSERT_TRUE(polled) << "the poll goes on while a read is slow";
  // The division drops the remainder: after 450 ms it gives 2, so up to 4 reads pass. The 2 extra
  // leave room for reads at either end of the measured time.
  EXPECT_LE(seen, static_cast<size_t>(elapsed / std::chrono::milliseconds(200)) + 2)
      << "about one read per 200 ms, not one per tick: " << seen << " reads in "
      << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
}

TEST_P(PerformanceLogic, AReloadWithFewerRecordsLeavesNoStaleTail) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto p = openPage(kb, PageOptions::sixty(), {model::Freshness::fromKeyboard, false});  // reads at every load
  auto& logic = *p->logic;
  const size_t n = logic.analog().size();
  ASSERT_GT(n, 10u);
  // The last key lies in the tail erased below: with 68 records, keys 65, 66 and 67 go and key 67
  // is selected.
  logic.setSelection({static_cast<int64_t>(n - 1)});
  ASSERT_EQ(logic.shownKey(), static_cast<int64_t>(n - 1));
  for (size_t i = n - 3; i < n; ++i) sim.eraseRecord(kb, kAnalogCmd, static_cast<uint8_t>(i));
  p->profile.set(0);
  ASSERT_TRUE(runUntil([&] { return !logic.loading() && logic.analog().size() < n; }));
  EXPECT_EQ(logic.levels().records.size(), logic.analog().size());
  EXPECT_EQ(logic.shownKey(), std::nullopt) << "a selected key beyond the list is never shown";
  const size_t from = sim.requestCount(kb);
  logic.actuationChange(1.0, 0.999, true);
  logic.setRtEnable(false);
  processFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(writesSince(kb, from).empty()) << "nor written";
  // Put back here, ahead of the guard's own restore, to see the list grow again. The selection
  // outlives the short list: the last key is shown without being selected anew.
  for (const auto& [i, bytes] : restore.analog()) sim.putRecord(kb, kAnalogCmd, i, bytes);
  p->profile.set(0);
  ASSERT_TRUE(runUntil([&] { return !logic.loading() && logic.analog().size() == n; }));
  EXPECT_EQ(logic.shownKey(), static_cast<int64_t>(n - 1));
}

TEST(PerformanceLogicStatus, AKeyboardWithoutAStatusGivesNoPressedKeys) {
  // No keyboard answers to this id: its status cannot be had, which is no status, not an error.
  client::DeviceId nobody;
  nobody.high = 0x0123456789ABCDEFULL;
  nobody.low = 0xFEDCBA9876543210ULL;
  auto model = model::VeyraDevice::create(client::VeyraDevice(nobody));
  // Starts with an entry, so an empty map afterwards proves that keyStatus() returned one.
  std::map<uint8_t, bool> status{{1, true}};
  EXPECT_NO_THROW(status = model->keyStatus());
  EXPECT_TRUE(status.empty());
}

INSTANTIATE_TEST_SUITE_P(BothKeyboards, PerformanceLogic, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return param.param == kTklKeyboard ? "Tkl" : "Sixty";
                         });

}  // namespace
}  // namespace quillon::testing
