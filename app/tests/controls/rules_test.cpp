// The controls' decisions without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/controls/control_rules.h"
#include "ui/controls/repeat_press.h"
#include "ui/controls/tester_rules.h"

using namespace quillon::ui::controls;

namespace {
// NaN compares false with everything, itself included, so a clamp or threshold written with plain
// comparisons can let it through. The tests below feed it in to see that each rule falls back to a
// definite value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(Ranges, ClampsNeverInvertAndZeroRangesDrawNothing) {
  EXPECT_EQ(clampToRange(5, 0, 4), 4);
  EXPECT_EQ(clampToRange(-1, 0, 4), 0);
  EXPECT_EQ(clampToRange(3, 10, 2), 10);  // maximum below minimum: the minimum
  // A value that is not a number becomes the minimum, so a slider has a defined place to draw its
  // thumb.
  EXPECT_EQ(clampToRange(kNaN, 1, 2), 1);
  // An empty, an inverted and a NaN range have no fraction at all. The empty result keeps callers
  // from dividing by zero or a negative span.
  EXPECT_FALSE(rangeFraction(1, 2, 2));
  EXPECT_FALSE(rangeFraction(1, 5, 2));
  EXPECT_FALSE(rangeFraction(1, kNaN, 2));
  // The fraction is measured from the minimum: (3 - 2) / (6 - 2) = 0.25.
  EXPECT_DOUBLE_EQ(*rangeFraction(3, 2, 6), 0.25);
  EXPECT_FALSE(thumbX(QRectF(0, 0, 100, 10), 1, 3, 3));
}

TEST(Sliders, Geometry) {
  // The track is inset by 12 at the left and right and by 6 at the top and bottom, which leaves
  // 276 x 12 of the 300 x 24.
  EXPECT_EQ(hueTrackRect(QSizeF(300, 24)), QRectF(QPointF(12, 6), QPointF(288, 18)));
  // A track height of 30 is centred in the 50 available, (50 - 30) / 2 = 10 from the top. Without
  // one, the next line takes the full height.
  EXPECT_EQ(rectTrackRect(QSizeF(200, 50), {}, 30.0), QRectF(0, 10, 200, 30));
  EXPECT_EQ(rectTrackRect(QSizeF(200, 50)), QRectF(0, 0, 200, 50));
  // Without a radius the ends are half circles, 30 / 2 = 15. A given radius is used up to that
  // limit, so 40 also becomes 15.
  EXPECT_EQ(rectTrackRadius(30, std::nullopt), 15);
  EXPECT_EQ(rectTrackRadius(30, 5.0), 5);
  EXPECT_EQ(rectTrackRadius(30, 40.0), 15);
  // The line spans the track, here 0 to 30, with the two offsets added to its ends: from -13 to 30
  // it is 43 long. The second line adds 13 at the bottom as well and is 56.
  const ThumbLine a = rectThumbLine(QPointF(50, 15), 30, -13, 0);
  EXPECT_EQ(a.bottom - a.top, 43);
  EXPECT_EQ(a.bottom, 30);
  const ThumbLine b = rectThumbLine(QPointF(50, 15), 30, -13, 13);
  EXPECT_EQ(b.bottom - b.top, 56);
  EXPECT_EQ((RoundThumb{15, 10.5}.preferredSize(true)), QSizeF(30, 30));
  EXPECT_EQ((RoundThumb{15, 10.5}.preferredSize(false)), QSizeF(21, 21));
  // Offset -20 under a 21-high thumb: the pointer's tip 9.5 above the thumb centre.
  const auto ind = valueIndicator(QPointF(100, 100), QSizeF(20, 14), 21, -20);
  EXPECT_DOUBLE_EQ(ind.tip.y(), 100 - 9.5);
  EXPECT_EQ(ind.box.width(), 40);
  // The multisampling bar: width 340, maximum 8.
  EXPECT_EQ(barValueAt(170, 340, 8), 4);
  EXPECT_EQ(barValueAt(-10, 340, 8), 0);
  EXPECT_EQ(barValueAt(400, 340, 8), 8);
  // A bar without width gives 0 and does not divide by it.
  EXPECT_EQ(barValueAt(10, 0, 8), 0);
}

TEST(NumberField, DecimalsOfTheStep) {
  // The step decides how many decimals the field shows, and the commit table below relies on it:
  // with 0.1 the texts have one decimal, so a clamped 4 is written as 4.0.
  EXPECT_EQ(NumberRules(0, 4, 0.1).decimals(), 1);
  EXPECT_EQ(NumberRules(0, 4, 0.25).decimals(), 2);
  EXPECT_EQ(NumberRules(0, 4, 1).decimals(), 0);
}

