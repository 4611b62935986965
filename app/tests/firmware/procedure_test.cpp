// The update procedure against a scripted bootloader (in this process) and a loopback store:
// packets, window, progress, log, the states shown, and one fault per failure test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "update_fixture.h"

namespace quillon::firmware::test {
namespace {

using client::Future;

constexpr int kPid = 9476;
const client::DeviceId kLoaderId{0, 0x42};

struct UpdateFixture : ::testing::Test {
  LoopbackStore store;
  std::shared_ptr<ScriptedBootloader> loader = std::make_shared<ScriptedBootloader>();
  bool present = true;
  uint16_t pid = kPid;
  bool passive = true;
  FirmwareUpgradeTiming timing = fastTiming();

  FirmwareUpgradeEnv env() {
    FirmwareUpgradeEnv e;
    e.devices = [this] {
      return present ? std::vector<client::VeyraDevice>{client::VeyraDevice(kLoaderId)}
                     : std::vector<client::VeyraDevice>{};
    };
    e.hasReportId = [](const client::DeviceId&, uint8_t id) { return id == 2; };
    e.productId = [this](const client::DeviceId&) { return pid; };
    e.isActiveMode = [](const client::VeyraDevice&) { return Future<bool>::ready(true); };
    e.passiveMode = [this](const client::VeyraDevice&) { return Future<bool>::ready(passive); };
    e.openPort = [this](const client::DeviceId&) { return std::make_unique<ScriptedPort>(loader); };
    e.store = store.store();
    e.timing = timing;
    return e;
  }

  std::shared_ptr<FirmwareUpgradeProcedure> run(std::unique_ptr<Recorder>* recorder = nullptr,
                                                std::function<void(FirmwareUpgradeProcedure&)> before = {}) {
    auto proc = FirmwareUpgradeProcedure::create(env());
    auto rec = std::make_unique<Recorder>(*proc);
    if (before) before(*proc);
    proc->start();
    EXPECT_TRUE(testing::runUntil([&] { return !proc->isRunning(); }, std::chrono::seconds(20)));
    if (recorder) *recorder = std::move(rec);
    return proc;
  }

