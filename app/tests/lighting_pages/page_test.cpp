// The lighting page of each frame over its simulated keyboard, driven with the
// pointer and the keyboard: after each change the keyboard holds it, and
// exactly one save-all followed it.
#include "screens/page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

#include "device/device.h"
#include "device/record_reach.h"
#include "logic/l10n/crowdin_localizations.h"
#include "logic/lighting/colour.h"
#include "logic/lighting/picker_fields.h"
#include "screens/frames/frame_parts.h"
#include "screens/lighting/lighting_page.h"
#include "screens/lighting/lighting_widgets.h"
#include "ui/controls/controls.h"
#include "ui/controls/panels.h"
#include "ui/overlay/loading_overlay.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/theme/look_style.h"
#include "ui/theme/tkl_theme.h"
#include "ui/texts.h"
#include "sim_support/sim_fixture.h"
#include "widget_support/paint_log.h"
#include "widget_support/field_input.h"
#include "widget_support/pointer_input.h"
#include "widget_support/shown_locale.h"

namespace quillon::testing {
namespace {

namespace lt = ::quillon::lighting;
using screens::lighting::LightingPage;
using Requests = WriteList;

// The records the page writes, put back when a test ends.
class LightRecordsKept {
 public:
  explicit LightRecordsKept(size_t keyboard) : _keyboard(keyboard) {
    for (auto [cmd, index] : kRecords)
      _kept.push_back(SimLibrary::get().record(keyboard, cmd, index));
  }
  ~LightRecordsKept() {
    auto& sim = SimLibrary::get();
    sim.clearFaults(_keyboard);
    for (size_t i = 0; i < std::size(kRecords); ++i) {
      if (_kept[i]) sim.putRecord(_keyboard, kRecords[i].first, kRecords[i].second, *_kept[i]);
    }
  }
  LightRecordsKept(const LightRecordsKept&) = delete;
  LightRecordsKept& operator=(const LightRecordsKept&) = delete;

 private:
  static constexpr std::pair<uint8_t, uint8_t> kRecords[] = {
      {0x26, 0}, {0x2A, 0}, {0x2A, 1}, {0x2A, 2}, {0x2A, 3}};
  size_t _keyboard;
  std::vector<std::optional<Bytes>> _kept;
};

struct Frame {
  std::unique_ptr<QWidget> top;
  LightingPage* page = nullptr;
  std::shared_ptr<model::VeyraDevice> model;
  model::StateData<int64_t> profile{0};
};

// The frame's lighting page, made anew (as a frame makes it when its tab is chosen again) on
// the frame's model.
void openPage(Frame& f, ui::FrameKind kind) {
  delete f.page;
  screens::PageEnv env;
  env.options = screens::frameOptions(kind);
  env.model = f.model;
  env.activeProfile = &f.profile;
  auto* w = screens::makePage(screens::PageKind::led, env, f.top.get());
  f.page = dynamic_cast<LightingPage*>(w);
  w->resize(f.top->size());
  w->show();
}

std::unique_ptr<Frame> openFrame(size_t keyboard) {
  auto f = std::make_unique<Frame>();
  const auto kind = keyboard == kTklKeyboard ? ui::FrameKind::tkl : ui::FrameKind::sixty;
  f->top = std::make_unique<QWidget>();
  new ui::FrameTheme(f->top.get(), kind);
  f->model = model::VeyraDevice::create(client::VeyraDevice(idOf(keyboard)));
  f->top->resize(1920, 1000);
  openPage(*f, kind);
  f->top->show();
  return f;
}

void click(QWidget* w, std::optional<QPoint> at = std::nullopt) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, at.value_or(w->rect().center()));
}

// Chooses a format in the colour text field's drop-down, with the pointer.
void chooseFormat(screens::lighting::ColourTextField* field, lt::ColorFormat format) {
  auto* box = field->format();
  clickAt(box);
  ASSERT_TRUE(runUntil([&] { return box->menu() != nullptr; }));
  auto* menu = box->menu().data();
  ASSERT_TRUE(runUntil([&] { return menu->unrolled() >= 1.0; }));
  // The menu lists the formats other than the shown one.
  const auto& items = menu->options().items;
  const auto row = std::find(items.begin(), items.end(), lt::formatName(format));
  ASSERT_NE(row, items.end());
  clickAt(menu, menu->itemRect(static_cast<int>(row - items.begin())).center().toPoint());
  ASSERT_TRUE(runUntil([&] { return !box->isOpen(); }));
}

// What the keyboard holds now, through the library's own record.
std::shared_ptr<client::LedEffect> keyboardEffect(size_t kb) {
  return awaitValue(client::VeyraDevice(idOf(kb)).getLedEffect());
}

// Runs `change` and waits for its save-all: the writes between are `expected`,
// and no second save-all follows.
void expectOneWrite(size_t kb, const std::function<void()>& change, const Requests& expected) {
  auto& sim = SimLibrary::get();
  const size_t from = sim.requestCount(kb);
  const size_t saves = sim.saves(kb);
  change();
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  processFor(std::chrono::milliseconds(150));
  EXPECT_EQ(sim.saves(kb), saves + 1) << "one save-all for the change";
  EXPECT_EQ(writesSince(kb, from), expected);
}

const Requests kEffectWrite{{0x26, 0}, {0x0D, 0}};

ui::FrameKind kindOf(size_t keyboard) {
  return keyboard == kTklKeyboard ? ui::FrameKind::tkl : ui::FrameKind::sixty;
}

// Puts the effect colour (red, green, blue) and mode into the keyboard's record (the test's
// LightRecordsKept puts the record back).
void putEffect(size_t kb, uint32_t rgb, uint8_t mode) {
  auto& sim = SimLibrary::get();
  Bytes b = sim.record(kb, 0x26, 0).value_or(Bytes(48, 0));
  b[0] = static_cast<uint8_t>(rgb >> 16);
  b[1] = static_cast<uint8_t>(rgb >> 8);
  b[2] = static_cast<uint8_t>(rgb);
  b[4] = mode;
  ASSERT_TRUE(sim.putRecord(kb, 0x26, 0, b));
}

// The effect colours (red, green, blue) that the effect writes since request `from` carried,
// in their order.
std::vector<uint32_t> effectColoursWritten(size_t kb, size_t from) {
  std::vector<uint32_t> colours;
  for (const auto& r : SimLibrary::get().requests(kb, from)) {
    if (r.cmd != 0x26 || r.payload.size() < 3) continue;
    colours.push_back((uint32_t{r.payload[0]} << 16) | (uint32_t{r.payload[1]} << 8) | r.payload[2]);
  }
  return colours;
}

// What the picker's R, G and B fields show.
std::vector<QString> channelTexts(LightingPage& page) {
  std::vector<QString> texts;
  for (int i = 0; i < 3; ++i) texts.push_back(page.picker()->channel(i)->text());
  return texts;
}

// The colour target of the page's colours with this label.
screens::lighting::ColourTargetTile* colourTarget(screens::lighting::ColoursPanel* panel, const QString& label) {
  for (size_t i = 0; i < panel->tileCount(); ++i) {
    if (panel->tile(i)->label() == label) return panel->tile(i);
  }
  return nullptr;
}

class LightingPageTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    kb = GetParam();
    kept = std::make_unique<LightRecordsKept>(kb);
    f = openFrame(kb);
    ASSERT_NE(f->page, nullptr);
    ASSERT_TRUE(runUntil([&] { return page().logic().loaded() && !page().logic().loading(); }));
  }
  void TearDown() override {
    if (f) runUntil([&] { return f->model->pendingWrites() == 0; });
    f.reset();
    kept.reset();
  }
  LightingPage& page() { return *f->page; }
  size_t kb = 0;
  std::unique_ptr<LightRecordsKept> kept;
  std::unique_ptr<Frame> f;
};

TEST_P(LightingPageTest, EachEffectGroupIsChosenByATapOnItsTile) {
  for (int g = 0; g < lt::kEffectGroupCount; ++g) {
    SCOPED_TRACE(g);
    auto* tile = page().effect()->groupTile(g);
    const auto expectedSub = lt::SubModeMemory::shared().tap(g).subMode;
    expectOneWrite(
        kb, [&] { click(tile, QPoint(20, tile->height() / 2)); }, kEffectWrite);
    const auto held = keyboardEffect(kb);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->mode(), std::optional<uint8_t>(static_cast<uint8_t>(g)));
    EXPECT_EQ(held->subMode(), std::optional<uint8_t>(static_cast<uint8_t>(expectedSub)));
    EXPECT_TRUE(tile->highlighted());
  }
}

// The console lines of an effect change: the record sent, and which step failed when the
// keyboard refused the write or its save.
TEST_P(LightingPageTest, AnEffectChangeIsToldOnTheConsoleWithItsFailure) {
  struct Case {
    const char* name;
    int refused;  // the command the keyboard refuses (-1 none)
    const char* failure;
  };
  const Case cases[] = {{"taken", -1, nullptr},
                        {"write refused", 0x26, "Failed to set led effect"},
                        {"save refused", 0x0D, "Failed to save all"}};
  auto& sim = SimLibrary::get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused >= 0) { ASSERT_TRUE(sim.setFaults(kb, c.refused, -1, 1, 1)); }
    const size_t saves = sim.saves(kb);
    const std::string before = page().logic().failure();
    ::testing::internal::CaptureStdout();
    click(page().effect()->groupTile(3), QPoint(20, 20));
    // Taken: saved; refused: a new failure told.
    const bool answered = runUntil([&] {
      const auto& told = page().logic().failure();
      const bool done = c.failure ? !told.empty() && told != before : sim.saves(kb) > saves;
      return done && f->model->pendingWrites() == 0;
    });
    const std::string printed = ::testing::internal::GetCapturedStdout();
    sim.clearFaults(kb);
    ASSERT_TRUE(answered);
    EXPECT_NE(printed.find("preset onChanged tiledropdown\n"), std::string::npos);
    EXPECT_NE(printed.find("set led effect: LedEffect(sw: "), std::string::npos);
    EXPECT_NE(printed.find("mode: 3,"), std::string::npos);
    for (const char* failure : {"Failed to set led effect", "Failed to save all"}) {
      const bool expected = c.failure && std::string(c.failure) == failure;
      EXPECT_EQ(printed.find(std::string(failure) + "\n") != std::string::npos, expected) << failure;
    }
  }
}

TEST_P(LightingPageTest, SpeedAndBrightnessAreWrittenOnceOnRelease) {
  struct Case {
    const char* name;
    screens::lighting::SliderBlock* block;
    int expected;
  };
  const Case cases[] = {{"speed", page().controls()->speed(), 80},
                        {"brightness", page().controls()->brightness(), 37}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* slider = c.block->slider();
    const auto track = slider->trackRect();
    const int y = static_cast<int>(track.center().y());
    const auto at = [&](double share) {
      return static_cast<int>(track.left() + share * track.width());
    };
    expectOneWrite(
        kb,
        [&] {
          QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(at(0.2), y));
          QTest::mouseMove(slider, QPoint(at(0.5), y));
          QTest::mouseMove(slider, QPoint(at(c.expected / 100.0), y));
          QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(at(c.expected / 100.0), y));
        },
        kEffectWrite);
    const auto held = keyboardEffect(kb);
    ASSERT_NE(held, nullptr);
    const auto value = std::string(c.name) == "speed" ? held->speed() : held->brightness();
    ASSERT_TRUE(value.has_value());
    EXPECT_NEAR(*value, c.expected, 1);
  }
}

