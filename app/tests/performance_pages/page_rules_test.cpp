// The performance page of each frame through its window, over the simulated keyboards: which
// key the panels show, what each write of a two-step switch carries, the live poll's rate, the
// live key of the 60% and its caption, what a calibration leaves in the page, and where the
// panels' parts stand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "logic/performance/tick_schedule.h"
#include "performance/fixtures.h"
#include "performance_pages/page_driver.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/texts.h"
#include "widget_support/pixel_contrast.h"
#include "widget_support/pointer_input.h"

namespace quillon::testing {
namespace {

using performance::AnalogLevels;
using screens::performance::RapidTriggerPanel;
using namespace std::chrono_literals;
using ui::test_support::textContrast;

// An analog record write as the keyboard got it: rapid-trigger mode, actuation point and top.
struct Written {
  int index;
  uint8_t rtMode;
  uint16_t trigger;
  uint16_t top;
  bool operator==(const Written&) const = default;
  friend void PrintTo(const Written& w, std::ostream* os) {
    *os << "key " << w.index << " rt " << int{w.rtMode} << " trigger " << w.trigger << " top " << w.top;
  }
};

std::vector<Written> analogWritesSince(size_t kb, size_t from) {
  std::vector<Written> out;
  for (const auto& r : SimLibrary::get().requests(kb, from)) {
    if (r.cmd != kAnalogCmd || r.payload.size() < 18) continue;
    const auto& b = r.payload;
    out.push_back({r.index, b[9], static_cast<uint16_t>(b[12] | b[13] << 8), static_cast<uint16_t>(b[16] | b[17] << 8)});
  }
  return out;
}

// Writes `change` into key `index`'s record on the keyboard (before a page opens).
void prepareKey(size_t kb, int64_t index, const std::function<void(client::AnalogKeyInfo2&)>& change) {
  auto model = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
  auto record = awaitValue(model->freshAnalogKeyInfo(index));
  ASSERT_NE(record, nullptr);
  change(*record);
  ASSERT_TRUE(awaitValue(model->writeAnalogKeyInfo(index, record)).taken());
}

// The page of the keyboard's frame, loaded, after the key's rapid trigger was turned on.
Frame openWithRapidKey(size_t kb, int64_t key) {
  prepareKey(kb, key, [](client::AnalogKeyInfo2& r) { r.rtMode(uint8_t{1}); });
  Frame f = openFrame(kb);
  runUntil([&] { return loadedPage(*f.page); });
  return f;
}

using PerformancePageRules = PerformancePageTest;

// When the first selected key has no analog record the panels show no key, though a later
// selected key has one.
TEST_P(PerformancePageRules, AFirstSelectedKeyWithoutARecordShowsTheHint) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  const size_t count = keyCount(kb);
  for (size_t i = 40; i < count; ++i) ASSERT_TRUE(sim.eraseRecord(kb, kAnalogCmd, static_cast<uint8_t>(i)));
  auto& page = open();
  ASSERT_EQ(page.logic().analog().size(), 40u);
  int64_t without = 40;
  while (without < static_cast<int64_t>(count) && page.keyboard()->keyRect(without).isEmpty()) ++without;
  ASSERT_LT(without, static_cast<int64_t>(count)) << "a drawn key past the records";
  clickKey(page, without);
  clickKey(page, 20);
  ASSERT_EQ(page.logic().selected(), (std::vector<int64_t>{without, 20}));
  EXPECT_FALSE(page.panelsShown()) << "\"Selecte a key to edit.\"";
  EXPECT_EQ(page.logic().shownKey(), std::nullopt);
  clickKey(page, without);
  EXPECT_TRUE(page.panelsShown());
  EXPECT_EQ(page.logic().shownKey(), 20);
}

// A switch that writes twice writes each key as each step leaves it: the actuation point
// joined to the range top, then rapid trigger on; the actuation point set apart, then rapid
// trigger off.
TEST_P(PerformancePageRules, ATwoStepSwitchWritesEachStepAsItStands) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  auto& page = open();
  clickKey(page, 20);
  clickKey(page, 22);
  // Factory keys: rapid trigger off, the actuation point (1200 um) apart from the top (1210).
  ASSERT_TRUE(page.logic().apEnabled());
  size_t from = sim.requestCount(kb), saves = sim.saves(kb);
  click(page.actuationPanel()->toggle());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 2 && page.logic().pendingWrites() == 0; }));
  EXPECT_EQ(analogWritesSince(kb, from),
            (std::vector<Written>{{20, 0, 1210, 1210}, {22, 0, 1210, 1210}, {20, 1, 1210, 1210}, {22, 1, 1210, 1210}}));

  from = sim.requestCount(kb), saves = sim.saves(kb);
  click(page.rapidPanel()->rtSwitch());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 2 && page.logic().pendingWrites() == 0; }));
  EXPECT_EQ(analogWritesSince(kb, from),
            (std::vector<Written>{{20, 1, 1200, 1210}, {22, 1, 1200, 1210}, {20, 0, 1200, 1210}, {22, 0, 1200, 1210}}));
}

