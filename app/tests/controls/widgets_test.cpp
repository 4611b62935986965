// The controls' interactions, driven by QTest events on the offscreen platform with the
// manual clock.
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "controls/themed_window.h"
#include "ui/anim/clock.h"
#include "ui/controls/controls.h"
#include "ui/controls/entry_filter.h"
#include "ui/controls/testers.h"
#include "ui/overlay/overlay_host.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/painting.h"
#include "ui/widgets/plain_label.h"

using namespace quillon::ui;
using namespace quillon::ui::controls;
using quillon::ui::test_support::Window;

namespace {

struct MenuRun {
  int answers = 0;
  std::optional<int> last;
  std::function<void(std::optional<int>)> done() {
    return [this](std::optional<int> r) {
      ++answers;
      last = r;
    };
  }
};

QPointer<TransparentMenu> openMenu(Window& w, MenuRun& run) {
  MenuOptions o;
  o.items = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  o.position = QPointF(50, 50);
  auto menu = showTransparentMenu(&w.top, o, run.done());
  w.clock.settle(1000);
  return menu;
}

// Dark pixels (text) in the rows from top to the image's bottom.
int inkBelow(const QImage& image, int top) {
  int n = 0;
  for (int y = std::max(0, top); y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 160) ++n;
    }
  }
  return n;
}

}  // namespace

TEST(Menu, DefaultsAndUnrolling) {
  MenuRun run;  // outlives the window, whose end completes an open menu
  Window w;
  auto menu = openMenu(w, run);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->width(), 135);
  EXPECT_EQ(menu->height(), 81);
  EXPECT_EQ(menu->unrolled(), 1.0);
}

TEST(Menu, EachRouteCompletesExactlyOnce) {
  enum class Route { choice, outsideRelease, wheel, resize, windowClosed };
  for (Route route : {Route::choice, Route::outsideRelease, Route::wheel, Route::resize,
                      Route::windowClosed}) {
    MenuRun run;  // outlives the window, whose end completes an open menu
    auto w = std::make_unique<Window>();
    auto menu = openMenu(*w, run);
    ASSERT_TRUE(menu);
    switch (route) {
      case Route::choice:
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(1).center().toPoint());
        break;
      case Route::outsideRelease:
        QTest::mouseClick(&w->top, Qt::LeftButton, {}, QPoint(600, 500));
        break;
      case Route::wheel: {
        QWheelEvent wheel(QPointF(600, 500), w->top.mapToGlobal(QPointF(600, 500)), {}, QPoint(0, 120),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w->top, &wheel);
        break;
      }
      case Route::resize:
        w->top.resize(700, 500);
        break;
      case Route::windowClosed:
        w.reset();
        break;
    }
    if (w) {
      w->clock.settle(2000);
      // A second route after the first does nothing.
      QTest::mouseClick(&w->top, Qt::LeftButton, {}, QPoint(600, 500));
      w->clock.settle(2000);
      EXPECT_FALSE(w->entry("transparentMenu")) << static_cast<int>(route);
    }
    EXPECT_EQ(run.answers, 1) << static_cast<int>(route);
    EXPECT_EQ(run.last, route == Route::choice ? std::optional<int>(1) : std::nullopt);
  }
}

TEST(Menu, PressMovedOffChoosesNothing) {
  MenuRun run;  // outlives the window, whose end completes an open menu
  Window w;
  auto menu = openMenu(w, run);
  QTest::mousePress(menu, Qt::LeftButton, {}, menu->itemRect(0).center().toPoint());
  QTest::mouseRelease(menu, Qt::LeftButton, {}, menu->itemRect(2).center().toPoint());
  w.clock.settle(1000);
  EXPECT_EQ(run.answers, 0);
  EXPECT_TRUE(w.entry("transparentMenu"));
}

TEST(Dropdown, TklListsTheOthersAndReportsTheChoice) {
  Window w;
  DropdownField::Style s;
  s.box = false;
  DropdownField field({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}, 1, s, &w.top);
  field.setGeometry(10, 10, 220, 37);
  field.show();
  QSignalSpy changed(&field, &DropdownField::changed);
  field.open();
  w.clock.settle(1000);
  ASSERT_TRUE(field.menu());
  EXPECT_EQ(field.menu()->options().items, (std::vector<QString>{QStringLiteral("x"), QStringLiteral("z")}));
  EXPECT_TRUE(field.isOpen());
  QTest::mouseClick(field.menu(), Qt::LeftButton, {}, field.menu()->itemRect(1).center().toPoint());
  w.clock.settle(1000);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
  EXPECT_EQ(field.current(), 2);
  EXPECT_FALSE(field.isOpen());
  w.clock.advance(500);
  EXPECT_EQ(field.arrowTurn(), 0);
  // Without a choice it cannot open.
  DropdownField empty({QStringLiteral("x")}, std::nullopt, s, &w.top);
  empty.open();
  EXPECT_FALSE(empty.menu());
}

