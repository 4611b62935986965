#include <array>
#include <set>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "device/app_context.h"
#include "device/model_fixture.h"
#include "logic/advanced_keys/bindings.h"
#include "keymap_pages/page_keyboards.h"
#include "logic/keys/key_data.h"
#include "screens/frames/frame_parts.h"
#include "screens/keymap/keymap_page.h"
#include "screens/page.h"
#include "sim_support/sim_fixture.h"
#include "ui/drag/drag_controller.h"
#include "ui/texts.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/tip_message.h"
#include "widget_support/pointer_input.h"
#include "widget_support/record_place.h"
#include "widget_support/shown_locale.h"

namespace quillon::testing {
namespace {

using keys::KeyCode;
using screens::KeymapPage;
using namespace std::chrono_literals;
using Requests = WriteList;

constexpr uint8_t kSaveAll = 0x0D, kGamepad = 0x28;

void withFreeSlots(size_t keyboard);

// A frame's top widget with its theme and the key-map page filling it, loaded.
struct Harness {
  explicit Harness(ui::FrameKind frame) : kind(frame) {
    model::AppContext::instance().reset();
    withFreeSlots(keyboardOf(frame));
    model = model::VeyraDevice::create(client::VeyraDevice(keyboardId(keyboardOf(frame))));
    top = std::make_unique<QWidget>();
    top->resize(1600, 980);
    new ui::FrameTheme(top.get(), frame);
    screens::PageEnv env;
    env.options = screens::frameOptions(frame);
    env.model = model;
    page = static_cast<KeymapPage*>(screens::makePage(screens::PageKind::keymap, env, top.get()));
    page->setGeometry(0, 0, 1600, 980);
    top->show();
    EXPECT_TRUE(runUntil([this] { return loaded(); }, 20s));
  }
  ~Harness() {
    top.reset();
    model::AppContext::instance().reset();
  }
  bool loaded() const {
    return page != nullptr && page->logic().handler() && !page->logic().passes()->running() && page->keyboard() != nullptr;
  }
  size_t keyboard() const { return keyboardOf(kind); }

