// The advanced-key page of each frame over its simulated keyboard: bindings made, edited and
// removed with the pointer; after each, the keyboard's advanced-key table and key records
// hold the change and save-all was the last request.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "advanced_keys/restore.h"
#include "device/app_context.h"
#include "device/device.h"
#include "logic/keys/key_data.h"
#include "logic/keys/key_map_presets.h"
#include "screens/advanced_keys/advanced_key_page.h"
#include "screens/advanced_keys/editors.h"
#include "screens/frames/frame_parts.h"
#include "screens/page.h"
#include "sim_support/sim_fixture.h"
#include "ui/controls/controls.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/theme/look_style.h"
#include "widget_support/pixel_contrast.h"
#include "widget_support/pointer_input.h"
#include "widget_support/record_place.h"
#include "widget_support/shown_locale.h"

namespace quillon::testing {
namespace {

using namespace screens::advanced_keys;
using ::quillon::advanced_keys::Panel;
using Requests = WriteList;

struct Frame {
  std::unique_ptr<QWidget> top;
  AdvancedKeyPage* page = nullptr;
  std::shared_ptr<model::VeyraDevice> model;
};

Frame openFrame(size_t keyboard) {
  Frame f;
  const auto kind = keyboard == kTklKeyboard ? ui::FrameKind::tkl : ui::FrameKind::sixty;
  f.top = std::make_unique<QWidget>();
  new ui::FrameTheme(f.top.get(), kind);
  f.model = model::VeyraDevice::create(
      client::VeyraDevice(keyboard == kTklKeyboard ? tklId() : sixtyId()));
  screens::PageEnv env;
  env.options = screens::frameOptions(kind);
  env.model = f.model;
  auto* w = screens::makePage(screens::PageKind::advancedKey, env, f.top.get());
  f.page = dynamic_cast<AdvancedKeyPage*>(w);
  f.top->resize(1720, 1010);
  w->resize(f.top->size());
  f.top->show();
  return f;
}

void click(QWidget* w, QPointF at = QPointF(-1, -1)) {
  ASSERT_NE(w, nullptr);
  const QPoint p = at.x() < 0 ? w->rect().center() : at.toPoint();
  QTest::mouseClick(w, Qt::LeftButton, {}, p);
}

// Presses on a key of the page's keyboard: the event goes to the widget drawn there.
QWidget* keyTarget(const AdvancedKeyPage& page, int64_t key, QPoint& at) {
  const QPoint p = page.picker()->keyRect(key).center().toPoint();
  QWidget* w = page.picker()->childAt(p);
  if (w == nullptr) w = page.picker();
  at = w->mapFrom(page.picker(), p);
  return w;
}

void clickKey(const AdvancedKeyPage& page, int64_t key) {
  QPoint at;
  QWidget* w = keyTarget(page, key, at);
  QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

void hoverKey(const AdvancedKeyPage& page, int64_t key) {
  QPoint at;
  QWidget* w = keyTarget(page, key, at);
  QTest::mouseMove(w, at);
}

std::vector<int64_t> plainKeys(const AdvancedKeyPage& page, size_t count) {
  std::vector<int64_t> out;
  const auto& infos = page.logic()->keyInfos();
  for (size_t i = 1; i < infos.size() && out.size() < count; ++i) {
    auto d = infos[i]->keyData(0);
    if (d && d->keyMode() == 0 && !page.picker()->keyRect(static_cast<int64_t>(i)).isEmpty()) {
      out.push_back(static_cast<int64_t>(i));
    }
  }
  return out;
}

// The page shows `panel` (its widgets are made on the event loop's next turn).
bool panelIs(const AdvancedKeyPage& page, Panel panel) {
  if (page.logic()->panel() != panel || !page.mainPanel() || !page.mainPanel()->isVisible()) return false;
  switch (panel) {
    case Panel::list: return dynamic_cast<BindingList*>(page.mainPanel()) != nullptr;
    case Panel::entry: return dynamic_cast<EntryPanel*>(page.mainPanel()) != nullptr;
    case Panel::editor:
      return dynamic_cast<KeyPalette*>(page.mainPanel()) != nullptr ||
             dynamic_cast<QuickTapEditor*>(page.mainPanel()) != nullptr;
    case Panel::none: return true;
  }
  return false;
}

// Picks keys for a new binding of menu kind `kind` and presses Next.
void create(Frame& f, int kind, const std::vector<int64_t>& keys) {
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::list) && page.menu(); }));
  click(page.menu()->button(kind));
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::entry); }));
  for (int64_t k : keys) clickKey(page, k);
  ASSERT_TRUE(runUntil([&] {
    auto* entry = dynamic_cast<EntryPanel*>(page.mainPanel());
    return entry && entry->isVisible() && entry->nextButton()->enabledAction();
  }));
  click(dynamic_cast<EntryPanel*>(page.mainPanel())->nextButton());
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::editor); }));
}

class AdvancedPage : public ::testing::TestWithParam<size_t> {};