// A tile's drop-down: on the TKL the drop-down field (150 x 37) listing the group's other
// effects, on the 60% the compact box listing every one; the effect chosen in it is written
// with its group in one write.
TEST_P(LightingPageTest, AnEffectChosenInATilesDropDownIsWrittenWithItsGroup) {
  const bool tkl = kb == kTklKeyboard;
  const int group = 1;  // rainbow
  auto* tile = page().effect()->groupTile(group);
  auto* box = tile->dropdown();
  if (tkl) {
    EXPECT_EQ(box->size(), QSize(150, 37));
  }
  const auto shown = box->current();
  ASSERT_TRUE(shown.has_value());
  clickAt(box);
  ASSERT_TRUE(runUntil([&] { return box->menu() != nullptr && box->menu()->unrolled() >= 1.0; }));
  auto* menu = box->menu().data();
  std::vector<QString> names;
  for (auto key : lt::effectGroups()[group].effects) names.push_back(ui::texts()->text(key));
  std::vector<QString> listed = names;
  if (tkl) listed.erase(listed.begin() + *shown);
  EXPECT_EQ(menu->options().items, listed);
  // The last effect of the group.
  const int chosen = static_cast<int>(names.size()) - 1;
  const auto row = std::find(listed.begin(), listed.end(), names.back()) - listed.begin();
  expectOneWrite(
      kb, [&] { clickAt(menu, menu->itemRect(static_cast<int>(row)).center().toPoint()); }, kEffectWrite);
  const auto held = keyboardEffect(kb);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->mode(), std::optional<uint8_t>(group));
  EXPECT_EQ(held->subMode(), std::optional<uint8_t>(static_cast<uint8_t>(chosen)));
}

TEST_P(LightingPageTest, ADragInThePickerWritesTheBoundEffectColourOnce) {
  click(page().effect()->groupTile(0), QPoint(20, 20));
  ASSERT_TRUE(runUntil([&] { return f->model->pendingWrites() == 0; }));
  auto* tile = page().effect()->colourTile();
  ASSERT_TRUE(tile->isVisible());
  click(tile);
  EXPECT_EQ(page().logic().bound(), (lt::TargetId{lt::TargetId::Kind::effect, 0}));
  auto* area = page().picker()->area();
  const QPoint end(area->width() * 3 / 4, area->height() / 4);
  expectOneWrite(
      kb,
      [&] {
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(area, QPoint(area->width() / 2, area->height() / 2));
        QTest::mouseMove(area, end);
        QTest::mouseRelease(area, Qt::LeftButton, {}, end);
      },
      kEffectWrite);
  const auto expected = lt::hsvToArgb(lt::svAtPoint(page().logic().pickerColour().hue, end.x(),
                                                    end.y(), area->width(), area->height()));
  const auto held = keyboardEffect(kb);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->color().value_or(0) & 0xFFFFFFu, expected & 0xFFFFFFu);
}

// A white rainbow effect, switched to another group by a click on its tile: the 60% writes its
// colour as the standard red (white never reaches the keyboard), shows it on the effect colour
// tile and its picker in pure red; the TKL keeps the white.
TEST_P(LightingPageTest, AWhiteRainbowEffectSwitchedToAnotherGroupIsWrittenInTheStandardRed) {
  const bool sixty = kb == kSixtyKeyboard;
  putEffect(kb, 0xFFFFFF, 1);
  openPage(*f, kindOf(kb));
  ASSERT_TRUE(runUntil([&] { return page().logic().loaded() && !page().logic().loading(); }));
  const size_t from = SimLibrary::get().requestCount(kb);
  expectOneWrite(
      kb, [&] { clickAt(page().effect()->groupTile(0), QPoint(20, 20)); }, kEffectWrite);
  const uint32_t expected = sixty ? 0xF44336 : 0xFFFFFF;
  EXPECT_EQ(effectColoursWritten(kb, from), std::vector<uint32_t>{expected});
  const auto held = keyboardEffect(kb);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->mode(), std::optional<uint8_t>(0));
  EXPECT_EQ(held->color().value_or(0) & 0xFFFFFFu, expected);
  auto* tile = page().effect()->colourTile();
  ASSERT_TRUE(tile->isVisible()) << "the colour tile is back outside the rainbow group";
  if (!sixty) return;
  // The swatch at the tile's right end.
  const QImage shown = tile->grab().toImage();
  EXPECT_EQ(shown.pixelColor(tile->width() - 30, tile->height() / 2).rgb() & 0xFFFFFFu, 0xF44336u);
  EXPECT_EQ(channelTexts(page()), (std::vector<QString>{"255", "0", "0"})) << "the picker in pure red";
}

// The bound effect colour made white in the picker (dragged to the area's top left corner): the 60% writes
// the white, then the picker's pure red as the tile's next change, which the keyboard keeps;
// the TKL keeps the white.
TEST_P(LightingPageTest, AnEffectColourPickedWhiteGoesOnInPureRed) {
  const bool sixty = kb == kSixtyKeyboard;
  putEffect(kb, 0x102030, 0);
  openPage(*f, kindOf(kb));
  ASSERT_TRUE(runUntil([&] { return page().logic().loaded() && !page().logic().loading(); }));
  const lt::TargetId effect{lt::TargetId::Kind::effect, 0};
  clickAt(page().effect()->colourTile());
  ASSERT_EQ(page().logic().bound(), effect);
  auto& sim = SimLibrary::get();
  const size_t from = sim.requestCount(kb);
  const size_t saves = sim.saves(kb);
  auto* area = page().picker()->area();
  // Dragged beyond the corner: saturation 0, value 1.
  pressAt(area, QPoint(2, 2));
  moveTo(area, QPoint(-8, -8));
  releaseAt(area, QPoint(-8, -8));
  const size_t writes = sixty ? 2 : 1;
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + writes && f->model->pendingWrites() == 0; }));
  EXPECT_EQ(effectColoursWritten(kb, from),
            sixty ? (std::vector<uint32_t>{0xFFFFFF, 0xFF0000}) : (std::vector<uint32_t>{0xFFFFFF}));
  const auto held = keyboardEffect(kb);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->color().value_or(0) & 0xFFFFFFu, sixty ? 0xFF0000u : 0xFFFFFFu);
  EXPECT_EQ(page().logic().bound(), effect) << "the tile stays bound";
  EXPECT_EQ(channelTexts(page()),
            sixty ? (std::vector<QString>{"255", "0", "0"}) : (std::vector<QString>{"255", "255", "255"}));
}

TEST_P(LightingPageTest, AHueDragWritesTheBoundProfileColourOnceOnRelease) {
  click(page().colours()->tile(1));
  auto* hue = page().picker()->hue();
  const int y = hue->height() / 2;
  expectOneWrite(
      kb,
      [&] {
        QTest::mousePress(hue, Qt::LeftButton, {}, QPoint(hue->width() / 10, y));
        QTest::mouseMove(hue, QPoint(hue->width() / 3, y));
        QTest::mouseMove(hue, QPoint(hue->width() * 6 / 10, y));
        QTest::mouseRelease(hue, Qt::LeftButton, {}, QPoint(hue->width() * 6 / 10, y));
      },
      kEffectWrite);
  const auto held = keyboardEffect(kb);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->profileColor(1),
            std::optional<uint32_t>(lt::hsvToArgb(page().logic().pickerColour())));
  EXPECT_GT(page().logic().pickerColour().hue, 150.0);
}

TEST_P(LightingPageTest, ATypedChannelOrHexColourReachesTheBoundIndicator) {
  // CAPS is the fifth target on both frames.
  auto* caps = page().colours()->tile(4);
  click(caps);
  auto* green = page().picker()->channel(1);
  green->setFocus();
  expectOneWrite(
      kb,
      [&] {
        green->selectAll();
        QTest::keyClicks(green, QStringLiteral("7"));
      },
      kEffectWrite);
  auto held = keyboardEffect(kb);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(lt::greenOf(held->capslockColor().value_or(0)), 7);
  // 256 is refused: the field keeps its text and nothing is written.
  const size_t from = SimLibrary::get().requestCount(kb);
  green->selectAll();
  QTest::keyClicks(green, QStringLiteral("256"));
  processFor(std::chrono::milliseconds(100));
  EXPECT_NE(green->text(), QStringLiteral("256"));
  if (auto* field = page().picker()->textField()) {
    // The hex format, chosen in the drop-down; a pasted "#12ab34" is taken as 12AB34.
    chooseFormat(field, lt::ColorFormat::hex);
    auto* hex = page().picker()->hex();
    ASSERT_TRUE(hex->isVisible());
    EXPECT_FALSE(green->isVisible());
    hex->setFocus();
    hex->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("#12ab34"));
    expectOneWrite(
        kb, [&] { QTest::keyClick(hex, Qt::Key_V, Qt::ControlModifier); }, kEffectWrite);
    EXPECT_EQ(hex->text(), QStringLiteral("12AB34"));
    held = keyboardEffect(kb);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->capslockColor().value_or(0) & 0xFFFFFFu, 0x12AB34u);
  } else {
    (void)from;
  }
}

// The caps-lock colour the keyboard holds.
uint32_t heldCaps(size_t kb) {
  const auto held = keyboardEffect(kb);
  return held ? held->capslockColor().value_or(0) & 0xFFFFFFu : 0u;
}

