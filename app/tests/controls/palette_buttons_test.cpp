// The painted buttons' press and release rules, the layer buttons' column and the key
// palette's layout without a window; then what a press on a palette cap forwards, on the
// offscreen platform.
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "logic/keys/key_captions.h"
#include "ui/controls/key_palette.h"
#include "ui/controls/layer_buttons.h"
#include "ui/controls/painted_button.h"
#include "ui/drag/drag_controller.h"

using namespace quillon;
using namespace quillon::ui::controls;

namespace {

// A layer is chosen as soon as a button goes down, whichever mouse button it is. With
// checkedClicks off, a press on the current layer's button is not even taken and goes on to the
// parent.
ButtonRules keyMapLayers() {
  ButtonRules r;
  r.trigger = ButtonTrigger::press;
  r.checkedClicks = false;
  r.leftOnly = false;
  return r;
}

// The trigger stays at its default, the release. takesEveryPress separates taking from clicking: a
// disabled or checked button still keeps the press from its parent, yet chooses nothing.
ButtonRules advancedLayers() {
  ButtonRules r;
  r.checkedClicks = false;
  r.takesEveryPress = true;
  return r;
}

TEST(ButtonRules, WhatAPressAndAReleaseDoInEachState) {
  // The third flag is checked, the fourth disabled; a default ButtonState has neither.
  const ButtonState plain{}, checked{false, false, true, false}, disabled{false, false, false, true};
  struct Case {
    const char* name;
    ButtonRules rules;
    ButtonState state;
    bool left;
    // takes is whether the button keeps the press instead of leaving it to its parent; the other
    // three say at which moment, if at all, the click comes.
    bool takes, pressClicks, releaseInsideClicks, releaseOutsideClicks;
  };
  // releaseClicks is given no mouse button, so the second row expects a click on release although
  // its press was not taken. The caller has to ask about a release only after a press that the
  // button took.
  const Case cases[] = {
      {"a text button clicks on a left release over it", ButtonRules{}, plain, true, true, false, true, false},
      {"a text button leaves the right button to its parent", ButtonRules{}, plain, false, false, false, true, false},
      {"a disabled text button passes the press on", ButtonRules{}, disabled, true, false, false, false, false},
      {"a checked text button still clicks", ButtonRules{}, checked, true, true, false, true, false},
      {"a key-map layer chooses on the press", keyMapLayers(), plain, true, true, true, false, false},
      {"a key-map layer takes any button", keyMapLayers(), plain, false, true, true, false, false},
      {"the current key-map layer passes the press on", keyMapLayers(), checked, true, false, false, false, false},
      {"an advanced-key layer chooses on the release", advancedLayers(), plain, true, true, false, true, false},
      {"a disabled advanced-key layer swallows the press", advancedLayers(), disabled, true, true, false, false, false},
      {"the current advanced-key layer swallows it too", advancedLayers(), checked, false, true, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.rules.takesPress(c.state, c.left), c.takes) << c.name;
    EXPECT_EQ(c.rules.pressClicks(c.state, c.left), c.pressClicks) << c.name;
    EXPECT_EQ(c.rules.releaseClicks(c.state, true), c.releaseInsideClicks) << c.name;
    EXPECT_EQ(c.rules.releaseClicks(c.state, false), c.releaseOutsideClicks) << c.name;
  }
}

TEST(LayerColumn, ButtonsStackAndTheCurrentLayerIsCheckedAndNotChosenAgain) {
  LayerColumn col;
  col.layers = {kMainLayer, kFnLayer, kGamepadLayer};
  col.current = kFnLayer;
  col.button = QSize(240, 56);
  col.rules = keyMapLayers();
  // 4 above the first button, three buttons of 56 and two gaps of 8 make 188. One button to the
  // next is 56 + 8 = 64, which puts the third at 4 + 128 = 132.
  EXPECT_EQ(col.size(), QSize(240, 4 + 3 * 56 + 2 * 8));
  EXPECT_EQ(col.rect(kGamepadLayer), QRect(0, 4 + 2 * 64, 240, 56));
  EXPECT_TRUE(col.rect(7).isEmpty()) << "a layer not listed has no button";
  // The first button covers y 4 to 59 and the second starts at 68, so 62 hits neither.
  EXPECT_EQ(col.layerAt(QPoint(10, 62)), std::nullopt) << "the gap between two buttons";
  // The second argument is the hovered layer. Hover and check are independent: the current layer
  // stays checked while the pointer is over another one.
  EXPECT_TRUE(col.stateOf(kFnLayer, kMainLayer, std::nullopt).checked);
  EXPECT_TRUE(col.stateOf(kMainLayer, kMainLayer, std::nullopt).hovered);
  EXPECT_FALSE(col.stateOf(kMainLayer, kMainLayer, std::nullopt).checked);

  const QPoint main = col.rect(kMainLayer).center(), fn = col.rect(kFnLayer).center();
  EXPECT_FALSE(col.takesPress(fn, true)) << "the current layer's button";
  EXPECT_EQ(col.pressChooses(fn, true), std::nullopt);
  EXPECT_TRUE(col.takesPress(main, false));
  EXPECT_EQ(col.pressChooses(main, false), kMainLayer);
  EXPECT_EQ(col.releaseChooses(kMainLayer, main), std::nullopt) << "chosen on the press already";

  // Only the rules change, not the geometry, so the points main and fn still lie on their buttons.
  col.rules = advancedLayers();
  EXPECT_TRUE(col.takesPress(QPoint(10, 62), true)) << "every press, the gap's too";
  EXPECT_EQ(col.pressChooses(main, true), std::nullopt);
  // The first argument is the layer that was pressed, the second the point of release. Both must
  // name the same button for a layer to be chosen.
  EXPECT_EQ(col.releaseChooses(kMainLayer, main), kMainLayer);
  EXPECT_EQ(col.releaseChooses(kGamepadLayer, main), std::nullopt) << "released over another button";
  EXPECT_EQ(col.releaseChooses(kMainLayer, QPoint(300, 10)), std::nullopt) << "released outside";
  EXPECT_EQ(col.releaseChooses(kFnLayer, fn), std::nullopt) << "the current layer";
  col.choosable = false;
  EXPECT_TRUE(col.stateOf(kMainLayer, std::nullopt, std::nullopt).disabled);
  EXPECT_EQ(col.releaseChooses(kMainLayer, main), std::nullopt) << "nothing while not choosable";
}

// The min keeps resize from padding a short list with null keys; a caller that needs exactly n
// must check the size itself.
std::vector<keys::KeyRef> basicKeys(size_t n) {
  auto all = keys::paletteKeys(keys::KeyGroup::basic, false);
  all.resize(std::min(n, all.size()));
  return all;
}

TEST(PaletteLayout, CapsFlowInRowsUnderTheirHeadersAndFoldAway) {
  auto basic = basicKeys(7);
  ASSERT_EQ(basic.size(), 7u);
  // The second section borrows keys 5 and 6 of the same list, so they are copied out before the
  // resize below drops them.
  const std::vector<keys::KeyRef> system(basic.begin() + 5, basic.end());
  basic.resize(5);
  const keys::KeyLayout* wide = basic[1].get();
  // 40 by 40, the second key 100 wide.
  PaletteLayout layout(PaletteMetrics{}, [wide](const keys::KeyLayout& k) {
    return &k == wide ? QSize(100, 40) : QSize(40, 40);
  }, PaletteUse::drag);
  layout.setWidth(220);
  layout.setSections({{keys::KeyGroup::basic, basic}, {keys::KeyGroup::system, {nullptr, system[0]}}});

  // Rows from x 24 while a cap ends at 220 - 16 or before: 24+40, 68+100, then a new row.
  ASSERT_EQ(layout.caps().size(), 6u) << "a null key gets no cap";
  // The header ends at 8 + 30 = 38 and the caps start 4 lower, at 42. The next cap stands 4 to the
  // right of the last: 24 + 40 + 4 = 68.
  EXPECT_EQ(layout.keyRect(basic[0].get()), QRect(24, 42, 40, 40));
  EXPECT_EQ(layout.keyRect(basic[1].get()), QRect(68, 42, 100, 40));
  // The new row is 5 below the first: 42 + 40 + 5 = 87. The remaining three caps fit in it, so the
  // lowest bottom is 87 + 40 - 1 = 126, as QRect::bottom() is the last row inside the rectangle.
  EXPECT_EQ(layout.keyRect(basic[2].get()), QRect(24, 87, 40, 40)) << "172 + 40 is past 204";
  ASSERT_EQ(layout.headers().size(), 2u);
  EXPECT_EQ(layout.headers()[0].rect, QRect(0, 8, 220, 30));
  EXPECT_EQ(layout.headers()[0].panel, QRect(0, 4, 220, 126 - 8 + 14)) << "to 10 below the lowest cap";
  EXPECT_EQ(layout.headers()[1].rect.top(), 126 + 1 + 12);
  // The second header is at 139, its cap at 139 + 30 + 4 = 173 with bottom 212, which gives a
  // height of 233.
  EXPECT_EQ(layout.size().height(), layout.keyRect(system[0].get()).bottom() + 1 + 12 + 8);

  // A press on a cap forwards its key to the drag; a release on a header folds the section.
  EXPECT_EQ(layout.dragKeyAt(QPoint(80, 50)), basic[1]);
  EXPECT_EQ(layout.clickKeyAt(QPoint(80, 50)), nullptr) << "a dragged palette reports no click";
  EXPECT_EQ(layout.dragKeyAt(QPoint(66, 50)), nullptr) << "between two caps";
  // releaseFolds only reports the section whose header was hit. The caller folds it with toggle,
  // which is why the section is still open until the call below.
  EXPECT_EQ(layout.releaseFolds(QPoint(5, 10)), keys::KeyGroup::basic);
  EXPECT_EQ(layout.releaseFolds(QPoint(80, 50)), std::nullopt);
  layout.toggle(keys::KeyGroup::basic);
  EXPECT_TRUE(layout.folded(keys::KeyGroup::basic));
  EXPECT_TRUE(layout.keyRect(basic[0].get()).isEmpty()) << "folded away";
  // Without caps the panel is measured from the header's own bottom, 37: 37 - 8 + 14 = 43.
  EXPECT_EQ(layout.headers()[0].panel.height(), 30 - 1 + 14);
  EXPECT_EQ(layout.headers()[1].rect.top(), 8 + 34) << "the next header moves up";
  EXPECT_EQ(layout.keys().size(), 6u) << "a folded section's keys stay listed";
  layout.toggle(keys::KeyGroup::basic);
  EXPECT_EQ(layout.keyRect(basic[0].get()), QRect(24, 42, 40, 40));
}

TEST(PaletteLayout, OneSectionWithoutAHeaderFillsWholeRows) {
  const auto keys = basicKeys(7);
  // The two 4s are the gaps between caps and between rows; all else is 0. With no size function
  // each cap here is 40 by 40.
  PaletteLayout layout(PaletteMetrics{0, 0, 0, 4, 4, 0, 0, 0, 0}, nullptr, PaletteUse::click);
  layout.setWidth(3 * 44);
  layout.setSections({{std::nullopt, keys}});
  EXPECT_TRUE(layout.headers().empty());
  // The third cap ends at 88 + 40 = 128, within 132; a fourth would end at 172 and wraps.
  EXPECT_EQ(layout.keyRect(keys[2].get()), QRect(88, 0, 40, 40));
  EXPECT_EQ(layout.keyRect(keys[3].get()), QRect(0, 44, 40, 40));
  // Seven caps at three a row need three rows, and no gap follows the last one. The width is the
  // one set, not the 128 the caps use.
  EXPECT_EQ(layout.size(), QSize(132, 3 * 44 - 4));
  EXPECT_EQ(layout.clickKeyAt(QPoint(90, 2)), keys[2]);
  EXPECT_EQ(layout.dragKeyAt(QPoint(90, 2)), nullptr);
  EXPECT_EQ(layout.findKey(keys[4]->name()), keys[4]);
}

// A palette of four caps in a shown window.
struct Shown {
  // The callbacks capture this, so a Shown must stay where it was built and not be copied or
  // moved.
  explicit Shown(PaletteUse use) {
    KeyPalette::Options o;
    o.metrics = PaletteMetrics{0, 0, 0, 4, 4, 0, 0, 0, 0};
    o.use = use;
    // Records which key the drag asked a payload for, and hands over its name as text that a test
    // can compare at the drop.
    o.payload = [this](const keys::KeyRef& k) -> std::optional<QVariant> {
      dragged = k;
      return QVariant(QString::fromStdString(k->name()));
    };
    // top is the Qt parent and deletes the palette, so nothing here does.
    palette = new KeyPalette(std::move(o), &top);
    palette->setContentWidth(200);
    palette->setSections({{std::nullopt, basicKeys(4)}});
    palette->onKey = [this](const keys::KeyRef& k) { clicked = k; };
    top.resize(400, 200);
    top.show();
  }
  QWidget top;
  KeyPalette* palette;
  keys::KeyRef dragged, clicked;
};

TEST(KeyPaletteControl, APressOnACapClicksOrStartsTheDragOfItsKey) {
  {
    Shown s(PaletteUse::click);
    ASSERT_EQ(s.palette->keyCount(), 4u);
    QWidget* cap = s.palette->keyCap(2);
    // The cap widget must sit exactly where the layout puts its key, or the painted cap and the
    // hit test would disagree.
    EXPECT_EQ(cap->geometry(), s.palette->keyRect(s.palette->key(2).get()));
    QTest::mouseClick(cap, Qt::LeftButton);
    EXPECT_EQ(s.clicked, s.palette->key(2));
  }
  {
    Shown s(PaletteUse::drag);
    QWidget* cap = s.palette->keyCap(1);
    auto* drag = ui::DragController::of(s.palette);
    // The cap leaves the press to the palette, whose drag carries the cap's key.
    QTest::mousePress(cap, Qt::LeftButton, {}, QPoint(20, 20));
    // These points are in the palette's coordinates, while the press above was in the cap's. A
    // move event carries NoButton as its button and the held left button in its buttons.
    for (QPoint p : {QPoint(30, 30), QPoint(60, 80)}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(s.palette->mapToGlobal(p)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(s.palette, &move);
    }
    EXPECT_TRUE(drag->dragging());
    EXPECT_EQ(s.dragged, s.palette->key(1));
    EXPECT_EQ(drag->payload().toString(), QString::fromStdString(s.palette->key(1)->name()));
    // The drag is ended before the release, which must not then count as a click on the cap.
    drag->cancel();
    QTest::mouseRelease(s.palette, Qt::LeftButton, {}, QPoint(60, 80));
    EXPECT_EQ(s.clicked, nullptr) << "a dragged cap reports no click";
  }
}

// The palette's content changes between the press on a cap and the move that starts the drag
// (a section that arrives late, a key added before the others): the drag carries the key that
// was pressed, and the drop over a target delivers it, not the key now under the press.
TEST(KeyPaletteControl, AContentChangeUnderAPressedCapStillDragsThePressedKey) {
  Shown s(PaletteUse::drag);
  auto* target = new QWidget(&s.top);
  target->setGeometry(250, 50, 100, 100);
  // A child added after its parent is shown stays hidden until it is shown itself.
  target->show();
  QVariant dropped;
  auto* drag = ui::DragController::of(s.palette);
  drag->addTarget(target, ui::DropTarget{{}, {}, {}, [&](const QVariant& payload, QPoint) { dropped = payload; }});
  const auto before = basicKeys(5);
  const keys::KeyRef pressedKey = s.palette->key(1);
  ASSERT_EQ(pressedKey, before[1]);
  // Taken before the content changes, because afterwards keyRect would give the key's new place.
  // It is the same spot as the press below, in the palette's coordinates.
  const QPoint start = s.palette->keyRect(pressedKey.get()).center();
  QTest::mousePress(s.palette->keyCap(1), Qt::LeftButton, {}, s.palette->keyCap(1)->rect().center());
  // A key added before the others: the caps move one place on, another key is under the press.
  s.palette->setSections({{std::nullopt, {before[4], before[0], before[1], before[2], before[3]}}});
  // Key 1 was at x 44 to 83; now before[0] is there and the pressed key has moved to 88. Without
  // this check the test could pass with no change under the pointer.
  ASSERT_NE(s.palette->keyAt(start), pressedKey);
  // The target's geometry is relative to top, but the events go to the palette, so the point is
  // mapped.
  const QPoint end = s.palette->mapFrom(&s.top, target->geometry().center());
  for (QPoint p : {start + QPoint(8, 8), end}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(s.palette->mapToGlobal(p)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.palette, &move);
  }
  ASSERT_TRUE(drag->dragging());
  // An assertion, because the next line dereferences the key.
  ASSERT_NE(s.dragged, nullptr);
  EXPECT_EQ(s.dragged->name(), pressedKey->name());
  // The release is sent to the palette, where the press began, though its point is over the
  // target. It ends the drag and runs the drop callback; until then dropped is an invalid
  // QVariant, which reads as empty text.
  QTest::mouseRelease(s.palette, Qt::LeftButton, {}, end);
  EXPECT_FALSE(drag->dragging());
  EXPECT_EQ(dropped.toString(), QString::fromStdString(pressedKey->name()));
}

}  // namespace
