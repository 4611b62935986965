// The panel frame and header, the colour tile, the multisampling bar, the preview player, the
// slider painters and the drawn keyboards' key rule. Rules as tables, interactions by QTest on the offscreen
// platform with the manual clock.
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/themed_window.h"
#include "ui/anim/clock.h"
#include "ui/controls/controls.h"
#include "ui/controls/panels.h"
#include "ui/controls/shapes.h"
#include "ui/input/drawn_keyboard_keys.h"
#include "ui/theme/fonts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/tkl_theme.h"

using namespace quillon::ui;
using namespace quillon::ui::controls;

using quillon::ui::test_support::Window;

// --- painters

TEST(Shapes, TheDownArrowScalesItsDesignBox) {
  // The bounds follow a design box 9 wide whose shape starts 0.7 down and is 6.3 high. Width 18
  // doubles all of it to 1.4 and 12.6, while the position is added after scaling, so (10, 20) at
  // width 9 starts at 20.7.
  struct Case {
    double width;
    QPointF at;
    QRectF bounds;
  };
  const Case cases[] = {
      {9, {0, 0}, QRectF(0, 0.7, 9, 6.3)},
      {18, {0, 0}, QRectF(0, 1.4, 18, 12.6)},
      {9, {10, 20}, QRectF(10, 20.7, 9, 6.3)},
  };
  for (const Case& c : cases) {
    const QRectF b = downArrowPath(c.width, c.at).boundingRect();
    EXPECT_NEAR(b.left(), c.bounds.left(), 1e-9);
    EXPECT_NEAR(b.top(), c.bounds.top(), 1e-9);
    EXPECT_NEAR(b.width(), c.bounds.width(), 1e-9);
    EXPECT_NEAR(b.height(), c.bounds.height(), 1e-9);
  }
  // The chevron's notch: the middle of the top edge is open, the point below it filled.
  const QPainterPath p = downArrowPath(9);
  // The bounding box alone cannot tell a chevron from a filled triangle, since both would give the
  // same rectangle. This point lies inside that rectangle but in the notch, so a plain triangle
  // fails here.
  EXPECT_FALSE(p.contains(QPointF(4.5, 2)));
  EXPECT_TRUE(p.contains(QPointF(4.5, 5)));
}

TEST(Shapes, TheRoundThumbsOfBothModels) {
  // In these rows the radius is half of the thumb's first number, and the shadow at rest is 0.7 of
  // the active one. The disabled row shows which values follow the enabled flag: its size drops to
  // 21, twice the second number, while radius and shadow stay those of the enabled thumb.
  struct Case {
    const char* name;
    RoundThumb thumb;
    bool enabled;
    QSizeF size;
    double radius;
    double shadowAtRest, shadowActive;
  };
  const Case cases[] = {
      {"60% and TKL lighting", {10.5, 10.5}, true, {21, 21}, 5.25, 0.7 * 6.3, 6.3},
      {"TKL settings", {15, 10.5}, true, {30, 30}, 7.5, 0.7 * 9, 9},
      {"TKL settings disabled", {15, 10.5}, false, {21, 21}, 7.5, 0.7 * 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.thumb.preferredSize(c.enabled), c.size);
    EXPECT_DOUBLE_EQ(c.thumb.radius(), c.radius);
    EXPECT_NEAR(c.thumb.shadowRadius(0), c.shadowAtRest, 1e-9);
    EXPECT_NEAR(c.thumb.shadowRadius(1), c.shadowActive, 1e-9);
  }
  // Painted: the fill at the centre, the ring on the radius.
  QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels below are read.
    QPainter p(&img);
    paintRoundThumb(p, QPointF(20, 20), RoundThumb{10.5, 10.5}, 1, Qt::white, QColor(0, 0, 255));
  }
  EXPECT_EQ(img.pixelColor(20, 20), QColor(Qt::white));
  // Pixel 25 spans 5 to 6 right of the centre at 20, so the ring's radius of 5.25 falls in it.
  // White has a high blue value too, so it is the low red of the next check that tells the ring
  // from the background. The limits are loose because antialiasing mixes ring and fill.
  EXPECT_GT(img.pixelColor(25, 20).blue(), 150);
  EXPECT_LT(img.pixelColor(25, 20).red(), 150);
}