TEST(NumberField, CommitTable) {
  const NumberRules r(0, 4, 0.1);
  // A typed text is parsed, rounded to the step and clamped: 2.345 gives 2.3, 9 gives 4.0 and -1
  // gives 0.0. The report is empty in two cases: the text is no finite number, and then the
  // current value is shown again, or the result equals the current value, as with 1.5 between
  // blanks. Qt's number parsing accepts nan and inf, so those need refusing by themselves.
  struct Case {
    const char* typed;
    double current;
    const char* text;
    std::optional<double> report;
  };
  const Case cases[] = {
      {"2.345", 1.0, "2.3", 2.3}, {"2.35", 1.0, "2.4", 2.4}, {"9", 1.0, "4.0", 4.0},
      {"5", 1.0, "4.0", 4.0},     {"-1", 1.0, "0.0", 0.0},   {"1.26", 1.0, "1.3", 1.3},
      {"abc", 1.5, "1.5", {}},    {".", 1.5, "1.5", {}},     {" 1.5 ", 1.5, "1.5", {}},
      {"nan", 1.5, "1.5", {}},    {"inf", 1.5, "1.5", {}},
  };
  for (const Case& c : cases) {
    const auto out = r.commit(QString::fromLatin1(c.typed), c.current);
    EXPECT_EQ(out.text, QString::fromLatin1(c.text)) << c.typed;
    // This one has to be an ASSERT, because the next step reads the optional and must not do so
    // when it is empty.
    ASSERT_EQ(out.report.has_value(), c.report.has_value()) << c.typed;
    if (c.report) {
      EXPECT_NEAR(*out.report, *c.report, 1e-12) << c.typed;
    }
  }
}

TEST(NumberField, IncrementAndDrag) {
  const NumberRules r(0, 4, 0.1);
  // At the maximum there is nothing to add, and the empty result tells the owner that nothing
  // changed. Just below it a step is cut short: 3.95 + 0.1 is held to 4.0.
  EXPECT_FALSE(r.increment(4.0));
  EXPECT_NEAR(*r.increment(3.95), 4.0, 1e-12);
  EXPECT_NEAR(*r.drag(1.0, 0, 20, 14, 1.0), 1.1, 1e-12);
  // 13 is one short of the 14 passed after it and gives no step, while the 20 of the line above
  // passes it once and adds one step of 0.1.
  EXPECT_FALSE(r.drag(1.0, 0, 13, 14, 1.0));
  EXPECT_NEAR(*r.drag(1.0, 10, 9, 14, 1.0), 0.9, 1e-12);
  // An inverted range is its minimum.
  EXPECT_EQ(NumberRules(2, 1, 0.1).normalize(5), 2);
}

TEST(Tooltip, Placement) {
  // The height limit M is 0.3 of the window's 600 and G is the gap to the badge. Above needs 180 +
  // 12 free: a badge at y 20 has too little, one at 560 has plenty.
  const QSizeF area(1000, 600);  // M = 180, G = 12
  EXPECT_FALSE(placeBubble(area, QRectF(100, 20, 16, 16)).above);  // near the top: below
  EXPECT_TRUE(placeBubble(area, QRectF(100, 560, 16, 16)).above);  // near the bottom: above
  // Too little room on both sides: the side with more room.
  EXPECT_TRUE(placeBubble(QSizeF(1000, 200), QRectF(100, 60, 10, 100)).above);
  // In a window 200 high the bubble needs 60 + 12, which neither side has. Here 40 are free above
  // and 60 below, so it goes below; the case before has 60 above and 40 below and goes above.
  EXPECT_FALSE(placeBubble(QSizeF(1000, 200), QRectF(100, 40, 10, 100)).above);
  // The badge's centre is at x 3, but the anchor is held 8 from the window's side.
  EXPECT_EQ(placeBubble(area, QRectF(0, 300, 6, 10)).anchor.x(), 8);
  const auto below = placeBubble(area, QRectF(100, 20, 16, 16));
  EXPECT_EQ(below.anchor.y(), 20 + 16 + 12);
  EXPECT_EQ(below.rect(QSizeF(2000, 40)).width(), 800);  // at most 0.8 x width
}

