// The TKL lighting page as the window shows it: the canvas scaled down to the 1400 x 800
// window.
#include "screens/lighting/lighting_page.h"
#include "screens/lighting/lighting_widgets.h"
#include "ui/controls/controls.h"
#include "ui/theme/look.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

class LightingLooksWalk : public TklWindowWalk {};

INSTANTIATE_TEST_SUITE_P(Frames, LightingLooksWalk, ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}),
                         modelName);

// A tapped effect group's tile turns to the selected fill, and its group name (a strip of its
// own that rolls a long name) stands on that fill with no line around it where the scaled
// strip's edge falls inside a screen pixel.
TEST_P(LightingLooksWalk, TheSelectedGroupsNameStandsOnItsTileWithoutAFrame) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  clickTab(frame, PageKind::led);
  auto* page = qobject_cast<screens::lighting::LightingPage*>(restingPage(frame, PageKind::led));
  ASSERT_NE(page, nullptr);
  auto* tile = page->effect()->groupTile(0);
  auto* name = tile->findChild<ui::controls::OverflowText*>();
  ASSERT_NE(name, nullptr);
  pointer.click(tile, QPointF(30, tile->height() / 2.0));
  ASSERT_TRUE(runUntil([&] { return tile->isChecked(); })) << "the tile is selected";
  const QColor fill = ui::Look::of(tile).optionTile.selectedFill;
  // Two pixels either side of the strip's top and left edges, clear of the tile's own edges:
  // the tile's fill alone (the text stands in the strip's middle, the icon left of it).
  const QRectF strip(name->geometry());
  const QRectF top(strip.left() - 2, strip.top() - 2, strip.width() + 4, 4);
  const QRectF left(strip.left() - 2, strip.top() - 2, 4, strip.height());
  double beside = 1;
  EXPECT_TRUE(runUntil([&] {
    beside = std::max(shareBeside(screenPicture(tile, top), fill), shareBeside(screenPicture(tile, left), fill));
    return beside == 0;
  }, 5s)) << "a share of " << beside << " of the pixels around the name differ from the tile's fill";
}

}  // namespace
}  // namespace quillon::testing