TEST_P(AdvancedPage, CreateEditAndRemoveWithThePointer) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  auto f = openFrame(kb);
  ASSERT_NE(f.page, nullptr);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
  const auto keys = plainKeys(page, 4);
  ASSERT_EQ(keys.size(), 4u);

  // A DKS, with an action drawn on its grid from column 0 to column 3.
  size_t from = sim.requestCount(kb);
  size_t saves = sim.saves(kb);
  create(f, 0, {keys[0]});
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x10, keys[0]}, {0x1D, 0}, {0x0D, 0}}));
  EXPECT_EQ(sim.record(kb, 0x1D, 0)->at(0), 1);
  // Depths from the key's 3.9 mm travel, in steps of 0.05 mm.
  EXPECT_EQ(sim.record(kb, 0x1D, 0)->at(36), 25) << "0.325 of the travel: 1.27 mm";
  EXPECT_EQ(sim.record(kb, 0x1D, 0)->at(37), 47) << "0.6 of the travel: 2.34 mm";
  EXPECT_EQ(sim.record(kb, 0x10, static_cast<uint8_t>(keys[0]))->at(16), 31);
  auto* dks = dynamic_cast<DksEditor*>(page.editor());
  ASSERT_NE(dks, nullptr);
  auto* grid = dks->grid();
  const auto& g = grid->geometry();
  QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(static_cast<int>(g.columnX[0]), static_cast<int>(g.rowY[0])));
  QTest::mouseMove(grid, QPoint(static_cast<int>(g.columnX[3] + g.moveColumnOffset), static_cast<int>(g.rowY[0])));
  QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(static_cast<int>(g.columnX[3] + g.moveColumnOffset), static_cast<int>(g.rowY[0])));
  from = sim.requestCount(kb);
  saves = sim.saves(kb);
  auto* palette = dynamic_cast<KeyPalette*>(page.mainPanel());
  ASSERT_NE(palette, nullptr);
  click(palette->doneButton());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x1D, 0}, {0x0D, 0}}));
  EXPECT_EQ(sim.record(kb, 0x1D, 0)->at(38), 0b00101011) << "row 0: held from column 0, released at 3";

  // A mod tap, whose hold duration is dragged to the right end of its slider.
  from = sim.requestCount(kb);
  saves = sim.saves(kb);
  create(f, 1, {keys[1]});
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x10, keys[1]}, {0x1D, 1}, {0x0D, 0}}));
  auto* mt = dynamic_cast<SlotEditor*>(page.editor());
  ASSERT_NE(mt, nullptr);
  EXPECT_EQ(mt->valueText(), QStringLiteral("230ms"));
  auto* slider = mt->slider();
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(2, slider->height() / 2));
  QTest::mouseMove(slider, QPoint(slider->width() + 40, slider->height() / 2));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 40, slider->height() / 2));
  EXPECT_EQ(mt->valueText(), QStringLiteral("2550ms"));
  from = sim.requestCount(kb);
  saves = sim.saves(kb);
  click(dynamic_cast<KeyPalette*>(page.mainPanel())->doneButton());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x1D, 1}, {0x0D, 0}}));
  EXPECT_EQ(sim.record(kb, 0x1D, 1)->at(36), 255);

  // A quick tap, picked high key first; then Neutral and the full-press switch, and Done.
  from = sim.requestCount(kb);
  saves = sim.saves(kb);
  create(f, 2, {keys[3], keys[2]});
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x10, keys[3]}, {0x10, keys[2]}, {0x1D, 2}, {0x0D, 0}}));
  auto* qt = dynamic_cast<QuickTapEditor*>(page.mainPanel());
  ASSERT_NE(qt, nullptr);
  EXPECT_EQ(page.editor(), nullptr);
  click(qt->row(1));
  click(qt->fullPressSwitch());
  from = sim.requestCount(kb);
  saves = sim.saves(kb);
  click(qt->doneButton());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x1D, 2}, {0x0D, 0}}));
  EXPECT_EQ(sim.record(kb, 0x1D, 2)->at(36), 4);
  EXPECT_EQ(sim.record(kb, 0x1D, 2)->at(37), 1);
  EXPECT_EQ(sim.record(kb, 0x1D, 2)->at(1), keys[2] ^ keys[3]);

  // The list shows the three; removing the quick tap from its tile gives both keys back.
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::list); }));
  auto* list = dynamic_cast<BindingList*>(page.mainPanel());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->tileCount(), 3u);
  from = sim.requestCount(kb);
  saves = sim.saves(kb);
  click(list->tile(2), BindingList::deleteMark(list->tile(2)).center());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x10, keys[2]}, {0x10, keys[3]}, {0x0D, 0}}));
  EXPECT_NE(sim.record(kb, 0x10, static_cast<uint8_t>(keys[2]))->at(16), 31);
  EXPECT_NE(sim.record(kb, 0x10, static_cast<uint8_t>(keys[3]))->at(16), 31);
  ASSERT_TRUE(runUntil([&] {
    auto* l = dynamic_cast<BindingList*>(page.mainPanel());
    return l && l->isVisible() && l->tileCount() == 2;
  }));

  // Tapping the mod tap's key opens its editor; Delete removes it.
  clickKey(page, keys[1]);
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::editor) && dynamic_cast<SlotEditor*>(page.editor()); }));
  from = sim.requestCount(kb);
  saves = sim.saves(kb);
  click(dynamic_cast<KeyPalette*>(page.mainPanel())->deleteButton());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x10, keys[1]}, {0x0D, 0}}));
  EXPECT_NE(sim.record(kb, 0x10, static_cast<uint8_t>(keys[1]))->at(16), 31);
  EXPECT_TRUE(page.failureText().isEmpty());
}

