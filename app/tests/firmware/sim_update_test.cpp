// End to end over the simulated build of the library: the version check of a simulated
// keyboard, and its update from a loopback store through the bootloader, with the
// bootloader's fault knobs. The update tests change which keyboards are there (the TKL goes
// into its bootloader and comes back), so they run after the version check.
#include <gtest/gtest.h>

#include <algorithm>

#include "logic/firmware/firmware_version_checker.h"
#include "sim_support/sim_fixture.h"
#include "update_fixture.h"

namespace quillon::firmware::test {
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

// The TKL in bootloader mode, entering it through the library's command when it runs its
// application firmware.
std::optional<client::DeviceId> tklInBootloader() {
  if (auto loader = presentTkl(true)) return loader;
  std::optional<client::DeviceId> normal;
  if (!testing::runUntil([&] { return (normal = presentTkl(false)).has_value(); }, 10s)) {
    return std::nullopt;
  }
  EXPECT_TRUE(testing::awaitValue(client::VeyraDevice(*normal).intoBootloader()));
  std::optional<client::DeviceId> loader;
  testing::runUntil([&] { return (loader = presentTkl(true)).has_value(); }, 10s);
  return loader;
}

FirmwareUpgradeEnv simEnv(const LoopbackStore& store) {
  auto env = FirmwareUpgradeEnv::application(presentIds);
  env.store = store.store();
  env.timing = fastTiming();
  env.timing.settle = std::chrono::milliseconds(100);
  return env;
}

std::shared_ptr<FirmwareUpgradeProcedure> runUpdate(FirmwareUpgradeEnv env,
                                                    std::unique_ptr<Recorder>& rec) {
  auto proc = FirmwareUpgradeProcedure::create(std::move(env));
  rec = std::make_unique<Recorder>(*proc);
  proc->start();
  EXPECT_TRUE(testing::runUntil([&] { return !proc->isRunning(); }, 30s));
  return proc;
}

TEST(SimFirmware, TheVersionCheckComparesTheKeyboardWithTheStore) {
  LoopbackStore store;
  store.serve(kTklPid, kTklModelCode, testImage(4096));
  FirmwareVersionChecker::setStore(store.store());
  auto& sim = SimLibrary::get();
  std::optional<client::DeviceId> tkl;
  ASSERT_TRUE(testing::runUntil([&] { return (tkl = presentTkl(false)).has_value(); }));
  const size_t before = sim.requestCount(kTklKeyboard);

  auto first = FirmwareVersionChecker::check(*tkl);
  auto second = FirmwareVersionChecker::check(*tkl);
  EXPECT_TRUE(second.isReady()) << "a check while one runs yields at once";
  EXPECT_FALSE(FirmwareVersionChecker::firmwareVersions().hasValue());
  EXPECT_FALSE(FirmwareVersionChecker::hasNew()) << "false while a check runs";
  auto* versions = testing::awaitValue(first);
  ASSERT_NE(versions, nullptr);
  EXPECT_EQ(versions->value(), (VersionPair{0x0883, 2245}));
  EXPECT_TRUE(FirmwareVersionChecker::hasNew());
  EXPECT_EQ(sim.requestCount(kTklKeyboard) - before, 1u) << "one device read for two checks";
  EXPECT_EQ(store.server.requestCount("/store/9476/config.json"), 1u) << "one store lookup";
  EXPECT_EQ(FirmwareVersionChecker::toStrVersion(versions->value()->second.value()), "1.3.5");

  // The store lists the keyboard's own version: nothing newer. A store that is not there:
  // no latest version.
  store.server.route("/store/9476/config.json",
                     {200, QByteArray::fromStdString(R"({"data": [{"model_code": )" + std::to_string(kTklModelCode) +
                                           R"(, "version": 2179}]})")});
  testing::awaitValue(FirmwareVersionChecker::check(*tkl));
  EXPECT_FALSE(FirmwareVersionChecker::hasNew());
  store.server.clearRoutes();
  testing::awaitValue(FirmwareVersionChecker::check(*tkl));
  EXPECT_EQ(FirmwareVersionChecker::firmwareVersions().value(), (VersionPair{0x0883, std::nullopt}));
  EXPECT_FALSE(FirmwareVersionChecker::hasNew());
  FirmwareVersionChecker::setStore(nullptr);
}

// A keyboard at 2245, and store documents that offer nothing: a key twice in one object, two
// images for the model, versions that are no 16-bit version word (-1 and 67782 are never
// their low bits, 2246). Only the store's documents are asked for.
TEST(SimFirmware, ARefusedDocumentOrAVersionThatIsNoVersionWordOffersNothing) {
  auto& sim = SimLibrary::get();
  const auto info = sim.record(kTklKeyboard, 0, 0);
  ASSERT_TRUE(info.has_value());
  struct Restore {
    Bytes kept;
    ~Restore() { SimLibrary::get().putRecord(kTklKeyboard, 0, 0, kept); }
  } restore{*info};
  Bytes at2245 = *info;
  at2245[2] = 2245 & 0xFF;
  at2245[3] = 2245 >> 8;
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0, 0, at2245));
  std::optional<client::DeviceId> tkl;
  ASSERT_TRUE(testing::runUntil([&] { return (tkl = presentTkl(false)).has_value(); }));
  LoopbackStore store;
  FirmwareVersionChecker::setStore(store.store());
  const auto serve = [&](const std::string& text) {
    store.server.route("/store/9476/config.json",
                       {200, QByteArray::fromStdString(text), {{"Content-Type", "application/json"}}});
  };

  serve(R"({"data": [{"model_code": )" + std::to_string(kTklModelCode) + R"(, "version": 2246}]})");
  testing::awaitValue(FirmwareVersionChecker::check(*tkl));
  ASSERT_EQ(FirmwareVersionChecker::firmwareVersions().value(), (VersionPair{2245, 2246}));
  ASSERT_TRUE(FirmwareVersionChecker::hasNew()) << "2246 is newer";

  for (const auto& doc : refusedDocuments(kTklPid, kTklModelCode, testImage(4100))) {
    serve(doc.text);
    const size_t from = store.server.requests().size();
    testing::awaitValue(FirmwareVersionChecker::check(*tkl));
    EXPECT_EQ(FirmwareVersionChecker::firmwareVersions().value(), (VersionPair{2245, std::nullopt})) << doc.name;
    EXPECT_FALSE(FirmwareVersionChecker::hasNew()) << doc.name;
    const std::vector<std::string> asked(store.server.requests().begin() + static_cast<std::ptrdiff_t>(from),
                                         store.server.requests().end());
    // The fallback product's document is asked for when the product's own offers nothing.
    EXPECT_EQ(asked, (std::vector<std::string>{"/store/9476/config.json", "/store/61443/config.json"}))
        << doc.name;
  }
  FirmwareVersionChecker::setStore(nullptr);
}