  // Drags a palette key onto drawn key `index` (moves in the palette's coordinates: it holds the
  // pointer while the button is down).
  void drag(const keys::KeyLayout& paletteKey, int64_t index) {
    const QRectF target = page->keyboard()->keyRect(index);
    ASSERT_FALSE(target.isEmpty()) << index;
    dragTo(paletteKey, page->keyboard()->mapTo(top.get(), target.center().toPoint()));
  }
  // Drags a palette key onto slot `slot` of the special-key panel.
  void dragToSlot(const keys::KeyLayout& paletteKey, size_t slot) {
    auto* panel = page->specialKeys();
    ASSERT_LT(slot, panel->slotList().size());
    dragTo(paletteKey, panel->mapTo(top.get(), panel->slotRect(slot).center()));
  }
  void dragTo(const keys::KeyLayout& paletteKey, QPoint targetWin) {
    auto* palette = page->palette();
    const QRect r = palette->keyRect(&paletteKey);
    ASSERT_FALSE(r.isEmpty()) << paletteKey.name();
    page->paletteArea()->ensureVisible(r.center().x(), r.center().y(), 10, 40);
    QApplication::processEvents();
    const QPoint start = r.center();
    QTest::mousePress(palette, Qt::LeftButton, {}, start);
    for (QPoint p : {start + QPoint(8, 8), palette->mapFrom(top.get(), targetWin)}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(palette->mapToGlobal(p)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(palette, &move);
    }
    QTest::mouseRelease(palette, Qt::LeftButton, {}, palette->mapFrom(top.get(), targetWin));
  }
  void switchLayer(int64_t layer) {
    const QRect r = page->layerButtons()->buttonRect(layer);
    ASSERT_FALSE(r.isEmpty()) << layer;
    QTest::mouseClick(page->layerButtons(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(page->logic().layer(), layer);
  }
  std::shared_ptr<client::KeyInfo> storedKey(int64_t index) const {
    const auto records = awaitValue(client::VeyraDevice(keyboardId(keyboard())).getKeyInfos());
    return static_cast<size_t>(index) < records.size() ? records[static_cast<size_t>(index)] : nullptr;
  }

  ui::FrameKind kind;
  std::shared_ptr<model::VeyraDevice> model;
  std::unique_ptr<QWidget> top;
  KeymapPage* page = nullptr;
};

std::vector<std::pair<uint8_t, uint8_t>> everyKey() {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  for (uint8_t i = 0; i < 128; ++i) out.emplace_back(kKeyInfo, i);
  out.emplace_back(kGamepad, 0);
  out.emplace_back(0x00, 0);
  out.emplace_back(0x1D, 0);
  out.emplace_back(0x1D, 1);
  return out;
}

// The keyboard (an ANSI model of the family, whose default maps and presets apply) with two
// free advanced-key slots.
void withFreeSlots(size_t keyboard) {
  auto& sim = SimLibrary::get();
  for (uint8_t slot = 0; slot < 2; ++slot) sim.putRecord(keyboard, 0x1D, slot, Bytes(48, 0));
}

// The first valid drawn key after `from`.
int64_t validKey(const Harness& h, int64_t from) {
  for (const auto& entry : h.page->logic().keys()) {
    const auto& k = *entry->value();
    if (k->valid && k->code > from) return k->code;
  }
  return -1;
}

class KeymapPages : public ::testing::TestWithParam<ui::FrameKind> {};

TEST_P(KeymapPages, APaletteKeyDroppedOnAKeyIsWrittenThenSaved) {
  StoreGuard guard(keyboardOf(GetParam()), everyKey());
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  auto& sim = SimLibrary::get();
  struct Case {
    int64_t layer;
    KeyCode key;
  };
  int64_t index = validKey(h, 2);
  for (const Case c : {Case{0, KeyCode::b}, Case{1, KeyCode::f7}}) {
    if (c.layer == 1) h.switchLayer(1);
    const size_t from = sim.requestCount(h.keyboard());
    const size_t saves = sim.saves(h.keyboard());
    h.drag(keys::keyEntry(c.key), index);
    ASSERT_TRUE(runUntil([&] { return sim.saves(h.keyboard()) > saves; }, 5s)) << c.layer;
    EXPECT_EQ(writesSince(h.keyboard(), from), (Requests{{kKeyInfo, index}, {kSaveAll, 0}})) << c.layer;
    auto stored = h.storedKey(index);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(keys::devKeyData2KeyLayout(*stored->keyData(static_cast<uint32_t>(c.layer))).get(),
              &keys::keyEntry(c.key))
        << c.layer;
    EXPECT_EQ((*h.page->logic().keys()[static_cast<size_t>(index)]->value())->name(),
              keys::keyEntry(c.key).name());
  }
}

// A special key dropped on a key starts with empty slots: its table code (64) is not the
// R-Alt bit of its first slot. A key then dropped on the first slot is that key alone.
TEST_P(KeymapPages, ASpecialKeyStartsWithEmptySlots) {
  StoreGuard guard(keyboardOf(GetParam()), everyKey());
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  auto& sim = SimLibrary::get();
  const struct {
    int64_t groupKey;
    uint8_t mode;
    std::array<uint8_t, 4> empty;
    std::array<uint8_t, 4> withA;  // after A is dropped on the first slot
    l10n::TextKey tip;             // the TKL editor's tip under the slots
  } cases[] = {
      {0x4004, 4, {0, 0, 0, 0}, {0, 0x04, 0, 0}, l10n::TextKey::specialKeyTapHoldDesc},  // Tap
      {0x4006, 6, {0, 0, 0, 0}, {0, 0x04, 0, 0}, l10n::TextKey::specialKey2StepDesc},    // Step 1
      {0x40CC, 0, {0, 0, 0, 1}, {0, 0x04, 0, 1}, l10n::TextKey::specialKeyComboDesc},    // Key 1
      {0x4009, 9, {0, 0, 0, 0}, {0x04, 0, 0, 0}, l10n::TextKey::specialKey4KeyDesc},     // Key 1
  };
  const int64_t index = validKey(h, 2);
  const auto stored = [&] {
    auto record = h.storedKey(index);
    EXPECT_NE(record, nullptr);
    auto data = record ? record->keyData(0) : nullptr;
    EXPECT_NE(data, nullptr);
    std::pair<uint8_t, std::array<uint8_t, 4>> out{};
    if (data) {
      const auto a = keys::readKeyData(*data);
      EXPECT_TRUE(a.has_value());
      if (a) out = {a->mode, a->value};
    }
    return out;
  };
  for (const auto& c : cases) {
    const auto* special = keys::findInTable(keys::KeyTable::Special, c.groupKey);
    ASSERT_NE(special, nullptr) << c.groupKey;
    size_t saves = sim.saves(h.keyboard());
    h.drag(*special, index);
    ASSERT_TRUE(runUntil([&] { return sim.saves(h.keyboard()) > saves; }, 5s)) << c.groupKey;
    EXPECT_EQ(stored(), std::make_pair(c.mode, c.empty)) << special->name();

    // The key selected, its panel shows the special key's slots.
    const auto isSelected = [&] {
      const auto& key = h.page->logic().selectedKey.value();
      return key && *key && (*key)->code == index;
    };
    if (!isSelected()) {
      QTest::mouseClick(h.page->keyboard(), Qt::LeftButton, {},
                        h.page->keyboard()->keyRect(index).center().toPoint());
    }
    ASSERT_TRUE(runUntil([&] { return isSelected() && !h.page->specialKeys()->slotList().empty(); }, 5s))
        << special->name();
    // The editor's information tip (its "i" badge and text) under the slots; on the 60% panel
    // none beside the four-key mode's four slots, which take the whole panel.
    auto* tip = h.page->specialKeys()->findChild<ui::TipMessage*>();
    if (GetParam() == ui::FrameKind::tkl || c.mode != 9) {
      ASSERT_NE(tip, nullptr) << special->name();
      EXPECT_TRUE(tip->isVisible()) << special->name();
      EXPECT_EQ(tip->badgeSize(), 14);
      auto* text = tip->findChild<ui::PlainLabel*>();
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->text(), ui::texts()->text(c.tip));
      EXPECT_TRUE(h.page->specialKeys()->rect().contains(tip->geometry())) << special->name();
    } else if (tip != nullptr) {
      EXPECT_FALSE(tip->isVisible()) << special->name();
    }
    saves = sim.saves(h.keyboard());
    h.dragToSlot(keys::keyEntry(KeyCode::a), 0);
    ASSERT_TRUE(runUntil([&] { return sim.saves(h.keyboard()) > saves; }, 5s)) << special->name();
    EXPECT_EQ(stored(), std::make_pair(c.mode, c.withA)) << special->name();
  }
}

// With no key selected, the TKL page shows no special-key card (it would be an empty one); the
// 60% page explains what the panel is for.
TEST_P(KeymapPages, WithNoKeySelectedTheSpecialKeyPanelIsNoEmptyCard) {
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  auto* panel = h.page->specialKeys();
  ASSERT_TRUE(panel->slotList().empty());
  QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  panel->render(&image, QPoint(), QRegion(), {});
  int painted = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  if (GetParam() == ui::FrameKind::tkl) {
    EXPECT_EQ(painted, 0);
  } else {
    EXPECT_GT(painted, image.width() * image.height() * 9 / 10) << "the explaining card (its corners rounded)";
  }
}

// The TKL editor's tip says what the shown mode does in the shown language's words (never a
// placeholder made from the mode's title), whole: wrapped inside the panel, below the slots.
TEST(KeymapPagesTkl, TheSpecialKeyTipTellsTheModeInTheShownLanguage) {
  StoreGuard guard(keyboardOf(ui::FrameKind::tkl), everyKey());
  auto& sim = SimLibrary::get();
  const struct {
    int64_t groupKey;
    l10n::TextKey tip;
  } modes[] = {
      {0x4004, l10n::TextKey::specialKeyTapHoldDesc},
      {0x4006, l10n::TextKey::specialKey2StepDesc},
      {0x40CC, l10n::TextKey::specialKeyComboDesc},
      {0x4009, l10n::TextKey::specialKey4KeyDesc},
  };
  for (const char16_t* tag : {u"de", u"ru", u"ja"}) {
    SCOPED_TRACE(QString::fromUtf16(tag).toStdString());
    ShownLocale shown(tag);
    Harness h(ui::FrameKind::tkl);
    ASSERT_TRUE(h.loaded());
    const int64_t index = validKey(h, 2);
    auto* panel = h.page->specialKeys();
    for (const auto& m : modes) {
      const auto* special = keys::findInTable(keys::KeyTable::Special, m.groupKey);
      ASSERT_NE(special, nullptr) << m.groupKey;
      SCOPED_TRACE(special->name());
      const size_t saves = sim.saves(h.keyboard());
      h.drag(*special, index);
      ASSERT_TRUE(runUntil([&] { return sim.saves(h.keyboard()) > saves; }, 5s));
      const auto& selected = h.page->logic().selectedKey.value();
      if (!selected || !*selected || (*selected)->code != index) {
        QTest::mouseClick(h.page->keyboard(), Qt::LeftButton, {},
                          h.page->keyboard()->keyRect(index).center().toPoint());
      }
      auto* tip = panel->findChild<ui::TipMessage*>();
      ASSERT_NE(tip, nullptr);
      auto* label = tip->findChild<ui::PlainLabel*>();
      ASSERT_NE(label, nullptr);
      const QString want = ui::texts()->text(m.tip);
      EXPECT_TRUE(runUntil([&] { return label->text() == want && tip->isVisible(); }, 5s))
          << label->text().toStdString();
      EXPECT_FALSE(label->text().contains(QStringLiteral("description field"))) << label->text().toStdString();
      // The whole text in its box, the box inside the panel and clear of the slots.
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << want.toStdString();
      const QRect box(tip->mapTo(panel, label->geometry().topLeft()), label->size());
      EXPECT_TRUE(panel->rect().contains(box)) << want.toStdString();
      ASSERT_FALSE(panel->slotList().empty());
      EXPECT_GT(box.top(), panel->slotRect(panel->slotList().size() - 1).bottom()) << want.toStdString();
    }
  }
}

// The dragged cap's picture is held where the cap was pressed, from the first move on,
// with the palette scrolled or not.
TEST_P(KeymapPages, TheDragPictureFollowsThePointerScrolledOrNot) {
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  auto* palette = h.page->palette();
  auto* area = h.page->paletteArea();
  const keys::KeyLayout* keysToDrag[] = {&keys::keyEntry(KeyCode::a), &keys::keyEntry(KeyCode::keyLock)};
  for (const keys::KeyLayout* key : keysToDrag) {
    const QRect cap = palette->keyRect(key);
    ASSERT_FALSE(cap.isEmpty()) << key->name();
    area->ensureVisible(cap.center().x(), cap.center().y(), 10, 40);
    QApplication::processEvents();
    const QPoint offset(5, 3);  // where in the cap the user presses
    const QPoint press = cap.topLeft() + offset;
    QTest::mousePress(palette, Qt::LeftButton, {}, press);
    auto* drag = ui::DragController::of(palette);
    for (const QPoint step : {QPoint(6, 6), QPoint(40, 25), QPoint(-30, 60)}) {
      const QPoint p = press + step;
      QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(palette->mapToGlobal(p)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(palette, &move);
      QWidget* picture = drag->floatingPicture();
      ASSERT_NE(picture, nullptr) << key->name();
      EXPECT_TRUE(picture->isVisible());
      const QPoint pointer = palette->mapTo(palette->window(), p);
      const QPoint held = pointer - picture->mapTo(palette->window(), QPoint(0, 0));
      EXPECT_EQ(held, offset) << key->name() << " scrolled to " << area->verticalScrollBar()->value();
    }
    // Let go over the palette: nothing is dropped.
    QTest::mouseRelease(palette, Qt::LeftButton, {}, press + QPoint(-30, 60));
    EXPECT_FALSE(drag->dragging());
  }
  EXPECT_GT(area->verticalScrollBar()->value(), 0) << "the second key should need the palette scrolled";
}

TEST_P(KeymapPages, SwitchingLayersShowsEachLayersCaptionsWithoutReading) {
  StoreGuard guard(keyboardOf(GetParam()), everyKey());
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  auto& sim = SimLibrary::get();
  const size_t from = sim.requestCount(h.keyboard());
  for (int64_t layer : {1, 0}) {
    h.switchLayer(layer);
    const auto& records = h.page->logic().data()->records;
    for (const auto& entry : h.page->logic().keys()) {
      const auto& k = *entry->value();
      const auto caption = keys::buildKeyName(records[static_cast<size_t>(k->code)]->keyData(static_cast<uint32_t>(layer)).get());
      EXPECT_EQ(k->name(), caption.name) << layer << " key " << k->code;
    }
  }
  EXPECT_TRUE(sim.requests(h.keyboard(), from).empty());
}

TEST_P(KeymapPages, APresetWritesEachChangedKeyThenSavesOnce) {
  StoreGuard guard(keyboardOf(GetParam()), everyKey());
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  auto& sim = SimLibrary::get();
  auto* presets = h.page->presets();
  const QPoint dvorak = presets->buttonRect(keys::KeyRemapPresets::dvorak).center();
  QTest::mouseMove(presets, dvorak);
  ASSERT_TRUE(runUntil([&] { return !h.page->logic().previewRecords().empty(); }, 5s));
  const size_t previewed = h.page->logic().previewRecords().size();
  const size_t from = sim.requestCount(h.keyboard());
  const size_t saves = sim.saves(h.keyboard());
  QTest::mouseClick(presets, Qt::LeftButton, {}, dvorak);
  ASSERT_TRUE(runUntil([&] { return sim.saves(h.keyboard()) > saves; }, 10s));
  const auto writes = writesSince(h.keyboard(), from);
  ASSERT_EQ(writes.size(), previewed + 1);
  for (size_t i = 0; i < previewed; ++i) EXPECT_EQ(writes[i].first, kKeyInfo);
  EXPECT_EQ(writes.back(), (std::pair<int, int>{kSaveAll, 0}));
  // The preset is on the keyboard now: applying it again writes nothing.
  const size_t again = sim.requestCount(h.keyboard());
  QTest::mouseClick(presets, Qt::LeftButton, {}, dvorak);
  processFor(300ms);
  EXPECT_TRUE(writesSince(h.keyboard(), again).empty());
}

// At factory state the keyboard holds its defaults: "Default" on the main layer and the Fn
// preset on the Fn layer write nothing. Presets run one after another, so the writes after a
// click on each and then on Dvorak are exactly Dvorak's (which changes only the shown layer).
TEST_P(KeymapPages, AtFactoryStateTheDefaultPresetsWriteNothing) {
  StoreGuard guard(keyboardOf(GetParam()), everyKey());
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  auto& sim = SimLibrary::get();
  auto* presets = h.page->presets();
  const auto click = [&](keys::KeyRemapPresets preset) {
    const QRect r = presets->buttonRect(preset);
    ASSERT_FALSE(r.isEmpty()) << static_cast<int>(preset);
    QTest::mouseMove(presets, r.center());
    QTest::mouseClick(presets, Qt::LeftButton, {}, r.center());
  };
  struct Case {
    int64_t layer;
    keys::KeyRemapPresets preset;
  };
  for (const Case c : {Case{0, keys::KeyRemapPresets::qwerty}, Case{1, keys::KeyRemapPresets::funcion}}) {
    SCOPED_TRACE(c.layer);
    if (c.layer != h.page->logic().layer()) h.switchLayer(c.layer);
    const auto records = awaitValue(client::VeyraDevice(keyboardId(h.keyboard())).getKeyInfos());
    const auto info = awaitValue(client::VeyraDevice(keyboardId(h.keyboard())).getDeviceInfo());
    ASSERT_NE(info, nullptr);
    const auto dvorak = keys::KeyMapPresets::getPresetMap(
        client::VeyraDevice(keyboardId(h.keyboard())).pid(), info->modelCode().value_or(0),
        keys::KeyRemapPresets::dvorak);
    const size_t dvorakWrites = keys::presetChanges(*dvorak, c.layer, records).size();
    ASSERT_GT(dvorakWrites, 0u);
    const size_t from = sim.requestCount(h.keyboard());
    const size_t saves = sim.saves(h.keyboard());
    click(c.preset);
    click(keys::KeyRemapPresets::dvorak);
    ASSERT_TRUE(runUntil([&] { return sim.saves(h.keyboard()) > saves; }, 10s));
    const auto writes = writesSince(h.keyboard(), from);
    EXPECT_EQ(writes.size(), dvorakWrites + 1) << "Dvorak's keys and one save-all, nothing more";
    EXPECT_EQ(sim.saves(h.keyboard()), saves + 1);
  }
}

TEST_P(KeymapPages, AGamepadInputIsBoundAndUnbound) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  StoreGuard guard(kb, everyKey());
  // A keyboard with an Xbox gamepad configuration.
  auto cfg = awaitValue(client::VeyraDevice(keyboardId(kb)).getGamepadCfg());
  ASSERT_NE(cfg, nullptr);
  cfg->type(uint8_t{2});
  ASSERT_TRUE(sim.putRecord(kb, kGamepad, 0, cfg->intoVec()));
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  ASSERT_TRUE(h.page->logic().gamepadLayerOffered());
  h.switchLayer(255);
  EXPECT_FALSE(h.page->logic().classicGamepad());
  const auto& input = *keys::keyTable(keys::KeyTable::XboxGamepad).at(2).key;
  const int64_t index = validKey(h, 9);
  const size_t from = sim.requestCount(kb);
  const size_t saves = sim.saves(kb);
  h.drag(input, index);
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) > saves; }, 5s));
  EXPECT_EQ(writesSince(kb, from), (Requests{{kGamepad, 0}, {kSaveAll, 0}}));
  auto stored = awaitValue(client::VeyraDevice(keyboardId(kb)).getGamepadCfg());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->map(static_cast<uint64_t>(input.code)), std::optional<uint8_t>(index));
  EXPECT_EQ((*h.page->logic().keys()[static_cast<size_t>(index)]->value())->name(), input.name());

  // A secondary click on the bound key unbinds it.
  const size_t unbind = sim.saves(kb);
  QTest::mouseClick(h.page->keyboard(), Qt::RightButton, {},
                    h.page->keyboard()->keyRect(index).center().toPoint());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) > unbind; }, 5s));
  stored = awaitValue(client::VeyraDevice(keyboardId(kb)).getGamepadCfg());
  EXPECT_EQ(stored->map(static_cast<uint64_t>(input.code)), std::optional<uint8_t>(255));
  EXPECT_EQ((*h.page->logic().keys()[static_cast<size_t>(index)]->value())->name(), "");
}