  size_t sentWith(uint8_t cmd) const {
    return static_cast<size_t>(std::count_if(loader->sent.begin(), loader->sent.end(),
                                             [cmd](const Bytes& p) { return p[1] == cmd; }));
  }
};

TEST_F(UpdateFixture, WritesTheImageInWindowedBlocksWithProgress) {
  const QByteArray image = testImage(4100);
  store.serve(kPid, 3, image);
  std::unique_ptr<Recorder> rec;
  auto proc = run(&rec);

  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
  EXPECT_EQ(loader->flash, image) << "the written image is the served one";
  EXPECT_EQ(loader->writes, 129u) << "128 blocks of 32 bytes and one of 4";
  EXPECT_LE(loader->maxOutstanding, kWriteWindow + 1) << "at most three left unanswered";
  EXPECT_EQ(loader->starts, 1u);
  EXPECT_EQ(loader->stops, 1u) << "the report listener is removed";
  // The packets in order: identify, device information, erase, writes, verify, run.
  ASSERT_GE(loader->sent.size(), 134u);
  EXPECT_EQ(loader->sent[0], identifyQuery());
  EXPECT_EQ(loader->sent[1], deviceInfoQuery());
  EXPECT_EQ(loader->sent[2], (Bytes{2, 4, 4, 0x04, 0x10, 0, 0, 0x1E}));
  EXPECT_EQ(loader->sent[loader->sent.size() - 2], verifyCommand(BootloaderLayout{}, 4100));
  EXPECT_EQ(loader->sent.back(), runCommand(BootloaderLayout{}));

  // Progress: the send loop after the blocks at 0 and 3200, the drain once, at the end.
  EXPECT_TRUE(rec->wrote("Write flash progress: 32/4100"));
  EXPECT_TRUE(rec->wrote("Write flash progress: 3232/4100"));
  EXPECT_TRUE(rec->wrote("Write flash progress: 4100 / 4100"));
  EXPECT_EQ(std::count_if(rec->written.begin(), rec->written.end(),
                          [](const std::string& l) { return l.rfind("Write flash progress", 0) == 0; }),
            3);
  for (const char* line : {"Waiting for device...", "Switching to passive mode...", "start upgrade",
                           "Get device info...", "PID: 9476", "Version: 2179", "Model code: 3",
                           "Version: 2245", "response: 4100", "Erase flash: true",
                           "Firmware upload completed", "Firmware verified", "Excute firmware...",
                           "Firmware upgrade completed"}) {
    EXPECT_TRUE(rec->wrote(line)) << line;
  }
  EXPECT_TRUE(rec->wrote("Firmware image: 4100 bytes, SHA-256 " + sha256(image)));
  EXPECT_EQ(rec->lines.back(), "Waiting for device to reconnect...");
  EXPECT_EQ(rec->states, (std::vector<FirmwareUpdateState>{FirmwareUpdateState::allowUpdate,
                                                            FirmwareUpdateState::updating,
                                                            FirmwareUpdateState::updateSuccessful}));
  EXPECT_EQ(rec->cancels, (std::vector<bool>{true, false, true})) << "no Cancel during erase and write";
  EXPECT_EQ(proc->progress.value(), 1.0) << "the countdown ends full";
  EXPECT_FALSE(proc->failureCause().has_value());
}

TEST_F(UpdateFixture, OtherLayoutsReachTheBootloaderAsConfigured) {
  loader->layout.bigEndian = true;
  loader->layout.addrLen = 3;
  loader->layout.encrypt = true;
  loader->layout.writeChecksum = false;
  loader->layout.writeCmd = 0x12;
  loader->layout.verifyCmd = 0x15;
  loader->layout.runCmd = 0x13;
  const QByteArray image = testImage(5000);
  store.serve(kPid, 3, image,
              R"(, "addr_len": 3, "addr_byte_order_be": true, "encrypt_flag": true,
                 "hid_checksum": false, "cmd": {"WRITE_DATA": 18, "VERIFY": 21, "EXECUTE_APP": 19})");
  auto proc = run();
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
  EXPECT_EQ(loader->flash, image);
  const Bytes& first = *std::find_if(loader->sent.begin(), loader->sent.end(),
                                     [](const Bytes& p) { return p[1] == 0x12; });
  EXPECT_EQ(first.size(), 3u + 3 + 1 + 32) << "no checksum byte";
  EXPECT_EQ(loader->sent.back(), (Bytes{2, 0x13, 0, 0x15}));
}

struct FailureCase {
  const char* name;
  std::function<void(UpdateFixture&)> arrange;
  const char* cause;  // the log line before "Firmware upgrade failed" (a prefix)
  bool flashTouched;  // an erase or write was sent
};

class UpdateFailures : public UpdateFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailures, EndInTheStartStateWithTheirCause) {
  store.serve(kPid, 3, testImage(4100));
  GetParam().arrange(*this);
  std::unique_ptr<Recorder> rec;
  auto proc = run(&rec);
  ASSERT_GE(rec->lines.size(), 2u);
  EXPECT_EQ(rec->lines.back(), "Firmware upgrade failed");
  EXPECT_EQ(rec->lines[rec->lines.size() - 2].rfind(GetParam().cause, 0), 0u)
      << rec->lines[rec->lines.size() - 2];
  EXPECT_EQ(proc->failureCause().value_or("").rfind(GetParam().cause, 0), 0u);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::allowUpdate);
  EXPECT_EQ(proc->canCancel.value(), true);
  EXPECT_FALSE(proc->progress.hasValue());
  EXPECT_EQ(loader->stops, loader->starts) << "every listener removed";
  EXPECT_EQ(sentWith(4) + sentWith(2) > 0, GetParam().flashTouched);
  EXPECT_EQ(sentWith(3), 0u) << "never run after a failure";
}

Bytes bad(uint8_t status) { return ScriptedBootloader::reply(status, {}); }

