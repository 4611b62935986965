// The update page against the simulated build's keyboards: the TKL keyboard in its
// bootloader is updated from a loopback store while the page shows the updating view, the
// written image is the served one, and Done closes the page; an erase the bootloader refuses
// shows as a failure in words, and Cancel leads back; a keyboard that the store has nothing
// for is restarted from the page and comes back with its own firmware; and in the window, the
// unplug of another keyboard opened earlier leaves an update page and its write alone.
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "firmware/update_fixture.h"
#include "logic/shell/device_list.h"
#include "screens/firmware/firmware_update_page.h"
#include "screens/firmware/update_page_widgets.h"
#include "screens/frames/sixty_frame_view.h"
#include "screens/shell/root_view.h"
#include "sim_support/sim_fixture.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/overlay/overlay_host.h"
#include "ui/texts.h"
#include "ui/widgets/plain_label.h"
#include "widget_support/pointer_input.h"

namespace quillon::screens {
namespace {

using namespace std::chrono_literals;
using testing::kTklKeyboard;
using testing::kTklModelCode;
using testing::kTklPid;
using testing::presentDevices;
using testing::SimLibrary;

// The ids of the connected keyboards, as the device list holds them.
std::vector<client::DeviceId> presentIds() {
  std::vector<client::DeviceId> ids;
  for (const auto& d : presentDevices()) ids.push_back(d.id());
  return ids;
}

std::optional<client::DeviceId> presentTkl(bool bootloader) {
  for (const auto& d : presentDevices()) {
    const client::HidDevice hid(d.id());
    if (d.pid() == kTklPid && hid.hasReportId(0x21) != bootloader &&
        hid.hasReportId(2) == bootloader) {
      return d.id();
    }
  }
  return std::nullopt;
}

// The TKL keyboard restarted into its bootloader (it stays there when it already is).
::testing::AssertionResult tklInBootloader() {
  if (presentTkl(true)) return ::testing::AssertionSuccess();
  std::optional<client::DeviceId> normal;
  if (!testing::runUntil([&] { return (normal = presentTkl(false)).has_value(); }, 10s)) {
    return ::testing::AssertionFailure() << "no TKL keyboard";
  }
  if (!testing::awaitValue(client::VeyraDevice(*normal).intoBootloader())) {
    return ::testing::AssertionFailure() << "no bootloader entry";
  }
  if (!testing::runUntil([&] { return presentTkl(true).has_value(); }, 10s)) {
    return ::testing::AssertionFailure() << "the keyboard did not come back in its bootloader";
  }
  return ::testing::AssertionSuccess();
}

// `cameFromFirmware`: the keyboard was sent into its bootloader from its firmware for this
// update, as the welcome page tells the page it opens on the unplug that follows.
std::unique_ptr<FirmwareUpdatePage> openPage(firmware::test::LoopbackStore& store,
                                             bool cameFromFirmware = false) {
  auto env = firmware::FirmwareUpgradeEnv::application(presentIds);
  env.cameFromFirmware = cameFromFirmware;
  env.store = store.store();
  env.timing = firmware::test::fastTiming();
  env.timing.settle = 100ms;
  return std::make_unique<FirmwareUpdatePage>(std::move(env));
}

TEST(SimUpdatePage, UpdatesTheKeyboardInItsBootloaderAndDoneCloses) {
  auto& sim = SimLibrary::get();
  const QByteArray image = firmware::test::testImage(8200, 0x08C5);
  firmware::test::LoopbackStore store;
  store.serve(kTklPid, kTklModelCode, image);
  ASSERT_TRUE(tklInBootloader());

  auto page = openPage(store);
  auto procedure = page->procedure().shared_from_this();
  QSignalSpy closes(page.get(), &FirmwareUpdatePage::closeRequested);
  page->resize(1000, 860);
  page->show();

  const auto t = ui::texts();
  const auto title = [&] {
    auto* label = page->findChild<ui::PlainLabel*>(QStringLiteral("title"));
    return label ? label->text() : QString();
  };
  // The updating view with its bar while the image is written.
  bool sawProgress = false;
  ASSERT_TRUE(testing::runUntil(
      [&] {
        auto* bar = page->findChild<UpdateProgressBar*>(QStringLiteral("progressBar"));
        if (bar && bar->fillWidth() > 0 && bar->fillWidth() < 599) sawProgress = true;
        return title() != t->firmwareUpdateTitle() && title() != t->updatingTitle();
      },
      30s))
      << procedure->failureCause().value_or("");
  EXPECT_TRUE(sawProgress) << "the bar showed a part done";
  EXPECT_EQ(title(), t->updateSuccessfulTitle());
  EXPECT_FALSE(procedure->failureCause().has_value());

  const auto written = sim.bootloaderImage(kTklKeyboard);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->size() == static_cast<size_t>(image.size()) &&
              std::equal(written->begin(), written->end(),
                         reinterpret_cast<const uint8_t*>(image.constData())))
      << "the written image is the served one";