TEST_P(KeymapPages, ARefusedWriteShowsTheFailureAndSendsNoSaveAll) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  StoreGuard guard(kb, everyKey());
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  const int64_t index = validKey(h, 4);
  ASSERT_TRUE(sim.setFaults(kb, kKeyInfo, static_cast<int>(index), 1, 62));  // index cannot be written
  const size_t saves = sim.saves(kb);
  h.drag(keys::keyEntry(KeyCode::f9), index);
  ASSERT_TRUE(runUntil([&] { return !h.page->failureText().isEmpty(); }, 5s));
  EXPECT_EQ(h.page->failureText(), QStringLiteral("The keyboard did not take key record %1").arg(index));
  ASSERT_TRUE(runUntil([&] { return h.model->pendingWrites() == 0; }, 5s));
  EXPECT_EQ(sim.saves(kb), saves);
  // The page shows what the keyboard holds after the refusal, read again.
  auto stored = h.storedKey(index);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ((*h.page->logic().keys()[static_cast<size_t>(index)]->value())->name(),
            keys::buildKeyName(stored->keyData(0).get()).name);

  // The next change the keyboard takes clears the failure.
  h.drag(keys::keyEntry(KeyCode::f9), validKey(h, index));
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) > saves; }, 5s));
  EXPECT_TRUE(runUntil([&] { return h.page->failureText().isEmpty(); }, 5s));
}

