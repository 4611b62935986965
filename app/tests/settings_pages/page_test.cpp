// The settings page of each frame over its simulated keyboard: what a user does with the
// pointer, and what the keyboard then holds and was sent, in order.
#include "screens/page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <map>
#include <memory>

#include "device/app_context.h"
#include "device/device.h"
#include "logic/firmware/firmware_store.h"
#include "logic/firmware/firmware_version_checker.h"
#include "logic/settings/firmware_tab.h"
#include "screens/frames/frame_parts.h"
#include "screens/settings/curve_editor.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_tabs.h"
#include "sim_support/sim_fixture.h"
#include "support/loopback_http.h"
#include "widget_support/pointer_input.h"
#include "widget_support/shown_locale.h"
#include "ui/controls/controls.h"
#include "ui/widgets/plain_label.h"
#include "ui/controls/panels.h"
#include "ui/controls/styled_button.h"
#include "ui/controls/vertical_tabs.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/overlay/overlay_host.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/theme/look_style.h"
#include "ui/widgets/plain_label.h"

namespace quillon::testing {
namespace {

using namespace screens::settings;
using ::quillon::settings::SettingsTab;

constexpr int kOptions = 0x03, kSaveAll = 0x0D, kRestart = 0x0E, kAnalog = 0x1C;
constexpr uint8_t kGamepad = 0x28;

struct Frame {
  std::unique_ptr<QWidget> top;
  SettingsPage* page = nullptr;
  std::shared_ptr<model::VeyraDevice> model;
  size_t keyboard = 0;
  // The frame's active profile, which it sets once the keyboard took a switch.
  std::unique_ptr<model::StateData<int64_t>> profile = std::make_unique<model::StateData<int64_t>>(0);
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
  env.activeProfile = f.profile.get();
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

// The notice over the window, if one shows.
ui::ConfirmPrompt* shownNotice(QWidget* window) {
  for (auto* e : ui::OverlayHost::of(window)->entries()) {
    auto* p = qobject_cast<ui::ConfirmPrompt*>(e);
    if (p && p->objectName() == QLatin1String("notice")) return p;
  }
  return nullptr;
}

std::shared_ptr<client::GamePadCfg> keyboardGamepad(const Frame& f) {
  return awaitValue(f.model->freshGamepadCfg());
}

// The update button's caption while it offers an update: "Update" on the TKL, as the first
// step of its guide names it; "Update Now" on the 60%.
QString updateCaption(const Frame& f) { return keyText(f.keyboard == kTklKeyboard ? "update" : "updateNow"); }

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

// The XBOX CONTROLLER button says "Comming soon" in a bubble that opens while the pointer rests
// on it (through the scaled canvas on the TKL), not in the platform's tooltip.
TEST_P(SettingsPages, TheXboxControllerSaysComingSoonInABubble) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
  ASSERT_NE(tab, nullptr);
  if (tab->findChild<QWidget*>(QStringLiteral("firmwareUpdateNeeded"))) {
    GTEST_SKIP() << "the simulated keyboard lists no gamepad API";
  }
  QWidget* xbox = tab->typeButton(2);
  EXPECT_TRUE(xbox->toolTip().isEmpty());
  auto* tip = xbox->findChild<ui::controls::TooltipController*>();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->content().text, QStringLiteral("Comming soon"));
  moveTo(xbox, xbox->rect().center());
  EXPECT_TRUE(runUntil([&] { return tip->isShown(); }, std::chrono::seconds(2))) << "the bubble opens";
}

// The console lines of the gamepad tab: the configuration's bytes as read and as sent, in
// lower-case hex on the TKL and in decimal on the 60%, and the saved type and option.
TEST_P(SettingsPages, TheGamepadTabTellsTheConfigurationOnTheConsole) {
  Frame f = openFrame(GetParam());
  const auto bytes = keyboardGamepad(f)->intoVec();
  const bool hex = f.page->env().options.settings.gamepadBytesInHex;
  EXPECT_EQ(hex, GetParam() == kTklKeyboard);
  ::testing::internal::CaptureStdout();
  auto* tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
  if (!tab || tab->findChild<QWidget*>(QStringLiteral("firmwareUpdateNeeded"))) {
    ::testing::internal::GetCapturedStdout();
    GTEST_SKIP() << "the simulated keyboard lists no gamepad API";
  }
  const size_t from = SimLibrary::get().requestCount(f.keyboard);
  click(tab->typeButton(1));  // CLASSIC CONTROLLER
  const bool saved = runUntil([&] {
    const auto w = writesSince(f.keyboard, from);
    return w.size() >= 2 && w.back().first == kSaveAll;
  });
  processFor(std::chrono::milliseconds(50));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(saved);
  const std::string read = "get gamepad config " + ::quillon::settings::gamepadBytesText(bytes, hex);
  EXPECT_NE(printed.find(read + "\n"), std::string::npos) << read;
  auto sent = keyboardGamepad(f)->intoVec();
  const std::string set = "set gamepad config " + ::quillon::settings::gamepadBytesText(sent, hex);
  EXPECT_NE(printed.find(set + "\n"), std::string::npos) << set;
  EXPECT_NE(printed.find("Gamepad configuration saved: type=1, option=" +
                         std::to_string(keyboardGamepad(f)->option().value_or(0)) + "\n"),
            std::string::npos);
}

TEST_P(SettingsPages, AGamepadOptionChangesItsBitAndKeepsTheOthers) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
  ASSERT_NE(tab, nullptr);
  if (tab->findChild<QWidget*>(QStringLiteral("firmwareUpdateNeeded"))) GTEST_SKIP();
  // An option byte of 9 on the keyboard: bit 0 and bit 3.
  auto record = keyboardGamepad(f);
  record->option(9);
  // The model's part takes the keyboard's echo.
  ASSERT_TRUE(awaitValue(f.model->writeGamepadCfg(record->deepClone())).taken());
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

// The keyboard tab's buttons take their look's sizes; the speed, the value and the accuracy
// stand under the multisampling bar at its left, in its middle and at its right.
TEST_P(SettingsPages, TheKeyboardTabsButtonsAndTheBarsMarksStandWhereTheirLookPutsThem) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<KeyboardTab>(f, SettingsTab::keyboard);
  ASSERT_NE(tab, nullptr);
  const auto& look = ui::Look::of(tab).settings;
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(tab->rateButton(i)->size(), look.rateButton);
  EXPECT_EQ(tab->calibrateButton()->size(), look.startButton);
  const auto at = [&](const QWidget* w) { return QRect(w->mapTo(tab, QPoint(0, 0)), w->size()); };
  const QRect bar = at(tab->multisampling());
  const auto& marks = tab->multisamplingMarks()->labels();
  const QRect speed = at(marks[0]), value = at(marks[1]), accuracy = at(marks[2]);
  EXPECT_EQ(marks[0]->text(), keyText("speed"));
  EXPECT_EQ(marks[2]->text(), keyText("accuracy"));
  EXPECT_GT(speed.top(), bar.bottom()) << "under the bar";
  EXPECT_EQ(speed.left(), bar.left());
  EXPECT_LE(std::abs(value.center().x() - bar.center().x()), 1);
  EXPECT_EQ(accuracy.right(), bar.right());
  EXPECT_LT(speed.right(), value.left());
  EXPECT_LT(value.right(), accuracy.left());
}