// A new binding whose key record the keyboard refuses: the refusal's text is shown on the
// page, no save-all follows, and the page shows what the keyboard holds (the key without the
// binding, no tile in the list), not the refused change.
TEST_P(AdvancedPage, ARefusedWriteIsShownAndThePageShowsTheKeyboardsRecords) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && panelIs(page, Panel::list) && page.menu(); }));
  const auto keys = plainKeys(page, 1);
  ASSERT_EQ(keys.size(), 1u);
  const Bytes held = *sim.record(kb, 0x10, static_cast<uint8_t>(keys[0]));
  const size_t from = sim.requestCount(kb);
  const size_t saves = sim.saves(kb);
  ASSERT_TRUE(sim.setFaults(kb, 0x10, static_cast<int>(keys[0]), 1, 62));  // index cannot be written
  click(page.menu()->button(3));
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::entry); }));
  clickKey(page, keys[0]);
  ASSERT_TRUE(runUntil([&] {
    auto* entry = dynamic_cast<EntryPanel*>(page.mainPanel());
    return entry && entry->isVisible() && entry->nextButton()->enabledAction();
  }));
  const uint64_t loads = page.logic()->loadsEnded();
  click(dynamic_cast<EntryPanel*>(page.mainPanel())->nextButton());
  ASSERT_TRUE(runUntil([&] {
    return !page.failureText().isEmpty() && page.logic()->loadsEnded() > loads && !page.logic()->loading() &&
           panelIs(page, Panel::list);
  }));
  EXPECT_EQ(page.failureText(), QStringLiteral("The keyboard did not take key record %1").arg(keys[0]));
  EXPECT_EQ(sim.saves(kb), saves);
  for (const auto& w : writesSince(kb, from)) EXPECT_NE(w.first, 0x0D) << "no save-all";
  EXPECT_EQ(*sim.record(kb, 0x10, static_cast<uint8_t>(keys[0])), held);
  EXPECT_EQ(page.logic()->keyInfos()[static_cast<size_t>(keys[0])]->bytes()->intoVec(), held);
  EXPECT_TRUE(page.logic()->bindings().empty());
  auto* list = dynamic_cast<BindingList*>(page.mainPanel());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->tileCount(), 0u);
}

// A TKL whose key records have a gap (an invalid record before its last key): a toggle key
// made on a key after the gap refers to its binding from the key's own record, at the key's
// own place in the keyboard's records; the record before it stays as it was.
TEST(AdvancedPageTkl, ABindingOnAKeyAfterAGapIsWrittenAtItsOwnIndex) {
  constexpr uint8_t kGap = 10;  // F10
  constexpr uint8_t kKey = 20;  // 4, on the number row
  const size_t kb = kTklKeyboard;
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  InvalidKeys gap(kb, {kGap});
  const auto before = sim.record(kb, 0x10, kKey - 1);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && panelIs(page, Panel::list) && page.menu(); }));
  const size_t from = sim.requestCount(kb);
  const size_t saves = sim.saves(kb);
  clickAt(page.menu()->button(3));
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::entry); }));
  auto* picker = dynamic_cast<KeyboardViewPicker*>(page.picker());
  ASSERT_TRUE(picker != nullptr && picker->keyboard() != nullptr);
  auto* view = picker->keyboard();
  const auto place = placeOfRecord(*view, kb, kKey);
  ASSERT_TRUE(place);
  QWidget* under = view->childAt(*place);
  if (under == nullptr) under = view;
  clickAt(under, under->mapFrom(view, *place));
  ASSERT_TRUE(runUntil([&] {
    auto* entry = dynamic_cast<EntryPanel*>(page.mainPanel());
    return entry && entry->isVisible() && entry->nextButton()->enabledAction();
  }));
  clickAt(dynamic_cast<EntryPanel*>(page.mainPanel())->nextButton());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x10, kKey}, {0x1D, 0}, {0x0D, 0}}));
  const auto record = sim.record(kb, 0x10, kKey);
  ASSERT_TRUE(record && record->size() > 20);
  EXPECT_EQ(record->at(16), 31) << "the main layer refers to an advanced key";
  EXPECT_EQ(record->at(20), 0) << "in slot 0";
  EXPECT_EQ(sim.record(kb, 0x1D, 0)->at(0), 4) << "a toggle key";
  EXPECT_EQ(sim.record(kb, 0x10, kKey - 1), before) << "the key before it";
}

