/*
 * Loads the simulated build of the library once for the whole test program and gives tests control
 * over its keyboards. A global googletest environment starts a virtual X display, then bind()
 * opens the library through RecordingSource, which swaps the two dispatchers for recording ones,
 * and subscribes to connection changes. Those events form a history from which tklId() and
 * sixtyId() work out the current ids, so bind() has to finish before a test asks for one. Small
 * wrappers find simulation entry points by name through hook(). Dispatched ids, planned failures
 * and events are shared between threads under one mutex.
 */
#include "sim_support/sim_fixture.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "bridge/diagnostics.h"
#include "support/event_loop.h"
#include "quillon/bridge_host.h"

namespace quillon::testing {
namespace {

using namespace client;

// The real dispatchers, behind the recording ones below.
QuillonDispatchSyncFunction g_dispatch_sync = nullptr;
// Filled by RecordingSource::find, which stores the real address before it gives the loader the
// wrapper's; so a wrapper reached through the loader has a function to call.
QuillonDispatchPrimaryFunction g_dispatch_primary = nullptr;

QuillonSyncResult recordingDispatchSync(int32_t id, uint8_t* data, int32_t capacity,
                                        int32_t length) {
  SimLibrary::get().recordDispatch(id);
  return g_dispatch_sync(id, data, capacity, length);
}

// Notes the call and, if failCalls() planned a failure for this id, spoils the device id in the
// argument buffer before the real dispatcher reads it. The call still goes through, so the outcome
// comes from the library's own handling.
void recordingDispatchPrimary(int32_t id, QuillonPort port, uint8_t* data, int32_t capacity,
                              int32_t length) {
  SimLibrary::get().recordDispatch(id);
  // takeFailure() comes first in the condition, so a planned failure is used up even when the
  // buffer is too short to spoil. More than four bytes are needed: a length of four bytes and at
  // least one digit.
  if (SimLibrary::get().takeFailure(id) && data != nullptr && length > 4) {
    // The keyboard's id, the first argument (its length, then its digits), in letters.
    const int32_t digits = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
    // The length prefix stays as it is, so the arguments after the id keep their places. The clamp
    // keeps the fill inside the buffer if the prefix is negative or too large: with length 20 and
    // a prefix of 39, 16 bytes are overwritten.
    std::fill(data + 4, data + 4 + std::clamp(digits, 0, length - 4), uint8_t{'x'});
  }
  g_dispatch_primary(id, port, data, capacity, length);
}

// The opened library, with the two dispatchers replaced by the recording ones.
class RecordingSource : public SymbolSource {
 public:
  explicit RecordingSource(std::unique_ptr<SymbolSource> inner) : inner_(std::move(inner)) {}

  // Looks the symbol up in the wrapped source and, for the two dispatchers, keeps the real address
  // and answers the recording function instead. A missing symbol stays null with the inner
  // source's error, so the loader sees it as it would without the wrapper.
  void* find(const std::string& name, std::string& error) override {
    void* address = inner_->find(name, error);
    if (address == nullptr) return nullptr;
    if (name == "bridge_dispatch_sync") {
      g_dispatch_sync = reinterpret_cast<QuillonDispatchSyncFunction>(address);
      return reinterpret_cast<void*>(&recordingDispatchSync);
    }
    if (name == "bridge_dispatch_primary") {
      g_dispatch_primary = reinterpret_cast<QuillonDispatchPrimaryFunction>(address);
      return reinterpret_cast<void*>(&recordingDispatchPrimary);
    }
    return address;
  }

 private:
  std::unique_ptr<SymbolSource> inner_;
};

bool runningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false" &&
         std::string_view(ci) != "0";
}

class SimEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The order matters: startDisplay() sets DISPLAY for the process, and the library that bind()
    // loads has to find the virtual display there, not the one of the user's session.
    SimLibrary::get().startDisplay();
    SimLibrary::get().bind();
  }

  // Every function that the application calls was called by some test (only in a run of the
  // whole program: a filtered run leaves functions out on purpose).
  void TearDown() override {
    if (!SimLibrary::get().everyAppFunctionRequired()) return;
    if (::testing::GTEST_FLAG(filter) != "*") return;
    const auto called = SimLibrary::get().dispatchedIds();
    std::ostringstream missing;
    size_t count = 0;
    for (const AppFunction& f : kAppFunctions) {
      if (!called.contains(f.id)) {
        missing << "\n  " << f.id << " " << f.name << " (" << f.api_method << ")";
        ++count;
      }
    }
    EXPECT_EQ(count, 0u) << "functions of the application that no test called:" << missing.str();
  }
};
// Registered during static initialisation, so linking this file is enough to have the library
// bound before the first test. googletest owns and deletes the environment, and the variable
// exists just to run the call.
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

}  // namespace