// A character that a channel field cannot take is refused whole: the text, the cursor, the
// selection and the colour stay as they were, and nothing is written. An emptied field writes
// nothing, and shows the colour again once the focus leaves it (to another field, or to the
// page by a click on its background).
TEST_P(LightingPageTest, ARefusedCharacterOrAnEmptiedChannelWritesNothing) {
  f->top->activateWindow();
  QApplication::setActiveWindow(f->top.get());
  click(page().colours()->tile(4));  // CAPS
  auto* red = page().picker()->channel(0);
  auto* green = page().picker()->channel(1);
  selectField(red);
  QTest::keyClicks(red, QStringLiteral("200"));
  ASSERT_TRUE(runUntil([&] { return lt::redOf(heldCaps(kb)) == 200 && f->model->pendingWrites() == 0; }));
  const uint32_t held = heldCaps(kb);
  auto& sim = SimLibrary::get();
  const size_t from = sim.requestCount(kb);
  struct Case {
    const char* name;
    std::function<void()> input;
    FieldShown left;
  };
  const Case cases[] = {
      {"a letter over the selected number", [&] { selectField(red); QTest::keyClick(red, Qt::Key_A); },
       {"200", 3, "200"}},
      {"a point inside the number", [&] { cursorAt(red, 1); QTest::keyClick(red, Qt::Key_Period); },
       {"200", 1, ""}},
      {"a pasted 4.5 over the selected number",
       [&] { selectField(red); pasteInto(red, QStringLiteral("4.5")); }, {"200", 3, "200"}},
      {"a pasted 75%", [&] { selectField(red); pasteInto(red, QStringLiteral("75%")); }, {"200", 3, "200"}},
      {"a digit that makes 2000", [&] { cursorAt(red, 3); QTest::keyClick(red, Qt::Key_0); }, {"200", 3, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.input();
    EXPECT_EQ(shownIn(red), c.left);
    EXPECT_EQ(f->model->pendingWrites(), 0u) << "nothing is written";
    EXPECT_EQ(lt::redOf(lt::hsvToArgb(page().logic().pickerColour())), 200);
  }
  // Emptied: nothing is written; the colour comes back when the focus goes to another field.
  selectField(red);
  QTest::keyClick(red, Qt::Key_Backspace);
  EXPECT_EQ(red->text(), QString());
  EXPECT_EQ(f->model->pendingWrites(), 0u);
  clickAt(green);
  EXPECT_EQ(red->text(), QStringLiteral("200"));
  // ... or to the page, by a click beside the fields.
  selectField(green);
  const QString greenShown = green->text();
  QTest::keyClick(green, Qt::Key_Backspace);
  EXPECT_EQ(green->text(), QString());
  clickAt(page().picker(), QPoint(4, page().picker()->height() - 4));
  EXPECT_FALSE(green->hasFocus());
  EXPECT_EQ(green->text(), greenShown);
  EXPECT_EQ(f->model->pendingWrites(), 0u);
  EXPECT_EQ(writesSince(kb, from), Requests{}) << "no refusal wrote anything";
  EXPECT_EQ(heldCaps(kb), held);
  // What is typed next is written once, as typed: the refusals left nothing behind.
  expectOneWrite(
      kb, [&] { selectField(red); QTest::keyClicks(red, QStringLiteral("9")); }, kEffectWrite);
  EXPECT_EQ(heldCaps(kb), (held & 0x00FFFFu) | (9u << 16));
}

TEST_P(LightingPageTest, ASwatchGivesTheBoundProfileColour) {
  click(page().colours()->tile(0));
  auto* swatches = page().picker()->swatches();
  const auto palette = page().logic().effectOptions().palette;
  expectOneWrite(
      kb, [&] { click(swatches, swatches->swatchRect(2).center().toPoint()); }, kEffectWrite);
  const auto held = keyboardEffect(kb);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->profileColor(0), std::optional<uint32_t>(palette[2]));
}

TEST_P(LightingPageTest, AProfileChangeUnbindsThePickerAndReadsTheEffectAgain) {
  click(page().colours()->tile(4));
  ASSERT_TRUE(page().logic().bound().has_value());
  auto& sim = SimLibrary::get();
  const size_t from = sim.requestCount(kb);
  f->profile.set(1);
  ASSERT_TRUE(runUntil([&] {
    for (const auto& r : sim.requests(kb, from)) {
      if (r.cmd == 0x26 && r.payload.empty()) return !page().logic().loading();
    }
    return false;
  }));
  EXPECT_FALSE(page().logic().bound().has_value());
  // A picker change now goes nowhere.
  click(page().picker()->swatches(), page().picker()->swatches()->swatchRect(1).center().toPoint());
  processFor(std::chrono::milliseconds(150));
  EXPECT_EQ(writesSince(kb, from), Requests{});
}

TEST_P(LightingPageTest, ARefusedWriteIsShownAndTheEffectReadAgain) {
  auto& sim = SimLibrary::get();
  const auto before = keyboardEffect(kb);
  ASSERT_NE(before, nullptr);
  ASSERT_TRUE(sim.setFaults(kb, 0x26, -1, 1, 1));
  const size_t from = sim.requestCount(kb);
  // A second change while the first write is under way waits behind it.
  click(page().effect()->groupTile(3), QPoint(20, 20));
  click(page().effect()->groupTile(4), QPoint(20, 20));
  ASSERT_TRUE(runUntil([&] { return !page().failureText().isEmpty(); }));
  // The read after the refusal.
  ASSERT_TRUE(runUntil([&] {
    size_t reads = 0;
    for (const auto& r : sim.requests(kb, from))
      reads += r.cmd == 0x26 && r.payload.empty() ? 1u : 0u;
    return reads >= 1;
  }));
  size_t effectWrites = 0;
  for (const auto& w : writesSince(kb, from)) effectWrites += w.first == 0x26 ? 1u : 0u;
  EXPECT_EQ(effectWrites, 1u) << "nothing more is written after the refusal";
  // The page shows what the keyboard holds again; the change behind the refused
  // one never reached it.
  const auto held = keyboardEffect(kb);
  ASSERT_NE(held, nullptr);
  EXPECT_NE(held->mode(), std::optional<uint8_t>(4));
  EXPECT_TRUE(runUntil([&] { return page().logic().mode() == held->mode().value_or(0); }));
}

TEST_P(LightingPageTest, ARefusedEffectLeavesTheModelAsTheKeyboardHoldsItAndIsTold) {
  auto& sim = SimLibrary::get();
  const int64_t before = f->model->ledEffect.mode();
  const int group = static_cast<int>((before + 1) % lt::kEffectGroupCount);
  ASSERT_TRUE(sim.setFaults(kb, 0x26, -1, 1, 1));
  const size_t from = sim.requestCount(kb);
  const size_t saves = sim.saves(kb);
  clickAt(page().effect()->groupTile(group), QPoint(20, 20));
  EXPECT_EQ(f->model->ledEffect.mode(), before) << "the model takes only what the keyboard took";
  ASSERT_TRUE(runUntil([&] { return !page().failureText().isEmpty(); }));
  // Then the page shows what the keyboard answers when it is read again.
  ASSERT_TRUE(runUntil([&] {
    size_t reads = 0;
    for (const auto& r : sim.requests(kb, from))
      reads += r.cmd == 0x26 && r.payload.empty() ? 1u : 0u;
    return reads >= 1 && f->model->pendingWrites() == 0 && !f->model->ledEffect.loading();
  }));
  const auto held = keyboardEffect(kb);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(f->model->ledEffect.mode(), held->mode().value_or(0));
  EXPECT_TRUE(runUntil([&] { return page().logic().mode() == held->mode().value_or(0); }));
  EXPECT_FALSE(page().failureText().isEmpty());
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x26, 0}})) << "no save-all after the refusal";
  EXPECT_EQ(sim.saves(kb), saves);

  // Taken: written, saved once, and the failure text goes.
  expectOneWrite(
      kb, [&] { clickAt(page().effect()->groupTile(group), QPoint(20, 20)); }, kEffectWrite);
  EXPECT_EQ(keyboardEffect(kb)->mode(), std::optional<uint8_t>(static_cast<uint8_t>(group)));
  EXPECT_EQ(f->model->ledEffect.mode(), group) << "the model took the keyboard's echo";
  EXPECT_TRUE(page().failureText().isEmpty());
}

TEST_P(LightingPageTest, ALightsKeyOfTheKeyboardIsShownAndKeptByTheNextWrite) {
  auto& sim = SimLibrary::get();
  // Sends a status report of the keyboard's lights key and waits until the model has taken it
  // (its processor usage figure is the marker). The model's first report only seeds its count.
  const auto lightsKey = [&](uint8_t marker) {
    ASSERT_TRUE(sim.sendBroadcast(kb, Bytes{0x04, marker, 0x01, 21}));
    ASSERT_TRUE(runUntil([&] { return f->model->cpuUsage.value() == marker; }));
  };
  lightsKey(61);
  const bool on = page().logic().switchOn();
  ASSERT_EQ(page().controls()->onOff()->value(), on);
  lightsKey(62);
  ASSERT_EQ(f->model->ledEffect.sw() != 0, !on) << "the key switched the lights";
  EXPECT_EQ(page().logic().switchOn(), !on);
  EXPECT_EQ(page().controls()->onOff()->value(), !on);
  // The next change starts from what the keyboard holds.
  const int group = static_cast<int>((page().logic().mode() + 1) % lt::kEffectGroupCount);
  expectOneWrite(
      kb, [&] { clickAt(page().effect()->groupTile(group), QPoint(20, 20)); }, kEffectWrite);
  EXPECT_EQ(keyboardEffect(kb)->sw().value_or(0) != 0, !on);
}

// The saturation/value area's handle shows at every place, its corners too: along each of the
// four directions from its centre some pixel of it stands apart (3:1) from what lies beneath
// (the area's colour there, or the panel beyond the area's edge).
TEST_P(LightingPageTest, ThePickersHandleStandsApartFromTheColourBeneathItEverywhere) {
  auto* panel = page().picker();
  auto* area = panel->area();
  // Dragged from the middle to the point given, beyond the area's edges where it says so.
  const auto dragTo = [&](QPoint to) {
    QTest::mousePress(area, Qt::LeftButton, {}, area->rect().center());
    QTest::mouseMove(area, to);
    QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    processFor(std::chrono::milliseconds(20));
  };
  dragTo(area->rect().center());
  const QImage beneath = panel->grab().toImage();
  const int w = area->width(), h = area->height();
  struct Corner {
    const char* name;
    QPoint to;
    double saturation, value;
  };
  const Corner corners[] = {{"white", {-20, -20}, 0, 1},
                            {"full saturation", {w + 20, -20}, 1, 1},
                            {"black", {-20, h + 20}, 0, 0},
                            {"black at full saturation", {w + 20, h + 20}, 1, 0},
                            {"grey at the middle", {-20, h / 2}, 0, 0.5}};
  for (const auto& c : corners) {
    SCOPED_TRACE(c.name);
    dragTo(c.to);
    ASSERT_NEAR(page().logic().pickerColour().saturation, c.saturation, 1e-9);
    ASSERT_NEAR(page().logic().pickerColour().value, 1 - std::round((1 - c.value) * h) / h, 1e-9);
    const QImage shown = panel->grab().toImage();
    const QPointF centre = QPointF(area->pos()) + QPointF(c.saturation * w, (1 - page().logic().pickerColour().value) * h);
    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
      double best = 1;
      for (int r = 1; r <= 7; ++r) {
        const QPoint at = (centre + QPointF(d) * r).toPoint();
        best = std::max(best, ui::contrastRatio(shown.pixelColor(at), beneath.pixelColor(at)));
      }
      EXPECT_GE(best, 3.0) << "towards " << d.x() << "," << d.y();
    }
  }
}

// The picker opens where it was left on the 60% (the page is made anew each time it is shown),
// and from pure red on the TKL every time.
TEST_P(LightingPageTest, ThePickerOpensAgainAtItsLastColourOnTheSixtyAndInRedOnTheTkl) {
  lt::PickerMemory::shared().clear();
  auto* win = colourTarget(page().colours(), QStringLiteral("WIN"));
  ASSERT_NE(win, nullptr);
  click(win);
  auto* swatches = page().picker()->swatches();
  expectOneWrite(kb, [&] { click(swatches, swatches->swatchRect(0).center().toPoint()); }, kEffectWrite);
  const uint32_t swatch = page().logic().effectOptions().palette[0];
  const auto rgb = [](uint32_t argb) {
    return std::vector<QString>{QString::number(lt::redOf(argb)), QString::number(lt::greenOf(argb)),
                                QString::number(lt::blueOf(argb))};
  };
  ASSERT_EQ(channelTexts(page()), rgb(swatch));
  // Another page, then the lighting page again.
  openPage(*f, kindOf(kb));
  ASSERT_TRUE(runUntil([&] { return page().logic().loaded() && !page().logic().loading(); }));
  const uint32_t expected = kb == kSixtyKeyboard ? swatch : 0xFFFF0000;
  EXPECT_EQ(channelTexts(page()), rgb(expected));
  EXPECT_EQ(lt::hsvToArgb(page().logic().pickerColour()), expected);
  lt::PickerMemory::shared().clear();
}

INSTANTIATE_TEST_SUITE_P(BothFrames, LightingPageTest,
                         ::testing::Values(kTklKeyboard, kSixtyKeyboard), [](const auto& param) {
                           return param.param == kTklKeyboard ? "Tkl" : "Sixty";
                         });

// The light bar of the TKL.
TEST(LightingPageAmbient, ABackgroundPresetAndTheBarSwitchAreWritten) {
  auto& sim = SimLibrary::get();
  LightRecordsKept kept(kTklKeyboard);
  auto f = openFrame(kTklKeyboard);
  auto& page = *f->page;
  ASSERT_TRUE(runUntil([&] { return page.logic().loaded() && page.logic().ambientLoaded(); }));
  auto* ambient = page.ambient();
  ASSERT_NE(ambient, nullptr);
  // "Breath" (the second option) is mode 1.
  auto* breath = ambient->backgroundOption(1);
  ASSERT_TRUE(breath->isVisible());
  const size_t from = sim.requestCount(kTklKeyboard);
  const size_t saves = sim.saves(kTklKeyboard);
  click(breath);
  ASSERT_TRUE(runUntil([&] { return sim.saves(kTklKeyboard) == saves + 1; }));
  EXPECT_EQ(writesSince(kTklKeyboard, from), (Requests{{0x2A, 0}, {0x0D, 0}}));
  EXPECT_EQ(sim.record(kTklKeyboard, 0x2A, 0)->at(4), 1);
  EXPECT_TRUE(breath->highlighted());
  // The bar's master switch: brightness 100 becomes 200 (off, the level kept).
  const size_t saves2 = sim.saves(kTklKeyboard);
  click(ambient->lightBarSwitch());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kTklKeyboard) == saves2 + 1; }));
  EXPECT_EQ(sim.record(kTklKeyboard, 0x2A, 0)->at(0), 200);
  EXPECT_FALSE(ambient->lightBarSwitch()->value());
}

// The light bar of the TKL with its four zones, each as the simulated keyboard holds it.
class LightBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f = openFrame(kTklKeyboard);
    ASSERT_TRUE(runUntil([&] { return page().logic().loaded() && page().logic().ambientLoaded(); }));
    ASSERT_EQ(f->model->ambientLeds.size(), 4u);
  }
  void TearDown() override {
    if (f) runUntil([&] { return f->model->pendingWrites() == 0; });
    f.reset();
  }
  LightingPage& page() { return *f->page; }
  uint8_t held(uint8_t zone, size_t at) { return sim().record(kTklKeyboard, 0x2A, zone)->at(at); }
  static SimLibrary& sim() { return SimLibrary::get(); }

  LightRecordsKept kept{kTklKeyboard};
  std::unique_ptr<Frame> f;
};

