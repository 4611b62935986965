// The update procedure against a scripted bootloader (in this process) and a loopback store:
// packets, window, progress, log, the states shown, and one fault per failure test; no
// bootloader entry or erase before a checked image is in hand, and the restart of a keyboard
// that a failure left in its bootloader.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "update_fixture.h"

namespace quillon::firmware::test {
namespace {

using client::Future;
using testing::chunkedReply;
using testing::cutReply;
using testing::dripReply;
using testing::HttpReply;
using testing::redirectReply;
using testing::stallReply;

// The number is also spelled out in route strings such as /store/9476/config.json and in the log
// line "PID: 9476". A change here has to be made there too, or the procedure asks for a document
// that no route serves.
constexpr int kPid = 9476;
const client::DeviceId kLoaderId{0, 0x42};

// A test arranges these members first and then calls run(). The members present, pid, passive and
// loader are read through this whenever the procedure asks, so they can change during a run. The
// members otherStore, timing and cameFromFirmware are copied by env(), so setting them after it
// has no effect on that run.
struct UpdateFixture : ::testing::Test {
  LoopbackStore store;
  // Shared with the ports that env() opens, so the packets, flash and counts outlive a single
  // port. A test that updates twice puts a fresh object here to start its counts at zero.
  std::shared_ptr<ScriptedBootloader> loader = std::make_shared<ScriptedBootloader>();
  bool present = true;
  uint16_t pid = kPid;
  bool passive = true;
  FirmwareUpgradeTiming timing = fastTiming();
  std::shared_ptr<FirmwareStore> otherStore;  // in place of the loopback store when set
  // The keyboard was sent into its bootloader for this update (its flash holds its firmware).
  bool cameFromFirmware = false;

  // Builds the procedure's view of the outside world from the fixture. The lambdas hold this, so
  // the fixture has to outlive the procedure; inside a test body it does, as the fixture is
  // destroyed after the body's locals.
  FirmwareUpgradeEnv env() {
    FirmwareUpgradeEnv e;
    e.devices = [this] {
      return present ? std::vector<client::DeviceId>{kLoaderId}
                     : std::vector<client::DeviceId>{};
    };
    // Report id 2 is the first byte of the packets and replies in these tests. A report with
    // another id is therefore foreign traffic, which the stray report test relies on.
    e.hasReportId = [](const client::DeviceId&, uint8_t id) { return id == 2; };
    e.productId = [this](const client::DeviceId&) { return pid; };
    e.isActiveMode = [](const client::DeviceId&) { return Future<bool>::ready(true); };
    e.passiveMode = [this](const client::DeviceId&) { return Future<bool>::ready(passive); };
    // Each opening makes a new port over the same scripted bootloader. An update that needs
    // several passes therefore adds up its starts, stops and packets in one place.
    e.openPort = [this](const client::DeviceId&) { return std::make_unique<ScriptedPort>(loader); };
    // The store object is made here, after the test has arranged its limits and routes. That is
    // why the timeout cases can shorten store.limits before run().
    e.store = otherStore ? otherStore : store.store();
    e.timing = timing;
    e.cameFromFirmware = cameFromFirmware;
    return e;
  }

  // A store whose address answers nothing: its port was free a moment ago and is closed now.
  void storeUnreachable() {
    // The address is copied out as a string because the server that gave it is destroyed at the
    // end of the inner block. The closed port is what makes the later connection fail.
    std::string base;
    {
      testing::LoopbackHttpServer gone;
      base = gone.url("/store/").toString().toStdString();
    }
    // The base address is captured by value, since the local string is gone by the time the store
    // asks for it during the run.
    otherStore = std::make_shared<FirmwareStore>(defaultHttpClient(), [base] { return base; },
                                                 LoopbackStore::testLimits());
  }

  // Runs one update from creation to its end and returns the finished procedure for inspection.
  // The optional before hook gets the procedure after the recorder is attached and before the
  // start, which is the place to subscribe a listener that must see the first log line.
  std::shared_ptr<FirmwareUpgradeProcedure> run(std::unique_ptr<Recorder>* recorder = nullptr,
                                                std::function<void(FirmwareUpgradeProcedure&)> before = {}) {
    auto proc = FirmwareUpgradeProcedure::create(env());
    // Attached before start(), so the recorder also holds the state from before the update. The
    // expected state list of the successful run begins with allowUpdate for this reason.
    auto rec = std::make_unique<Recorder>(*proc);
    if (before) before(*proc);
    proc->start();
    // Turns the event loop until the procedure stops, for at most 20 seconds. This is an EXPECT
    // because an ASSERT can only be used in a function that returns void; on a timeout the caller
    // still gets the procedure and its own checks run.
    EXPECT_TRUE(testing::runUntil([&] { return !proc->isRunning(); }, std::chrono::seconds(20)));
    // Without a recorder argument the recorder is destroyed on return, so a test that wants the
    // log has to pass one.
    if (recorder) *recorder = std::move(rec);
    return proc;
  }

  // The store names the served image with `hash` (a wrong or malformed one).
  void withHash(const std::string& hash) {
    // Replaces the document alone; the image stays whatever was served before, so a caller has to
    // serve one first. The hash is pasted into the JSON unescaped and must not contain quotes or
    // backslashes.
    store.server.route("/store/9476/config.json",
                       {200, QByteArray::fromStdString(
                                 R"({"pid": 9476, "addr_len": 4, "erase_flash": true, "data": [)"
                                 R"({"model_code": 3, "file_path": "fw/image.bin", "sha256": ")" +
                                 hash + "\"}]}")});
  }
  // The image is answered by `reply`, and the store's document names no hash.
  void image(HttpReply reply) {
    // The document goes first, because the call also serves a plain image that the next line then
    // replaces. With no hash in the document, a damaged download has to be caught by the checks on
    // the transfer itself and cannot hide behind a hash mismatch.
    store.serve(kPid, 3, testImage(4100), "", "fw/image.bin", false);
    store.server.route("/store/9476/fw/image.bin", std::move(reply));
  }