TEST_P(SettingsPages, APollingRateIsWrittenAndSavedBeforeTheAcceptedRestart) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<KeyboardTab>(f, SettingsTab::keyboard);
  ASSERT_NE(tab, nullptr);
  const size_t from = SimLibrary::get().requestCount(f.keyboard);
  click(tab->rateButton(3));  // 8K
  ASSERT_TRUE(runUntil([&] { return tab->prompt() != nullptr; }));
  click(tab->prompt()->okButton());
  // The window says the keyboard restarts before the restart leaves (the keyboard, and its
  // frame, go with it).
  bool toldBeforeRestart = false;
  ASSERT_TRUE(runUntil([&] {
    const bool told = shownNotice(f.top.get()) != nullptr;
    const auto w = writesSince(f.keyboard, from);
    toldBeforeRestart = told;
    return !w.empty() && w.back().first == kRestart;
  }));
  EXPECT_TRUE(toldBeforeRestart);
  EXPECT_EQ(writesSince(f.keyboard, from),
            (WriteList{{kOptions, 0}, {kSaveAll, 0}, {kRestart, 0}}));
  if (auto* notice = shownNotice(f.top.get())) {
    EXPECT_EQ(notice->texts().title, ui::texts()->pollingRate());
    EXPECT_EQ(notice->texts().message, ui::texts()->rebootStarted());
  }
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
  ASSERT_TRUE(runUntil([&] { return !tab->failureText().isEmpty(); }));
  processFor(std::chrono::milliseconds(200));
  for (const auto& w : writesSince(f.keyboard, from)) EXPECT_NE(w.first, kRestart);
  EXPECT_EQ(shownNotice(f.top.get()), nullptr) << "no restart, so no word of one";
}

// Keeps what the page opens in the browser.
struct RecordingOpener : ::quillon::settings::UrlOpener {
  std::vector<QUrl> opened;
  void open(const QUrl& url) override { opened.push_back(url); }
};

TEST_P(SettingsPages, ALinkOpensItsHttpsAddressInTheOpener) {
  auto fake = std::make_shared<RecordingOpener>();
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

// The guide tab's contact: a blue 78 x 25 badge that says CONTACT US on the 60% tab, the titled
// card on the TKL tab.
TEST_P(SettingsPages, TheGuideTabsContactIsTheFramesOwn) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<GuideTab>(f, SettingsTab::guide);
  ASSERT_NE(tab, nullptr);
  ASSERT_NE(tab->contact(), nullptr);
  if (GetParam() == kSixtyKeyboard) {
    EXPECT_EQ(tab->contactText().toStdString(), "CONTACT US");
    EXPECT_EQ(tab->contact()->size(), QSize(78, 25));
    const QImage badge = tab->contact()->grab().toImage();
    EXPECT_EQ(QColor(badge.pixel(1, badge.height() / 2)), ui::Look::sixty().accent) << "the badge is blue";
  } else {
    EXPECT_EQ(tab->contactText().toStdString(), "   Contact Us");
  }
}

// The calibration tutorial of the 60% keyboard tab, with the videos given here and no web view
// module: its poster plays the configured video for the locale in the browser. The TKL tab
// has none.
TEST_P(SettingsPages, TheCalibrationPosterPlaysTheConfiguredVideoInTheBrowser) {
  const QUrl address(QStringLiteral("https://www.youtube.com/embed/calibration"));
  ui::controls::TutorialVideo::Scoped videos(
      [address] {
        tutorial::TutorialVideos v;
        v.calibration = address;
        v.calibrationKorean = QUrl(QStringLiteral("https://www.youtube.com/embed/calibration-ko"));
        return v;
      },
      QString());
  auto fake = std::make_shared<RecordingOpener>();
  setUrlOpener(fake);
  Frame f = openFrame(GetParam());
  auto* tab = openTab<KeyboardTab>(f, SettingsTab::keyboard);
  ASSERT_NE(tab, nullptr);
  if (GetParam() == kTklKeyboard) {
    EXPECT_EQ(tab->tutorial(), nullptr);
  } else {
    ASSERT_NE(tab->tutorial(), nullptr);
    EXPECT_EQ(tab->tutorial()->size(), QSize(520, 270));
    click(tab->tutorial()->poster());
    EXPECT_EQ(fake->opened, std::vector<QUrl>{address});
  }
  setUrlOpener(nullptr);
}