TEST_F(LightBarTest, ARefusedZoneWriteLeavesTheModelAsTheKeyboardHoldsItAndIsTold) {
  const auto role = lt::AmbientRole::profileAndStatus;
  const uint8_t mode = held(1, 4);
  ASSERT_TRUE(sim().setFaults(kTklKeyboard, 0x2A, -1, 0, 1));
  const size_t from = sim().requestCount(kTklKeyboard);
  const size_t saves = sim().saves(kTklKeyboard);
  auto* sw = page().ambient()->profileSwitch();
  const bool on = sw->value();
  clickAt(sw);
  EXPECT_EQ(f->model->ambientLeds.entries()[1]->mode(), mode)
      << "the model takes only what the keyboard took";
  ASSERT_TRUE(runUntil([&] { return !page().failureText().isEmpty(); }));
  ASSERT_TRUE(runUntil([&] { return f->model->pendingWrites() == 0; }));
  EXPECT_EQ(f->model->ambientLeds.entries()[1]->mode(), mode)
      << "the model holds what the keyboard last took";
  EXPECT_EQ(page().logic().ambientRecord(role)->mode(), mode) << "the page shows it";
  EXPECT_EQ(sw->value(), on);
  EXPECT_EQ(writesSince(kTklKeyboard, from), (Requests{{0x2A, 1}})) << "no save-all";
  EXPECT_EQ(sim().saves(kTklKeyboard), saves);

  // Taken: written, saved once, and the failure text goes.
  sim().clearFaults(kTklKeyboard);
  expectOneWrite(kTklKeyboard, [&] { clickAt(sw); }, Requests{{0x2A, 1}, {0x0D, 0}});
  EXPECT_NE(held(1, 4), mode);
  EXPECT_EQ(f->model->ambientLeds.entries()[1]->mode(), held(1, 4));
  EXPECT_EQ(sw->value(), !on);
  EXPECT_TRUE(page().failureText().isEmpty());
}

// The bar's master switch is the brightness of every zone the page holds; it writes the first
// zone and saves, and each other zone sends it with its own next write.
TEST_F(LightBarTest, TheBarSwitchWritesTheFirstZoneAndTheOthersWithTheirOwnNextWrite) {
  const uint8_t level = held(0, 0);
  ASSERT_LE(level, 100);
  expectOneWrite(
      kTklKeyboard, [&] { clickAt(page().ambient()->lightBarSwitch()); }, Requests{{0x2A, 0}, {0x0D, 0}});
  EXPECT_EQ(held(0, 0), level + 100);
  EXPECT_FALSE(page().ambient()->lightBarSwitch()->value());
  for (uint8_t zone = 1; zone < 4; ++zone) {
    SCOPED_TRACE(zone);
    EXPECT_EQ(held(zone, 0), level) << "the keyboard holds the zone as it was";
    EXPECT_EQ(page().logic().ambientRecord(static_cast<lt::AmbientRole>(zone))->brightness(), level + 100)
        << "the page holds the new brightness";
  }
  // The profile and status layer's own write carries it.
  expectOneWrite(
      kTklKeyboard, [&] { clickAt(page().ambient()->profileSwitch()); }, Requests{{0x2A, 1}, {0x0D, 0}});
  EXPECT_EQ(held(1, 0), level + 100);
  EXPECT_EQ(held(2, 0), level);
  // Switched on again: the first zone's level comes back.
  expectOneWrite(
      kTklKeyboard, [&] { clickAt(page().ambient()->lightBarSwitch()); }, Requests{{0x2A, 0}, {0x0D, 0}});
  EXPECT_EQ(held(0, 0), level);
  EXPECT_TRUE(page().ambient()->lightBarSwitch()->value());
}

// The keyboard's echo of a zone cut short, or empty, is a refusal: it is told, nothing is saved,
// the model keeps the zones whole, and the switch of a new page writes its zone whole.
TEST_F(LightBarTest, AZoneEchoedCutShortIsRefusedAndTheNextSwitchWritesWholeZones) {
  const size_t whole = sim().record(kTklKeyboard, 0x2A, 0)->size();
  const auto wholeSent = [&](size_t from) {
    size_t zones = 0;
    for (const auto& r : sim().requests(kTklKeyboard, from)) {
      if (r.cmd != 0x2A || r.payload.empty()) continue;
      ++zones;
      EXPECT_EQ(r.payload.size(), whole) << "zone " << int(r.index) << " written whole";
    }
    return zones;
  };
  for (const size_t cut : {size_t{3}, size_t{0}}) {
    SCOPED_TRACE("echo cut to " + std::to_string(cut) + " bytes");
    std::vector<size_t> reach;
    for (const auto& z : f->model->ambientLeds.entries()) reach.push_back(model::recordReach(*z->ambientLed));
    ASSERT_TRUE(sim().cutReplies(kTklKeyboard, 0x2A, -1, 0, cut));
    size_t from = sim().requestCount(kTklKeyboard);
    const size_t saves = sim().saves(kTklKeyboard);
    clickAt(page().ambient()->lightBarSwitch());
    EXPECT_TRUE(runUntil([&] { return !page().failureText().isEmpty(); })) << "the refusal is told";
    ASSERT_TRUE(runUntil([&] { return f->model->pendingWrites() == 0; }));
    EXPECT_EQ(sim().saves(kTklKeyboard), saves) << "no save-all after a cut echo";
    EXPECT_EQ(wholeSent(from), 1u) << "the switch writes the first zone";
    for (size_t z = 0; z < reach.size(); ++z) {
      EXPECT_EQ(model::recordReach(*f->model->ambientLeds.entries()[z]->ambientLed), reach[z])
          << "zone " << z << " as the keyboard held it";
    }
    sim().clearFaults(kTklKeyboard);

    // A new lighting page of the same keyboard: its switch writes the first zone whole and
    // saves it.
    openPage(*f, ui::FrameKind::tkl);
    ASSERT_TRUE(runUntil([&] { return page().logic().loaded() && page().logic().ambientLoaded(); }));
    from = sim().requestCount(kTklKeyboard);
    expectOneWrite(
        kTklKeyboard, [&] { clickAt(page().ambient()->lightBarSwitch()); },
        Requests{{0x2A, 0}, {0x0D, 0}});
    EXPECT_EQ(wholeSent(from), 1u);
    EXPECT_TRUE(page().failureText().isEmpty());
  }
}

TEST_F(LightBarTest, TheBrightnessGoesToTheFirstZoneAndARefusalStopsTheSave) {
  auto* slider = page().ambient()->brightness()->slider();
  const auto track = slider->trackRect();
  const int y = static_cast<int>(track.center().y());
  const auto at = [&](double share) {
    return QPoint(static_cast<int>(track.left() + share * track.width()), y);
  };
  const uint8_t before = held(1, 0);
  int64_t level = 0;
  expectOneWrite(
      kTklKeyboard,
      [&] {
        pressAt(slider, at(0.6));
        moveTo(slider, at(0.5));
        moveTo(slider, at(0.4));
        releaseAt(slider, at(0.4));
        level = page().logic().ambientSliderShown(lt::LightSlider::brightness).shown;
      },
      Requests{{0x2A, 0}, {0x0D, 0}});
  EXPECT_NEAR(static_cast<double>(level), 40.0, 2.0);
  EXPECT_EQ(held(0, 0), level);
  EXPECT_EQ(f->model->ambientLeds.entries()[0]->brihgtness(), level);
  EXPECT_EQ(held(1, 0), before) << "the other zones send it with their own next write";

  // The first zone refuses: nothing is saved, and it shows what the keyboard holds.
  ASSERT_TRUE(sim().setFaults(kTklKeyboard, 0x2A, 0, 0, 1));
  const size_t from = sim().requestCount(kTklKeyboard);
  const size_t saves = sim().saves(kTklKeyboard);
  pressAt(slider, at(0.8));
  releaseAt(slider, at(0.8));
  ASSERT_TRUE(runUntil([&] { return !page().failureText().isEmpty(); }));
  ASSERT_TRUE(runUntil([&] { return f->model->pendingWrites() == 0; }));
  EXPECT_EQ(writesSince(kTklKeyboard, from), (Requests{{0x2A, 0}}));
  EXPECT_EQ(sim().saves(kTklKeyboard), saves);
  EXPECT_EQ(f->model->ambientLeds.entries()[0]->brihgtness(), level)
      << "the refused zone holds what the keyboard last took";
  EXPECT_EQ(page().logic().ambientSliderShown(lt::LightSlider::brightness).shown, level);
}

TEST(LightingPageAmbient, ThePosterPlaysTheConfiguredTutorialInTheBrowser) {
  for (const bool configured : {true, false}) {
    SCOPED_TRACE(configured ? "a video is configured" : "no video is configured");
    const QUrl address(QStringLiteral("https://www.youtube.com/embed/light-bar"));
    // The light bar's tutorial with this video, and no web view module: the poster stands in.
    ui::controls::TutorialVideo::Scoped videos(
        [address, configured] {
          tutorial::TutorialVideos v;
          if (configured) v.ambientLight = address;
          return v;
        },
        QString());
    LightRecordsKept kept(kTklKeyboard);
    auto f = openFrame(kTklKeyboard);
    auto& page = *f->page;
    ASSERT_TRUE(runUntil([&] { return page.logic().loaded() && page.logic().ambientLoaded(); }));
    std::vector<QUrl> opened;
    auto& opener = screens::lighting::urlOpener();
    const auto desktop = opener;
    opener = [&](const QUrl& url) {
      opened.push_back(url);
      return true;
    };
    auto* poster = page.ambient()->tutorial()->poster();
    ASSERT_TRUE(poster->isVisible());
    click(poster);
    opener = desktop;
    EXPECT_EQ(opened, configured ? std::vector<QUrl>{address} : std::vector<QUrl>{});
  }
}

// The bubble shown over the window now, and the preview it plays (none without either).
ui::controls::GifPlayer* shownPreview(QWidget* top) {
  auto* bubble = top->findChild<QWidget*>(QStringLiteral("tooltipBubble"));
  return bubble ? bubble->findChild<ui::controls::GifPlayer*>(QStringLiteral("tooltipAnimation")) : nullptr;
}

// Rests the pointer on w (at `at`, its centre when none) and answers the preview its bubble
// plays; then moves the pointer off to the window's corner, where no bubble stays.
QString previewOnHover(QWidget* top, QWidget* w, std::optional<QPoint> at = std::nullopt) {
  moveTo(w, pointIn(w, at));
  QString shown;
  if (runUntil([&] { return shownPreview(top) != nullptr; })) {
    auto* player = shownPreview(top);
    EXPECT_TRUE(player->loaded()) << qPrintable(player->resolvedPath());
    EXPECT_GT(player->width(), 0);
    // The light bar's previews are 3 wide by 4 high (shrunk to fit the bubble's room).
    EXPECT_NEAR(player->width() * 4.0 / player->height(), 3.0, 0.05);
    shown = player->resolvedPath();
  }
  moveTo(top, QPoint(2, 2));
  EXPECT_TRUE(runUntil([&] { return shownPreview(top) == nullptr; })) << "the bubble goes when the pointer leaves";
  return shown;
}

QString asset(const char* name) { return ui::controls::gifAssetPath(QStringLiteral("assets/gifs/%1.gif").arg(QLatin1String(name))); }

