// In-window drag and drop driven by QTest mouse events.
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/drag/drag_controller.h"

namespace quillon::ui {
namespace {

// The distance is the sum of both axes, and reaching the threshold is enough: (2, 2) makes 4 and
// starts, though its straight length is under 3, while (-1, -2) makes 3 and does not.
TEST(DragGesture, TheDragStartsAtTheThreshold) {
  struct Case {
    QPoint to;
    bool starts;
  };
  const Case cases[] = {{QPoint(3, 0), false}, {QPoint(4, 0), true}, {QPoint(2, 2), true},
                        {QPoint(-1, -2), false}, {QPoint(0, -10), true}};
  for (const Case& c : cases) {
    DragGesture g(4);
    g.press(QPoint(0, 0));
    EXPECT_EQ(g.move(c.to), c.starts) << c.to.x() << "," << c.to.y();
    // The release tells whether a drag was running and puts the gesture back to idle in both
    // cases, ready for the next press.
    EXPECT_EQ(g.release(), c.starts);
    EXPECT_EQ(g.state(), DragGesture::State::idle);
  }
  DragGesture idle;
  EXPECT_FALSE(idle.move(QPoint(100, 100)));  // no press, no drag
}

// One window with a source at its top left and two targets, one that accepts and one that refuses.
// The callbacks write to log_ and finished_, so a test can check which were called and in which
// order.
class DragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(600, 400);
    source_ = new controls::PointerControl(window_.get());
    source_->setGeometry(10, 10, 60, 40);
    target_ = new QWidget(window_.get());
    target_->setGeometry(300, 100, 100, 100);
    refusing_ = new QWidget(window_.get());
    refusing_->setGeometry(450, 100, 100, 100);
    window_->show();
    // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test sends mouse
    // events to a window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    controller_ = DragController::of(source_);
    // Any press point gives the payload 42. The last callback records how the drag ended: true for
    // a drop, false otherwise.
    controller_->addSource(source_, {[](QPoint) { return std::optional<QVariant>(42); },
                                     nullptr, [this](bool dropped) { finished_.push_back(dropped); }});
    // No acceptance check is given, and the target takes the payload.
    controller_->addTarget(target_, {nullptr, [this](const QVariant&) { log_.push_back("enter"); },
                                     [this] { log_.push_back("leave"); },
                                     [this](const QVariant& v, QPoint at) {
                                       log_.push_back("drop");
                                       dropped_ = v;
                                       dropAt_ = at;
                                     }});
    // Its enter and drop callbacks should not run; they log so that a wrong call shows up in log_.
    controller_->addTarget(refusing_,
                           {[](const QVariant&) { return false; },
                            [this](const QVariant&) { log_.push_back("refusing enter"); },
                            nullptr, [this](const QVariant&, QPoint) { log_.push_back("bad"); }});
  }
  // The callbacks write to members declared after window_, which would be destroyed before it.
  // Ending the window here keeps them alive for a callback that its destruction may set off.
  void TearDown() override { window_.reset(); }

