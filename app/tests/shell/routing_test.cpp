// The device list and the welcome page's routing over the simulated keyboards: one entry per
// id, listeners before the list changes, the frame each keyboard opens, what an unplug does
// (the pages above close; during a firmware update the firmware page opens, once), and the
// pages' work a keyboard finds again after a restart the application asked for.
#include <gtest/gtest.h>

#include <functional>
#include <variant>
#include <vector>

#include "device/model_fixture.h"
#include "logic/shell/device_list.h"
#include "logic/shell/welcome.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using shell::WelcomeEvent;

struct Recorder {
  std::vector<WelcomeEvent> events;
  shell::WelcomeRouter::Sink sink() {
    return [this](const WelcomeEvent& e) { events.push_back(e); };
  }
  size_t count(size_t kind) const {
    size_t n = 0;
    for (const auto& e : events) n += e.index() == kind ? 1u : 0u;
    return n;
  }
};
constexpr size_t kClose = 0, kFirmware = 1, kFrame = 2, kCutOff = 3;

TEST(DeviceList, OneEntryPerIdAndListenersHearTheReportFirst) {
  shell::DeviceList list;
  const client::DeviceId a = sixtyId();
  const client::DeviceId b = tklId();
  int sets = 0;
  auto sub = list.devices.listen([&](const auto&) { ++sets; }, false);

  std::vector<size_t> sizesSeen;
  list.addDeviceConnectionListener(a, [&](const client::DeviceId& d, bool) {
    EXPECT_EQ(d, a);
    sizesSeen.push_back(list.list().size());
  });
  EXPECT_TRUE(await(list.onDeviceConnectionChanged(a, true)));
  EXPECT_TRUE(await(list.onDeviceConnectionChanged(a, true)));
  EXPECT_TRUE(await(list.onDeviceConnectionChanged(b, true)));
  EXPECT_EQ(list.list(), (std::vector<client::DeviceId>{a, b}));
  EXPECT_EQ(sets, 3);  // every report sets the list, an unchanged one too

  EXPECT_TRUE(await(list.onDeviceConnectionChanged(a, false)));
  EXPECT_EQ(list.list(), std::vector<client::DeviceId>{b});
  EXPECT_EQ(sizesSeen, (std::vector<size_t>{0, 1, 2}));  // each before the list changed
  // The unplug dropped the keyboard's listeners.
  EXPECT_EQ(list.listenerCount(a), 0u);
  EXPECT_TRUE(await(list.onDeviceConnectionChanged(a, true)));
  EXPECT_EQ(sizesSeen.size(), 3u);
}

TEST(DeviceList, TheSubscriptionReportsTheKeyboardsAlreadyPresent) {
  shell::DeviceList list;
  awaitValue(list.init());
  EXPECT_TRUE(runUntil([&] { return list.list().size() >= 2; }));
  const auto& l = list.list();
  EXPECT_NE(std::find(l.begin(), l.end(), tklId()), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), sixtyId()), l.end());
  awaitValue(list.init());  // once only
}

class Routing : public ::testing::Test {
 protected:
  void SetUp() override { context.reset(); }
  void TearDown() override {
    model::VeyraDevice::close(tklId());
    model::VeyraDevice::close(sixtyId());
  }
  model::AppContext context;
  shell::DeviceList list;
  Recorder recorder;
};

TEST_F(Routing, EachKeyboardOpensItsFrame) {
  shell::WelcomeRouter router(list, recorder.sink(), context);
  awaitValue(router.connectDevice(sixtyId()));
  ASSERT_EQ(recorder.count(kFrame), 1u);
  const auto& sixty = std::get<shell::OpenFrame>(recorder.events.back());
  EXPECT_EQ(sixty.choice.kind, shell::FrameKind::sixty);
  EXPECT_EQ(sixty.device, sixtyId());
  EXPECT_EQ(sixty.model, model::VeyraDevice::wrapperCache().at(sixtyId()));

  awaitValue(router.connectDevice(tklId()));
  ASSERT_EQ(recorder.count(kFrame), 2u);
  const auto& tkl = std::get<shell::OpenFrame>(recorder.events.back());
  EXPECT_EQ(tkl.choice, (shell::FrameChoice{shell::FrameKind::tkl, shell::TklLook::tavrin}));
  EXPECT_EQ(tkl.device, tklId());
  EXPECT_EQ(tkl.model, model::VeyraDevice::wrapperCache().at(tklId()));

  router.framePopped(tklId());
  EXPECT_FALSE(model::VeyraDevice::wrapperCache().contains(tklId()));
}

