// The settings page of each frame over its simulated keyboard: what a user does with the
// pointer, and what the keyboard then holds and was sent, in order.
#include "screens/page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "device/app_context.h"
#include "device/device.h"
#include "logic/firmware/firmware_version_checker.h"
#include "screens/frames/frame_parts.h"
#include "screens/settings/curve_editor.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_tabs.h"
#include "sim_support/sim_fixture.h"
#include "ui/controls/controls.h"
#include "ui/controls/panels.h"
#include "ui/controls/styled_button.h"
#include "ui/controls/vertical_tabs.h"
#include "ui/overlay/confirm_prompt.h"

namespace quillon::testing {
namespace {

using namespace screens::settings;
using ::quillon::settings::SettingsTab;

constexpr int kOptions = 0x03, kSaveAll = 0x0D, kRestart = 0x0E, kGamepad = 0x28;

struct Frame {
  std::unique_ptr<QWidget> top;
  SettingsPage* page = nullptr;
  std::shared_ptr<model::VeyraDevice> model;
  size_t keyboard = 0;
};

Frame openFrame(size_t keyboard) {
  Frame f;
  f.keyboard = keyboard;
  const auto kind = keyboard == kTklKeyboard ? ui::FrameKind::tkl : ui::FrameKind::sixty;
  f.top = std::make_unique<QWidget>();
  new ui::FrameTheme(f.top.get(), kind);
  f.model = model::VeyraDevice::create(client::VeyraDevice(idOf(keyboard)));
  screens::PageEnv env;
  env.options = screens::frameOptions(kind);
  env.model = f.model;
  f.page =
      dynamic_cast<SettingsPage*>(screens::makePage(screens::PageKind::setting, env, f.top.get()));
  f.top->resize(1920, 900);
  f.page->resize(f.top->size());
  f.top->show();
  return f;
}

void click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

int tabIndex(const Frame& f, SettingsTab tab) {
  const auto& tabs = f.page->env().options.settings.tabs;
  return static_cast<int>(std::find(tabs.begin(), tabs.end(), tab) - tabs.begin());
}

// Clicks the tab's row in the menu and waits for its page to be ready.
template <class Tab>
Tab* openTab(Frame& f, SettingsTab tab) {
  const int i = tabIndex(f, tab);
  auto* menu = f.page->menu();
  if (f.page->controller().current() != i) {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(i).center().toPoint());
  }
  Tab* shown = nullptr;
  EXPECT_TRUE(runUntil([&] {
    shown = dynamic_cast<Tab*>(f.page->currentTab());
    return shown && shown->ready() && !f.page->view()->sliding();
  })) << "tab "
      << i;
  return shown;
}

std::shared_ptr<client::GamePadCfg> keyboardGamepad(const Frame& f) {
  return awaitValue(f.model->freshGamepadCfg());
}

class SettingsPages : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    SimLibrary::get().clearFaults(kTklKeyboard);
    SimLibrary::get().clearFaults(kSixtyKeyboard);
    model::AppContext::instance().bootloaderPending = false;
  }
};