// The calibration guide as each frame gives it: the 60% tab describes the calibration with the
// guide's first text and numbers the five texts after it under the heading, beside a "START"
// button; the TKL tab numbers the first five texts and its button says start.
TEST_P(SettingsPages, TheCalibrationGuideShowsTheFramesTextsInOrder) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<KeyboardTab>(f, SettingsTab::keyboard);
  ASSERT_NE(tab, nullptr);
  const auto guide = [](int i) { return keyText(("keyCalibrateGuide" + std::to_string(i)).c_str()); };
  QStringList expected;
  int first = 0;
  if (GetParam() == kSixtyKeyboard) {
    expected << guide(0);
    first = 1;
  }
  expected << keyText("howToCalibrate");
  for (int i = first; i < first + 5; ++i) expected << guide(i);
  EXPECT_EQ(tab->guideLines().join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
  EXPECT_EQ(tab->calibrateButton()->caption().toStdString(),
            GetParam() == kSixtyKeyboard ? std::string("START") : keyText("start").toStdString());
}

// The response curve is drawn whole inside its plot: every point's dot (radius 5) within the plot,
// the keyboard's straight factory curve from 0 mm at the plot's left to 4 mm at its right.
TEST_P(SettingsPages, TheResponseCurveIsDrawnWholeInsideItsPlot) {
  Frame f = openFrame(GetParam());
  auto* tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
  ASSERT_NE(tab, nullptr);
  if (!tab->curve()) GTEST_SKIP() << "the simulated keyboard lists no gamepad API";
  auto* graph = tab->curve()->graph();
  const auto& curve = graph->curve();
  ASSERT_EQ(curve.size(), 8u);
  EXPECT_DOUBLE_EQ(curve.front().travel, 0.0);
  EXPECT_DOUBLE_EQ(curve.back().travel, 4.0) << "the factory curve spans the whole travel";
  EXPECT_DOUBLE_EQ(curve.back().level, 255.0);
  const QRectF plot = graph->plot();
  for (size_t i = 0; i < curve.size(); ++i) {
    const QRectF dot(graph->pointAt(i) - QPointF(5, 5), QSizeF(10, 10));
    EXPECT_TRUE(plot.contains(dot)) << "point " << i << " at " << dot.x() << "," << dot.y();
  }
  // The dots at both ends drawn round: the curve's colour at the far side of each dot.
  const QImage image = graph->grab().toImage();
  const QColor line = ui::Look::of(graph).settings.curveLine;
  const auto near = [&](QPointF at) {
    const QColor c = image.pixelColor(at.toPoint());
    return std::abs(c.red() - line.red()) + std::abs(c.green() - line.green()) + std::abs(c.blue() - line.blue()) < 40;
  };
  EXPECT_TRUE(near(graph->pointAt(0) + QPointF(-3, 3))) << "the first dot's lower left";
  EXPECT_TRUE(near(graph->pointAt(7) + QPointF(3, -3))) << "the last dot's upper right";
}

// The gamepad tab's cards and the curve editor between them keep apart in every language (the
// Russian descriptions wrap to two lines, which once pushed the tester's card over the curve).
TEST_P(SettingsPages, TheCurveEditorAndTheCardsKeepApartInEveryLanguage) {
  // The depths at the ends of the travel axis, with the language's decimal and millimetre signs.
  const std::map<std::u16string, std::pair<QString, QString>> depths = {
      {u"ru", {QStringLiteral("0,1\u043c\u043c"), QStringLiteral("4\u043c\u043c")}},
      {u"de", {QStringLiteral("0,1mm"), QStringLiteral("4mm")}},
      {u"ja", {QStringLiteral("0.1mm"), QStringLiteral("4mm")}},
      {u"en", {QStringLiteral("0.1mm"), QStringLiteral("4mm")}}};
  for (const char16_t* tag : {u"ru", u"de", u"ja", u"en"}) {
    SCOPED_TRACE(QString::fromUtf16(tag).toStdString());
    ShownLocale shown(tag);
    Frame f = openFrame(GetParam());
    auto* tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
    ASSERT_NE(tab, nullptr);
    if (!tab->curve()) GTEST_SKIP() << "the simulated keyboard lists no gamepad API";
    std::vector<QWidget*> blocks;
    for (auto* w : tab->curve()->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (w->isVisible()) blocks.push_back(w);
    }
    ASSERT_GE(blocks.size(), 5u);
    for (size_t i = 0; i < blocks.size(); ++i) {
      for (size_t j = i + 1; j < blocks.size(); ++j) {
        EXPECT_FALSE(blocks[i]->geometry().intersects(blocks[j]->geometry()))
            << blocks[i]->metaObject()->className() << " and " << blocks[j]->metaObject()->className();
      }
    }
    const QStringList labels = tab->curve()->graph()->axisLabels();
    ASSERT_GE(labels.size(), 4);
    EXPECT_EQ(labels[2], depths.at(tag).first);
    EXPECT_EQ(labels[3], depths.at(tag).second);
    // The main graph's texts keep apart from each other and within the graph's block.
    const auto boxes = tab->curve()->graph()->textBoxes();
    const QRectF block(QPointF(0, 0), tab->curve()->graph()->size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_TRUE(block.contains(boxes[i])) << i;
      for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " and " << j;
    }
  }
}