// A value typed as the actuation point of a key whose range top lies above it is stored to
// the micrometre: the range top goes 1 um below it and the actuation point stays apart (the
// switch on), though value x 1000 falls just below the whole micrometre in doubles.
TEST_P(PerformancePageRules, ATypedActuationPointIsStoredToTheMicrometreAndStaysApart) {
  const size_t kb = GetParam();
  struct Case {
    int64_t key;
    const char* typed;
    uint16_t trigger;
  };
  const std::vector<Case> cases = {{20, "1.7", 1700}, {22, "2.3", 2300}, {30, "1.15", 1150},
                                   {31, "2.8", 2800}, {33, "2.01", 2010}, {34, "1.0", 1000}};
  for (const Case& c : cases) {
    prepareKey(kb, c.key, [](client::AnalogKeyInfo2& r) {
      r.rapidTriggerTop(uint16_t{500});
      r.triggerLevel(uint16_t{490});
      r.releaseLevel(uint16_t{488});
    });
  }
  auto& sim = SimLibrary::get();
  auto& page = open();
  std::optional<int64_t> previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    if (previous) clickKey(page, *previous);
    clickKey(page, c.key);
    previous = c.key;
    ASSERT_EQ(page.logic().selected(), (std::vector<int64_t>{c.key}));
    ASSERT_TRUE(page.actuationPanel()->toggle()->value());
    const size_t saves = sim.saves(kb);
    type(page.actuationPanel()->field(), QString::fromLatin1(c.typed));
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && page.logic().pendingWrites() == 0; }));
    const auto held = awaitValue(f.model->freshAnalogKeyInfo(c.key));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->triggerLevel(), c.trigger);
    EXPECT_EQ(held->rapidTriggerTop(), c.trigger + 1) << "the range pushed down to 1 um below it";
    EXPECT_EQ(held->releaseLevel(), c.trigger - 2);
    EXPECT_TRUE(page.logic().apEnabled());
    EXPECT_TRUE(page.actuationPanel()->toggle()->value()) << "the switch stays on";
  }
}