// Each background mode, preset and effect shows its own preview while the pointer rests on
// it: the Tavrin set in the light Tavrin look only, the standard set in every other.
TEST(LightingPageAmbient, EveryControlOfTheLightBarShowsItsOwnPreview) {
  struct Look {
    const char* name;
    const ui::TKLTheme& theme;
    bool tavrin;
  };
  const Look looks[] = {{"tkl", ui::TKLTheme::tkl(), false},
                        {"tavrin", ui::TKLTheme::tavrin(), true},
                        {"tavrinDark", ui::TKLTheme::tavrinDark(), false}};
  // In the panel's order: Solid, Breath, Rainbow Breath, Sync.
  const char* background[][2] = {{"zentor 3 solid", "tavrin solid"},
                                 {"zentor 3 breath", "tavrin breath"},
                                 {"zentor 3 rainbow breath", "tavrin rainbow breath"},
                                 {"zentor 3 sync", "tavrin sync"}};
  const char* presets[][2] = {{"zentor full 9", "tavrin full 9"},         {"zentor 333", "tavrin 333"},
                              {"zentor 222csw", "tavrin 222csw"},         {"zentor 11ccssww", "tavrin 11ccssww"},
                              {"zentor 1qqccssww", "tavrin 1qqccssww"}, {"zentor 111--qcsw", "tavrin 111--qcsw"}};
  const char* effects[][2] = {{"zentor key depth", "tavrin key depth"}, {"zentor typing speed", "tavrin typing speed"}};
  LightRecordsKept kept(kTklKeyboard);
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    auto f = openFrame(kTklKeyboard);
    ui::FrameTheme::of(f->top.get())->setTkl(look.theme, false);
    auto& page = *f->page;
    ASSERT_TRUE(runUntil([&] { return page.logic().loaded() && page.logic().ambientLoaded(); }));
    auto* ambient = page.ambient();
    QWidget* top = f->top.get();
    const int set = look.tavrin ? 1 : 0;
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(background[i][set]);
      EXPECT_EQ(previewOnHover(top, ambient->backgroundOption(i)), asset(background[i][set]));
    }
    for (int row = 0; row < 2; ++row) {
      SCOPED_TRACE(effects[row][set]);
      EXPECT_EQ(previewOnHover(top, ambient->rowLabel(row)), asset(effects[row][set]));
    }
    // The field shows the chosen preset's preview; the open menu each other preset's on its row.
    auto* preset = ambient->preset();
    ASSERT_TRUE(preset->current().has_value());
    const int chosen = *preset->current();
    EXPECT_EQ(previewOnHover(top, preset), asset(presets[chosen][set]));
    click(preset);
    ASSERT_TRUE(runUntil([&] { return preset->menu() && preset->menu()->unrolled() >= 1.0; }));
    auto* menu = preset->menu().data();
    std::vector<int> others;
    for (int i = 0; i < 6; ++i) if (i != chosen) others.push_back(i);
    for (int row = 0; row < static_cast<int>(others.size()); ++row) {
      SCOPED_TRACE(presets[others[static_cast<size_t>(row)]][set]);
      moveTo(menu, menu->itemRect(row).center().toPoint());
      ASSERT_TRUE(runUntil([&] { return shownPreview(top) != nullptr; }));
      EXPECT_EQ(shownPreview(top)->resolvedPath(), asset(presets[others[static_cast<size_t>(row)]][set]));
    }
    // Choosing closes the menu, and its bubble with it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(0).center().toPoint());
    EXPECT_TRUE(runUntil([&] { return !preset->isOpen() && shownPreview(top) == nullptr; }));
    runUntil([&] { return f->model->pendingWrites() == 0; });
  }
}

// The live bar keeps polling while the page is open; replies with the colours it shows paint
// nothing there, and a new colour for one LED repaints that LED's segment alone (the page's
// own switches may still be sliding into place meanwhile).
TEST(LightingPageAmbient, TheLiveBarRepaintsOnlySegmentsWhoseColourChanged) {
  auto& sim = SimLibrary::get();
  const BarStatus status;
  ASSERT_FALSE(status.kept.empty());
  auto f = openFrame(kTklKeyboard);
  auto& page = *f->page;
  auto* bar = page.bar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(runUntil([&] { return page.logic().barColours().size() == 16; }));
  PaintLog log(f->top.get());
  log.settle();
  const QPoint at = bar->mapTo(f->top.get(), QPoint(0, 0));
  // The places painted over the bar, in the frame's coordinates.
  const auto overTheBar = [&] {
    QRegion painted;
    for (const auto& [widget, region] : log.painted())
      painted += region.translated(widget->mapTo(f->top.get(), QPoint(0, 0)));
    return painted.intersected(bar->rect().translated(at));
  };
  const auto readsNow = [&] { return sim.requestCount(kTklKeyboard); };
  size_t from = readsNow();
  ASSERT_TRUE(runUntil([&] { return readsNow() >= from + 3; })) << "a read every tick";
  EXPECT_TRUE(overTheBar().isEmpty()) << "the same colours: nothing painted";

  // The last LED of the reply (the leftmost segment) turns green.
  Bytes green = status.kept;
  green[15 * 4 + 1] = 0x80;
  ASSERT_TRUE(status.put(green));
  ASSERT_TRUE(runUntil([&] { return lt::greenOf(page.logic().barColours()[15]) != 0; }));
  // The segment's glow, halo and body.
  const QRegion segment(bar->layout().slotArea(0).toAlignedRect().translated(at));
  const QRegion painted = overTheBar();
  EXPECT_FALSE(painted.isEmpty());
  EXPECT_TRUE(painted.subtracted(segment).isEmpty())
      << "painted beside the segment: " << painted.boundingRect().x() << " " << painted.boundingRect().width();
  log.settle();
  from = readsNow();
  ASSERT_TRUE(runUntil([&] { return readsNow() >= from + 2; }));
  EXPECT_TRUE(overTheBar().isEmpty()) << "the new colours again: nothing painted";
}

// The live bar draws each of the simulated bar's 16 LEDs inside itself, in its own colour, the
// reply's first LED at the right: here red and blue by turns.
TEST(LightingPageAmbient, TheLiveBarDrawsEveryLedOfTheKeyboard) {
  const BarStatus status;
  Bytes turns(16 * 4, 0);
  for (size_t led = 0; led < 16; ++led) turns[led * 4 + (led % 2 == 0 ? 0 : 2)] = 0x33;
  ASSERT_TRUE(status.put(turns));
  auto f = openFrame(kTklKeyboard);
  auto* bar = f->page->bar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(runUntil([&] {
    const auto& c = f->page->logic().barColours();
    return c.size() == 16 && lt::blueOf(c[1]) != 0;
  }));
  const auto layout = bar->layout();
  ASSERT_EQ(layout.count(), 16u);
  const QImage drawn = bar->grab().toImage();
  for (size_t slot = 0; slot < 16; ++slot) {
    SCOPED_TRACE(slot);
    const QPoint centre = layout.body(slot).center().toPoint();
    ASSERT_TRUE(bar->rect().contains(centre)) << "an LED outside the bar";
    const QColor c = drawn.pixelColor(centre);
    // Slot 15 (the rightmost) shows the reply's first LED, a red one.
    const bool red = (15 - slot) % 2 == 0;
    EXPECT_GT(red ? c.red() : c.blue(), (red ? c.blue() : c.red()) + 40) << c.name().toStdString();
  }
}

TEST(LightingPageAmbient, TheSixtyPercentPageDrawsTheKeyboardAndHasNoLightBar) {
  auto f = openFrame(kSixtyKeyboard);
  ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && !f->page->logic().loading(); }));
  EXPECT_EQ(f->page->ambient(), nullptr);
  EXPECT_EQ(f->page->bar(), nullptr);
  EXPECT_EQ(f->page->picker()->hex(), nullptr) << "no hex field on the 60% picker";
  // The keyboard is drawn over the panels, and a click on a key selects nothing.
  auto* keyboard = f->page->keyboard();
  ASSERT_NE(keyboard, nullptr);
  ASSERT_TRUE(keyboard->isVisible());
  EXPECT_LT(keyboard->geometry().bottom(), f->page->effect()->geometry().top());
  const size_t from = SimLibrary::get().requestCount(kSixtyKeyboard);
  click(keyboard, QPoint(keyboard->width() / 2, keyboard->height() / 2));
  EXPECT_TRUE(keyboard->selection().keys().empty());
  EXPECT_EQ(writesSince(kSixtyKeyboard, from), Requests{});
}


// The ink of an image: the extent of the pixels that stand apart from `fill` (1.5:1), and the
// best contrast of any.
struct Ink {
  int left = INT_MAX, right = -1;
  double contrast = 1;
};
Ink inkOf(const QImage& image, const QColor& fill, QRect within) {
  Ink ink;
  within &= image.rect();
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      const double c = ui::contrastRatio(image.pixelColor(x, y), fill);
      ink.contrast = std::max(ink.contrast, c);
      if (c < 1.5) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
    }
  }
  return ink;
}

// The 60% presets' and picker's headers, the picker's bar and its box, in languages with long
// texts: a header's icon and title end before its help badge, which stands in the panel; the
// bar's caption stands whole in the bar and reads at 4.5:1; the box holds its captions and
// controls, none over another.
TEST(LightingPageSixty, TheHeadersTheBarAndTheBoxFitInEveryLanguage) {
  LightRecordsKept kept(kSixtyKeyboard);
  for (const char16_t* tag : {u"ru", u"de", u"ja", u"en"}) {
    SCOPED_TRACE(QString::fromUtf16(tag).toStdString());
    ShownLocale shown(tag);
    auto f = openFrame(kSixtyKeyboard);
    ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && !f->page->logic().loading(); }));
    auto* picker = f->page->picker();
    const ui::Look& look = ui::Look::of(picker);
    for (screens::lighting::LightPanel* panel :
         {static_cast<screens::lighting::LightPanel*>(f->page->effect()),
          static_cast<screens::lighting::LightPanel*>(picker)}) {
      auto* badge = panel->findChild<ui::controls::TooltipIcon*>(QString(), Qt::FindDirectChildrenOnly);
      ASSERT_NE(badge, nullptr);
      EXPECT_LE(badge->geometry().right(), panel->width() - 1);
      badge->hide();
      const QImage image = panel->grab().toImage();
      badge->show();
      const Ink header = inkOf(image, look.panel, QRect(0, badge->y() - 6, image.width(), badge->height() + 12));
      EXPECT_LT(header.left, 40) << "the icon leads";
      EXPECT_LT(header.right, badge->x()) << "the title ends before its badge";
    }
    auto* bar = picker->bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_LT(bar->geometry().bottom(), picker->area()->y());
    const QImage image = bar->grab().toImage();
    const Ink caption = inkOf(image, image.pixelColor(1, 1), image.rect());
    EXPECT_GE(caption.contrast, 4.5);
    EXPECT_GE(caption.left, 2) << "the caption is whole";
    EXPECT_LE(caption.right, image.width() - 3) << "the caption is whole";
  }
  // The box (its texts are the screen's own, the same in every language).
  auto f = openFrame(kSixtyKeyboard);
  ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && !f->page->logic().loading(); }));
  auto* picker = f->page->picker();
  auto* box = picker->box();
  ASSERT_NE(box, nullptr);
  EXPECT_GT(box->y(), picker->area()->geometry().bottom());
  EXPECT_LE(box->geometry().bottom(), picker->height() - 1);
  std::vector<QRectF> parts = box->captionRects();
  EXPECT_EQ(parts.size(), 5u) << "the sample, its icon and the three channels' captions";
  const auto controls = box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  EXPECT_EQ(controls.size(), 5u) << "the hue slider, three fields and the swatches";
  for (const QWidget* w : controls) parts.push_back(QRectF(w->geometry()));
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_TRUE(QRectF(box->rect()).contains(parts[i])) << i;
    for (size_t j = i + 1; j < parts.size(); ++j) {
      const QRectF both = parts[i] & parts[j];
      EXPECT_TRUE(both.isEmpty()) << i << " over " << j;
    }
  }
}