TEST_P(SettingsPages, TheGamepadTypeAndADraggedCurvePointReachTheKeyboardThenSaveAll) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
  ASSERT_NE(tab, nullptr);
  if (tab->findChild<QWidget*>(QStringLiteral("firmwareUpdateNeeded"))) {
    GTEST_SKIP() << "the simulated keyboard lists no gamepad API";
  }
  const uint8_t before = keyboardGamepad(f)->option().value_or(0);
  size_t from = SimLibrary::get().requestCount(f.keyboard);
  click(tab->typeButton(1));  // CLASSIC CONTROLLER
  ASSERT_TRUE(runUntil([&] {
    const auto w = writesSince(f.keyboard, from);
    return w.size() >= 2 && w.back().first == kSaveAll;
  }));
  EXPECT_EQ(writesSince(f.keyboard, from), (WriteList{{kGamepad, 0}, {kSaveAll, 0}}));
  auto stored = keyboardGamepad(f);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type(), 1);
  EXPECT_EQ(stored->option(), before);

  // The second point dragged right and up.
  auto* graph = tab->curve()->graph();
  const auto startCurve = graph->curve();
  const QPoint at = graph->pointAt(1).toPoint();
  from = SimLibrary::get().requestCount(f.keyboard);
  QTest::mousePress(graph, Qt::LeftButton, {}, at);
  QTest::mouseMove(graph, at + QPoint(10, -40));
  QTest::mouseRelease(graph, Qt::LeftButton, {}, at + QPoint(10, -40));
  ASSERT_TRUE(runUntil([&] {
    const auto w = writesSince(f.keyboard, from);
    return w.size() >= 2 && w.back().first == kSaveAll;
  }));
  EXPECT_EQ(writesSince(f.keyboard, from), (WriteList{{kGamepad, 0}, {kSaveAll, 0}}));
  stored = keyboardGamepad(f);
  const auto points = stored->points().value_or(std::vector<std::pair<uint8_t, uint8_t>>{});
  ASSERT_GE(points.size(), 8u);
  const auto expected = ::quillon::settings::reportCurve(graph->curve());
  const std::vector<std::pair<uint8_t, uint8_t>> first(points.begin(), points.begin() + 8);
  EXPECT_EQ(first, expected);
  EXPECT_NE(graph->curve()[1], startCurve[1]);
}

TEST_P(SettingsPages, AGamepadOptionChangesItsBitAndKeepsTheOthers) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
  ASSERT_NE(tab, nullptr);
  if (tab->findChild<QWidget*>(QStringLiteral("firmwareUpdateNeeded"))) GTEST_SKIP();
  // An option byte of 9 on the keyboard: bit 0 and bit 3.
  auto record = keyboardGamepad(f);
  record->option(9);
  ASSERT_TRUE(awaitValue(f.model->writeGamepadCfg(record->deepClone())).taken());
  f.model->gamePad.gamePadCfg.reset();
  awaitValue(f.model->gamePad.initialize(f.model, true));
  f.page->controller().animateTo(0);
  tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(tab->optionSwitch(0)->value());
  const size_t from = SimLibrary::get().requestCount(f.keyboard);
  click(tab->optionSwitch(0));
  ASSERT_TRUE(runUntil([&] {
    return !writesSince(f.keyboard, from).empty() &&
           writesSince(f.keyboard, from).back().first == kSaveAll;
  }));
  EXPECT_EQ(keyboardGamepad(f)->option(), 8);
}

// The help badges: the gamepad options' play their animations alone; the multisampling help
// shows its text, beside its animation in the 60% frame.
TEST_P(SettingsPages, TheHelpBadgesShowTheirAnimations) {
  Frame f = openFrame(GetParam());
  auto* gamepad = openTab<GamepadTab>(f, SettingsTab::gamepad);
  ASSERT_NE(gamepad, nullptr);
  if (!gamepad->findChild<QWidget*>(QStringLiteral("firmwareUpdateNeeded"))) {
    std::vector<QString> animations;
    for (auto* badge : gamepad->findChildren<ui::controls::TooltipIcon*>()) {
      EXPECT_TRUE(badge->controller()->content().text.isEmpty());
      animations.push_back(badge->controller()->content().animation);
    }
    EXPECT_EQ(animations, (std::vector<QString>{QStringLiteral("assets/gifs/gamepad_enable_keyboard_keys.gif"),
                                                QStringLiteral("assets/gifs/gamepad_mapping_override.gif"),
                                                QStringLiteral("assets/gifs/snappy_joystick.gif")}));
  }
  auto* keyboard = openTab<KeyboardTab>(f, SettingsTab::keyboard);
  ASSERT_NE(keyboard, nullptr);
  auto* badge = keyboard->findChild<ui::controls::TooltipIcon*>();
  ASSERT_NE(badge, nullptr);
  EXPECT_FALSE(badge->controller()->content().text.isEmpty());
  EXPECT_EQ(badge->controller()->content().animation,
            GetParam() == kSixtyKeyboard ? QStringLiteral("assets/gifs/multisampling.gif") : QString());
}