// A short field (the colour picker's format, 72 wide) shows its whole choice up to the chevron,
// also drawn scaled down as the TKL canvas is in a 1400 x 800 window: the text's ink reaches
// as far as the same text drawn without bounds.
TEST(Dropdown, AShortFieldShowsItsWholeChoiceWhenDrawnScaledDown) {
  Window w;
  DropdownField::Style s;
  s.box = false;
  for (const QString& item : {QStringLiteral("RGB"), QStringLiteral("HSV"), QStringLiteral("HSL"), QStringLiteral("HEX")}) {
    SCOPED_TRACE(item.toStdString());
    DropdownField field({item}, 0, s, &w.top);
    field.setGeometry(10, 10, 72, 27);
    field.show();
    const double scale = 1400.0 / 1920.0;
    const auto inkRight = [&](const std::function<void(QPainter&)>& paint) {
      QImage image(QSize(80, 30), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter p(&image);
      p.scale(scale, scale);
      paint(p);
      p.end();
      // The rightmost dark column left of the chevron (which starts 28 from the field's right).
      int right = -1;
      for (int x = 0; x < static_cast<int>((72 - 28) * scale); ++x) {
        for (int y = 0; y < image.height(); ++y) {
          if (qGray(image.pixel(x, y)) < 128) right = x;
        }
      }
      return right;
    };
    const int shown = inkRight([&](QPainter& p) { field.render(&p, QPoint(), QRegion(), QWidget::DrawChildren); });
    const int whole = inkRight([&](QPainter& p) {
      quillon::ui::paintText(p, QRectF(12, 0, 200, 27), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, item,
                    Look::of(&field).dropdown.text);
    });
    EXPECT_GE(shown, whole) << "the choice is cut";
  }
}

// Items with help: the field's bubble tells the chosen item's, each row of the open menu its
// own item's (an item without help has no bubble), and none stays once the menu is gone.
TEST(Dropdown, EachItemShowsItsOwnHelpOnTheFieldAndOnItsRow) {
  Window w;
  DropdownField::Style s;
  s.box = false;
  const std::vector<QString> items{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
  s.itemTip = [&items](int i) { return i == 2 ? TooltipContent() : TooltipContent(QStringLiteral("about ") + items[static_cast<size_t>(i)]); };
  DropdownField field(items, 1, s, &w.top);
  field.setGeometry(10, 10, 220, 37);
  field.show();
  ASSERT_NE(field.tip(), nullptr);
  EXPECT_EQ(field.tip()->content().text, QStringLiteral("about y"));
  field.setCurrent(0);
  EXPECT_EQ(field.tip()->content().text, QStringLiteral("about x")) << "it follows the choice";
  field.setCurrent(1);

  field.open();
  w.clock.settle(1000);
  auto* menu = field.menu().data();
  ASSERT_NE(menu, nullptr);  // rows: x, z
  struct Row {
    int row;
    const char* help;  // none: no bubble
  };
  for (const Row r : {Row{0, "about x"}, Row{1, nullptr}, Row{0, "about x"}}) {
    SCOPED_TRACE(r.row);
    QTest::mouseMove(menu, menu->itemRect(r.row).center().toPoint());
    w.clock.advance(250);
    if (!r.help) {
      EXPECT_EQ(menu->rowTip(), nullptr);
      EXPECT_FALSE(w.top.findChild<QWidget*>(QStringLiteral("tooltipBubble")));
      continue;
    }
    ASSERT_NE(menu->rowTip(), nullptr);
    EXPECT_TRUE(menu->rowTip()->isShown());
    EXPECT_EQ(menu->rowTip()->content().text, QString::fromLatin1(r.help));
  }
  QPointer<QWidget> bubble = menu->rowTip()->bubble();
  ASSERT_TRUE(bubble);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(1).center().toPoint());
  EXPECT_FALSE(bubble) << "the bubble goes as the menu starts to close";
  w.clock.settle(1000);
  EXPECT_EQ(field.current(), 2);
  EXPECT_TRUE(field.tip()->content().text.isEmpty());
  field.tip()->show();
  w.clock.advance(250);
  EXPECT_FALSE(field.tip()->isShown()) << "no bubble for an item without help";
}

TEST(Dropdown, SixtyDismissLeavesTheChoice) {
  Window w;
  TileDropdown tile(QStringLiteral("Effect"), {QStringLiteral("a"), QStringLiteral("b")}, 0, false, &w.top);
  tile.show();
  EXPECT_EQ(tile.dropdown()->width(), 110);
  QSignalSpy changed(&tile, &TileDropdown::changed);
  QSignalSpy open(tile.dropdown(), &DropdownField::menuOpenChanged);
  tile.dropdown()->open();
  w.clock.settle(1000);
  QTest::mouseClick(&w.top, Qt::LeftButton, {}, QPoint(700, 500));
  w.clock.settle(1000);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(open.count(), 2);
  EXPECT_EQ(tile.selected(), 0);
}

// The box's choice is rolling text: a name too long for the box rolls to its end (nothing cut
// with an ellipsis), one that fits stands still; a press on the text opens the menu.
TEST(Dropdown, ALongChoiceRollsToItsEndInsteadOfBeingCut) {
  struct Case {
    const char* name;
    QString text;
    bool rolls;
  };
  const Case cases[] = {
      {"fits", QStringLiteral("Beacon"), false},
      {"English", QStringLiteral("Circle Left/Right"), true},
      {"German", QStringLiteral("Band-S\u00e4ttigung"), true},
      {"Russian", QStringLiteral("\u041a\u0440\u0443\u0433 \u0432\u043b\u0435\u0432\u043e/\u0432\u043f\u0440\u0430\u0432\u043e"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(FrameKind::sixty);
    TileDropdown tile(QStringLiteral("Effect"), {QStringLiteral("Solid"), c.text}, 1, false, &w.top);
    tile.move(20, 20);
    // The lighting panel's box: 108 wide, the choice 16 in and 35 narrower.
    tile.dropdown()->resize(108, tile.dropdown()->height());
    tile.show();
    w.clock.settle();
    auto* choice = tile.dropdown()->findChild<OverflowText*>();
    ASSERT_TRUE(choice);
    // The text 16 in and 35 narrower than the box; the strip standing on the box's fill, a
    // little wider than the text and clear of the outline and the arrow: a rolling step
    // repaints the strip alone, not the box, the tile and the panel beneath it.
    const QRect text = choice->contentsRect().translated(choice->pos());
    EXPECT_EQ(text, QRect(16, 2, 108 - 35, tile.dropdown()->height() - 4));
    EXPECT_TRUE(QRect(1, 1, 108 - 14, tile.dropdown()->height() - 2).contains(choice->geometry()));
    EXPECT_GT(choice->width(), text.width());
    EXPECT_TRUE(choice->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(choice->shownLines(), QStringList{c.text}) << "the whole name, uncut";
    EXPECT_EQ(choice->decision().show == OverflowDecision::Show::scrolling, c.rolls);
    EXPECT_EQ(choice->decision().tooltip, c.rolls);
    const double width = QFontMetricsF(TextStyle{FontFace::visby, 12, 500, 1.2, Argb(0xFF000000)}.font())
                             .horizontalAdvance(c.text);
    if (c.rolls) {
      // The first sweep moves the strip in whole pixels (so a tick that leaves it on its pixel
      // repaints nothing); then the name's end stands at the box's right edge.
      double last = 0;
      int steps = 0;
      for (int ms = 0; ms < choice->decision().firstSweepMs + 100; ms += 4) {
        w.clock.advance(4);
        EXPECT_EQ(choice->offset(), std::round(choice->offset()));
        if (choice->offset() != last) ++steps;
        last = choice->offset();
      }
      EXPECT_LE(steps, std::ceil(choice->decision().distance) + 1);
      EXPECT_NEAR(choice->offset(), width + 4 - text.width(), 0.5);
    }
    // A new choice shows in the same text.
    tile.dropdown()->setCurrent(0);
    EXPECT_EQ(choice->shownLines(), QStringList{QStringLiteral("Solid")});
    // A press on the text goes on to the box.
    const QPoint at = choice->mapTo(&w.top, choice->rect().center());
    QWidget* under = w.top.childAt(at);
    ASSERT_EQ(under, choice);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&w.top, at));
    w.clock.settle(1000);
    EXPECT_TRUE(tile.dropdown()->isOpen());
  }
}

// A field whose choice rolls lists its other names in a menu of the field's width, each in a
// text as wide as the field's choice from the rows' left padding: a name that fits stands
// still, a longer one rolls there to its end, uncut, on its row's fill (at rest and under the
// pointer); a press on a rolling name chooses its row.
TEST(Dropdown, AFieldWhoseChoiceRollsRollsTheNamesOfItsMenuInTheirRows) {
  Window w;
  DropdownField::Style s;
  s.box = false;
  s.rollingChoice = 100;
  const std::vector<QString> items{QStringLiteral("Beacon"), QStringLiteral("Pinwheels"),
                                   QStringLiteral("Kreis au\u00dfen/innen doppelt"),
                                   QStringLiteral("\u0414\u0432\u043e\u0439\u043d\u043e\u0439 \u043a\u0440\u0443\u0433 "
                                                  "\u043d\u0430\u0440\u0443\u0436\u0443/\u0432\u043d\u0443\u0442\u0440\u044c")};
  DropdownField field(items, 0, s, &w.top);
  field.setGeometry(20, 20, 150, 37);
  field.show();
  QSignalSpy changed(&field, &DropdownField::changed);
  QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(140, 18));
  w.clock.settle(1000);
  QPointer<TransparentMenu> menu = field.menu();
  ASSERT_TRUE(menu);
  QWidget* box = w.entry("transparentMenu");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->width(), 150) << "the menu is as wide as its field";
  EXPECT_EQ(menu->width(), 150);
  const Look& look = Look::of(&field);
  const QFontMetricsF fm(look.dropdown.text.font());
  const QImage atRest = menu->grab().toImage();
  for (int row = 0; row < 3; ++row) {
    const QString& name = items[static_cast<size_t>(row + 1)];
    SCOPED_TRACE(name.toStdString());
    OverflowText* text = menu->rowText(row);
    ASSERT_TRUE(text);
    const QRect inMenu = text->contentsRect().translated(text->mapTo(menu, QPoint(0, 0)));
    EXPECT_EQ(inMenu.left(), 12);
    EXPECT_EQ(inMenu.width(), 100);
    EXPECT_TRUE(menu->itemRect(row).contains(QRectF(inMenu))) << "inside its row";
    EXPECT_EQ(text->shownLines(), QStringList{name}) << "uncut";
    const bool rolls = fm.horizontalAdvance(name) + 4 > 100;
    EXPECT_EQ(text->decision().show == OverflowDecision::Show::scrolling, rolls);
    EXPECT_EQ(row != 0, rolls) << "the case's names";
    // The strip's fill is the row's: its margin beside the text and the row beside the strip
    // look alike.
    const QPoint margin = text->mapTo(menu, QPoint(1, text->height() / 2));
    EXPECT_EQ(atRest.pixel(margin), atRest.pixel(QPoint(4, margin.y())));
  }
  // The rolling names reach their ends (a first sweep lasts 30 s at most).
  double reached[3] = {0, 0, 0};
  for (int ms = 0; ms < 30000; ms += 4) {
    w.clock.advance(4);
    for (int row = 0; row < 3; ++row) reached[row] = std::max(reached[row], menu->rowText(row)->offset());
  }
  EXPECT_EQ(reached[0], 0);
  for (int row = 1; row < 3; ++row) EXPECT_NEAR(reached[row], menu->rowText(row)->decision().distance, 0.5) << row;
  // Under the pointer, the row's fill shows under its name too.
  OverflowText* rolling = menu->rowText(1);
  const QPoint centre = rolling->mapTo(&w.top, rolling->rect().center());
  QWidget* under = w.top.childAt(centre);
  ASSERT_EQ(under, rolling);
  QTest::mouseMove(under, under->mapFrom(&w.top, centre));
  ASSERT_EQ(menu->hoveredIndex(), 1);
  const QImage hovered = menu->grab().toImage();
  const QPoint margin = rolling->mapTo(menu, QPoint(1, rolling->height() / 2));
  EXPECT_EQ(QColor(hovered.pixel(QPoint(4, margin.y()))), look.dropdown.rowHover);
  EXPECT_EQ(hovered.pixel(margin), hovered.pixel(QPoint(4, margin.y())));
  // A press on the rolling name chooses its row.
  QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&w.top, centre));
  w.clock.settle(1000);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
  EXPECT_FALSE(w.entry("transparentMenu"));
}