TEST(Shapes, TheValueIndicatorPointsAtTheThumbAndFadesWithItsAnimation) {
  // Offset -20 under a 21-high thumb: the pointer's tip is 9.5 above the thumb centre.
  const IndicatorGeometry g = valueIndicator(QPointF(100, 100), QSizeF(20, 14), 21, -20);
  // The tip is the thumb's lower edge moved by the offset: 100 + 21 / 2 - 20 = 90.5. The box ends
  // 6 above it, and the 20 x 14 label has grown by 20 in width and 12 in height.
  EXPECT_DOUBLE_EQ(g.tip.y(), 90.5);
  EXPECT_DOUBLE_EQ(g.box.bottom(), 84.5);
  EXPECT_EQ(g.box.size(), QSizeF(40, 26));
  const QPainterPath path = valueIndicatorPath(g);
  // At y 89 the path is between the box's bottom at 84.5 and the tip at 90.5, so just the pointer
  // can cover it. 1.5 from the tip it is already narrow, and a point 4 to the left is outside.
  EXPECT_TRUE(path.contains(QPointF(100, 89)));   // inside the pointer
  EXPECT_FALSE(path.contains(QPointF(96, 89)));   // beside it
  EXPECT_TRUE(path.contains(g.box.center()));

  // Both animations have to be above zero for anything to be painted. The row with -1 covers an
  // activation that runs below its start, which has to draw nothing rather than a mirrored or
  // inverted bubble.
  struct Case {
    double activation, enable;
    bool drawn;
  };
  const Case cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}, {-1, 1, false}, {0.5, 1, true}};
  for (const Case& c : cases) {
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      paintValueIndicator(p, QPointF(100, 100), QStringLiteral("5"), ValueIndicator{}, 21, c.activation,
                          c.enable);
    }
    // The sampled pixel is the one shown above to lie inside the pointer. It is compared with the
    // white background instead of a fixed colour, because at activation 0.5 the indicator may be
    // blended or scaled.
    EXPECT_EQ(img.pixelColor(100, 89) != QColor(Qt::white), c.drawn) << c.activation << " " << c.enable;
  }
}

// --- panel frame and header

TEST(Panel, TheFrameAndHeaderOfBothModels) {
  Window w;
  Window flat(FrameKind::sixty);
  // The panel takes its look from the window it is under, which is why there is one window per
  // model here. The panels are on the stack and declared after their windows, so they are
  // destroyed first. In the other order the parent would delete a child it does not own on the
  // heap.
  WidgetContainer sixty(QSize(300, 460), {}, &flat.top);
  EXPECT_EQ(sixty.fillColor(), QColor::fromRgba(0xFFE5F2FF));
  EXPECT_EQ(sixty.radius(), 0);
  WidgetContainer tkl(QSize(300, 460), {}, &w.top);
  // The expected colour is read from the window's own theme, so a change of the theme's colours
  // does not break this check, whereas the 60% colour above is a fixed value.
  EXPECT_EQ(tkl.fillColor(), QColor::fromRgba(tklTheme(&w.top).panelColor.value));
  EXPECT_EQ(tkl.radius(), 15);
  EXPECT_EQ(tkl.size(), QSize(300, 460));

  // 60%: icon, title, badge, trailing, 12 apart; the title is plain text.
  auto* icon = new QWidget;
  icon->setFixedSize(16, 16);
  auto* trailing = new QWidget;
  trailing->setFixedSize(30, 10);
  QWidget* header = WidgetContainer::buildHeader(
      {QStringLiteral("<b>Macro</b>"), {icon}, QStringLiteral("tip"), {trailing}, QPointF(25, 17)},
      &sixty);
  // The positions are read after the header is shown and the clock has settled, since a layout
  // places its children when it is activated and geometry read earlier could still be the default
  // one.
  header->show();
  w.clock.settle();
  EXPECT_EQ(header->pos(), QPoint(25, 17));
  auto* title = header->findChild<QLabel*>(QStringLiteral("panelTitle"));
  ASSERT_NE(title, nullptr);
  // QLabel detects markup by itself unless told otherwise, and would show this title as a bold
  // word without its tags. The text() check below would pass either way, because it returns the
  // string as it was set, so the format is what matters.
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_EQ(title->text(), QStringLiteral("<b>Macro</b>"));
  auto* badge = header->findChild<TooltipIcon*>();
  ASSERT_NE(badge, nullptr);
  // QRect::right() is left + width - 1, the last column inside the rectangle, hence the extra 1.
  // An icon on columns 0 to 15 with a title starting at 28 gives 28 - 15 - 1 = 12.
  EXPECT_EQ(title->geometry().left() - icon->geometry().right() - 1, 12);
  EXPECT_EQ(badge->geometry().left() - title->geometry().right() - 1, 12);
  EXPECT_EQ(trailing->geometry().left() - badge->geometry().right() - 1, 12);

  // TKL without a position: centred in the panel, and again after the panel changes size.
  QWidget box(&w.top);
  box.resize(300, 100);
  box.show();
  // A bare string stands for the whole header description, leaving icon, tip, trailing widgets and
  // position unset.
  QWidget* centred = WidgetContainer::buildHeader(QStringLiteral("REMAP KEY"), &box);
  EXPECT_EQ(centred->geometry().center().x(), QRect(QPoint(), box.size()).center().x());
  box.resize(500, 100);
  // Nothing advances the clock between the resize and this check, so the header has to be centred
  // again while the resize is handled and not at a later tick.
  EXPECT_EQ(centred->geometry().center().x(), QRect(QPoint(), box.size()).center().x());
  EXPECT_EQ(centred->findChild<TooltipIcon*>(), nullptr);
}