// The TKL colour text field: each format's fields show the bound colour, a typed component
// is written, a number beyond the field's range is refused, and the format change itself
// writes nothing.
TEST(LightingPageTextField, EachFormatShowsTheColourAndATypedComponentIsWritten) {
  LightRecordsKept kept(kTklKeyboard);
  auto f = openFrame(kTklKeyboard);
  ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && !f->page->logic().loading(); }));
  auto* field = f->page->picker()->textField();
  ASSERT_NE(field, nullptr);
  click(f->page->colours()->tile(4));  // CAPS
  auto& sim = SimLibrary::get();
  const auto caps = [&] {
    auto held = keyboardEffect(kTklKeyboard);
    return held ? held->capslockColor().value_or(0) & 0xFFFFFFu : 0u;
  };
  // Red from the palette, then the formats.
  auto* swatches = f->page->picker()->swatches();
  const auto palette = f->page->logic().effectOptions().palette;
  const size_t red = static_cast<size_t>(
      std::find(palette.begin(), palette.end(), 0xFFFF0000u) - palette.begin());
  ASSERT_LT(red, palette.size());
  click(swatches, swatches->swatchRect(red).center().toPoint());
  ASSERT_TRUE(runUntil([&] { return caps() == 0xFF0000u && f->model->pendingWrites() == 0; }));
  const std::pair<lt::ColorFormat, std::vector<QString>> shown[] = {
      {lt::ColorFormat::hsv, {"0", "100", "100"}},
      {lt::ColorFormat::hsl, {"0", "100", "50"}},
      {lt::ColorFormat::rgb, {"255", "0", "0"}},
  };
  for (const auto& [format, texts] : shown) {
    const size_t from = sim.requestCount(kTklKeyboard);
    chooseFormat(field, format);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(field->component(i)->text(), texts[static_cast<size_t>(i)]);
    processFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(writesSince(kTklKeyboard, from).empty())
        << "a format change writes nothing";
  }
  // HSV: the hue typed as 120 gives green; 361 is refused (the field keeps 36).
  chooseFormat(field, lt::ColorFormat::hsv);
  auto* hue = field->component(0);
  hue->setFocus();
  hue->selectAll();
  ::testing::internal::CaptureStdout();
  QTest::keyClicks(hue, QStringLiteral("120"));
  const std::string told = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(told.find("Color text field changed: Hsv(alpha: 1, hue: 120, saturation: 1, value: 1)\n"),
            std::string::npos)
      << "each entry is told on the console";
  ASSERT_TRUE(runUntil([&] { return caps() == 0x00FF00u; }));
  EXPECT_EQ(hue->text(), QStringLiteral("120"));
  hue->selectAll();
  QTest::keyClicks(hue, QStringLiteral("361"));
  EXPECT_EQ(hue->text(), QStringLiteral("36"));
  // A pasted 75 in the saturation field is taken (a pasted "75%" would be refused whole).
  auto* saturation = field->component(1);
  saturation->setFocus();
  saturation->selectAll();
  QApplication::clipboard()->setText(QStringLiteral("75"));
  QTest::keyClick(saturation, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(saturation->text(), QStringLiteral("75"));
  const uint32_t expected = lt::hsvToArgb({1, 36, 0.75, 1}) & 0xFFFFFFu;
  ASSERT_TRUE(runUntil([&] { return caps() == expected; }));
  ASSERT_TRUE(runUntil([&] { return f->model->pendingWrites() == 0; }));
}


// The TKL hex field refuses a character that is not a hex digit and a seventh digit (the text,
// the cursor and the selection stay as they were, nothing is written); a colour with fewer than
// six digits is not written, and the field shows the colour again once the focus leaves it.
TEST(LightingPageTextField, TheHexFieldRefusesWhatIsNotAColourAndShowsItAgainWhenLeft) {
  LightRecordsKept kept(kTklKeyboard);
  auto f = openFrame(kTklKeyboard);
  f->top->activateWindow();
  QApplication::setActiveWindow(f->top.get());
  ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && !f->page->logic().loading(); }));
  auto* field = f->page->picker()->textField();
  ASSERT_NE(field, nullptr);
  click(f->page->colours()->tile(4));  // CAPS
  chooseFormat(field, lt::ColorFormat::hex);
  auto* hex = field->hex();
  selectField(hex);
  pasteInto(hex, QStringLiteral("C8FF80"));
  ASSERT_TRUE(runUntil([&] { return heldCaps(kTklKeyboard) == 0xC8FF80u && f->model->pendingWrites() == 0; }));
  auto& sim = SimLibrary::get();
  const size_t from = sim.requestCount(kTklKeyboard);
  struct Case {
    const char* name;
    std::function<void()> input;
    FieldShown left;
  };
  const Case cases[] = {
      {"a letter beyond F over the selection", [&] { selectField(hex); QTest::keyClick(hex, Qt::Key_G); },
       {"C8FF80", 6, "C8FF80"}},
      {"a seventh digit",
       [&] {
         clickAt(hex);
         QTest::keyClick(hex, Qt::Key_End);
         QTest::keyClick(hex, Qt::Key_1);
       },
       {"C8FF80", 6, ""}},
      {"a pasted text with a space", [&] { selectField(hex); pasteInto(hex, QStringLiteral("12 AB34")); },
       {"C8FF80", 6, "C8FF80"}},
      {"seven pasted digits", [&] { selectField(hex); pasteInto(hex, QStringLiteral("1234567")); },
       {"C8FF80", 6, "C8FF80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.input();
    EXPECT_EQ(shownIn(hex), c.left);
    EXPECT_EQ(f->model->pendingWrites(), 0u) << "nothing is written";
  }
  // Three digits taken away: no colour, nothing written; the colour again once the focus goes.
  clickAt(hex);
  QTest::keyClick(hex, Qt::Key_End);
  for (int i = 0; i < 3; ++i) QTest::keyClick(hex, Qt::Key_Backspace);
  EXPECT_EQ(hex->text(), QStringLiteral("C8F"));
  EXPECT_EQ(f->model->pendingWrites(), 0u);
  clickAt(f->page->picker(), QPoint(4, f->page->picker()->height() - 4));
  EXPECT_EQ(hex->text(), QStringLiteral("C8FF80"));
  EXPECT_EQ(writesSince(kTklKeyboard, from), Requests{});
  EXPECT_EQ(heldCaps(kTklKeyboard), 0xC8FF80u);
  ASSERT_TRUE(runUntil([&] { return f->model->pendingWrites() == 0; }));
}

// The light bar's panel says what it cannot show: a keyboard whose records cannot be read (the
// model counts a list without records as a failed read too); with its records it says nothing.
// A disabled speed: "N/A" in the thumb's bubble, the value alone under the track.
TEST(LightingPageAmbient, ADisabledSpeedTellsNaInItsBubbleAndTheValueUnderTheTrack) {
  QWidget top;
  new ui::FrameTheme(&top, ui::FrameKind::tkl);
  screens::lighting::SliderBlock block(QStringLiteral("LED SPEED"), &top);
  block.show(2, false, QStringLiteral("N/A"));
  EXPECT_EQ(block.valueText(), QStringLiteral("2/100"));
  EXPECT_EQ(block.slider()->bubbleText(), QStringLiteral("N/A"));
  block.show(40, true);
  EXPECT_EQ(block.valueText(), QStringLiteral("40/100"));
}

// The colour circles' labels show whole in every language ("プロファイル1" is wider than the
// circle's tile).
TEST(LightingPageAmbient, EveryColourCirclesLabelShowsWhole) {
  for (const char16_t* tag : {u"ja", u"ru", u"de", u"en"}) {
    SCOPED_TRACE(QString::fromUtf16(tag).toStdString());
    ShownLocale shown(tag);
    auto f = openFrame(kTklKeyboard);
    ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && !f->page->logic().loading(); }));
    std::vector<const screens::lighting::ColourTargetTile*> tiles;
    for (const QWidget* w : f->page->findChildren<QWidget*>()) {
      if (const auto* tile = dynamic_cast<const screens::lighting::ColourTargetTile*>(w)) tiles.push_back(tile);
    }
    ASSERT_FALSE(tiles.empty());
    const QFontMetricsF fm(screens::lighting::ColourTargetTile::circleLabelFont());
    for (const auto* tile : tiles) {
      EXPECT_LE(fm.horizontalAdvance(tile->label()), tile->width()) << tile->label().toStdString();
    }
  }
}

// The light bar's background modes and the picker's fields take the look's colours, also
// after a look change while the page is open: in the dark looks no white box; the chosen mode
// on the accent with a white caption; the other modes' and the fields' texts read at 4.5:1 and
// their outlines stand apart from the panel at 3:1; the effect rows' arrow that is not the
// current direction is white.
TEST(LightingPageAmbient, TheBackgroundModesAndThePickersFieldsFollowTheLook) {
  LightRecordsKept kept(kTklKeyboard);
  auto f = openFrame(kTklKeyboard);
  ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && !f->page->logic().loading(); }));
  auto* ambient = f->page->ambient();
  ASSERT_NE(ambient, nullptr);
  ASSERT_TRUE(runUntil([&] { return ambient->backgroundOption(0)->isVisible(); }));
  const auto textContrast = [](const QImage& image, const QRect& box, const QColor& fill) {
    double best = 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) best = std::max(best, ui::contrastRatio(image.pixelColor(x, y), fill));
    }
    return best;
  };
  for (const ui::TKLTheme* theme : {&ui::TKLTheme::tklDark(), &ui::TKLTheme::tavrinDark(), &ui::TKLTheme::tkl()}) {
    ui::FrameTheme::of(f->top.get())->setTkl(*theme, false);
    processFor(std::chrono::milliseconds(50));
    const ui::Look& look = ui::Look::of(ambient);
    SCOPED_TRACE(look.name.toStdString());
    const auto& li = look.lighting;
    for (size_t i = 0; i < 4; ++i) {
      auto* option = ambient->backgroundOption(i);
      const QImage image = option->grab().toImage();
      const QColor fill = image.pixelColor(4, image.height() / 2);
      EXPECT_EQ(fill, option->highlighted() ? li.optionChosen : li.optionFill) << i;
      if (!look.dark) continue;
      if (option->highlighted()) {
        EXPECT_EQ(fill, look.accent) << i;
        EXPECT_EQ(textContrast(image, QRect(14, 4, 80, image.height() - 8), fill),
                  ui::contrastRatio(Qt::white, fill))
            << i;
        continue;
      }
      EXPECT_GE(textContrast(image, QRect(14, 4, 80, image.height() - 8), fill), 4.5) << i;
      EXPECT_GE(ui::contrastRatio(image.pixelColor(0, image.height() / 2), look.panel), 3.0) << i;
    }
    // Each effect row's arrows: the current direction's in the colour of a switch that is on,
    // the other white with a dark arrow.
    for (int row = 0; row < 2; ++row) {
      std::vector<QColor> fills;
      for (bool right : {false, true}) {
        const QImage image = ambient->arrow(row, right)->grab().toImage();
        fills.push_back(image.pixelColor(4, image.height() / 2));
      }
      std::sort(fills.begin(), fills.end(), [](const QColor& a, const QColor& b) { return a.rgba() < b.rgba(); });
      std::vector<QColor> expected{look.switchColor, QColor(Qt::white)};
      std::sort(expected.begin(), expected.end(), [](const QColor& a, const QColor& b) { return a.rgba() < b.rgba(); });
      EXPECT_EQ(fills, expected) << "row " << row;
      EXPECT_GE(ui::contrastRatio(li.arrowText, Qt::white), 4.5);
    }
    for (QLineEdit* field : {f->page->picker()->channel(0), f->page->picker()->channel(2)}) {
      const QImage image = field->grab().toImage();
      const QColor fill = image.pixelColor(4, image.height() / 2);
      EXPECT_EQ(fill, li.fieldFill);
      if (!look.dark) continue;
      EXPECT_GE(textContrast(image, QRect(6, 3, image.width() - 12, image.height() - 6), fill), 4.5);
      EXPECT_GE(ui::contrastRatio(image.pixelColor(0, image.height() / 2), look.panel), 3.0);
    }
  }
}