// A drop-down near the window's bottom, its entries longer than its field, inside a page that
// moves: the menu opens above the field inside the window with every entry whole, stays on
// the field when the page moves, and works by keyboard.
TEST(Dropdown, OpensInsideTheWindowStaysOnItsFieldAndWorksByKeyboard) {
  for (const bool compact : {true, false}) {
    SCOPED_TRACE(compact);
    Window w;
    QWidget page(&w.top);
    page.setGeometry(0, 0, 800, 600);
    page.show();
    DropdownField::Style s;
    s.box = compact;
    const std::vector<QString> items{QStringLiteral("Gradient Left/Right and a long tail"),
                                     QStringLiteral("Circle Left/Right"), QStringLiteral("Beacon"),
                                     QStringLiteral("Pinwheels")};
    DropdownField field(items, 1, s, &page);
    field.setGeometry(20, 540, 110, 27);
    field.show();
    QSignalSpy changed(&field, &DropdownField::changed);
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(50, 13));
    w.clock.settle(1000);
    QPointer<TransparentMenu> menu = field.menu();
    ASSERT_TRUE(menu);
    QWidget* box = w.entry("transparentMenu");
    ASSERT_TRUE(box);
    const QRect inWindow(box->mapTo(&w.top, QPoint(0, 0)), box->size());
    EXPECT_TRUE(w.top.rect().contains(inWindow)) << "the menu stays inside the window";
    EXPECT_TRUE(menu->opensAbove());
    EXPECT_LE(inWindow.bottom(), field.geometry().top() + 2);
    EXPECT_EQ(menu->visibleRows(), static_cast<int>(menu->options().items.size()));
    const QFontMetricsF fm(TextStyle{FontFace::visby, 14, 500, 1.0, Argb(0xFF000000)}.font());
    for (const QString& item : menu->options().items) {
      EXPECT_LE(fm.horizontalAdvance(item) + menu->options().padding.left() +
                    menu->options().padding.right(),
                menu->width())
          << item.toStdString() << ": shown whole";
    }

    // The page scrolls: the menu goes with the field.
    page.move(0, -20);
    const QRect moved(box->mapTo(&w.top, QPoint(0, 0)), box->size());
    EXPECT_EQ(moved.bottom() - inWindow.bottom(), -20);

    // Keys: the compact box lists the choice and starts on it; the field lists the others.
    const bool all = compact;
    EXPECT_EQ(menu->keyboardRow(), all ? std::optional<int>(1) : std::nullopt);
    QTest::keyClick(menu, Qt::Key_Down);
    if (!all) QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->keyboardRow(), all ? 2 : 1);
    QTest::keyClick(menu, Qt::Key_Return);
    w.clock.settle(1000);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
    EXPECT_FALSE(w.entry("transparentMenu"));

    // Escape closes it without a choice; the field opens again from the keyboard.
    QTest::keyClick(&field, Qt::Key_Space);
    w.clock.settle(1000);
    ASSERT_TRUE(field.menu());
    QTest::keyClick(field.menu(), Qt::Key_Up);
    QTest::keyClick(field.menu(), Qt::Key_Escape);
    w.clock.settle(1000);
    EXPECT_FALSE(w.entry("transparentMenu"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(field.current(), 2);

    // The field's page goes away under an open menu: the menu goes with it.
    field.open();
    w.clock.settle(1000);
    ASSERT_TRUE(w.entry("transparentMenu"));
    page.hide();
    w.clock.settle(1000);
    EXPECT_FALSE(w.entry("transparentMenu"));
  }
}