// A heading is drawn whole: the dots over a capital umlaut reach above League Spartan's
// ascent, and the title's box has room for them in both models; a title without such glyphs
// keeps the size it had.
TEST(Panel, AHeadingsBoxHoldsItsGlyphsWhole) {
  struct Case {
    const char* title;
    bool reachesAbove;
  };
  const Case cases[] = {{"AUSL\u00d6SEPUNKT", true}, {"\u00c4NDERUNGEN", true}, {"ACTUATION POINT", false}};
  for (const FrameKind kind : {FrameKind::sixty, FrameKind::tkl}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " " + c.title);
      Window w(kind);
      WidgetContainer panel(QSize(300, 200), {}, &w.top);
      panel.show();
      auto* trailing = new CustomSwitch(true);
      const QString text = QString::fromUtf8(c.title);
      QWidget* header = WidgetContainer::buildHeader({text, {}, std::nullopt, {trailing}, QPointF(32, 24)}, &panel);
      header->show();
      w.clock.settle();
      auto* title = header->findChild<QLabel*>(QStringLiteral("panelTitle"));
      ASSERT_NE(title, nullptr);
      // Where the label draws its line: centred in its contents. The glyphs' outlines stand
      // inside the box.
      const QFontMetricsF fm(title->font());
      // The baseline is worked out as for a single vertically centred line: half of the spare
      // height, then the ascent. With contents from 4, 20 high, a font height of 16 and an ascent
      // of 12, it is at 4 + 2 + 12 = 18.
      const QRect contents = title->contentsRect();
      const double baseline = contents.top() + (contents.height() - fm.height()) / 2 + fm.ascent();
      QPainterPath outline;
      // The outline is built with its baseline at y 0, so what stands above the line has negative
      // y. Moving it down by the baseline gives the label's own coordinates, where 0 and height()
      // are the edges that would cut the glyphs.
      outline.addText(0, 0, title->font(), text);
      const QRectF ink = outline.boundingRect().translated(0, baseline);
      EXPECT_GE(ink.top(), 0) << "the glyphs' top inside the box";
      EXPECT_LE(ink.bottom(), title->height());
      // This checks the table itself. The ink above the baseline less the ascent must be at least
      // half a pixel for the umlaut titles and less for the plain one. With a font whose umlauts
      // stay under the ascent, the checks above would pass without proving anything.
      EXPECT_EQ(-outline.boundingRect().top() - fm.ascent() >= 0.5, c.reachesAbove)
          << -outline.boundingRect().top() << " " << fm.ascent();
      if (!c.reachesAbove) {
        // An ordinary label with the same text, font and margins gives the size the title would
        // have without any extra room, so a heading without tall glyphs must not have grown.
        QLabel plain(text);
        plain.setFont(title->font());
        plain.setContentsMargins(title->contentsMargins());
        EXPECT_EQ(title->sizeHint(), plain.sizeHint());
      }
    }
  }
}

// --- colour tile

