// The bridge client against the simulated build of the library (build/lib-sim), found by the
// client's own search through QUILLON_CORE_LIBRARY_DIR, with the simulated keyboards of
// QUILLON_SIM_KEYBOARDS ("tkl,60": keyboard 0 is a TKL, keyboard 1 a 60%).
//
// The program's environment binds CoreLib::instance() once, subscribes to connections (the
// keyboards present at that moment are reported at once) and keeps what it saw. Every
// function id that reaches the library's two dispatchers is recorded on the way, so that the
// end of a program that asks for it (requireEveryAppFunctionCalled) can tell which of the
// application's functions no test called.
//
// When an Xvfb program is installed the environment starts a private X server first (one
// screen of 3840 by 1080) and points DISPLAY at it, so that input recording and the screens
// rectangle have a display; without one those checks are skipped (in CI a missing Xvfb fails).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/core_lib.h"
#include "core_lib_generated.h"
#include "support/event_loop.h"
#include "testing/host_input/xvfb_server.h"

namespace quillon::testing {

using client::DeviceId;
using Bytes = std::vector<uint8_t>;

// The simulated keyboards by their number in QUILLON_SIM_KEYBOARDS.
inline constexpr size_t kTklKeyboard = 0;
inline constexpr size_t kSixtyKeyboard = 1;
inline constexpr uint16_t kTklPid = 0x2504;
inline constexpr uint16_t kSixtyPid = 0x2404;
// The model codes they report: a TKL ANSI and a 60% ANSI board.
inline constexpr uint16_t kTklModelCode = 29;
inline constexpr uint16_t kSixtyModelCode = 24;

// True on the thread that runs the Qt event loop (the application's UI thread).
bool onLoopThread();

// One request as the simulated keyboard decoded it.
struct SimRequest {
  uint8_t cmd = 0;
  uint8_t index = 0;
  uint8_t status = 0;
  Bytes payload;
};

struct ConnectionEvent {
  DeviceId id;
  bool connected = false;
  bool on_loop = false;
};

class SimLibrary {
 public:
  static SimLibrary& get();

  // Function ids that reached bridge_dispatch_sync or bridge_dispatch_primary.
  std::set<int32_t> dispatchedIds() const;
  void recordDispatch(int32_t id);

