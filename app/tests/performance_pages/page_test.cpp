// The performance page of each frame over its simulated keyboard, driven through the window:
// two keys selected on the drawn keyboard, every slider dragged, values typed, the switches
// toggled, a switch type chosen, a calibration answered and a second one cancelled, the
// indicator following travel the keyboard reports. After each, the keyboard's analog records
// are the page's and save-all came last.
#include "screens/page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>
#include <memory>

#include "device/device.h"
#include "logic/performance/analog_record.h"
#include "performance/fixtures.h"
#include "performance_pages/page_driver.h"
#include "screens/frames/frame_parts.h"
#include "screens/lighting/lighting_page.h"
#include "screens/lighting/lighting_widgets.h"
#include "screens/performance/performance_page.h"
#include "sim_support/sim_fixture.h"
#include "ui/controls/controls.h"
#include "ui/overlay/overlay_host.h"
#include "widget_support/paint_log.h"
#include "widget_support/pointer_input.h"
#include "widget_support/record_place.h"

namespace quillon::testing {
namespace {

using screens::performance::RapidTriggerPanel;

class PerformancePages : public ::testing::TestWithParam<size_t> {
 protected:
  // The keyboard holds the page's records of the selected keys, and the requests since
  // `from` are one analog write per key and then save-all.
  void expectWritten(Frame& f, size_t from, size_t saves, const char* what) {
    SCOPED_TRACE(what);
    auto& sim = SimLibrary::get();
    const size_t kb = GetParam();
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && f.page->logic().pendingWrites() == 0; }));
    processFor(std::chrono::milliseconds(30));
    const auto writes = writesSince(kb, from);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), (std::pair<int, int>{kSaveAllCmd, 0})) << "save-all comes last";
    EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<int, int>{kSaveAllCmd, 0}), 1);
    for (const int64_t k : f.page->logic().selected()) {
      auto record = awaitValue(f.model->freshAnalogKeyInfo(k));
      EXPECT_EQ(performance::levelsOf(record), *f.page->logic().levels().record(k)) << "key " << k;
    }
  }
};