INSTANTIATE_TEST_SUITE_P(
    Firmware, UpdateFailures,
    ::testing::Values(
        FailureCase{"TooSmall", [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4095)); },
                    "Firmware size not correct", false},
        FailureCase{"TooLargeForProduct2",
                    [](UpdateFixture& f) {
                      f.pid = 2;
                      f.store.serve(2, 3, testImage(65537));
                    },
                    "Firmware size not correct", false},
        FailureCase{"HashMismatch",
                    [](UpdateFixture& f) {
                      f.store.serve(kPid, 3, testImage(4100), ", \"unused\": 0", "fw/image.bin", false);
                      f.store.server.route("/store/9476/config.json",
                                           {200, QByteArray(R"({"pid": 9476, "addr_len": 4,
                                             "erase_flash": true, "data": [{"model_code": 3,
                                             "file_path": "fw/image.bin", "sha256": "00ff"}]})")});
                    },
                    "Firmware hash mismatch", false},
        FailureCase{"UnsafePath",
                    [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4100), "", "../9220/x.bin"); },
                    "Invalid firmware config", false},
        FailureCase{"AddressTooShort",
                    [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4100), ", \"addr_len\": 1"); },
                    "Invalid firmware config", false},
        FailureCase{"AddressTooLong",
                    [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4100), ", \"addr_len\": 28"); },
                    "Invalid firmware config", false},
        FailureCase{"NoErase",
                    [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4100), ", \"erase_flash\": null"); },
                    "Invalid firmware config", false},
        FailureCase{"NoStore", [](UpdateFixture& f) { f.store.server.clearRoutes(); },
                    "No firmware data found", false},
        FailureCase{"ImageMissing",
                    [](UpdateFixture& f) {
                      f.store.server.route("/store/9476/fw/image.bin", {500, "oops"});
                    },
                    "Failed to download firmware 500", false},
        FailureCase{"EraseSilent",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 4) return std::vector<Bytes>{};
                        return std::nullopt;
                      };
                    },
                    "Failed to erase flash: no response", true},
        FailureCase{"BlockRefused",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 2 && p[3] == 64) return std::vector<Bytes>{bad(5)};
                        return std::nullopt;
                      };
                    },
                    "Failed to write flash, res == 5", true},
        FailureCase{"BlockRefusedWithAMessage",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 2 && p[3] == 0) {
                          return std::vector<Bytes>{ScriptedBootloader::reply(2, {'n', 'o', 0x1B, '['})};
                        }
                        return std::nullopt;
                      };
                    },
                    "Failed to write flash, res == 2", true},
        FailureCase{"StatusInByteTwo",
                    [](UpdateFixture& f) {
                      f.store.serve(kPid, 3, testImage(4100), ", \"hid_err_for_size\": true");
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 2) return std::vector<Bytes>{Bytes{2, 0, 5, 7}};
                        return std::nullopt;
                      };
                    },
                    "Failed to write flash, res == 5", true},
        FailureCase{"VerifyRefused",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 5) return std::vector<Bytes>{bad(6)};
                        return std::nullopt;
                      };
                    },
                    "Failed to verify firmware [2, 6, 0, 8", true},
        FailureCase{"DeviceInfoChecksum",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] != 1) return std::nullopt;
                        Bytes r = ScriptedBootloader::reply(0, {8, 0x83, 0, 3});
                        r[7] = static_cast<uint8_t>(r[7] + 1);
                        return std::vector<Bytes>{r};
                      };
                    },
                    "Failed to get model code", false},
        FailureCase{"DeviceInfoShort",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 1) return std::vector<Bytes>{Bytes{2, 0}};
                        return std::nullopt;
                      };
                    },
                    "Failed to get model code", false},
        FailureCase{"WritesFail", [](UpdateFixture& f) { f.loader->failSends = true; },
                    "Firmware upgrade stopped: ", false},
        FailureCase{"NoPassiveMode", [](UpdateFixture& f) { f.passive = false; },
                    "Failed to switch to passive mode", false},
        FailureCase{"EntriesBounded", [](UpdateFixture& f) { f.loader->appMode = 1000; },
                    "The keyboard did not stay in its bootloader after 3 entries", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(UpdateFixture, BootloaderEntriesRestartAndTheNextPassUpdates) {
  loader->appMode = 4;  // two entries: each sends the entry command twice
  const QByteArray image = testImage(4096);
  store.serve(kPid, 3, image);
  std::unique_ptr<Recorder> rec;
  auto proc = run(&rec);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
  EXPECT_EQ(sentWith(0xFF), 4u) << "two entry commands per entry";
  EXPECT_EQ(loader->starts, 3u) << "one reader per pass";
  EXPECT_EQ(loader->stops, 3u);
  EXPECT_TRUE(rec->wrote("apis: 00 01 02 03 04 05 ff"));
  EXPECT_EQ(loader->flash, image);
}

TEST_F(UpdateFixture, AKeyboardStillRestartingAfterAnEntryIsLookedForAgain) {
  // Right after the entry the list still names the restarting keyboard: it cannot be reached
  // (its product id, then its mode) until it is back as the bootloader.
  loader->appMode = 2;
  const QByteArray image = testImage(4096);
  store.serve(kPid, 3, image);
  int unreachable = 0;
  auto e = env();
  e.productId = [this, &unreachable](const client::DeviceId&) -> uint16_t {
    if (loader->starts == 1 && unreachable++ == 0) throw client::HidError("Failed to get product id");
    return pid;
  };
  int modeAsks = 0;
  e.isActiveMode = [this, &modeAsks, &unreachable](const client::VeyraDevice&) -> Future<bool> {
    if (loader->starts == 1 && unreachable == 1 && modeAsks++ == 0) {
      return Future<bool>::failed(std::make_exception_ptr(client::HidError("Device not found")));
    }
    return Future<bool>::ready(true);
  };
  auto proc = FirmwareUpgradeProcedure::create(e);
  Recorder rec(*proc);
  proc->start();
  ASSERT_TRUE(testing::runUntil([&] { return !proc->isRunning(); }, std::chrono::seconds(20)));
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
  EXPECT_EQ(loader->flash, image);

  // Without an entry before it, a keyboard that cannot be opened fails the update.
  loader = std::make_shared<ScriptedBootloader>();
  auto plain = env();
  plain.productId = [](const client::DeviceId&) -> uint16_t {
    throw client::HidError("Failed to get product id");
  };
  auto failing = FirmwareUpgradeProcedure::create(plain);
  Recorder failed(*failing);
  failing->start();
  ASSERT_TRUE(testing::runUntil([&] { return !failing->isRunning(); }, std::chrono::seconds(5)));
  EXPECT_EQ(failing->updateState.value(), FirmwareUpdateState::allowUpdate);
  EXPECT_TRUE(failed.wroteStarting("Failed to open the keyboard: "));
}

TEST_F(UpdateFixture, EntriesStopAfterThree) {
  loader->appMode = 1000;
  run();
  EXPECT_EQ(sentWith(0xFF), 2u * kMaxBootloaderEntries);
}

TEST_F(UpdateFixture, ALateReplyIsNotTakenForTheNextCommandsAnswer) {
  // The identify reply comes after its read gave up, with a status that would fail the erase.
  timing.identifyReply = std::chrono::milliseconds(300);
  loader->script = [this](const Bytes& p) -> std::optional<std::vector<Bytes>> {
    if (p[1] != 0) return std::nullopt;
    Bytes late = ScriptedBootloader::reply(9, {});
    QTimer::singleShot(500, QCoreApplication::instance(), [b = loader, late] {
      if (b->sink) b->sink(late);
    });
    return std::vector<Bytes>{};
  };
  // The configuration takes long enough for it to arrive before the erase.
  store.serve(kPid, 3, testImage(4100));
  const std::string doc = R"({"pid": 9476, "addr_len": 4, "erase_flash": true,
      "data": [{"model_code": 3, "version": 2245, "file_path": "fw/image.bin"}]})";
  store.server.route("/store/9476/config.json",
                     {200, QByteArray::fromStdString(doc), {}, std::chrono::milliseconds(600)});
  std::unique_ptr<Recorder> rec;
  auto proc = run(&rec);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful)
      << rec->lines[rec->lines.size() - 2];
  EXPECT_TRUE(rec->wrote("start upgrade")) << "identify went unanswered in time";
}