  auto* done = page->findChild<UpdatePageButton*>(QStringLiteral("doneButton"));
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->caption(), t->done());
  QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
  EXPECT_TRUE(testing::runUntil([&] { return closes.count() == 1; }, 2s));
  page.reset();
  EXPECT_TRUE(testing::runUntil([&] { return !procedure->isRunning(); }, 5s));
  // The keyboard comes back running its new firmware.
  EXPECT_TRUE(testing::runUntil([&] { return presentTkl(false).has_value(); }, 10s));
}

// The store serves nothing: the keyboard sent into its bootloader for the update (it ran its
// firmware until then) gets only the identify and device information queries, the page
// offers its restart, and after the click the keyboard comes back running its own firmware.
TEST(SimUpdatePage, AKeyboardLeftInItsBootloaderRestartsFromThePageAndComesBack) {
  auto& sim = SimLibrary::get();
  firmware::test::LoopbackStore store;
  ASSERT_TRUE(testing::runUntil([&] { return presentTkl(false).has_value(); }, 10s))
      << "the keyboard runs its firmware (the update before brought it back)";
  ASSERT_TRUE(tklInBootloader());
  const size_t packetsBefore = sim.bootloaderPackets(kTklKeyboard);

  auto page = openPage(store, true);
  auto procedure = page->procedure().shared_from_this();
  QSignalSpy closes(page.get(), &FirmwareUpdatePage::closeRequested);
  page->resize(1000, 860);
  page->show();
  UpdatePageButton* restart = nullptr;
  ASSERT_TRUE(testing::runUntil(
      [&] {
        restart = page->findChild<UpdatePageButton*>(QStringLiteral("restartButton"));
        return restart != nullptr && restart->isVisible();
      },
      30s))
      << procedure->failureCause().value_or("");
  EXPECT_EQ(sim.bootloaderPackets(kTklKeyboard) - packetsBefore, 2u)
      << "identify and device information only: no erase, no write";
  EXPECT_EQ(restart->caption(), ui::texts()->restartKeyboard());

  testing::clickAt(restart);
  EXPECT_TRUE(testing::runUntil([&] { return closes.count() == 1; }, 5s));
  EXPECT_EQ(sim.bootloaderPackets(kTklKeyboard) - packetsBefore, 3u) << "and the run command";
  page.reset();
  EXPECT_TRUE(testing::runUntil([&] { return !procedure->isRunning(); }, 5s));
  EXPECT_TRUE(testing::runUntil([&] { return presentTkl(false).has_value(); }, 10s))
      << "the keyboard is back with its firmware";
}