// The curve's graphs in a dark look: the plot keeps its light grey, and the presets' names read
// on it at 4.5:1.
TEST_P(SettingsPages, TheCurveGraphsKeepTheirPlotInTheDarkLooks) {
  Frame f = openFrame(GetParam());
  auto* theme = ui::FrameTheme::of(f.top.get());
  if (theme->kind() != ui::FrameKind::tkl) GTEST_SKIP() << "the 60% frame has no dark look";
  auto* tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
  ASSERT_NE(tab, nullptr);
  if (!tab->curve()) GTEST_SKIP() << "the simulated keyboard lists no gamepad API";
  for (const ui::TKLTheme* dark : {&ui::TKLTheme::tklDark(), &ui::TKLTheme::tavrinDark()}) {
    theme->setTkl(*dark, false);
    processFor(std::chrono::milliseconds(50));
    const auto& look = ui::Look::of(tab);
    SCOPED_TRACE(look.name.toStdString());
    auto* graph = tab->curve()->graph();
    const QImage plot = graph->grab().toImage();
    const QPointF inside = graph->plot().topLeft() + QPointF(4, 4);
    EXPECT_EQ(plot.pixelColor(inside.toPoint()), look.settings.curvePlot);
    EXPECT_EQ(plot.pixelColor(inside.toPoint()), QColor(0xD9, 0xE2, 0xEC));
    auto* preset = tab->curve()->preset(0);
    const QImage image = preset->grab().toImage();
    const QColor fill = image.pixelColor(4, image.height() - 8);
    EXPECT_EQ(fill, look.settings.curvePlot);
    double best = 1;
    for (int y = image.height() - 15; y < image.height() - 1; ++y) {
      for (int x = 2; x < image.width() - 2; ++x) best = std::max(best, ui::contrastRatio(image.pixelColor(x, y), fill));
    }
    EXPECT_GE(best, 4.5) << "the preset's name";
  }
}

// The TKL's driver history: one centred column 650 wide, 64 below the top, each release card
// with a divider under its title and one under its date; "Most Recent Update" and the title
// in their sizes.
TEST(SettingsPagesTkl, TheDriverHistorysCardsStandInTheirCentredColumnBetweenDividers) {
  Frame f = openFrame(kTklKeyboard);
  auto* tab = openTab<ChangeLogTab>(f, SettingsTab::driverLog);
  ASSERT_NE(tab, nullptr);
  const auto dividers = tab->findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively);
  std::vector<QWidget*> lines;
  for (auto* w : dividers) {
    if (w->isVisible() && w->height() == 2 && w->width() > 500) lines.push_back(w);
  }
  ui::PlainLabel* heading = nullptr;
  ui::PlainLabel* title = nullptr;
  for (auto* l : tab->findChildren<ui::PlainLabel*>()) {
    if (l->text() == QStringLiteral("Most Recent Update")) heading = l;
    if (l->text().startsWith(QStringLiteral("Web Drv Latest Firmware Version  :  "))) title = title ? title : l;
  }
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(lines.size() % 2, 0u);
  ASSERT_GE(lines.size(), 2u) << "a divider under the title and one under the date";
  // The card's column: 650 wide, as far from the content's left as from its right.
  QWidget* column = title->parentWidget()->parentWidget();
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->width(), 650);
  const QWidget* content = column->parentWidget();
  EXPECT_LE(std::abs(column->x() - (content->width() - column->geometry().right() - 1)), 1) << "centred";
  EXPECT_GE(column->y(), 64);
  const QRect t = title->geometry();
  const QRect under = lines[0]->geometry();
  EXPECT_NEAR(under.top() - t.bottom() - 1, 20, 1) << "20 between the title and its divider";
}

// Every tab's content starts level with the menu's first button, in every language (the page
// takes a new language in place).
TEST_P(SettingsPages, EachTabStartsLevelWithTheMenu) {
  ShownLocale shown(u"en");
  Frame f = openFrame(GetParam());
  auto* menu = f.page->menu();
  const int count = static_cast<int>(f.page->env().options.settings.tabs.size());
  const int menuTop = menu->mapTo(f.page, menu->rowRect(0).topLeft().toPoint()).y();
  for (int i = 0; i < count; ++i) {
    if (f.page->controller().current() != i) {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(i).center().toPoint());
    }
    ASSERT_TRUE(runUntil([&] {
      return f.page->controller().current() == i && f.page->currentTab() && !f.page->view()->sliding();
    })) << "tab " << i;
    for (const l10n::Locale& locale : l10n::supportedLocales()) {
      shown.scope().setLocale(locale);
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      const std::string where = locale.tag().toStdString() + ", tab " + std::to_string(i);
      EXPECT_EQ(menu->mapTo(f.page, menu->rowRect(0).topLeft().toPoint()).y(), menuTop) << where;
      EXPECT_EQ(f.page->currentTab()->mapTo(f.page, QPoint(0, 0)).y(), menuTop) << where;
    }
  }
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

// A press at the start of `track` in w, a move to `share` of it and the release there.
void dragAlong(QWidget* w, QRectF track, double share) {
  const int y = static_cast<int>(track.center().y());
  pressAt(w, QPoint(static_cast<int>(track.left() + 1), y));
  moveTo(w, QPoint(static_cast<int>(track.left() + track.width() * share), y));
  releaseAt(w, QPoint(static_cast<int>(track.left() + track.width() * share), y));
}

// An option record as optionRecord(), with both lighting times 0.
Bytes zeroTimesRecord() {
  Bytes r = optionRecord();
  r[34] = 0;
  r[36] = 0;
  return r;
}