TEST(ColorTile, FollowsThePickersSelectedTileAndReportsItsOwnColour) {
  Window w;
  FrameTheme::of(&w.top)->setTkl(TKLTheme::tkl(), false);
  // The tile has index 0 and is given a pointer to the selection, not a copy of it. Starting at 2
  // makes it begin unselected, and the later set() calls have to reach the tile through that
  // shared value.
  quillon::model::StateData<int> selected(2);
  TileColorOption tile(QStringLiteral("Color"), QColor(0x11, 0x22, 0x33), 0, &selected, &w.top);
  tile.show();
  EXPECT_EQ(tile.size(), QSize(210, 40));
  EXPECT_FALSE(tile.highlighted());
  selected.set(0);  // no rebuild by the owner
  EXPECT_TRUE(tile.highlighted());
  // No selection differs from index 0. If the empty value were read as 0, this tile would stay
  // highlighted.
  selected.set(std::nullopt);
  EXPECT_FALSE(tile.highlighted());
  selected.set(0);
  QSignalSpy spy(&tile, &TileColorOption::colorTapped);
  QTest::mouseClick(&tile, Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).value<QColor>(), QColor(0x11, 0x22, 0x33));
  // The swatch: 100 x 27, 17 from the right edge, centred.
  auto* swatch = tile.findChild<QWidget*>(QStringLiteral("swatch"));
  ASSERT_NE(swatch, nullptr);
  // The left edge is 210 - 17 - 100 = 93. The top is 13 / 2 in whole numbers, so 6, which leaves 6
  // above the swatch and 7 below it.
  EXPECT_EQ(swatch->geometry(), QRect(210 - 17 - 100, (40 - 27) / 2, 100, 27));
  const QImage shot = tile.grab().toImage();
  EXPECT_EQ(shot.pixelColor(swatch->geometry().center()), QColor(0x11, 0x22, 0x33));
  // The point (5, 5) is well outside the swatch and shows the tile's own background. It is in the
  // highlight colour because the selection was set back to 0 before the click.
  EXPECT_EQ(shot.pixelColor(5, 5), QColor::fromRgba(0xFF0080FF));  // highlighted
  // The picker's value may go before the tile.
  {
    // Scope order alone would destroy the tile before the value. The explicit reset() turns that
    // round, so the tile is still alive when its value goes, and its destructor then runs without
    // being able to use that value.
    auto gone = std::make_unique<quillon::model::StateData<int>>(1);
    TileColorOption other(QStringLiteral("Other"), Qt::red, 1, gone.get(), &w.top);
    EXPECT_TRUE(other.highlighted());
    gone.reset();
  }
}

// --- multisampling bar

TEST(MultisamplingBar, PressDragAndReleaseRules) {
  // An empty reported value means that the step tells the owner nothing, and dragging is the state
  // after the step. Both are needed, as a release reports nothing and yet ends the drag.
  struct Step {
    enum Kind { press, move, release } kind;
    double x;
    std::optional<double> reported;
    bool dragging;
  };
  // Positions map in proportion to the width: 170 of 340 with a maximum of 8 is 4. While dragging,
  // -10 and 400 are held to 0 and 8, so leaving the bar does not end the drag.
  struct Case {
    const char* name;
    double width, maximum;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"press, then drag past both ends",
       340,
       8,
       {{Step::press, 170, 4, true}, {Step::move, -10, 0, true}, {Step::move, 400, 8, true},
        {Step::release, 0, {}, false}, {Step::move, 100, {}, false}}},
      {"a move without a press reports nothing", 340, 8, {{Step::move, 170, {}, false}}},
      {"no range takes no input", 340, 0, {{Step::press, 170, {}, false}, {Step::move, 10, {}, false}}},
      {"no width takes no input", 0, 8, {{Step::press, 0, {}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One rules object serves all steps of a case, because whether a move reports anything depends
    // on the press or release before it.
    BarSliderRules rules(c.width, c.maximum);
    for (const Step& s : c.steps) {
      // It stays empty for a release, which has no value to return, and so can be compared with
      // the empty entry of the table.
      std::optional<double> got;
      if (s.kind == Step::press) got = rules.press(s.x);
      if (s.kind == Step::move) got = rules.move(s.x);
      if (s.kind == Step::release) rules.release();
      EXPECT_EQ(got, s.reported);
      EXPECT_EQ(rules.dragging(), s.dragging);
    }
  }
  EXPECT_EQ(BarSliderRules(340, 8).filled(2), 0.25);
  // With a maximum of 0 there is no share to compute, and the empty result spares the painter a
  // division by zero.
  EXPECT_EQ(BarSliderRules(340, 0).filled(2), std::nullopt);
}

TEST(MultisamplingBar, TheEndReportsTheOwnersValue) {
  for (FrameKind model : {FrameKind::sixty, FrameKind::tkl}) {
    Window w(model);
    MultisamplingSlider bar(2, 8, 340, {}, &w.top);
    bar.move(10, 10);
    bar.show();
    // The two models draw the bar at different heights. The presses below use y 5, which is inside
    // both.
    EXPECT_EQ(bar.height(), model == FrameKind::sixty ? 16 : 14);
    QSignalSpy changed(&bar, &MultisamplingSlider::changed);
    QSignalSpy ended(&bar, &MultisamplingSlider::changeEnded);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(170, 5));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), 4);
    // The owner keeps a whole number of its own.
    bar.setValue(3);
    // The event is built by hand so that it carries the held left button, as a real drag does. Its
    // x of 400 is beyond the bar's 340, so the value reported has to be held to 8.
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 5), bar.mapToGlobal(QPointF(400, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_DOUBLE_EQ(changed.at(1).at(0).toDouble(), 8);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(400, 5));
    ASSERT_EQ(ended.count(), 1);
    // The end carries 3, the value the owner set, and not the 8 of the last move. An owner that
    // rounds or refuses a value gets its own back and can store it as it is.
    EXPECT_DOUBLE_EQ(ended.at(0).at(0).toDouble(), 3);
  }
}