TEST(Tooltip, KeepClearSlidesTheBubbleOffTheControlsItLeavesUncovered) {
  // A 700 wide bubble centred over a badge at x 1260 in a 1920 wide window, with a column of
  // buttons at the right whose left edge it crosses.
  const QRectF bubble(910, 180, 700, 264);
  const QRectF buttons(1580, 240, 200, 180);
  // The target is the x of the badge's centre, which the bubble has to keep covering, and
  // areaWidth is the window's width. In the last row the usual 38 to the left would put the right
  // edge at 1572, short of the badge at 1576, so the bubble stays and overlaps the buttons.
  struct Case {
    const char* name;
    std::vector<QRectF> clear;
    double areaWidth, target;
    QRectF expected;
  };
  const Case cases[] = {
      {"nothing to keep clear", {}, 1920, 1260, bubble},
      {"a control it does not reach", {QRectF(1700, 240, 100, 100)}, 1920, 1260, bubble},
      {"a hidden (empty) control", {QRectF(1580, 240, 0, 0)}, 1920, 1260, bubble},
      // 30 over the buttons and 8 clear of them: 38 to the left.
      {"over the buttons", {buttons}, 1920, 1260, bubble.translated(-38, 0)},
      // The closer side wins: a control just right of the bubble's left edge sends it right.
      {"the nearer side", {QRectF(900, 240, 20, 20)}, 1920, 1260, bubble.translated(18, 0)},
      // Sliding left would leave the badge uncovered: it goes the other way past the control.
      {"the badge's side", {QRectF(1100, 240, 20, 20)}, 1920, 1260, bubble.translated(218, 0)},
      // Sliding right would leave the window: it goes left, though further.
      {"the window's side", {QRectF(1300, 240, 20, 20)}, 1650, 1260, bubble.translated(-318, 0)},
      // Either way it would leave its badge or the window: it stays.
      {"no place", {QRectF(600, 240, 500, 20), QRectF(1400, 240, 500, 20)}, 1920, 1260, bubble},
      {"not off its badge", {buttons}, 1920, 1576, bubble},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keepBubbleClear(bubble, c.clear, c.areaWidth, c.target), c.expected);
  }
}

TEST(Tooltip, BubbleLayout) {
  // Texts 10 wide a letter on one line, wrapped in lines of 16 in the width given.
  const auto measure = [](const QString& text, double maxWidth) {
    // The fake measurer makes the table independent of installed fonts. The two lower bounds of 1
    // below keep it from dividing by zero and from giving an empty text no line.
    const double w = 10.0 * static_cast<double>(text.size());
    const double lines = std::max(1.0, std::ceil(w / std::max(1.0, maxWidth)));
    return QSizeF(std::min(w, maxWidth), 16 * lines);
  };
  const QString forty(40, QLatin1Char('x'));  // 400 wide on one line
  const QString gif = QStringLiteral("assets/gifs/mod_tap.gif");
  // The sizes include margins of 8 at the sides and 4 above and below, so a text of 400 x 16 makes
  // a bubble of 416 x 24. Next to an animation there are 16 more between the two: 8 + 400 + 16 +
  // 256 + 8 = 688. The text is centred on the animation, 4 + (256 - 16) / 2 = 124 from the top.
  struct Case {
    const char* name;
    TooltipContent content;
    QSizeF max;
    QSizeF size;
    QRectF text, animation;
  };
  // The animation keeps its width and the text takes what is left: a limit of 500 leaves 500 - 16
  // - 16 - 256 = 212, so 400 of text wrap into two lines. When height is short the animation
  // shrinks instead: 308 - 8 = 300 of 400 is 0.75, which makes a preview 300 wide 225.
  const Case cases[] = {
      {"a plain text", forty, {1376, 303}, {416, 24}, {8, 4, 400, 16}, {}},
      {"a text in its box", TooltipContent::boxed(forty, 200), {1376, 303}, {216, 40}, {8, 4, 200, 32}, {}},
      {"a box wider than the text", TooltipContent::boxed(QStringLiteral("ab"), 200), {1376, 303},
       {216, 24}, {8, 4, 200, 16}, {}},
      {"an animation alone", TooltipContent({}, std::nullopt, gif), {1376, 303}, {272, 264}, {}, {8, 4, 256, 256}},
      {"the text beside the animation", TooltipContent::animated(forty, gif), {1376, 303},
       {688, 264}, {8, 124, 400, 16}, {424, 4, 256, 256}},
      // A long text beside the animation wraps at 400 rather than cross the window.
      {"a long text beside the animation", TooltipContent::animated(QString(100, QLatin1Char('x')), gif),
       {1376, 303}, {688, 264}, {8, 108, 400, 48}, {424, 4, 256, 256}},
      // A low window (0.3 x 653 high at most): the animation shrinks to a square that fits.
      {"a low window", TooltipContent::animated(forty, gif), {1024, 195.9},
       {16 + 400 + 16 + 187.9, 195.9}, {8, 4 + (187.9 - 16) / 2, 400, 16}, {424, 4, 187.9, 187.9}},
      // A preview of its own size keeps its proportions: whole where it fits, shrunk where not.
      {"a tall preview", TooltipContent::preview(gif, {300, 400}), {1376, 600}, {316, 408}, {}, {8, 4, 300, 400}},
      {"a tall preview in a low window", TooltipContent::preview(gif, {300, 400}), {1376, 308}, {241, 308}, {},
       {8, 4, 225, 300}},
      // A narrow window: the text wraps in the room the animation leaves.
      {"a narrow window", TooltipContent::animated(forty, gif), {500, 303},
       {500, 264}, {8, 116, 212, 32}, {236, 4, 256, 256}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BubbleLayout l = layoutBubble(c.content, c.max, measure);
    EXPECT_NEAR(l.size.width(), c.size.width(), 1e-9);
    EXPECT_NEAR(l.size.height(), c.size.height(), 1e-9);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.animation, c.animation);
    // The limits are checked in every case in addition to the exact sizes, so a new row with a
    // wrong expected size beyond its maximum fails too.
    EXPECT_LE(l.size.width(), c.max.width() + 1e-9);
    EXPECT_LE(l.size.height(), c.max.height() + 1e-9);
  }
}