TEST_P(PerformancePages, EditTwoKeysThroughThePanels) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto f = openFrame(kb);
  ASSERT_NE(f.page, nullptr);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic().loaded() && !page.logic().loading() && page.keyboard(); }));
  EXPECT_FALSE(page.panelsShown()) << "nothing selected: the hint";
  clickKey(page, 20);
  clickKey(page, 22);
  ASSERT_EQ(page.logic().selected(), (std::vector<int64_t>{20, 22}));
  ASSERT_TRUE(page.panelsShown());

  // A switch type from the drop-down.
  size_t from = sim.requestCount(kb), saves = sim.saves(kb);
  auto* dropdown = page.switchPanel()->dropdown();
  click(dropdown);
  ASSERT_TRUE(runUntil([&] { return dropdown->menu() && dropdown->menu()->unrolled() >= 1.0; }));
  auto menu = dropdown->menu();
  const auto& items = menu->options().items;
  const auto row = std::find(items.begin(), items.end(), QStringLiteral("Gateron MAX"));
  ASSERT_NE(row, items.end());
  click(menu.data(), menu->itemRect(static_cast<int>(row - items.begin())).center().toPoint());
  expectWritten(f, from, saves, "switch type");
  EXPECT_EQ(page.logic().levels().record(22)->switchType, 2);
  EXPECT_EQ(page.logic().levels().record(22)->stroke, 70);

  // Rapid trigger on, then separate sensitivities.
  auto* rapid = page.rapidPanel();
  if (page.logic().levels().record(20)->rtMode != 1) {
    from = sim.requestCount(kb), saves = sim.saves(kb);
    click(rapid->rtSwitch());
    expectWritten(f, from, saves, "rapid trigger on");
  }
  EXPECT_EQ(page.logic().levels().record(22)->rtMode, 1);
  from = sim.requestCount(kb), saves = sim.saves(kb);
  click(rapid->separateSwitch());
  expectWritten(f, from, saves, "separate on");
  ASSERT_TRUE(page.logic().separate());

  // Each rapid-trigger slider dragged, each field typed in.
  for (const auto group : {RapidTriggerPanel::top, RapidTriggerPanel::bottom, RapidTriggerPanel::press,
                           RapidTriggerPanel::release}) {
    from = sim.requestCount(kb), saves = sim.saves(kb);
    drag(rapid->slider(group), group == RapidTriggerPanel::bottom ? 0.9 : 0.3);
    expectWritten(f, from, saves, "slider");
  }
  from = sim.requestCount(kb), saves = sim.saves(kb);
  type(rapid->field(RapidTriggerPanel::release), QStringLiteral("0.45"));
  expectWritten(f, from, saves, "release typed");
  EXPECT_EQ(page.logic().levels().record(20)->rapidReleaseLevel, 450);
  from = sim.requestCount(kb), saves = sim.saves(kb);
  type(rapid->field(RapidTriggerPanel::press), QStringLiteral("1.25"));
  const auto& typed = *page.logic().levels().record(22);
  if (kb == kTklKeyboard) {
    // The TKL keeps the press sensitivity within the range's top, where both keys' press
    // stands after the top's drag: no key changes, nothing is written.
    EXPECT_EQ(typed.rapidTriggerLevel, typed.rapidTriggerTop);
    EXPECT_LT(typed.rapidTriggerTop.value_or(0), 1250);
    EXPECT_EQ(page.logic().pendingWrites(), 0u);
    EXPECT_TRUE(writesSince(kb, from).empty());
  } else {
    expectWritten(f, from, saves, "typing writes once, at Enter");
    EXPECT_EQ(typed.rapidTriggerLevel, 1250);
  }
  // The tap elsewhere after the Enter commits nothing more.
  from = sim.requestCount(kb);
  click(page.indicatorPanel());
  processFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(writesSince(kb, from).empty());

  // The actuation point set apart, dragged and typed.
  auto* actuation = page.actuationPanel();
  if (!page.logic().apEnabled()) {
    from = sim.requestCount(kb), saves = sim.saves(kb);
    click(actuation->toggle());
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) >= saves + 1; }));
  }
  ASSERT_TRUE(page.logic().apEnabled());
  from = sim.requestCount(kb), saves = sim.saves(kb);
  drag(actuation->slider(), 0.5);
  expectWritten(f, from, saves, "actuation dragged");
  from = sim.requestCount(kb), saves = sim.saves(kb);
  type(actuation->field(), QStringLiteral("1.5"));
  expectWritten(f, from, saves, "actuation typed");
  EXPECT_EQ(page.logic().levels().record(20)->triggerLevel, 1500);

  // Rapid trigger off: with the actuation point apart, one batch.
  from = sim.requestCount(kb), saves = sim.saves(kb);
  click(rapid->rtSwitch());
  expectWritten(f, from, saves, "rapid trigger off");
  EXPECT_EQ(page.logic().levels().record(22)->rtMode, 0);
}