TEST_P(AdvancedPage, TheLayerButtonsAndTheEntrysCancel) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
  click(page.layerButton(1));
  ASSERT_TRUE(runUntil([&] { return page.logic()->layer() == 1; }));
  click(page.menu()->button(3));
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::entry); }));
  click(page.layerButton(0));  // ignored while an entry is open
  const auto keys = plainKeys(page, 2);
  ASSERT_EQ(keys.size(), 2u);
  auto* picker = dynamic_cast<KeyboardViewPicker*>(page.picker());
  ASSERT_NE(picker, nullptr);
  hoverKey(page, keys[0]);
  EXPECT_EQ(picker->hoverMark(), 1) << "add";
  clickKey(page, keys[0]);
  ASSERT_TRUE(runUntil([&] { return page.logic()->keySlots().front().has_value(); }));
  EXPECT_EQ(picker->hoverMark(), -1) << "remove";
  hoverKey(page, keys[1]);
  EXPECT_EQ(picker->hoverMark(), 0) << "a full selection offers no mark";
  EXPECT_EQ(page.logic()->layer(), 1);
  const size_t from = sim.requestCount(kb);
  click(dynamic_cast<EntryPanel*>(page.mainPanel())->cancelButton());
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::list); }));
  EXPECT_TRUE(writesSince(kb, from).empty()) << "cancel writes nothing";
  EXPECT_EQ(page.logic()->freeBindings().size(), 4u);
  EXPECT_TRUE(page.picker()->picked().empty());
}

// A quick tap's tile names its two keys: in one box as "I / K" on the 60% page, a box each on the
// TKL page.
TEST_P(AdvancedPage, AQuickTapsTileNamesBothKeys) {
  const size_t kb = GetParam();
  Restore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
  const auto keys = plainKeys(page, 2);
  ASSERT_EQ(keys.size(), 2u);
  create(f, 2, {keys[1], keys[0]});
  auto* qt = dynamic_cast<QuickTapEditor*>(page.mainPanel());
  ASSERT_NE(qt, nullptr);
  click(qt->doneButton());
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::list); }));
  auto* list = dynamic_cast<BindingList*>(page.mainPanel());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->tileCount(), 1u);
  const auto& names = list->content(0).names;
  // The keys by their default legends, the lower key first.
  const auto map = keys::KeyMapPresets::getPresetMap(f.model->pid(), f.model->modelCode(), keys::KeyRemapPresets::qwerty);
  ASSERT_TRUE(map);
  const auto legend = [&](int64_t key) {
    const auto at = map->find(key);
    return at == map->end() || !at->second ? QString() : QString::fromStdString(at->second->name());
  };
  const QString first = legend(keys[0]), second = legend(keys[1]);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  if (kb == kSixtyKeyboard) {
    EXPECT_EQ(names, (std::vector<QString>{first + QStringLiteral(" / ") + second}));
  } else {
    EXPECT_EQ(names, (std::vector<QString>{first, second}));
  }
}

// The 60% kind menu's tiles and the binding tiles carry their kinds' icons over their short
// titles.
TEST(AdvancedPageSixty, TheKindMenuAndTheTilesCarryTheKindsIcons) {
  Restore restore(kSixtyKeyboard);
  auto f = openFrame(kSixtyKeyboard);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
  const auto& look = ui::Look::sixty();
  // Above the title, in the tile's upper third.
  for (int kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(kind);
    const QImage button = page.menu()->button(kind)->grab().toImage();
    EXPECT_GE(ui::test_support::textContrast(button, QRect(20, 18, 50, 16), look.tile), 2.5);
  }
  const auto keys = plainKeys(page, 1);
  ASSERT_EQ(keys.size(), 1u);
  create(f, 4, {keys[0]});
  click(dynamic_cast<KeyPalette*>(page.mainPanel())->doneButton());
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::list); }));
  auto* list = dynamic_cast<BindingList*>(page.mainPanel());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->tileCount(), 1u);
  const QImage tile = list->tile(0)->grab().toImage();
  const auto& m = look.advancedKeys;
  const int labelLeft = static_cast<int>(m.tileBarAtLeast + m.tileBarGap);
  EXPECT_GE(ui::test_support::textContrast(tile, QRect(labelLeft, 6, 40, 10), look.tile), 2.5) << "the ultra shot's bolt";
}

// The layer buttons carry the layers' stacks icon before their captions, as the key-map page's
// do: the current layer's in its checked caption colour, the other's in the plain one; while an
// entry is open the other layer's button fades its icon with its caption.
TEST_P(AdvancedPage, TheLayerButtonsCarryTheLayersIcon) {
  const size_t kb = GetParam();
  Restore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
  const auto& look = ui::Look::of(&page).layerButtons;
  // The strongest contrast in the icon's square against the button's fill.
  const auto iconContrast = [&](int layer, const QColor& fill) {
    const QImage image = page.layerButton(layer)->grab().toImage();
    const int side = 21;
    const QRect icon(static_cast<int>(look.iconLeft), (image.height() - side) / 2, side, side);
    return ui::test_support::textContrast(image, icon, fill);
  };
  const auto ink = [](const QColor& c, const QColor& fill) { return ui::contrastRatio(c, fill); };
  EXPECT_GE(iconContrast(0, look.checkedFill), 0.9 * ink(look.checkedText, look.checkedFill)) << "the current layer's";
  EXPECT_GE(iconContrast(1, look.fill), 0.9 * ink(look.text, look.fill)) << "the other layer's";
  click(page.menu()->button(3));
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::entry); }));
  const QColor fadedOnFill = ui::mixColours(look.text, look.fill, look.disabledAlpha / 255.0);
  EXPECT_LT(iconContrast(1, look.fill), 1.05 * ink(fadedOnFill, look.fill)) << "faded while an entry is open";
  EXPECT_GT(iconContrast(1, look.fill), 1.2) << "but still shown";
}