TEST(Switch, ClickRequestsOnlyAndTheSixtyGreySwitchIgnoresClicks) {
  Window w;
  CustomSwitch s(false, &w.top);
  s.show();
  QSignalSpy spy(&s, &CustomSwitch::toggleRequested);
  QTest::mouseClick(&s, Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_TRUE(spy.at(0).at(0).toBool());
  w.clock.settle(500);
  EXPECT_EQ(s.knobLeft(), 3);  // the knob moves only when the owner passes the value
  s.setValue(true);
  w.clock.advance(200);
  EXPECT_EQ(s.knobLeft(), 43);
  CustomSwitch grey(true, &w.top);
  grey.setInteractive(false);
  grey.show();
  QSignalSpy none(&grey, &CustomSwitch::toggleRequested);
  QTest::mouseClick(&grey, Qt::LeftButton);
  EXPECT_EQ(none.count(), 0);
}

// A slider with the round thumb: held while pressed on its track (its bubble shows then), a
// press in the bubble's room above the track is not the slider's, and the thumb keeps its half
// inside the widget at both ends.
TEST(RoundThumbSlider, APressOnTheTrackHoldsItAndTheBubblesRoomIsNotTheSliders) {
  Window w;
  RectSlider::Style style{6, 3, Argb(0xFF0080FF), Argb(0xFFD3E9FF), Argb(0xFFAFAFAF), -34, 0};
  style.roundThumb = RoundThumb{15, 10.5};
  style.bubble = ValueIndicator{};
  RectSlider s(0, 0, 100, style, &w.top);
  s.setGeometry(0, 0, 260, 58);
  s.show();
  EXPECT_GE(s.trackRect().left(), 7.5);
  EXPECT_LE(s.trackRect().right(), 260 - 7.5);
  QSignalSpy changed(&s, &RectSlider::changed);
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(130, 10));
  EXPECT_EQ(changed.count(), 0) << "a press over the track, in the bubble's room";
  EXPECT_FALSE(s.held());
  QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(130, 10));
  const int y = static_cast<int>(s.trackRect().center().y());
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(130, y));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_NEAR(changed.at(0).at(0).toDouble(), 50, 1);
  EXPECT_TRUE(s.held());
  QSignalSpy ended(&s, &RectSlider::changeEnded);
  QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(130, y));
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(s.held());
}