TEST_P(PerformancePages, SelectionButtonsCalibrationAndLiveTravel) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic().loaded() && !page.logic().loading() && page.keyboard(); }));
  click(page.selectButton(0));
  EXPECT_EQ(page.logic().selected().size(), page.keyboard()->selection().keys().size());
  EXPECT_GT(page.logic().selected().size(), 50u);
  click(page.selectButton(2));
  EXPECT_TRUE(page.logic().selected().empty()) << "select all, then deselect";
  clickKey(page, 30);
  click(page.selectButton(1));
  click(page.selectButton(1));
  EXPECT_EQ(page.logic().selected(), (std::vector<int64_t>{30})) << "inverted twice";
  clickKey(page, 31);

  // Travel the keyboard reports: the deepest selected key is the live key; the indicator
  // follows.
  ASSERT_TRUE(sim.setHallTravel(kb, 31, 1500));
  ASSERT_TRUE(
      runUntil([&] { return page.indicatorPanel()->travel() == 1.5 && page.logic().liveKey() == 31; }));
  ASSERT_TRUE(sim.setHallTravel(kb, 31, 700));
  ASSERT_TRUE(runUntil([&] { return page.indicatorPanel()->travel() == 0.7; }));
  ASSERT_TRUE(sim.setHallTravel(kb, 31, 0));

  // A calibration the keyboard answers: the keys in turn, nothing saved.
  ASSERT_TRUE(sim.setCalibrationReply(kb, 2900, 2));
  const size_t saves = sim.saves(kb);
  click(page.switchPanel()->calibrateButton());
  ASSERT_TRUE(runUntil([&] { return page.logic().calibrating(); }));
  ASSERT_TRUE(runUntil([&] { return !page.logic().calibrating(); }, std::chrono::seconds(10)));
  for (const int64_t k : {int64_t{30}, int64_t{31}}) {
    EXPECT_EQ(awaitValue(f.model->freshAnalogKeyInfo(k))->maxValue(), 2900);
    EXPECT_EQ(page.logic().levels().record(k)->maxValue, 2900);
  }
  // A second one, cancelled: the key being measured gets its record back.
  ASSERT_TRUE(sim.setCalibrationReply(kb, std::nullopt));
  click(page.switchPanel()->calibrateButton());
  ASSERT_TRUE(runUntil([&] { return page.switchPanel()->cancelButton()->isVisible(); }));
  // The button counts the key being measured among the two.
  EXPECT_EQ(page.switchPanel()->calibrationCounter(), QStringLiteral("1/2"));
  processFor(std::chrono::milliseconds(50));
  click(page.switchPanel()->cancelButton());
  ASSERT_TRUE(runUntil([&] { return !page.logic().calibrating(); }));
  processFor(std::chrono::milliseconds(50));
  for (const int64_t k : {int64_t{30}, int64_t{31}})
    EXPECT_EQ(awaitValue(f.model->freshAnalogKeyInfo(k))->maxValue(), 2900);
  EXPECT_EQ(sim.saves(kb), saves);
  EXPECT_FALSE(page.switchPanel()->cancelButton()->isVisible());
  EXPECT_TRUE(page.switchPanel()->calibrationCounter().isEmpty());
}

// Every key selected and samples of the keyboard's travel injected (the poll held still): a
// sample that changes nothing paints nothing; a new live key repaints its key, the previous
// one's and the gauge; a deeper sample of the same key repaints only the gauge's bar.
TEST_P(PerformancePages, ASampleRepaintsOnlyWhatItChanged) {
  const size_t kb = GetParam();
  AnalogRestore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  auto& logic = page.logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded() && !logic.loading() && page.keyboard(); }));
  logic.setPolling(false);
  click(page.selectButton(0));
  ASSERT_GT(logic.selected().size(), 50u);
  ASSERT_TRUE(page.panelsShown());
  std::vector<double> travel(logic.keyInfos().size(), 0.0);
  const std::map<uint8_t, bool> released;
  PaintLog log(f.top.get());
  logic.applyTravel(travel, released);
  log.settle();

  auto* keyboard = page.keyboard();
  auto* gauge = page.indicatorPanel();
  const QRect bar = gauge->track().toAlignedRect().adjusted(-16, -4, 16, 4);
  const auto keyBox = [&](int64_t code) {
    return keyboard->keyRect(code).toAlignedRect().adjusted(-2, -2, 2, 2).translated(keyboard->mapTo(f.top.get(), QPoint(0, 0)));
  };
  struct Step {
    const char* what;
    int64_t key;
    double depth;
    std::vector<int64_t> repainted;  // keys whose caption changes
    bool gauge;
  };
  const std::vector<Step> steps = {
      {"nothing pressed, again", 20, 0.0, {}, false},
      {"key 20 pressed: the live key", 20, 1.5, {20}, true},
      {"the same depth again", 20, 1.5, {}, false},
      {"deeper", 20, 1.6, {}, true},
      {"key 22 deeper: the live key moves", 22, 2.0, {20, 22}, true},
      {"the same sample again", 22, 2.0, {}, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    travel[static_cast<size_t>(step.key)] = step.depth;
    if (step.key == 22) travel[20] = 1.6;
    logic.applyTravel(travel, released);
    const auto& painted = log.painted();
    if (step.repainted.empty() && !step.gauge) { EXPECT_TRUE(painted.empty()) << painted.size() << " paint events"; }
    // What may be repainted: the changed keys and the gauge's bar (the widgets under them
    // repaint the same places).
    QRegion allowed;
    for (const int64_t k : step.repainted) allowed += keyBox(k);
    if (step.gauge) allowed += bar.translated(gauge->mapTo(f.top.get(), QPoint(0, 0)));
    bool keysPainted = false, gaugePainted = false;
    for (const auto& [widget, region] : painted) {
      const QPoint at = widget->mapTo(f.top.get(), QPoint(0, 0));
      for (const QRect& r : region) {
        const QRect box = r.translated(at);
        EXPECT_EQ(allowed.intersected(box), QRegion(box))
            << widget->metaObject()->className() << " painted at " << box.x() << "," << box.y() << " "
            << box.width() << "x" << box.height();
      }
      if (widget == keyboard) keysPainted = true;
      if (widget == gauge) gaugePainted = true;
    }
    EXPECT_EQ(keysPainted, !step.repainted.empty());
    EXPECT_EQ(gaugePainted, step.gauge);
    log.settle();
  }
}