// A value typed into any of the five fields with two keys selected goes to both, whichever
// key the panels show: the shown key's own value typed again reaches the other key when that
// one holds another (only it is written), writes nothing once both hold it, and another
// value is written to both.
TEST_P(PerformancePageRules, ATypedValueGoesToEverySelectedKey) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  struct Field {
    const char* name;
    std::function<screens::performance::AnalogValueField*(PerformancePage&)> field;
    std::function<void(client::AnalogKeyInfo2&)> apart;  // the other key's value
    std::function<std::optional<uint16_t>(const client::AnalogKeyInfo2&)> read;
    const char* other;
    uint16_t otherUm;
  };
  const auto rapid = [](RapidTriggerPanel::Group g) {
    return [g](PerformancePage& page) { return page.rapidPanel()->field(g); };
  };
  const std::vector<Field> fields = {
      {"actuation", [](PerformancePage& page) { return page.actuationPanel()->field(); },
       [](client::AnalogKeyInfo2& r) {
         r.triggerLevel(uint16_t{1200});
         r.releaseLevel(uint16_t{1198});
       },
       [](const client::AnalogKeyInfo2& r) { return r.triggerLevel(); }, "1", 1000},
      {"range top", rapid(RapidTriggerPanel::top), [](client::AnalogKeyInfo2& r) { r.rapidTriggerTop(uint16_t{1800}); },
       [](const client::AnalogKeyInfo2& r) { return r.rapidTriggerTop(); }, "2.5", 2500},
      {"range bottom", rapid(RapidTriggerPanel::bottom),
       [](client::AnalogKeyInfo2& r) { r.rapidTriggerArea(uint16_t{3000}); },
       [](const client::AnalogKeyInfo2& r) { return r.rapidTriggerArea(); }, "3.2", 3200},
      {"press", rapid(RapidTriggerPanel::press),
       [](client::AnalogKeyInfo2& r) {
         r.rapidTriggerLevel(uint16_t{200});
         r.rapidReleaseLevel(uint16_t{200});
       },
       [](const client::AnalogKeyInfo2& r) { return r.rapidTriggerLevel(); }, "0.5", 500},
      {"release", rapid(RapidTriggerPanel::release),
       [](client::AnalogKeyInfo2& r) {
         r.rapidTriggerLevel(uint16_t{200});
         r.rapidReleaseLevel(uint16_t{200});
       },
       [](const client::AnalogKeyInfo2& r) { return r.rapidReleaseLevel(); }, "0.5", 500},
  };
  // Both keys: rapid trigger on, the range 2.0 to 3.5 mm, the actuation point apart at 1.5 mm,
  // sensitivities of 0.3 mm.
  const auto healthy = [](client::AnalogKeyInfo2& r) {
    r.rtMode(uint8_t{1});
    r.rapidTriggerTop(uint16_t{2000});
    r.rapidTriggerArea(uint16_t{3500});
    r.triggerLevel(uint16_t{1500});
    r.releaseLevel(uint16_t{1498});
    r.rapidTriggerLevel(uint16_t{300});
    r.rapidReleaseLevel(uint16_t{300});
  };
  const auto held = [&](int64_t key, const Field& field) {
    const auto record = awaitValue(f.model->freshAnalogKeyInfo(key));
    return record ? field.read(*record) : std::nullopt;
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    prepareKey(kb, 20, healthy);
    prepareKey(kb, 22, [&](client::AnalogKeyInfo2& r) {
      healthy(r);
      field.apart(r);
    });
    auto& page = open();
    clickKey(page, 20);
    clickKey(page, 22);
    ASSERT_EQ(page.logic().selected(), (std::vector<int64_t>{20, 22}));
    ASSERT_EQ(page.logic().shownKey(), 20);
    auto* entry = field.field(page);
    const QString shown = entry->edit()->text();
    const auto shownUm = held(20, field);
    ASSERT_TRUE(shownUm.has_value());
    ASSERT_NE(held(22, field), shownUm);

    // The shown value typed again: the other key takes it, and only it is written.
    size_t from = sim.requestCount(kb), saves = sim.saves(kb);
    type(entry, shown);
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && page.logic().pendingWrites() == 0; }));
    EXPECT_EQ(writesSince(kb, from), (WriteList{{kAnalogCmd, 22}, {kSaveAllCmd, 0}}));
    EXPECT_EQ(held(22, field), shownUm);
    EXPECT_EQ(held(20, field), shownUm);

    // Again, now that both hold it: no key changes, nothing goes out.
    from = sim.requestCount(kb);
    type(entry, shown);
    EXPECT_EQ(page.logic().pendingWrites(), 0);
    EXPECT_EQ(writesSince(kb, from), WriteList{});

    // Another value: both keys, then one save-all.
    from = sim.requestCount(kb), saves = sim.saves(kb);
    type(entry, QString::fromLatin1(field.other));
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && page.logic().pendingWrites() == 0; }));
    EXPECT_EQ(writesSince(kb, from), (WriteList{{kAnalogCmd, 20}, {kAnalogCmd, 22}, {kSaveAllCmd, 0}}));
    EXPECT_EQ(held(20, field), field.otherUm);
    EXPECT_EQ(held(22, field), field.otherUm);
    f.top.reset();
  }
}