TEST(NumberField, TypingCommitsOnFocusLossAndOwnerValuesDoNotOverwriteEditing) {
  Window w;
  NumberField f(NumberRules(0, 4, 0.1), 1.0, QStringLiteral("mm"), &w.top);
  f.show();
  QSignalSpy spy(&f, &NumberField::changed);
  f.edit()->setFocus();
  if (!f.edit()->hasFocus()) GTEST_SKIP() << "no focus on this platform";
  f.edit()->setText(QStringLiteral("2.345"));
  f.setValue(3.0);  // the owner's value while editing
  EXPECT_EQ(f.edit()->text(), QStringLiteral("2.345"));
  f.edit()->clearFocus();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_NEAR(spy.at(0).at(0).toDouble(), 2.3, 1e-12);
  EXPECT_EQ(f.edit()->text(), QStringLiteral("2.3"));
  QTest::mousePress(f.unitLabel(), Qt::LeftButton, {}, QPoint(2, 5));
  QTest::mouseMove(f.unitLabel(), QPoint(22, 5));
  QTest::mouseRelease(f.unitLabel(), Qt::LeftButton, {}, QPoint(22, 5));
  ASSERT_EQ(spy.count(), 2);
  EXPECT_NEAR(spy.at(1).at(0).toDouble(), 3.1, 1e-12);
}