TEST_P(PerformancePages, AHeldButtonSweepsKeysInOrOut) {
  const size_t kb = GetParam();
  AnalogRestore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic().loaded() && !page.logic().loading() && page.keyboard(); }));
  // The click detector goes up on the turn after the page is shown.
  ASSERT_TRUE(runUntil([&] {
    const auto entries = ui::OverlayHost::of(&page)->entries();
    return std::any_of(entries.begin(), entries.end(),
                       [](const ui::OverlayEntry* e) { return e->objectName() == QLatin1String("clickDetector"); });
  }));
  auto* view = page.keyboard();
  const auto at = [&](int64_t code) { return view->keyRect(code).center().toPoint(); };
  // Keys valid on both boards (the number row 1 to 4 of the 60%).
  QTest::mousePress(view, Qt::LeftButton, {}, at(32));
  for (const int64_t code : {33, 34, 35}) QTest::mouseMove(view, at(code));
  QTest::mouseRelease(view, Qt::LeftButton, {}, at(35));
  EXPECT_EQ(page.logic().selected(), (std::vector<int64_t>{32, 33, 34, 35}));
  QTest::mouseMove(view, at(36));
  EXPECT_EQ(page.logic().selected().size(), 4u) << "no sweep once the button is up";
  // Another button sweeps them out again.
  QTest::mousePress(view, Qt::RightButton, {}, at(35));
  QTest::mouseMove(view, at(34));
  QTest::mouseRelease(view, Qt::RightButton, {}, at(34));
  EXPECT_EQ(page.logic().selected(), (std::vector<int64_t>{32, 33}));
}

TEST_P(PerformancePages, ASwitchTypeWithoutARowShowsNoneAndChangesNothing) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  {
    auto model = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
    auto record = awaitValue(model->freshAnalogKeyInfo(33));
    ASSERT_NE(record, nullptr);
    record->switchType(uint8_t{9});
    ASSERT_TRUE(awaitValue(model->writeAnalogKeyInfo(33, record)).taken());
  }
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic().loaded() && !page.logic().loading() && page.keyboard(); }));
  const size_t from = sim.requestCount(kb);
  clickKey(page, 33);
  ASSERT_TRUE(page.panelsShown());
  EXPECT_EQ(page.switchPanel()->dropdown()->current(), std::nullopt) << "no row of the table is chosen";
  processFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(writesSince(kb, from).empty()) << "and nothing is written until the user picks one";
  EXPECT_EQ(page.logic().levels().record(33)->switchType, 9);
}