TEST_P(SettingsPages, APollingRateIsWrittenAndSavedBeforeTheAcceptedRestart) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<KeyboardTab>(f, SettingsTab::keyboard);
  ASSERT_NE(tab, nullptr);
  const size_t from = SimLibrary::get().requestCount(f.keyboard);
  click(tab->rateButton(3));  // 8K
  ASSERT_TRUE(runUntil([&] { return tab->prompt() != nullptr; }));
  click(tab->prompt()->okButton());
  ASSERT_TRUE(runUntil([&] {
    const auto w = writesSince(f.keyboard, from);
    return !w.empty() && w.back().first == kRestart;
  }));
  EXPECT_EQ(writesSince(f.keyboard, from),
            (WriteList{{kOptions, 0}, {kSaveAll, 0}, {kRestart, 0}}));
  // The keyboard restarts and comes back with the new code.
  ASSERT_TRUE(SimLibrary::get().waitForConnections(
      [&](const auto& events) { return !events.empty() && events.back().connected; }));
  processFor(std::chrono::milliseconds(300));
  auto again = model::VeyraDevice::create(client::VeyraDevice(idOf(f.keyboard)));
  auto options = awaitValue(again->freshOptions());
  ASSERT_TRUE(options);
  EXPECT_EQ(options->usbSpeed(), 1);
}

TEST_P(SettingsPages, ARefusedRateWriteShowsItsFailureAndSendsNoRestart) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<KeyboardTab>(f, SettingsTab::keyboard);
  ASSERT_NE(tab, nullptr);
  SimLibrary::get().setFaults(f.keyboard, kOptions, -1, 1, 1);
  const size_t from = SimLibrary::get().requestCount(f.keyboard);
  click(tab->rateButton(1));  // 2K
  ASSERT_TRUE(runUntil([&] { return tab->prompt() != nullptr; }));
  click(tab->prompt()->okButton());
  ASSERT_TRUE(runUntil([&] { return !tab->failure().isEmpty(); }));
  processFor(std::chrono::milliseconds(200));
  for (const auto& w : writesSince(f.keyboard, from)) EXPECT_NE(w.first, kRestart);
}

TEST_P(SettingsPages, ALinkOpensItsHttpsAddressInTheOpener) {
  struct Fake : ::quillon::settings::UrlOpener {
    std::vector<QUrl> opened;
    void open(const QUrl& url) override { opened.push_back(url); }
  };
  auto fake = std::make_shared<Fake>();
  setUrlOpener(fake);
  Frame f = openFrame(GetParam());
  auto* tab = openTab<GuideTab>(f, SettingsTab::guide);
  ASSERT_NE(tab, nullptr);
  click(tab->link(0));
  click(tab->link(8));
  ASSERT_EQ(fake->opened.size(), 2u);
  EXPECT_EQ(fake->opened[0], QUrl(QString::fromLatin1(::quillon::settings::guideLinks()[0].url)));
  EXPECT_EQ(fake->opened[1].scheme(), QStringLiteral("https"));
  setUrlOpener(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothFrames, SettingsPages, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const auto& param) {
                           return param.param == kTklKeyboard ? "tkl" : "sixty";
                         });

// Puts the keyboard's option record back as it was when the scope ends.
class OptionsGuard {
 public:
  explicit OptionsGuard(size_t keyboard)
      : keyboard_(keyboard), kept_(SimLibrary::get().record(keyboard, kOptions, 0)) {}
  ~OptionsGuard() {
    if (kept_) SimLibrary::get().putRecord(keyboard_, kOptions, 0, *kept_);
  }
  OptionsGuard(const OptionsGuard&) = delete;
  OptionsGuard& operator=(const OptionsGuard&) = delete;

