// The bounding rectangle of the displays: the rule, the listing's failures, and XRandR on a
// private Xvfb.
#include <gtest/gtest.h>

#include <limits>

#include "api/host/xrandr_display_source.h"
#include "api/screens.h"
#include "host_input/xvfb_fixture.h"
#include "testing/host_input/fake_display_source.h"

namespace quillon {
namespace {

using Rect = std::vector<int32_t>;
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The expected rect is ordered left, right, top, bottom, while a display is x, y, width, height:
// {1920, 0, 1920, 1080} ends at 3840 and gives {0, 3840, 0, 1080}.
struct RectCase {
  const char* what;
  std::vector<DisplayRect> displays;
  Rect rect;
};

// Each extreme starts at 0 and a display can only push it outwards, so the origin lies within the
// result even where no display covers it. For {100, 50, 800, 600} left and top stay 0 while right
// and bottom become 900 and 650. An edge such as kMax - 10 + 100 does not fit in int32_t and must
// come out as kMax instead of wrapping.
TEST(ScreensRect, ExtremesStartAtTheOrigin) {
  const RectCase cases[] = {
      {"none", {}, {0, 0, 0, 0}},
      {"one at the origin", {{0, 0, 1920, 1080}}, {0, 1920, 0, 1080}},
      {"one right of the origin", {{1920, 0, 1920, 1080}}, {0, 3840, 0, 1080}},
      {"one below right", {{100, 50, 800, 600}}, {0, 900, 0, 650}},
      {"left and above beside one at the origin",
       {{-1280, -200, 1280, 1024}, {0, 0, 1920, 1080}},
       {-1280, 1920, -200, 1080}},
      {"order does not matter", {{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}},
       {-1280, 1920, -200, 1080}},
      {"entirely left and above", {{-3000, -2000, 1000, 1000}}, {-3000, 0, -2000, 0}},
      {"three in a row", {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}, {4480, 200, 1080, 1920}},
       {0, 5560, 0, 2120}},
      {"edges past the 32-bit range are held at its limits",
       {{kMax - 10, kMax - 5, 100, 100}, {kMin, kMin, 10, 10}},
       {kMin, kMax, kMin, kMax}},
      {"negative sizes", {{-100, -100, -50, -50}}, {-100, 0, -100, 0}},
  };
  for (const RectCase& c : cases) EXPECT_EQ(screens_rect(c.displays), c.rect) << c.what;
}

TEST(GetScreensRect, FromTheListing) {
  testing::FakeDisplaySource source(
      std::vector<DisplayRect>{{-1280, -200, 1280, 1024}, {0, 0, 1920, 1080}});
  const auto rect = get_screens_rect(source);
  ASSERT_TRUE(rect.ok());
  EXPECT_EQ(rect.value(), (Rect{-1280, 1920, -200, 1080}));
  // One call takes one listing, so the four edges come from a single state of the displays.
  EXPECT_EQ(source.listings(), 1);
}

TEST(GetScreensRect, FailedListingFailsTheCall) {
  // The error text must reach the caller unchanged, not turn into the zero rectangle of an empty
  // listing.
  testing::FakeDisplaySource source(Err{std::string("cannot list the displays")});
  const auto rect = get_screens_rect(source);
  ASSERT_FALSE(rect.ok());
  EXPECT_EQ(rect.error(), "cannot list the displays");
}

TEST(XrandrScreens, NoDisplayGivesTheNeutralAnswer) {
  // This counts on no X server answering at that display number. An unreachable display then reads
  // as an empty listing, not as an error.
  auto source = make_xrandr_display_source(":65000");
  const auto rect = get_screens_rect(*source);
  ASSERT_TRUE(rect.ok()) << rect.error();
  EXPECT_EQ(rect.value(), (Rect{0, 0, 0, 0}));
}

class XrandrOnXvfb : public testing::XvfbTest {
 protected:
  XrandrOnXvfb() : XvfbTest(3840, 1080) {}

  Result<Rect> bounds() {
    auto source = make_xrandr_display_source(server_->display_name());
    return get_screens_rect(*source);
  }
};

TEST_F(XrandrOnXvfb, OneScreen) {
  const auto rect = bounds();
  ASSERT_TRUE(rect.ok()) << rect.error();
  EXPECT_EQ(rect.value(), (Rect{0, 3840, 0, 1080}));
}

TEST_F(XrandrOnXvfb, TwoMonitorsOneLeftOfAndAboveTheOrigin) {
  ASSERT_TRUE(client_->set_monitors({{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}}));
  const auto rect = bounds();
  ASSERT_TRUE(rect.ok()) << rect.error();
  EXPECT_EQ(rect.value(), (Rect{-1280, 1920, -200, 1080}));
}

TEST_F(XrandrOnXvfb, TwoMonitorsSideBySide) {
  // The right-hand monitor is listed first. The other one ends at 1600 across and 1000 down, so it
  // moves neither the right nor the bottom edge.
  ASSERT_TRUE(client_->set_monitors({{1920, 0, 1920, 1080}, {0, 100, 1600, 900}}));
  const auto rect = bounds();
  ASSERT_TRUE(rect.ok()) << rect.error();
  EXPECT_EQ(rect.value(), (Rect{0, 3840, 0, 1080}));
}

TEST_F(XrandrOnXvfb, DefaultSourceReadsDisplay) {
  const char* saved = std::getenv("DISPLAY");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> display =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  setenv("DISPLAY", server_->display_name().c_str(), 1);
  const auto rect = get_screens_rect();
  // DISPLAY is put back before the assertions: a failing ASSERT returns at once and would leave
  // the changed value to later tests.
  if (display) {
    setenv("DISPLAY", display->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  ASSERT_TRUE(rect.ok()) << rect.error();
  EXPECT_EQ(rect.value(), (Rect{0, 3840, 0, 1080}));
}

}  // namespace
}  // namespace quillon