TEST(MultisamplingBar, TheFilledShareOfTheBar) {
  Window w(FrameKind::sixty);
  MultisamplingSlider bar(4, 8, 200, {}, &w.top);
  bar.show();
  QImage shot = bar.grab().toImage();
  // With 4 of 8 on a bar 200 wide the fill ends at x 100. Both samples are 50 away from that edge,
  // at half of the bar's height of 16.
  EXPECT_EQ(shot.pixelColor(50, 8), QColor::fromRgba(0xFF0080FF));
  EXPECT_EQ(shot.pixelColor(150, 8), QColor(Qt::white));
  // This column is in the empty half, where the middle was just found white, so blue on the top
  // row can come from the outline alone.
  EXPECT_EQ(shot.pixelColor(150, 0), QColor::fromRgba(0xFF0080FF));  // the border
  // The value stays 4 while the range disappears, so this covers a bar whose value is above its
  // maximum as well as one without a range.
  bar.setMaximum(0);  // no range: an empty bar
  shot = bar.grab().toImage();
  EXPECT_EQ(shot.pixelColor(50, 8), QColor(Qt::white));
}

// The TKL looks round the bar's ends by half its height, the empty track and the filled part
// alike; the 60% bar keeps its square, outlined ends.
TEST(MultisamplingBar, TheTklLooksRoundTheEnds) {
  struct Case {
    const char* name;
    FrameKind kind;
    const TKLTheme* theme;
    bool round;
  };
  const Case cases[] = {{"sixty", FrameKind::sixty, nullptr, false},
                        {"tkl", FrameKind::tkl, &TKLTheme::tkl(), true},
                        {"tklDark", FrameKind::tkl, &TKLTheme::tklDark(), true},
                        {"tavrin", FrameKind::tkl, &TKLTheme::tavrin(), true},
                        {"tavrinDark", FrameKind::tkl, &TKLTheme::tavrinDark(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(c.kind);
    if (c.theme) FrameTheme::of(&w.top)->setTkl(*c.theme, false);
    // Empty and full are the two values at which both ends of the bar have one colour. At a value
    // in between, the left end would show the fill and the right end the track, and one expected
    // colour would not do.
    for (const double value : {0.0, 8.0}) {
      SCOPED_TRACE(value);
      MultisamplingSlider bar(value, 8, 200, {}, &w.top);
      bar.show();
      const Look::BarSlider& look = Look::of(&bar).barSlider;
      const QColor body = value > 0 ? look.fill : look.track;
      // The bar alone, on nothing: what it leaves out stays transparent.
      QImage shot(bar.size(), QImage::Format_ARGB32_Premultiplied);
      shot.fill(Qt::transparent);
      // The empty flags matter: by default render() also paints the window background, which could
      // make the corners opaque and hide the rounding this test looks for.
      bar.render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
      const int mid = bar.height() / 2, right = bar.width() - 1, bottom = bar.height() - 1;
      // Beside the ends' middle the bar is its colour; its corners are drawn only when square.
      for (const QPoint at : {QPoint(1, mid), QPoint(right - 1, mid), QPoint(100, mid)})
        EXPECT_EQ(shot.pixelColor(at), body) << at.x();
      for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        EXPECT_EQ(shot.pixelColor(corner).alpha(), c.round ? 0 : 255) << corner.x() << "," << corner.y();
    }
  }
}

// --- preview player

TEST(GifPlayer, AssetPaths) {
  // A packaged path moves under the resource prefix, while an absolute one keeps its folder. Each
  // .mp4 in the name becomes .gif, not just the last, as a.mp4.mp4 shows, and a path that already
  // ends in .gif keeps its name.
  struct Case {
    QString given, read;
  };
  const Case cases[] = {
      {QStringLiteral("assets/gifs/mod_tap.mp4"), QStringLiteral(":/quillon/ui/gifs/mod_tap.gif")},
      {QStringLiteral("assets/gifs/mod_tap.gif"), QStringLiteral(":/quillon/ui/gifs/mod_tap.gif")},
      {QStringLiteral("/tmp/a.mp4.mp4"), QStringLiteral("/tmp/a.gif.gif")},
  };
  for (const Case& c : cases) EXPECT_EQ(gifAssetPath(c.given), c.read) << qPrintable(c.given);
}

TEST(GifPlayer, PlaysOnTheClockOrShowsThePlaceholder) {
  Window w;
  GifPlayer player(QStringLiteral("assets/gifs/rapid_trigger.mp4"), QSize(256, 256), &w.top);
  player.show();
  ASSERT_TRUE(player.loaded());
  ASSERT_GT(player.frameCount(), 1);
  EXPECT_EQ(player.currentFrame(), 0);
  w.clock.advance(300);  // frames of 80 ms
  // 300 ms hold three whole frames of 80 ms, which end at 240, and part of a fourth, so the player
  // is on frame 3 counted from 0.
  EXPECT_EQ(player.currentFrame(), 3);
  // Played through: it starts again.
  for (int i = 0; i < 100 && player.currentFrame() != 0; ++i) w.clock.advance(50);
  // The loop advances at most 100 x 50 ms, so a player that never starts again fails here instead
  // of hanging the test. The 50 ms step is shorter than a frame, so frame 0 is not skipped unseen.
  EXPECT_EQ(player.currentFrame(), 0);

}

// An image that cannot be read: the two console lines, and in its place the grey box with the
// play icon over the notice.
TEST(GifPlayer, AnImageThatCannotBeLoadedShowsTheNoticeAndSaysWhy) {
  Window w;
  const QString cases[] = {QStringLiteral("/nonexistent/preview.gif"), QStringLiteral("assets/gifs/none.mp4")};
  for (const QString& path : cases) {
    SCOPED_TRACE(qPrintable(path));
    // The capture has to start before the player is made, because the constructor does the loading
    // and prints the two lines. It is ended straight after, before a check can leave the loop.
    testing::internal::CaptureStdout();
    GifPlayer missing(path, QSize(256, 200), &w.top);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(missing.loaded());
    const size_t error = out.find("Error loading GIF: ");
    const size_t trace = out.find("Stack trace: ");
    ASSERT_NE(error, std::string::npos) << out;
    ASSERT_NE(trace, std::string::npos) << out;
    EXPECT_LT(error, trace);
    // The search starts at the error line, so a path printed earlier in the output would not
    // count.
    EXPECT_NE(out.find(missing.resolvedPath().toStdString(), error), std::string::npos) << "names the file";
    missing.show();
    const QImage shot = missing.grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 20), QColor::fromRgba(0xFFE0E0E0));
    EXPECT_NE(shot.pixelColor(0, 0), QColor::fromRgba(0xFFE0E0E0)) << "corners of radius 8";
    // Centred: the 48-pixel icon, 8 below it the line of text, both grey on the box.
    const auto greyIn = [&](QRect r) {
      int n = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
          const QColor c = shot.pixelColor(x, y);
          // The box is 0xE0 in every channel, so the limit of 0xC0 counts what is drawn on it and
          // not the box. Channels within 8 of one another mean grey, allowing for small rounding
          // differences.
          if (c.red() < 0xC0 && std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8) ++n;
        }
      return n;
    };
    const int textH = QFontMetrics(fontFor(FontFace::visby, 12, 400)).height();
    // Icon, gap and text are centred as one block. With a text height of 16, for example, it is 72
    // high and starts at (200 - 72) / 2 = 64. The height comes from the font, since it can vary
    // between systems.
    const int top = (200 - (48 + 8 + textH)) / 2;
    EXPECT_GT(greyIn(QRect(128 - 24, top, 48, 48)), 40) << "the play icon";
    EXPECT_GT(greyIn(QRect(40, top + 56, 176, textH)), 40) << "the notice";
    // The strip begins 8 inside the box to keep clear of the rounded corners, and ends just above
    // the icon.
    EXPECT_EQ(greyIn(QRect(8, 8, 60, top - 8)), 0) << "nothing else";
  }
}