// The 60% gauge of a selected key the keyboard reports pressed: the live bar in red down to its
// travel, and the next-switch marker in green where the key will release.
TEST(PerformancePagesSixty, ThePressedKeysGaugeShowsItsTravelAndTheNextSwitch) {
  AnalogRestore restore(kSixtyKeyboard);
  auto f = openFrame(kSixtyKeyboard);
  auto& page = *f.page;
  auto& logic = page.logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded() && !logic.loading() && page.keyboard(); }));
  logic.setPolling(false);
  // The first key the board has from record 20 on (its records have gaps where it has no key).
  int64_t key = -1;
  for (const auto& entry : logic.keys()) {
    if (entry->value() && *entry->value() && (*entry->value())->valid && (*entry->value())->code >= 20) {
      key = (*entry->value())->code;
      break;
    }
  }
  ASSERT_GE(key, 20);
  clickKey(page, key);
  ASSERT_TRUE(runUntil([&] { return page.panelsShown(); }));
  auto* rapid = page.rapidPanel();
  if (!rapid->rtSwitch()->value()) click(rapid->rtSwitch());
  // Written before the test ends, so that the keyboard's records are put back after it.
  ASSERT_TRUE(runUntil([&] { return page.indicatorPanel()->inputs().rapidTrigger && logic.pendingWrites() == 0 && f.model->pendingWrites() == 0;
  }));
  std::vector<double> travel(logic.keyInfos().size(), 0.0);
  travel[static_cast<size_t>(key)] = 2.0;
  logic.applyTravel(travel, {{static_cast<uint8_t>(key), true}});
  EXPECT_EQ(logic.liveKey(), std::optional<int64_t>(key));
  auto* gauge = page.indicatorPanel();
  ASSERT_TRUE(gauge->next().has_value()) << "the next switch is shown";
  EXPECT_TRUE(gauge->next()->pressed);
  const QRectF t = gauge->track();
  const double span = gauge->inputs().maxTravel;
  const QImage image = gauge->grab().toImage();
  EXPECT_EQ(image.pixelColor(QPointF(t.center().x(), t.top() + 1.0 * t.height() / span).toPoint()), QColor(Qt::red))
      << "the live bar above the key's travel";
  const double y = t.top() + gauge->next()->travel * t.height() / span;
  EXPECT_EQ(image.pixelColor(QPointF(t.left() - 8, y).toPoint()), ui::Look::sixty().performance.nextPressed)
      << "the next-switch marker";
}

// The gauge's next-switch marker takes the colour of the slider it names: while the key is
// pressed it stands where the key will release (RT Release), else where it will press again (RT
// Press), in each TKL look.
TEST(PerformancePagesTkl, TheNextSwitchMarkerTakesTheColourOfTheSliderItNames) {
  AnalogRestore restore(kTklKeyboard);
  auto f = openFrame(kTklKeyboard);
  auto& page = *f.page;
  auto& logic = page.logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded() && !logic.loading() && page.keyboard(); }));
  logic.setPolling(false);
  constexpr int64_t kKey = 20;
  clickKey(page, kKey);
  ASSERT_TRUE(runUntil([&] { return page.panelsShown(); }));
  auto* rapid = page.rapidPanel();
  if (!rapid->rtSwitch()->value()) click(rapid->rtSwitch());
  // Written before the test ends, so that the keyboard's records are put back after it.
  ASSERT_TRUE(runUntil([&] { return page.indicatorPanel()->inputs().rapidTrigger && logic.pendingWrites() == 0 && f.model->pendingWrites() == 0;
  }));
  auto* theme = ui::FrameTheme::of(f.top.get());
  for (const ui::TKLTheme* look : {&ui::TKLTheme::tkl(), &ui::TKLTheme::tklDark(), &ui::TKLTheme::tavrin(),
                                   &ui::TKLTheme::tavrinDark()}) {
    theme->setTkl(*look, false);
    processFor(std::chrono::milliseconds(30));
    SCOPED_TRACE(ui::Look::of(&page).name.toStdString());
    struct Step {
      double travel;
      bool pressed;
      RapidTriggerPanel::Group slider;
    };
    // Pressed deep, then released higher up.
    for (const Step& s : {Step{2.0, true, RapidTriggerPanel::release}, Step{1.0, false, RapidTriggerPanel::press}}) {
      std::vector<double> travel(logic.keyInfos().size(), 0.0);
      travel[static_cast<size_t>(kKey)] = s.travel;
      logic.applyTravel(travel, {{static_cast<uint8_t>(kKey), s.pressed}});
      auto* gauge = page.indicatorPanel();
      const auto next = gauge->next();
      ASSERT_TRUE(next.has_value());
      ASSERT_EQ(next->pressed, s.pressed);
      const QRectF t = gauge->track();
      const double y = t.top() + next->travel * t.height() / gauge->inputs().maxTravel;
      const QImage image = gauge->grab().toImage();
      // The marker's line where it reaches beyond the bar; the slider's thumb and filled part
      // are drawn in that colour.
      const QColor marker = image.pixelColor(QPointF(t.left() - 8, y).toPoint());
      const QImage slider = rapid->slider(s.slider)->grab().toImage();
      bool found = false;
      for (int py = 0; py < slider.height() && !found; ++py) {
        for (int px = 0; px < slider.width() && !found; ++px) found = slider.pixelColor(px, py) == marker;
      }
      EXPECT_TRUE(found) << (s.pressed ? "RT Release" : "RT Press") << " marker " << marker.name().toStdString();
    }
  }
}