TEST(SimFirmware, AKeyboardInNormalModeIsUpdatedAndComesBackWithTheNewVersion) {
  auto& sim = SimLibrary::get();
  const QByteArray image = testImage(8200, 0x08C5);
  LoopbackStore store;
  store.serve(kTklPid, kTklModelCode, image);
  // Every reply is preceded by a report on another report id, and the keyboard first answers
  // as application firmware on report 2 that must be sent into its bootloader once more.
  SimLibrary::BootloaderFaults faults;
  faults.stray_report_id = 0x21;
  faults.app_mode = 1;
  ASSERT_TRUE(sim.setBootloaderFaults(kTklKeyboard, faults));
  const auto loader = tklInBootloader();
  ASSERT_TRUE(loader.has_value());

  std::unique_ptr<Recorder> rec;
  auto proc = runUpdate(simEnv(store), rec);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful)
      << (rec->lines.size() >= 2 ? rec->lines[rec->lines.size() - 2] : "");
  EXPECT_TRUE(rec->wrote("apis: 00 01 02 03 04 05 ff")) << "application firmware first";
  EXPECT_TRUE(rec->wrote("Firmware verified"));
  EXPECT_TRUE(std::any_of(rec->progress.begin(), rec->progress.end(),
                          [](const auto& p) { return p && *p > 0 && *p < 1; }))
      << "progress was shown";
  const auto written = sim.bootloaderImage(kTklKeyboard);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->size() == static_cast<size_t>(image.size()) &&
              std::equal(written->begin(), written->end(),
                         reinterpret_cast<const uint8_t*>(image.constData())))
      << "the written image is the served one, byte for byte";

  // After the run command the keyboard comes back running its new firmware.
  std::optional<client::DeviceId> back;
  ASSERT_TRUE(testing::runUntil([&] { return (back = presentTkl(false)).has_value(); }, 10s));
  auto info = testing::awaitValue(client::VeyraDevice(*back).getDeviceInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ver(), std::optional<uint16_t>(0x08C5));
  sim.setBootloaderFaults(kTklKeyboard, {});
}