// A gamepad binding the keyboard refuses: its text is shown, no save-all follows, the keyboard
// keeps its configuration and the key shows it (unbound), not the refused binding.
TEST_P(KeymapPages, ARefusedGamepadBindingShowsTheKeyboardsConfiguration) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  StoreGuard guard(kb, everyKey());
  auto cfg = awaitValue(client::VeyraDevice(keyboardId(kb)).getGamepadCfg());
  ASSERT_NE(cfg, nullptr);
  cfg->type(uint8_t{2});
  ASSERT_TRUE(sim.putRecord(kb, kGamepad, 0, cfg->intoVec()));
  const Bytes held = *sim.record(kb, kGamepad, 0);
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  h.switchLayer(255);
  const auto& input = *keys::keyTable(keys::KeyTable::XboxGamepad).at(2).key;
  const int64_t index = validKey(h, 9);
  ASSERT_TRUE(sim.setFaults(kb, kGamepad, -1, 1, 1));
  const size_t saves = sim.saves(kb);
  h.drag(input, index);
  ASSERT_TRUE(runUntil([&] { return !h.page->failureText().isEmpty(); }, 5s));
  ASSERT_TRUE(runUntil([&] { return h.model->pendingWrites() == 0; }, 5s));
  EXPECT_EQ(sim.saves(kb), saves) << "no save-all after the refused write";
  EXPECT_EQ(*sim.record(kb, kGamepad, 0), held);
  EXPECT_FALSE(h.page->logic().handler()->isKeyBoundToGamepad(index));
  EXPECT_EQ((*h.page->logic().keys()[static_cast<size_t>(index)]->value())->name(), "");
}