bool onLoopThread() {
  return QCoreApplication::instance() != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

SimLibrary& SimLibrary::get() {
  static SimLibrary* library = new SimLibrary;  // the library's threads may reach it to the end
  return *library;
}

std::set<int32_t> SimLibrary::dispatchedIds() const {
  std::lock_guard lock(mutex_);
  return dispatched_;
}

void SimLibrary::recordDispatch(int32_t id) {
  std::lock_guard lock(mutex_);
  dispatched_.insert(id);
}

// Replaces the number planned earlier and does not add to it. A zero has to erase the entry:
// takeFailure() decrements before it compares, and an unsigned 0 would wrap round to a huge count.
void SimLibrary::failCalls(int32_t id, size_t count) {
  std::lock_guard lock(mutex_);
  if (count == 0) {
    failing_.erase(id);
  } else {
    failing_[id] = count;
  }
}

// Testing and counting down happen under one lock, so concurrent calls can't use the same planned
// failure twice. With a count of 2 the first two calls answer true, the second erases the entry
// and the third answers false.
bool SimLibrary::takeFailure(int32_t id) {
  std::lock_guard lock(mutex_);
  const auto it = failing_.find(id);
  if (it == failing_.end()) return false;
  if (--it->second == 0) failing_.erase(it);
  return true;
}

// Answers a copy made under the lock, so callers can walk it while the library's callbacks add
// more.
std::vector<ConnectionEvent> SimLibrary::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void SimLibrary::recordConnection(ConnectionEvent event) {
  std::lock_guard lock(mutex_);
  connections_.push_back(event);
}

// Replays the whole event history to find who is connected now, then asks the newest first. It
// works on a copy, since the device calls below may come back through recordDispatch(), which
// takes the same mutex.
std::optional<DeviceId> SimLibrary::connected(uint16_t pid) const {
  const auto events = connections();
  std::vector<DeviceId> present;
  for (const auto& e : events) {
    // Erased on a connect too, so an id stands once in the list and a returning one moves to the
    // end: A on, B on, A off, A on leaves B, A.
    std::erase(present, e.id);
    if (e.connected) present.push_back(e.id);
  }
  for (auto it = present.rbegin(); it != present.rend(); ++it) {
    // A keyboard in bootloader mode declares report id 2 only and has no device channel.
    if (VeyraDevice(*it).pid() == pid && VeyraDevice(*it).hasReportId(0x21)) return *it;
  }
  return std::nullopt;
}

// The predicate sees the events recorded since bind(), not just new ones, so an event that came
// before the call can satisfy it at once.
bool SimLibrary::waitForConnections(
    const std::function<bool(const std::vector<ConnectionEvent>&)>& done,
    std::chrono::milliseconds timeout) {
  return runUntil([&] { return done(connections()); }, timeout);
}

void SimLibrary::startDisplay() {
  if (xvfb_) return;  // a program's main may start it before its QApplication
  if (!xvfb_available()) {
    if (runningInCi()) ADD_FAILURE() << "Xvfb is not installed (tools/install-deps.sh installs it)";
    printLine("Xvfb is not installed: input recording and the screens go unchecked");
    return;
  }
  auto server = XvfbServer::start(3840, 1080);
  if (!server.ok()) {
    ADD_FAILURE() << server.error();
    return;
  }
  auto client = XClient::connect(server.value()->display_name());
  if (!client.ok()) {
    ADD_FAILURE() << client.error();
    return;
  }
  xvfb_ = std::move(server).value();
  xclient_ = std::move(client).value();
  // Before the library opens any display.
  setenv("DISPLAY", xvfb_->display_name().c_str(), 1);
}

void SimLibrary::bind() {
  CoreLib::Options options;
  options.open = [this] {
    OpenedLibrary opened = openCoreLibrary();  // the client's search, with the folder override
    auto recording = std::make_unique<RecordingSource>(std::move(opened.source));
    // hook() keeps using this raw pointer. Moving the unique_ptr into opened.source leaves the
    // object at its address, so the pointer holds for as long as the loader keeps the source.
    setLibrary(recording.get());
    opened.source = std::move(recording);
    return opened;
  };
  auto done = CoreLib::instance().init(options);
  ASSERT_TRUE(runUntil([&] { return done.isReady(); }));
  EXPECT_NO_THROW(done.get()) << "the four initialisers complete";
  ASSERT_TRUE(CoreLib::instance().isInitialised());
  // The hooks belong to the simulated build, so the loader's text has to show that this is the one
  // that was opened.
  ASSERT_NE(CoreLib::instance().loaderDebugText().find("lib-sim"), std::string::npos)
      << CoreLib::instance().loaderDebugText();

  // The connection subscription, as the device list makes it: once, by value.
  auto callback = utility::createSafeCallbackU128Bool([this](DeviceId id, bool connected) {
    recordConnection({id, connected, onLoopThread()});
    return true;
  });
  ASSERT_NE(callback, nullptr);
  auto subscribed = device::subConnectionChanged(*callback);
  EXPECT_TRUE(callback->opaque().isDisposed()) << "passed by value";
  ASSERT_TRUE(runUntil([&] { return subscribed.isReady(); }));
  EXPECT_NO_THROW(subscribed.get());
}

// Finds a test entry point by name. Null means that bind() has not set the library or that the
// symbol is missing, and the second case fails the running test too. Callers cast the address to
// their Fn alias unchecked, so that alias has to match the exported signature exactly.
void* SimLibrary::hook(const char* name) {
  if (library_ == nullptr) return nullptr;
  std::string error;
  void* address = library_->find(name, error);
  if (address == nullptr) ADD_FAILURE() << "the simulated build lacks " << name << ": " << error;
  return address;
}

bool SimLibrary::sendBroadcast(size_t keyboard, const Bytes& payload) {
  using Fn = bool (*)(size_t, const uint8_t*, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_send_broadcast"));
  return fn != nullptr && fn(keyboard, payload.data(), payload.size());
}

bool SimLibrary::switchProfileOnKeyboard(size_t keyboard, uint8_t profile) {
  using Fn = bool (*)(size_t, uint8_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_switch_profile"));
  return fn != nullptr && fn(keyboard, profile);
}

bool SimLibrary::putRecord(size_t keyboard, uint8_t cmd, uint8_t index, const Bytes& bytes) {
  using Fn = bool (*)(size_t, uint8_t, uint8_t, const uint8_t*, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_put_record"));
  return fn != nullptr && fn(keyboard, cmd, index, bytes.data(), bytes.size());
}

bool SimLibrary::eraseRecord(size_t keyboard, uint8_t cmd, uint8_t index) {
  using Fn = bool (*)(size_t, uint8_t, uint8_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_erase_record"));
  return fn != nullptr && fn(keyboard, cmd, index);
}

bool SimLibrary::putTextRecord(size_t keyboard, uint8_t cmd, uint8_t index,
                               const std::string& text) {
  return putTextRecord(keyboard, cmd, index, text, 0);
}

// Stores the text as two-byte little-endian units with a zero unit at the end: "Hi" becomes 48 00
// 69 00 00 00 in hex, six bytes. A room of 16 pads that with zeros to 16, and a room of 4 does not
// cut it.
bool SimLibrary::putTextRecord(size_t keyboard, uint8_t cmd, uint8_t index, const std::string& text,
                               size_t room) {
  using Fn = bool (*)(size_t, uint8_t, uint8_t, const uint8_t*, size_t, uint8_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_put_text_record"));
  Bytes bytes;
  for (char c : text) {  // ASCII texts in the tests
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  bytes.insert(bytes.end(), {0, 0});
  if (bytes.size() < room) bytes.resize(room, 0);
  return fn != nullptr && fn(keyboard, cmd, index, bytes.data(), bytes.size(), 3);
}

bool SimLibrary::setReplyDelay(size_t keyboard, uint32_t milliseconds) {
  using Fn = bool (*)(size_t, uint32_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_set_reply_delay"));
  return fn != nullptr && fn(keyboard, milliseconds);
}

bool SimLibrary::setLatency(size_t keyboard, std::chrono::microseconds per_report) {
  using Fn = bool (*)(size_t, uint32_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_set_latency"));
  // The hook takes 32 bits of microseconds, so a latency has to stay under about 4294 seconds; a
  // longer one would lose its upper bits.
  return fn != nullptr && fn(keyboard, static_cast<uint32_t>(per_report.count()));
}

size_t SimLibrary::reportCount(size_t keyboard) {
  using Fn = bool (*)(size_t, size_t*, size_t*);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_report_counts"));
  size_t written = 0;
  size_t read = 0;
  if (fn == nullptr || !fn(keyboard, &written, &read)) return 0;
  return written + read;
}

size_t SimLibrary::requestCount(size_t keyboard) {
  using Fn = size_t (*)(size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_request_count"));
  if (fn == nullptr) return 0;
  const size_t count = fn(keyboard);
  // The hook signals an unknown keyboard with SIZE_MAX; passed on, it would look like a huge count
  // to tests that compare two readings.
  if (count == SIZE_MAX) {
    ADD_FAILURE() << "no simulated keyboard " << keyboard;
    return 0;
  }
  return count;
}

// Fetches the packed request log and unpacks it. The hook answers how many bytes it needs, so the
// first call with an empty buffer asks for the size and the loop repeats until the answer fits; an
// answer of 0 ends it at once.
std::vector<SimRequest> SimLibrary::requests(size_t keyboard, size_t from) {
  using Fn = size_t (*)(size_t, size_t, uint8_t*, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_requests"));
  if (fn == nullptr) return {};
  Bytes buffer;
  for (;;) {
    const size_t needed = fn(keyboard, from, buffer.data(), buffer.size());
    if (needed == SIZE_MAX) {
      ADD_FAILURE() << "no simulated keyboard " << keyboard;
      return {};
    }
    if (needed <= buffer.size()) {
      buffer.resize(needed);
      break;
    }
    buffer.resize(needed + 4096);  // the log may grow between the two calls
  }
  std::vector<SimRequest> out;
  size_t at = 0;
  // An entry is cmd, index, status, a four-byte little-endian length and the payload, so the
  // shortest is 7 bytes. Length bytes 02 01 00 00 mean 2 + 256 = 258 payload bytes.
  while (at + 7 <= buffer.size()) {
    SimRequest r;
    r.cmd = buffer[at];
    r.index = buffer[at + 1];
    r.status = buffer[at + 2];
    const size_t n = size_t{buffer[at + 3]} | size_t{buffer[at + 4]} << 8 |
                     size_t{buffer[at + 5]} << 16 | size_t{buffer[at + 6]} << 24;
    at += 7;
    if (at + n > buffer.size()) break;
    r.payload.assign(buffer.begin() + static_cast<std::ptrdiff_t>(at),
                     buffer.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<Bytes> SimLibrary::record(size_t keyboard, uint8_t cmd, uint8_t index) {
  using Fn = bool (*)(size_t, uint8_t, uint8_t, uint8_t*, size_t, size_t*);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_get_record"));
  if (fn == nullptr) return std::nullopt;
  Bytes buffer(4096);
  size_t length = 0;
  if (!fn(keyboard, cmd, index, buffer.data(), buffer.size(), &length)) return std::nullopt;
  // The hook sets length to the record's full size even when the buffer is smaller, which tells
  // that a second call with enough room is needed. A record of 5000 bytes takes two calls, one of
  // 4096 takes one.
  if (length > buffer.size()) {
    buffer.resize(length);
    if (!fn(keyboard, cmd, index, buffer.data(), buffer.size(), &length)) return std::nullopt;
  }
  buffer.resize(length);
  return buffer;
}

bool SimLibrary::putProfileRecord(size_t keyboard, uint8_t profile, uint8_t cmd, uint8_t index,
                                  const Bytes& bytes) {
  using Fn = bool (*)(size_t, uint8_t, uint8_t, uint8_t, const uint8_t*, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_put_profile_record"));
  return fn != nullptr && fn(keyboard, profile, cmd, index, bytes.data(), bytes.size());
}

std::optional<Bytes> SimLibrary::profileRecord(size_t keyboard, uint8_t profile, uint8_t cmd,
                                               uint8_t index) {
  using Fn = bool (*)(size_t, uint8_t, uint8_t, uint8_t, uint8_t*, size_t, size_t*);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_get_profile_record"));
  if (fn == nullptr) return std::nullopt;
  Bytes buffer(4096);
  size_t length = 0;
  if (!fn(keyboard, profile, cmd, index, buffer.data(), buffer.size(), &length)) return std::nullopt;
  buffer.resize(std::min(length, buffer.size()));
  return buffer;
}

bool SimLibrary::setInvalidKeys(size_t keyboard, const Bytes& keys) {
  using Fn = bool (*)(size_t, const uint8_t*, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_set_invalid_keys"));
  return fn != nullptr && fn(keyboard, keys.data(), keys.size());
}

bool SimLibrary::setHallTravel(size_t keyboard, size_t key, uint16_t micrometres) {
  using Fn = bool (*)(size_t, size_t, uint16_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_set_hall_travel"));
  return fn != nullptr && fn(keyboard, key, micrometres);
}

bool SimLibrary::setCalibrationReply(size_t keyboard, std::optional<uint16_t> newMax,
                                     size_t polls) {
  using Fn = bool (*)(size_t, bool, uint16_t, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_set_calibration_reply"));
  return fn != nullptr && fn(keyboard, newMax.has_value(), newMax.value_or(0), polls);
}

bool SimLibrary::resetCalibration(size_t keyboard) {
  using Fn = bool (*)(size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_reset_calibration"));
  return fn != nullptr && fn(keyboard);
}

bool SimLibrary::sendKeyStatus(size_t keyboard, const Bytes& pressed, const Bytes& released) {
  using Fn = bool (*)(size_t, const uint8_t*, size_t, const uint8_t*, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_send_key_status"));
  return fn != nullptr &&
         fn(keyboard, pressed.data(), pressed.size(), released.data(), released.size());
}

// Reads the device record, changes its first two bytes and writes it back, so the rest is kept.
// The code goes low byte first: 0x0102 is stored as 02 01.
bool SimLibrary::setModelCode(size_t keyboard, uint16_t code) {
  auto info = record(keyboard, 0x00, 0);
  if (!info || info->size() < 2) return false;
  (*info)[0] = static_cast<uint8_t>(code & 0xFF);
  (*info)[1] = static_cast<uint8_t>(code >> 8);
  return putRecord(keyboard, 0x00, 0, *info);
}

bool SimLibrary::setFaults(size_t keyboard, int cmd, int index, size_t count, int refuse_status) {
  using Fn = bool (*)(size_t, int, int, size_t, int);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_set_faults"));
  return fn != nullptr && fn(keyboard, cmd, index, count, refuse_status);
}

bool SimLibrary::setWriteFaults(size_t keyboard, int cmd, int index, size_t pass, size_t count,
                                int refuse_status) {
  using Fn = bool (*)(size_t, int, int, size_t, size_t, int);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_set_write_faults"));
  return fn != nullptr && fn(keyboard, cmd, index, pass, count, refuse_status);
}

bool SimLibrary::cutReplies(size_t keyboard, int cmd, int index, size_t count, size_t length) {
  using Fn = bool (*)(size_t, int, int, size_t, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_cut_replies"));
  return fn != nullptr && fn(keyboard, cmd, index, count, length);
}

bool SimLibrary::delayReplies(size_t keyboard, int cmd, int index, size_t count,
                              std::chrono::milliseconds late) {
  using Fn = bool (*)(size_t, int, int, size_t, uint32_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_delay_replies"));
  return fn != nullptr && fn(keyboard, cmd, index, count, static_cast<uint32_t>(late.count()));
}

bool SimLibrary::delayWriteReplies(size_t keyboard, int cmd, int index, size_t pass, size_t count,
                                   std::chrono::milliseconds late) {
  using Fn = bool (*)(size_t, int, int, size_t, size_t, uint32_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_delay_write_replies"));
  return fn != nullptr && fn(keyboard, cmd, index, pass, count, static_cast<uint32_t>(late.count()));
}

bool SimLibrary::lengthenReplies(size_t keyboard, int cmd, int index, size_t count, size_t extra) {
  using Fn = bool (*)(size_t, int, int, size_t, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_lengthen_replies"));
  return fn != nullptr && fn(keyboard, cmd, index, count, extra);
}

bool SimLibrary::relabelReplies(size_t keyboard, int cmd, int index, size_t count, int labelCmd,
                                int labelIndex, bool ownAfter) {
  using Fn = bool (*)(size_t, int, int, size_t, int, int, bool);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_relabel_replies"));
  return fn != nullptr && fn(keyboard, cmd, index, count, labelCmd, labelIndex, ownAfter);
}

bool SimLibrary::clearFaults(size_t keyboard) {
  using Fn = bool (*)(size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_clear_faults"));
  return fn != nullptr && fn(keyboard);
}

bool SimLibrary::putArea(size_t keyboard, uint8_t cmd, uint8_t index, const Bytes& bytes) {
  using Fn = bool (*)(size_t, uint8_t, uint8_t, const uint8_t*, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_put_area"));
  return fn != nullptr && fn(keyboard, cmd, index, bytes.data(), bytes.size());
}

size_t SimLibrary::saves(size_t keyboard) {
  using Fn = size_t (*)(size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_saves"));
  return fn == nullptr ? 0 : fn(keyboard);
}

std::optional<Bytes> SimLibrary::bootloaderImage(size_t keyboard) {
  using Fn = bool (*)(size_t, uint8_t*, size_t, size_t*);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_bootloader_image"));
  if (fn == nullptr) return std::nullopt;
  size_t length = 0;
  // A null buffer of size 0 asks for the length alone; the second call fills a buffer of that
  // size. The minimum below covers an image that has another length by then.
  if (!fn(keyboard, nullptr, 0, &length)) return std::nullopt;
  Bytes buffer(length);
  if (!fn(keyboard, buffer.data(), buffer.size(), &length)) return std::nullopt;
  buffer.resize(std::min(length, buffer.size()));
  return buffer;
}

bool SimLibrary::setBootloaderFaults(size_t keyboard, const BootloaderFaults& f) {
  using Fn = bool (*)(size_t, int, uint32_t, int, int64_t, int, int, size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_bootloader_faults"));
  using EraseFn = bool (*)(size_t, int);
  auto erase = reinterpret_cast<EraseFn>(hook("quillon_sim_bootloader_refuse_erase"));
  // Both hooks are checked before either is called, so a build without one of them changes
  // nothing. The erase refusal is set after the other faults, and just if they were accepted.
  return fn != nullptr && erase != nullptr &&
         fn(keyboard, f.late_cmd, f.late_ms, f.bad_checksum_cmd, f.refuse_block, f.refuse_status,
            f.stray_report_id, f.app_mode) &&
         erase(keyboard, f.refuse_erase);
}

bool SimLibrary::duplicateBootloaderReplies(size_t keyboard, int cmd,
                                            std::chrono::milliseconds after) {
  using Fn = bool (*)(size_t, int, uint32_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_bootloader_duplicate"));
  return fn != nullptr && fn(keyboard, cmd, static_cast<uint32_t>(after.count()));
}

bool SimLibrary::holdBootloaderReplies(size_t keyboard, uint32_t offset) {
  using Fn = bool (*)(size_t, int64_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_bootloader_hold"));
  // Widened to 64 bits so that the whole range of offsets stays apart from -1, which
  // releaseBootloaderReplies() sends to the same hook: 0xFFFFFFFF arrives as 4294967295.
  return fn != nullptr && fn(keyboard, int64_t{offset});
}

bool SimLibrary::releaseBootloaderReplies(size_t keyboard) {
  using Fn = bool (*)(size_t, int64_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_bootloader_hold"));
  return fn != nullptr && fn(keyboard, -1);
}

size_t SimLibrary::heldBootloaderReplies(size_t keyboard) {
  using Fn = size_t (*)(size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_bootloader_held"));
  return fn == nullptr ? 0 : fn(keyboard);
}

bool SimLibrary::replug(size_t keyboard) {
  using Fn = bool (*)(size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_replug"));
  return fn != nullptr && fn(keyboard);
}

size_t SimLibrary::bootloaderPackets(size_t keyboard) {
  using Fn = size_t (*)(size_t);
  auto fn = reinterpret_cast<Fn>(hook("quillon_sim_bootloader_packets"));
  return fn == nullptr ? 0 : fn(keyboard);
}

namespace {
// Waits until a keyboard with this product id is connected and has its device channel. After a
// timeout the failure is recorded and a default id comes back, so the calling test goes on with
// it.
DeviceId keyboardId(uint16_t pid, const char* what) {
  auto& sim = SimLibrary::get();
  std::optional<DeviceId> id;
  sim.waitForConnections([&](const auto&) { return (id = sim.connected(pid)).has_value(); });
  if (!id) {
    ADD_FAILURE() << "no " << what << " keyboard was reported connected";
    return DeviceId{};
  }
  return *id;
}
}  // namespace

DeviceId tklId() { return keyboardId(kTklPid, "TKL"); }
DeviceId sixtyId() { return keyboardId(kSixtyPid, "60%"); }
DeviceId idOf(size_t keyboard) { return keyboard == kTklKeyboard ? tklId() : sixtyId(); }

// Switches the profile in the simulation, then waits until the device's status reports it. A test
// that went on after the switch alone could still read the old profile.
bool pressProfileKey(size_t keyboard, uint8_t profile) {
  if (!SimLibrary::get().switchProfileOnKeyboard(keyboard, profile)) return false;
  return runUntil([&] {
    auto status = client::VeyraDevice(idOf(keyboard)).getStatus();
    return status && status->profile() == profile;
  });
}

}  // namespace quillon::testing