TEST(Tooltip, TheLargestBubbleStaysInsideTheWindow) {
  // A badge anywhere in windows of the frames' sizes, with the text beside its animation: the
  // bubble is placed inside the window, 8 from its sides, and never over the badge.
  const auto measure = [](const QString& text, double maxWidth) {
    // The height is a fixed 48 whatever the width, enough for three lines of 16.
    return QSizeF(std::min(10.0 * static_cast<double>(text.size()), maxWidth), 48);
  };
  const TooltipContent content =
      TooltipContent::animated(QString(120, QLatin1Char('x')), QStringLiteral("assets/gifs/dynamic_keystroke.gif"));
  // The last window is the tight one: 0.3 of 300 leaves 90 for the bubble, so its animation has to
  // shrink to 82.
  for (const QSizeF window : {QSizeF(1720, 1010), QSizeF(1280, 653), QSizeF(1400, 800), QSizeF(640, 300)}) {
    // The 16 taken off is the badge's own size, which puts it flush against the right or the
    // bottom edge.
    for (const QPointF at : {QPointF(0, 0), QPointF(window.width() - 16, 0), QPointF(30, window.height() / 2),
                             QPointF(window.width() / 2, window.height() - 16)}) {
      SCOPED_TRACE(testing::Message() << window.width() << "x" << window.height() << " at " << at.x() << ","
                                      << at.y());
      const QRectF badge(at, QSizeF(16, 16));
      // The order is part of the contract: placing first fixes the side and the largest size, the
      // layout works within that size, and the placement then turns the layout's size into a
      // rectangle.
      const BubblePlacement place = placeBubble(window, badge);
      const BubbleLayout layout = layoutBubble(content, place.maxSize, measure);
      const QRectF bubble = place.rect(layout.size);
      // The placement also limits the size by itself, as the 2000 wide bubble above shows. Equal
      // sizes here mean that the layout had already kept to the limit and no content was cut.
      EXPECT_EQ(bubble.size(), layout.size) << "nothing is cut";
      EXPECT_GE(bubble.left(), 8 - 1e-9);
      EXPECT_LE(bubble.right(), window.width() - 8 + 1e-9);
      EXPECT_GE(bubble.top(), -1e-9);
      EXPECT_LE(bubble.bottom(), window.height() + 1e-9);
      EXPECT_FALSE(bubble.intersects(badge));
    }
  }
}

TEST(Tooltip, Timings) {
  TooltipTimingRules t;
  // The flag says whether the bubble is already shown. The result is the delay in ms for which the
  // caller starts its timer, and an empty one means that no timer is needed.
  EXPECT_EQ(t.requestShow(false), 200);
  EXPECT_EQ(t.requestHide(), 100);  // cancels the show
  // One timer serves both directions, so the rules remember what it was started for and expire()
  // tells the caller which action is due.
  EXPECT_EQ(t.expire(), TooltipTimingRules::Pending::hide);
  EXPECT_EQ(t.requestShow(true), std::nullopt);  // shown already
  t.requestHide();
  EXPECT_EQ(t.requestShow(true), std::nullopt);  // a show cancels the pending hide
  // The pointer came back before the hide was due, so a timer that still fires must do nothing, or
  // the bubble would vanish under the pointer.
  EXPECT_EQ(t.expire(), TooltipTimingRules::Pending::none);
}