TEST_F(UpdateFixture, AReplyThatIsNoDeviceInformationIsDroppedForTheRealOne) {
  loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
    if (p[1] != 1) return std::nullopt;
    return std::vector<Bytes>{ScriptedBootloader::reply(0, {}),
                              ScriptedBootloader::reply(0, {8, 0x83, 0, 3})};
  };
  store.serve(kPid, 3, testImage(4100));
  std::unique_ptr<Recorder> rec;
  auto proc = run(&rec);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
  EXPECT_TRUE(rec->wrote("Model code: 3"));
}

TEST_F(UpdateFixture, ReportsOfOtherReportIdsAreNotReplies) {
  loader->stray = 0x21;
  const QByteArray image = testImage(4100);
  store.serve(kPid, 3, image);
  auto proc = run();
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
  EXPECT_EQ(loader->flash, image);
}

TEST_F(UpdateFixture, AClosedPageStopsTheWaitForAKeyboard) {
  present = false;
  auto proc = FirmwareUpgradeProcedure::create(env());
  proc->start();
  testing::runUntil([] { return false; }, std::chrono::milliseconds(60));
  EXPECT_TRUE(proc->isRunning()) << "waits for a keyboard";
  proc->pageClosed();
  EXPECT_TRUE(testing::runUntil([&] { return !proc->isRunning(); }, std::chrono::seconds(2)));
  EXPECT_EQ(loader->starts, 0u);
}