// The light bar's preset drop-down draws each preset as "PROFILE " in the drop-down's own text
// colour followed by the preset's name in the look's text, in the field and in the rows of its
// open menu (a row under the pointer in the hovered row's colours), in each look, also after a
// look change while the page is open.
TEST(LightingPageAmbient, EachPresetShowsProfileInTheDropDownsColourBeforeItsNameInTheText) {
  LightRecordsKept kept(kTklKeyboard);
  auto f = openFrame(kTklKeyboard);
  ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && f->page->logic().ambientLoaded(); }));
  auto* preset = f->page->ambient()->preset();
  ASSERT_TRUE(runUntil([&] { return preset->isVisible() && preset->current().has_value(); }));
  // A text's own colour: the pixel of its box that differs most from the fill (where a stroke
  // covers a whole pixel).
  const auto ink = [](const QImage& image, const QRect& box, const QColor& fill) {
    QColor best = fill;
    int most = -1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const int d = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue());
        if (d > most) {
          most = d;
          best = c;
        }
      }
    }
    return best;
  };
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
  };
  // The lead and the name drawn in row (the field's whole box, or a menu row), from 12 in.
  const auto expectColours = [&](const QImage& image, const QRectF& row, const QColor& lead, const QColor& name,
                                 const ui::Look& look) {
    const QRect r = row.toRect();
    const QColor fill = image.pixelColor(r.left() + 6, r.center().y());
    const int leadWidth = static_cast<int>(QFontMetricsF(look.dropdown.text.font()).horizontalAdvance(QStringLiteral("PROFILE ")));
    const QColor leadInk = ink(image, QRect(r.left() + 12, r.top() + 4, leadWidth - 2, r.height() - 8), fill);
    const QColor nameInk = ink(image, QRect(r.left() + 13 + leadWidth, r.top() + 4, 40, r.height() - 8), fill);
    EXPECT_TRUE(near(leadInk, lead)) << "PROFILE in " << leadInk.name().toStdString() << ", not " << lead.name().toStdString();
    EXPECT_TRUE(near(nameInk, name)) << "the name in " << nameInk.name().toStdString() << ", not " << name.name().toStdString();
  };
  for (const ui::TKLTheme* theme : {&ui::TKLTheme::tklDark(), &ui::TKLTheme::tavrinDark(), &ui::TKLTheme::tkl()}) {
    ui::FrameTheme::of(f->top.get())->setTkl(*theme, false);
    processFor(std::chrono::milliseconds(50));
    const ui::Look& look = ui::Look::of(preset);
    SCOPED_TRACE(look.name.toStdString());
    const auto& li = look.lighting;
    expectColours(preset->grab().toImage(), QRectF(preset->rect()), li.presetLead, li.presetName, look);
    clickAt(preset);
    ASSERT_TRUE(runUntil([&] { return preset->menu() && preset->menu()->unrolled() >= 1.0; }));
    auto* menu = preset->menu().data();
    // (Through the second row: a move to where the pointer already is moves nothing.)
    moveTo(menu, menu->itemRect(1).center().toPoint());
    moveTo(menu, menu->itemRect(0).center().toPoint());
    ASSERT_EQ(menu->hoveredIndex(), 0);
    const QImage rows = menu->grab().toImage();
    expectColours(rows, menu->itemRect(0), li.presetLeadHover, look.dropdown.rowHoverText, look);
    for (int row = 1; row < static_cast<int>(menu->options().items.size()); ++row) {
      SCOPED_TRACE(row);
      expectColours(rows, menu->itemRect(row), li.presetLead, li.presetName, look);
    }
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !preset->isOpen() && preset->menu() == nullptr; }));
  }
}

// The TKL frame's looks, and a keyboard's looks: the TKL's four, the 60%'s own (none to set).
const ui::TKLTheme* const kTklLooks[] = {&ui::TKLTheme::tkl(), &ui::TKLTheme::tklDark(), &ui::TKLTheme::tavrin(),
                                         &ui::TKLTheme::tavrinDark()};
std::vector<const ui::TKLTheme*> looksOf(size_t kb) {
  if (kb == kTklKeyboard) return {std::begin(kTklLooks), std::end(kTklLooks)};
  return {nullptr};
}

QRect placeIn(const QWidget* w, const QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); }

// The TKL arrangement: the live light bar over one centred row, top-aligned: the backlight's
// bar over the presets beside the speed and brightness over the colours, the picker, and the
// light bar's column (its master bar over its layers' box beside the tutorial's). The 60% keeps
// its own row of panels.
TEST(LightingPageArrangement, TheTklPageStandsInOneCentredRowUnderTheLiveBar) {
  LightRecordsKept kept(kTklKeyboard);
  auto f = openFrame(kTklKeyboard);
  ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && f->page->logic().ambientLoaded(); }));
  auto& page = *f->page;
  ASSERT_NE(page.backlightBar(), nullptr);
  const auto at = [&](QWidget* w) { return QRect(w->mapTo(&page, QPoint(0, 0)), w->size()); };
  const QRect bar = at(page.backlightBar());
  const QRect presets = at(page.effect());
  const QRect sliders = at(page.controls());
  const QRect colours = at(page.colours());
  const QRect picker = at(page.picker());
  const QRect column = at(page.ambient());
  const QRect live = at(page.bar());
  // The block: the bar across the presets and the column beside them.
  EXPECT_EQ(bar.left(), presets.left());
  EXPECT_EQ(bar.right(), sliders.right());
  EXPECT_LT(bar.bottom(), presets.top());
  EXPECT_EQ(presets.top(), sliders.top());
  EXPECT_LT(presets.right(), sliders.left());
  EXPECT_EQ(colours.left(), sliders.left());
  EXPECT_LT(sliders.bottom(), colours.top());
  EXPECT_EQ(colours.bottom(), presets.bottom());
  EXPECT_TRUE(page.controls()->onOff()->parentWidget() == page.backlightBar()) << "the switch on the bar";
  // One row, top-aligned, left to right, under the live bar and centred.
  EXPECT_EQ(picker.top(), bar.top());
  EXPECT_EQ(column.top(), bar.top());
  EXPECT_LT(bar.right(), picker.left());
  EXPECT_LT(picker.right(), column.left());
  EXPECT_LT(live.bottom(), bar.top());
  // The live bar's plate ends where the row ends (its glow reaches beyond it).
  EXPECT_EQ(live.left() + qRound(page.bar()->layout().plate().right()), column.right() + 1);
  // Centred in the page less the room its scroll bar may take.
  const int room = page.width() - page.scroll()->verticalScrollBar()->sizeHint().width();
  EXPECT_LE(std::abs(bar.left() - (room - 1 - column.right())), 1) << "centred";
  EXPECT_EQ(page.picker()->size(), QSize(360, 544));
  EXPECT_EQ(column.width(), 655);
  // The column's layers box is 273 wide: the background modes stand in it, the tutorial beside.
  const QRect option = at(page.ambient()->backgroundOption(0));
  const QRect video = at(page.ambient()->tutorial());
  EXPECT_LE(option.right(), column.left() + 273);
  EXPECT_GT(video.left(), column.left() + 273);
  EXPECT_LE(video.right(), column.right());
  EXPECT_LT(page.ambient()->lightBarSwitch()->geometry().bottom(), 60) << "the master switch in the column's bar";

  auto sixty = openFrame(kSixtyKeyboard);
  EXPECT_EQ(sixty->page->backlightBar(), nullptr);
  EXPECT_EQ(sixty->page->controls()->onOff()->parentWidget(), sixty->page->controls());
}

// The TKL picker's column ends with the row, as the presets' and the light bar's do, in every
// look: a card under the picker carries the panel's fill from the picker's top to the row's
// foot.
TEST(LightingPageArrangement, ThePickersColumnEndsWithTheRow) {
  LightRecordsKept kept(kTklKeyboard);
  auto f = openFrame(kTklKeyboard);
  ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && f->page->logic().ambientLoaded(); }));
  auto& page = *f->page;
  for (const ui::TKLTheme* theme : kTklLooks) {
    ui::FrameTheme::of(f->top.get())->setTkl(*theme, false);
    QCoreApplication::processEvents();
    const ui::Look& look = ui::Look::of(&page);
    SCOPED_TRACE(look.name.toStdString());
    ASSERT_NE(page.pickerColumn(), nullptr);
    const QRect picker = placeIn(page.picker(), &page);
    const QRect card = placeIn(page.pickerColumn(), &page);
    const int foot = std::max(placeIn(page.effect(), &page).bottom(), placeIn(page.ambient(), &page).bottom());
    EXPECT_EQ(placeIn(page.colours(), &page).bottom(), foot) << "the presets' column";
    EXPECT_EQ(placeIn(page.ambient(), &page).bottom(), foot) << "the light bar's column";
    EXPECT_EQ(card.top(), picker.top());
    EXPECT_EQ(card.left(), picker.left());
    EXPECT_EQ(card.right(), picker.right());
    EXPECT_EQ(card.bottom(), foot);
    // Drawn in the panel's fill under the picker, down to the foot.
    const QImage shown = page.grab().toImage();
    for (const int y : {picker.bottom() + 8, (picker.bottom() + foot) / 2, foot - 8}) {
      EXPECT_EQ(shown.pixelColor(picker.center().x(), y), look.panel) << "at " << y;
    }
  }
}

// The light bar's panel shows a busy indicator while its records are read, then its sections
// (also when they come late), "No ambient LEDs found" for a keyboard whose list is empty (no
// record 0, or no answer: the library answers both with the records read before, none), and
// "Failed to load ambient LED settings" for reads that failed (the model gives up after its
// retries). Without the records the live bar above stands unlit.
TEST(LightingPageAmbient, ThePanelTellsAnEmptyLightBarFromAFailedRead) {
  enum class Read { records, late, empty, unanswered, failed };
  struct Case {
    const char* name;
    Read read;
    const char* notice;
  };
  const Case cases[] = {
      {"records", Read::records, ""},
      {"late", Read::late, ""},
      {"empty", Read::empty, "No ambient LEDs found"},
      {"unanswered", Read::unanswered, "No ambient LEDs found"},
      {"failed", Read::failed, "Failed to load ambient LED settings"},
  };
  auto& sim = SimLibrary::get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LightRecordsKept kept(kTklKeyboard);
    switch (c.read) {
      case Read::records:
        break;
      case Read::late:
        ASSERT_TRUE(sim.delayReplies(kTklKeyboard, 0x2A, -1, 0, std::chrono::milliseconds(400)));
        break;
      case Read::empty:
        for (uint8_t i = 0; i < 4; ++i) ASSERT_TRUE(sim.eraseRecord(kTklKeyboard, 0x2A, i));
        break;
      case Read::unanswered:
        // A reply that says more is to come, and nothing comes.
        ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x2A, -1, 1000, 1));
        break;
      case Read::failed:
        // Every read fails: the model's load and its retries, the live bar's.
        sim.failCalls(client::fn::device_veyra_device_get_ambient_leds, 1000);
        break;
    }
    auto f = openFrame(kTklKeyboard);
    auto& logic = f->page->logic();
    auto* panel = f->page->ambient();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(runUntil([&] { return logic.loaded(); }));
    if (c.read == Read::late) EXPECT_FALSE(logic.ambientLoaded()) << "the records come after the effect";
    if (!logic.ambientLoaded()) {
      EXPECT_TRUE(panel->busy()) << "reading";
      EXPECT_EQ(panel->notice(), QString());
      EXPECT_FALSE(panel->backgroundSwitch()->isVisibleTo(panel));
    }
    ASSERT_TRUE(runUntil([&] { return logic.ambientLoaded() && !logic.loading() && logic.indicatorReady(); },
                         std::chrono::seconds(30)));
    EXPECT_FALSE(panel->busy());
    EXPECT_EQ(panel->notice(), QString::fromLatin1(c.notice));
    EXPECT_EQ(panel->backgroundSwitch()->isVisible(), *c.notice == 0);
    EXPECT_EQ(logic.barColours().empty(), *c.notice != 0) << "no LED lit over a bar that is not there";
    sim.failCalls(client::fn::device_veyra_device_get_ambient_leds, 0);
    sim.clearFaults(kTklKeyboard);
  }
}

// What a page shows before its effect is read: is its overlay up, or do its panels stand with
// their busy indicators (`pending`), or do they show the effect.
void expectEffectShown(const LightingPage& page, bool pending) {
  const auto shown = [&](const QWidget* w) { return w->isVisibleTo(&page); };
  EXPECT_TRUE(shown(page.effect())) << "the page stands";
  EXPECT_TRUE(shown(page.picker()));
  ASSERT_NE(page.backlightBar(), nullptr);
  EXPECT_EQ(page.backlightBar()->busy(), pending) << "the backlight's bar empty";
  EXPECT_EQ(shown(page.controls()->onOff()), !pending);
  EXPECT_EQ(page.effect()->busy(), pending) << "the presets' busy indicators";
  for (int g = 0; g < lt::kEffectGroupCount; ++g) EXPECT_EQ(shown(page.effect()->groupTile(g)), !pending);
  EXPECT_EQ(shown(page.effect()->colourTile()), !pending);
  for (auto* block : {page.controls()->speed(), page.controls()->brightness()}) {
    EXPECT_TRUE(shown(block)) << "its title";
    EXPECT_EQ(block->valueShown(), !pending);
    EXPECT_EQ(shown(block->slider()), !pending);
  }
  EXPECT_EQ(page.colours()->busy(), pending);
  for (size_t i = 0; i < page.colours()->tileCount(); ++i) EXPECT_EQ(shown(page.colours()->tile(i)), !pending);
}