// The live poll runs on a schedule of 33,333 us a tick, whatever the timer's milliseconds:
// over 120 polls it keeps to its schedule (a 33 ms timer would run 40 ms ahead of it).
TEST_P(PerformancePageRules, TheLivePollKeepsThirtyTicksASecond) {
  auto& page = open();
  clickKey(page, 20);
  struct Seen {
    int64_t polls;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Seen> seen;
  ASSERT_TRUE(runUntil(
      [&] {
        const int64_t polls = page.logic().polls();
        if (seen.empty() || seen.back().polls != polls) seen.push_back({polls, std::chrono::steady_clock::now()});
        return seen.back().polls - seen.front().polls >= 120;
      },
      30s));
  // Each poll is seen at or after its time on the schedule, late by how busy the loop was, so
  // the least late of a few polls stands for the schedule there. Seen from the schedule's
  // start, the last polls are then no earlier than the first ones (a skipped tick only makes
  // them later).
  const auto period = std::chrono::microseconds(33333);
  const auto earliest = [&](size_t from, size_t to) {
    auto best = std::chrono::steady_clock::duration::max();
    for (size_t i = from; i < to; ++i) {
      best = std::min(best, (seen[i].at - seen.front().at) - (seen[i].polls - seen.front().polls) * period);
    }
    return best;
  };
  ASSERT_GE(seen.size(), 20u);
  const auto first = earliest(0, 10);
  const auto last = earliest(seen.size() - 10, seen.size());
  EXPECT_GE(last, first - 10ms) << "the last polls came "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(first - last).count()
                                << " ms ahead of the schedule";
}

// A calibration that the keyboard answers leaves the page holding the record read back,
// measured zero position included.
TEST_P(PerformancePageRules, AMeasuredKeyTakesTheRecordReadBack) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  auto& page = open();
  clickKey(page, 30);
  ASSERT_TRUE(sim.setCalibrationReply(kb, 2900, 2));
  click(page.switchPanel()->calibrateButton());
  ASSERT_TRUE(runUntil([&] { return page.logic().calibrating(); }));
  ASSERT_TRUE(runUntil([&] { return !page.logic().calibrating(); }));
  const auto held = sim.record(kb, kAnalogCmd, 30);
  ASSERT_TRUE(held.has_value());
  const auto& state = page.logic().analog().at(30);
  ASSERT_TRUE(state->value() && *state->value());
  EXPECT_EQ((*state->value())->bytes()->intoVec(), *held) << "the record as the keyboard holds it";
  EXPECT_EQ((*state->value())->maxValue(), 2900);
  EXPECT_EQ(page.logic().levels().record(30)->maxValue, 2900);
}

// What the user changes while a calibration runs stays: every key, measured before the change
// or after it, holds the new actuation point and its own measurement, on the keyboard and in
// the page.
TEST_P(PerformancePageRules, AnEditDuringACalibrationStaysOnEveryKey) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  auto& page = open();
  click(page.selectButton(0));
  const std::vector<int64_t> keys = page.logic().selected();
  ASSERT_GT(keys.size(), 50u);
  const uint16_t before = page.logic().levels().record(keys.front())->triggerLevel.value_or(0);
  ASSERT_TRUE(page.logic().apEnabled()) << "the slider moves";
  ASSERT_TRUE(sim.setCalibrationReply(kb, 2900, 2));
  click(page.switchPanel()->calibrateButton());
  // A few keys measured, most still to come.
  ASSERT_TRUE(runUntil([&] { return page.logic().calibrationProgress().done >= 3; }, 30s));
  ASSERT_TRUE(page.logic().calibrating());
  drag(page.actuationPanel()->slider(), 0.6);
  const uint16_t dragged = page.logic().levels().record(keys.front())->triggerLevel.value_or(0);
  ASSERT_GT(dragged, before + 500) << "the slider moved the actuation point";
  ASSERT_TRUE(page.logic().calibrating()) << "the change came during the run";
  ASSERT_TRUE(runUntil([&] { return !page.logic().calibrating() && page.logic().pendingWrites() == 0; }, 120s));
  ASSERT_TRUE(runUntil([&] { return f.model->pendingWrites() == 0; }));
  const auto held = awaitValue(f.model->freshAnalogKeyInfos());
  for (const int64_t k : keys) {
    const AnalogLevels* shown = page.logic().levels().record(k);
    if (!shown) continue;
    SCOPED_TRACE(k);
    ASSERT_LT(static_cast<size_t>(k), held.size());
    ASSERT_NE(held[static_cast<size_t>(k)], nullptr);
    EXPECT_EQ(held[static_cast<size_t>(k)]->triggerLevel(), dragged) << "the keyboard keeps the change";
    EXPECT_EQ(held[static_cast<size_t>(k)]->maxValue(), 2900) << "and the key's measurement";
    EXPECT_EQ(shown->triggerLevel, dragged) << "so does the page";
    EXPECT_EQ(shown->maxValue, 2900);
  }
}