TEST_F(Routing, AKeyboardWithoutDeviceInformationOpensWithModelCodeZero) {
  StoreGuard guard(kSixtyKeyboard, {{0x00, 0}});
  SimLibrary::get().eraseRecord(kSixtyKeyboard, 0x00, 0);
  shell::WelcomeRouter router(list, recorder.sink(), context);
  awaitValue(router.connectDevice(sixtyId()), std::chrono::seconds(20));
  ASSERT_EQ(recorder.count(kFrame), 1u);
  EXPECT_EQ(std::get<shell::OpenFrame>(recorder.events.back()).choice.kind, shell::FrameKind::sixty);
}

TEST_F(Routing, APageGoneBeforeTheAnswerOpensNothing) {
  auto router = std::make_unique<shell::WelcomeRouter>(list, recorder.sink(), context);
  auto routing = router->connectDevice(tklId());
  router.reset();
  awaitValue(routing);
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(model::VeyraDevice::wrapperCache().contains(tklId()));  // the model stays cached
}

TEST_F(Routing, BootloaderKeyboardsGoToTheFirmwarePage) {
  shell::WelcomeRouter router(list, recorder.sink(), context,
                              [](const client::DeviceId&) { return true; });
  awaitValue(router.connectDevice(tklId()));
  EXPECT_EQ(recorder.count(kFirmware), 1u);
  EXPECT_EQ(recorder.count(kFrame), 0u);
  EXPECT_FALSE(model::VeyraDevice::wrapperCache().contains(tklId()));
  // The real keyboards declare their configuration reports.
  EXPECT_FALSE(shell::isBootloader(tklId()));
  EXPECT_FALSE(shell::isBootloader(sixtyId()));
}

TEST_F(Routing, AnUnplugClosesThePagesAboveAndDuringAnUpdateOpensTheFirmwarePageOnce) {
  shell::WelcomeRouter router(list, recorder.sink(), context);
  const client::DeviceId sixty = sixtyId();
  // Connected twice in one run: still one unplug handler.
  awaitValue(router.connectDevice(sixty));
  awaitValue(router.connectDevice(sixty));
  EXPECT_EQ(list.listenerCount(sixty), 1u);
  recorder.events.clear();

  // The settings page sends the keyboard into its bootloader: it leaves the bus.
  context.bootloaderPending = true;
  awaitValue(list.onDeviceConnectionChanged(sixtyId(), false));
  EXPECT_EQ(recorder.count(kClose), 1u);
  EXPECT_EQ(recorder.count(kFirmware), 1u);
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[0].index(), kClose);  // first the pages close, then it opens
  // The same report again (or a second listener) opens no second page.
  awaitValue(list.onDeviceConnectionChanged(sixtyId(), false));
  EXPECT_EQ(recorder.count(kFirmware), 1u);

  // Closing the firmware page ends the update; a later unplug only returns to the welcome page.
  router.firmwarePagePopped();
  EXPECT_FALSE(context.bootloaderPending);
  recorder.events.clear();
  awaitValue(list.onDeviceConnectionChanged(sixtyId(), true));
  awaitValue(router.connectDevice(sixty));
  recorder.events.clear();
  awaitValue(list.onDeviceConnectionChanged(sixtyId(), false));
  EXPECT_EQ(recorder.count(kClose), 1u);
  EXPECT_EQ(recorder.count(kFirmware), 0u);
}