// A field's edits go through its rule: a refused edit is undone whole (its text, cursor and
// selection, and no textEdited), also from a value shown beyond what may be typed; the entry
// ends when Enter is pressed or the focus leaves the field.
TEST(EditFilter, ARefusedEditIsUndoneWholeFromAnyShownValue) {
  Window w;
  QLineEdit field(&w.top);
  field.show();
  auto* filter = EditFilter::taking(&field, [](const QString& text) {
    return text.size() <= 4 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
  });
  QSignalSpy edited(&field, &QLineEdit::textEdited);
  int ended = 0;
  onEntryEnded(&field, [&] { ++ended; });
  filter->show(QStringLiteral("70000"));
  field.setFocus();
  if (!field.hasFocus()) GTEST_SKIP() << "no focus on this platform";
  field.selectAll();
  QTest::keyClick(&field, Qt::Key_A);
  EXPECT_EQ(field.text(), QStringLiteral("70000"));
  EXPECT_EQ(field.selectedText(), QStringLiteral("70000")) << "the selection stays";
  QTest::keyClick(&field, Qt::Key_End);
  QTest::keyClick(&field, Qt::Key_Backspace);
  EXPECT_EQ(field.text(), QStringLiteral("7000"));
  QTest::keyClick(&field, Qt::Key_Home);
  QTest::keyClick(&field, Qt::Key_1);
  EXPECT_EQ(field.text(), QStringLiteral("7000"));
  EXPECT_EQ(field.cursorPosition(), 0) << "the cursor stays";
  EXPECT_EQ(edited.count(), 1) << "only the taken edit is told";
  EXPECT_EQ(ended, 0);
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(ended, 1);
  field.clearFocus();
  EXPECT_EQ(ended, 2);
}

// A press held on the unit label steps the value up once it has been held long enough; one
// that moves drags instead, and one let go sooner does nothing.
TEST(NumberField, ALongPressOnTheUnitStepsTheValueUp) {
  Window w;
  NumberField f(NumberRules(0, 4, 0.1), 1.0, QStringLiteral("mm"), &w.top);
  f.show();
  QSignalSpy spy(&f, &NumberField::changed);
  QWidget* unit = f.unitLabel();
  QTest::mousePress(unit, Qt::LeftButton, {}, QPoint(10, 8));
  w.clock.advance(kLongPressMs - 100);
  EXPECT_EQ(spy.count(), 0) << "not before the press is long";
  w.clock.advance(120);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_NEAR(spy.at(0).at(0).toDouble(), 1.1, 1e-12);
  QTest::mouseRelease(unit, Qt::LeftButton, {}, QPoint(10, 8));
  w.clock.advance(kLongPressMs);
  EXPECT_EQ(spy.count(), 1) << "one step a press";

  f.setValue(1.1);
  QTest::mousePress(unit, Qt::LeftButton, {}, QPoint(10, 8));
  w.clock.advance(100);
  QTest::mouseRelease(unit, Qt::LeftButton, {}, QPoint(10, 8));
  w.clock.advance(kLongPressMs);
  EXPECT_EQ(spy.count(), 1) << "a short press does nothing";

  QTest::mousePress(unit, Qt::LeftButton, {}, QPoint(2, 8));
  QTest::mouseMove(unit, QPoint(6, 8));
  w.clock.advance(kLongPressMs + 20);
  QTest::mouseRelease(unit, Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_EQ(spy.count(), 1) << "a press that moves is a drag (4 pixels: no step)";
}

TEST(Tooltip, DelaysAndRemoval) {
  Window w;
  auto* target = new QWidget(&w.top);
  target->setGeometry(100, 300, 20, 20);
  target->show();
  TooltipController tip(target, QStringLiteral("<b>help</b>"));
  tip.show();
  w.clock.advance(150);
  tip.hide();  // passed over in less than 200 ms
  w.clock.advance(300);
  EXPECT_FALSE(tip.isShown());
  tip.show();
  w.clock.advance(210);
  ASSERT_TRUE(tip.isShown());
  tip.hide();
  w.clock.advance(50);
  tip.show();  // back within 100 ms
  w.clock.advance(200);
  EXPECT_TRUE(tip.isShown());
  const QRect bubble = tip.bubble()->geometry();
  EXPECT_LT(bubble.bottom(), 300);  // room above
  tip.show();
  target->hide();  // the target leaves: the bubble goes, the timer does nothing later
  w.clock.advance(300);
  EXPECT_FALSE(tip.isShown());
}

TEST(KeypadTester, ReplacedOrClosedTestersAnswerClosed) {
  Window w;
  keypadTesterPosition() = QPointF(300, 200);
  std::vector<int> answers;  // 1 by button, 0 closed
  auto poll = [] { return std::vector<PadEvent>{}; };
  showKeypadTester(&w.top, true, [&](bool b) { answers.push_back(b ? 1 : 0); }, poll);
  ASSERT_TRUE(keypadTesterWindow());
  EXPECT_EQ(keypadTesterWindow()->size(), QSize(800, 250));
  EXPECT_EQ(keypadTesterWindow()->pos(), QPoint(300, 200));
  showKeypadTester(&w.top, false, [&](bool b) { answers.push_back(b ? 1 : 0); }, poll);
  EXPECT_EQ(answers, (std::vector<int>{0}));
  EXPECT_EQ(keypadTesterWindow()->size(), QSize(620, 230));
  // Dragged by (50, -20) on its title bar, closed and reopened there.
  QWidget* win = keypadTesterWindow();
  QTest::mousePress(win, Qt::LeftButton, {}, QPoint(100, 20));
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 0), win->mapToGlobal(QPointF(150, 0)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(win, &move);
  QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(150, 0));
  auto* close = win->findChild<QPushButton*>(QStringLiteral("keypadTesterClose"));
  ASSERT_TRUE(close);
  close->click();
  EXPECT_EQ(answers, (std::vector<int>{0, 1}));
  EXPECT_FALSE(keypadTesterWindow());
  EXPECT_EQ(keypadTesterPosition(), QPointF(350, 180));
  closeKeypadTester();  // none open: nothing
  EXPECT_EQ(answers.size(), 2u);
}