// In a window smaller than the open editor and palette, the page scrolls to all of them
// (the 60% frame's page area at its first size, and the TKL canvas's page area, where the
// keyboard and the panel under it keep their heights).
TEST_P(AdvancedPage, EveryPanelCanBeReachedInTheFramesPageArea) {
  const size_t kb = GetParam();
  Restore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  const QSize area = kb == kTklKeyboard ? QSize(1920, 850) : QSize(1176, 720);
  f.top->resize(area);
  page.resize(area);
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
  const auto keys = plainKeys(page, 1);
  ASSERT_EQ(keys.size(), 1u);
  create(f, 0, {keys[0]});  // the DKS editor and the palette
  ASSERT_TRUE(runUntil([&] { return page.editor() && page.editor()->isVisible(); }));
  auto* scroll = page.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  for (QWidget* w : {page.editor(), page.mainPanel(), page.layerButton(1)}) {
    const QRect inContent(w->mapTo(scroll->widget(), QPoint(0, 0)), w->size());
    EXPECT_LE(inContent.bottom(), scroll->widget()->height() - 1);
    EXPECT_LE(inContent.right(), scroll->viewport()->width() - 1) << "nothing needs a sideways scroll";
    // Scrolled as far as it goes, its foot is on the screen.
    EXPECT_LE(inContent.bottom() - scroll->verticalScrollBar()->maximum(), scroll->viewport()->height());
  }
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(page.mainPanel()->height(), 460) << "the palette keeps its height";
  // Every key of the palette can be reached too, within its own area.
  auto* palette = dynamic_cast<KeyPalette*>(page.mainPanel());
  ASSERT_NE(palette, nullptr);
  auto* caps = palette->capsArea();
  for (size_t i : {size_t{0}, palette->keyCount() - 1}) {
    QWidget* cap = palette->keyCap(i);
    EXPECT_TRUE(cap->isVisibleTo(palette)) << i;
    EXPECT_LE(cap->geometry().right(), caps->viewport()->width() - 1) << i;
    EXPECT_LE(cap->geometry().bottom() - caps->verticalScrollBar()->maximum(),
              caps->viewport()->height() - 1) << i;
  }
  // The entry is written before the test ends, so no write is left waiting on the keyboard.
  auto done = page.logic()->done();
  ASSERT_TRUE(runUntil([&] { return done.isReady() && panelIs(page, Panel::list); }));
  EXPECT_FALSE(done.hasError());
}

// The fill a drawn key shows beside its caption, 5 pixels in from its left edge.
QString keyFill(const AdvancedKeyPage& page, int64_t key) {
  const QRectF r = page.picker()->keyRect(key);
  const QImage image = page.picker()->grab().toImage();
  const double dpr = image.devicePixelRatio();
  return image.pixelColor(QPointF((r.left() + 5) * dpr, r.center().y() * dpr).toPoint()).name();
}

// Binds a toggle key to `key` through the window, Done pressed and saved.
void bindToggleKey(Frame& f, size_t kb, int64_t key) {
  auto& sim = SimLibrary::get();
  size_t saves = sim.saves(kb);
  create(f, 3, {key});
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  saves = sim.saves(kb);
  click(dynamic_cast<KeyPalette*>(f.page->mainPanel())->doneButton());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && panelIs(*f.page, Panel::list); }));
}

// Removes the first binding of the list by its delete mark, saved.
void removeFirstBinding(Frame& f, size_t kb) {
  auto* list = dynamic_cast<BindingList*>(f.page->mainPanel());
  ASSERT_NE(list, nullptr);
  const size_t saves = SimLibrary::get().saves(kb);
  click(list->tile(0), BindingList::deleteMark(list->tile(0)).center());
  ASSERT_TRUE(runUntil([&] { return SimLibrary::get().saves(kb) == saves + 1; }));
}

// A key with an advanced key bound is drawn in the highlighted blue on the 60% model, and as
// every other key on the TKL model (which names the kind only); removing the binding gives the
// key its plain look back.
TEST_P(AdvancedPage, AKeyWithAnAdvancedKeyIsDrawnBlueOnTheSixtyPercentModel) {
  const size_t kb = GetParam();
  Restore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
  const auto keys = plainKeys(page, 2);
  ASSERT_EQ(keys.size(), 2u);
  const QString plain = keyFill(page, keys[1]);
  ASSERT_NO_FATAL_FAILURE(bindToggleKey(f, kb, keys[0]));
  if (kb == kSixtyKeyboard) {
    EXPECT_EQ(keyFill(page, keys[0]), QStringLiteral("#0080ff"));
    EXPECT_NE(plain, QStringLiteral("#0080ff"));
  } else {
    EXPECT_EQ(keyFill(page, keys[0]), plain);
  }
  EXPECT_EQ(keyFill(page, keys[1]), plain) << "an unbound key keeps its look";
  ASSERT_NO_FATAL_FAILURE(removeFirstBinding(f, kb));
  ASSERT_TRUE(runUntil([&] { return keyFill(page, keys[0]) == plain; }));
}