  // What the connection callback was told, in order.
  std::vector<ConnectionEvent> connections() const;
  void recordConnection(ConnectionEvent event);
  // The id of the latest keyboard reported connected whose product id is `pid` and that has
  // not been reported removed since.
  std::optional<DeviceId> connected(uint16_t pid) const;
  // Waits (running the event loop) until `done` holds for the connection events.
  bool waitForConnections(const std::function<bool(const std::vector<ConnectionEvent>&)>& done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The simulated build's test hooks.
  bool sendBroadcast(size_t keyboard, const Bytes& payload);
  bool putRecord(size_t keyboard, uint8_t cmd, uint8_t index, const Bytes& bytes);
  bool eraseRecord(size_t keyboard, uint8_t cmd, uint8_t index);
  // A text record (names, strings) of `text` in UTF-16LE with its terminator.
  bool putTextRecord(size_t keyboard, uint8_t cmd, uint8_t index, const std::string& text);
  // The same in a record of `room` bytes (zeros after the terminator), as a keyboard's name slot
  // keeps it: a later, longer text fits in the room.
  bool putTextRecord(size_t keyboard, uint8_t cmd, uint8_t index, const std::string& text, size_t room);
  // The user switches the keyboard to `profile` with its own profile key: the keyboard is on
  // that profile from now on (a key it was measuring is let go) and broadcasts it.
  bool switchProfileOnKeyboard(size_t keyboard, uint8_t profile);
  bool setReplyDelay(size_t keyboard, uint32_t milliseconds);
  // Each report takes `per_report` each way from now on (zero: none).
  bool setLatency(size_t keyboard, std::chrono::microseconds per_report);
  // Reports written to and read from the keyboard so far (written + read).
  size_t reportCount(size_t keyboard);
  // The keyboard's request log from request number `from` on (of the latest requests, which
  // the keyboard holds), and the number of requests it decoded so far: the number of the next.
  std::vector<SimRequest> requests(size_t keyboard, size_t from = 0);
  size_t requestCount(size_t keyboard);
  // The keyboard's stored record (cmd, index), or none. The records that belong to a profile
  // (key, LED, analog and advanced-key records, LED effect, gamepad) are those of the active
  // profile, for putRecord and eraseRecord too; the ...ProfileRecord pair reaches any profile.
  std::optional<Bytes> record(size_t keyboard, uint8_t cmd, uint8_t index);
  bool putProfileRecord(size_t keyboard, uint8_t profile, uint8_t cmd, uint8_t index,
                        const Bytes& bytes);
  std::optional<Bytes> profileRecord(size_t keyboard, uint8_t profile, uint8_t cmd, uint8_t index);
  // The model code of the keyboard's device information (the keyboards report a 60% ANSI
  // and a TKL ANSI code by default).
  bool setModelCode(size_t keyboard, uint16_t code);
  // The keyboard's key records at `keys` tell of no key from now on (valid 0, no place, no
  // assignment), in every profile; the keys an earlier call named and these do not get their
  // factory records back (none: every key is a key again). False for a key past the last record.
  bool setInvalidKeys(size_t keyboard, const Bytes& keys);
  // Key `key` of the keyboard is pressed `micrometres` deep from now on.
  bool setHallTravel(size_t keyboard, size_t key, uint16_t micrometres);
  // A calibration request is answered with `newMax` after `polls` reads (none: never).
  bool setCalibrationReply(size_t keyboard, std::optional<uint16_t> newMax, size_t polls = 0);
  // A calibration request is answered as a keyboard does whose user presses the key: its
  // travel goes down and up over a few reads, then its maximum is measured (the default).
  bool resetCalibration(size_t keyboard);
  // A key-status broadcast with these keys pressed and released.
  bool sendKeyStatus(size_t keyboard, const Bytes& pressed, const Bytes& released = {});
  // The next `count` replies (all when 0) to `cmd` (every command when negative) and
  // `index` (every index when negative) are refused with `refuse_status` (0..255), or not
  // answered at all when it is negative.
  bool setFaults(size_t keyboard, int cmd, int index, size_t count, int refuse_status);
  // The same for the writes alone (requests with a payload: the reads of the same records are
  // answered), once the first `pass` matching writes were answered as usual.
  bool setWriteFaults(size_t keyboard, int cmd, int index, size_t pass, size_t count, int refuse_status);
  // The next `count` replies (all when 0) to `cmd` and `index` (every one when negative)
  // carry at most `length` payload bytes; the keyboard carries the request out as sent (a write
  // stores the whole record, and its echo comes back cut).
  bool cutReplies(size_t keyboard, int cmd, int index, size_t count, size_t length);
  // The next `count` replies (all when 0) to `cmd` and `index` (every one when negative) come
  // `late` after the request; the other replies at once.
  bool delayReplies(size_t keyboard, int cmd, int index, size_t count, std::chrono::milliseconds late);
  // The same for the writes alone (requests with a payload), once the first `pass` matching
  // writes were answered at once; each write is carried out when it arrives.
  bool delayWriteReplies(size_t keyboard, int cmd, int index, size_t pass, size_t count,
                         std::chrono::milliseconds late);
  // The next `count` replies (all when 0) to `cmd` and `index` (every one when negative) carry
  // `extra` bytes (0xA5) after the keyboard's answer; the request is carried out as sent.
  bool lengthenReplies(size_t keyboard, int cmd, int index, size_t count, size_t extra);
  // The next `count` replies (all when 0) to `cmd` and `index` (every one when negative) go out
  // labelled with command `labelCmd` and index `labelIndex` (the request's own when negative);
  // the request is carried out as sent. With `ownAfter` the reply under its own label follows.
  bool relabelReplies(size_t keyboard, int cmd, int index, size_t count, int labelCmd,
                      int labelIndex, bool ownAfter);
  bool clearFaults(size_t keyboard);
  // The next `count` calls of the library's function `id` (an asynchronous one whose first
  // argument is a keyboard) name a keyboard the library cannot read, and fail as the library
  // fails such a call: the caller's future raises. A count of 0 ends it.
  void failCalls(int32_t id, size_t count);
  // Whether this call of function `id` is one of them (the recording dispatcher asks).
  bool takeFailure(int32_t id);
  // The keyboard holds `bytes` as its addressable area (cmd, index): 0x1A script slots.
  bool putArea(size_t keyboard, uint8_t cmd, uint8_t index, const Bytes& bytes);
  // Save-all requests carried out.
  size_t saves(size_t keyboard);

  // The bootloader: the image it holds, its fault knobs (see BootloaderFaults) and the
  // report-2 packets it received.
  struct BootloaderFaults {
    int late_cmd = -1;  // 256: every command
    uint32_t late_ms = 0;
    int bad_checksum_cmd = -1;
    int64_t refuse_block = -1;
    int refuse_status = 1;
    int stray_report_id = -1;
    size_t app_mode = 0;
    int refuse_erase = -1;  // the status every erase is refused with
  };
  std::optional<Bytes> bootloaderImage(size_t keyboard);
  bool setBootloaderFaults(size_t keyboard, const BootloaderFaults& faults);
  size_t bootloaderPackets(size_t keyboard);
  // Each reply to `cmd` (negative: none) goes out again `after` after the first (the other
  // faults stay; setBootloaderFaults ends it).
  bool duplicateBootloaderReplies(size_t keyboard, int cmd, std::chrono::milliseconds after);
  // The reply to the write of the block at `offset` and every reply after it wait until
  // releaseBootloaderReplies, which sends them in order.
  bool holdBootloaderReplies(size_t keyboard, uint32_t offset);
  bool releaseBootloaderReplies(size_t keyboard);
  size_t heldBootloaderReplies(size_t keyboard);
  // The keyboard is unplugged and plugged back in (it comes back under a new id).
  bool replug(size_t keyboard);

  // The end of the program checks that every function the application calls was called.
  void requireEveryAppFunctionCalled() { require_every_function_ = true; }
  bool everyAppFunctionRequired() const { return require_every_function_; }

  // The private X server and a client of it, or null without Xvfb.
  XvfbServer* xvfb() const { return xvfb_.get(); }
  XClient* xclient() const { return xclient_.get(); }

  // Set up by the environment. A program whose QApplication needs the display (the xcb
  // platform) starts it in its main first; the environment's call then finds it running.
  void startDisplay();
  void bind();
  void* hook(const char* name);
  void setLibrary(client::SymbolSource* library) { library_ = library; }

 private:
  mutable std::mutex mutex_;
  std::set<int32_t> dispatched_;
  std::map<int32_t, size_t> failing_;
  std::vector<ConnectionEvent> connections_;
  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<XClient> xclient_;
  // The opened library under the recording wrapper; owned by the binding, which lives for
  // the rest of the process.
  client::SymbolSource* library_ = nullptr;
  bool require_every_function_ = false;
};

// The device ids of the two keyboards as the fixture found them; fails the test when absent.
DeviceId tklId();
DeviceId sixtyId();
// The device id of a simulated keyboard by its number (kTklKeyboard or kSixtyKeyboard).
DeviceId idOf(size_t keyboard);
// The user presses the keyboard's own profile key to `profile` (SimLibrary's
// switchProfileOnKeyboard), and the library's status record names the profile broadcast: false
// when it does not in time.
bool pressProfileKey(size_t keyboard, uint8_t profile);

// The value of `f` once complete; the test fails (and a default value is answered) when it
// does not complete in time or completes with an error.
template <class T>
T awaitValue(const client::Future<T>& f, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  try {
    return await(f, timeout);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "asynchronous call failed: " << e.what();
  }
  if constexpr (!std::is_void_v<T>) return T{};
}

// The write requests (those with a payload) a keyboard decoded from request `from` on, as
// (command, index).
using WriteList = std::vector<std::pair<int, int>>;
inline WriteList writesSince(size_t keyboard, size_t from) {
  WriteList out;
  for (const auto& r : SimLibrary::get().requests(keyboard, from)) {
    if (!r.payload.empty()) out.emplace_back(r.cmd, r.index);
  }
  return out;
}

// The keyboards present now, in order of connection (what the device list holds).
inline std::vector<client::VeyraDevice> presentDevices() {
  std::vector<client::DeviceId> present;
  for (const auto& e : SimLibrary::get().connections()) {
    std::erase(present, e.id);
    if (e.connected) present.push_back(e.id);
  }
  return {present.begin(), present.end()};
}

// The live status of the simulated TKL's light bar (16 LEDs after the keys, four bytes each):
// the index of its first LED and the bytes it held, put back when this goes. Fails the test
// when the keyboard has no such status.
class BarStatus {
 public:
  BarStatus() {
    auto& sim = SimLibrary::get();
    while (start < 255 && sim.record(kTklKeyboard, 0x27, start).value_or(Bytes{}).size() != 16 * 4) ++start;
    kept = sim.record(kTklKeyboard, 0x27, start).value_or(Bytes{});
    EXPECT_FALSE(kept.empty()) << "the simulated bar's 16 LEDs";
  }
  ~BarStatus() {
    if (!kept.empty()) SimLibrary::get().putRecord(kTklKeyboard, 0x27, start, kept);
  }
  BarStatus(const BarStatus&) = delete;
  BarStatus& operator=(const BarStatus&) = delete;
  bool put(const Bytes& bytes) const { return SimLibrary::get().putRecord(kTklKeyboard, 0x27, start, bytes); }