// Analog records the keyboard does not give: the page loads its keys and says what failed;
// the next load that reads everything clears it.
TEST_P(KeymapPages, AFailedReadIsShownUntilALoadReadsEverything) {
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  StoreGuard guard(kb, everyKey());
  struct Faults {
    size_t kb;
    ~Faults() { SimLibrary::get().clearFaults(kb); }
  } faults{kb};
  ASSERT_TRUE(sim.setFaults(kb, 0x1C, -1, 0, 1));
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  EXPECT_FALSE(h.page->failureText().isEmpty());
  sim.clearFaults(kb);
  h.model->profileChangedClearAllCache();
  model::AppContext::instance().activeProfile.set(0);
  ASSERT_TRUE(runUntil([&] { return h.loaded() && h.page->failureText().isEmpty(); }, 20s));
}

bool loadingOverlayShown(QWidget* page) {
  for (auto* entry : ui::OverlayHost::of(page)->entries()) {
    if (entry->inherits("quillon::ui::LoadingOverlay")) return true;
  }
  return false;
}

TEST_P(KeymapPages, ProfileChangesLoadOneAfterAnotherAndNoOverlayOutlivesThePage) {
  const size_t kb = keyboardOf(GetParam());
  StoreGuard guard(kb, everyKey());
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  auto& profile = model::AppContext::instance().activeProfile;
  const int started = h.page->logic().passes()->started;
  // Another profile: the model reads the keys again, so each pass waits for the keyboard.
  h.model->profileChangedClearAllCache();
  profile.set(0);
  profile.set(0);
  EXPECT_TRUE(h.page->logic().passes()->running());
  ASSERT_TRUE(runUntil([&] { return !h.page->logic().passes()->running(); }, 10s));
  const auto& passes = *h.page->logic().passes();
  EXPECT_GE(passes.started, started + 1);
  EXPECT_EQ(passes.started, passes.finished);
  processFor(50ms);
  EXPECT_FALSE(loadingOverlayShown(h.page));
  EXPECT_TRUE(h.loaded());

  // The page goes while a pass runs: its overlay goes with it and the pass ends quietly.
  h.model->profileChangedClearAllCache();
  profile.set(0);
  ASSERT_TRUE(h.page->logic().passes()->running());
  auto logic = h.page->logic().shared_from_this();
  delete h.page;
  h.page = nullptr;
  processFor(50ms);
  EXPECT_FALSE(loadingOverlayShown(h.top.get()));
  ASSERT_TRUE(runUntil([&] { return logic->passes()->started == logic->passes()->finished; }, 10s));
}