// A preview plays only while it is shown: hidden, its clock stops and it paints nothing.
TEST(GifPlayer, AHiddenPreviewStopsItsClock) {
  Window w;
  GifPlayer player(QStringLiteral("assets/gifs/rapid_trigger.gif"), QSize(256, 256), &w.top);
  player.show();
  ASSERT_TRUE(player.loaded());
  // The player's timer is looked up as its child, so the test can see that it has stopped and not
  // merely that the frame stayed the same.
  auto* timer = player.findChild<UiTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  player.hide();
  EXPECT_FALSE(timer->isActive());
  const int frame = player.currentFrame();
  w.clock.advance(5000);
  EXPECT_EQ(player.currentFrame(), frame) << "no frame decoded while hidden";
  player.show();
  EXPECT_TRUE(timer->isActive());
  for (int ms = 0; ms < 5000 && player.currentFrame() == frame; ms += 20) w.clock.advance(20);
  EXPECT_NE(player.currentFrame(), frame) << "it plays again once shown";
  // A window that is hidden hides it too.
  w.top.hide();
  // The player itself was not told to hide here. It has to notice that it went out of sight along
  // with its window, or the timer would keep running for nobody.
  EXPECT_FALSE(timer->isActive());
}

TEST(GifPlayer, EveryHelpAnimationIsPackaged) {
  Window w;
  for (const char* name : {"dynamic_keystroke", "mod_tap", "quick_tap", "toggle_key", "ultra_shot", "rapid_trigger",
                           "actuation_point", "multisampling", "gamepad_enable_keyboard_keys",
                           "gamepad_mapping_override", "snappy_joystick"}) {
    GifPlayer player(QStringLiteral("assets/gifs/%1.gif").arg(QLatin1String(name)), QSize(64, 64), &w.top);
    // This is not an ASSERT, so one run names each animation that is missing instead of stopping
    // at the first.
    EXPECT_TRUE(player.loaded()) << name;
    EXPECT_GT(player.frameCount(), 1) << name;
  }
}