// Every keyboard opened from the welcome page keeps its unplug handling, but only the
// keyboard of the page above closes it: the frame's, or the one the update works with.
TEST_F(Routing, OnlyThePageKeyboardsUnplugClosesIt) {
  bool bootloader = false;
  shell::WelcomeRouter router(list, recorder.sink(), context,
                              [&](const client::DeviceId&) { return bootloader; });
  const client::DeviceId sixty = sixtyId();
  const client::DeviceId tkl = tklId();
  const client::DeviceId updating{0, 0x77};

  // A frame: the unplug of a keyboard opened earlier keeps it, its own closes it.
  awaitValue(router.connectDevice(sixty));
  router.framePopped(sixty);
  awaitValue(router.connectDevice(tkl));
  ASSERT_EQ(recorder.count(kFrame), 2u);
  EXPECT_EQ(router.pageKeyboard(), tkl);
  recorder.events.clear();
  awaitValue(list.onDeviceConnectionChanged(sixty, false));
  EXPECT_TRUE(recorder.events.empty()) << "another keyboard's unplug";
  awaitValue(list.onDeviceConnectionChanged(tkl, false));
  EXPECT_EQ(recorder.count(kClose), 1u);
  router.framePopped(tkl);

  // The update page of a keyboard in its bootloader: it is that keyboard's until the update
  // names the keyboard it works with, then that one's.
  awaitValue(list.onDeviceConnectionChanged(sixty, true));
  awaitValue(list.onDeviceConnectionChanged(tkl, true));
  awaitValue(router.connectDevice(sixty));
  router.framePopped(sixty);
  bootloader = true;
  awaitValue(router.connectDevice(tkl));
  ASSERT_EQ(recorder.count(kFirmware), 1u);
  EXPECT_FALSE(std::get<shell::OpenFirmwarePage>(recorder.events.back()).cameFromFirmware);
  EXPECT_EQ(router.pageKeyboard(), tkl);
  recorder.events.clear();
  awaitValue(list.onDeviceConnectionChanged(sixty, false));
  EXPECT_TRUE(recorder.events.empty()) << "another keyboard's unplug leaves the update be";
  router.updatingKeyboard(updating);
  awaitValue(list.onDeviceConnectionChanged(tkl, false));
  EXPECT_TRUE(recorder.events.empty()) << "the update works with another keyboard";
  // The update sent its keyboard away itself (a bootloader entry, the run command).
  router.updatingKeyboard(std::nullopt);
  awaitValue(list.onDeviceConnectionChanged(updating, false));
  EXPECT_TRUE(recorder.events.empty());
  awaitValue(list.onDeviceConnectionChanged(updating, true));
  router.updatingKeyboard(updating);
  awaitValue(list.onDeviceConnectionChanged(updating, false));
  EXPECT_EQ(recorder.count(kClose), 1u);
  EXPECT_EQ(recorder.count(kFirmware), 0u);
  router.firmwarePagePopped();
}

// The update page that an update's unplug opened is its updating keyboard's: that keyboard's
// unplug closes it and opens no second one.
TEST_F(Routing, TheUpdatesOwnKeyboardClosesThePageOpenedForIt) {
  shell::WelcomeRouter router(list, recorder.sink(), context);
  const client::DeviceId sixty = sixtyId();
  const client::DeviceId updating{0, 0x78};
  awaitValue(router.connectDevice(sixty));
  context.bootloaderPending = true;
  recorder.events.clear();
  awaitValue(list.onDeviceConnectionChanged(sixty, false));
  ASSERT_EQ(recorder.count(kFirmware), 1u);
  EXPECT_TRUE(std::get<shell::OpenFirmwarePage>(recorder.events.back()).cameFromFirmware);
  EXPECT_FALSE(router.pageKeyboard().has_value()) << "none until the update finds one";
  recorder.events.clear();
  awaitValue(list.onDeviceConnectionChanged(updating, true));
  router.updatingKeyboard(updating);
  awaitValue(list.onDeviceConnectionChanged(updating, false));
  EXPECT_EQ(recorder.count(kClose), 1u);
  EXPECT_EQ(recorder.count(kFirmware), 0u);
  router.firmwarePagePopped();
  EXPECT_FALSE(context.bootloaderPending);
}

// The updating keyboard's unplug while its flash is being written closes the page and says
// the update did not finish; before the erase or after the verify it closes the page only.
TEST_F(Routing, AnUnplugDuringTheFlashWriteSaysTheUpdateDidNotFinish) {
  struct Case {
    const char* name;
    std::vector<bool> flashing;  // what the page reported, in order
    bool cutOff;
  };
  const std::vector<Case> cases = {
      {"while writing", {true}, true},
      {"before the erase", {}, false},
      {"after the verify", {true, false}, false},
  };
  uint8_t serial = 0x80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell::WelcomeRouter router(list, recorder.sink(), context, [](const client::DeviceId&) { return true; });
    const client::DeviceId keyboard{0, serial++};
    awaitValue(list.onDeviceConnectionChanged(keyboard, true));
    awaitValue(router.connectDevice(keyboard));
    ASSERT_TRUE(router.firmwarePageOpen());
    router.updatingKeyboard(keyboard);
    for (const bool f : c.flashing) router.updateFlashing(f);
    recorder.events.clear();
    awaitValue(list.onDeviceConnectionChanged(keyboard, false));
    EXPECT_EQ(recorder.count(kClose), 1u);
    ASSERT_EQ(recorder.count(kCutOff), c.cutOff ? 1u : 0u);
    if (c.cutOff) EXPECT_EQ(recorder.events.back().index(), kCutOff) << "told once the pages closed";
    router.firmwarePagePopped();
    recorder.events.clear();
  }
}