// A key that holds an advanced key (a toggle key in slot 2) is drawn in the highlighted blue
// on the 60% model; the TKL model draws it as every other key.
TEST_P(KeymapPages, AKeyWithAnAdvancedKeyIsDrawnBlueOnTheSixtyPercentModel) {
  const size_t kb = keyboardOf(GetParam());
  auto kept = everyKey();
  kept.emplace_back(0x1D, 2);
  StoreGuard guard(kb, kept);
  auto& sim = SimLibrary::get();
  constexpr int64_t kBound = 20, kPlain = 21;
  auto record = sim.record(kb, kKeyInfo, kBound);
  ASSERT_TRUE(record);
  Bytes binding(48, 0);
  binding[0] = 4;  // toggle key, its key the one the key had
  std::copy(record->begin() + 16, record->begin() + 24, binding.begin() + 4);
  sim.putRecord(kb, 0x1D, 2, binding);
  (*record)[16] = 31;  // the advanced-key mode, pointing at slot 2
  (*record)[20] = 2;
  sim.putRecord(kb, kKeyInfo, kBound, *record);
  Harness h(GetParam());
  ASSERT_TRUE(h.loaded());
  const auto fill = [&](int64_t index) {
    const QRectF r = h.page->keyboard()->keyRect(index);
    const QImage image = h.page->keyboard()->grab().toImage();
    const double dpr = image.devicePixelRatio();
    return image.pixelColor(QPointF((r.left() + 5) * dpr, r.center().y() * dpr).toPoint()).name();
  };
  ASSERT_EQ(h.page->logic().data()->inUse.size(), 1u);
  if (GetParam() == ui::FrameKind::sixty) {
    EXPECT_EQ(fill(kBound), QStringLiteral("#0080ff"));
    EXPECT_NE(fill(kPlain), QStringLiteral("#0080ff"));
  } else {
    EXPECT_EQ(fill(kBound), fill(kPlain));
  }
}

// The first valid key record whose assignment on `layer` is `key`, or -1.
int64_t recordHolding(const std::vector<std::shared_ptr<client::KeyInfo>>& records, int64_t layer,
                      const keys::KeyLayout* key) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i]->valid().value_or(0) == 0) continue;
    auto data = records[i]->keyData(static_cast<uint32_t>(layer));
    if (data && keys::devKeyData2KeyLayout(*data).get() == key) return static_cast<int64_t>(i);
  }
  return -1;
}

// Puts an advanced key of `kind` into slot `slot` of the keyboard, on `picked` (one key, two for a
// quick tap) on `layer`, as the advanced-key page makes one: the binding record and the keys
// pointing at it.
void putAdvancedKey(size_t kb, advanced_keys::Kind kind, int64_t slot, const std::vector<int64_t>& picked,
                    int64_t layer) {
  auto& sim = SimLibrary::get();
  const client::VeyraDevice device(keyboardId(kb));
  const auto records = awaitValue(device.getKeyInfos());
  const auto analog = awaitValue(device.getAnalogKeyInfos2());
  const auto slots = awaitValue(device.getAdvancedKeys());
  ASSERT_LT(static_cast<size_t>(slot), slots.size());
  const auto info = advanced_keys::makeNewBinding(kind, slots[static_cast<size_t>(slot)], slot, picked, layer,
                                                  records, analog);
  ASSERT_NE(info, nullptr);
  for (const int64_t k : advanced_keys::bindKeys(*info, records, [](const std::string&) {})) {
    ASSERT_TRUE(sim.putRecord(kb, kKeyInfo, static_cast<uint8_t>(k), records[static_cast<size_t>(k)]->bytes()->intoVec()));
  }
  ASSERT_TRUE(sim.putRecord(kb, 0x1D, static_cast<uint8_t>(slot), info->binding->bytes()->intoVec()));
}

