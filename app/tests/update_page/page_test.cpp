// The update page against a scripted bootloader in this process and a loopback store: the
// view of each state, the failed view, Cancel's permission through erase and write, the
// progress bar, the update log's newest line, the allow button, Done, and the restart of a
// keyboard that a failure left in its bootloader.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "firmware/update_fixture.h"
#include "logic/firmware/update_page_rules.h"
#include "screens/firmware/firmware_update_page.h"
#include "screens/firmware/update_page_widgets.h"
#include "ui/texts.h"
#include "ui/widgets/plain_label.h"
#include "widget_support/pointer_input.h"

namespace quillon::screens {
namespace {

using namespace std::chrono_literals;
using firmware::Bytes;
using firmware::FirmwareUpdateState;
using firmware::UpdatePageView;
using firmware::test::LoopbackStore;
using firmware::test::ScriptedBootloader;
using firmware::test::ScriptedPort;
using testing::runUntil;

// Drives the real page and its update procedure through a fixture that supplies the device list,
// port, store and timings. A test sets up the fixture's members first, because open() builds the
// environment from them, then creates and shows the page and keeps hold of the procedure. From
// there it waits with runUntil for a state, looks widgets up by object name, and reads from the
// loader's sent packets what reached the bootloader. The loader is shared with the ports, so its
// script and failSends can still be changed while the page is open.
constexpr int kPid = 9476;
const client::DeviceId kLoaderId{0, 0x42};

// The page, procedure and closes pointers are null until open() runs, so a test must call it
// before using them or the lookup helpers. The environment's callbacks capture this fixture, which
// therefore has to outlive the procedure.
class UpdatePageTest : public ::testing::Test {
 protected:
  LoopbackStore store;
  std::shared_ptr<ScriptedBootloader> loader = std::make_shared<ScriptedBootloader>();
  bool present = true;
  firmware::FirmwareUpgradeTiming timing = firmware::test::fastTiming();
  std::unique_ptr<FirmwareUpdatePage> page;
  std::shared_ptr<firmware::FirmwareUpgradeProcedure> procedure;
  std::unique_ptr<QSignalSpy> closes;
  // The keyboard was sent into its bootloader for this update (its flash holds its firmware).
  bool cameFromFirmware = false;

  // 400 ms is long enough to check the updating view and let settle() spend its 30 ms while a
  // reply is held back, and short enough for the step to time out well inside the 5 s the tests
  // wait for the failed view.
  UpdatePageTest() {
    timing.eraseReply = 400ms;
    timing.writeReply = 400ms;
  }

  // The page goes first, since closing it is what ends a procedure still waiting for a keyboard;
  // waiting before the reset could use up the whole 10 s. The members the callbacks read are
  // destroyed only after this body has finished.
  ~UpdatePageTest() override {
    page.reset();
    // The procedure ends at its next check; it uses this fixture until then.
    if (procedure) {
      EXPECT_TRUE(runUntil([&] { return !procedure->isRunning(); }, 10s));
    }
  }

  // Timing and cameFromFirmware are copied here, so changing them after open() has no effect on
  // the running procedure. The device list is different: its callback reads present on each call.
  firmware::FirmwareUpgradeEnv env() {
    firmware::FirmwareUpgradeEnv e;
    e.devices = [this] {
      return present ? std::vector<client::DeviceId>{kLoaderId}
                     : std::vector<client::DeviceId>{};
    };
    e.hasReportId = [](const client::DeviceId&, uint8_t id) { return id == 2; };
    e.productId = [](const client::DeviceId&) { return uint16_t{kPid}; };
    e.isActiveMode = [](const client::DeviceId&) { return client::Future<bool>::ready(true); };
    e.passiveMode = [](const client::DeviceId&) { return client::Future<bool>::ready(true); };
    // Each opening gets a new port object, but all of them lead to the same loader, so sent,
    // starts and stops add up over the update and a later restart.
    e.openPort = [this](const client::DeviceId&) { return std::make_unique<ScriptedPort>(loader); };
    e.store = store.store();
    e.timing = timing;
    e.cameFromFirmware = cameFromFirmware;
    return e;
  }

  // Sharing ownership of the procedure lets a test, and the destructor, watch it end after the
  // page is gone. The spy is attached before the page is shown, so no close request can slip past
  // it.
  void open() {
    page = std::make_unique<FirmwareUpdatePage>(env());
    procedure = page->procedure().shared_from_this();
    closes = std::make_unique<QSignalSpy>(page.get(), &FirmwareUpdatePage::closeRequested);
    page->resize(1000, 860);
    page->show();
  }