TEST(GamepadTester, EachEventRepaintsItsControlFromThePoll) {
  Window w;
  std::vector<PadEvent> next = {{1, 1.0}, {14, 0.9}};
  GamepadTester t(false, [&next] { return std::exchange(next, {}); }, &w.top);
  w.clock.advance(20);
  EXPECT_EQ(t.values().leftStick().y, -1.0);
  EXPECT_TRUE(t.values().button(6));
  EXPECT_TRUE(t.controlOf({PadSlot::Kind::button, 6}));
}

TEST(KeyCapturer, SyntheticScanCodesAndOneAnswer) {
  Window w;
  std::vector<std::optional<uint32_t>> answers;
  showKeyCapturer(&w.top, QPointF(100, 100), [&](std::optional<uint32_t> v) { answers.push_back(v); });
  QWidget* panel = w.entry("keyCapturer");
  ASSERT_TRUE(panel);
  auto press = [&](quint32 scan, bool repeat) {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, scan, 0, 0, {}, repeat);
    QApplication::sendEvent(&w.top, &e);
  };
  press(48 + 8, false);  // B
  press(57 + 8, true);   // a repeat of Space: ignored
  panel->findChild<QPushButton*>(QStringLiteral("capturerOk"))->click();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], 0x70005u);
  w.clock.settle(100);
  auto* left = qobject_cast<OverlayEntry*>(w.entry("keyCapturer"));
  EXPECT_TRUE(!left || !left->isPlaced());

  showKeyCapturer(&w.top, QPointF(100, 100), [&](std::optional<uint32_t> v) { answers.push_back(v); });
  QTest::mouseClick(&w.top, Qt::LeftButton, {}, QPoint(700, 550));  // outside
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], std::nullopt);
}

// A capturer opened for a key answers that key until another is pressed; once answered, the
// keys typed are the window's again at once (its panel is deleted later).
TEST(KeyCapturer, StartsFromTheKeyGivenAndLetsKeysGoOnceAnswered) {
  Window w;
  QLineEdit edit(&w.top);
  edit.show();
  std::vector<std::optional<uint32_t>> answers;
  showKeyCapturer(&w.top, QPointF(100, 100), [&](std::optional<uint32_t> v) { answers.push_back(v); }, 0x70006);
  QWidget* panel = w.entry("keyCapturer");
  ASSERT_TRUE(panel);
  panel->findChild<QPushButton*>(QStringLiteral("capturerOk"))->click();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], 0x70006u);
  QTest::keyClicks(&edit, QStringLiteral("ok"));
  EXPECT_EQ(edit.text(), QStringLiteral("ok"));
}

TEST(Keys, SpaceShiftAltAreNotTakenWhileATextFieldHasFocus) {
  Window w;
  QLineEdit edit(&w.top);
  edit.show();
  w.top.activateWindow();
  edit.setFocus();
  QApplication::setActiveWindow(&w.top);
  if (QApplication::focusWidget() != &edit) GTEST_SKIP() << "no focus on this platform";
  EXPECT_FALSE(keyboardMayTakeKey(Qt::Key_Space));
  EXPECT_FALSE(keyboardMayTakeKey(Qt::Key_Shift));
  EXPECT_TRUE(keyboardMayTakeKey(Qt::Key_A));
  edit.clearFocus();
  EXPECT_TRUE(keyboardMayTakeKey(Qt::Key_Space));
}

// --- the clock and animations started by clicks

TEST(ClockSettle, FinishesTheSwitchAndChevronAnimationsThatClicksStart) {
  Window w;
  CustomSwitch s(false, &w.top);
  s.show();
  // The owner passes the requested value straight back, as a page does.
  QObject::connect(&s, &CustomSwitch::toggleRequested, &s, [&s](bool on) { s.setValue(on); });
  w.clock.settle();
  QTest::mouseClick(&s, Qt::LeftButton);
  EXPECT_TRUE(w.clock.busy());
  w.clock.settle();
  EXPECT_EQ(s.knobLeft(), 43);
  QTest::mouseClick(&s, Qt::LeftButton);
  w.clock.settle();
  EXPECT_EQ(s.knobLeft(), 3);

  DropdownField field({QStringLiteral("a"), QStringLiteral("b")}, 0, {false}, &w.top);
  field.setGeometry(100, 100, 200, 40);
  field.show();
  w.clock.settle();
  QTest::mouseClick(&field, Qt::LeftButton);
  w.clock.settle();
  EXPECT_EQ(field.arrowTurn(), 1.0);
  ASSERT_TRUE(field.menu());
  QTest::mouseClick(field.menu(), Qt::LeftButton, {}, field.menu()->itemRect(0).center().toPoint());
  w.clock.settle();
  EXPECT_EQ(field.arrowTurn(), 0.0);
  EXPECT_EQ(field.current(), 1);
}