// The advanced key's kind a drawn key is labelled with, empty for none.
std::string advancedLabelOf(const keys::KeyLayout& key) {
  return key.overlay ? key.overlay->label().value_or("") : "";
}

// A preset over a key that holds an advanced key on the preset's layer takes the advanced key
// off as a dropped key does, for every kind: the key's record gets the preset's key, a quick
// tap's other key gets its assignment back (written first), no key record points at the slot
// any more, and the key map and the advanced keys' own reading of the records agree: no
// advanced key, the slot free, no label on the keys. One save-all; the binding record itself is
// not written. Dvorak over V on the main layer; the Fn preset over a key with an Fn function
// on the Fn layer.
TEST_P(KeymapPages, APresetOverAnAdvancedKeyTakesItOffAndWritesThePresetsKey) {
  using advanced_keys::Kind;
  const size_t kb = keyboardOf(GetParam());
  auto& sim = SimLibrary::get();
  const client::VeyraDevice device(keyboardId(kb));
  const auto info = awaitValue(device.getDeviceInfo());
  ASSERT_NE(info, nullptr);
  const int64_t pid = device.pid(), code = info->modelCode().value_or(0);
  const auto factory = awaitValue(device.getKeyInfos());
  const int64_t v = recordHolding(factory, 0, &keys::keyEntry(KeyCode::v));
  const int64_t space = recordHolding(factory, 0, &keys::keyEntry(KeyCode::space));
  // The first key with an Fn function of its own.
  int64_t fnKey = -1;
  const auto fnMap = keys::KeyMapPresets::getPresetMap(pid, code, keys::KeyRemapPresets::funcion);
  for (const auto& [index, key] : *fnMap) {
    if (key == nullptr || key == &keys::keyEntry(KeyCode::empty) || index == space) continue;
    if (static_cast<size_t>(index) < factory.size() && factory[static_cast<size_t>(index)]->valid().value_or(0) != 0) {
      fnKey = index;
      break;
    }
  }
  ASSERT_GE(v, 0);
  ASSERT_GE(space, 0);
  ASSERT_GE(fnKey, 0);
  struct Layer {
    int64_t layer;
    keys::KeyRemapPresets preset;
    int64_t key;
  };
  constexpr int64_t kSlot = 2;  // beside the two free slots the page is given
  auto guarded = everyKey();
  guarded.emplace_back(0x1D, kSlot);
  StoreGuard slot(kb, guarded);
  for (const Layer l : {Layer{0, keys::KeyRemapPresets::dvorak, v}, Layer{1, keys::KeyRemapPresets::funcion, fnKey}}) {
    const keys::KeyLayout* presetKey = keys::KeyMapPresets::getPresetMap(pid, code, l.preset)->at(l.key);
    for (const Kind kind : {Kind::dynamicKeystroke, Kind::modTap, Kind::quickTap, Kind::toggleKey, Kind::ultraShot}) {
      SCOPED_TRACE(::testing::Message() << "layer " << l.layer << ", kind " << static_cast<int>(kind));
      StoreGuard each(kb, guarded);
      const bool quickTap = kind == Kind::quickTap;
      std::vector<int64_t> picked = {l.key};
      if (quickTap) picked.push_back(space);
      withFreeSlots(kb);
      ASSERT_TRUE(sim.putRecord(kb, 0x1D, kSlot, Bytes(48, 0)));
      putAdvancedKey(kb, kind, kSlot, picked, l.layer);
      Harness h(GetParam());
      ASSERT_TRUE(h.loaded());
      ASSERT_EQ(h.page->logic().data()->inUse.size(), 1u);
      if (l.layer != h.page->logic().layer()) h.switchLayer(l.layer);
      ASSERT_FALSE(advancedLabelOf(**h.page->logic().keys()[static_cast<size_t>(l.key)]->value()).empty())
          << "the key map labels the key";

      // The keys the preset changes (a quick tap's other key among them, or not).
      std::set<int64_t> changes;
      for (const auto& c : keys::presetChanges(*keys::KeyMapPresets::getPresetMap(pid, code, l.preset), l.layer,
                                               awaitValue(device.getKeyInfos()))) {
        changes.insert(c.index);
      }
      ASSERT_TRUE(changes.contains(l.key));
      const size_t from = sim.requestCount(kb);
      const size_t saves = sim.saves(kb);
      auto* presets = h.page->presets();
      const QPoint at = presets->buttonRect(l.preset).center();
      QTest::mouseMove(presets, at);
      QTest::mouseClick(presets, Qt::LeftButton, {}, at);
      ASSERT_TRUE(runUntil([&] { return sim.saves(kb) > saves; }, 10s)) << "the preset is saved";
      processFor(100ms);

      const auto writes = writesSince(kb, from);
      const auto written = [&](int64_t k) {
        return std::find(writes.begin(), writes.end(), std::pair<int, int>{kKeyInfo, static_cast<int>(k)});
      };
      for (const int64_t k : picked) {
        EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<int, int>{kKeyInfo, static_cast<int>(k)}), 1)
            << "key " << k << " is written once";
      }
      // The quick tap's other key gets its assignment back before the key is written, unless the
      // preset writes a key of its own there later.
      if (quickTap && !changes.contains(space)) EXPECT_LT(written(space), written(l.key));
      for (const auto& w : writes) EXPECT_NE(w.first, 0x1D) << "no binding record is written";
      ASSERT_FALSE(writes.empty());
      EXPECT_EQ(writes.back(), (std::pair<int, int>{kSaveAll, 0}));
      EXPECT_EQ(sim.saves(kb), saves + 1);

      // The keyboard: the preset's key on the key, no key on the slot.
      const auto stored = awaitValue(device.getKeyInfos());
      ASSERT_GT(stored.size(), static_cast<size_t>(l.key));
      EXPECT_EQ(keys::devKeyData2KeyLayout(*stored[static_cast<size_t>(l.key)]->keyData(static_cast<uint32_t>(l.layer))).get(),
                presetKey);
      advanced_keys::FreeBindings free;
      const auto slots = awaitValue(device.getAdvancedKeys());
      for (size_t i = 0; i < slots.size(); ++i) free.put(static_cast<int64_t>(i), slots[i]);
      EXPECT_TRUE(advanced_keys::getAllBindings(stored, free, awaitValue(device.getAnalogKeyInfos2()),
                                                    [](const std::string&) {}).empty())
          << "the advanced keys find no binding";
      EXPECT_TRUE(free.contains(kSlot)) << "the slot is free";
      // The key map: no advanced key, the slot free, the preset's key drawn without a label.
      EXPECT_TRUE(h.page->logic().data()->inUse.empty());
      EXPECT_EQ(h.page->logic().data()->freeSlots.count(kSlot), 1u);
      for (const int64_t k : picked) {
        EXPECT_EQ(advancedLabelOf(**h.page->logic().keys()[static_cast<size_t>(k)]->value()), "") << "key " << k;
      }
      EXPECT_EQ((*h.page->logic().keys()[static_cast<size_t>(l.key)]->value())->name(), presetKey->name());
    }
  }
}