TEST(SimUpdatePage, ARefusedEraseShowsTheFailureInWordsAndCancelLeadsBack) {
  auto& sim = SimLibrary::get();
  firmware::test::LoopbackStore store;
  store.serve(kTklPid, kTklModelCode, firmware::test::testImage(4200));
  ASSERT_TRUE(tklInBootloader());
  SimLibrary::BootloaderFaults faults;
  faults.refuse_erase = 1;
  ASSERT_TRUE(sim.setBootloaderFaults(kTklKeyboard, faults));

  auto page = openPage(store);
  auto procedure = page->procedure().shared_from_this();
  QSignalSpy closes(page.get(), &FirmwareUpdatePage::closeRequested);
  page->resize(1000, 860);
  page->show();
  const auto t = ui::texts();
  ASSERT_TRUE(testing::runUntil(
      [&] { return page->findChild<ui::PlainLabel*>(QStringLiteral("failureTitle")) != nullptr; },
      30s));
  QStringList shown;
  for (auto* label : page->findChildren<ui::PlainLabel*>()) {
    if (label->isVisibleTo(page.get())) shown << label->text();
  }
  EXPECT_EQ(shown,
            (QStringList{t->updateFailedTitle(), t->updateFailedErase(), t->updateFailedHint()}));
  EXPECT_EQ(page->findChild<UpdateProgressBar*>(QStringLiteral("progressBar")), nullptr);
  // The reply's bytes are in the log, not on the page.
  EXPECT_EQ(procedure->failureCause().value_or("").rfind("Failed to erase flash: 02 01 ", 0), 0u)
      << procedure->failureCause().value_or("");

  auto* cancel = page->findChild<UpdatePageButton*>(QStringLiteral("cancelButton"));
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->isEnabled());
  const QPoint at = cancel->mapTo(page->window(), cancel->rect().center());
  QTest::mouseClick(page->window()->windowHandle(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(testing::runUntil([&] { return closes.count() == 1; }, 2s));
  page.reset();
  EXPECT_TRUE(testing::runUntil([&] { return !procedure->isRunning(); }, 5s));
  ASSERT_TRUE(sim.setBootloaderFaults(kTklKeyboard, {}));
}

// Picks `device` in the welcome page's selection dialog.
void pickInDialog(RootView& root, const client::DeviceId& device) {
  QTest::mouseClick(root.welcome()->connectButton(), Qt::LeftButton);
  DeviceSelectionDialog* dialog = nullptr;
  for (auto* e : ui::OverlayHost::of(&root)->entries()) {
    if (auto* d = qobject_cast<DeviceSelectionDialog*>(e)) dialog = d;
  }
  ASSERT_NE(dialog, nullptr);
  const auto& listed = shell::DeviceList::instance().list();
  const auto at = std::find(listed.begin(), listed.end(), device);
  ASSERT_NE(at, listed.end());
  QTest::mouseClick(dialog, Qt::LeftButton, {},
                    dialog->rowRect(static_cast<int>(at - listed.begin())).center());
}

// The application's window over the simulated keyboards, whose update page fetches from
// `store` with the test's short time-outs (`writeReply`: how long a block's reply may take).
struct UpdateWindow {
  UpdateWindow(firmware::test::LoopbackStore& store, std::chrono::milliseconds writeReply) {
    services.frames.context = &context;
    services.frames.sixtyHooks.screensRect = [] { return std::vector<int32_t>{0, 1920, 0, 1080}; };
    services.frames.sixtyHooks.applyKeyLayout = [](int64_t) {};
    services.frames.sixtyHooks.latestVersion = {};
    services.firmwareEnv = [&store, writeReply] {
      auto env = firmware::FirmwareUpgradeEnv::application(
          [] { return shell::DeviceList::instance().list(); });
      env.store = store.store();
      env.timing = firmware::test::fastTiming();
      env.timing.settle = 100ms;
      env.timing.writeReply = writeReply;
      return env;
    };
    root = std::make_unique<RootView>(services);
    root->resize(1400, 860);
    root->show();
  }
  model::AppContext context;
  ShellServices services;
  std::unique_ptr<RootView> root;
};

// The keyboards the device list holds, once each of `wanted` is there: the TKL keyboard in its
// bootloader and, when asked, the 60% keyboard.
::testing::AssertionResult listed(std::optional<client::DeviceId>& loader, std::optional<client::DeviceId>* sixty) {
  auto& devices = shell::DeviceList::instance();
  const bool there = testing::runUntil([&] {
    loader = presentTkl(true);
    if (sixty) *sixty = SimLibrary::get().connected(testing::kSixtyPid);
    const auto& l = devices.list();
    const auto has = [&](const std::optional<client::DeviceId>& d) {
      return d && std::find(l.begin(), l.end(), *d) != l.end();
    };
    return has(loader) && (!sixty || has(*sixty));
  }, 10s);
  return there ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the keyboards are not listed";
}

// Through the window: the 60% keyboard's frame is opened from the welcome page and left, then
// the TKL keyboard in its bootloader; while its image is being written the 60% keyboard is
// unplugged and plugged back in. Only the updating keyboard's own unplug ends its page: the
// page stays, the write goes on to its end, and the keyboard comes back with the image.
TEST(SimUpdatePage, AnotherKeyboardsUnplugLeavesTheUpdateAndItsWrite) {
  auto& sim = SimLibrary::get();
  auto& devices = shell::DeviceList::instance();
  testing::awaitValue(devices.init());
  const QByteArray image = firmware::test::testImage(8200, 0x0883);
  firmware::test::LoopbackStore store;
  store.serve(kTklPid, kTklModelCode, image);
  ASSERT_TRUE(tklInBootloader());
  std::optional<client::DeviceId> loader;
  std::optional<client::DeviceId> sixty;
  ASSERT_TRUE(listed(loader, &sixty));
  // The held reply below comes once the unplug has been seen.
  UpdateWindow window(store, 4000ms);
  auto& root = window.root;

  // The 60% keyboard's frame, and back to the welcome page.
  pickInDialog(*root, *sixty);
  ASSERT_TRUE(testing::runUntil([&] { return root->navigator()->depth() == 2; }));
  auto* frame = qobject_cast<SixtyFrameView*>(root->navigator()->top());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return !frame->profileButtons().empty(); }));
  QTest::mouseClick(frame->logoArea(), Qt::LeftButton);
  ASSERT_EQ(root->navigator()->depth(), 1);

  // The TKL keyboard in its bootloader: the update page, whose write waits at block 40.
  ASSERT_TRUE(sim.holdBootloaderReplies(kTklKeyboard, 40 * 32));
  pickInDialog(*root, *loader);
  ASSERT_TRUE(testing::runUntil([&] { return root->navigator()->depth() == 2; }));
  QPointer<FirmwareUpdatePage> page = qobject_cast<FirmwareUpdatePage*>(root->navigator()->top());
  ASSERT_NE(page, nullptr);
  auto procedure = page->procedure().shared_from_this();
  ASSERT_TRUE(testing::runUntil([&] { return sim.heldBootloaderReplies(kTklKeyboard) > 0; }, 20s))
      << procedure->failureCause().value_or("");

  // The 60% keyboard is unplugged (and comes back a little later under a new id).
  ASSERT_TRUE(sim.replug(testing::kSixtyKeyboard));
  ASSERT_TRUE(testing::runUntil([&] {
    const auto& l = devices.list();
    return std::find(l.begin(), l.end(), *sixty) == l.end();
  }, 10s));
  testing::processFor(50ms);
  EXPECT_EQ(root->navigator()->depth(), 2) << "the update page stays";
  EXPECT_EQ(root->navigator()->top(), page.data());
  EXPECT_TRUE(procedure->isRunning());
  ASSERT_TRUE(sim.releaseBootloaderReplies(kTklKeyboard));

  const auto t = ui::texts();
  ASSERT_TRUE(testing::runUntil([&] {
    auto* label = page ? page->findChild<ui::PlainLabel*>(QStringLiteral("title")) : nullptr;
    return !procedure->isRunning() || (label && label->text() == t->updateSuccessfulTitle());
  }, 30s));
  ASSERT_FALSE(page.isNull()) << "the page stayed until the end";
  EXPECT_FALSE(procedure->failureCause().has_value()) << procedure->failureCause().value_or("");
  const auto written = sim.bootloaderImage(kTklKeyboard);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->size() == static_cast<size_t>(image.size()) &&
              std::equal(written->begin(), written->end(),
                         reinterpret_cast<const uint8_t*>(image.constData())))
      << "the whole image was written";
  auto* done = page->findChild<UpdatePageButton*>(QStringLiteral("doneButton"));
  ASSERT_NE(done, nullptr);
  testing::clickAt(done);
  EXPECT_TRUE(testing::runUntil([&] { return root->navigator()->depth() == 1; }, 5s));
  // Both keyboards come back: the TKL keyboard with its new firmware.
  EXPECT_TRUE(testing::runUntil([&] {
    return presentTkl(false).has_value() &&
           SimLibrary::get().connected(testing::kSixtyPid).value_or(*sixty) != *sixty;
  }, 10s));
  root.reset();
  EXPECT_TRUE(testing::runUntil([&] { return !procedure->isRunning(); }, 10s));
  model::VeyraDevice::wrapperCache().clear();
}