// The TKL's pages work on the device model's records: a measurement request the keyboard
// took is not one of them.
TEST(PerformancePagesTkl, AMeasurementRequestIsNotWhatTheNextPageLoadsOrWrites) {
  const size_t kb = kTklKeyboard;
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto f = openFrame(kb);
  ASSERT_TRUE(runUntil([&] { return loadedPage(*f.page); }));
  const auto before = f.page->logic().levels().record(30)->maxValue;
  ASSERT_NE(before, 65535);
  clickKey(*f.page, 30);
  // The keyboard waits for a press that never comes.
  ASSERT_TRUE(sim.setCalibrationReply(kb, std::nullopt));
  const size_t asked = sim.requestCount(kb);
  click(f.page->switchPanel()->calibrateButton());
  ASSERT_TRUE(runUntil([&] {
    for (const auto& r : sim.requests(kb, asked)) {
      if (r.cmd == kAnalogCmd && r.index == 30 && maxAsked(r.payload) == 65535) return true;
    }
    return false;
  }));
  auto model = f.model;
  ASSERT_TRUE(runUntil([&] { return model->pendingWrites() == 0; })) << "the keyboard took the request";

  // The page is made anew over the same keyboard (a language change) while the key is being
  // measured; then the old one goes, its run with it.
  auto again = openFrame(kb, model);
  auto& page = *again.page;
  ASSERT_TRUE(runUntil([&] { return loadedPage(page); }));
  EXPECT_EQ(page.logic().levels().record(30)->maxValue, before) << "the new page loads the key's own maximum";
  const auto run = f.page->logic().calibration();
  f.top.reset();
  ASSERT_TRUE(runUntil([&] { return !run->running() && model->pendingWrites() == 0; }));

  // The next edit of the key writes its own maximum: the keyboard is not asked to measure it.
  clickKey(page, 30);
  const size_t from = sim.requestCount(kb), saves = sim.saves(kb);
  click(page.rapidPanel()->rtSwitch());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && page.logic().pendingWrites() == 0; }));
  for (const auto& r : sim.requests(kb, from)) {
    if (r.cmd == kAnalogCmd && !r.payload.empty()) { EXPECT_EQ(maxAsked(r.payload), before) << "key " << static_cast<int>(r.index); }
  }
  EXPECT_EQ(awaitValue(model->freshAnalogKeyInfo(30))->maxValue(), before);
}