  // Counts the packets of the current loader by command. Byte 0 of a packet is the report id and
  // byte 1 the command, so a packet needs at least two bytes. After a test swaps the loader, the
  // count covers the new one alone.
  size_t sentWith(uint8_t cmd) const {
    return static_cast<size_t>(std::count_if(loader->sent.begin(), loader->sent.end(),
                                             [cmd](const Bytes& p) { return p[1] == cmd; }));
  }
};

TEST_F(UpdateFixture, WritesTheImageInWindowedBlocksWithProgress) {
  // 4100 is chosen so that the last block is a short one: 128 * 32 = 4096, and 4 bytes remain. It
  // also puts the last block at address 0x1000, which the failure cases use to pick it out.
  const QByteArray image = testImage(4100);
  store.serve(kPid, 3, image);
  std::unique_ptr<Recorder> rec;
  auto proc = run(&rec);

  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
  EXPECT_EQ(loader->flash, image) << "the written image is the served one";
  EXPECT_EQ(loader->writes, 129u) << "128 blocks of 32 bytes and one of 4";
  // The window counts blocks still unanswered when the next one goes out, so the one just sent
  // comes on top of kWriteWindow.
  EXPECT_LE(loader->maxOutstanding, kWriteWindow + 1) << "at most three left unanswered";
  EXPECT_EQ(loader->starts, 1u);
  EXPECT_EQ(loader->stops, 1u) << "the report listener is removed";
  // The packets in order: identify, device information, erase, writes, verify, run.
  ASSERT_GE(loader->sent.size(), 134u);
  // The size check before this adds up as identify 1, device information 1, erase 1, writes 129,
  // verify 1 and run 1, which is 134. It is an ASSERT because the indexing below would read past
  // the end of a shorter list.
  EXPECT_EQ(loader->sent[0], identifyQuery());
  EXPECT_EQ(loader->sent[1], deviceInfoQuery());
  // Report id 2, command 4, then a count of 4 and the image size in four bytes, lowest first: 4100
  // is 0x1004, hence 04 10 00 00. The last byte is the sum of all before it: 2 + 4 + 4 + 4 + 16 =
  // 30, or 0x1E.
  EXPECT_EQ(loader->sent[2], (Bytes{2, 4, 4, 0x04, 0x10, 0, 0, 0x1E}));
  EXPECT_EQ(loader->sent[loader->sent.size() - 2], verifyCommand(BootloaderLayout{}, 4100));
  EXPECT_EQ(loader->sent.back(), runCommand(BootloaderLayout{}));

  // Progress: the send loop after the blocks at 0 and 3200, the drain once, at the end.
  EXPECT_TRUE(rec->wrote("Write flash progress: 32/4100"));
  // The block at address 3200 ends at 3200 + 32 = 3232. The send loop writes its figures without
  // spaces around the slash while the final line has them, so the two sources can be told apart in
  // the log.
  EXPECT_TRUE(rec->wrote("Write flash progress: 3232/4100"));
  EXPECT_TRUE(rec->wrote("Write flash progress: 4100 / 4100"));
  // Counts by prefix, so an extra progress line with any other figure would also be noticed. The
  // exact matches above could not show that.
  EXPECT_EQ(std::count_if(rec->written.begin(), rec->written.end(),
                          [](const std::string& l) { return l.rfind("Write flash progress", 0) == 0; }),
            3);
  // Two versions appear: 2179 is 0x0883, the bytes 8 and 0x83 that the device information replies
  // in this file carry, and 2245 is 0x08C5, the version that the store's document gives in the
  // late reply test.
  for (const char* line : {"Waiting for device...", "Switching to passive mode...", "start upgrade",
                           "Get device info...", "PID: 9476", "Version: 2179", "Model code: 3",
                           "Version: 2245", "response: 4100", "Erase flash: true",
                           "Firmware upload completed", "Firmware verified", "Excute firmware...",
                           "Firmware upgrade completed"}) {
    EXPECT_TRUE(rec->wrote(line)) << line;
  }
  EXPECT_TRUE(rec->wrote("Firmware image: 4100 bytes, SHA-256 " + sha256(image)));
  EXPECT_EQ(rec->lines.back(), "Waiting for device to reconnect...");
  // The list is compared whole, so a state shown twice or a detour through another state fails the
  // test, as would a missing one.
  EXPECT_EQ(rec->states, (std::vector<FirmwareUpdateState>{FirmwareUpdateState::allowUpdate,
                                                            FirmwareUpdateState::updating,
                                                            FirmwareUpdateState::updateSuccessful}));
  EXPECT_EQ(rec->cancels, (std::vector<bool>{true, false, true})) << "no Cancel during erase and write";
  EXPECT_EQ(proc->progress.value(), 1.0) << "the countdown ends full";
  EXPECT_FALSE(proc->failureCause().has_value());
}

// The scripted bootloader and the store's document are given the same unusual layout
// independently. The flash comes out right only if the procedure takes the document's values over
// its defaults; a field that it ignored would make the two sides disagree.
TEST_F(UpdateFixture, OtherLayoutsReachTheBootloaderAsConfigured) {
  loader->layout.bigEndian = true;
  loader->layout.addrLen = 3;
  loader->layout.encrypt = true;
  loader->layout.writeChecksum = false;
  loader->layout.writeCmd = 0x12;
  loader->layout.verifyCmd = 0x15;
  loader->layout.runCmd = 0x13;
  const QByteArray image = testImage(5000);
  // JSON has no hexadecimal numbers, so the codes are decimal here: 18 is 0x12, 21 is 0x15 and 19
  // is 0x13, matching the loader's fields above.
  store.serve(kPid, 3, image,
              R"(, "addr_len": 3, "addr_byte_order_be": true, "encrypt_flag": true,
                 "hid_checksum": false, "cmd": {"WRITE_DATA": 18, "VERIFY": 21, "EXECUTE_APP": 19})");
  auto proc = run();
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
  EXPECT_EQ(loader->flash, image);
  // Picks the first write by its configured code. With the default code 2 the search would find
  // nothing.
  const Bytes& first = *std::find_if(loader->sent.begin(), loader->sent.end(),
                                     [](const Bytes& p) { return p[1] == 0x12; });
  // Three leading bytes, 3 address bytes, 1 more and 32 data bytes make 39. A trailing checksum
  // would make it 40.
  EXPECT_EQ(first.size(), 3u + 3 + 1 + 32) << "no checksum byte";
  // Turning hid_checksum off drops the sum from the writes, but the run command keeps its own: 2 +
  // 0x13 + 0 = 0x15.
  EXPECT_EQ(loader->sent.back(), (Bytes{2, 0x13, 0, 0x15}));
}

// One row of the failure table. The arrange step runs on a fixture that already serves a good
// image, so it changes just the one thing that is to go wrong; the other fields are what the run
// must then show.
struct FailureCase {
  const char* name;
  std::function<void(UpdateFixture&)> arrange;
  const char* cause;  // the log line before "Firmware upgrade failed" (a prefix)
  // Compared for equality, so the table also proves the opposite: a case with false here fails if
  // an erase or write goes out before the fault is noticed.
  bool flashTouched;  // an erase or write was sent
  UpdateFailure failure;  // what the page names
};

// Joins the fixture with the table row, so an arrange function can reach the store, loader, timing
// and flags through the one reference it receives.
class UpdateFailures : public UpdateFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailures, EndInTheStartStateWithTheirCause) {
  // A complete, valid update is the starting point. It must come before arrange, which overrides
  // parts of it; in the other order it would undo the fault.
  store.serve(kPid, 3, testImage(4100));
  GetParam().arrange(*this);
  std::unique_ptr<Recorder> rec;
  auto proc = run(&rec);
  // The checks below index the line before the last. With fewer than two lines, size() - 2 would
  // wrap around to a huge index, so the test stops here instead.
  ASSERT_GE(rec->lines.size(), 2u);
  EXPECT_EQ(rec->lines.back(), "Firmware upgrade failed");
  // rfind with position 0 can match only at the start of the string, so this asks whether the line
  // begins with the cause. The rest may vary, such as an actual hash or Qt's error text.
  EXPECT_EQ(rec->lines[rec->lines.size() - 2].rfind(GetParam().cause, 0), 0u)
      << rec->lines[rec->lines.size() - 2];
  EXPECT_EQ(proc->failureCause().value_or("").rfind(GetParam().cause, 0), 0u);
  EXPECT_EQ(proc->failure.value(), GetParam().failure);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::allowUpdate);
  EXPECT_EQ(proc->canCancel.value(), true);
  // Progress is unset again, which differs from a progress of zero: the page goes back to its
  // starting look, just as StartStateTexts finds it on a new procedure.
  EXPECT_FALSE(proc->progress.hasValue());
  EXPECT_EQ(loader->stops, loader->starts) << "every listener removed";
  // Commands 4 and 2 are the erase and the default write code. Their sum is above zero as soon as
  // either was sent.
  EXPECT_EQ(sentWith(4) + sentWith(2) > 0, GetParam().flashTouched);
  EXPECT_EQ(sentWith(3), 0u) << "never run after a failure";
}

// A bare status reply without payload. It serves for good answers too: the surplus reply cases
// send bad(0) as an ordinary acceptance. For status 6 the bytes begin 2, 6, 0, 8, the last being
// the sum of the first three.
Bytes bad(uint8_t status) { return ScriptedBootloader::reply(status, {}); }

