/*
 * Checks the keyboard's rules as plain functions and one Selection class, without a widget. Most
 * tests walk a table of inputs and expected results, and hand-made keys from one helper stand in
 * for a loaded layout. Selection carries state from tap to tap, so its steps depend on their
 * order; the geometry, caption and style checks depend on their arguments alone. The Ctrl state
 * lives outside the test objects and has to be reset before use.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <stdexcept>

#include "keys/records.h"
#include "logic/keymap/keyboard_rules.h"

namespace quillon::testing {
namespace {

using keymap::CaptionPlace;
using keymap::KeyPtr;
using keymap::Selection;

// The position is the key's centre, not its corner: with the default size, a key at 1000 spans
// 47.5 to 1952.5 on that axis.
KeyPtr key(int64_t code, int64_t mode = 0, bool valid = true, double x = 0, double y = 0) {
  auto k = std::make_shared<keys::KeyLayout>();
  k->code = code;
  k->mode = mode;
  k->valid = valid;
  k->position = {x, y};
  k->size = {1905, 1905};
  return k;
}

std::vector<int64_t> codes(const Selection& s) {
  std::vector<int64_t> out;
  for (const auto& k : s.keys()) out.push_back(k->code);
  return out;
}

TEST(KeyboardRules, SelectionStepFollowsItsLimits) {
  struct Step {
    int key;           // index into the case's keys
    bool reported;     // onKeySelected is called
    std::vector<int64_t> after;
  };
  // Limits map a mode to its minimum and maximum. In the case where the oldest goes, keys 0 and 1
  // fill mode 0 (maximum 2), so tapping key 3 drops key 0, while key 2 stays because it counts
  // against mode 1. With minimum 1, tapping the lone key 0 keeps it; once key 1 has joined, the
  // same tap removes it.
  const struct Case {
    const char* name;
    Selection::Limits limits;
    bool allowOverride;
    std::vector<Step> steps;
  } cases[] = {
      {"one at a time replaces", {{0, {0, 1}}}, true, {{0, true, {0}}, {1, true, {1}}, {1, true, {}}}},
      {"full without override stops silently", {{0, {0, 1}}}, false, {{0, true, {0}}, {1, false, {0}}}},
      {"maximum 0 adds and takes away", {{0, {0, 0}}}, true, {{0, true, {}}, {1, true, {}}}},
      {"minimum 1 keeps the last key", {{0, {1, 2}}}, true, {{0, true, {0}}, {0, true, {0}}, {1, true, {0, 1}},
                                                           {0, true, {1}}}},
      {"oldest of the same mode goes", {{0, {0, 2}}, {1, {0, 2}}}, true,
       {{0, true, {0}}, {2, true, {0, 2}}, {1, true, {0, 2, 1}}, {3, true, {2, 1, 3}}}},
      {"a mode without limits adds without end and keeps", {}, true,
       {{0, true, {0}}, {1, true, {0, 1}}, {0, true, {0, 1}}}},
      {"an invalid key never changes the selection", {{0, {0, 1}}}, true, {{4, false, {}}}},
  };
  for (const auto& c : cases) {
    // Keys 0, 1, 3 of mode 0; key 2 of mode 1; key 4 invalid.
    const std::vector<KeyPtr> ks = {key(0), key(1), key(2, 1), key(3), key(4, 0, false)};
    // Each case starts with fresh keys and an empty selection, and its steps then build on one
    // another.
    Selection s(c.limits, c.allowOverride);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const auto& step = c.steps[i];
      // A true result means the tap was reported, not that the selection changed: with maximum 0
      // the tap returns true and the selection stays empty.
      EXPECT_EQ(s.tap(ks[static_cast<size_t>(step.key)]), step.reported) << c.name << " step " << i;
      EXPECT_EQ(codes(s), step.after) << c.name << " step " << i;
    }
  }
}

TEST(KeyboardRules, InvalidLimitsAreRefusedWithTheirValues) {
  // The first pair has its minimum above its maximum, the second a negative minimum. They are
  // placed on mode 1, behind a valid entry for mode 0, so checking only the first entry would not
  // be enough.
  for (auto [minimum, maximum] : {std::pair{2, 1}, std::pair{-1, 3}}) {
    try {
      Selection s({{0, {0, 1}}, {1, {minimum, maximum}}});
      ADD_FAILURE() << "accepted " << minimum << " " << maximum;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()),
                "Invalid selection limit " + std::to_string(minimum) + " " + std::to_string(maximum));
    }
  }
  // A minimum equal to the maximum is accepted, even when both are 0.
  EXPECT_NO_THROW(Selection({{0, {0, 0}}, {1, {3, 3}}}));
}

TEST(KeyboardRules, KeyboardRectangle) {
  // Without keys the result is a fixed 200 by 200 square around the origin, so callers never get
  // an empty rectangle for an empty board.
  EXPECT_EQ(keymap::keyboardRect(std::vector<KeyPtr>{}), QRectF(QPointF(-100, -100), QPointF(100, 100)));
  // Entries that hold no key are left out.
  keys::DrawnKeys empty{std::make_shared<keys::KeyState>(), std::make_shared<keys::KeyState>(nullptr)};
  EXPECT_EQ(keymap::keyboardRect(empty), QRectF(QPointF(-100, -100), QPointF(100, 100)));
  // Two keys: from the first key's box to the second's, grown by 100.
  auto a = key(0, 0, true, 1000, 1000);
  auto b = key(1, 0, true, 5000, 3000);
  b->size = {2000, 1000};
  // Key a starts at 1000 - 952.5 = 47.5, which less the margin gives -52.5. Key b ends at 5000 +
  // 1000 = 6000 and 3000 + 500 = 3500, giving 6100 and 3600.
  EXPECT_EQ(keymap::keyboardRect(std::vector<KeyPtr>{a, b}),
            QRectF(QPointF(1000 - 952.5 - 100, 1000 - 952.5 - 100), QPointF(6000 + 100, 3500 + 100)));
  // A key lies at its corner minus the rectangle's corner, times the scale.
  const QRectF board = keymap::keyboardRect(std::vector<KeyPtr>{a, b});
  // Key b's corner is its centre less half its size, (4000, 2500), so the left edge is (4000 +
  // 52.5) * 0.5 = 2026.25.
  const QRectF box = keymap::keyBox(*b, board, 0.5);
  EXPECT_DOUBLE_EQ(box.left(), (4000 - board.left()) * 0.5);
  EXPECT_DOUBLE_EQ(box.top(), (2500 - board.top()) * 0.5);
  EXPECT_DOUBLE_EQ(box.width(), 1000);
}

// Class 0 ignores the fillet and takes 0.179 of the key's 1000 units, at scale 2 a radius of 358
// on every corner. The other classes listed give the scaled fillet, 300 * 2 = 600, to two corners
// and leave the other two square; a fillet of 0 leaves all four square.
TEST(KeyboardRules, CornerRadiiByClass) {
  const struct {
    int64_t klass;
    double fillet;
    keymap::CornerRadii expected;
  } cases[] = {
      {0, 300, {0.179 * 1000 * 2, 0.179 * 1000 * 2, 0.179 * 1000 * 2, 0.179 * 1000 * 2}},
      {1, 300, {600, 0, 0, 600}},
      {2, 300, {0, 600, 600, 0}},
      {7, 300, {0, 600, 600, 0}},
      {1, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto k = key(0);
    k->size = {2000, 1000};
    k->keyClass = c.klass;
    k->filletAngle = c.fillet;
    const auto r = keymap::cornerRadii(*k, 2.0);
    EXPECT_DOUBLE_EQ(r.topLeft, c.expected.topLeft) << c.klass;
    EXPECT_DOUBLE_EQ(r.topRight, c.expected.topRight) << c.klass;
    EXPECT_DOUBLE_EQ(r.bottomRight, c.expected.bottomRight) << c.klass;
    EXPECT_DOUBLE_EQ(r.bottomLeft, c.expected.bottomLeft) << c.klass;
  }
}

// A corner text's inset: 4 pixels where the corner is square or gently rounded, more where the
// rounding or the border would reach the text's box; the box's corner point then lies two and
// a half pixels inside the arc shrunk by the border.
TEST(KeyboardRules, CornerTextsStayClearOfTheRoundingAndTheBorder) {
  const struct {
    double radius, border, inset;
  } cases[] = {
      {0, 1, 4},          // square: 4 pixels
      {7.2, 0, 4},        // the arc is not reached at 4
      {7.2, 1, 4.584},    // a 40-pixel key with a 1-pixel border
      {7.2, 3, 5.998},    // ... with a 3-pixel border (hovered or selected)
      {12, 3, 7.404},     // a taller rounding
      {2, 3, 5.5},        // a border wider than the rounding: border and two and a half
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.radius << " / " << c.border);
    // Where the arc decides, the inset is r - (r - border - 2.5) / sqrt(2). For radius 7.2 and
    // border 1 that is 7.2 - 3.7 / 1.4142 = 4.584; with border 0 it would be 3.877, so the minimum
    // of 4 applies.
    const double d = keymap::cornerTextInset(c.radius, c.border);
    EXPECT_NEAR(d, c.inset, 0.001);
    // Only a point nearer the corner than the arc's centre can be cut by the arc. The square
    // corner and the radius of 2 have larger insets and skip this check.
    if (d < c.radius) {
      // The point (d, d) from the corner against the arc's centre (r, r).
      EXPECT_LE(std::sqrt(2.0) * (c.radius - d), c.radius - c.border - 2.5 + 1e-9);
    }
  }
}

TEST(KeyboardRules, CaptionLinesGoToTheirPlaces) {
  using L = keymap::CaptionLine;
  // The number of lines picks the arrangement: one is centred, two share a row, and three or more
  // fill the corners in a fixed order. A fifth line is dropped.
  const struct {
    std::string caption;
    std::vector<L> expected;
  } cases[] = {
      {"", {}},
      {"Esc", {{"Esc", CaptionPlace::centre}}},
      {"1\n!", {{"1", CaptionPlace::rowFirst}, {"!", CaptionPlace::rowSecond}}},
      {"a\nb\nc", {{"a", CaptionPlace::topLeft}, {"b", CaptionPlace::bottomLeft}, {"c", CaptionPlace::topRight}}},
      {"a\nb\nc\nd",
       {{"a", CaptionPlace::topLeft}, {"b", CaptionPlace::bottomLeft}, {"c", CaptionPlace::topRight},
        {"d", CaptionPlace::bottomRight}}},
      {"a\nb\nc\nd\ne",
       {{"a", CaptionPlace::topLeft}, {"b", CaptionPlace::bottomLeft}, {"c", CaptionPlace::topRight},
        {"d", CaptionPlace::bottomRight}}},
  };
  for (const auto& c : cases) EXPECT_EQ(keymap::captionLines(c.caption), c.expected) << c.caption;
}

TEST(KeyboardRules, StylePrecedence) {
  keys::KeyboardKeyStyle view;
  view.keyColor = keys::Argb(0xFF111111);
  keys::KeyboardKeyStyle own;
  own.keyColor = keys::Argb(0xFF222222);
  auto k = key(0);
  // Comparing addresses shows that the view's own style object is returned, not a copy, so the
  // result is valid only as long as that object.
  EXPECT_EQ(&keymap::effectiveStyle(*k, &view), &view);
  EXPECT_EQ(keymap::effectiveStyle(*k, nullptr), keys::KeyboardKeyStyle::fromTheme());
  k->style = std::make_shared<keys::KeyboardKeyStyle>(own);
  EXPECT_EQ(keymap::effectiveStyle(*k, &view).keyColor, own.keyColor);

  const keys::KeyboardKeyStyle s;
  // The rows set several flags at once to prove the order: invalid beats selected, and selected
  // beats hovered.
  const struct {
    bool valid, selected, hovered;
    keymap::KeyColours expected;
  } cases[] = {
      {false, true, true, {s.disabledKeyColor, s.disabledTextColor, s.disabledBorder, 500}},
      {true, true, true, {s.selectedColor, s.selectedTextColor, s.selectedBorder, 700}},
      {true, false, true, {s.hoverColor, s.hoverTextColor, s.hoverBorder, 500}},
      {true, false, false, {s.keyColor, s.textColor, s.border, 500}},
  };
  for (const auto& c : cases) {
    auto q = key(0, 0, c.valid);
    q->hovered = c.hovered;
    EXPECT_EQ(keymap::keyColours(s, keymap::drawState(*q, c.selected)), c.expected)
        << c.valid << c.selected << c.hovered;
  }
}

TEST(KeyboardRules, BoxSelectionMapsWindowCornersIntoLayoutUnits) {
  const QRectF board(QPointF(-100, -100), QPointF(10000, 5000));
  // The view at (50, 20) in the window, 0.1 pixels per unit.
  EXPECT_EQ(keymap::windowToLayout(QPointF(50, 20), QPointF(50, 20), 0.1, board), QPointF(-100, -100));
  // 100 pixels right of the view's corner at 0.1 pixels per unit is 1000 units, and adding the
  // board's left edge of -100 gives 900. Vertically, 50 pixels give 500 - 100 = 400.
  EXPECT_EQ(keymap::windowToLayout(QPointF(150, 70), QPointF(50, 20), 0.1, board), QPointF(900, 400));

  const std::vector<KeyPtr> ks = {key(0, 0, true, 100, 100), key(1, 0, false, 500, 100),
                                  key(2, 0, true, 900, 100), key(3, 0, true, 500, 900)};
  std::vector<int64_t> inside;
  // The box spans 100 to 900 across and 0 to 400 down, and a key counts by its position. Key 0
  // lies on the left edge and is in, key 2 on the right edge is out, and key 3 lies below.
  for (const auto& k : keymap::keysInBox(ks, QPointF(900, 400), QPointF(100, 0))) inside.push_back(k->code);
  // Left and top are inside, right and bottom outside; the corners in either order.
  EXPECT_EQ(inside, (std::vector<int64_t>{0, 1}));

  Selection s({{0, {0, 1}}});
  s.tap(ks[3]);
  // Without Ctrl the box replaces the selection, so key 3 from the earlier tap is gone.
  EXPECT_TRUE(s.box(keymap::keysInBox(ks, QPointF(0, 0), QPointF(1000, 200)), false));
  EXPECT_EQ(codes(s), (std::vector<int64_t>{0, 1, 2}));  // invalid key and limit unchecked
  EXPECT_FALSE(s.box({}, false));
  Selection t({{0, {0, 5}}});
  t.tap(ks[0]);
  // Key 0 is passed over, since another step would take it away again, and the invalid key 1 is
  // refused.
  EXPECT_TRUE(t.box(ks, true));  // with Ctrl: the selection step for each key not selected
  EXPECT_EQ(codes(t), (std::vector<int64_t>{0, 2, 3}));
}

TEST(KeyboardRules, DragPaintingAndItsBand) {
  // The second argument says whether the key is already selected. Painting acts only on keys not
  // yet in the wanted state, so crossing a key twice does not toggle it back.
  EXPECT_TRUE(keymap::paints(keymap::kDragSelect, false));
  EXPECT_FALSE(keymap::paints(keymap::kDragSelect, true));
  EXPECT_TRUE(keymap::paints(keymap::kDragDeselect, true));
  EXPECT_FALSE(keymap::paints(keymap::kDragNone, false));
  EXPECT_EQ(keymap::dragModeForPress(QPointF(500, 90), true), keymap::kDragSelect);
  EXPECT_EQ(keymap::dragModeForPress(QPointF(500, 90), false), keymap::kDragDeselect);
  // The band includes x = 230 but not 229, and y = 90 but not 100. Inside it the flag chooses
  // between selecting and deselecting; outside it there is no mode at all.
  EXPECT_EQ(keymap::dragModeForPress(QPointF(230, 80), true), keymap::kDragSelect);
  EXPECT_EQ(keymap::dragModeForPress(QPointF(500, 150), true), std::nullopt);
  EXPECT_EQ(keymap::dragModeForPress(QPointF(500, 100), true), std::nullopt);
  EXPECT_EQ(keymap::dragModeForPress(QPointF(229, 90), true), std::nullopt);
}

TEST(KeyboardRules, HardwareKeysTaken) {
  using keymap::RawKey;
  // The held state is shared by the whole process, so it is cleared first in case something else
  // left it set.
  keymap::setCtrlHeld(false);
  EXPECT_TRUE(keymap::handleRawKey(RawKey::space, true, false));
  EXPECT_TRUE(keymap::handleRawKey(RawKey::leftShift, false, false));
  EXPECT_TRUE(keymap::handleRawKey(RawKey::leftAlt, true, false));
  EXPECT_FALSE(keymap::handleRawKey(RawKey::other, true, false));
  EXPECT_FALSE(keymap::handleRawKey(RawKey::space, true, true));  // repeats pass
  // Ctrl is taken like the other keys but also updates the held state, on press and on release.
  EXPECT_TRUE(keymap::handleRawKey(RawKey::leftCtrl, true, false));
  EXPECT_TRUE(keymap::ctrlHeld());
  EXPECT_TRUE(keymap::handleRawKey(RawKey::leftCtrl, false, false));
  EXPECT_FALSE(keymap::ctrlHeld());
}

}  // namespace
}  // namespace quillon::testing