// A stored time of 0 is shown as 1 minute, and every option write of the tab sends what it
// shows, whichever option the change is about.
TEST_P(SettingsPages, StoredTimesOfZeroAreShownAsOneMinuteAndWrittenAsShown) {
  struct Case {
    const char* name;
    std::function<void(KeyboardTab&)> change;
  };
  const std::vector<Case> cases = {
      {"polling rate", [](KeyboardTab& tab) { clickAt(tab.rateButton(1)); }},  // 2K, not the stored 1K
      {"multisampling", [](KeyboardTab& tab) { dragAlong(tab.multisampling(), tab.multisampling()->bar(), 0.5); }},
  };
  auto& sim = SimLibrary::get();
  const size_t kb = GetParam();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsGuard guard(kb);
    ASSERT_TRUE(sim.putRecord(kb, kOptions, 0, zeroTimesRecord()));
    Frame f = openFrame(kb);
    auto* tab = openTab<KeyboardTab>(f, SettingsTab::keyboard);
    ASSERT_NE(tab, nullptr);
    if (tab->dimmingSlider() == nullptr) GTEST_SKIP() << "this frame's keyboard tab shows no times";
    EXPECT_EQ(tab->dimmingSlider()->value(), 1);
    EXPECT_EQ(tab->turnOffSlider()->value(), 1);
    const size_t saves = sim.saves(kb);
    c.change(*tab);
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && f.model->pendingWrites() == 0; }));
    if (tab->prompt()) clickAt(tab->prompt()->cancelButton());
    const auto stored = sim.record(kb, kOptions, 0);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at(34), 1) << "the dimming time as shown";
    EXPECT_EQ(stored->at(36), 1) << "the turn-off time as shown";
  }
}

// What the keyboard tab shows (and so writes) for a stored lighting time: 0 minutes as 1, more
// than 60 as 60, the power-saving bit kept; nothing changes where the tab shows no times.
TEST(SettingsTimes, TheShownTimesKeepTheirPowerSavingBit) {
  struct Case {
    uint8_t stored;
    uint8_t shown;
  };
  const Case cases[] = {{0, 1}, {0x80, 0x81}, {30, 30}, {0x80 | 30, 0x80 | 30}, {60, 60}, {61, 60}, {0xFF, 0x80 | 60}};
  auto read = client::VeyraDevice(idOf(kTklKeyboard)).getOptionalBytes();
  const auto record = awaitValue(read);
  ASSERT_TRUE(record);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stored));
    for (const bool timesShown : {true, false}) {
      auto copy = record->deepClone();
      copy->ledDimmingTime(c.stored);
      copy->ledTurnOffTime(c.stored);
      const auto shown = ::quillon::settings::shownOptions(copy, timesShown);
      const uint8_t expected = timesShown ? c.shown : c.stored;
      EXPECT_EQ(shown->ledDimmingTime(), std::optional<uint8_t>(expected));
      EXPECT_EQ(shown->ledTurnOffTime(), std::optional<uint8_t>(expected));
    }
  }
}

// Puts the keyboard's gamepad records of profiles 1 and 2 back, and profile 1 active, when
// the scope ends.
class GamepadGuard {
 public:
  explicit GamepadGuard(size_t keyboard) : keyboard_(keyboard) {
    for (const uint8_t p : {uint8_t{0}, uint8_t{1}}) kept_.push_back(SimLibrary::get().profileRecord(keyboard, p, kGamepad, 0));
  }
  ~GamepadGuard() {
    auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(keyboard_)));
    awaitValue(m->switchProfile(0));
    for (const uint8_t p : {uint8_t{0}, uint8_t{1}}) {
      if (kept_[p]) SimLibrary::get().putProfileRecord(keyboard_, p, kGamepad, 0, *kept_[p]);
    }
  }
  GamepadGuard(const GamepadGuard&) = delete;
  GamepadGuard& operator=(const GamepadGuard&) = delete;

 private:
  size_t keyboard_;
  std::vector<std::optional<Bytes>> kept_;
};

using Points = std::vector<std::pair<uint8_t, uint8_t>>;

// The keyboard's gamepad record with this type, option byte and curve.
Bytes gamepadRecord(size_t keyboard, uint8_t type, uint8_t option, const Points& points) {
  auto record = awaitValue(client::VeyraDevice(idOf(keyboard)).getGamepadCfg());
  if (!record) {
    ADD_FAILURE() << "no gamepad record";
    return {};
  }
  record->type(type);
  record->option(option);
  record->points(points);
  return record->intoVec();
}

