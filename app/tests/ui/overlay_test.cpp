// The overlay stack: order, insert-below, named entries, the tooltip layer, pass-through
// backdrops, the loading overlay's removal on every path, the click detector and the text
// popup, Escape on a confirmation prompt, driven by QTest events.
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ui/overlay/confirm_prompt.h"
#include "ui/overlay/loading_overlay.h"
#include "ui/overlay/overlay_host.h"
#include "ui/overlay/overlays.h"

namespace quillon::ui {
namespace {

// Gives each test a shown window of 800 x 600 with one button at (300, 300), 120 by 40, and the
// window's overlay host. The button stands for the views beneath the overlays: tests click it, or
// ask which widget lies at a point inside it.
class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    button_ = new QPushButton(QStringLiteral("beneath"), window_.get());
    button_->setGeometry(300, 300, 120, 40);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // The host is looked up through the button, as a view would do it. It goes with this window,
    // so a test that destroys the window must run SetUp again before using host_.
    host_ = OverlayHost::of(button_);
  }
  void TearDown() override {
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Runs one turn of events and then the deferred deletes, which processEvents leaves waiting
  // outside an event loop.
  static void flush() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The entry has no parent until a test inserts it; the object name is what names() reports.
  OverlayEntry* entry(const char* name) {
    auto* e = new OverlayEntry;
    e->setObjectName(QLatin1String(name));
    return e;
  }
  // Lists the stack from bottom to top, as entries() gives it.
  std::vector<QString> names() const {
    std::vector<QString> out;
    for (OverlayEntry* e : host_->entries()) out.push_back(e->objectName());
    return out;
  }

  std::unique_ptr<QWidget> window_;
  QPushButton* button_ = nullptr;
  OverlayHost* host_ = nullptr;
};

using Names = std::vector<QString>;

TEST_F(OverlayTest, EntriesStackInOrderAndCanGoBelowOrAboveOthers) {
  EXPECT_EQ(OverlayHost::of(window_.get()), host_);  // one host per window
  OverlayEntry* a = host_->insert(entry("a"));
  OverlayEntry* b = host_->insert(entry("b"));
  host_->insert(entry("c"), OverlayPlacement::below(b));
  host_->insert(entry("d"), OverlayPlacement::above(a));
  // From a, b: c goes below b, giving a, c, b; then d goes directly above a, giving a, d, c, b.
  EXPECT_EQ(names(), (Names{"a", "d", "c", "b"}));
  // The window's own stacking follows: the top entry is drawn last.
  const QObjectList& children = window_->children();
  const auto position = [&](QObject* o) { return children.indexOf(o); };
  EXPECT_LT(position(a), position(b));
  EXPECT_LT(position(button_), position(a));
  EXPECT_EQ(a->geometry(), window_->rect());

  // A reference that is gone means the top.
  QPointer<OverlayEntry> gone = host_->insert(entry("gone"));
  EXPECT_TRUE(host_->remove(gone));
  // Removing the same entry again changes nothing and answers false.
  EXPECT_FALSE(host_->remove(gone));
  host_->insert(entry("e"), OverlayPlacement::below(nullptr));
  EXPECT_EQ(names().back(), u"e");
  flush();
  EXPECT_TRUE(gone.isNull());

  // Entries follow the window's size.
  window_->resize(640, 480);
  // The window is resized after the insertion, so the entry must follow the change and not just
  // take the size at the start.
  EXPECT_EQ(b->geometry(), QRect(0, 0, 640, 480));
}

TEST_F(OverlayTest, RemovalTellsOnceAndForgetsTheName) {
  OverlayEntry* a = host_->insert(entry("a"));
  host_->setNamed(QStringLiteral("tester"), a);
  int removed = 0;
  QObject::connect(a, &OverlayEntry::removed, [&] { ++removed; });
  a->remove();
  // The second call is made on the same object, so a removed entry must stay alive until events
  // run; deleting it at once would break callers like this one.
  a->remove();
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(a->isPlaced());
  EXPECT_EQ(host_->named(QStringLiteral("tester")), nullptr);
  // An entry deleted by its owner leaves the stack too.
  OverlayEntry* b = host_->insert(entry("b"));
  // Here the entry is deleted without remove(); the host must drop its pointer by itself.
  delete b;
  EXPECT_TRUE(host_->entries().empty());
}

TEST_F(OverlayTest, TheTooltipLayerLiesAboveEveryEntryAndLetsThePointerThrough) {
  // The layer is fetched before the entry is inserted, so the check below shows that a later
  // insertion still goes under it.
  QWidget* layer = host_->tooltipLayer();
  OverlayEntry* later = entry("later");
  // Without this the entry, which fills the window, would itself take the pointer and hide what
  // the layer does.
  later->setPassThrough(true);
  host_->insert(later);
  const QObjectList& children = window_->children();
  EXPECT_EQ(children.last(), layer);
  EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
  auto* bubble = new QWidget(layer);
  bubble->setGeometry(290, 290, 200, 80);
  bubble->show();
  int clicks = 0;
  QObject::connect(button_, &QPushButton::clicked, [&] { ++clicks; });
  // A press under a bubble reaches the button beneath.
  EXPECT_EQ(window_->childAt(QPoint(320, 310)), button_);
  QTest::mouseClick(button_, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(OverlayTest, APassThroughBackdropSeesAPressThatStillReachesTheViewsBeneath) {
  std::vector<BackdropEvent> seen;
  host_->insert(new PassThroughBackdrop([&](const BackdropEvent& e) { seen.push_back(e); }));
  int clicks = 0;
  QObject::connect(button_, &QPushButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(button_, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicks, 1);
  ASSERT_EQ(seen.size(), 2u);  // the press and the release, once each
  EXPECT_EQ(seen[0].kind, BackdropEvent::Kind::press);
  EXPECT_EQ(seen[1].kind, BackdropEvent::Kind::release);
  // Positions are in the window's coordinates: (10, 10) in the button is (310, 310) there.
  EXPECT_EQ(seen[0].position, QPointF(310, 310));
  // A press on the bare window (nothing beneath) is seen as well.
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(OverlayTest, AnEntryAboveABackdropKeepsItsOwnPresses) {
  int outside = 0;
  host_->insert(new PassThroughBackdrop([&](const BackdropEvent& e) {
    if (e.kind == BackdropEvent::Kind::press) ++outside;
  }));
  auto* box = new OverlayEntry;
  // Set before the insertion, so that the box keeps its own 100 x 100 geometry and leaves the
  // button outside it.
  box->setFillsWindow(false);
  box->setGeometry(10, 10, 100, 100);
  auto* inside = new QPushButton(box);
  inside->setGeometry(0, 0, 100, 100);
  host_->insert(box);
  QTest::mouseClick(inside, Qt::LeftButton);
  // The press lands in an entry stacked above the backdrop, so it is not reported as one outside.
  EXPECT_EQ(outside, 0);
  QTest::mouseClick(button_, Qt::LeftButton);
  EXPECT_EQ(outside, 1);
}

TEST_F(OverlayTest, TheClickDetectorGoesBelowTheKeypadTesterWhenItIsShowing) {
  OverlayEntry* tester = host_->insert(entry("tester"));
  // The detector finds the tester by this registered name; the object name serves only the order
  // checks.
  host_->setNamed(QLatin1String(kKeypadTesterEntry), tester);
  host_->insert(entry("menu"));
  int downs = 0, ups = 0;
  QPointer<OverlayEntry> detector = showGlobalClickDetectorOverlay(
      button_, [&](QPointF) { ++downs; }, [&](QPointF) { ++ups; });
  EXPECT_EQ(names(), (Names{"clickDetector", "tester", "menu"}));
  detector->remove();
  tester->remove();
  detector = showGlobalClickDetectorOverlay(button_, [&](QPointF) { ++downs; },
                                            [&](QPointF) { ++ups; });
  // With no tester registered the detector goes on top, here above the menu.
  EXPECT_EQ(names(), (Names{"menu", "clickDetector"}));
  host_->entries().front()->remove();  // the menu: it takes presses of its own otherwise
  int clicks = 0;
  QObject::connect(button_, &QPushButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(button_, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
}

// --- loading overlay --------------------------------------------------------------------

class LoadingOverlayTest : public OverlayTest {
 protected:
  // Counts by object name, so other entries on the stack do not matter.
  int loadingOverlays() const {
    int n = 0;
    for (OverlayEntry* e : host_->entries()) n += e->objectName() == u"loadingOverlay";
    return n;
  }
};

// Whichever of the completion and the page ends first, the overlay goes at once and the callback
// runs exactly once. Each round starts with a fresh pair.
TEST_F(LoadingOverlayTest, ItIsRemovedOnEveryPath) {
  enum class Path { complete, destroyCompletion, destroyPage };
  for (Path path : {Path::complete, Path::destroyCompletion, Path::destroyPage}) {
    SCOPED_TRACE(static_cast<int>(path));
    auto* page = new QWidget(window_.get());
    page->show();
    auto* done = new Completion;
    int removed = 0;
    showLoadingOverlay(done, page, LoadingOverlayStyle::tkl(), [&] { ++removed; });
    EXPECT_EQ(loadingOverlays(), 1);
    EXPECT_EQ(removed, 0);
    switch (path) {
      case Path::complete: done->complete(); break;
      // The exchange leaves a null pointer behind, so the deletes at the end of the round do
      // nothing for the object already gone.
      case Path::destroyCompletion: delete std::exchange(done, nullptr); break;
      case Path::destroyPage: delete std::exchange(page, nullptr); break;
    }
    EXPECT_EQ(loadingOverlays(), 0);
    EXPECT_EQ(removed, 1);
    flush();
    EXPECT_EQ(removed, 1);
    // Deleting whatever is left must not run the callback a second time.
    delete done;
    delete page;
    EXPECT_EQ(removed, 1);
  }
}

// The page is hidden when the overlay is asked for, so the stack stays empty until the page is
// shown and events have run. Completing then removes the overlay without waiting for another turn.
TEST_F(LoadingOverlayTest, APageBeingBuiltGetsItsOverlayOnTheNextTurn) {
  auto* page = new QWidget(window_.get());  // not shown yet
  Completion done;
  showLoadingOverlay(&done, page);
  EXPECT_EQ(loadingOverlays(), 0);
  page->show();
  flush();
  EXPECT_EQ(loadingOverlays(), 1);
  done.complete();
  EXPECT_EQ(loadingOverlays(), 0);
}

// In all three cases no overlay is placed, yet the callback still runs, once for each request.
// Code that waits for it can therefore rely on it even when nothing was shown.
TEST_F(LoadingOverlayTest, APageGoneOrALoadDoneBeforeTheNextTurnShowsNothing) {
  int removed = 0;
  {
    auto* page = new QWidget(window_.get());
    Completion done;
    showLoadingOverlay(&done, page, LoadingOverlayStyle::tkl(), [&] { ++removed; });
    // The page goes while the request is still waiting for its turn, so the waiting request must
    // not touch it.
    delete page;
    flush();
    EXPECT_EQ(loadingOverlays(), 0);
    EXPECT_EQ(removed, 1);
  }
  {
    auto* page = new QWidget(window_.get());
    Completion done;
    showLoadingOverlay(&done, page, LoadingOverlayStyle::tkl(), [&] { ++removed; });
    done.complete();
    flush();
    EXPECT_EQ(loadingOverlays(), 0);
    EXPECT_EQ(removed, 2);
  }
  // Already complete: nothing at all.
  Completion done;
  done.complete();
  // The callback runs for this request too, which takes the count from 2 to 3.
  showLoadingOverlay(&done, button_, LoadingOverlayStyle::tkl(), [&] { ++removed; });
  flush();
  EXPECT_EQ(loadingOverlays(), 0);
  EXPECT_EQ(removed, 3);
}

TEST_F(LoadingOverlayTest, TheTklOverlayLetsThePointerThroughAndTheSixtyOneAbsorbsIt) {
  int clicks = 0;
  QObject::connect(button_, &QPushButton::clicked, [&] { ++clicks; });
  Completion tkl;
  showLoadingOverlay(&tkl, button_, LoadingOverlayStyle::tkl());
  // The point lies inside the button, so finding the button here means the overlay is skipped by
  // the pointer.
  EXPECT_EQ(window_->childAt(QPoint(310, 310)), button_);
  tkl.complete();

  Completion sixty;
  showLoadingOverlay(&sixty, button_, LoadingOverlayStyle::sixty());
  auto* overlay = dynamic_cast<LoadingOverlay*>(host_->entries().back());
  ASSERT_NE(overlay, nullptr);
  // The covered area starts at (224, 80) and runs to the window's right and bottom edges, 576 by
  // 520, so it includes the point tried next.
  EXPECT_EQ(overlay->coveredArea(), QRect(224, 80, 800 - 224, 600 - 80));
  EXPECT_EQ(window_->childAt(QPoint(310, 310)), overlay);
  sixty.complete();
  EXPECT_EQ(window_->childAt(QPoint(310, 310)), button_);
}

// --- text popup -------------------------------------------------------------------------

TEST_F(OverlayTest, ThePopupCompletesOnceByWhicheverRouteClosesIt) {
  // OK gives the text typed, and an empty string when nothing was typed; the other routes give
  // none. Each route opens its own popup.
  enum class Route { ok, okEmpty, cancel, releaseOutside, wheelOutside, windowClosed };
  for (Route route : {Route::ok, Route::okEmpty, Route::cancel, Route::releaseOutside,
                      Route::wheelOutside, Route::windowClosed}) {
    SCOPED_TRACE(static_cast<int>(route));
    int calls = 0;
    // Starts as a value that no route gives, so a callback that never ran cannot pass for an
    // answer of none.
    std::optional<QString> result = QStringLiteral("unset");
    showPopupTextField(button_, QPointF(40, 40), [&](std::optional<QString> r) {
      ++calls;
      result = std::move(r);
    });
    auto* field = window_->findChild<QLineEdit*>(QStringLiteral("popupField"));
    ASSERT_NE(field, nullptr);
    // The popup spans (40, 40) to (400, 200). The button starts at y 300, so events sent to it
    // count as outside.
    EXPECT_EQ(field->parentWidget()->geometry(), QRect(40, 40, 360, 160));
    auto* ok = window_->findChild<QPushButton*>(QStringLiteral("popupOk"));
    auto* cancel = window_->findChild<QPushButton*>(QStringLiteral("popupCancel"));
    switch (route) {
      case Route::ok:
        QTest::keyClicks(field, QStringLiteral("Macro 1"));
        QTest::mouseClick(ok, Qt::LeftButton);
        break;
      case Route::okEmpty: QTest::mouseClick(ok, Qt::LeftButton); break;
      case Route::cancel: QTest::mouseClick(cancel, Qt::LeftButton); break;
      case Route::releaseOutside: QTest::mouseClick(button_, Qt::LeftButton); break;
      // One wheel notch (120) over the button, with no mouse button held.
      case Route::wheelOutside: {
        QWheelEvent wheel(QPointF(10, 10), button_->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(button_, &wheel);
        break;
      }
      // Destroying the window must still answer, during the destruction itself: the count is
      // checked straight afterwards.
      case Route::windowClosed: window_.reset(); break;
    }
    EXPECT_EQ(calls, 1);
    std::optional<QString> expected;
    if (route == Route::ok) expected = QStringLiteral("Macro 1");
    // An empty string is an answer and differs from none, the default of expected.
    if (route == Route::okEmpty) expected = QString();
    EXPECT_EQ(result, expected);
    // After windowClosed, host_ and button_ point to destroyed objects, so these checks are for
    // the other routes.
    if (window_) {
      EXPECT_TRUE(host_->entries().empty());
      // Nothing more arrives later.
      QTest::mouseClick(button_, Qt::LeftButton);
      flush();
      EXPECT_EQ(calls, 1);
    }
    // Makes a new window, button and host for a round that might follow.
    if (!window_) SetUp();
  }
}

// --- confirmation prompt ----------------------------------------------------------------

// Escape pressed in a prompt's window answers the prompt shown last as its Cancel does, one
// prompt a press (a held key's repeats answer none); a notice closes. Another key, or Escape
// in another window, answers nothing. A prompt inside a scaled canvas answers the Escape the
// view that shows the canvas is given.
TEST_F(OverlayTest, EscapeAnswersThePromptShownLastAsItsCancelDoes) {
  // Kept by the prompts too: a prompt left open answers when the window goes, after the test.
  const auto log = std::make_shared<std::vector<std::string>>();
  const std::vector<std::string>& answers = *log;
  // The answer callback holds the shared log by value, so it stays valid for a prompt answered
  // after the test body has ended.
  const auto ask = [&](const char* name, QWidget* context) {
    return showConfirmPrompt(context, {QStringLiteral("Title"), QStringLiteral("Message"), QStringLiteral("Cancel")},
                             [log, name](bool ok) { log->push_back(std::string(name) + (ok ? " ok" : " cancel")); });
  };
  // Sends the key straight to the given widget, whatever has the focus; repeat marks the event as
  // one from a held key.
  const auto press = [](QWidget* to, int key, bool repeat = false) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(to, &e);
  };
  QPointer<ConfirmPrompt> first = ask("first", button_);
  QPointer<ConfirmPrompt> second = ask("second", button_);
  QWidget elsewhere;
  elsewhere.show();
  press(&elsewhere, Qt::Key_Escape);
  press(button_, Qt::Key_A);
  press(button_, Qt::Key_Escape, true);
  // None of the three presses counts: one went to another window, one was another key, and one was
  // a repeat.
  EXPECT_TRUE(answers.empty());
  press(button_, Qt::Key_Escape);
  EXPECT_EQ(answers, std::vector<std::string>{"second cancel"});
  EXPECT_TRUE(first && first->isPlaced());
  // The answered prompt may be already deleted or only taken off the stack; both are accepted,
  // since no events have run yet.
  EXPECT_TRUE(!second || !second->isPlaced());
  // Sent to the window itself this time, not to a view in it; the remaining prompt answers all the
  // same.
  press(window_.get(), Qt::Key_Escape);
  EXPECT_EQ(answers, (std::vector<std::string>{"second cancel", "first cancel"}));
  flush();
  EXPECT_TRUE(host_->entries().empty());

  QPointer<ConfirmPrompt> notice = showNotice(button_, QStringLiteral("Title"), QStringLiteral("Message"));
  press(button_, Qt::Key_Escape);
  flush();
  EXPECT_TRUE(notice.isNull()) << "Escape leaves the notice";

  // The canvas: a window of its own inside a view's scene, whose prompt dims the view's window.
  QGraphicsScene scene;
  // The canvas has no parent because QGraphicsScene::addWidget takes only a top-level widget; the
  // scene then owns it and deletes it.
  auto* canvas = new QWidget;
  canvas->resize(400, 300);
  auto* inCanvas = new QPushButton(QStringLiteral("in canvas"), canvas);
  scene.addWidget(canvas);
  // The view is declared after the scene, so it is destroyed first, and before the fixture
  // destroys the window that is its parent.
  QGraphicsView view(&scene, window_.get());
  view.setGeometry(0, 0, 500, 400);
  view.show();
  ask("canvas", inCanvas);
  press(&elsewhere, Qt::Key_Escape);
  // Still the two earlier answers: an Escape in an unrelated window does not reach the canvas's
  // prompt.
  EXPECT_EQ(answers.size(), 2u);
  // The key goes to the view, not to the canvas or the button the prompt was asked for.
  press(&view, Qt::Key_Escape);
  EXPECT_EQ(answers, (std::vector<std::string>{"second cancel", "first cancel", "canvas cancel"}));
  flush();
}

}  // namespace
}  // namespace quillon::ui