// --- help bubbles

TEST(TooltipIcon, HoveringShowsTheBubbleWithItsPlayingAnimationAndLeavingFreesIt) {
  Window w;  // 800 x 600: the bubble is at most 180 high
  auto* badge = new TooltipIcon(TooltipContent::animated(QStringLiteral("Tap for one key, hold for another"),
                                                         QStringLiteral("assets/gifs/mod_tap.gif")),
                                std::nullopt, &w.top);
  badge->move(300, 400);
  badge->show();
  w.clock.advance(20);
  // The pointer enters the badge (the window walk gives real pointer input).
  const QPointF in = QRectF(badge->rect()).center();
  // The event carries the same point in the badge's, the window's and the screen's coordinates, as
  // Qt delivers it.
  QEnterEvent enter(in, badge->mapTo(&w.top, in), badge->mapToGlobal(in));
  QApplication::sendEvent(badge, &enter);
  w.clock.advance(150);
  EXPECT_FALSE(badge->controller()->isShown()) << "not before 200 ms";
  // 150 + 100 ms pass the show delay of 200, so the bubble is checked on both sides of it. The
  // hide below works alike: 120 ms exceed its delay of 100.
  w.clock.advance(100);
  ASSERT_TRUE(badge->controller()->isShown());
  QWidget* bubble = badge->controller()->bubble();
  auto* player = bubble->findChild<GifPlayer*>(QStringLiteral("tooltipAnimation"));
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->loaded());
  EXPECT_TRUE(player->isVisible());
  // Shrunk to fit the bubble's 180 (less its margins) rather than cut.
  EXPECT_EQ(player->size(), QSize(172, 172));
  EXPECT_TRUE(QRect(QPoint(), bubble->size()).contains(player->geometry()));
  EXPECT_TRUE(QRect(QPoint(), w.top.size()).contains(bubble->geometry()));
  EXPECT_LT(bubble->geometry().bottom(), badge->y()) << "room above: above the badge";
  const int first = player->currentFrame();
  for (int ms = 0; ms < 5000 && player->currentFrame() == first; ms += 20) w.clock.advance(20);
  EXPECT_NE(player->currentFrame(), first) << "it plays while shown";

  // A QPointer turns null when its object is deleted, so the last check tells a deleted player
  // from one that is merely hidden, without touching freed memory.
  const QPointer<GifPlayer> gone = player;
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(badge, &leave);
  EXPECT_FALSE(badge->hovered());
  w.clock.advance(120);
  EXPECT_FALSE(badge->controller()->isShown());
  EXPECT_TRUE(gone.isNull()) << "the animation goes with the bubble";
}

// --- keys of the drawn keyboards