// After a profile switch the tab shows the configuration of the profile now active, and its
// next change is saved into that profile with the rest of that profile's configuration.
TEST_P(SettingsPages, TheGamepadTabFollowsTheActiveProfile) {
  auto& sim = SimLibrary::get();
  const size_t kb = GetParam();
  GamepadGuard guard(kb);
  const Points curve1{{0, 0}, {10, 32}, {20, 64}, {30, 96}, {40, 128}, {50, 160}, {60, 192}, {80, 255}};
  const Points curve2{{0, 0}, {4, 200}, {6, 240}, {8, 250}, {10, 255}, {20, 255}, {40, 255}, {80, 255}};
  // Profile 1: off, keyboard keys only; profile 2: classic, mapping override and snappy joystick.
  const Bytes first = gamepadRecord(kb, 0, 0x01, curve1);
  ASSERT_TRUE(sim.putProfileRecord(kb, 0, kGamepad, 0, first));
  ASSERT_TRUE(sim.putProfileRecord(kb, 1, kGamepad, 0, gamepadRecord(kb, 1, 0x06, curve2)));
  Frame f = openFrame(kb);
  auto* tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
  ASSERT_NE(tab, nullptr);
  if (tab->findChild<QWidget*>(QStringLiteral("firmwareUpdateNeeded"))) GTEST_SKIP();
  EXPECT_TRUE(tab->optionSwitch(0)->value());
  EXPECT_FALSE(tab->optionSwitch(1)->value());

  // The frame switches to profile 2.
  ASSERT_TRUE(awaitValue(f.model->switchProfile(1)).taken());
  f.profile->set(1);
  ASSERT_TRUE(runUntil([&] {
    return tab->ready() && tab->optionSwitch(1) != nullptr && tab->optionSwitch(1)->value();
  })) << "the tab shows profile 2";
  EXPECT_FALSE(tab->optionSwitch(0)->value());
  EXPECT_TRUE(tab->optionSwitch(2)->value());

  const size_t saves = sim.saves(kb);
  clickAt(tab->optionSwitch(0));
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && f.model->pendingWrites() == 0; }));
  EXPECT_EQ(sim.profileRecord(kb, 1, kGamepad, 0), std::optional<Bytes>(gamepadRecord(kb, 1, 0x07, curve2)))
      << "profile 2's configuration with the new option";
  EXPECT_EQ(sim.profileRecord(kb, 0, kGamepad, 0), std::optional<Bytes>(first)) << "profile 1 untouched";
}

// A gamepad change the keyboard refuses: no save-all, the model keeps the record the keyboard
// last gave, the tab tells the failure and shows that record's value; the next change clears
// the failure.
TEST_P(SettingsPages, ARefusedGamepadChangeIsToldAndUndone) {
  auto& sim = SimLibrary::get();
  const size_t kb = GetParam();
  GamepadGuard guard(kb);
  Frame f = openFrame(kb);
  auto* tab = openTab<GamepadTab>(f, SettingsTab::gamepad);
  ASSERT_NE(tab, nullptr);
  if (tab->findChild<QWidget*>(QStringLiteral("firmwareUpdateNeeded"))) GTEST_SKIP();
  const auto before = sim.record(kb, kGamepad, 0);
  ASSERT_TRUE(before);
  const bool was = tab->optionSwitch(1)->value();
  const size_t saves = sim.saves(kb);
  ASSERT_TRUE(sim.setFaults(kb, kGamepad, -1, 1, 1));
  clickAt(tab->optionSwitch(1));
  ASSERT_TRUE(runUntil([&] { return !tab->failureText().isEmpty(); }));
  EXPECT_EQ(sim.saves(kb), saves) << "no save-all after a refusal";
  EXPECT_EQ(tab->optionSwitch(1)->value(), was) << "the keyboard's value is shown again";
  if (const auto& part = f.model->gamePad.gamePadCfg) { EXPECT_EQ(part->intoVec(), *before); }

  clickAt(tab->optionSwitch(1));
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && tab->failureText().isEmpty(); }));
  EXPECT_NE(tab->optionSwitch(1)->value(), was);
}

// An option change the keyboard refuses (and a calibration it does not start) is told in the
// tab's own place; no save-all follows, the model keeps the record the keyboard last gave, and
// the tab shows its values.
TEST_P(SettingsPages, ARefusedOptionChangeIsToldAndUndone) {
  struct Case {
    const char* name;
    int refused;  // the command the keyboard refuses
    std::function<QWidget*(KeyboardTab&)> control;
    std::function<void(KeyboardTab&)> change;
  };
  const std::vector<Case> cases = {
      {"multisampling", kOptions, [](KeyboardTab& t) -> QWidget* { return t.multisampling(); },
       [](KeyboardTab& t) { dragAlong(t.multisampling(), t.multisampling()->bar(), 0.76); }},
      {"power saving", kOptions, [](KeyboardTab& t) -> QWidget* { return t.powerSwitch(); },
       [](KeyboardTab& t) { clickAt(t.powerSwitch()); }},
      {"dimming time", kOptions, [](KeyboardTab& t) -> QWidget* { return t.dimmingSlider(); },
       [](KeyboardTab& t) { dragAlong(t.dimmingSlider(), t.dimmingSlider()->trackRect(), 0.5); }},
      {"calibration", kAnalog, [](KeyboardTab& t) -> QWidget* { return t.calibrateButton(); },
       [](KeyboardTab& t) { clickAt(t.calibrateButton()); }},
  };
  auto& sim = SimLibrary::get();
  const size_t kb = GetParam();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsGuard guard(kb);
    ASSERT_TRUE(sim.putRecord(kb, kOptions, 0, optionRecord()));
    Frame f = openFrame(kb);
    auto* tab = openTab<KeyboardTab>(f, SettingsTab::keyboard);
    ASSERT_NE(tab, nullptr);
    if (c.control(*tab) == nullptr) continue;  // not in this frame
    const size_t saves = sim.saves(kb);
    const size_t from = sim.requestCount(kb);
    ASSERT_TRUE(sim.setFaults(kb, c.refused, -1, 1, 1));
    c.change(*tab);
    ASSERT_TRUE(runUntil([&] { return !tab->failureText().isEmpty(); }));
    ASSERT_TRUE(runUntil([&] { return f.model->pendingWrites() == 0; }));
    sim.clearFaults(kb);
    EXPECT_EQ(sim.saves(kb), saves) << "no save-all after a refusal";
    for (const auto& w : writesSince(kb, from)) EXPECT_NE(w, std::make_pair(kAnalog, 255));
    if (f.model->deviceOptions.optionalBytes) {
      EXPECT_EQ(f.model->deviceOptions.hkMultisampling(), 10);
      EXPECT_EQ(f.model->deviceOptions.ledDimmingTime(), 5);
      EXPECT_EQ(f.model->deviceOptions.ledTurnOffTime(), 10);
    }
    EXPECT_EQ(tab->multisampling()->value(), 10);
    if (tab->powerSwitch()) {
      EXPECT_TRUE(tab->powerSwitch()->value());
      EXPECT_EQ(tab->dimmingSlider()->value(), 5);
      EXPECT_EQ(tab->turnOffSlider()->value(), 10);
    }
  }
}