// The TKL keys name their advanced key's kind in the look's label colour, also after a look
// change while the page is shown: the toggle key's label reads at 4.5:1 on its key in the dark
// looks.
TEST(AdvancedPageTkl, AKindsLabelOnItsKeyFollowsTheLook) {
  const size_t kb = kTklKeyboard;
  Restore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
  const auto keys = plainKeys(page, 1);
  ASSERT_EQ(keys.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(bindToggleKey(f, kb, keys[0]));
  for (const ui::TKLTheme* theme : {&ui::TKLTheme::tkl(), &ui::TKLTheme::tklDark(), &ui::TKLTheme::tavrinDark()}) {
    ui::FrameTheme::of(f.top.get())->setTkl(*theme, false);
    QApplication::processEvents();
    const ui::Look& look = ui::Look::of(&page);
    SCOPED_TRACE(look.name.toStdString());
    const QRect r = page.picker()->keyRect(keys[0]).toAlignedRect();
    const QImage image = page.picker()->grab().toImage();
    const QColor fill = image.pixelColor(r.left() + 5, r.center().y());
    const double label = ui::test_support::textContrast(image, QRect(r.right() - 24, r.top() + 3, 18, 12), fill);
    if (look.dark) {
      EXPECT_GE(label, 4.5);
    } else {
      EXPECT_GE(label, ui::contrastRatio(look.kindStrong(4), fill) - 0.05) << "in the kind's own colour";
    }
  }
  ASSERT_NO_FATAL_FAILURE(removeFirstBinding(f, kb));
}

// Drags the palette key `key` onto `slot` through the window: the press on its cap (scrolled
// into the palette's area), moves while the button is held (the palette keeps the pointer),
// the release over the slot.
void dragToSlot(KeyPalette& palette, const keys::KeyLayout& key, QWidget& slot) {
  auto* caps = const_cast<ui::controls::KeyPalette*>(&palette.palette());
  const QRect r = caps->keyRect(&key);
  ASSERT_FALSE(r.isEmpty()) << key.name();
  palette.capsArea()->ensureVisible(r.center().x(), r.center().y(), 10, 40);
  QApplication::processEvents();
  const QPoint start = r.center();
  const QPoint end = caps->mapFrom(slot.window(), slot.mapTo(slot.window(), slot.rect().center()));
  QTest::mousePress(caps, Qt::LeftButton, {}, start);
  for (QPoint p : {start + QPoint(8, 8), end}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(caps->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(caps, &move);
  }
  QTest::mouseRelease(caps, Qt::LeftButton, {}, end);
}

// A key of each group of the editor's palette, dragged onto a toggle key's slot, is the
// binding's key once Done is pressed; the macro keys are the keyboard's named scripts, which
// the page reads when no page has read them yet.
TEST_P(AdvancedPage, AKeyDraggedFromEachPaletteGroupIsTheBindingsKey) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  auto& context = model::AppContext::instance();
  context.reset();
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
  const auto keys = plainKeys(page, 1);
  ASSERT_EQ(keys.size(), 1u);
  // The new binding's writes end with a save-all of their own; each drop below is counted
  // from there.
  const size_t created = sim.saves(kb);
  create(f, 3, {keys[0]});
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == created + 1; }));
  const int64_t slot = page.logic()->bindings().back()->index;
  // The keyboard's first named script (the simulated keyboards name slot 0).
  ASSERT_FALSE(context.availableMacros.empty());
  const auto [macro, macroName] = context.availableMacros.front();
  struct Case {
    const char* what;
    std::string caption;
    Bytes keyData;  // mode, three reserved bytes, the four value bytes
  };
  const Case cases[] = {
      {"basic", "Q", {0, 0, 0, 0, 0x00, 0x14, 0, 0}},
      {"system", "F9", {0, 0, 0, 0, 0x00, 0x42, 0, 0}},
      {"extension", "Vol+", {3, 0, 0, 0, 0x0A, 0, 0, 0}},
      {"macro", macroName, {static_cast<uint8_t>(64 + macro), 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!panelIs(page, Panel::editor)) clickKey(page, keys[0]);
    ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::editor) && dynamic_cast<SlotEditor*>(page.editor()); }));
    auto* palette = dynamic_cast<KeyPalette*>(page.mainPanel());
    ASSERT_NE(palette, nullptr);
    const auto key = palette->palette().findKey(c.caption);
    ASSERT_NE(key, nullptr);
    const size_t saves = sim.saves(kb);
    dragToSlot(*palette, *key, *dynamic_cast<SlotEditor*>(page.editor())->slot(0));
    click(palette->doneButton());
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
    const auto record = sim.record(kb, 0x1D, static_cast<uint8_t>(slot));
    ASSERT_TRUE(record);
    EXPECT_EQ(Bytes(record->begin() + 4, record->begin() + 12), c.keyData);
    ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::list); }));
  }
  context.reset();
}