 private:
  size_t keyboard_;
  std::optional<Bytes> kept_;
};

// An option record with the ranges a keyboard reports: multisampling 10 of 40, dimming after
// 5 and turn-off after 10 of 60 minutes, power saving on.
Bytes optionRecord() {
  Bytes r(38, 0);
  r[23] = 3;
  r[32] = 10;
  r[33] = 40;
  r[34] = 5;
  r[35] = 60;
  r[36] = 10;
  r[37] = 60;
  return r;
}

TEST_P(SettingsPages, PowerSavingFlipsBit7AndATimeSliderMovesBothTimes) {
  OptionsGuard guard(GetParam());
  ASSERT_TRUE(SimLibrary::get().putRecord(GetParam(), kOptions, 0, optionRecord()));
  Frame f = openFrame(GetParam());
  auto* tab = openTab<KeyboardTab>(f, SettingsTab::keyboard);
  ASSERT_NE(tab, nullptr);
  if (tab->powerSwitch() == nullptr)
    GTEST_SKIP() << "this frame's keyboard tab has no power saving";
  auto& options = f.model->deviceOptions;
  const bool was = ::quillon::settings::powerSavingOn(options.ledTurnOffTime());
  size_t from = SimLibrary::get().requestCount(kTklKeyboard);
  click(tab->powerSwitch());
  ASSERT_TRUE(runUntil([&] {
    const auto w = writesSince(kTklKeyboard, from);
    return !w.empty() && w.back().first == kSaveAll;
  }));
  auto stored = awaitValue(f.model->freshOptions());
  EXPECT_EQ((stored->ledTurnOffTime().value_or(0) & 0x80) == 0, !was);
  EXPECT_EQ((stored->ledDimmingTime().value_or(0) & 0x80) == 0, !was);
  if (!::quillon::settings::powerSavingOn(options.ledTurnOffTime())) {
    from = SimLibrary::get().requestCount(kTklKeyboard);
    click(tab->powerSwitch());
    ASSERT_TRUE(runUntil([&] {
      const auto w = writesSince(kTklKeyboard, from);
      return !w.empty() && w.back().first == kSaveAll;
    }));
  }
  // The turn-off time dragged to its middle: 30 minutes (the dimming time follows down).
  auto* slider = tab->turnOffSlider();
  const QRectF track = slider->trackRect();
  from = SimLibrary::get().requestCount(kTklKeyboard);
  const QPoint start(static_cast<int>(track.right() - 1), static_cast<int>(track.center().y()));
  const QPoint middle(static_cast<int>(track.left() + track.width() * 29.0 / 59.0),
                      static_cast<int>(track.center().y()));
  QTest::mousePress(slider, Qt::LeftButton, {}, start);
  QTest::mouseMove(slider, middle);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, middle);
  ASSERT_TRUE(runUntil([&] {
    const auto w = writesSince(kTklKeyboard, from);
    return !w.empty() && w.back().first == kSaveAll;
  }));
  stored = awaitValue(f.model->freshOptions());
  const int64_t off = stored->ledTurnOffTime().value_or(0);
  EXPECT_NEAR(static_cast<double>(off & 0x7F), 30, 1);
  EXPECT_LE(stored->ledDimmingTime().value_or(0) & 0x7F, off & 0x7F);
}