  uint8_t start = 0;
  Bytes kept;
};

// A gap in a keyboard's key records for as long as this lives: the records at `keys` are
// invalid (see SimLibrary::setInvalidKeys); every key is a key again when it goes. Fails the
// test when the keyboard cannot make them invalid.
class InvalidKeys {
 public:
  InvalidKeys(size_t keyboard, const Bytes& keys) : keyboard_(keyboard) {
    EXPECT_TRUE(SimLibrary::get().setInvalidKeys(keyboard, keys)) << "invalid key records";
  }
  ~InvalidKeys() { SimLibrary::get().setInvalidKeys(keyboard_, {}); }
  InvalidKeys(const InvalidKeys&) = delete;
  InvalidKeys& operator=(const InvalidKeys&) = delete;

 private:
  size_t keyboard_;
};

// Runs the event loop for `period`.
inline void processFor(std::chrono::milliseconds period) {
  runUntil([] { return false; }, period);
}

// Skips the test without a private X server.
#define QUILLON_REQUIRE_DISPLAY()                                                   \
  do {                                                                              \
    if (::quillon::testing::SimLibrary::get().xvfb() == nullptr) {                  \
      GTEST_SKIP() << "no private X server (Xvfb is not installed)";                \
    }                                                                               \
  } while (false)

}  // namespace quillon::testing