TEST(DrawnKeyboardKeys, TheRuleOfTheKeysThatDrawnKeyboardsTake) {
  // X key codes (Linux input code + 8): left Shift 50, right Shift 62, left Alt 64, right Alt
  // 108, left Ctrl 37, right Ctrl 105, Space 65.
  struct Case {
    // Qt gives both Shift keys the same key value, and likewise both Alt and both Ctrl keys, so
    // the scan code has to tell the sides apart. With an unknown code of 0 the key counts as the
    // left one.
    const char* name;
    int key;
    uint32_t scan;
    DrawnKeyboardKey which;
  };
  const Case cases[] = {
      {"space", Qt::Key_Space, 65, DrawnKeyboardKey::space},
      {"left shift", Qt::Key_Shift, 50, DrawnKeyboardKey::leftShift},
      {"right shift", Qt::Key_Shift, 62, DrawnKeyboardKey::none},
      {"left alt", Qt::Key_Alt, 64, DrawnKeyboardKey::leftAlt},
      {"right alt", Qt::Key_Alt, 108, DrawnKeyboardKey::none},
      {"left ctrl", Qt::Key_Control, 37, DrawnKeyboardKey::leftCtrl},
      {"right ctrl", Qt::Key_Control, 105, DrawnKeyboardKey::none},
      {"shift of no known code", Qt::Key_Shift, 0, DrawnKeyboardKey::leftShift},
      {"a letter", Qt::Key_A, 38, DrawnKeyboardKey::none},
  };
  for (const Case& c : cases) EXPECT_EQ(drawnKeyboardKeyOf(c.key, c.scan), c.which) << c.name;

  struct Event {
    // Whether an event is taken and whether Ctrl counts as held are separate results. A Ctrl
    // released in a text field is left to the field and still clears the state; otherwise Ctrl
    // would stay held after the focus moved.
    DrawnKeyboardKey key;
    bool down, repeat, textField;
    bool taken, ctrlAfter;
  };
  // The Ctrl state is shared by the whole process and not held by an object, so it is cleared
  // first to make the table independent of tests that ran before.
  DrawnKeyboardKeys::resetCtrl();
  const Event events[] = {
      {DrawnKeyboardKey::space, true, false, false, true, false},
      {DrawnKeyboardKey::space, true, true, false, false, false},  // repeats pass
      {DrawnKeyboardKey::space, true, false, true, false, false},  // a text field types it
      {DrawnKeyboardKey::leftShift, false, false, true, false, false},
      {DrawnKeyboardKey::leftAlt, true, false, false, true, false},
      {DrawnKeyboardKey::leftCtrl, true, false, false, true, true},
      {DrawnKeyboardKey::leftCtrl, false, false, true, false, false},  // tracked, not taken
      {DrawnKeyboardKey::none, true, false, false, false, false},
  };
  for (const Event& e : events) {
    EXPECT_EQ(DrawnKeyboardKeys::handle(e.key, e.down, e.repeat, e.textField), e.taken);
    EXPECT_EQ(DrawnKeyboardKeys::ctrlHeld(), e.ctrlAfter);
  }

  Window w;
  QLineEdit line;
  QSpinBox spin;
  QComboBox fixed, editable;
  editable.setEditable(true);
  QPushButton button;
  EXPECT_TRUE(isTextField(&line));
  EXPECT_TRUE(isTextField(&spin));
  // A combo box counts as a text field when it can be typed into, so the same class gives both
  // answers here. Without a focused widget the pointer is null, and that is no text field.
  EXPECT_TRUE(isTextField(&editable));
  EXPECT_FALSE(isTextField(&fixed));
  EXPECT_FALSE(isTextField(&button));
  EXPECT_FALSE(isTextField(nullptr));
}

TEST(DrawnKeyboardKeys, AFieldTypesASpaceWhileADrawnKeyboardExistsAndAButtonDoesNotGetIt) {
  Window w;
  QLineEdit edit(&w.top);
  edit.move(10, 10);
  edit.show();
  QPushButton button(QStringLiteral("b"), &w.top);
  button.move(10, 60);
  button.show();
  QSignalSpy clicked(&button, &QPushButton::clicked);
  auto keyboardView = std::make_unique<QObject>();
  new DrawnKeyboardKeyFilter(keyboardView.get());
  edit.setFocus();
  // Which keys are taken depends on the focused widget, so without real focus the checks below
  // would say nothing about the rule.
  if (QApplication::focusWidget() != &edit) GTEST_SKIP() << "no focus on this platform";
  QTest::keyClicks(&edit, QStringLiteral("a b"));
  EXPECT_EQ(edit.text(), QStringLiteral("a b"));
  // A focused button is not pressed by Space while a drawn keyboard takes it.
  button.setFocus();
  QTest::keyClick(&button, Qt::Key_Space);
  // A focused push button is normally clicked when Space is released. No click here means the
  // filter kept the key from the button.
  EXPECT_EQ(clicked.count(), 0);
  // The view gone, Space reaches the button again.
  keyboardView.reset();
  QTest::keyClick(&button, Qt::Key_Space);
  // The count is the total since the spy was made, so 1 also shows that the earlier Space was
  // dropped and not delivered late.
  EXPECT_EQ(clicked.count(), 1);
}