INSTANTIATE_TEST_SUITE_P(
    Firmware, UpdateFailures,
    ::testing::Values(
        FailureCase{"TooSmall", [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4095)); },
                    "Firmware size not correct", false, UpdateFailure::badFile},
        FailureCase{"TooLargeForProduct2",
                    [](UpdateFixture& f) {
                      // The product id that the keyboard reports and the one that the document is
                      // served under have to change together. 65537 is one byte over 64 KiB; the
                      // limit tested here belongs to this product.
                      f.pid = 2;
                      f.store.serve(2, 3, testImage(65537));
                    },
                    "Firmware size not correct", false, UpdateFailure::badFile},
        FailureCase{"HashMismatch",
                    [](UpdateFixture& f) { f.withHash(std::string(64, 'a')); },
                    "Firmware hash mismatch: the image's SHA-256 is ", false, UpdateFailure::badFile},
        FailureCase{"HashTooShort", [](UpdateFixture& f) { f.withHash("00ff"); },
                    "Invalid firmware config: the image's \"sha256\" is not 64 hexadecimal digits",
                    false, UpdateFailure::noFirmware},
        FailureCase{"HashNotHex", [](UpdateFixture& f) { f.withHash(std::string(63, 'a') + "g"); },
                    "Invalid firmware config: the image's \"sha256\" is not 64 hexadecimal digits",
                    false, UpdateFailure::noFirmware},
        // Downloads that did not arrive whole, each without a hash in the store's document:
        // nothing reaches the bootloader's flash.
        FailureCase{"ShorterThanItsLength",
                    [](UpdateFixture& f) { f.image(cutReply(testImage(4100).left(4099), 4100)); },
                    "Failed to download firmware ", false, UpdateFailure::download},
        FailureCase{"CutChunkedBody",
                    [](UpdateFixture& f) {
                      // Five chunks of 0x400 bytes give 5120 good bytes before the unreadable
                      // chunk header. That is more than the 4096 bytes that pass as an image size
                      // elsewhere, so the size check alone would not stop this download.
                      const QByteArray image = testImage(8192);
                      QByteArray chunks;
                      for (int i = 0; i < 5; ++i) chunks += "400\r\n" + image.mid(i * 1024, 1024) + "\r\n";
                      chunks += "zz\r\n" + image.mid(5120);
                      f.image(chunkedReply(chunks));
                    },
                    "Failed to download firmware: the answer gave no length to check it by", false, UpdateFailure::download},
        // Closed after a whole chunk: Qt fails such a transfer only at times, and never is
        // its body taken for a whole one.
        FailureCase{"ChunkedBodyWithoutItsLastChunk",
                    [](UpdateFixture& f) {
                      // One whole chunk of 0x1000 = 4096 bytes and then the end, without the
                      // closing zero-length chunk. The part that arrives has an acceptable image
                      // size, so only the missing end gives it away.
                      f.image(chunkedReply("1000\r\n" + testImage(8192).left(4096) + "\r\n"));
                    },
                    "Failed to download firmware", false, UpdateFailure::download},
        FailureCase{"UndecodableBody",
                    [](UpdateFixture& f) {
                      // The stated length matches the body, so the transfer itself is complete.
                      // The failure comes from the added header, which announces compressed data
                      // where there are just 6000 letters.
                      HttpReply r = cutReply(QByteArray(6000, 'x'), 6000);
                      r.raw[0].bytes.replace("Connection:", "Content-Encoding: deflate\r\nConnection:");
                      f.image(r);
                    },
                    "Failed to download firmware the transfer failed: ", false, UpdateFailure::download},
        FailureCase{"DecompressionGuard",
                    [](UpdateFixture& f) {
                      // 12 MiB of zeros in 12 KiB: far past the client's ratio for a safe body.
                      const QByteArray zlib = qCompress(QByteArray(12 << 20, '\0'), 9).mid(4);
                      // qCompress puts a four-byte length before the zlib stream, and mid(4) took
                      // it off, since an HTTP body must not carry it. The stated length is the
                      // compressed size, so this body arrives whole and fails while it is being
                      // unpacked.
                      HttpReply r = cutReply(zlib, zlib.size());
                      r.raw[0].bytes.replace("Connection:", "Content-Encoding: deflate\r\nConnection:");
                      f.image(r);
                    },
                    "Failed to download firmware the transfer failed: ", false, UpdateFailure::download},
        FailureCase{"StalledDownload",
                    [](UpdateFixture& f) {
                      // Shortened from the fixture's usual limit to keep the test quick. The value
                      // also appears in the expected text, so the two have to change together.
                      f.store.limits.imageInactivityTimeout = std::chrono::milliseconds(300);
                      f.image(stallReply(2000, 4100));
                    },
                    "Failed to download firmware no data for 300 ms", false, UpdateFailure::download},
        FailureCase{"DrippingDownload",
                    [](UpdateFixture& f) {
                      // At 64 bytes every 40 ms, 8192 bytes need 128 pieces and about five
                      // seconds. Data keeps coming, so an inactivity limit does not catch this;
                      // the limit on the whole request has to.
                      f.store.limits.imageTimeout = std::chrono::milliseconds(600);
                      f.image(dripReply(8192, 64, std::chrono::milliseconds(40)));
                    },
                    "Failed to download firmware no complete answer within 600 ms", false, UpdateFailure::download},
        FailureCase{"RedirectOffTheStore",
                    [](UpdateFixture& f) { f.image(redirectReply("http://store.example/fw.bin")); },
                    "Failed to download firmware redirected to http://store.example/fw.bin, which is "
                    "refused", false, UpdateFailure::download},
        FailureCase{"UnsafePath",
                    [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4100), "", "../9220/x.bin"); },
                    "Invalid firmware config", false, UpdateFailure::noFirmware},
        FailureCase{"AddressTooShort",
                    [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4100), ", \"addr_len\": 1"); },
                    "Invalid firmware config", false, UpdateFailure::noFirmware},
        FailureCase{"AddressTooLong",
                    [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4100), ", \"addr_len\": 28"); },
                    "Invalid firmware config", false, UpdateFailure::noFirmware},
        // A configured code that is another command's: the document is refused before
        // anything reaches the bootloader (an erase for every block, an erase after the
        // write, a query or a bootloader entry for the run).
        FailureCase{"WriteCodeIsTheErase",
                    [](UpdateFixture& f) {
                      f.store.serve(kPid, 3, testImage(4100), R"(, "cmd": {"WRITE_DATA": 4})");
                    },
                    "Invalid firmware config", false, UpdateFailure::noFirmware},
        FailureCase{"VerifyCodeIsTheErase",
                    [](UpdateFixture& f) {
                      f.store.serve(kPid, 3, testImage(4100), R"(, "cmd": {"VERIFY": 4})");
                    },
                    "Invalid firmware config", false, UpdateFailure::noFirmware},
        FailureCase{"RunCodeIsTheErase",
                    [](UpdateFixture& f) {
                      f.store.serve(kPid, 3, testImage(4100), R"(, "cmd": {"EXECUTE_APP": 4})");
                    },
                    "Invalid firmware config", false, UpdateFailure::noFirmware},
        FailureCase{"RunCodeIsTheBootloaderEntry",
                    [](UpdateFixture& f) {
                      // 255 is 0xFF, the command that sends a keyboard into its bootloader. Used
                      // as the run code, it would put the keyboard back there at the end of the
                      // update.
                      f.store.serve(kPid, 3, testImage(4100), R"(, "cmd": {"EXECUTE_APP": 255})");
                    },
                    "Invalid firmware config", false, UpdateFailure::noFirmware},
        FailureCase{"WriteAndVerifyShareACode",
                    [](UpdateFixture& f) {
                      // 5 is the default verify code, which this document leaves in place. The
                      // clash is therefore between a configured code and a default one, not
                      // between two configured ones.
                      f.store.serve(kPid, 3, testImage(4100), R"(, "cmd": {"WRITE_DATA": 5})");
                    },
                    "Invalid firmware config", false, UpdateFailure::noFirmware},
        FailureCase{"NoErase",
                    [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4100), ", \"erase_flash\": null"); },
                    "Invalid firmware config", false, UpdateFailure::noFirmware},
        FailureCase{"NoStore", [](UpdateFixture& f) { f.store.server.clearRoutes(); },
                    "No firmware data found", false, UpdateFailure::noFirmware},
        FailureCase{"ImageMissing",
                    [](UpdateFixture& f) {
                      // Replaces the image alone; the document from the start of the test still
                      // names it. The status therefore belongs to the download step and ends up in
                      // the log line.
                      f.store.server.route("/store/9476/fw/image.bin", {500, "oops"});
                    },
                    "Failed to download firmware 500", false, UpdateFailure::download},
        FailureCase{"ImageRefusedWithAnUnusualStatus",
                    [](UpdateFixture& f) {
                      f.store.server.route("/store/9476/fw/image.bin", {429, "slow down"});
                    },
                    "Failed to download firmware 429", false, UpdateFailure::download},
        FailureCase{"EraseSilent",
                    [](UpdateFixture& f) {
                      // A script has three ways to answer: nullopt leaves the packet to the
                      // bootloader's normal behaviour, an empty list is silence, and a filled list
                      // is sent in place of the normal reply. The cases below use these to break
                      // one command and keep the rest working.
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 4) return std::vector<Bytes>{};
                        return std::nullopt;
                      };
                    },
                    "Failed to erase flash: no response", true, UpdateFailure::eraseTimeOut},
        FailureCase{"EraseRefused",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        // Status 1 refuses an erase, although the same value passes as a verify
                        // answer. The expected line shows the raw reply, report id 02 first and
                        // then the status 01.
                        if (p[1] == 4) return std::vector<Bytes>{bad(1)};
                        return std::nullopt;
                      };
                    },
                    "Failed to erase flash: 02 01 ", true, UpdateFailure::erase},
        FailureCase{"VerifySilent",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 5) return std::vector<Bytes>{};
                        return std::nullopt;
                      };
                    },
                    "Failed to verify firmware null", true, UpdateFailure::verifyTimeOut},
        FailureCase{"BlockSilent",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        // Byte 3 is the lowest address byte, so this leaves out the block at 64,
                        // the third one, and also later ones such as 320 (0x140). The first silent
                        // block is enough to end the write with a timeout.
                        if (p[1] == 2 && p[3] == 64) return std::vector<Bytes>{};
                        return std::nullopt;
                      };
                    },
                    "Failed to write flash, res == null", true, UpdateFailure::writeTimeOut},
        FailureCase{"BlockRefused",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 2 && p[3] == 64) return std::vector<Bytes>{bad(5)};
                        return std::nullopt;
                      };
                    },
                    "Failed to write flash, res == 5", true, UpdateFailure::write},
        FailureCase{"BlockRefusedWithAMessage",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 2 && p[3] == 0) {
                          // The payload holds an escape character, as a broken device might send.
                          // The status is still reported as 2, and the test compares just the
                          // beginning of the line.
                          return std::vector<Bytes>{ScriptedBootloader::reply(2, {'n', 'o', 0x1B, '['})};
                        }
                        return std::nullopt;
                      };
                    },
                    "Failed to write flash, res == 2", true, UpdateFailure::write},
        // Replies carry no address: they answer the blocks one each, in order. A surplus
        // answer to block 0 shifts the count, and the refusal of the last block still fails.
        FailureCase{"SurplusReplyThenLastBlockRefused",
                    [](UpdateFixture& f) {
                      // With block 0 answered twice, 129 blocks bring 130 replies. The count of
                      // 129 is reached one reply early, while the refusal of the last block is
                      // still on its way, so a procedure that stopped at the count would miss it.
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] != 2) return std::nullopt;
                        if (p[3] == 0 && p[4] == 0) return std::vector<Bytes>{bad(0), bad(0)};
                        // The last block of a 4100 byte image starts at 4096 = 0x1000, so its two
                        // lowest address bytes are 0 and 0x10. Another image size would need other
                        // values here.
                        if (p[3] == 0 && p[4] == 0x10) return std::vector<Bytes>{bad(5)};
                        return std::nullopt;
                      };
                    },
                    "Failed to write flash, res == 5", true, UpdateFailure::write},
        // Status 1 passes as a verify answer: the refusal, taken for it, would run the image.
        FailureCase{"SurplusReplyThenLastBlockAnsweredOne",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] != 2) return std::nullopt;
                        if (p[3] == 0 && p[4] == 0) return std::vector<Bytes>{bad(0), bad(0)};
                        if (p[3] == 0 && p[4] == 0x10) return std::vector<Bytes>{bad(1)};
                        return std::nullopt;
                      };
                    },
                    "Failed to write flash, res == 1", true, UpdateFailure::write},
        FailureCase{"SurplusReply",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        // The test on byte 4 limits the double answer to the block at 64. Without
                        // it, 320 and the other addresses ending in 64 would match as well, and
                        // the log would report more than one reply too many.
                        if (p[1] == 2 && p[3] == 64 && p[4] == 0) return std::vector<Bytes>{bad(0), bad(0)};
                        return std::nullopt;
                      };
                    },
                    "Failed to write flash: 1 more reply than blocks written", true, UpdateFailure::write},
        // Block 0 is answered twice, so the count of replies is met before the last block's
        // own reply: its refusal, 300 ms late but inside its reply window, still fails.
        FailureCase{"LateRefusalOfTheLastBlockAfterADuplicate",
                    [](UpdateFixture& f) {
                      // Widened so that a reply 300 ms late is plainly inside the window of its
                      // block. The point is that the wait goes on until the last block's window is
                      // over, even though enough replies have been counted.
                      f.timing.writeReply = std::chrono::milliseconds(1000);
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] != 2) return std::nullopt;
                        if (p[3] == 0 && p[4] == 0) return std::vector<Bytes>{bad(0), bad(0)};
                        if (p[3] == 0 && p[4] == 0x10) return std::vector<Bytes>{bad(1)};
                        return std::nullopt;
                      };
                      f.loader->lateBy = [](const Bytes& p, size_t) {
                        return p[1] == 2 && p[3] == 0 && p[4] == 0x10 ? std::chrono::milliseconds(300)
                                                                      : std::chrono::milliseconds(0);
                      };
                    },
                    "Failed to write flash, res == 1", true, UpdateFailure::write},
        // The last block is answered twice, the copy after every block's reply window; the
        // bootloader takes its time over the verify, so the copy comes first: the verify's
        // own refusal, which follows, fails the update.
        FailureCase{"LateDuplicateBeforeARefusedVerify",
                    [](UpdateFixture& f) {
                      // The two limits frame the 1500 ms delay used below: it is longer than the
                      // 1000 ms a block may take and shorter than the 3000 ms allowed for the
                      // verify. The copy thus falls into the verify's wait, and the real verify
                      // answer is still in time.
                      f.timing.writeReply = std::chrono::milliseconds(1000);
                      f.timing.verifyReply = std::chrono::milliseconds(3000);
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 2 && p[3] == 0 && p[4] == 0x10) return std::vector<Bytes>{bad(0), bad(0)};
                        if (p[1] == 5) return std::vector<Bytes>{bad(6)};
                        return std::nullopt;
                      };
                      f.loader->lateBy = [](const Bytes& p, size_t index) {
                        // The index tells the replies to one packet apart, and 1 is the second.
                        // The first answer to the last block comes at once, so the write ends well
                        // and the procedure goes on to the verify.
                        const bool copy = p[1] == 2 && p[3] == 0 && p[4] == 0x10 && index == 1;
                        // Both delays are 1500 ms, but they count from different packets. The
                        // verify goes out after the last block, so the copy arrives first and the
                        // verify's own refusal after it.
                        return copy || p[1] == 5 ? std::chrono::milliseconds(1500)
                                                 : std::chrono::milliseconds(0);
                      };
                    },
                    "Failed to verify firmware [2, 6, 0, 8", true, UpdateFailure::verify},
        FailureCase{"StatusInByteTwo",
                    [](UpdateFixture& f) {
                      // This setting moves the status to byte 2. The reply below has 0 in byte 1,
                      // which would pass as accepted if the setting were ignored, and 5 in byte 2;
                      // its last byte is the sum 2 + 0 + 5 = 7.
                      f.store.serve(kPid, 3, testImage(4100), ", \"hid_err_for_size\": true");
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 2) return std::vector<Bytes>{Bytes{2, 0, 5, 7}};
                        return std::nullopt;
                      };
                    },
                    "Failed to write flash, res == 5", true, UpdateFailure::write},
        FailureCase{"VerifyRefused",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] == 5) return std::vector<Bytes>{bad(6)};
                        return std::nullopt;
                      };
                    },
                    "Failed to verify firmware [2, 6, 0, 8", true, UpdateFailure::verify},
        FailureCase{"DeviceInfoChecksum",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        if (p[1] != 1) return std::nullopt;
                        // The payload starts at byte 3: 8 and 0x83 are the version 0x0883 = 2179,
                        // and 0 and 3 the model code 3. These are good values, so nothing but the
                        // checksum can be the reason for a refusal.
                        Bytes r = ScriptedBootloader::reply(0, {8, 0x83, 0, 3});
                        // Report id, status, count and four payload bytes fill positions 0 to 6,
                        // which leaves the checksum at 7. Adding one makes it wrong whatever it
                        // was, as the cast wraps 255 to 0.
                        r[7] = static_cast<uint8_t>(r[7] + 1);
                        return std::vector<Bytes>{r};
                      };
                    },
                    "Failed to get model code", false, UpdateFailure::connectionTimeOut},
        FailureCase{"DeviceInfoShort",
                    [](UpdateFixture& f) {
                      f.loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
                        // Two bytes end before the payload, so there is no model code to read. The
                        // short reply must be turned away by its length before anything looks at
                        // the later bytes.
                        if (p[1] == 1) return std::vector<Bytes>{Bytes{2, 0}};
                        return std::nullopt;
                      };
                    },
                    "Failed to get model code", false, UpdateFailure::connectionTimeOut},
        FailureCase{"WritesFail", [](UpdateFixture& f) { f.loader->failSends = true; },
                    "Firmware upgrade stopped: ", false, UpdateFailure::connection},
        FailureCase{"NoPassiveMode", [](UpdateFixture& f) { f.passive = false; },
                    "Failed to switch to passive mode", false, UpdateFailure::connection},
        FailureCase{"EntriesBounded", [](UpdateFixture& f) { f.loader->appMode = 1000; },
                    "The keyboard did not stay in its bootloader after 3 entries", false, UpdateFailure::bootloaderEntry}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(UpdateFixture, BootloaderEntriesRestartAndTheNextPassUpdates) {
  // appMode is the number of entry commands that the scripted keyboard takes before it stays in
  // its bootloader. Four commands at two per entry are two entries, one below the limit of three,
  // and the third pass does the update.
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
  // The counter is reached only once the first listener has been started, because the && stops
  // earlier calls before the increment. The first pass therefore runs normally, and the first
  // question after the entry throws, once. Both counters are held by reference and declared before
  // the procedure that uses them.
  e.productId = [this, &unreachable](const client::DeviceId&) -> uint16_t {
    if (loader->starts == 1 && unreachable++ == 0) throw client::HidError("Failed to get product id");
    return pid;
  };
  int modeAsks = 0;
  e.isActiveMode = [this, &modeAsks, &unreachable](const client::DeviceId&) -> Future<bool> {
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
  // Built anew, so the overrides above are gone, and with a fresh loader no entry comes before
  // this failure. That is the one difference that matters: the same error is passed over after an
  // entry and ends the update here.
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
  // Far more entry commands than three entries send, so the keyboard never stays in its bootloader
  // and the limit has to end the update. The six commands expected are two for each of the three
  // entries.
  loader->appMode = 1000;
  store.serve(kPid, 3, testImage(4100));  // an image to enter the bootloader for
  run();
  EXPECT_EQ(sentWith(0xFF), 2u * kMaxBootloaderEntries);
}

// A store document with a key twice in one object, two images for the keyboard's model, or a
// version that is no version word: "Invalid firmware config", before the image or anything
// else is fetched, and nothing reaches the bootloader after its device information.
class RefusedDocuments : public UpdateFixture, public ::testing::WithParamInterface<RefusedDocument> {};

// The refusal must come from the document's content alone, so everything it could point to is
// really available. The request list then proves that neither image was asked for, where a missing
// route might have failed the update for another reason.
TEST_P(RefusedDocuments, AreInvalidAndNothingIsFetched) {
  const QByteArray image = testImage(4100);
  store.serve(kPid, 3, image);
  store.server.route("/store/9476/fw/other.bin", {200, image});
  // Comes after serve(), whose own document it replaces.
  store.server.route("/store/9476/config.json", {200, QByteArray::fromStdString(GetParam().text),
                                                 {{"Content-Type", "application/json"}}});
  std::unique_ptr<Recorder> rec;
  auto proc = run(&rec);
  EXPECT_EQ(proc->failureCause().value_or(""), "Invalid firmware config");
  EXPECT_EQ(proc->failure.value(), UpdateFailure::noFirmware);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::allowUpdate);
  EXPECT_EQ(store.server.requests(), (std::vector<std::string>{"/store/9476/config.json"}))
      << "nothing but the document";
  // The two queries have to come first, because the product and model decide which document and
  // entry apply. Any third packet would mean that the procedure acted on a refused document.
  EXPECT_EQ(loader->sent.size(), 2u) << "the identify and device information queries only";
  EXPECT_TRUE(loader->flash.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Firmware, RefusedDocuments, ::testing::ValuesIn(refusedDocuments(kPid, 3, testImage(4100))),
                         [](const auto& info) { return std::string(info.param.name); });

// Ways to end up without a checked image: the store cannot be reached, refuses or has nothing
// for the keyboard, or the image does not arrive whole or fails a check.
struct NoImageCase {
  const char* name;
  std::function<void(UpdateFixture&)> arrange;
  const char* cause;  // the log line that tells why (a prefix)
  UpdateFailure failure;
  // googletest finds this function through the argument's type and uses it to print the parameter.
  // Without it, a failure message would show the raw bytes of the struct.
  friend void PrintTo(const NoImageCase& c, std::ostream* os) { *os << c.name; }
};

// The table is used by three tests that start from different histories of the keyboard: still in
// its firmware, sent to its bootloader for this update, and found there. A new row therefore has
// to hold for all three.
const NoImageCase kNoImageCases[] = {
    {"StoreUnreachable", [](UpdateFixture& f) { f.storeUnreachable(); }, "No firmware data found",
     UpdateFailure::noFirmware},
    {"StoreRefuses",
     [](UpdateFixture& f) {
       // 61443 is the shared product that the lookup falls back to when the keyboard's own has no
       // entry. Both are answered with 503, so a refusal is tested on either step.
       f.store.server.route("/store/9476/config.json", {503, "busy"});
       f.store.server.route("/store/61443/config.json", {503, "busy"});
     },
     "No firmware data found", UpdateFailure::noFirmware},
    {"ImageMissing",
     [](UpdateFixture& f) {
       // These tests serve nothing beforehand, unlike UpdateFailures, so a case that breaks the
       // image has to provide the document first.
       f.store.serve(kPid, 3, testImage(4100));
       f.store.server.route("/store/9476/fw/image.bin", {404, "gone"});
     },
     "Failed to download firmware 404", UpdateFailure::download},
    {"ImageCut", [](UpdateFixture& f) { f.image(cutReply(testImage(4100), 8192)); },
     "Failed to download firmware ", UpdateFailure::download},
    {"ImageHashMismatch",
     [](UpdateFixture& f) {
       f.store.serve(kPid, 3, testImage(4100));
       f.withHash(std::string(64, 'a'));
     },
     "Firmware hash mismatch", UpdateFailure::badFile},
    {"ImageTooShort", [](UpdateFixture& f) { f.store.serve(kPid, 3, testImage(4095)); },
     "Firmware size not correct", UpdateFailure::badFile},
};

class WithoutACheckedImage : public UpdateFixture,
                             public ::testing::WithParamInterface<NoImageCase> {};

TEST_P(WithoutACheckedImage, AKeyboardInItsFirmwareIsNeverSentToItsBootloader) {
  // One entry command would be enough to bring this keyboard into its bootloader. A single stray
  // command would thus show in the count of packets and in the value of appMode checked below.
  loader->appMode = 1;
  GetParam().arrange(*this);
  auto proc = run();
  EXPECT_EQ(sentWith(kBootloaderEntryCommand), 0u) << "no bootloader entry";
  EXPECT_EQ(sentWith(kEraseCommand), 0u) << "no erase";
  EXPECT_EQ(sentWith(loader->layout.writeCmd), 0u);
  EXPECT_EQ(loader->appMode, 1u) << "the keyboard still runs its firmware";
  EXPECT_EQ(proc->failure.value(), GetParam().failure);
  EXPECT_EQ(proc->failureCause().value_or("").rfind(GetParam().cause, 0), 0u)
      << proc->failureCause().value_or("");
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::allowUpdate);
  EXPECT_EQ(loader->stops, loader->starts);
  // Nothing to restart: the keyboard never left its firmware.
  EXPECT_EQ(proc->keyboardRestart.value(), KeyboardRestart::unavailable);
}