TEST(SettingsPage, AFailedBootloaderEntryClearsThePendingUpdate) {
  // A keyboard that is gone: the command cannot be sent.
  Frame f;
  f.top = std::make_unique<QWidget>();
  new ui::FrameTheme(f.top.get(), ui::FrameKind::tkl);
  client::DeviceId gone{};
  f.model = model::VeyraDevice::create(client::VeyraDevice(gone));
  // A newer release known from an earlier check: the tab offers the update and opens no check.
  firmware::FirmwareVersionChecker::firmwareVersions().set(firmware::VersionPair{0x0883, 0x0884});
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
  ASSERT_TRUE(runUntil([&] { return !tab->failureText().isEmpty(); }));
  // A later ordinary unplug must not open the update page.
  EXPECT_FALSE(model::AppContext::instance().bootloaderPending);
}

// A firmware store on 127.0.0.1 that the version checker and the tabs' own lookups ask while
// it lives: one version for one product's model code.
class LocalStore {
 public:
  LocalStore() {
    const std::string base = server.url("/store/").toString().toStdString();
    ::quillon::firmware::StoreLimits limits;
    limits.allowLoopbackHttp = true;
    auto store = std::make_shared<::quillon::firmware::FirmwareStore>(
        ::quillon::firmware::defaultHttpClient(), [base] { return base; }, limits);
    ::quillon::firmware::FirmwareVersionChecker::setStore(store);
    ::quillon::settings::FirmwareTabVersions::setStore(store);
  }
  ~LocalStore() {
    ::quillon::firmware::FirmwareVersionChecker::setStore(nullptr);
    ::quillon::settings::FirmwareTabVersions::setStore(nullptr);
  }
  // The store lists `version` for the keyboard (none: it has nothing for it), answering
  // `delay` late.
  void offer(const Frame& f, std::optional<int64_t> version,
             std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    const auto info = awaitValue(f.model->freshDeviceInfo());
    ASSERT_NE(info, nullptr);
    const int pid = f.keyboard == kTklKeyboard ? kTklPid : kSixtyPid;
    const std::string path = "/store/" + std::to_string(pid) + "/config.json";
    if (!version) {
      server.route(path, {404, "not here", {}, delay});
      return;
    }
    const std::string doc = "{\"pid\": " + std::to_string(pid) + ", \"data\": [{\"model_code\": " +
                            std::to_string(info->modelCode().value_or(0)) +
                            ", \"version\": " + std::to_string(*version) + "}]}";
    server.route(path, {200, QByteArray::fromStdString(doc),
                        {{"Content-Type", "application/json"}}, delay});
  }
  // The store cannot be reached: every configuration request is hung up on unanswered.
  void unreachable() {
    HttpReply hangUp;
    hangUp.raw = {{QByteArray(), std::chrono::milliseconds(0)}};
    for (const int pid : {int{kTklPid}, int{kSixtyPid}, 0xF003}) {
      server.route("/store/" + std::to_string(pid) + "/config.json", hangUp);
    }
  }
  size_t requests() const { return server.requests().size(); }

  LoopbackHttpServer server;
};

// A new check through the tab's button, waited for until it ended with the store's answer.
void checkAgain(const LocalStore& store, FirmwareTab* tab) {
  ASSERT_TRUE(runUntil([&] { return tab->checkButton()->isEnabled(); }));
  const size_t before = store.requests();
  clickAt(tab->checkButton());
  ASSERT_TRUE(runUntil(
      [&] { return store.requests() > before && !tab->versions().known().checking; }));
}

// The simulated keyboards run 1.2.3 (0x0883). Only a newer release offers the update; every
// other answer says so on the button, and a click on it sends nothing. The TKL tab reads a
// store without an entry for the keyboard, or whose entry's version is no 16-bit word, as a
// failed check (its latest line says "Failed"), the 60% tab as the keyboard's own version
// being the latest.
// A button's fill, beside its caption.
QColor settingsButtonFill(QWidget* button) {
  const QImage picture = button->grab().toImage();
  return picture.pixelColor(10 * picture.width() / std::max(1, button->width()), picture.height() / 2);
}