  // Gives null when no child has that name or the child is not a W. Tests use the null to prove
  // that a view lacks a widget, and look a widget up again after a view change instead of keeping
  // the old pointer.
  template <class W = QWidget>
  W* part(const char* name) const {
    return page->findChild<W*>(QString::fromLatin1(name));
  }
  UpdatePageButton* button(const char* name) const { return part<UpdatePageButton>(name); }
  QString title() const {
    auto* label = part<ui::PlainLabel>("title");
    return label ? label->text() : QString();
  }
  // The placeholder keeps a missing log box apart from a box whose line is empty, and shows up
  // readably when a comparison fails.
  QString shownLine() const {
    auto* box = part<UpdateLogLine>("logLine");
    return box ? box->line() : QStringLiteral("<no log line>");
  }
  QString failureTitle() const {
    auto* label = part<ui::PlainLabel>("failureTitle");
    return label ? label->text() : QString();
  }
  // The texts of the view's labels, top to bottom.
  QStringList labels() const {
    QStringList out;
    for (auto* label : page->findChildren<ui::PlainLabel*>()) {
      if (label->isVisibleTo(page.get())) out << label->text();
    }
    return out;
  }
  // The failed view is recognised by its own failureTitle label, the other three by the text of
  // title. A missing label gives an empty string, so asking for a view that is not on screen
  // yields false instead of a crash.
  bool showsView(UpdatePageView view) const {
    const auto t = ui::texts();
    switch (view) {
      case UpdatePageView::allowUpdate: return title() == t->firmwareUpdateTitle();
      case UpdatePageView::updating: return title() == t->updatingTitle();
      case UpdatePageView::failed: return failureTitle() == t->updateFailedTitle();
      case UpdatePageView::updateSuccessful: return title() == t->updateSuccessfulTitle();
    }
    return false;
  }
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // Counts by the command byte at index 1 of each sent packet, compared with the loader's current
  // layout.
  size_t runCommands() const {
    return static_cast<size_t>(std::count_if(loader->sent.begin(), loader->sent.end(),
                                             [this](const Bytes& p) { return p[1] == loader->layout.runCmd; }));
  }
  // Lets queued events (a close request among them) be delivered.
  static void settle() { runUntil([] { return false; }, 30ms); }
};

TEST_F(UpdatePageTest, OpensOnTheAllowViewAndCancelClosesIt) {
  // With no device listed, the procedure keeps waiting and the page stays on the allow view for
  // the whole test.
  present = false;
  open();
  EXPECT_FALSE(procedure->isRunning()) << "started only after the first frame";
  ASSERT_TRUE(runUntil([&] { return procedure->isRunning(); }, 2s));

  const auto t = ui::texts();
  EXPECT_TRUE(showsView(UpdatePageView::allowUpdate));
  EXPECT_EQ(part<ui::PlainLabel>("description")->text(), t->firmwareUpdateDescription());
  EXPECT_EQ(part<ui::PlainLabel>("description")->textFormat(), Qt::PlainText);
  EXPECT_NE(part("logo"), nullptr);
  EXPECT_NE(part("browserPicture"), nullptr);
  EXPECT_EQ(part("progressBar"), nullptr);
  ASSERT_NE(button("allowButton"), nullptr);
  EXPECT_EQ(button("allowButton")->caption(), t->allowBrowserAccess());
  auto* cancel = button("cancelButton");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->caption(), t->cancel());
  EXPECT_TRUE(cancel->isEnabled());
  EXPECT_FALSE(cancel->isGreyed());