namespace {
// Widths by text length x 10; heights: 16 a line, lines = ceil(width / space).
TextMeasurer fakeMeasurer(double perChar = 10, double line = 16) {
  TextMeasurer m;
  // The numbers are captured by value because the functions are returned inside the measurer and
  // outlive this call's parameters.
  m.width = [perChar](const QString& s) { return perChar * static_cast<double>(s.size()); };
  m.height = [perChar, line](const QString& s, double w, int maxLines) {
    const double lines = std::ceil(perChar * static_cast<double>(s.size()) / std::max(1.0, w));
    // A maxLines of 0 means no limit, so the full height can be asked for before a number of lines
    // is chosen.
    return line * (maxLines > 0 ? std::min<double>(lines, maxLines) : lines);
  };
  m.letterHeight = [line] { return line; };
  return m;
}
}  // namespace

TEST(RollingText, Decisions) {
  TextMeasurer m;
  double w = 196;
  // The width is captured by reference, so the test can change w between decisions and keep the
  // same measurer.
  m.width = [&w](const QString&) { return w; };
  m.height = [](const QString&, double, int) { return 16.0; };
  m.letterHeight = [] { return 16.0; };
  // 196 in 200 still fits and 197 does not, so 4 of the width are kept free.
  EXPECT_EQ(decideOverflow(QStringLiteral("x"), OverflowMethod::scroll, QSizeF(200, 20), m).show,
            OverflowDecision::Show::plain);
  w = 197;
  EXPECT_EQ(decideOverflow(QStringLiteral("x"), OverflowMethod::scroll, QSizeF(200, 20), m).show,
            OverflowDecision::Show::scrolling);
  w = 296;  // 100 px over, speed 10 px/s: 10 s
  auto d = decideOverflow(QStringLiteral("x"), OverflowMethod::scroll, QSizeF(200, 20), m);
  // Those 4 count towards the distance as well: 296 + 4 - 200 = 100. At 10 px a second the first
  // sweep takes 10000 ms.
  EXPECT_EQ(d.distance, 100);
  EXPECT_EQ(d.firstSweepMs, 10000);
  EXPECT_TRUE(d.tooltip);
  w = 296;  // W = 300, 10 px too wide: 1 s
  d = decideOverflow(QStringLiteral("x"), OverflowMethod::scroll, QSizeF(290, 20), m);
  EXPECT_EQ(d.firstSweepMs, 1000);

  const auto f = fakeMeasurer();
  const QString longText(40, QLatin1Char('a'));  // 400 wide: 4 lines in 100
  // The number of lines is the whole lines that fit: 50 / 16 gives 3 and 40 / 16 gives 2. A height
  // of 10 holds none, yet one line is kept so that some text shows.
  EXPECT_EQ(decideOverflow(longText, OverflowMethod::ellipsis, QSizeF(100, 50), f).maxLines, 3);
  EXPECT_EQ(decideOverflow(longText, OverflowMethod::ellipsis, QSizeF(100, 40), f).maxLines, 2);
  EXPECT_EQ(decideOverflow(longText, OverflowMethod::ellipsis, QSizeF(100, 10), f).maxLines, 1);
  const auto fits = decideOverflow(QStringLiteral("ab"), OverflowMethod::ellipsis, QSizeF(100, 40), f);
  EXPECT_EQ(fits.show, OverflowDecision::Show::plain);
  EXPECT_FALSE(fits.tooltip);
}

TEST(RollingText, TheEllipsisDecisionsLinesKeepTheTextButNotItsControlCharacters) {
  const auto f = fakeMeasurer();
  // The decision prints its reasoning to standard output, and that output is what this test
  // compares.
  testing::internal::CaptureStdout();
  decideOverflow(QStringLiteral("ab"), OverflowMethod::ellipsis, QSizeF(100, 40), f);
  decideOverflow(QString::fromUtf8("\x1b]0;\xc3\xa9\a\x7f"), OverflowMethod::ellipsis,
                 QSizeF(20, 10), f);
  // The second text begins with ESC ]0; and has a BEL after the letter, which many terminals take
  // as an order to change their title. The control characters are therefore written as \x and two
  // digits, while the accented letter stays as it is. Its seven characters are 70 wide, four lines
  // in a width of 20, hence the height of 64.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "shouldEllipsisOverflow false ab\n"
            "textHeight 16\n"
            "maxHeight 40, maxWidth 100\n"
            "not overflowed\n"
            "shouldEllipsisOverflow true \\x1B]0;\xc3\xa9\\x07\\x7F\n"
            "textHeight 64\n"
            "maxHeight 10, maxWidth 20\n");
}