  // Moves with the button held, in source coordinates (the source holds the grab).
  void moveTo(QPoint windowPos) {
    // A move changes no button, so the left one stands only among the buttons held. Local and
    // global position come from the same window point and so agree.
    QMouseEvent move(QEvent::MouseMove, source_->mapFrom(window_.get(), windowPos),
                     source_->mapToGlobal(source_->mapFrom(window_.get(), windowPos)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source_, &move);
  }
  void release(QPoint windowPos) {
    QTest::mouseRelease(source_, Qt::LeftButton, {}, source_->mapFrom(window_.get(), windowPos));
  }

  std::unique_ptr<QWidget> window_;
  controls::PointerControl* source_ = nullptr;
  QWidget* target_ = nullptr;
  QWidget* refusing_ = nullptr;
  DragController* controller_ = nullptr;
  std::vector<std::string> log_;
  std::vector<bool> finished_;
  QVariant dropped_;
  QPoint dropAt_;
};

TEST_F(DragTest, APressMovedPastTheThresholdDragsAPictureOntoATarget) {
  // In source coordinates; with the source at (10, 10) this is (30, 30) in the window, from which
  // the moves below are measured.
  QTest::mousePress(source_, Qt::LeftButton, {}, QPoint(20, 20));
  moveTo(QPoint(31, 31));  // 1 + 1 pixels: below the threshold
  EXPECT_FALSE(controller_->dragging());
  moveTo(QPoint(40, 40));
  ASSERT_TRUE(controller_->dragging());
  EXPECT_EQ(controller_->payload(), QVariant(42));
  ASSERT_NE(controller_->floatingPicture(), nullptr);
  // The picture keeps the press point under the pointer.
  EXPECT_EQ(controller_->floatingPicture()->pos(), QPoint(40, 40) - QPoint(20, 20));
  // The picture lies under the pointer, so it must let mouse events through to what is beneath it.
  EXPECT_TRUE(controller_->floatingPicture()->testAttribute(Qt::WA_TransparentForMouseEvents));

  moveTo(QPoint(350, 150));
  EXPECT_EQ(controller_->hoveredTarget(), target_);
  // (350, 150) less the press point (20, 20).
  EXPECT_EQ(controller_->floatingPicture()->pos(), QPoint(330, 130));
  moveTo(QPoint(200, 150));  // off again
  EXPECT_EQ(controller_->hoveredTarget(), nullptr);
  moveTo(QPoint(360, 160));
  release(QPoint(360, 160));
  // The second leave comes from the release: the target is left before it is given the drop.
  EXPECT_EQ(log_, (std::vector<std::string>{"enter", "leave", "enter", "leave", "drop"}));
  EXPECT_EQ(dropped_, QVariant(42));
  // In the target's coordinates: (360, 160) less its corner (300, 100).
  EXPECT_EQ(dropAt_, QPoint(60, 60));
  EXPECT_EQ(finished_, std::vector<bool>{true});
  EXPECT_FALSE(controller_->dragging());
  // No event loop runs in this test, so deferred deletions are delivered by hand before the
  // picture is looked for again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(controller_->floatingPicture(), nullptr);
}

TEST_F(DragTest, ATargetThatRefusesIsNeitherHoveredNorDroppedOn) {
  QTest::mousePress(source_, Qt::LeftButton, {}, QPoint(20, 20));
  // Inside the refusing target, which spans 450 to 549 across and 100 to 199 down.
  moveTo(QPoint(500, 150));
  EXPECT_TRUE(controller_->dragging());
  EXPECT_EQ(controller_->hoveredTarget(), nullptr);
  release(QPoint(500, 150));
  EXPECT_TRUE(log_.empty());
  // The drag did start, so its end is reported, as one without a drop.
  EXPECT_EQ(finished_, std::vector<bool>{false});
}

TEST_F(DragTest, AClickWithoutMovingIsNoDragAndACancelEndsOne) {
  QTest::mouseClick(source_, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(controller_->dragging());
  // A press that never became a drag reports no end either.
  EXPECT_TRUE(finished_.empty());

  QTest::mousePress(source_, Qt::LeftButton, {}, QPoint(20, 20));
  moveTo(QPoint(350, 150));
  EXPECT_EQ(log_, std::vector<std::string>{"enter"});
  // Cancelling over a target leaves it first and then reports the end, without a drop.
  controller_->cancel();
  EXPECT_FALSE(controller_->dragging());
  EXPECT_EQ(log_, (std::vector<std::string>{"enter", "leave"}));
  EXPECT_EQ(finished_, std::vector<bool>{false});
  release(QPoint(350, 150));  // the release after a cancel drops nothing
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(DragTest, ASourceThatRefusesStartsNoDrag) {
  auto* other = new controls::PointerControl(window_.get());
  other->setGeometry(100, 300, 50, 50);
  other->show();
  // The empty optional is the refusal: there is no payload to drag.
  controller_->addSource(other, {[](QPoint) { return std::optional<QVariant>(); }, nullptr,
                                 nullptr});
  QTest::mousePress(other, Qt::LeftButton, {}, QPoint(5, 5));
  // 35 + 35 pixels from the press, far past the threshold, so the distance is not what keeps the
  // drag from starting.
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), other->mapToGlobal(QPointF(40, 40)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(other, &move);
  EXPECT_FALSE(controller_->dragging());
}

TEST_F(DragTest, ATargetRemovedDuringTheDragIsLeftAndNotDroppedOn) {
  QTest::mousePress(source_, Qt::LeftButton, {}, QPoint(20, 20));
  moveTo(QPoint(350, 150));
  // Deleted while hovered. No leave is logged after this, and the next move, at a place the target
  // covered, must find nothing there.
  delete target_;
  moveTo(QPoint(351, 150));
  release(QPoint(351, 150));
  EXPECT_EQ(log_, std::vector<std::string>{"enter"});
  EXPECT_EQ(finished_, std::vector<bool>{false});
}

// What reaches a source beside the controller: its moves and its releases.
class CountingSource : public controls::PointerControl {
 public:
  using PointerControl::PointerControl;
  int moves = 0, releases = 0;

 protected:
  // Neither override calls its base; they only count what gets through to the source.
  void mouseMoveEvent(QMouseEvent*) override { ++moves; }
  void released(QMouseEvent&) override { ++releases; }
};

// The keys a widget with the focus is given.
class KeyLog : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<int> keys;

 protected:
  // The base is not called, which would ignore the event and let the key go on to the parent.
  void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

// Escape ends a running drag as a cancel does: the target is left, nothing is dropped, the
// picture goes, and the rest of the press (its moves, its release) reaches no one, so that the
// release is no click on the source. Another key leaves the drag running; with no drag running
// Escape goes to the widget with the focus, and the next press drags again.
TEST_F(DragTest, EscapeCancelsARunningDragAndTheRestOfItsPress) {
  auto* source = new CountingSource(window_.get());
  source->setGeometry(10, 300, 60, 40);
  source->show();
  auto* keys = new KeyLog(window_.get());
  keys->setGeometry(500, 300, 20, 20);
  keys->show();
  controller_->addSource(source, {[](QPoint) { return std::optional<QVariant>(7); }, nullptr,
                                  [this](bool dropped) { finished_.push_back(dropped); }});
  // These two hide the fixture's helpers of the same names, which send to source_ instead of this
  // source.
  const auto moveTo = [&](QPoint windowPos) {
    const QPoint local = source->mapFrom(window_.get(), windowPos);
    QMouseEvent move(QEvent::MouseMove, local, source->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(source, &move);
  };
  const auto release = [&](QPoint windowPos) {
    QTest::mouseRelease(source, Qt::LeftButton, {}, source->mapFrom(window_.get(), windowPos));
  };

  QTest::keyClick(keys, Qt::Key_Escape);
  EXPECT_EQ(keys->keys, std::vector<int>{Qt::Key_Escape}) << "Escape without a drag is the focus widget's";
  keys->keys.clear();

  QTest::mousePress(source, Qt::LeftButton, {}, QPoint(20, 20));
  moveTo(QPoint(350, 150));
  ASSERT_TRUE(controller_->dragging());
  // The keys go to a widget that is not the drag's source, so the controller has to notice Escape
  // wherever in the window it is sent.
  QTest::keyClick(keys, Qt::Key_A);
  EXPECT_TRUE(controller_->dragging()) << "another key ends the drag";
  EXPECT_EQ(keys->keys, std::vector<int>{Qt::Key_A});
  QTest::keyClick(keys, Qt::Key_Escape);
  EXPECT_FALSE(controller_->dragging());
  EXPECT_EQ(keys->keys, std::vector<int>{Qt::Key_A}) << "the drag's Escape went on";
  EXPECT_EQ(log_, (std::vector<std::string>{"enter", "leave"}));
  EXPECT_EQ(finished_, std::vector<bool>{false});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(controller_->floatingPicture(), nullptr);
  // Moves before the drag began may have reached the source, so the count is compared with this
  // one and not with zero.
  const int movesBefore = source->moves;
  moveTo(QPoint(360, 150));
  // The point is (20, 10) in the source, where a release that got through would count as its
  // click.
  moveTo(QPoint(30, 310));  // back over the source
  release(QPoint(30, 310));
  EXPECT_EQ(source->moves, movesBefore);
  EXPECT_EQ(source->releases, 0) << "the release after Escape clicked the source";
  EXPECT_EQ(log_.size(), 2u);
  EXPECT_FALSE(controller_->dragging());

  // A new press ends the swallowing of events that Escape began.
  QTest::mousePress(source, Qt::LeftButton, {}, QPoint(20, 20));
  moveTo(QPoint(350, 150));
  EXPECT_TRUE(controller_->dragging()) << "the next press drags";
  release(QPoint(350, 150));
  EXPECT_EQ(dropped_, QVariant(7));
  // The false is from the drag that Escape ended, the true from this drop.
  EXPECT_EQ(finished_, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace quillon::ui