// A TKL whose key records have a gap (an invalid record before its last key): the actuation
// point of a key after the gap, set apart and typed, reaches the keyboard at the key's own
// place in its records; the record before it stays as it was.
TEST(PerformancePagesTkl, TheActuationOfAKeyAfterAGapIsWrittenAtItsOwnIndex) {
  constexpr uint8_t kGap = 10;  // F10
  constexpr uint8_t kKey = 20;  // 4, on the number row
  const size_t kb = kTklKeyboard;
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  InvalidKeys gap(kb, {kGap});
  const auto before = sim.record(kb, kAnalogCmd, kKey - 1);
  auto f = openFrame(kb);
  ASSERT_TRUE(runUntil([&] { return loadedPage(*f.page); }));
  auto& page = *f.page;
  auto* view = page.keyboard();
  const auto place = placeOfRecord(*view, kb, kKey);
  ASSERT_TRUE(place);
  QWidget* under = view->childAt(*place);
  if (under == nullptr) under = view;
  clickAt(under, under->mapFrom(view, *place));
  EXPECT_EQ(page.logic().selected(), (std::vector<int64_t>{kKey}));

  const size_t from = sim.requestCount(kb);
  auto* actuation = page.actuationPanel();
  const auto saved = [&](size_t saves) {
    return runUntil([&] { return sim.saves(kb) == saves + 1 && page.logic().pendingWrites() == 0; });
  };
  if (!page.logic().apEnabled()) {
    const size_t saves = sim.saves(kb);
    clickAt(actuation->toggle());
    ASSERT_TRUE(saved(saves));
  }
  const size_t saves = sim.saves(kb);
  type(actuation->field(), QStringLiteral("1.5"));
  ASSERT_TRUE(saved(saves));
  const auto writes = writesSince(kb, from);
  ASSERT_FALSE(writes.empty());
  for (const auto& [cmd, index] : writes) {
    if (cmd == kAnalogCmd) {
      EXPECT_EQ(index, kKey);
    }
  }
  const auto record = sim.record(kb, kAnalogCmd, kKey);
  ASSERT_TRUE(record && record->size() > 13);
  EXPECT_EQ((*record)[12] | (*record)[13] << 8, 1500) << "the actuation point";
  EXPECT_EQ(sim.record(kb, kAnalogCmd, kKey - 1), before) << "the key before it";
}

// A page opened while a calibration has the backlight off (here the lighting page over the same
// keyboard) shows the lights as the run will put them back, and they come back so.
TEST(PerformancePagesTkl, ALightingPageOpenedDuringACalibrationShowsTheLightsAsTheyComeBack) {
  const size_t kb = kTklKeyboard;
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  const auto sw = [&] {
    auto effect = awaitValue(client::VeyraDevice(idOf(kb)).getLedEffect());
    return effect ? effect->sw() : std::nullopt;
  };
  const auto lit = sw();
  ASSERT_TRUE(lit.has_value() && *lit != 0) << "the backlight is on";
  auto f = openFrame(kb);
  ASSERT_TRUE(runUntil([&] { return loadedPage(*f.page); }));
  clickKey(*f.page, 30);
  ASSERT_TRUE(sim.setCalibrationReply(kb, std::nullopt));
  click(f.page->switchPanel()->calibrateButton());
  ASSERT_TRUE(runUntil([&] { return f.page->logic().calibrating() && sw() == 0; })) << "the run has the lights off";

  auto top = std::make_unique<QWidget>();
  new ui::FrameTheme(top.get(), ui::FrameKind::tkl);
  screens::PageEnv env;
  env.options = screens::frameOptions(ui::FrameKind::tkl);
  env.model = f.model;
  auto* lighting = dynamic_cast<screens::lighting::LightingPage*>(screens::makePage(screens::PageKind::led, env, top.get()));
  ASSERT_NE(lighting, nullptr);
  top->resize(1920, 1300);
  lighting->resize(top->size());
  top->show();
  ASSERT_TRUE(runUntil([&] { return lighting->logic().loaded() && !lighting->logic().loading(); }));
  EXPECT_EQ(sw(), 0) << "the run still has the lights off";
  EXPECT_TRUE(lighting->controls()->onOff()->value()) << "\"LED ON/OFF\" shows them as they come back";

  click(f.page->switchPanel()->cancelButton());
  ASSERT_TRUE(runUntil([&] { return !f.page->logic().calibrating() && f.model->pendingWrites() == 0; }));
  EXPECT_EQ(sw(), lit) << "the backlight is back";
  EXPECT_TRUE(lighting->controls()->onOff()->value());
  EXPECT_EQ(f.model->ledEffect.sw(), *lit) << "and the model follows the keyboard";
}

