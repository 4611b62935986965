// The screens' painted buttons with the pointer, each in a plain window on the offscreen
// platform: which presses a button takes (the others reach the widget under it), what a click
// reports, and the hover a tap area draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screens/advanced_keys/panels.h"
#include "screens/frames/frame_parts.h"
#include "screens/frames/sixty_frame_view.h"
#include "screens/shell/shell_widgets.h"

namespace quillon::testing {
namespace painted_buttons {

// The widget under the buttons: counts the presses passed on to it.
class PressSink : public QWidget {
 public:
  int presses = 0;

 protected:
  // Qt hands a mouse press that a child ignores on to its parent, so a count here means the button
  // let the press go. Accepting it ends the passing on at the sink.
  void mousePressEvent(QMouseEvent* e) override {
    ++presses;
    e->accept();
  }
};

// A button made on the sink; `clicks` collects what it reported, one text a click.
struct Made {
  QWidget* button;
  std::optional<QPoint> at;  // none: its centre once shown
  // Worked out at the call, not when the button is made, so callers ask for it after showing the
  // sink, when the button has its final size.
  QPoint point() const { return at.value_or(button->rect().center()); }
};
using Maker = std::function<Made(PressSink*, std::vector<std::string>& clicks)>;

Made shellButton(PressSink* sink, std::vector<std::string>& clicks) {
  auto* b = new screens::ShellButton([] { return QStringLiteral("Download"); }, {}, sink);
  QObject::connect(b, &screens::ShellButton::clicked, [&clicks] { clicks.push_back("clicked"); });
  return {b, std::nullopt};
}

// The flag is captured by value because the maker runs later, once this function has returned.
Maker tapArea(bool enabled) {
  return [enabled](PressSink* sink, std::vector<std::string>& clicks) {
    // The painter draws nothing, as these cases look only at presses and at the tap callback.
    auto* a = new screens::TapArea(sink, [](QPainter&, const QRectF&, bool) {},
                                   [&clicks] { clicks.push_back("tap"); });
    a->setGeometry(0, 0, 40, 40);
    a->setEnabledTap(enabled);
    return Made{a, QPoint(20, 20)};
  };
}

// The same button answers differently by place, so the caller picks x: 40 falls on the caption,
// while a point past kArrowArea falls on the arrow.
Maker profileButton(bool active, int x) {
  return [active, x](PressSink* sink, std::vector<std::string>& clicks) {
    auto* b = new screens::SixtyProfileButton(2, sink);
    b->setGeometry(0, 0, screens::SixtyProfileButton::kWidth, screens::SixtyProfileButton::kHeight);
    b->setActive(active);
    // Folds the signal's index and menu flag into one text: index 2 with the flag set becomes "2
    // menu", without it "2 switch".
    QObject::connect(b, &screens::SixtyProfileButton::tapped,
                     [&clicks](int64_t index, bool menu, QPointF) {
                       clicks.push_back(std::to_string(index) + (menu ? " menu" : " switch"));
                     });
    return Made{b, QPoint(x, 20)};
  };
}

// The menu of kinds with `selected` chosen, and the button of `kind`.
Maker kindButton(int selected, int kind) {
  return [selected, kind](PressSink* sink, std::vector<std::string>& clicks) {
    auto* menu = new screens::advanced_keys::KindMenu(selected, sink);
    menu->setGeometry(0, 0, 400, 300);
    QObject::connect(menu, &screens::advanced_keys::KindMenu::chosen,
                     [&clicks](int k) { clicks.push_back("kind " + std::to_string(k)); });
    // The button sits inside the menu, so a press it leaves reaches the sink only if the menu
    // leaves it too.
    QWidget* b = menu->button(kind);
    return Made{b, std::nullopt};
  };
}

TEST(PaintedButtons, WhichPressesTheyTakeAndWhatAClickReports) {
  const int arrow = screens::SixtyProfileButton::kArrowArea + 8;
  struct Case {
    const char* name;
    Maker make;
    Qt::MouseButton button;
    bool takes;
    std::vector<std::string> clicks;
  };
  // Each row that takes the press expects one report, and each row that leaves it expects none.
  const std::vector<Case> cases = {
      {"a shell button clicks with the left button", shellButton, Qt::LeftButton, true, {"clicked"}},
      {"a shell button leaves the right one", shellButton, Qt::RightButton, false, {}},
      {"a tap area taps", tapArea(true), Qt::LeftButton, true, {"tap"}},
      {"a tap area that is off lets the press through", tapArea(false), Qt::LeftButton, false, {}},
      {"a tap area leaves the right button", tapArea(true), Qt::RightButton, false, {}},
      {"a profile button's caption switches", profileButton(false, 40), Qt::LeftButton, true, {"2 switch"}},
      {"its arrow opens the menu", profileButton(false, arrow), Qt::LeftButton, true, {"2 menu"}},
      {"the right button opens the menu", profileButton(false, 40), Qt::RightButton, true, {"2 menu"}},
      {"the active profile is still tapped", profileButton(true, 40), Qt::LeftButton, true, {"2 switch"}},
      {"a profile button leaves the middle button", profileButton(false, 40), Qt::MiddleButton, false, {}},
      {"a kind is chosen with the left button", kindButton(0, 3), Qt::LeftButton, true, {"kind 3"}},
      {"or any other", kindButton(0, 1), Qt::RightButton, true, {"kind 1"}},
      {"the chosen kind lets the press through", kindButton(2, 2), Qt::LeftButton, false, {}},
  };
  for (const auto& c : cases) {
    // A fresh sink for each case starts the count at zero.
    PressSink sink;
    sink.resize(400, 300);
    std::vector<std::string> clicks;
    const Made made = c.make(&sink, clicks);
    // Shown only after the button is made: Qt shows existing children along with their parent, but
    // one added to a visible parent stays hidden.
    sink.show();
    QTest::mouseClick(made.button, c.button, {}, made.point());
    // A right click on the shell button, for example, is left to the sink, giving one press here
    // and an empty list below.
    EXPECT_EQ(sink.presses, c.takes ? 0 : 1) << c.name;
    EXPECT_EQ(clicks, c.clicks) << c.name;
  }
}

TEST(PaintedButtons, AReleaseAwayFromTheButtonDoesNotClick) {
  // The explicit Maker gives the list a single element type; a bare function beside two Makers
  // would not compile in this loop.
  for (const Maker& make : {Maker(shellButton), profileButton(false, 40), kindButton(0, 4)}) {
    PressSink sink;
    sink.resize(400, 300);
    std::vector<std::string> clicks;
    const Made made = make(&sink, clicks);
    sink.show();
    QTest::mousePress(made.button, Qt::LeftButton, {}, made.point());
    // The point is in the button's own coordinates, just outside its top left corner. The button
    // still gets the release, so it has to check the position before it reports a click.
    QTest::mouseRelease(made.button, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(clicks, std::vector<std::string>{});
  }
}

TEST(PaintedButtons, ATapAreaDrawsItsHoverOnlyWhileItsTapIsOn) {
  PressSink sink;
  sink.resize(100, 100);
  // Empty until the area paints, so the first check also fails if the painter was never called.
  std::optional<bool> drawnHover;
  auto* area = new screens::TapArea(&sink, [&](QPainter&, const QRectF&, bool hover) { drawnHover = hover; }, {});
  area->setGeometry(0, 0, 40, 40);
  sink.show();
  // Sent by hand, so the hover does not depend on where a real pointer is.
  QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
  QApplication::sendEvent(area, &enter);
  // Grabbing renders the area at once, which calls the painter with the current hover without
  // waiting for the event loop.
  area->grab();
  EXPECT_EQ(drawnHover, true);
  area->setEnabledTap(false);
  area->grab();
  EXPECT_EQ(drawnHover, false) << "hovered, but off";
  QEvent leave(QEvent::Leave);
  // Turned on again before the leave, so that a false hover below can come only from the leave and
  // not from the tap being off.
  area->setEnabledTap(true);
  QApplication::sendEvent(area, &leave);
  area->grab();
  EXPECT_EQ(drawnHover, false);
}

}  // namespace painted_buttons
}  // namespace quillon::testing
