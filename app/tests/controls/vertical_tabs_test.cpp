// The settings page's vertical tab menu and sliding view: the slide's start and direction,
// clicks on rows and separators, and the pages during and after a slide.
#include "ui/controls/vertical_tabs.h"

#include <gtest/gtest.h>

#include <QTest>

#include "controls/themed_window.h"

namespace quillon::ui::controls {
namespace {

using test_support::Window;

TEST(SlideRules, ASlideInterruptedStartsFromAFifthOfItsProgressAtMostThreeTenths) {
  const struct {
    bool sliding;
    double progress;
    double start;
  } cases[] = {
      {false, 0.7, 0.0}, {true, 0.5, 0.1}, {true, 1.0, 0.2}, {true, 2.0, 0.3}, {true, -1, 0.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(SlideRules::startValue(c.sliding, c.progress), c.start);
  EXPECT_EQ(SlideRules::direction(0, 2), -1);
  EXPECT_EQ(SlideRules::direction(4, 1), 1);
}

TEST(VerticalTabMenu, ARowOrItsSeparatorSelectsTheTabBelowAndTheCurrentOneNothing) {
  Window w;
  VerticalTabMenu menu({"a", "b", "c", "d", "e", "f"}, &w.top);
  menu.setGeometry(0, 0, 280, 434);
  menu.show();
  std::vector<int> clicked;
  QObject::connect(&menu, &VerticalTabMenu::tabClicked, [&](int i) { clicked.push_back(i); });
  const int separator = static_cast<int>(434.0 / 6 * 2);  // between the second and third rows
  QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(140, separator));
  QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.rowRect(4).center().toPoint());
  QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.rowRect(0).center().toPoint());  // current
  EXPECT_EQ(clicked, (std::vector<int>{2, 4}));
}

TEST(VerticalTabMenu, TheNewBadgeStandsInsideItsRow) {
  // The 60% rows' badge 16 inside the row's right end; the TKL's after the caption, in the row.
  for (const FrameKind kind : {FrameKind::sixty, FrameKind::tkl}) {
    SCOPED_TRACE(kind == FrameKind::sixty ? "sixty" : "tkl");
    Window w(kind);
    VerticalTabMenu menu({"Keyboard Setting", "Update"}, &w.top);
    menu.setGeometry(0, 0, 280, 434);
    menu.show();
    menu.setBadge(1, true);
    const QRectF row = menu.rowRect(1);
    const QRectF badge = menu.badgeRect(1);
    EXPECT_TRUE(row.contains(badge)) << badge.right() << " in a row to " << row.right();
    EXPECT_NEAR(badge.center().y(), row.center().y(), 1e-9);
    if (kind == FrameKind::sixty) EXPECT_NEAR(row.right() - badge.right(), 16, 1e-9);
  }
}

TEST(SlideTabView, PagesSlideUpToALaterTabAndTheOldOneGoesAtTheEnd) {
  Window w;
  std::vector<int> made;
  SlideTabView view(
      [&](int i, QWidget* parent) {
        made.push_back(i);
        return new QWidget(parent);
      },
      0, &w.top);
  view.setGeometry(0, 0, 400, 300);
  view.show();
  QWidget* first = view.currentPage();
  view.slideTo(2, 300);
  ASSERT_TRUE(view.sliding());
  w.clock.advance(150);
  EXPECT_LT(view.previousPage()->y(), view.inset);  // leaving upwards
  EXPECT_GT(view.currentPage()->y(), view.inset);   // rising from below
  view.slideTo(1, 300);                             // interrupted: the incoming page leaves
  EXPECT_NEAR(view.progress(), 0.2 * 0.5, 0.12);
  EXPECT_LT(view.currentPage()->y(), view.inset + 1);  // back to an earlier tab: from above
  w.clock.advance(400);
  EXPECT_FALSE(view.sliding());
  EXPECT_EQ(view.currentPage()->y(), view.inset);
  EXPECT_EQ(made, (std::vector<int>{0, 2, 1}));
  (void)first;
  view.slideTo(1, 300);  // the tab shown: no slide
  EXPECT_FALSE(view.sliding());
}

}  // namespace
}  // namespace quillon::ui::controls