TEST(Dropdown, RowsWidthsAndOpenCount) {
  // The numbers are positions in the full list of options, so with row 1 left out the remaining
  // ones are still 0 and 2, and a chosen row needs no conversion.
  EXPECT_EQ(menuRows(3, 1, true), (std::vector<int>{0, 2}));
  EXPECT_EQ(menuRows(3, 1, false), (std::vector<int>{0, 1, 2}));
  // With the only option left out there is no row to show, so callers have to cope with an empty
  // menu.
  EXPECT_TRUE(menuRows(1, 0, true).empty());
  const auto width = [](const QString& s) { return 5.0 * static_cast<double>(s.size()); };
  EXPECT_EQ(dropdownBoxWidth({QStringLiteral("a"), QStringLiteral("bb")}, 110, width), 110);
  // The longest text decides: 30 letters of 5 are 150, and 16 are added around them. The short
  // texts of the line above stay under the minimum of 110.
  EXPECT_EQ(dropdownBoxWidth({QString(30, QLatin1Char('x'))}, 110, width), 166);
  OpenCount n;
  n.opened();
  n.opened();
  // closed() answers whether no menu is open any more. Two were opened, so the first close is not
  // yet the last.
  EXPECT_FALSE(n.closed());
  EXPECT_TRUE(n.closed());
  EXPECT_TRUE(n.closed());  // below 0: repaired
  EXPECT_EQ(n.count(), 0);
  // The last argument is the progress of the opening. At 1 the menu is in its place, and at 0.5 it
  // is still 0.5 x 20 x 1.35 = 13.5 higher.
  EXPECT_EQ(menuPosition(QPointF(10, 100), 20, 1), QPointF(10, 100));
  EXPECT_DOUBLE_EQ(menuPosition(QPointF(10, 100), 20, 0.5).y(), 100 - 0.5 * 20 * 1.35);
}