  click(cancel);
  // The second click comes before the event loop is run again, so it tests that a repeated Cancel
  // does not produce a second close request.
  click(cancel);
  ASSERT_TRUE(runUntil([&] { return closes->count() > 0; })) << "Cancel asks to close the page";
  // The wait above ends at the first request; running events a little longer gives a wrongly
  // queued second one time to arrive before the count is checked.
  settle();
  EXPECT_EQ(closes->count(), 1) << "Cancel asks once to close the page";
  page.reset();
  EXPECT_TRUE(runUntil([&] { return !procedure->isRunning(); }, 2s))
      << "a closed page stops the wait for a keyboard";
}

TEST_F(UpdatePageTest, TheAllowButtonChangesNothing) {
  present = false;
  open();
  ASSERT_TRUE(runUntil([&] { return procedure->isRunning(); }, 2s));
  // The widget's address is kept, not its text, because a rebuilt view would show the same words
  // in a different label.
  auto* shownTitle = part("title");
  const auto lines = procedure->logLines.value();
  for (int i = 0; i < 25; ++i) click(button("allowButton"));
  settle();
  EXPECT_EQ(closes->count(), 0);
  EXPECT_EQ(part("title"), shownTitle) << "the view is not rebuilt";
  EXPECT_TRUE(showsView(UpdatePageView::allowUpdate));
  EXPECT_EQ(procedure->logLines.value(), lines);
  EXPECT_EQ(procedure->updateState.value(), FirmwareUpdateState::allowUpdate);
  EXPECT_TRUE(button("cancelButton")->isEnabled());
  EXPECT_TRUE(loader->sent.empty());
}

// A step whose reply the bootloader keeps back until the step times out.
struct HeldStep {
  const char* name;
  uint8_t command;
  const char* cause;
  l10n::TextKey reason;  // the failed view's words for it
  friend void PrintTo(const HeldStep& step, std::ostream* os) { *os << step.name; }
};

class CancelDuringFlash : public UpdatePageTest, public ::testing::WithParamInterface<HeldStep> {};

// Runs once with the erase held and once with the write held. Cancel has to be refused while the
// reply is outstanding and work again once the timeout has led to the failed view.
TEST_P(CancelDuringFlash, IsRefusedUntilTheStepFails) {
  store.serve(kPid, 3, firmware::test::testImage(4100));
  const uint8_t held = GetParam().command;
  bool reached = false;
  loader->script = [&](const Bytes& p) -> std::optional<std::vector<Bytes>> {
    // nullopt leaves a packet to the loader's normal handling, whereas the empty list below means
    // the packet is taken and gets no reply.
    if (p[1] != held) return std::nullopt;
    reached = true;
    return std::vector<Bytes>{};
  };
  open();
  ASSERT_TRUE(runUntil([&] { return reached; }, 10s));
  ASSERT_TRUE(showsView(UpdatePageView::updating));
  auto* cancel = button("cancelButton");
  ASSERT_NE(cancel, nullptr);
  EXPECT_FALSE(cancel->isEnabled());
  EXPECT_TRUE(cancel->isGreyed());
  click(cancel);
  settle();
  EXPECT_EQ(closes->count(), 0) << "a disabled Cancel does not close the page";

  ASSERT_TRUE(runUntil([&] { return showsView(UpdatePageView::failed); }, 5s));
  EXPECT_EQ(procedure->failureCause(), std::optional<std::string>(GetParam().cause));
  // The failure in words, the reply that never came among them; the log keeps the details.
  const auto t = ui::texts();
  EXPECT_EQ(labels(), (QStringList{t->updateFailedTitle(), t->text(GetParam().reason),
                                   t->updateFailedTimeOut(), t->updateFailedHint()}));
  EXPECT_EQ(part("progressBar"), nullptr) << "no bar left as if the update still ran";
  EXPECT_EQ(part("logLine"), nullptr);
  // The failed view has its own Cancel, so the pointer fetched in the updating view must not be
  // reused.
  cancel = button("cancelButton");
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->isEnabled()) << "enabled again after the failure";
  EXPECT_FALSE(cancel->isGreyed());
  click(cancel);
  EXPECT_TRUE(runUntil([&] { return closes->count() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CancelDuringFlash,
    ::testing::Values(HeldStep{"erase", firmware::kEraseCommand,
                               "Failed to erase flash: no response",
                               l10n::TextKey::updateFailedErase},
                      HeldStep{"write", 0x02, "Failed to write flash, res == null",
                               l10n::TextKey::updateFailedWrite}),
    [](const ::testing::TestParamInfo<HeldStep>& step) { return std::string(step.param.name); });

TEST_F(UpdatePageTest, TheBarFillsOverTheProgress) {
  UpdateProgressBar bar;
  const auto blueAt = [&](int x) {
    const QImage image = bar.grab().toImage();
    return image.pixelColor(x, 15) == QColor(0xFF0080FFu);
  };
  EXPECT_DOUBLE_EQ(bar.fillWidth(), 0);
  EXPECT_FALSE(blueAt(20)) << "empty while there is no progress";
  bar.setProgress(0.5);
  // A full bar is 599 wide, so half is 299.5. The pixels at 297 and 302 lie just either side of
  // that edge, which checks the painting as well as the number.
  EXPECT_DOUBLE_EQ(bar.fillWidth(), 299.5);
  EXPECT_TRUE(blueAt(20));
  EXPECT_TRUE(blueAt(297));
  EXPECT_FALSE(blueAt(302));
  bar.setProgress(2.0);
  // Progress above 1 is held at the full width: 2.0 gives 599, not 1198.
  EXPECT_DOUBLE_EQ(bar.fillWidth(), 599);
  bar.setProgress(std::nullopt);
  EXPECT_DOUBLE_EQ(bar.fillWidth(), 0);
  EXPECT_FALSE(blueAt(20));
}

// The page's bar follows the procedure's progress, which it is built with as well.
TEST_F(UpdatePageTest, TheUpdatingViewShowsTheProcedureProgress) {
  store.serve(kPid, 3, firmware::test::testImage(4100));
  bool reached = false;
  loader->script = [&](const Bytes& p) -> std::optional<std::vector<Bytes>> {
    if (p[1] != firmware::kEraseCommand) return std::nullopt;
    reached = true;
    return std::vector<Bytes>{};
  };
  open();
  ASSERT_TRUE(runUntil([&] { return reached; }, 10s));
  auto* bar = part<UpdateProgressBar>("progressBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_DOUBLE_EQ(bar->fillWidth(), 0) << "no progress after the download";
  // The erase reply is held back, so the procedure stands still and the test can set its
  // properties by hand.
  procedure->progress.set(0.5);
  EXPECT_DOUBLE_EQ(bar->fillWidth(), 299.5);
  procedure->canCancel.set(true);  // rebuilds the view
  bar = part<UpdateProgressBar>("progressBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_DOUBLE_EQ(bar->fillWidth(), 299.5) << "a rebuilt view starts from the progress";
  procedure->progress.set(std::nullopt);
  EXPECT_DOUBLE_EQ(bar->fillWidth(), 0);
}

// The bootloader answers the erase and the writes only when the test says so: the log box shows
// the update log's newest line as the procedure writes it, an appended line and then the write's
// byte counter, each replacing the line before it on the page.
TEST_F(UpdatePageTest, TheLogBoxShowsTheNewestLineOfTheUpdateLog) {
  const QByteArray image = firmware::test::testImage(4100);
  store.serve(kPid, 3, image);
  size_t held = 0;
  loader->script = [&](const Bytes& p) -> std::optional<std::vector<Bytes>> {
    if (p[1] != firmware::kEraseCommand && p[1] != loader->layout.writeCmd) return std::nullopt;
    ++held;
    return std::vector<Bytes>{};
  };
  const auto answer = [&](size_t count) {
    // Calls the sink directly, so replies can arrive in bulk, and even ahead of the writes they
    // will count for.
    for (size_t i = 0; i < count; ++i) loader->sink(ScriptedBootloader::reply(0, {}));
  };
  // The replies now wait for the test, so the 400 ms windows of the fixture would fail the update
  // midway. These values must be set before open() copies them.
  timing.writeReply = 5s;
  timing.eraseReply = 5s;
  timing.countdownStep = 40ms;
  open();
  ASSERT_TRUE(runUntil([&] { return held == 1; }, 10s));
  // The size 4100 is 0x1004, seen here as the bytes 04 10 00 00, lowest first. The last byte is
  // the sum of the seven before it: 02+04+04+04+10+00+00 = 1e in hex.
  EXPECT_EQ(shownLine(), QStringLiteral("erase flash: 02 04 04 04 10 00 00 1e"));
  EXPECT_EQ(procedure->logLines.value()->back(), "erase flash: 02 04 04 04 10 00 00 1e");

  answer(1);  // the erase
  // One erase plus four writes: the fourth block goes out while the three before it are
  // unanswered, and then the procedure has to wait for a reply.
  ASSERT_TRUE(runUntil([&] { return held == 1 + 4; }, 2s)) << "three writes left unanswered";
  EXPECT_EQ(shownLine(), QStringLiteral("Write flash progress: 32/4100"));
  const size_t lines = procedure->logLines.value()->size();
  EXPECT_EQ(procedure->logLines.value()->at(lines - 2).rfind("Erase flash result: ", 0), 0u)
      << "the progress line took the place of \"Writing flash...\"";

  // The block at 3200 is out once the 98th reply came; its progress line follows.
  answer(98);
  // 98 replies allow 98 + 4 = 102 writes. The block at offset 3200 is number 101, since 3200 / 32
  // = 100 blocks precede it, and its line reads 3200 + 32 = 3232. The line is not renewed for
  // every block, as block 102 is already out.
  ASSERT_TRUE(runUntil([&] { return held == 1 + 102; }, 2s));
  EXPECT_EQ(shownLine(), QStringLiteral("Write flash progress: 3232/4100")) << "the progress line is replaced";
  EXPECT_EQ(procedure->logLines.value()->size(), lines);
  EXPECT_FALSE(button("cancelButton")->isEnabled());

  // 4100 bytes in blocks of 32 make 128 full blocks and one of 4 bytes, 129 in all; 98 are
  // answered already, which leaves 31.
  answer(129 - 98);
  // The verify waits until no reply can still come for the blocks (their 5 s reply window).
  ASSERT_TRUE(runUntil([&] { return shownLine() == QStringLiteral("Waiting for device to reconnect..."); }, 20s));
  EXPECT_TRUE(button("cancelButton")->isEnabled()) << "enabled throughout the countdown";
  ASSERT_TRUE(runUntil([&] { return showsView(UpdatePageView::updateSuccessful); }, 5s));
  EXPECT_EQ(loader->sent.back(), firmware::runCommand(loader->layout));
  EXPECT_EQ(part("cancelButton"), nullptr);
  EXPECT_EQ(part("logLine"), nullptr);
  click(button("doneButton"));
  EXPECT_TRUE(runUntil([&] { return closes->count() == 1; }));
}

// The store has nothing for the keyboard that was sent into its bootloader for the update:
// nothing was written, and the failed view offers to start its own firmware again.
TEST_F(UpdatePageTest, AKeyboardLeftInItsBootloaderRestartsFromThePage) {
  cameFromFirmware = true;
  open();
  ASSERT_TRUE(runUntil([&] { return button("restartButton") != nullptr; }, 10s))
      << procedure->failureCause().value_or("");
  const auto t = ui::texts();
  EXPECT_EQ(labels(), (QStringList{t->updateFailedTitle(), t->updateFailedNoFirmware(),
                                   t->updateFailedUnchanged()}));
  auto* restart = button("restartButton");
  EXPECT_EQ(restart->caption(), t->restartKeyboard());
  EXPECT_TRUE(restart->isEnabled());
  EXPECT_EQ(runCommands(), 0u);

  testing::clickAt(restart);
  ASSERT_TRUE(runUntil([&] { return closes->count() > 0; }, 5s))
      << "the page closes once the keyboard was told to run";
  // The count was 0 before the click, so this one command comes from the button and not from the
  // failed update.
  EXPECT_EQ(runCommands(), 1u);
  EXPECT_EQ(loader->sent.back(), firmware::runCommand(firmware::BootloaderLayout{}));
  // Equal counts show that every start on the loader was matched by a stop, so the restart leaves
  // no port running.
  EXPECT_EQ(loader->stops, loader->starts);
}

TEST_F(UpdatePageTest, ARestartThatCouldNotBeSentSaysSoAndCanBeTriedAgain) {
  cameFromFirmware = true;
  open();
  ASSERT_TRUE(runUntil([&] { return button("restartButton") != nullptr; }, 10s));
  // Sending is broken only once the button is there, so the failure under test is that of the
  // restart and not of the update before it.
  loader->failSends = true;
  testing::clickAt(button("restartButton"));
  const auto t = ui::texts();
  ASSERT_TRUE(runUntil([&] { return labels().contains(t->restartKeyboardFailed()); }, 5s))
      << labels().join(" | ").toStdString();
  settle();
  EXPECT_EQ(closes->count(), 0);
  ASSERT_NE(button("restartButton"), nullptr);
  EXPECT_TRUE(button("restartButton")->isEnabled());

  loader->failSends = false;
  testing::clickAt(button("restartButton"));
  ASSERT_TRUE(runUntil([&] { return closes->count() > 0; }, 5s));
  // Two clicks but one command: the attempt that failed left no run packet in sent.
  EXPECT_EQ(runCommands(), 1u);
}

// A failure after the erase offers no restart: the keyboard's firmware is gone.
TEST_F(UpdatePageTest, NoRestartIsOfferedAfterTheFlashWasErased) {
  // Set so that a missing restart button can only be due to the erase, and not to a keyboard that
  // did not come from its firmware.
  cameFromFirmware = true;
  store.serve(kPid, 3, firmware::test::testImage(4100));
  loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
    // The erase is answered with 1 where the successful update above answers 0, so the step fails
    // by a reply and not by a timeout.
    if (p[1] == firmware::kEraseCommand) return std::vector<Bytes>{ScriptedBootloader::reply(1, {})};
    return std::nullopt;
  };
  open();
  ASSERT_TRUE(runUntil([&] { return showsView(UpdatePageView::failed); }, 10s));
  settle();
  EXPECT_EQ(button("restartButton"), nullptr);
  const auto t = ui::texts();
  EXPECT_TRUE(labels().contains(t->updateFailedHint()));
}

}  // namespace
}  // namespace quillon::screens