// Through the window: the TKL keyboard in its bootloader is being written when it is
// unplugged. The page closes, and the window says that the write did not finish and that the
// keyboard can be updated again once it is back; back, it is updated from the welcome page.
TEST(SimUpdatePage, TheUpdatingKeyboardsUnplugDuringTheWriteSaysTheUpdateDidNotFinish) {
  auto& sim = SimLibrary::get();
  auto& devices = shell::DeviceList::instance();
  testing::awaitValue(devices.init());
  const QByteArray image = firmware::test::testImage(8200, 0x0884);
  firmware::test::LoopbackStore store;
  store.serve(kTklPid, kTklModelCode, image);
  ASSERT_TRUE(tklInBootloader());
  std::optional<client::DeviceId> loader;
  ASSERT_TRUE(listed(loader, nullptr));
  UpdateWindow window(store, firmware::test::fastTiming().writeReply);
  auto& root = window.root;

  ASSERT_TRUE(sim.holdBootloaderReplies(kTklKeyboard, 40 * 32));
  pickInDialog(*root, *loader);
  ASSERT_TRUE(testing::runUntil([&] { return root->navigator()->depth() == 2; }));
  QPointer<FirmwareUpdatePage> page = qobject_cast<FirmwareUpdatePage*>(root->navigator()->top());
  ASSERT_NE(page, nullptr);
  auto procedure = page->procedure().shared_from_this();
  ASSERT_TRUE(testing::runUntil([&] { return sim.heldBootloaderReplies(kTklKeyboard) > 0; }, 20s))
      << procedure->failureCause().value_or("");

  // The updating keyboard is unplugged mid-write (it comes back in its bootloader).
  ASSERT_TRUE(sim.replug(kTklKeyboard));
  const auto t = ui::texts();
  const auto noticeShown = [&] {
    for (auto* e : ui::OverlayHost::of(root.get())->entries()) {
      auto* p = qobject_cast<ui::ConfirmPrompt*>(e);
      if (p && p->objectName() == QLatin1String("notice") && p->texts().title == t->updateFailedTitle() &&
          p->texts().message == t->updateCutOff()) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(testing::runUntil([&] { return root->navigator()->depth() == 1 && noticeShown(); }, 10s))
      << "the page closed and the window says the update did not finish (pages: "
      << root->navigator()->depth() << ", notice: " << noticeShown() << ")";
  ASSERT_TRUE(sim.releaseBootloaderReplies(kTklKeyboard));
  root.reset();
  EXPECT_TRUE(testing::runUntil([&] { return !procedure->isRunning(); }, 20s));
  ASSERT_TRUE(sim.setBootloaderFaults(kTklKeyboard, {}));

  // Back, the keyboard waits in its bootloader and takes the update again.
  std::optional<client::DeviceId> back;
  ASSERT_TRUE(testing::runUntil([&] { return (back = presentTkl(true)).has_value() && back != loader; }, 10s));
  auto again = openPage(store);
  auto retried = again->procedure().shared_from_this();
  again->resize(1000, 860);
  again->show();
  ASSERT_TRUE(testing::runUntil([&] {
    return retried->updateState.value() == firmware::FirmwareUpdateState::updateSuccessful;
  }, 30s)) << retried->failureCause().value_or("");
  const auto written = sim.bootloaderImage(kTklKeyboard);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->size() == static_cast<size_t>(image.size()) &&
              std::equal(written->begin(), written->end(), reinterpret_cast<const uint8_t*>(image.constData())))
      << "the whole image was written the second time";
  again.reset();
  EXPECT_TRUE(testing::runUntil([&] { return !retried->isRunning(); }, 10s));
  EXPECT_TRUE(testing::runUntil([&] { return presentTkl(false).has_value(); }, 10s)) << "it runs its new firmware";
  model::VeyraDevice::wrapperCache().clear();
}

}  // namespace
}  // namespace quillon::screens