// A TKL whose key records have a gap (an invalid record before its last key): a palette key
// dropped on a key after the gap, and a gamepad input bound to it, reach the keyboard at the
// key's own place in its records; the record before it stays as it was.
TEST(KeymapPagesTkl, AKeyAfterAGapInTheRecordsIsWrittenAtItsOwnIndex) {
  constexpr uint8_t kGap = 10;  // F10
  constexpr uint8_t kKey = 20;  // 4, on the number row
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, everyKey());
  InvalidKeys gap(kTklKeyboard, {kGap});
  auto cfg = awaitValue(client::VeyraDevice(tklId()).getGamepadCfg());
  ASSERT_NE(cfg, nullptr);
  cfg->type(uint8_t{2});
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, kGamepad, 0, cfg->intoVec()));
  const auto before = sim.record(kTklKeyboard, kKeyInfo, kKey - 1);
  Harness h(ui::FrameKind::tkl);
  ASSERT_TRUE(h.loaded());
  const auto place = placeOfRecord(*h.page->keyboard(), kTklKeyboard, kKey);
  ASSERT_TRUE(place);
  const QPoint target = h.page->keyboard()->mapTo(h.top.get(), *place);
  // The palette key dragged there as a user drags it.
  const auto dragTo = [&](const keys::KeyLayout& paletteKey) {
    auto* palette = h.page->palette();
    const QRect r = palette->keyRect(&paletteKey);
    ASSERT_FALSE(r.isEmpty()) << paletteKey.name();
    h.page->paletteArea()->ensureVisible(r.center().x(), r.center().y(), 10, 40);
    QApplication::processEvents();
    const QPoint start = r.center();
    pressAt(palette, start);
    moveTo(palette, start + QPoint(8, 8));
    moveTo(palette, palette->mapFrom(h.top.get(), target));
    releaseAt(palette, palette->mapFrom(h.top.get(), target));
  };

  size_t from = sim.requestCount(kTklKeyboard);
  size_t saves = sim.saves(kTklKeyboard);
  dragTo(keys::keyEntry(KeyCode::b));
  ASSERT_TRUE(runUntil([&] { return sim.saves(kTklKeyboard) > saves; }, 5s));
  EXPECT_EQ(writesSince(kTklKeyboard, from), (Requests{{kKeyInfo, kKey}, {kSaveAll, 0}}));
  auto stored = h.storedKey(kKey);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(keys::devKeyData2KeyLayout(*stored->keyData(0)).get(), &keys::keyEntry(KeyCode::b));
  EXPECT_EQ(sim.record(kTklKeyboard, kKeyInfo, kKey - 1), before) << "the key before it";

  h.switchLayer(255);
  const auto& input = *keys::keyTable(keys::KeyTable::XboxGamepad).at(2).key;
  from = sim.requestCount(kTklKeyboard);
  saves = sim.saves(kTklKeyboard);
  dragTo(input);
  ASSERT_TRUE(runUntil([&] { return sim.saves(kTklKeyboard) > saves; }, 5s));
  EXPECT_EQ(writesSince(kTklKeyboard, from), (Requests{{kGamepad, 0}, {kSaveAll, 0}}));
  auto pad = awaitValue(client::VeyraDevice(tklId()).getGamepadCfg());
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->map(static_cast<uint64_t>(input.code)), std::optional<uint8_t>(kKey));
}

INSTANTIATE_TEST_SUITE_P(Frames, KeymapPages, ::testing::Values(ui::FrameKind::sixty, ui::FrameKind::tkl),
                         [](const auto& param) {
                           return std::string(param.param == ui::FrameKind::tkl ? "Tkl" : "Sixty");
                         });

}  // namespace
}  // namespace quillon::testing