TEST_F(UpdateFixture, AClosedPageSendsNothingAfterTheDownload) {
  store.serve(kPid, 3, testImage(4100));
  std::unique_ptr<Recorder> rec;
  std::optional<model::Subscription<std::vector<std::string>>> closer;
  auto proc = run(&rec, [&](FirmwareUpgradeProcedure& p) {
    closer.emplace(p.logLines.listen([&p](const auto& v) {
      if (v && !v->empty() && v->back() == "Downloading firmware...") p.pageClosed();
    }, false));
  });
  EXPECT_EQ(sentWith(4) + sentWith(2), 0u);
  EXPECT_EQ(loader->stops, loader->starts);
  EXPECT_EQ(rec->lines.back(), "Firmware upgrade failed");
}

TEST_F(UpdateFixture, StartStateTexts) {
  EXPECT_EQ(toString(FirmwareUpdateState::allowUpdate), "FirmwareUpdateState.allowUpdate");
  EXPECT_EQ(toString(FirmwareUpdateState::updating), "FirmwareUpdateState.updating");
  EXPECT_EQ(toString(FirmwareUpdateState::updateSuccessful), "FirmwareUpdateState.updateSuccessful");
  auto proc = FirmwareUpgradeProcedure::create(env());
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::allowUpdate);
  EXPECT_EQ(proc->canCancel.value(), true);
  EXPECT_FALSE(proc->progress.hasValue());
  EXPECT_TRUE(proc->logLines.value()->empty());
}

}  // namespace
}  // namespace quillon::firmware::test

namespace quillon::firmware::test {
namespace {

TEST(StoreRequests, AStalledServerOrAnOversizedBodyFailsTheRequest) {
  testing::LoopbackHttpServer server;
  server.route("/hang", {200, "", {}, std::chrono::milliseconds(0), true});
  server.route("/big", {200, QByteArray(2000, 'x')});
  server.route("/ok", {200, "fine", {{"Content-Type", "text/plain"}}});
  QtHttpClient http;
  HttpGetOptions whole;
  whole.timeout = std::chrono::milliseconds(200);
  EXPECT_THROW(testing::await(http.get(server.url("/hang"), whole)), HttpError);
  HttpGetOptions idle;
  idle.inactivityTimeout = std::chrono::milliseconds(200);
  EXPECT_THROW(testing::await(http.get(server.url("/hang"), idle)), HttpError);
  HttpGetOptions small;
  small.maxBytes = 1000;
  EXPECT_THROW(testing::await(http.get(server.url("/big"), small)), HttpError);
  const HttpResponse ok = testing::await(http.get(server.url("/ok"), small));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "fine");
  EXPECT_EQ(testing::await(http.get(server.url("/missing"), small)).status, 404);
}

TEST(StoreRequests, ConfigurationsFallBackToTheSharedProduct) {
  LoopbackStore s;
  const auto store = s.store();
  s.server.route("/store/9220/config.json",
                 {200, R"({"pid": 9220, "data": [{"model_code": 1}, {"model_code": 2}]})"});
  s.server.route("/store/61443/config.json",
                 {200, R"({"pid": 61443, "data": [{"model_code": 3}]})"});
  EXPECT_TRUE(testing::await(store->getFirmwareConfig(9220, 2)).has_value());
  EXPECT_EQ(s.server.requests().size(), 1u) << "its own product lists the model";
  const auto shared = testing::await(store->getFirmwareConfig(9220, 3));
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(shared->pid, 61443);
  EXPECT_FALSE(testing::await(store->getFirmwareConfig(9220, 4)).has_value());
  EXPECT_FALSE(testing::await(store->getFirmwareConfig(1234, 1)).has_value()) << "404 twice";
  s.server.route("/store/9220/config.json", {200, R"({"addr_len": "4"})"});
  const size_t before = s.server.requests().size();
  EXPECT_FALSE(testing::await(store->getFirmwareConfig(9220, 3)).has_value());
  EXPECT_EQ(s.server.requests().size(), before + 1) << "a parse failure tries no fallback";
  // A store that is not https (and not loopback) is never asked.
  FirmwareStore plain(defaultHttpClient(), [] { return std::string("http://store.example/"); });
  EXPECT_FALSE(testing::await(plain.getFirmwareConfig(9220, 1)).has_value());
}

}  // namespace
}  // namespace quillon::firmware::test