// A write-back of a calibration that the keyboard refuses leaves the key measuring: the page
// says so, and no later edit of the key asks the keyboard to measure it again (here in a page
// opened anew, which reads the request from the keyboard).
TEST_P(PerformancePageRules, ARefusedWriteBackIsShownAndNoLaterEditAsksForAMeasurement) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  auto& page = open();
  clickKey(page, 30);
  ASSERT_TRUE(sim.setCalibrationReply(kb, std::nullopt));
  click(page.switchPanel()->calibrateButton());
  ASSERT_TRUE(runUntil([&] {
    const auto held = sim.record(kb, kAnalogCmd, 30);
    return page.switchPanel()->cancelButton()->isVisible() && held && maxAsked(*held) == 65535;
  })) << "the keyboard measures the key";
  // From now on the keyboard answers nothing of the key's record but a refusal.
  ASSERT_TRUE(sim.setFaults(kb, kAnalogCmd, 30, 0, 1));
  click(page.switchPanel()->cancelButton());
  ASSERT_TRUE(runUntil([&] { return !page.logic().calibrating() && f.model->pendingWrites() == 0; }));
  EXPECT_TRUE(runUntil([&] { return page.failureText().contains(QStringLiteral("30")); }))
      << "shown: \"" << page.failureText().toStdString() << "\"";
  ASSERT_TRUE(sim.clearFaults(kb));
  ASSERT_EQ(maxAsked(*sim.record(kb, kAnalogCmd, 30)), 65535) << "the key is left measuring";

  f.top.reset();
  auto& again = open();
  clickKey(again, 30);
  const size_t from = sim.requestCount(kb), saves = sim.saves(kb);
  click(again.rapidPanel()->rtSwitch());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && again.logic().pendingWrites() == 0; }));
  size_t writes = 0;
  for (const auto& r : sim.requests(kb, from)) {
    if (r.cmd != kAnalogCmd || r.index != 30 || r.payload.empty()) continue;
    ++writes;
    EXPECT_NE(maxAsked(r.payload), 65535) << "the edit asks for a measurement";
  }
  EXPECT_EQ(writes, 1u);
  EXPECT_NE(maxAsked(*sim.record(kb, kAnalogCmd, 30)), 65535) << "the key is measured no more";
}

// A key the keyboard does not measure is given up after its 6000 polls, however long they
// took (here a poll takes 11 ms of the run's clock: 66 s in all).
TEST_P(PerformancePageRules, ACalibrationGivesAKeyUpAfterItsPolls) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  auto& page = open();
  const auto runner = page.logic().calibration();
  runner->pause = [](std::chrono::milliseconds) { return client::Future<void>::ready(); };
  auto clock = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  runner->now = [clock] { return *clock += 11ms; };
  clickKey(page, 30);
  ASSERT_TRUE(sim.setCalibrationReply(kb, std::nullopt));
  const size_t from = sim.requestCount(kb);
  click(page.switchPanel()->calibrateButton());
  ASSERT_TRUE(runUntil([&] { return page.logic().calibrating(); }));
  ASSERT_TRUE(runUntil([&] { return !page.logic().calibrating(); }, 120s));
  size_t reads = 0;
  for (const auto& r : sim.requests(kb, from)) {
    if (r.cmd == kAnalogCmd && r.index == 30 && r.payload.empty()) ++reads;
  }
  EXPECT_EQ(reads, 6000u);
  EXPECT_NE(awaitValue(f.model->freshAnalogKeyInfo(30))->maxValue(), 65535) << "the key's record went back";
}