// The keyboard's own option record (multisampling 2 of 8, dimming after 5 and turn-off after
// 10 of 60 minutes): the multisampling bar and the time sliders move and write what they show.
TEST_P(SettingsPages, TheKeyboardsOwnRangesLetTheSlidersMove) {
  auto& sim = SimLibrary::get();
  const size_t kb = GetParam();
  OptionsGuard guard(kb);
  Frame f = openFrame(kb);
  auto* tab = openTab<KeyboardTab>(f, SettingsTab::keyboard);
  ASSERT_NE(tab, nullptr);
  const auto dragOn = [&](QWidget* w, QRectF track, double share) {
    const QPoint start(static_cast<int>(track.left() + 1), static_cast<int>(track.center().y()));
    const QPoint end(static_cast<int>(track.left() + track.width() * share),
                     static_cast<int>(track.center().y()));
    const size_t from = sim.requestCount(kb);
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    QTest::mouseMove(w, end);
    QTest::mouseRelease(w, Qt::LeftButton, {}, end);
    return runUntil([&] {
      const auto writes = writesSince(kb, from);
      return !writes.empty() && writes.back().first == kSaveAll;
    });
  };
  auto* bar = tab->multisampling();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 8);
  EXPECT_EQ(bar->value(), 2);
  ASSERT_TRUE(dragOn(bar, bar->bar(), 0.76));
  EXPECT_EQ(awaitValue(f.model->freshOptions())->hkMultisampling(), std::optional<uint8_t>(6));
  if (auto* slider = tab->dimmingSlider()) {
    ASSERT_TRUE(dragOn(slider, slider->trackRect(), 29.5 / 59.0));
    const auto stored = awaitValue(f.model->freshOptions());
    EXPECT_NEAR(static_cast<double>(stored->ledDimmingTime().value_or(0) & 0x7F), 30, 1);
    EXPECT_GE(stored->ledTurnOffTime().value_or(0) & 0x7F, stored->ledDimmingTime().value_or(0) & 0x7F)
        << "the turn-off time follows up";
  }
}

TEST(SettingsPage, AFailedBootloaderEntryClearsThePendingUpdate) {
  // A keyboard that is gone: the command cannot be sent.
  Frame f;
  f.top = std::make_unique<QWidget>();
  new ui::FrameTheme(f.top.get(), ui::FrameKind::tkl);
  client::DeviceId gone{};
  f.model = model::VeyraDevice::create(client::VeyraDevice(gone));
  screens::PageEnv env;
  env.options = screens::frameOptions(ui::FrameKind::tkl);
  env.model = f.model;
  f.page = new SettingsPage(env, f.top.get());
  f.top->resize(1920, 900);
  f.page->resize(f.top->size());
  f.top->show();
  f.page->controller().animateTo(2);
  FirmwareTab* tab = nullptr;
  ASSERT_TRUE(runUntil([&] {
    tab = dynamic_cast<FirmwareTab*>(f.page->currentTab());
    return tab != nullptr;
  }));
  model::AppContext::instance().bootloaderPending = false;
  click(tab->updateButton());
  ASSERT_TRUE(runUntil([&] { return !tab->failure().isEmpty(); }));
  // A later ordinary unplug must not open the update page.
  EXPECT_FALSE(model::AppContext::instance().bootloaderPending);
}

// Last: the keyboards leave for their bootloaders.
TEST_P(SettingsPages, ZUpdateFromTheFirmwareTabSendsTheKeyboardToItsBootloader) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<FirmwareTab>(f, SettingsTab::firmware);
  ASSERT_NE(tab, nullptr);
  const size_t from = SimLibrary::get().requestCount(f.keyboard);
  click(tab->updateButton());
  EXPECT_TRUE(model::AppContext::instance().bootloaderPending);
  ASSERT_TRUE(runUntil([&] {
    const auto w = writesSince(f.keyboard, from);
    return !w.empty() && w.back().first == kRestart;
  }));
  ASSERT_TRUE(SimLibrary::get().waitForConnections(
      [&](const auto& events) { return !events.empty() && events.back().connected; }));
  processFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(tab->failure().isEmpty());
  EXPECT_TRUE(model::AppContext::instance().bootloaderPending);
}

}  // namespace
}  // namespace quillon::testing