TEST_F(Routing, ABootloaderPageOfTheListLeavesTheUpdateFlagAlone) {
  bool bootloader = true;
  shell::WelcomeRouter router(list, recorder.sink(), context,
                              [&](const client::DeviceId&) { return bootloader; });
  context.bootloaderPending = true;
  awaitValue(router.connectDevice(tklId()));
  EXPECT_EQ(recorder.count(kFirmware), 1u);
  router.firmwarePagePopped();
  EXPECT_TRUE(context.bootloaderPending);
}

// What the user had under way on a keyboard's pages waits for the keyboard while it restarts
// at the application's request, and the keyboard finds it when it is back (under another id),
// not another keyboard; an unplug, or a restart the keyboard refused, leaves nothing for it.
// While the keyboard is away its unsaved steps still count as what a close would lose.
TEST_F(Routing, AKeyboardRestartedByTheApplicationFindsItsWorkWhenItIsBack) {
  using namespace std::chrono_literals;
  auto& sim = SimLibrary::get();
  struct Case {
    const char* what;
    size_t keyboard;
    std::function<void(model::VeyraDevice&)> leave;
    bool kept;
  };
  const auto reboot = [](model::VeyraDevice& m) { EXPECT_TRUE(awaitValue(m.reboot())); };
  const auto unplug = [&sim](size_t keyboard) {
    return [&sim, keyboard](model::VeyraDevice&) { ASSERT_TRUE(sim.replug(keyboard)); };
  };
  const std::vector<Case> cases = {
      {"a restart asked for (TKL)", kTklKeyboard, reboot, true},
      {"a restart asked for (60%)", kSixtyKeyboard, reboot, true},
      {"an unplug", kTklKeyboard, unplug(kTklKeyboard), false},
      {"a restart refused, then an unplug", kSixtyKeyboard,
       [&](model::VeyraDevice& m) {
         ASSERT_TRUE(sim.setFaults(kSixtyKeyboard, model::command::kRestart, -1, 1, 16));
         EXPECT_FALSE(awaitValue(m.reboot()));
         ASSERT_TRUE(sim.clearFaults(kSixtyKeyboard));
         ASSERT_TRUE(sim.replug(kSixtyKeyboard));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t other = c.keyboard == kTklKeyboard ? kSixtyKeyboard : kTklKeyboard;
    const client::DeviceId before = idOf(c.keyboard);
    awaitValue(list.onDeviceConnectionChanged(before, true));
    awaitValue(list.onDeviceConnectionChanged(idOf(other), true));
    recorder.events.clear();
    shell::WelcomeRouter router(list, recorder.sink(), context);
    awaitValue(router.connectDevice(before));
    ASSERT_EQ(recorder.count(kFrame), 1u);
    const shell::OpenFrame opened = std::get<shell::OpenFrame>(recorder.events.back());
    // A macro with a step the keyboard does not hold.
    auto& work = *opened.work->macros;
    work.slots("M");
    work.macros = {std::make_shared<script::Macro>(
        0, "Kept", std::vector<script::MacroInstr>{script::MacroDelayInstr{250}}, 1)};
    ASSERT_EQ(router.unsavedMacros(), work.macros);

    c.leave(*opened.model);
    // The keyboard leaves (the report as the library gives it) and comes back under another id.
    awaitValue(list.onDeviceConnectionChanged(before, false));
    EXPECT_EQ(router.unsavedMacros().size(), c.kept ? 1u : 0u) << "while the keyboard is away";
    router.framePopped(before);
    const uint16_t pid = c.keyboard == kTklKeyboard ? kTklPid : kSixtyPid;
    ASSERT_TRUE(runUntil([&] { return sim.connected(pid).value_or(before) != before; }, 20s)) << "the keyboard is back";
    const client::DeviceId after = idOf(c.keyboard);
    awaitValue(list.onDeviceConnectionChanged(after, true));

    // The other keyboard, opened first, does not take it.
    awaitValue(router.connectDevice(idOf(other)));
    EXPECT_NE(std::get<shell::OpenFrame>(recorder.events.back()).work, opened.work);
    router.framePopped(idOf(other));
    awaitValue(router.connectDevice(after));
    const shell::OpenFrame back = std::get<shell::OpenFrame>(recorder.events.back());
    EXPECT_EQ(back.device, after);
    EXPECT_EQ(back.work == opened.work, c.kept) << "the work kept for the keyboard";
    EXPECT_EQ(router.unsavedMacros().size(), c.kept ? 1u : 0u);
    router.framePopped(after);
  }
}

}  // namespace
}  // namespace quillon::testing