// Without an image from the store, application firmware on report 2 gets nothing but the
// identify and device-information queries: no bootloader entry, no erase.
TEST(SimFirmware, AKeyboardInNormalModeStaysThereWithoutAnImage) {
  auto& sim = SimLibrary::get();
  LoopbackStore store;  // serves nothing
  SimLibrary::BootloaderFaults faults;
  faults.app_mode = 1;
  ASSERT_TRUE(sim.setBootloaderFaults(kTklKeyboard, faults));
  ASSERT_TRUE(tklInBootloader().has_value());
  const size_t before = sim.bootloaderPackets(kTklKeyboard);

  std::unique_ptr<Recorder> rec;
  auto proc = runUpdate(simEnv(store), rec);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::allowUpdate);
  EXPECT_EQ(proc->failure.value(), UpdateFailure::noFirmware);
  EXPECT_TRUE(rec->wrote("apis: 00 01 02 03 04 05 ff"));
  EXPECT_EQ(sim.bootloaderPackets(kTklKeyboard) - before, 2u);
  EXPECT_EQ(proc->keyboardRestart.value(), KeyboardRestart::unavailable);
  sim.setBootloaderFaults(kTklKeyboard, {});
}

struct KnobCase {
  const char* name;
  SimLibrary::BootloaderFaults faults;
  const char* cause;
};

TEST(SimFirmware, BootloaderFaultsEndInTheStartStateWithTheirCause) {
  auto& sim = SimLibrary::get();
  LoopbackStore store;
  store.serve(kTklPid, kTklModelCode, testImage(4200));
  ASSERT_TRUE(tklInBootloader().has_value());
  std::vector<KnobCase> cases(4);
  cases[0] = {"refused block", {}, "Failed to write flash, res == 5"};
  cases[0].faults.refuse_block = 96;
  cases[0].faults.refuse_status = 5;
  cases[1] = {"refused block with a message", {}, "Failed to write flash, res == 2"};
  cases[1].faults.refuse_block = 0;
  cases[1].faults.refuse_status = 2;
  cases[2] = {"wrong checksum", {}, "Failed to get model code"};
  cases[2].faults.bad_checksum_cmd = 1;
  cases[3] = {"late erase reply", {}, "Failed to erase flash: no response"};
  cases[3].faults.late_cmd = 4;
  cases[3].faults.late_ms = 1600;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sim.setBootloaderFaults(kTklKeyboard, c.faults));
    std::unique_ptr<Recorder> rec;
    auto proc = runUpdate(simEnv(store), rec);
    ASSERT_GE(rec->lines.size(), 2u);
    EXPECT_EQ(rec->lines.back(), "Firmware upgrade failed");
    EXPECT_EQ(rec->lines[rec->lines.size() - 2], c.cause);
    EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::allowUpdate);
    EXPECT_EQ(proc->canCancel.value(), true);
    // Replies still on their way (a late one, those of the window) go by.
    testing::runUntil([] { return false; }, c.faults.late_ms > 0 ? 1000ms : 300ms);
  }
  sim.setBootloaderFaults(kTklKeyboard, {});
  // The keyboard is still in its bootloader, and a further attempt updates it.
  std::unique_ptr<Recorder> rec;
  auto proc = runUpdate(simEnv(store), rec);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
}