TEST_P(SettingsPages, TheUpdateButtonOffersOnlyANewerRelease) {
  struct Case {
    const char* what;
    std::optional<int64_t> offered;
    bool newer;
    bool failsOnTkl = false;
  };
  const Case cases[] = {
      {"the same version", 0x0883, false},
      {"the same version with bits above the word", 0x10883, false, true},
      {"a newer version with bits above the word", 0x10884, false, true},
      {"nothing for this keyboard", std::nullopt, false, true},
      {"an older version", 0x0882, false},
      {"a newer version", 0x0884, true},
  };
  LocalStore store;
  Frame f = openFrame(GetParam());
  auto* tab = openTab<FirmwareTab>(f, SettingsTab::firmware);
  ASSERT_NE(tab, nullptr);
  // The pointer away from the button (an earlier test may have left it where the button shows
  // now), moved through the window system as a user moves it, so the button takes the leave:
  // its hover shade is no fill.
  QTest::mouseMove(pointerTarget(tab, QPoint()).receiver->window()->windowHandle(), QPoint(0, 0));
  auto& context = model::AppContext::instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store.offer(f, c.offered);
    checkAgain(store, tab);
    EXPECT_EQ(context.hasNewFirmware.value().value_or(false), c.newer);
    // The live button in the accent, an inert one in the look's disabled fill.
    const QColor fill = settingsButtonFill(tab->updateButton());
    if (c.newer) {
      EXPECT_EQ(tab->updateText().toStdString(), updateCaption(f).toStdString());
      EXPECT_TRUE(tab->updateButton()->isEnabled());
      EXPECT_EQ(fill, ui::Look::of(tab->updateButton()).accent);
      continue;
    }
    EXPECT_EQ(fill, ui::Look::of(tab->updateButton()).disabledFill);
    if (c.failsOnTkl && f.keyboard == kTklKeyboard) {
      EXPECT_EQ(tab->updateText().toStdString(), "Failed");
      EXPECT_FALSE(tab->updateButton()->isEnabled());
    } else {
      EXPECT_EQ(tab->updateText().toStdString(), "No update available.");
    }
    const size_t from = SimLibrary::get().requestCount(f.keyboard);
    clickAt(tab->updateButton());
    // A read issued after the click is answered after anything the click sent.
    awaitValue(f.model->freshDeviceInfo());
    for (const auto& r : SimLibrary::get().requests(f.keyboard, from)) EXPECT_NE(r.cmd, kRestart);
    EXPECT_FALSE(context.bootloaderPending);
  }
}

// A store that cannot be reached fails the check in both frames: the latest line and the
// update button say "Failed" (never that there is no update), and the button sends nothing;
// the check button beside the heading stays the button that checks again, with its caption.
TEST_P(SettingsPages, AnUnreachableStoreFailsTheCheck) {
  LocalStore store;
  Frame f = openFrame(GetParam());
  auto* tab = openTab<FirmwareTab>(f, SettingsTab::firmware);
  ASSERT_NE(tab, nullptr);
  store.unreachable();
  checkAgain(store, tab);
  EXPECT_TRUE(tab->latestLine().endsWith(QStringLiteral("Failed"))) << tab->latestLine().toStdString();
  EXPECT_EQ(tab->updateText().toStdString(), "Failed");
  EXPECT_EQ(tab->checkButton()->caption(), keyText("checkingForUpdate"));
  EXPECT_TRUE(tab->checkButton()->isEnabled());
  EXPECT_FALSE(tab->updateButton()->isEnabled());
  const size_t from = SimLibrary::get().requestCount(f.keyboard);
  clickAt(tab->updateButton());
  awaitValue(f.model->freshDeviceInfo());
  for (const auto& r : SimLibrary::get().requests(f.keyboard, from)) EXPECT_NE(r.cmd, kRestart);
  EXPECT_FALSE(model::AppContext::instance().bootloaderPending);

  // Once the store answers again, the check tells.
  store.offer(f, 0x0884);
  checkAgain(store, tab);
  EXPECT_EQ(tab->updateText().toStdString(), updateCaption(f).toStdString());
  EXPECT_TRUE(tab->updateButton()->isEnabled());
}

// The 60% tab asks the store itself: its lines are the text table's, a lookup without a
// result shows the keyboard's own version, and a check asked while one runs starts a new one
// whose answer alone is shown.
TEST(SixtyFirmwareTab, LinesFromTheTextsAndOnlyTheNewestCheckShown) {
  LocalStore store;
  Frame f = openFrame(kSixtyKeyboard);
  auto* tab = openTab<FirmwareTab>(f, SettingsTab::firmware);
  ASSERT_NE(tab, nullptr);
  const QString current = QStringLiteral(" \u00B7 ") + keyText("currentFirmwareVersion") + " ";
  const QString latest = QStringLiteral(" \u00B7 ") + keyText("theLatestFirmware");
  const QString loading = keyText("loading");

  store.offer(f, std::nullopt);
  checkAgain(store, tab);
  EXPECT_EQ(tab->currentLine().toStdString(), (current + "1.2.3").toStdString());
  EXPECT_EQ(tab->latestLine().toStdString(), (latest + "1.2.3").toStdString());

  // The first check's answer (a newer release) arrives while the second runs: it is dropped.
  store.offer(f, 0x0884, std::chrono::milliseconds(1000));
  const size_t before = store.requests();
  clickAt(tab->checkButton());
  ASSERT_TRUE(runUntil([&] { return store.requests() == before + 1; }));
  EXPECT_EQ(tab->latestLine().toStdString(), (latest + loading).toStdString());
  store.offer(f, std::nullopt, std::chrono::milliseconds(2000));
  clickAt(tab->checkButton());
  ASSERT_TRUE(runUntil([&] {
    return store.requests() >= before + 2 && !tab->versions().known().checking;
  }, std::chrono::seconds(20)));
  EXPECT_EQ(tab->latestLine().toStdString(), (latest + "1.2.3").toStdString());
  EXPECT_EQ(tab->updateText().toStdString(), "No update available.");
}

// Last: the keyboards leave for their bootloaders.
TEST_P(SettingsPages, ZUpdateFromTheFirmwareTabSendsTheKeyboardToItsBootloader) {
  LocalStore store;
  Frame f = openFrame(GetParam());
  auto* tab = openTab<FirmwareTab>(f, SettingsTab::firmware);
  ASSERT_NE(tab, nullptr);
  store.offer(f, 0x0884);
  checkAgain(store, tab);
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
  EXPECT_TRUE(tab->failureText().isEmpty());
  EXPECT_TRUE(model::AppContext::instance().bootloaderPending);
}

}  // namespace
}  // namespace quillon::testing