// The editors' palette: the basic, system, extension and macro sections in that order, each
// holding its group's keys without the hidden ISO keys of the keyboard's layout, and no key
// twice.
TEST(EditorPalette, OffersItsFourGroupsWithEveryKeyOnce) {
  struct Case {
    int64_t modelCode;
    size_t basicKeys;  // of the 50, without the layout's hidden ISO keys
    std::vector<keys::KeyCode> hidden;
  };
  const Case cases[] = {{24, 48, {keys::KeyCode::noneUSSharp, keys::KeyCode::noneUSBkSlash}},
                        {26, 50, {}},
                        {9, 49, {keys::KeyCode::noneUSBkSlash}}};
  auto& context = model::AppContext::instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modelCode);
    context.reset();
    keys::setKeyNameByLauyout(c.modelCode);
    context.availableMacros = {{0, "Burst"}, {3, "Run"}};
    QWidget top;
    new ui::FrameTheme(&top, ui::FrameKind::sixty);
    auto* palette = new KeyPalette(std::make_shared<DragKeys>(), &top);
    palette->resize(1080, 460);
    top.show();
    const auto& layout = palette->palette().layout();
    using G = keys::KeyGroup;
    const std::vector<std::pair<G, size_t>> expected = {
        {G::basic, c.basicKeys}, {G::system, 78}, {G::extension, 49}, {G::macro, 2}};
    ASSERT_EQ(layout.headers().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& header = layout.headers()[i];
      EXPECT_EQ(header.group, expected[i].first) << i;
      size_t inSection = 0;
      for (const auto& cap : layout.caps()) {
        if (header.panel.contains(cap.rect)) ++inSection;
      }
      EXPECT_EQ(inSection, expected[i].second) << i;
    }
    std::set<const keys::KeyLayout*> seen;
    for (const auto& cap : layout.caps()) EXPECT_TRUE(seen.insert(cap.key.get()).second) << cap.key->name();
    EXPECT_EQ(seen.size(), c.basicKeys + 78 + 49 + 2);
    for (auto hidden : c.hidden) EXPECT_FALSE(seen.contains(&keys::keyEntry(hidden)));
    EXPECT_NE(palette->palette().findKey("Run"), nullptr);
  }
  keys::setKeyNameByLauyout(24);
  context.reset();
}

// Each panel's size in each frame: the 60% panels as wide as the window less the frame's
// insets, at its design width; the TKL panels 1110 wide in the canvas's page area, all 460
// high but the quick-tap editor's 432, however little room the page leaves under the keyboard.
TEST_P(AdvancedPage, ThePanelsHaveTheirSizes) {
  const size_t kb = GetParam();
  const bool tkl = kb == kTklKeyboard;
  Restore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  const QSize window = tkl ? QSize(1920, 850) : QSize(1720, 1010);
  f.top->resize(window);
  page.resize(window);
  ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
  const auto keys = plainKeys(page, 3);
  ASSERT_EQ(keys.size(), 3u);
  struct Step {
    const char* name;
    int kind;  // none: the list
    std::vector<int64_t> keys;
    QSize sixty, tkl;
  };
  const Step steps[] = {
      {"the list", -1, {}, {880, 460}, {1110, 460}},
      {"an entry", 3, {}, {880, 460}, {1110, 460}},
      {"the palette beside an editor", 1, {keys[0]}, {1080, 460}, {1110, 460}},
      {"the quick-tap editor", 2, {keys[1], keys[2]}, {1390, 460}, {1110, 432}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.kind >= 0 && s.keys.empty()) {
      click(page.menu()->button(s.kind));
      ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::entry); }));
    } else if (s.kind >= 0) {
      create(f, s.kind, s.keys);
    }
    EXPECT_EQ(page.mainPanel()->size(), tkl ? s.tkl : s.sixty);
    if (page.logic()->panel() == Panel::entry) {
      click(dynamic_cast<EntryPanel*>(page.mainPanel())->cancelButton());
    } else if (page.logic()->panel() == Panel::editor) {
      auto done = page.logic()->done();
      ASSERT_TRUE(runUntil([&] { return done.isReady(); }));
    }
    ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::list); }));
  }
}

// The help of each panel: the menu's summary (the TKL's in a 200-pixel box), the list's (the 60%
// list only; the TKL list counts its bindings instead), each entry's explanation beside its
// kind's animation (the TKL badge before the title), and the TKL quick-tap editor's.
TEST_P(AdvancedPage, EachPanelCarriesItsHelp) {
  const size_t kb = GetParam();
  const bool tkl = kb == kTklKeyboard;
  Restore restore(kb);
  auto f = openFrame(kb);
  auto& page = *f.page;
  ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::list) && page.menu(); }));
  const auto t = ui::texts();
  auto tipOf = [](QWidget* panel) -> std::optional<ui::controls::TooltipContent> {
    auto* frame = dynamic_cast<PanelFrame*>(panel);
    if (!frame || !frame->tipBadge()) return std::nullopt;
    return frame->tipBadge()->controller()->content();
  };
  const auto menu = tipOf(page.menu());
  ASSERT_TRUE(menu);
  EXPECT_EQ(*menu, ui::controls::TooltipContent(t->magneticFeatureSummary(), tkl ? std::optional(200.0) : std::nullopt,
                                                {}));
  const auto list = tipOf(page.mainPanel());
  if (tkl) {
    EXPECT_FALSE(list);
  } else {
    EXPECT_EQ(list, ui::controls::TooltipContent(t->activeKeysDisplay()));
  }
  struct Entry {
    int kind;
    QString text;
    const char* animation;
  };
  const Entry entries[] = {{0, t->dksTooltip(), "dynamic_keystroke"},
                           {1, t->modTapTooltip(), "mod_tap"},
                           {2, t->quickTapTooltip(), "quick_tap"},
                           {3, t->toggleKeyTooltip(), "toggle_key"},
                           {4, t->ultraShotTooltip(), "ultra_shot"}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.animation);
    click(page.menu()->button(e.kind));
    ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::entry) && page.logic()->menuMode() == e.kind; }));
    auto* entry = dynamic_cast<EntryPanel*>(page.mainPanel());
    EXPECT_EQ(tipOf(entry), ui::controls::TooltipContent::animated(
                                e.text, QStringLiteral("assets/gifs/%1.gif").arg(QLatin1String(e.animation))));
    // At the title's place (25) before it, else 12 after the title.
    const int badgeX = entry->tipBadge()->x();
    if (tkl) {
      EXPECT_EQ(badgeX, 25);
    } else {
      EXPECT_GT(badgeX, 25 + 40);
    }
    click(entry->cancelButton());
    ASSERT_TRUE(runUntil([&] { return panelIs(page, Panel::list); }));
  }
  const auto keys = plainKeys(page, 2);
  ASSERT_EQ(keys.size(), 2u);
  create(f, 2, keys);
  auto* qt = dynamic_cast<QuickTapEditor*>(page.mainPanel());
  ASSERT_NE(qt, nullptr);
  if (tkl) {
    EXPECT_EQ(tipOf(qt), quickTapTip());
  } else {
    EXPECT_FALSE(tipOf(qt));
  }
  auto done = page.logic()->done();
  ASSERT_TRUE(runUntil([&] { return done.isReady() && panelIs(page, Panel::list); }));
}