TEST(SimFirmware, LateRepliesNeverNameAnotherModel) {
  // Every reply comes 1.6 s late: the identify's after its read gave up, while the device
  // information's read still waits. Taken for the device information, the identify reply
  // would name model 19778.
  auto& sim = SimLibrary::get();
  LoopbackStore store;
  store.serve(kTklPid, kTklModelCode, testImage(4200));
  ASSERT_TRUE(tklInBootloader().has_value());
  SimLibrary::BootloaderFaults faults;
  faults.late_cmd = 256;
  faults.late_ms = 1600;
  ASSERT_TRUE(sim.setBootloaderFaults(kTklKeyboard, faults));
  auto env = simEnv(store);
  env.timing.identifyReply = 1000ms;
  env.timing.deviceInfoReply = 2500ms;
  std::unique_ptr<Recorder> rec;
  auto proc = runUpdate(env, rec);
  EXPECT_TRUE(rec->wrote("Model code: " + std::to_string(kTklModelCode)));
  EXPECT_EQ(std::count_if(rec->written.begin(), rec->written.end(),
                          [](const std::string& l) { return l.rfind("Model code: ", 0) == 0; }),
            1);
  // The erase's reply is late too.
  EXPECT_EQ(rec->lines[rec->lines.size() - 2], "Failed to erase flash: no response");
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::allowUpdate);
  sim.setBootloaderFaults(kTklKeyboard, {});
}

// The identify reply comes twice, the copy 2.1 times the identify's reply window after the
// first (2.1 s after a window of 2 s; scaled down here), while the device information's own
// reply takes longer: the copy reaches the device information's request first and must not
// pass for it (read as device information it names model 19778).
TEST(SimFirmware, ALateDuplicateIdentifyReplyIsNotTheDeviceInformation) {
  auto& sim = SimLibrary::get();
  LoopbackStore store;
  const QByteArray image = testImage(4200, 0x0883);
  store.serve(kTklPid, kTklModelCode, image);
  ASSERT_TRUE(tklInBootloader().has_value());
  auto env = simEnv(store);
  env.timing.identifyReply = 200ms;
  env.timing.deviceInfoReply = 3000ms;
  SimLibrary::BootloaderFaults faults;
  faults.late_cmd = kDeviceInfoCommand;
  faults.late_ms = 900;
  ASSERT_TRUE(sim.setBootloaderFaults(kTklKeyboard, faults));
  ASSERT_TRUE(sim.duplicateBootloaderReplies(kTklKeyboard, kIdentifyCommand, 420ms));

  std::unique_ptr<Recorder> rec;
  auto proc = runUpdate(env, rec);
  sim.setBootloaderFaults(kTklKeyboard, {});
  EXPECT_TRUE(rec->wrote("Model code: " + std::to_string(kTklModelCode)));
  EXPECT_EQ(std::count_if(rec->written.begin(), rec->written.end(),
                          [](const std::string& l) { return l.rfind("Model code: ", 0) == 0; }),
            1);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful)
      << proc->failureCause().value_or("");
  // The keyboard comes back running the same version as before.
  EXPECT_TRUE(testing::runUntil([] { return presentTkl(false).has_value(); }, 10s));
}

}  // namespace
}  // namespace quillon::firmware::test