// The parts of the panels where each frame has them: the switch selection's download icon
// before its title (60%), the rapid-trigger value fields in their groups.
TEST_P(PerformancePageRules, PanelPartsStandInTheirPlaces) {
  const size_t kb = GetParam();
  const bool sixty = kb == kSixtyKeyboard;
  auto& page = open();
  clickKey(page, 20);
  auto* header = page.switchPanel()->findChild<QWidget*>(QStringLiteral("panelHeader"));
  ASSERT_NE(header, nullptr);
  auto* icon = header->findChild<QWidget*>(QStringLiteral("panelIcon"));
  auto* title = header->findChild<QWidget*>(QStringLiteral("panelTitle"));
  ASSERT_NE(title, nullptr);
  if (sixty) {
    ASSERT_NE(icon, nullptr) << "the download icon";
    EXPECT_LT(icon->geometry().right(), title->x());
  } else {
    EXPECT_EQ(icon, nullptr);
  }
  // The groups at (32, 107), (368, 107), (32, 326), (368, 326).
  const QPoint field = sixty ? QPoint(128, 100) : QPoint(90, 96);
  const std::vector<std::pair<RapidTriggerPanel::Group, QPoint>> groups = {
      {RapidTriggerPanel::top, {32, 107}},
      {RapidTriggerPanel::bottom, {368, 107}},
      {RapidTriggerPanel::press, {32, 326}},
      {RapidTriggerPanel::release, {368, 326}}};
  for (const auto& [group, at] : groups) EXPECT_EQ(page.rapidPanel()->field(group)->pos(), at + field) << group;
}

// The calibrate button's help is a bubble that opens while the pointer rests on the button
// (through the scaled canvas on the TKL), not the platform's tooltip.
TEST_P(PerformancePageRules, TheCalibrateButtonsHelpIsABubble) {
  auto& page = open();
  clickKey(page, 20);
  QWidget* button = page.switchPanel()->calibrateButton();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->toolTip().isEmpty());
  auto* tip = button->findChild<ui::controls::TooltipController*>();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->content().text, ui::texts()->text(l10n::TextKey::individualCalibrationTip));
  moveTo(button, button->rect().center());
  EXPECT_TRUE(runUntil([&] { return tip->isShown(); }, std::chrono::seconds(2))) << "the bubble opens";
}

INSTANTIATE_TEST_SUITE_P(BothFrames, PerformancePageRules, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return param.param == kTklKeyboard ? "Tkl" : "Sixty";
                         });

// The 60%: a deselected live key stays the live key (selected again, the panels show it), and
// a key that is no longer live shows a selected caption by its rapid-trigger mode.
TEST(PerformancePageSixty, TheLiveKeyOutlivesItsDeselectionAndLeavesItsCaptionByItsMode) {
  const size_t kb = kSixtyKeyboard;
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto f = openWithRapidKey(kb, 22);
  ASSERT_TRUE(loadedPage(*f.page));
  auto& page = *f.page;
  const auto captionOf = [&](int64_t code) -> std::optional<uint32_t> {
    for (const auto& entry : page.logic().keys()) {
      const auto& layout = *entry->value();
      if (layout && layout->code == code && layout->style) return layout->style->selectedTextColor.value;
    }
    return std::nullopt;
  };
  const auto& look = ui::Look::sixty().performance;
  clickKey(page, 20);
  clickKey(page, 22);
  ASSERT_TRUE(sim.setHallTravel(kb, 20, 1000));
  ASSERT_TRUE(runUntil([&] { return page.logic().liveKey() == 20; }));
  ASSERT_TRUE(sim.setHallTravel(kb, 22, 1500));
  ASSERT_TRUE(runUntil([&] { return page.logic().liveKey() == 22; }));
  EXPECT_EQ(captionOf(22), performance::kLiveKeyText.value);
  EXPECT_EQ(captionOf(20), look.formerLivePlainCaption->rgba()) << "rapid trigger off";
  ASSERT_TRUE(sim.setHallTravel(kb, 20, 2000));
  ASSERT_TRUE(runUntil([&] { return page.logic().liveKey() == 20; }));
  EXPECT_EQ(captionOf(22), look.formerLiveRapidCaption->rgba()) << "rapid trigger on";
  ASSERT_TRUE(sim.setHallTravel(kb, 20, 0));
  ASSERT_TRUE(sim.setHallTravel(kb, 22, 0));

  clickKey(page, 20);
  EXPECT_EQ(page.logic().liveKey(), 20) << "deselected, still the live key";
  EXPECT_EQ(page.logic().shownKey(), 22);
  clickKey(page, 20);
  EXPECT_EQ(page.logic().selected(), (std::vector<int64_t>{22, 20}));
  EXPECT_EQ(page.logic().shownKey(), 20) << "selected again, the live key is shown";
  EXPECT_EQ(captionOf(20), performance::kLiveKeyText.value);
}