// --- rolling text

TEST(RollingText, AnEllipsisTextDrawsNoMoreLinesThanItsBoxHolds) {
  Window w;
  const TextStyle style{FontFace::visby, 14, 500, 1.2, Argb(0xFF000000)};
  const double line = style.lineHeight();  // 16.8
  struct Case {
    const char* name;
    QSize box;
    QString text;
    int lines;
    bool cut;
  };
  const QString longText =
      QStringLiteral("This explanation is far too long for the box and is cut after two lines");
  const int twoLines = static_cast<int>(2 * line) + 4;
  const Case cases[] = {
      {"cut after two", QSize(200, twoLines), longText, 2, true},
      {"a box 40 high holds two lines of 16.8", QSize(200, 40), longText, 2, true},
      {"one line at least", QSize(200, 6), longText, 1, true},
      {"fits on one line", QSize(700, 4 * static_cast<int>(line)), longText, 1, false},
      {"short", QSize(200, twoLines), QStringLiteral("Fits"), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverflowText t(c.text, style, OverflowMethod::ellipsis, &w.top);
    t.resize(c.box);
    t.show();
    w.clock.settle();
    const QStringList lines = t.shownLines();
    EXPECT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut);
    EXPECT_EQ(t.decision().tooltip, c.cut);
    // Nothing is drawn under the last line.
    const QImage shot = t.grab().toImage();
    EXPECT_EQ(inkBelow(shot, static_cast<int>(std::ceil(static_cast<double>(lines.size()) * line)) + 1), 0);
  }
}

TEST(PlainToolTip, TextThatLooksLikeMarkupShowsAsWritten) {
  QWidget w;
  for (const QString& text : {QStringLiteral("<b>Drag</b> & <i>drop</i>"), QStringLiteral("a < b")}) {
    setPlainToolTip(&w, text);
    QTextDocument shown;
    shown.setHtml(w.toolTip());
    EXPECT_EQ(shown.toPlainText(), text);
  }
  setPlainToolTip(&w, {});
  EXPECT_TRUE(w.toolTip().isEmpty());
}

// A caption in a box too narrow for one line keeps its size: it breaks at word breaks, and a
// word wider than the box is hyphenated before a syllable with three letters or more on
// either side; what cannot fit so takes a smaller size.
TEST(CaptionLines, WrapThenHyphenateThenShrink) {
  const QFont font = TextStyle{FontFace::visby, 14, 700, 1.0, Argb(0xFF000000)}.font();
  const QFontMetricsF fm(font);
  struct Case {
    const char* name;
    QString text;
    double width;
    int maxLines;
    QStringList lines;  // empty: does not fit
  };
  const QString performance = QStringLiteral("\u041f\u0420\u041e\u0418\u0417\u0412\u041e\u0414\u0418\u0422\u0415\u041b\u042c\u041d\u041e\u0421\u0422\u042c");
  const Case cases[] = {
      {"fits", QStringLiteral("MACRO"), 144, 2, {QStringLiteral("MACRO")}},
      {"two words", QStringLiteral("Erweiterte Tasten"), fm.horizontalAdvance(QStringLiteral("Erweiterte")) + 2, 2,
       {QStringLiteral("Erweiterte"), QStringLiteral("Tasten")}},
      {"one long word",
       performance, fm.horizontalAdvance(performance.left(9) + u'-') + 1, 2,
       {performance.left(9) + u'-', performance.mid(9)}},
      {"before a consonant and its vowel", QStringLiteral("EINSTELLUNGEN"),
       fm.horizontalAdvance(QStringLiteral("EINSTELLUNG")), 2,
       {QStringLiteral("EINSTELLUN-"), QStringLiteral("GEN")}},
      {"three lines do not fit in two", performance, fm.horizontalAdvance(QStringLiteral("\u041f\u0420\u041e\u0418\u0417-")) + 1, 2, {}},
      {"no syllable to break at", QStringLiteral("XXXXXXXXXXXXXXXX"), 40, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(captionLines(c.text, font, c.width, c.maxLines), c.lines);
  }
  // The whole: the same size while lines fit the box, a smaller one only when none do.
  const FittedCaption wrapped = fitCaption(performance, font, QSizeF(fm.horizontalAdvance(performance.left(9) + u'-') + 1, 40));
  EXPECT_EQ(wrapped.font.pixelSize(), 14);
  EXPECT_EQ(wrapped.lines.size(), 2);
  const FittedCaption shrunk = fitCaption(performance, font, QSizeF(fm.horizontalAdvance(performance) * 0.8, 18));
  EXPECT_LT(shrunk.font.pixelSize(), 14);
  EXPECT_EQ(shrunk.lines, QStringList{performance});
}