TEST_P(PerformancePages, ARecordTooShortForTheKeysSettingsIsNotWrittenAndThePageSaysSo) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  for (const size_t length : {size_t{2}, size_t{13}}) {
    SCOPED_TRACE(length);
    AnalogRestore restore(kb);
    const Bytes full = *sim.record(kb, kAnalogCmd, 33);
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_TRUE(sim.putRecord(kb, kAnalogCmd, 33, cut));
    auto f = openFrame(kb);
    auto& page = *f.page;
    ASSERT_TRUE(runUntil([&] { return loadedPage(page); }));
    clickKey(page, 34);
    clickKey(page, 33);
    ASSERT_TRUE(page.panelsShown());
    const size_t from = sim.requestCount(kb), saves = sim.saves(kb);
    click(page.rapidPanel()->rtSwitch());
    // The key with room for its settings is written and saved; the short one is not, and the
    // page names it once the change was saved.
    ASSERT_TRUE(runUntil([&] {
      return sim.saves(kb) == saves + 1 && page.logic().pendingWrites() == 0 &&
             page.failureText().contains(QStringLiteral("33"));
    })) << page.failureText().toStdString();
    EXPECT_EQ(writesSince(kb, from), (WriteList{{kAnalogCmd, 34}, {kSaveAllCmd, 0}}));
    EXPECT_EQ(sim.record(kb, kAnalogCmd, 33), cut);

    // The short key alone: nothing is written at all.
    clickKey(page, 34);
    ASSERT_EQ(page.logic().selected(), (std::vector<int64_t>{33}));
    const size_t alone = sim.requestCount(kb);
    click(page.rapidPanel()->rtSwitch());
    ASSERT_TRUE(runUntil([&] { return page.logic().pendingWrites() == 0 && f.model->pendingWrites() == 0; }));
    EXPECT_TRUE(writesSince(kb, alone).empty());
    EXPECT_FALSE(page.failureText().isEmpty());
    EXPECT_EQ(sim.record(kb, kAnalogCmd, 33), cut);
  }
}

TEST_P(PerformancePages, RefusalsOfAChangeAreShownInThePageUntilAChangeIsSaved) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  AnalogRestore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return loadedPage(page); }));
  clickKey(page, 20);
  clickKey(page, 22);
  struct Case {
    const char* name;
    int cmd;
    int index;
  };
  for (const Case& c : {Case{"a refused analog write", kAnalogCmd, 22}, Case{"a refused save", kSaveAllCmd, -1}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(page.failureText().isEmpty());
    const size_t saves = sim.saves(kb);
    ASSERT_TRUE(sim.setFaults(kb, c.cmd, c.index, 1, 1));
    click(page.rapidPanel()->rtSwitch());
    ASSERT_TRUE(runUntil([&] { return !page.failureText().isEmpty() && page.logic().pendingWrites() == 0; }));
    EXPECT_EQ(sim.saves(kb), saves) << "nothing saved";
    // The next change the keyboard takes and saves clears the text.
    ASSERT_TRUE(runUntil([&] { return f.model->pendingWrites() == 0; }));
    click(page.rapidPanel()->rtSwitch());
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && page.logic().pendingWrites() == 0; }));
    EXPECT_TRUE(runUntil([&] { return page.failureText().isEmpty(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(BothFrames, PerformancePages, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return param.param == kTklKeyboard ? "Tkl" : "Sixty";
                         });

}  // namespace
}  // namespace quillon::testing