// The dark TKL looks, switched to while the page is shown: on a selected key with rapid trigger
// on, the live key's caption and the press and release sensitivities read at 4.5:1 on the key.
TEST(PerformancePageTklDark, TheLiveCaptionAndTheSensitivitiesReadOnASelectedKey) {
  const size_t kb = kTklKeyboard;
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto f = openWithRapidKey(kb, 22);
  ASSERT_TRUE(loadedPage(*f.page));
  auto& page = *f.page;
  clickKey(page, 20);
  clickKey(page, 22);
  ASSERT_TRUE(sim.setHallTravel(kb, 22, 1500));
  ASSERT_TRUE(runUntil([&] { return page.logic().liveKey() == 22; }));
  for (const ui::TKLTheme* theme : {&ui::TKLTheme::tklDark(), &ui::TKLTheme::tavrinDark()}) {
    ui::FrameTheme::of(f.top.get())->setTkl(*theme, false);
    QApplication::processEvents();
    const ui::Look& look = ui::Look::of(&page);
    SCOPED_TRACE(look.name.toStdString());
    ASSERT_TRUE(look.dark);
    const QImage image = page.keyboard()->grab().toImage();
    const QRect key = page.keyboard()->keyRect(22).toAlignedRect();
    const QColor fill = ui::qcolor(look.keyStyle.selectedColor);
    ASSERT_EQ(image.pixelColor(key.center().x(), key.top() + 5), fill);
    EXPECT_GE(textContrast(image, QRect(key.center() - QPoint(12, 6), QSize(24, 12)), fill), 4.5) << "caption";
    EXPECT_GE(textContrast(image, QRect(key.left() + 5, key.bottom() - 9, 11, 5), fill), 4.5) << "release";
    EXPECT_GE(textContrast(image, QRect(key.right() - 15, key.bottom() - 9, 11, 5), fill), 4.5) << "press";
  }
  ASSERT_TRUE(sim.setHallTravel(kb, 22, 0));
}

// The live poll's schedule: tick n at n x 33,333 us from the start, whatever the waits round
// to; a late tick does not move the ones after it, and ticks missed entirely are skipped.
TEST(TickSchedule, TicksFallOnTheirMicrosecondsWithoutDrift) {
  using Clock = performance::TickSchedule::Clock;
  performance::TickSchedule schedule(std::chrono::microseconds(33333));
  const Clock::time_point t0{};
  auto now = t0;
  auto wait = schedule.start(now);
  int ticks = 0;
  // The timer fires when its whole-millisecond wait is over.
  while (now + wait <= t0 + 6s) {
    now += wait;
    EXPECT_GE(now, t0 + (ticks + 1) * std::chrono::microseconds(33333)) << "never early";
    ++ticks;
    wait = schedule.next(now);
  }
  EXPECT_EQ(ticks, 180) << "the 180th tick is due at 5.99994 s and fires at 6.0 s at the latest";
  EXPECT_EQ(schedule.due(), t0 + 181 * std::chrono::microseconds(33333));

  // A tick 20 ms late: the next one keeps its time.
  performance::TickSchedule late(std::chrono::microseconds(33333));
  late.start(t0);
  EXPECT_EQ(late.next(t0 + 33333us + 20ms), 14ms);
  EXPECT_EQ(late.due(), t0 + 66666us);
  // A pause of 90 ms: the ticks it covered are skipped, the next on the schedule follows.
  EXPECT_EQ(late.next(t0 + 66666us + 90ms), 10ms);
  EXPECT_EQ(late.due(), t0 + 5 * 33333us);
}

}  // namespace
}  // namespace quillon::testing