// Sent into its bootloader for this update, the keyboard still holds its firmware.
TEST_P(WithoutACheckedImage, AKeyboardSentToItsBootloaderIsOfferedItsRestart) {
  // Has to be set before run(), which copies it into the environment. It is what separates this
  // test from the next one, where the same failures lead to no offer.
  cameFromFirmware = true;
  GetParam().arrange(*this);
  auto proc = run();
  EXPECT_EQ(sentWith(kEraseCommand) + sentWith(loader->layout.writeCmd), 0u);
  EXPECT_EQ(proc->failure.value(), GetParam().failure);
  EXPECT_EQ(proc->keyboardRestart.value(), KeyboardRestart::offered);
  EXPECT_EQ(sentWith(loader->layout.runCmd), 0u) << "nothing runs before it is asked for";

  // The restart is asynchronous, so the event loop has to turn until its result is there. By then
  // the update has ended, and the restart adds a listener of its own, which the check of starts
  // and stops covers.
  auto restarted = proc->restartKeyboard();
  ASSERT_TRUE(testing::runUntil([&] { return restarted.isReady(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(restarted.get());
  EXPECT_EQ(sentWith(loader->layout.runCmd), 1u);
  EXPECT_EQ(loader->sent.back(), runCommand(BootloaderLayout{}));
  EXPECT_EQ(proc->keyboardRestart.value(), KeyboardRestart::sent);
  EXPECT_EQ(loader->stops, loader->starts) << "the listener of the restart is removed";
  // Once sent, the restart is not offered again.
  auto again = proc->restartKeyboard();
  // Checked without turning the event loop: a restart that is not on offer is answered at once
  // with false and sends nothing.
  ASSERT_TRUE(again.isReady());
  EXPECT_FALSE(again.get());
  EXPECT_EQ(sentWith(loader->layout.runCmd), 1u);
}

// Found in its bootloader, the keyboard may hold what an earlier attempt left: an erased or
// half-written flash. It is offered the update again, never a restart into that.
TEST_P(WithoutACheckedImage, AKeyboardFoundInItsBootloaderIsNeverOfferedARestart) {
  GetParam().arrange(*this);
  auto proc = run();
  EXPECT_EQ(proc->failure.value(), GetParam().failure);
  // The flag cameFromFirmware stays false here, and this alone withholds the offer. Calling
  // restartKeyboard() anyway shows that the refusal lies in the procedure and not just in what the
  // page displays.
  EXPECT_EQ(proc->keyboardRestart.value(), KeyboardRestart::unavailable);
  auto restarted = proc->restartKeyboard();
  ASSERT_TRUE(restarted.isReady());
  EXPECT_FALSE(restarted.get());
  EXPECT_EQ(sentWith(loader->layout.runCmd), 0u);
}

INSTANTIATE_TEST_SUITE_P(Firmware, WithoutACheckedImage, ::testing::ValuesIn(kNoImageCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(UpdateFixture, TheImageIsInHandBeforeTheBootloaderEntryAndServesEveryPass) {
  loader->appMode = 2;  // one entry of two commands
  const QByteArray image = testImage(4096);
  store.serve(kPid, 3, image);
  std::vector<size_t> downloadsAtEntry;
  // The script only watches: it notes how often the image was fetched at each entry command and
  // returns nullopt, so the bootloader answers as usual.
  loader->script = [&](const Bytes& p) -> std::optional<std::vector<Bytes>> {
    if (p[1] == kBootloaderEntryCommand) {
      downloadsAtEntry.push_back(store.server.requestCount("/store/9476/fw/image.bin"));
    }
    return std::nullopt;
  };
  auto proc = run();
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
  // Two entries in the list because one entry sends its command twice, and both saw the one
  // finished download. The total is still one after the update, so the pass that follows the entry
  // reuses the image in hand.
  EXPECT_EQ(downloadsAtEntry, (std::vector<size_t>{1, 1}));
  EXPECT_EQ(store.server.requestCount("/store/9476/fw/image.bin"), 1u) << "fetched once";
  EXPECT_EQ(loader->flash, image);
}

TEST_F(UpdateFixture, TheRunCommandOfARestartFollowsTheConfiguration) {
  cameFromFirmware = true;
  // The document names its own run code, and the image fails its check.
  store.serve(kPid, 3, testImage(4100), R"(, "cmd": {"EXECUTE_APP": 9})");
  // Same size as the served image but with other bytes, so it gets past the size check and fails
  // on the hash. The document itself is valid, which is how the procedure comes to know the run
  // code for the restart.
  store.server.route("/store/9476/fw/image.bin", {200, testImage(4100, 0x08C5, 9)});
  auto proc = run();
  ASSERT_EQ(proc->failure.value(), UpdateFailure::badFile);
  ASSERT_EQ(proc->keyboardRestart.value(), KeyboardRestart::offered);
  auto restarted = proc->restartKeyboard();
  ASSERT_TRUE(testing::runUntil([&] { return restarted.isReady(); }, std::chrono::seconds(5)));
  // The loader keeps its default layout, so counting its own run code would miss this packet. The
  // last packet is compared with one built for code 9 instead.
  BootloaderLayout nine;
  nine.runCmd = 9;
  EXPECT_EQ(loader->sent.back(), runCommand(nine));
}

TEST_F(UpdateFixture, ARestartThatCouldNotBeSentIsOfferedAgain) {
  cameFromFirmware = true;
  auto proc = run();  // the store has nothing
  ASSERT_EQ(proc->keyboardRestart.value(), KeyboardRestart::offered);
  // Turned on only after the update has ended, so the failure hits the restart alone.
  loader->failSends = true;
  auto first = proc->restartKeyboard();
  ASSERT_TRUE(testing::runUntil([&] { return first.isReady(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(first.get());
  EXPECT_EQ(proc->keyboardRestart.value(), KeyboardRestart::failed);
  loader->failSends = false;
  // The state failed still accepts a new try, in contrast to sent, after which a second call is
  // refused. The count of one run command below shows that the failed try left no packet behind.
  auto second = proc->restartKeyboard();
  ASSERT_TRUE(testing::runUntil([&] { return second.isReady(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(second.get());
  EXPECT_EQ(sentWith(loader->layout.runCmd), 1u);
  EXPECT_EQ(proc->keyboardRestart.value(), KeyboardRestart::sent);
}

TEST_F(UpdateFixture, NoRestartIsOfferedOnceTheFlashWasTouched) {
  cameFromFirmware = true;  // it held its firmware until the erase or write
  const QByteArray image = testImage(4100);
  // Each round breaks the first command that touches the flash. The second needs a document that
  // skips the erase, since otherwise the erase would already have withdrawn the offer and the
  // write would prove nothing.
  struct Case {
    const char* name;
    bool eraseFirst;
    uint8_t refused;  // the command refused with status 1
  };
  for (const Case c : {Case{"erase", true, kEraseCommand}, Case{"write", false, uint8_t{2}}}) {
    SCOPED_TRACE(c.name);
    store.serve(kPid, 3, image);
    if (!c.eraseFirst) {
      store.server.route(
          "/store/9476/config.json",
          {200, QByteArray::fromStdString(
                    R"({"pid": 9476, "addr_len": 4, "erase_flash": false, "data": [)"
                    R"({"model_code": 3, "file_path": "fw/image.bin", "sha256": ")" +
                    sha256(image) + "\"}]}")});
    }
    // A new loader for each round, because the counts below must not include packets from the
    // round before. The ports are opened from this member during run(), so they pick up the new
    // one.
    loader = std::make_shared<ScriptedBootloader>();
    loader->script = [refused = c.refused](const Bytes& p) -> std::optional<std::vector<Bytes>> {
      if (p[1] == refused) return std::vector<Bytes>{ScriptedBootloader::reply(1, {})};
      return std::nullopt;
    };
    auto proc = run();
    EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::allowUpdate);
    // Makes sure that the round really got as far as the command it is about. If the update had
    // failed earlier, the missing offer would have another reason.
    EXPECT_GT(sentWith(c.refused), 0u);
    EXPECT_EQ(sentWith(kEraseCommand) > 0, c.eraseFirst);
    EXPECT_EQ(proc->keyboardRestart.value(), KeyboardRestart::unavailable);
    auto restarted = proc->restartKeyboard();
    ASSERT_TRUE(restarted.isReady());
    EXPECT_FALSE(restarted.get());
    EXPECT_EQ(sentWith(loader->layout.runCmd), 0u);
  }
}

TEST_F(UpdateFixture, ALateReplyIsNotTakenForTheNextCommandsAnswer) {
  // The identify reply comes after its read gave up, with a status that would fail the erase.
  timing.identifyReply = std::chrono::milliseconds(300);
  // The order in time: the identify read gives up after 300 ms, the late reply arrives at 500 ms,
  // and the document, asked for after the identify and held back 600 ms, comes at 900 ms at the
  // earliest. The reply thus lands before the erase, where status 9 would count as a refusal.
  loader->script = [this](const Bytes& p) -> std::optional<std::vector<Bytes>> {
    if (p[1] != 0) return std::nullopt;
    Bytes late = ScriptedBootloader::reply(9, {});
    // The timer holds its own share of the loader, so the object is still there when it fires. The
    // sink is checked because the listener may have been removed by then.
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
    // The first reply is well formed but has no payload, the second is the real one. Both answer
    // the same query, so the read has to go on after the first instead of failing on it.
    return std::vector<Bytes>{ScriptedBootloader::reply(0, {}),
                              ScriptedBootloader::reply(0, {8, 0x83, 0, 3})};
  };
  store.serve(kPid, 3, testImage(4100));
  std::unique_ptr<Recorder> rec;
  auto proc = run(&rec);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful);
  EXPECT_TRUE(rec->wrote("Model code: 3"));
}

TEST_F(UpdateFixture, ADuplicatedIdentifyReplyIsNotTheDeviceInformation) {
  // Read as device information, the copy's bytes 5 and 6 ("OT") would name model 20308.
  loader->script = [](const Bytes& p) -> std::optional<std::vector<Bytes>> {
    if (p[1] != kIdentifyCommand) return std::nullopt;
    const Bytes r = ScriptedBootloader::reply(0, {'B', 'O', 'O', 'T', 0, 0, 0, 1, 0, 1, 2, 3, 4, 5});
    // The second copy is still waiting when the device information is asked for. Its checksum is
    // correct, so a checksum test cannot turn it away; its content has to be recognised as no
    // device information.
    return std::vector<Bytes>{r, r};
  };
  store.serve(kPid, 3, testImage(4100));
  std::unique_ptr<Recorder> rec;
  auto proc = run(&rec);
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::updateSuccessful)
      << rec->lines[rec->lines.size() - 2];
  EXPECT_TRUE(rec->wrote("Model code: 3"));
  EXPECT_FALSE(rec->wrote("Model code: 20308"));
}

TEST_F(UpdateFixture, ReportsOfOtherReportIdsAreNotReplies) {
  // Any id other than 2 would do. These reports must neither count as answers to blocks nor be
  // read as a status.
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
  // The condition is never true, so this simply lets the event loop run for 60 ms. It gives the
  // procedure time to look for a keyboard and shows that finding none does not end it.
  testing::runUntil([] { return false; }, std::chrono::milliseconds(60));
  EXPECT_TRUE(proc->isRunning()) << "waits for a keyboard";
  proc->pageClosed();
  EXPECT_TRUE(testing::runUntil([&] { return !proc->isRunning(); }, std::chrono::seconds(2)));
  EXPECT_EQ(loader->starts, 0u);
}

TEST_F(UpdateFixture, AClosedPageSendsNothingAfterTheDownload) {
  store.serve(kPid, 3, testImage(4100));
  std::unique_ptr<Recorder> rec;
  // Kept outside the hook because a subscription ends with its object. Declared inside, it would
  // be gone before the update starts and the page would never close.
  std::optional<model::Subscription<std::vector<std::string>>> closer;
  auto proc = run(&rec, [&](FirmwareUpgradeProcedure& p) {
    closer.emplace(p.logLines.listen([&p](const auto& v) {
      // The page is closed from inside the log listener, in the very step that announces the
      // download. No event loop turn lies between, which makes the moment of closing the same in
      // every run.
      if (v && !v->empty() && v->back() == "Downloading firmware...") p.pageClosed();
    }, false));
  });
  EXPECT_EQ(sentWith(4) + sentWith(2), 0u);
  EXPECT_EQ(loader->stops, loader->starts);
  EXPECT_EQ(rec->lines.back(), "Firmware upgrade failed");
}

// Once the erase went out the flash is no longer the keyboard's firmware: a page closed then
// (between the erase and the write, or half way through the write) leaves the write to run
// to its end, the verify and the run command included.
TEST_F(UpdateFixture, AWriteOnceBegunRunsToItsEndWhenThePageCloses) {
  // 8200 bytes are 256 blocks of 32 and one of 8, so 257 writes. The size leaves well over half of
  // the image to be written after the block that ends at 3232.
  const QByteArray image = testImage(8200);
  for (const char* closeAt : {"Erase flash result: ", "Write flash progress: 3232/8200"}) {
    SCOPED_TRACE(closeAt);
    loader = std::make_shared<ScriptedBootloader>();
    store.serve(kPid, 3, image);
    std::optional<model::Subscription<std::vector<std::string>>> closer;
    std::unique_ptr<Recorder> rec;
    auto proc = run(&rec, [&](FirmwareUpgradeProcedure& p) {
      closer.emplace(p.logLines.listen([&p, closeAt](const auto& v) {
        // Matched by prefix, as the text after "Erase flash result: " depends on the reply. Both
        // moments lie after the erase went out, which is the point from which closing no longer
        // stops the update.
        if (v && !v->empty() && v->back().rfind(closeAt, 0) == 0) p.pageClosed();
      }, false));
    });
    EXPECT_FALSE(proc->isPageShown());
    EXPECT_EQ(loader->flash, image) << "the whole image was written";
    EXPECT_EQ(loader->writes, 257u);
    EXPECT_EQ(sentWith(loader->layout.verifyCmd), 1u);
    EXPECT_EQ(loader->sent.back(), runCommand(BootloaderLayout{})) << "and the new firmware runs";
    EXPECT_TRUE(rec->wrote("Firmware upgrade completed"));
    EXPECT_EQ(loader->stops, loader->starts) << "the listener went once the write was over";
    EXPECT_EQ(proc->keyboardRestart.value(), KeyboardRestart::unavailable);
  }
}

TEST_F(UpdateFixture, ClosingThePageStopsTheDownloadAndRemovesTheListenerAtOnce) {
  image(stallReply(100, 4100));  // the download would wait 15 s for more
  std::optional<model::Subscription<std::vector<std::string>>> closer;
  auto proc = FirmwareUpgradeProcedure::create(env());
  Recorder rec(*proc);
  // Starts as true so that the test also fails if the timer below never fires.
  bool listenerLeft = true;
  closer.emplace(proc->logLines.listen([&](const auto& v) {
    if (!v || v->empty() || v->back() != "Downloading firmware...") return;
    // The delay moves the closing out of the log callback and into the middle of the transfer,
    // when 100 of 4100 bytes have come and the download is waiting for more.
    QTimer::singleShot(100, QCoreApplication::instance(), [&, p = proc.get()] {
      p->pageClosed();
      // Read directly after pageClosed(), with no event loop turn between. It therefore shows that
      // the listener is removed within the call itself, not at some later point of the shutdown.
      listenerLeft = loader->stops != loader->starts;
    });
  }, false));
  proc->start();
  // Three seconds are far below the time that the stalled download would wait on its own, so a
  // pass here means that the closing ended it.
  EXPECT_TRUE(testing::runUntil([&] { return !proc->isRunning(); }, std::chrono::seconds(3)))
      << "the download stopped with the page";
  EXPECT_FALSE(listenerLeft) << "the keyboard's report listener went with the page";
  EXPECT_EQ(sentWith(4) + sentWith(2), 0u);
  EXPECT_EQ(rec.lines.back(), "Firmware upgrade failed");
}

TEST_F(UpdateFixture, StartStateTexts) {
  EXPECT_EQ(toString(FirmwareUpdateState::allowUpdate), "FirmwareUpdateState.allowUpdate");
  EXPECT_EQ(toString(FirmwareUpdateState::updating), "FirmwareUpdateState.updating");
  EXPECT_EQ(toString(FirmwareUpdateState::updateSuccessful), "FirmwareUpdateState.updateSuccessful");
  auto proc = FirmwareUpgradeProcedure::create(env());
  // A new procedure has to show the same state as one that failed, so that the page can offer the
  // update again in the same way.
  EXPECT_EQ(proc->updateState.value(), FirmwareUpdateState::allowUpdate);
  EXPECT_EQ(proc->canCancel.value(), true);
  EXPECT_FALSE(proc->progress.hasValue());
  EXPECT_TRUE(proc->logLines.value()->empty());
}

}  // namespace
}  // namespace quillon::firmware::test

namespace quillon::firmware::test {
namespace {

// A transfer that ends with an error fails, whatever status came first; the text says what
// went wrong.
TEST(StoreRequests, TransfersThatDidNotArriveWholeFail) {
  using namespace std::chrono_literals;
  testing::LoopbackHttpServer server;
  const struct {
    const char* name;
    testing::HttpReply reply;
    const char* says;
    // Rows that leave these out get five seconds for both. The two timeout rows shorten one limit
    // and keep the other long, so the text they expect can come from one cause only.
    std::chrono::milliseconds timeout{5000}, inactivity{5000};
  } cases[] = {
      {"shorter than its length", testing::cutReply(QByteArray(4099, 'x'), 4100), "the transfer failed"},
      {"a drip past the whole-request limit", testing::dripReply(4000, 10, 20ms),
       "no complete answer within 400 ms", 400ms, 5000ms},
      {"a stall", testing::stallReply(10, 4000), "no data for 200 ms", 5000ms, 200ms},
      {"a redirect off loopback", testing::redirectReply("http://store.example/x"),
       "redirected to http://store.example/x, which is refused"},
  };
  QtHttpClient http;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.route("/x", c.reply);
    HttpGetOptions options;
    options.allowLoopbackHttp = true;
    options.timeout = c.timeout;
    options.inactivityTimeout = c.inactivity;
    try {
      const auto got = testing::await(http.get(server.url("/x"), options));
      // Reached only if the request returned normally, which none of these answers may do. Without
      // this line, a request that wrongly succeeded would pass the test unnoticed.
      ADD_FAILURE() << "accepted " << got.body.size() << " bytes, status " << got.status;
    } catch (const HttpError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // A chunk header that does not parse ends the body without an error, and a chunked body
  // closed after a whole chunk without its last one fails only at times: such an answer
  // is never taken as checked by its length.
  HttpGetOptions plain;
  plain.allowLoopbackHttp = true;
  server.route("/chunked", testing::chunkedReply("400\r\n" + QByteArray(1024, 'c') + "\r\nzz\r\n" +
                                                 QByteArray(1024, 'c')));
  // The request may succeed here, so the flag is the caller's only sign that the body could be cut
  // short. The update procedure refuses an image on it.
  EXPECT_FALSE(testing::await(http.get(server.url("/chunked"), plain)).lengthChecked);
  server.route("/unended", testing::chunkedReply("400\r\n" + QByteArray(1024, 'c') + "\r\n"));
  // Repeated because the outcome differs from try to try. Either an error or an answer marked as
  // unchecked is right, and ten tries make it likely that both paths are seen.
  for (int i = 0; i < 10; ++i) {
    try {
      const auto got = testing::await(http.get(server.url("/unended"), plain));
      EXPECT_FALSE(got.lengthChecked) << "taken as whole: " << got.body.size() << " bytes";
    } catch (const HttpError& e) {
      EXPECT_NE(std::string(e.what()).find("the transfer failed"), std::string::npos) << e.what();
    }
  }
  server.route("/whole", {200, "whole"});
  EXPECT_TRUE(testing::await(http.get(server.url("/whole"), plain)).lengthChecked);
  // A redirect within loopback is followed; a whole answer passes.
  server.route("/moved", testing::redirectReply(server.url("/ok").toString()));
  server.route("/ok", {200, "fine"});
  HttpGetOptions options;
  options.allowLoopbackHttp = true;
  EXPECT_EQ(testing::await(http.get(server.url("/moved"), options)).body, "fine");
  // Without the tests' option, plain http is never fetched, loopback included.
  try {
    testing::await(http.get(server.url("/ok"), HttpGetOptions{}));
    ADD_FAILURE() << "plain http fetched";
  } catch (const HttpError& e) {
    EXPECT_NE(std::string(e.what()).find("https"), std::string::npos) << e.what();
  }
  // The one request is the followed redirect. The refused plain http call just before asked for
  // the same path, so a count of two would mean that it reached the server despite the error.
  EXPECT_EQ(server.requestCount("/ok"), 1u);
  // A cancelled request fails at once.
  server.route("/hang", {200, "", {}, 0ms, true});
  options.cancel = std::make_shared<HttpCancel>();
  auto pending = http.get(server.url("/hang"), options);
  // The timer copies the shared cancel object, so cancelling does not depend on the options still
  // being there. After 50 ms the request is already waiting for an answer that never comes.
  QTimer::singleShot(50, QCoreApplication::instance(), [c = options.cancel] { c->cancel(); });
  EXPECT_THROW(testing::await(pending, 2s), HttpError);
}

// The rule is checked on its own, without a server. Plain http is accepted only from loopback to
// loopback and only with the option; a request that began with https keeps to https even then, and
// no option opens the way to a file address.
TEST(StoreRequests, RedirectsNeverLeaveHttps) {
  const struct {
    const char* from;
    const char* to;
    bool allowLoopbackHttp;
    bool allowed;
  } cases[] = {
      {"https://store.example/a", "https://cdn.example/a", false, true},
      {"https://store.example/a", "http://cdn.example/a", false, false},
      {"https://store.example/a", "http://127.0.0.1:8080/a", false, false},
      {"https://store.example/a", "http://127.0.0.1:8080/a", true, false},
      {"http://127.0.0.1:1/a", "http://127.0.0.1:2/a", true, true},
      {"http://127.0.0.1:1/a", "http://127.0.0.1:2/a", false, false},
      {"http://127.0.0.1:1/a", "http://cdn.example/a", true, false},
      {"https://store.example/a", "file:///etc/passwd", true, false},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(isAllowedRedirect(QUrl(c.from), QUrl(c.to), why, c.allowLoopbackHttp), c.allowed)
        << c.from << " -> " << c.to << ": " << why;
  }
}

TEST(StoreRequests, AStalledServerOrAnOversizedBodyFailsTheRequest) {
  testing::LoopbackHttpServer server;
  server.route("/hang", {200, "", {}, std::chrono::milliseconds(0), true});
  server.route("/big", {200, QByteArray(2000, 'x')});
  server.route("/ok", {200, "fine", {{"Content-Type", "text/plain"}}});
  QtHttpClient http;
  // The same silent route is asked twice, with one limit shortened each time. Either limit has to
  // end the request by itself.
  HttpGetOptions whole;
  whole.allowLoopbackHttp = true;
  whole.timeout = std::chrono::milliseconds(200);
  EXPECT_THROW(testing::await(http.get(server.url("/hang"), whole)), HttpError);
  HttpGetOptions idle;
  idle.allowLoopbackHttp = true;
  idle.inactivityTimeout = std::chrono::milliseconds(200);
  EXPECT_THROW(testing::await(http.get(server.url("/hang"), idle)), HttpError);
  HttpGetOptions small;
  small.allowLoopbackHttp = true;
  // Half the size of the body at /big, so the request must fail instead of handing over a
  // shortened body. The same options then fetch small answers, which shows that the limit does not
  // disturb those.
  small.maxBytes = 1000;
  EXPECT_THROW(testing::await(http.get(server.url("/big"), small)), HttpError);
  const HttpResponse ok = testing::await(http.get(server.url("/ok"), small));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "fine");
  // An error status is an answer and not an exception: the caller gets the number and decides. The
  // store lookup needs this to tell a missing document from a failed connection.
  EXPECT_EQ(testing::await(http.get(server.url("/missing"), small)).status, 404);
  // Qt reports some refusals as errors of other groups: each is still its status.
  for (const int status : {400, 403, 418, 429, 500, 502, 503}) {
    server.route("/refused", {status, "no"});
    try {
      EXPECT_EQ(testing::await(http.get(server.url("/refused"), small)).status, status);
    } catch (const HttpError& e) {
      ADD_FAILURE() << status << ": " << e.what();
    }
  }
}

TEST(StoreRequests, ConfigurationsFallBackToTheSharedProduct) {
  LoopbackStore s;
  const auto store = s.store();
  // Models 1 and 2 are listed under the keyboard's own product and model 3 under the shared one
  // alone. Asking for 2, 3 and 4 thus covers a direct find, a find by fallback and no find at all.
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
  // The address length is a string where a number belongs. A document that exists but cannot be
  // read ends the search, although the shared product does list model 3, so a broken entry is not
  // covered up by the fallback.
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