// The TKL page stands at once, without the loading overlay: each panel shows its busy
// indicator until the effect comes (late), then the effect.
TEST(LightingPageLoad, TheTklPageStandsWhileItsEffectComesLate) {
  LightRecordsKept kept(kTklKeyboard);
  auto& sim = SimLibrary::get();
  const size_t from = sim.requestCount(kTklKeyboard);
  ASSERT_TRUE(sim.delayReplies(kTklKeyboard, 0x26, -1, 1, std::chrono::milliseconds(400)));
  auto f = openFrame(kTklKeyboard);
  auto& page = *f->page;
  ASSERT_TRUE(runUntil([&] {
    for (const auto& r : sim.requests(kTklKeyboard, from)) {
      if (r.cmd == 0x26 && r.payload.empty()) return true;
    }
    return false;
  }));
  ASSERT_FALSE(page.logic().loaded()) << "the effect's reply is late";
  {
    SCOPED_TRACE("before the effect");
    expectEffectShown(page, true);
    EXPECT_EQ(f->top->findChild<ui::LoadingOverlay*>(), nullptr) << "no overlay over the page";
    EXPECT_TRUE(page.ambient()->busy()) << "the light bar's records are read after the effect";
    EXPECT_EQ(page.failureText(), QString());
  }
  ASSERT_TRUE(runUntil([&] { return page.logic().loaded(); }));
  {
    SCOPED_TRACE("the effect read");
    expectEffectShown(page, false);
  }
  ASSERT_TRUE(runUntil([&] { return page.logic().ambientLoaded() && !page.logic().loading(); }));
  EXPECT_FALSE(page.ambient()->busy());
  EXPECT_EQ(page.ambient()->notice(), QString());
  EXPECT_EQ(page.failureText(), QString());
}

// An effect that cannot be read: the TKL page keeps its busy indicators, the 60% shows nothing
// of its panels; both tell the failure, and a later read that gives the effect clears it.
TEST(LightingPageLoad, AnEffectThatCannotBeReadIsToldAndTheIndicatorsStay) {
  auto& sim = SimLibrary::get();
  for (size_t kb : {kTklKeyboard, kSixtyKeyboard}) {
    SCOPED_TRACE(kb == kTklKeyboard ? "tkl" : "sixty");
    LightRecordsKept kept(kb);
    ASSERT_TRUE(sim.setFaults(kb, 0x26, -1, 0, 18));
    auto f = openFrame(kb);
    auto& page = *f->page;
    ASSERT_TRUE(runUntil([&] { return !page.failureText().isEmpty() && !page.logic().loading(); }));
    EXPECT_FALSE(page.logic().loaded());
    EXPECT_EQ(page.failureText(), QStringLiteral("Failed to get LED effect"));
    if (kb == kTklKeyboard) {
      expectEffectShown(page, true);
      ASSERT_TRUE(runUntil([&] { return page.logic().ambientLoaded(); }));
      EXPECT_EQ(page.ambient()->notice(), QString()) << "the light bar is read all the same";
      EXPECT_TRUE(page.ambient()->backgroundSwitch()->isVisibleTo(page.ambient()));
    } else {
      EXPECT_FALSE(page.effect()->isVisibleTo(&page));
    }
    // The next read gives it.
    sim.clearFaults(kb);
    f->profile.set(0);
    ASSERT_TRUE(runUntil([&] { return page.logic().loaded() && !page.logic().loading(); }));
    EXPECT_EQ(page.failureText(), QString());
    EXPECT_TRUE(page.effect()->isVisibleTo(&page));
  }
}

// An effect that cannot be read is told where the page's notices stand, in every language and
// look: in the look's face and error colour, whole, over the page's first row from its left
// edge (beside the TKL's live bar), over no panel and not cut by the page's edge.
TEST(LightingPageLoad, TheFailureLineStandsOverTheFirstRowInTheLooksFace) {
  auto& sim = SimLibrary::get();
  for (const l10n::Locale& locale : l10n::supportedLocales()) {
    for (size_t kb : {kTklKeyboard, kSixtyKeyboard}) {
      SCOPED_TRACE(QStringLiteral("%1, %2").arg(locale.tag(), kb == kTklKeyboard ? "tkl" : "sixty").toStdString());
      LightRecordsKept kept(kb);
      ShownLocale shown(u"en");
      shown.scope().setLocale(locale);
      ASSERT_TRUE(sim.setFaults(kb, 0x26, -1, 0, 18));
      auto f = openFrame(kb);
      auto& page = *f->page;
      ASSERT_TRUE(runUntil([&] { return !page.failureText().isEmpty() && !page.logic().loading(); }));
      for (const ui::TKLTheme* theme : looksOf(kb)) {
        if (theme) ui::FrameTheme::of(f->top.get())->setTkl(*theme, false);
        QCoreApplication::processEvents();
        const ui::Look& look = ui::Look::of(&page);
        SCOPED_TRACE(look.name.toStdString());
        const ui::PlainLabel* line = page.failureLine();
        ASSERT_TRUE(line->isVisibleTo(&page));
        EXPECT_EQ(line->text(), page.failureText());
        EXPECT_EQ(line->font().families(), look.style(14, 600, look.errorText).font().families()) << "the look's face";
        EXPECT_EQ(line->palette().color(QPalette::WindowText), look.errorText);
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "every line of it";
        const QRect at = placeIn(line, &page);
        EXPECT_TRUE(page.rect().contains(at)) << "within the page";
        // The first row, and its left edge.
        int rowLeft = INT_MAX, rowTop = INT_MAX;
        for (const QWidget* panel : std::initializer_list<const QWidget*>{
                 page.backlightBar(), page.effect(), page.controls(), page.colours(), page.picker(),
                 page.pickerColumn(), page.ambient(), page.keyboard()}) {
          if (!panel || !panel->isVisibleTo(&page)) continue;
          const QRect drawn = placeIn(panel, &page);
          EXPECT_FALSE(at.intersects(drawn)) << panel->metaObject()->className();
          rowLeft = std::min(rowLeft, drawn.left());
          rowTop = std::min(rowTop, drawn.top());
        }
        // (The 60% shows none of its panels without the effect: its rows start at the margin.)
        if (rowLeft == INT_MAX) rowLeft = look.lighting.margins.left();
        EXPECT_EQ(at.left(), rowLeft) << "from the row's left edge";
        EXPECT_LT(at.bottom(), rowTop) << "over the first row";
        if (auto* bar = page.bar()) {
          const QRect plate = bar->layout().plate().translated(placeIn(bar, &page).topLeft()).toAlignedRect();
          EXPECT_LT(at.right(), plate.left()) << "beside the live bar";
        }
      }
      sim.clearFaults(kb);
    }
  }
}

// The columns, in `in`, where `w` drawn alone (without its background) puts ink between rows
// `top` and `bottom` of `in`: the first and the last (first > last where it draws none).
std::pair<int, int> inkAcross(QWidget* w, const QWidget* in, int top, int bottom) {
  QImage alone(w->size(), QImage::Format_ARGB32_Premultiplied);
  alone.fill(Qt::transparent);
  w->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
  const QRect at = placeIn(w, in);
  int first = INT_MAX, last = INT_MIN;
  for (int y = std::max(0, top - at.top()); y <= std::min(alone.height() - 1, bottom - at.top()); ++y) {
    for (int x = 0; x < alone.width(); ++x) {
      if (qAlpha(alone.pixel(x, y)) < 32) continue;
      first = std::min(first, at.left() + x);
      last = std::max(last, at.left() + x);
    }
  }
  return {first, last};
}

// The light bar's effect rows, in every TKL look and language: the switch, the colour circle
// (with the shadow it casts while it is bound) and the two arrow chips stand at least 3 px
// clear of each other, all in the layers' box.
TEST(LightingPageAmbient, TheEffectRowsControlsStandClearOfEachOther) {
  LightRecordsKept kept(kTklKeyboard);
  for (const char16_t* tag : {u"en", u"ru", u"de", u"ja"}) {
    SCOPED_TRACE(QString::fromUtf16(tag).toStdString());
    ShownLocale shown(tag);
    auto f = openFrame(kTklKeyboard);
    ASSERT_TRUE(runUntil([&] { return f->page->logic().loaded() && f->page->logic().ambientLoaded(); }));
    auto* panel = f->page->ambient();
    for (const ui::TKLTheme* theme : kTklLooks) {
      ui::FrameTheme::of(f->top.get())->setTkl(*theme, false);
      for (int row = 0; row < 2; ++row) {
        for (const bool bound : {false, true}) {
          auto* colour = panel->rowColour(row);
          if (bound) click(colour);
          QCoreApplication::processEvents();
          SCOPED_TRACE(QStringLiteral("%1, row %2%3").arg(ui::Look::of(panel).name).arg(row).arg(bound ? ", bound" : "").toStdString());
          ASSERT_TRUE(colour->isVisibleTo(panel));
          // What each control draws across the row, at the chips' height.
          const QRect chips = placeIn(panel->arrow(row, false), panel);
          const auto ink = [&](QWidget* w) { return inkAcross(w, panel, chips.top(), chips.bottom()); };
          const int toggleRight = ink(panel->rowSwitch(row)).second;
          const auto [circleLeft, circleRight] = ink(colour);
          const auto [leftArrowLeft, leftArrowRight] = ink(panel->arrow(row, false));
          const auto [rightArrowLeft, rightArrowRight] = ink(panel->arrow(row, true));
          ASSERT_LE(circleLeft, circleRight) << "the circle is drawn";
          EXPECT_GE(circleLeft - toggleRight - 1, 3) << "the switch to the circle";
          EXPECT_GE(leftArrowLeft - circleRight - 1, 3) << "the circle to the first arrow";
          EXPECT_GE(rightArrowLeft - leftArrowRight - 1, 3) << "between the arrows";
          EXPECT_LT(rightArrowRight, 273) << "in the layers' box";
        }
      }
    }
  }
}

// Without the light bar's records the poster beside the panel's notice shows the bar unlit: no
// LED in its colours; with them it shows it lit.
TEST(LightingPageAmbient, ThePosterShowsTheBarUnlitWhereThereIsNone) {
  auto& sim = SimLibrary::get();
  for (const bool records : {true, false}) {
    SCOPED_TRACE(records ? "records" : "no records");
    LightRecordsKept kept(kTklKeyboard);
    if (!records) {
      for (uint8_t i = 0; i < 4; ++i) ASSERT_TRUE(sim.eraseRecord(kTklKeyboard, 0x2A, i));
    }
    auto f = openFrame(kTklKeyboard);
    ASSERT_TRUE(runUntil([&] { return f->page->logic().ambientLoaded() && !f->page->logic().loading(); }));
    auto* panel = f->page->ambient();
    EXPECT_EQ(panel->notice().isEmpty(), records);
    for (const ui::TKLTheme* theme : kTklLooks) {
      ui::FrameTheme::of(f->top.get())->setTkl(*theme, false);
      QCoreApplication::processEvents();
      SCOPED_TRACE(ui::Look::of(panel).name.toStdString());
      const QImage poster = panel->tutorial()->poster()->grab().toImage();
      const ui::Look& look = ui::Look::of(panel);
      // The LEDs' colours: vivid, far from the poster's own fill and text.
      const auto apart = [](QColor a, QColor b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
      };
      int lit = 0;
      for (int y = 0; y < poster.height(); ++y) {
        for (int x = 0; x < poster.width(); ++x) {
          const QColor c = poster.pixelColor(x, y);
          if (c.hsvSaturation() > 160 && c.value() > 120 && apart(c, look.videoFill) > 60 &&
              apart(c, look.videoText) > 60) {
            ++lit;
          }
        }
      }
      if (records) {
        EXPECT_GT(lit, 50) << "the bar lit";
      } else {
        EXPECT_EQ(lit, 0) << "the bar unlit";
      }
    }
  }
}

}  // namespace
}  // namespace quillon::testing
