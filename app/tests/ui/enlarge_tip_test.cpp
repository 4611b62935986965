// The enlarge-window tip: its size rule, its side boxes, and its life over a window.
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "ui/overlay/enlarge_tip.h"

namespace quillon::ui {
namespace {

using keys::Argb;

// The limits are 1280 by 653 after division by the ratio, and both count as enough. At 1.5, 1920 x
// 980 gives 1280 x 653.3 and passes, while 979 gives 652.7 and falls short. At 2.0, a width of
// 2558 gives 1279, one short.
TEST(EnlargeTip, TheSizeRuleIncludesBothLimitsAndDividesByThePixelRatio) {
  struct Case {
    double width, height, dpr;
    bool widthEnough, heightEnough;
  };
  const Case cases[] = {
      {1280, 653, 1.0, true, true},    {1279, 700, 1.0, false, true},
      {1300, 652, 1.0, true, false},   {1000, 500, 1.0, false, false},
      {1920, 980, 1.5, true, true},    {1920, 979, 1.5, true, false},
      {2560, 1306, 2.0, true, true},   {2558, 1306, 2.0, false, true},
      {1280, 653, 0.0, true, true},  // a ratio of 0 counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.dpr);
    const WindowSizeCheck check = checkWindowSize(QSizeF(c.width, c.height), c.dpr);
    EXPECT_EQ(check.widthEnough, c.widthEnough);
    EXPECT_EQ(check.heightEnough, c.heightEnough);
    EXPECT_EQ(check.enough(), c.widthEnough && c.heightEnough);
  }
}

// The filled length is 160 times current over required, held between 0 and 1: 640 of 1280 fills
// 80, and 2000 of 1280 stops at 160. A negative size fills nothing. The colour changes once the
// required size is reached, so 653 of 653 already has the second one.
TEST(EnlargeTip, ASideBoxFillsItsTrackByTheRatioAndNeverBeyond) {
  struct Case {
    int current, required;
    SideInfoBox::Axis axis;
    QRectF bar;
    uint32_t color;
  };
  // The horizontal axis draws an upright track, 10 wide and 160 tall; the vertical one draws a
  // lying track, 160 by 10.
  const auto h = SideInfoBox::Axis::horizontal, v = SideInfoBox::Axis::vertical;
  const Case cases[] = {
      {600, 653, h, QRectF(0, 0, 10, 160.0 * 600 / 653), 0xFF43A6FF},
      {640, 1280, v, QRectF(0, 0, 80, 10), 0xFF43A6FF},
      {2000, 1280, v, QRectF(0, 0, 160, 10), 0xFF4CAF50},
      {653, 653, h, QRectF(0, 0, 10, 160), 0xFF4CAF50},
      {-5, 653, h, QRectF(0, 0, 10, 0), 0xFF43A6FF},
      {100, 0, h, QRectF(0, 0, 10, 0), 0xFF43A6FF},  // no required size: nothing filled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << "/" << c.required);
    const SideInfoBox box{QStringLiteral("Height"), c.current, c.required, c.axis};
    EXPECT_EQ(box.barRect(), c.bar);
    EXPECT_EQ(box.barColor(), Argb(c.color));
    EXPECT_GE(box.ratio(), 0.0);
    EXPECT_LE(box.ratio(), 1.0);
  }
  EXPECT_EQ((SideInfoBox{QStringLiteral("Height"), 600, 653, h}.text()),
            QStringLiteral("Height  600 / 653"));
  EXPECT_EQ((SideInfoBox{QString(), 0, 0, h}.trackSize()), QSizeF(10, 160));
  EXPECT_EQ((SideInfoBox{QString(), 0, 0, v}.trackSize()), QSizeF(160, 10));
}

class EnlargeTipWindow : public ::testing::Test {
 protected:
  // The window goes first, so that whatever its destruction hands to deleteLater is deleted here
  // and not during the next test.
  void TearDown() override {
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void open(QSize size) {
    window_ = std::make_unique<QWidget>();
    window_->resize(size);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Deferred deletes are sent by hand because processEvents alone does not deliver them when no
  // event loop is running.
  static void flush() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::unique_ptr<QWidget> window_;
};

TEST_F(EnlargeTipWindow, TheTipShowsOnceNamesTheShortSidesAndGoesWhenTheWindowIsLargeEnough) {
  open(QSize(1000, 500));
  // A QPointer turns null when its object is deleted, which is how the test sees the tip's end.
  QPointer<OverlayEntry> tip = showEnlargeTip(window_.get());
  ASSERT_TRUE(tip);
  EXPECT_EQ(showEnlargeTip(window_.get()), tip);  // at most once
  EXPECT_EQ(OverlayHost::of(window_.get())->entries().size(), 1u);
  flush();
  auto* overlay = qobject_cast<EnlargeTipOverlay*>(tip.data());
  ASSERT_NE(overlay, nullptr);
  auto boxes = overlay->boxes();
  // At 1000 x 500 both sides are short, so there are two boxes, the height's first. The assertion
  // guards the indexing below.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].label, u"Height");
  EXPECT_EQ(boxes[0].current, 500);
  EXPECT_EQ(boxes[1].label, u"Width");
  EXPECT_EQ(boxes[1].required, 1280);

  window_->resize(1279, 700);
  flush();
  boxes = overlay->boxes();
  // A height of 700 is above 653, so only the width, one pixel short, keeps its box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].label, u"Width");
  EXPECT_EQ(boxes[0].current, 1279);

  // Exactly the limits: this is already large enough, so the tip leaves the stack and is deleted.
  window_->resize(1280, 653);
  flush();
  EXPECT_TRUE(tip.isNull());
  EXPECT_TRUE(OverlayHost::of(window_.get())->entries().empty());
  // Forgotten: a later call shows a new tip.
  window_->resize(800, 600);
  QPointer<OverlayEntry> again = showEnlargeTip(window_.get());
  EXPECT_TRUE(again);
  again->remove();
}

TEST_F(EnlargeTipWindow, ALightGreySurfaceCoversTheWindowWithThePictureAndBlackTexts) {
  open(QSize(1000, 500));
  // A red page makes any part the tip leaves uncovered show up in the picture taken below.
  window_->setAutoFillBackground(true);
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, QColor(255, 0, 0));
  window_->setPalette(palette);
  QPointer<OverlayEntry> tip = showEnlargeTip(window_.get());
  ASSERT_TRUE(tip);
  flush();
  auto* overlay = qobject_cast<EnlargeTipOverlay*>(tip.data());
  ASSERT_NE(overlay, nullptr);
  const QImage shot = window_->grab().toImage();
  // Nothing of the red page shows: light grey in the corner and beside the picture.
  const QColor grey(0xF1, 0xF1, 0xF1);
  EXPECT_EQ(shot.pixelColor(20, 20).rgb(), grey.rgb());
  const QRectF surface = overlay->surfaceRect();
  EXPECT_TRUE(QRectF(window_->rect()).contains(surface));
  // A point 6 pixels inside the surface's left edge at half its height, beside the picture.
  const QPoint inSurface = (surface.topLeft() + QPointF(6, surface.height() / 2)).toPoint();
  EXPECT_EQ(shot.pixelColor(inSurface).rgb(), grey.rgb());
  // The height box at the right edge: its text is black.
  int darkest = 255;
  // At a width of 1000 this scans columns 920 to 987. The grey alone would give 241, so only dark
  // text brings the minimum under 40.
  for (int y = 200; y < 300; ++y) {
    for (int x = shot.width() - 80; x < shot.width() - 12; ++x) darkest = std::min(darkest, qGray(shot.pixel(x, y)));
  }
  EXPECT_LT(darkest, 40) << "black text on the grey";
  tip->remove();
}

TEST_F(EnlargeTipWindow, AWindowLargeEnoughFromTheStartClosesTheTipAfterItsFirstFrame) {
  open(QSize(1400, 800));
  // The call still returns a tip for a window of 1400 x 800; it closes itself once events have
  // run.
  QPointer<OverlayEntry> tip = showEnlargeTip(window_.get());
  ASSERT_TRUE(tip);
  flush();
  EXPECT_TRUE(tip.isNull());
}

}  // namespace
}  // namespace quillon::ui