// The dynamic keystroke's depths carry the millimetre sign of the shown language, as the
// performance page's values do: "мм" in Russian.
TEST_P(AdvancedPage, TheDepthsShowTheLanguagesMillimetreSign) {
  const size_t kb = GetParam();
  Restore restore(kb);
  struct Case {
    const char16_t* tag;
    QString sign;
  };
  const Case cases[] = {{u"ru", QStringLiteral("\u043c\u043c")}, {u"de", QStringLiteral("mm")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.tag).toStdString());
    ShownLocale shown(c.tag);
    auto f = openFrame(kb);
    auto& page = *f.page;
    ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
    const auto keys = plainKeys(page, 1);
    ASSERT_EQ(keys.size(), 1u);
    create(f, 0, keys);
    auto* dks = dynamic_cast<DksEditor*>(page.editor());
    ASSERT_NE(dks, nullptr);
    EXPECT_EQ(dks->depthFields().size() + dks->depthNumbers().size(), 4u);
    for (auto* field : dks->depthFields()) EXPECT_EQ(field->unitText(), c.sign);
    for (auto* number : dks->depthNumbers()) {
      EXPECT_TRUE(number->text().endsWith(c.sign)) << number->text().toStdString();
    }
    auto done = page.logic()->done();
    ASSERT_TRUE(runUntil([&] { return done.isReady() && panelIs(page, Panel::list); }));
  }
}

// A depth typed into the TKL editor's field, Enter, Done: the language's decimal sign (or a
// point) is read, a comma is refused where the language writes a point; the depth is written in
// steps of 0.05 mm and shown with the language's sign.
TEST(AdvancedPageTkl, ADepthIsTypedAndShownWithTheLanguagesDecimalSign) {
  const size_t kb = kTklKeyboard;
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  struct Case {
    const char16_t* tag;
    const char* typed;
    uint8_t written;  // 0.05 mm
    const char* shown;
  };
  const Case cases[] = {
      {u"de", "2,5", 50, "2,5"}, {u"de", "1.5", 30, "1,5"}, {u"ru", "2,5", 50, "2,5"},
      {u"en", "2,5", 80, "4.0"}, {u"en", "2.5", 50, "2.5"}, {u"ja", "2,5", 80, "4.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.tag).toStdString() + " " + c.typed);
    ShownLocale shown(c.tag);
    auto f = openFrame(kb);
    auto& page = *f.page;
    ASSERT_TRUE(runUntil([&] { return page.logic()->loaded() && !page.logic()->loading() && page.menu(); }));
    const auto keys = plainKeys(page, 1);
    ASSERT_EQ(keys.size(), 1u);
    size_t saves = sim.saves(kb);
    create(f, 0, keys);
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
    auto* dks = dynamic_cast<DksEditor*>(page.editor());
    ASSERT_NE(dks, nullptr);
    ASSERT_EQ(dks->depthFields().size(), 4u);
    QLineEdit* edit = dks->depthFields()[0]->edit();
    click(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(dks->depthFields()[3]->edit()->text(), QString::fromLatin1(c.shown)) << "the other field of the depth";
    saves = sim.saves(kb);
    click(dynamic_cast<KeyPalette*>(page.mainPanel())->doneButton());
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && panelIs(page, Panel::list); }));
    EXPECT_EQ(sim.record(kb, 0x1D, 0)->at(36), c.written) << "the first depth";
    ASSERT_NO_FATAL_FAILURE(removeFirstBinding(f, kb));
  }
}

INSTANTIATE_TEST_SUITE_P(BothFrames, AdvancedPage, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const auto& param) { return param.param == kTklKeyboard ? "Tkl" : "Sixty"; });

}  // namespace
}  // namespace quillon::testing