// A menu of 5 rows of 20 (100 high) in an 800 x 600 window, 4 kept from each edge.
TEST(Dropdown, TheMenuOpensInsideTheWindowAgainstItsField) {
  // The menu overlaps its field by 2, so below a field ending at 130 it starts at 128, and above
  // one starting at 520 it ends at 522. In the tall case the room above is 252 - 4 = 248, which
  // holds 12 whole rows of 20, so the menu is 240 high and starts at 12.
  struct Case {
    const char* what;
    QRectF field;
    double width;
    QRectF rect;
    bool above;
    int rows;
  };
  const Case cases[] = {
      {"room below: under the field", {10, 100, 120, 30}, 100, {10, 128, 120, 100}, false, 5},
      {"near the bottom: above it", {10, 520, 120, 30}, 100, {10, 422, 120, 100}, true, 5},
      {"no room either way: the larger side, whole rows", {10, 250, 120, 300}, 100,
       {10, 12, 120, 240}, true, 12},
      {"wider than the field, near the right edge: moved left", {700, 100, 60, 30}, 150,
       {646, 128, 150, 100}, false, 5},
      {"wider than the window: the window's width", {0, 100, 60, 30}, 900, {4, 128, 792, 100},
       false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tall field gets 14 rows, 280 high, so that the menu fits on neither side; the other
    // cases use 5.
    const int rows = c.field.height() == 300 ? 14 : 5;
    const MenuPlacement p = placeMenu(c.field, QSizeF(800, 600), 20, rows, c.width, 2);
    EXPECT_EQ(p.rect, c.rect);
    EXPECT_EQ(p.above, c.above);
    EXPECT_EQ(p.visibleRows, c.rows);
    EXPECT_GE(p.rect.top(), kMenuMargin);
    EXPECT_LE(p.rect.bottom(), 600 - kMenuMargin);
  }
}

TEST(Dropdown, KeysMoveTheCurrentRowChooseAndClose) {
  using A = MenuKeys::Action;
  MenuKeys none(6, 3);
  EXPECT_EQ(none.current(), std::nullopt);
  EXPECT_EQ(none.key(Qt::Key_Return), A::none) << "nothing to choose yet";
  EXPECT_EQ(none.key(Qt::Key_Up), A::moved);
  EXPECT_EQ(none.current(), 5) << "Up from nothing: the last row";
  // Six rows with three shown can be scrolled to 3 at most, and that is needed to bring the last
  // row into view.
  EXPECT_EQ(none.firstShown(), 3);

  MenuKeys keys(6, 3, 1);
  // The steps share one menu, so each starts from the row the one before left. The shown rows move
  // no further than needed: going to row 3 with rows 0 to 2 in view shows 1 to 3. A page is the
  // number of shown rows, so Page Up goes from 5 to 2. At either end the keys report none instead
  // of wrapping round.
  struct Step {
    int key;
    A action;
    std::optional<int> current;
    int first;
  };
  const Step steps[] = {
      {Qt::Key_Down, A::moved, 2, 0},   {Qt::Key_Down, A::moved, 3, 1},
      {Qt::Key_End, A::moved, 5, 3},    {Qt::Key_Down, A::none, 5, 3},
      {Qt::Key_PageUp, A::moved, 2, 2}, {Qt::Key_Home, A::moved, 0, 0},
      {Qt::Key_Up, A::none, 0, 0},      {Qt::Key_PageDown, A::moved, 3, 1},
      {Qt::Key_A, A::none, 3, 1},       {Qt::Key_Enter, A::choose, 3, 1},
      {Qt::Key_Space, A::choose, 3, 1}, {Qt::Key_Escape, A::dismiss, 3, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(keys.key(s.key), s.action);
    EXPECT_EQ(keys.current(), s.current);
    EXPECT_EQ(keys.firstShown(), s.first);
  }
  // The pointer's row becomes the current one; the wheel moves the shown rows within bounds.
  keys.point(4);
  EXPECT_EQ(keys.current(), 4);
  // The wheel's amount is held to the range 0 to 3, and the result says whether the shown rows
  // moved, so a menu already at its end need not be painted again.
  EXPECT_TRUE(keys.scroll(5));
  EXPECT_EQ(keys.firstShown(), 3);
  EXPECT_FALSE(keys.scroll(1));
  EXPECT_TRUE(keys.scroll(-9));
  EXPECT_EQ(keys.firstShown(), 0);
}

TEST(Gamepad, XinputTable) {
  GamepadValues v(false);
  EXPECT_TRUE(v.apply({}).empty());
  v.apply({{1, 0.5}, {0, 0.25}, {3, 1.0}, {4, 0.7}, {6, 0.6}});
  // The vertical axis is negated here, so 0.5 arrives as -0.5, and readings may come in any order
  // since each carries its own number.
  EXPECT_EQ(v.leftStick(), (JoystickState{0.25, -0.5, true}));
  EXPECT_EQ(v.rightStick().y, -1.0);
  EXPECT_EQ(v.trigger(0), 0.7);
  v.apply({{14, 0.5}});
  // Exactly half does not count as pressed; 0.51 below does. Reading 14 lands in button 6, as the
  // buttons start at reading 8.
  EXPECT_FALSE(v.button(6));
  const auto changed = v.apply({{14, 0.51}});
  EXPECT_TRUE(v.button(6));
  // The result lists the slots whose state changed, so that just those have to be painted again.
  EXPECT_EQ(changed, (std::vector<PadSlot>{{PadSlot::Kind::button, 6}}));
  // Numbers without a slot are ignored and report no change.
  EXPECT_TRUE(v.apply({{20, 1.0}, {25, 1.0}}).empty());
  v.apply({{0, kNaN}, {8, kNaN}});
  // A NaN reading becomes 0 for a stick and not pressed for a button, so it does not get as far as
  // the drawing code.
  EXPECT_EQ(v.leftStick().x, 0);
  EXPECT_FALSE(v.button(0));
}

TEST(Gamepad, ClassicTable) {
  GamepadValues v(true);
  v.apply({{0xFFFFFFFE, 1.0}});
  EXPECT_TRUE(v.button(14));
  EXPECT_EQ(classicButtonLabel(14), QStringLiteral("\u25C2"));
  v.apply({{11, 1.0}});
  EXPECT_TRUE(v.button(11));
  // The label counts from 1, while the button's index counts from 0.
  EXPECT_EQ(classicButtonLabel(11), QStringLiteral("12"));
  v.apply({{0x10001, 0.25}});
  EXPECT_EQ(v.leftStick().y, 0.25);  // not negated
  v.apply({{0x10007, -0.5}});
  // Readings from 0x10000 up are axes, with the axis number in the low part: 0x10007 is axis 7.
  // The line below shows that 0x10000 + 12 is past the last one and ignored.
  EXPECT_EQ(v.axis(7), -0.5);
  EXPECT_EQ(barFill(v.axis(7)), 90);
  EXPECT_TRUE(v.apply({{20, 1.0}, {0xFFFF, 1.0}, {0x10000 + 12, 1.0}}).empty());
  v.apply({{0x10004, kNaN}});
  EXPECT_EQ(v.axis(4), 0);
}

TEST(Gamepad, StickKnobStaysInsideItsCircle) {
  const StickGeometry g = stickGeometry(150, 150, 1, 1);
  // A stick pushed fully both ways would be 1.41 times the radius from the centre. It is brought
  // back to 75, half of 150, with both parts shortened alike, about 53 each, so its direction is
  // kept.
  EXPECT_NEAR(std::hypot(g.dx, g.dy), 75, 1e-9);
  EXPECT_NEAR(g.dx, g.dy, 1e-9);
  const StickGeometry n = stickGeometry(150, 150, kNaN, kNaN);
  EXPECT_EQ(n.dx, 0);
}

TEST(KeyCapturer, NativeScanCodesThroughTheKeyTable) {
  // The native code is the Linux input code plus 8, and the result is a USB HID usage: page 7, the
  // keyboard, with 0x04 for A.
  EXPECT_EQ(usageOfNativeScanCode(30 + 8), 0x70004u);  // A
  EXPECT_EQ(usageOfNativeScanCode(57 + 8), 0x7002Cu);  // Space
  // A code below 8 has no input code behind it. Taking off 8 without a check would wrap round in
  // unsigned numbers.
  EXPECT_EQ(usageOfNativeScanCode(3), std::nullopt);
  EXPECT_EQ(usageOfNativeScanCode(0xFFFFFF), std::nullopt);
  EXPECT_EQ(usageName(0x70004), QStringLiteral("Key A"));
  EXPECT_EQ(usageName(0x700FF), std::nullopt);
}

// A control that deletes or clears, pressed in a row of presses (time in ms, place): which of
// them act, with an interval of 400 ms and a distance of 5 px. A run of presses each within
// the interval and distance of the one before is one gesture, acting once.
TEST(RepeatPresses, OnlyTheFirstPressOfAGestureActs) {
  using Clock = Press::Clock;
  struct Case {
    const char* name;
    std::vector<Press> presses;
    std::vector<bool> acts;
  };
  const Press first{1000, Clock::event, 100, 200};
  // The times and offsets count from the first press and not from the one before, so later(150),
  // later(300) are presses 150 ms apart.
  const auto later = [&](int64_t ms, int dx = 0, int dy = 0, Clock clock = Clock::event) {
    return Press{first.time + ms, clock, first.x + dx, first.y + dy};
  };
  // The bounds differ: exactly 400 ms already starts a new gesture, while exactly 5 px still
  // belongs to the old one and 6 does not. A press is compared with the one before it even if that
  // one did not act. That is why presses at 0, 300, 600 and 900 ms, drifting 12 px in all, remain
  // one gesture. Times from another clock or from before the last press cannot be compared, and
  // such a press acts.
  const Case cases[] = {
      {"a double click 40 ms apart", {first, later(40)}, {true, false}},
      {"a double click 200 ms apart", {first, later(200)}, {true, false}},
      {"the double click's event of the second press", {first, later(200), later(200)}, {true, false, false}},
      {"one press given twice acts once", {first, first}, {true, false}},
      {"a little beside the first", {first, later(120, 5, -5)}, {true, false}},
      {"two clicks farther apart than the interval", {first, later(400), later(800)}, {true, true, true}},
      {"farther apart on the screen", {first, later(100, 6, 0), later(200, 6, 6)}, {true, true, true}},
      {"a triple click 150 ms apart", {first, later(150), later(300)}, {true, false, false}},
      {"a triple click 40 ms apart, each press given twice",
       {first, later(40), later(40), later(80), later(80)}, {true, false, false, false, false}},
      {"each press near the one before, the last far from the first in time and place",
       {first, later(300, 4), later(600, 8), later(900, 12, -4)}, {true, false, false, false}},
      {"a pause longer than the interval after a triple click starts anew",
       {first, later(150), later(300), later(700), later(850)}, {true, false, false, true, false}},
      {"the third press farther from the second than the distance", {first, later(150), later(300, 0, 6)},
       {true, false, true}},
      {"the third press later after the second than the interval", {first, later(150), later(550)},
       {true, false, true}},
      {"times on another clock", {first, later(50, 0, 0, Clock::toolkit)}, {true, true}},
      {"a time before the first", {first, later(-50)}, {true, true}},
  };
  for (const auto& c : cases) {
    // Each case gets a new rule, since the rule remembers the last press it was given.
    RepeatPressRule rule([] { return RepeatPressRule::Limits{400, 5}; });
    std::vector<bool> acts;
    // takes() both answers and records the press, so it is called once for each press and in their
    // order.
    for (const auto& p : c.presses) acts.push_back(rule.takes(p));
    EXPECT_EQ(acts, c.acts) << c.name;
  }
}

TEST(RepeatPresses, TheIntervalIsReadAtEachPress) {
  int64_t interval = 400;
  RepeatPressRule rule([&] { return RepeatPressRule::Limits{interval, 5}; });
  EXPECT_TRUE(rule.takes({0, Press::Clock::event, 0, 0}));
  interval = 100;
  // 150 ms would be within the old interval of 400 but is beyond the new one of 100, so a limit
  // stored when the rule was made would fail here.
  EXPECT_TRUE(rule.takes({150, Press::Clock::event, 0, 0})) << "the platform's interval changed";
  // This press is 50 ms after the one at 150, inside the new interval, so it belongs to that
  // gesture.
  EXPECT_FALSE(rule.takes({200, Press::Clock::event, 0, 0}));
}
