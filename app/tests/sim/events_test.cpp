// Callbacks from the library on the simulated keyboards, and the event loop: every callback
// runs on the loop's thread, and no asynchronous call holds that thread while the keyboard
// works.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace client;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ConnectionCallback, KeyboardsPresentAtSubscriptionAreReportedConnected) {
  const DeviceId tkl = tklId();
  const DeviceId sixty = sixtyId();
  const auto events = SimLibrary::get().connections();
  ASSERT_GE(events.size(), 2u);
  // Both were in the device table when the subscription was made: its first two calls.
  std::vector<DeviceId> first = {events[0].id, events[1].id};
  EXPECT_TRUE(std::find(first.begin(), first.end(), tkl) != first.end());
  EXPECT_TRUE(std::find(first.begin(), first.end(), sixty) != first.end());
  EXPECT_NE(tkl, sixty);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(events[i].connected);
    EXPECT_TRUE(events[i].on_loop) << "called on the event loop's thread";
  }
}

// A broadcast payload that touches every field of the status record: LED system command, Fn
// layer 2, processor load 37, profile 1, key 5 pressed, key 7 pressed and let go, a Hall-key
// reload, and one quiet levels entry of 17 samples (10 to 26).
Bytes everyFieldBroadcast() {
  Bytes b = {0x01, 21, 0x03, 2, 0x04, 37, 0x05, 1, 0x10, 5, 0x10, 7, 0x11, 7, 0x19, 0};
  b.push_back(0xE1);
  b.push_back(35);  // the length byte counts itself: 34 sample bytes follow
  for (uint8_t s = 0; s < 17; ++s) {
    b.push_back(static_cast<uint8_t>(10 + s));
    b.push_back(0);
  }
  return b;
}

struct StatusSeen {
  bool on_loop = false;
  uint8_t cpu = 0;
  std::optional<uint8_t> fn_layer, profile;
  std::optional<uint32_t> led;
  uint8_t hall_reloads = 0;
  std::map<uint8_t, bool> keys;
  std::vector<uint16_t> levels;
  uint64_t levels_index = 0;
  uint16_t levels_zeros = 0;
  bool levels_refreshed = false;
};

StatusSeen read(DeviceStatus& s) {
  return {onLoopThread(), s.cpuUsage(),      s.fnLayer(),      s.profile(),
          s.led(),        s.hallKeyReload(), s.keyStatus(),    s.levels(),
          s.levelsIndex(), s.levelsZeros(),  s.levelsRefreshed()};
}

void expectEveryFieldBroadcast(const StatusSeen& s) {
  EXPECT_EQ(s.cpu, 37);
  EXPECT_EQ(s.fn_layer, std::optional<uint8_t>(2));
  EXPECT_EQ(s.profile, std::optional<uint8_t>(1));
  EXPECT_EQ(s.led, std::optional<uint32_t>(1));
  EXPECT_EQ(s.hall_reloads, 1);
  EXPECT_EQ(s.keys, (std::map<uint8_t, bool>{{5, true}, {7, false}}));
  ASSERT_EQ(s.levels.size(), 1600u);
  for (uint16_t j = 0; j < 17; ++j) EXPECT_EQ(s.levels[j], 10 + j);
  EXPECT_EQ(s.levels[17], 0);
  EXPECT_EQ(s.levels_index, 17u);
  EXPECT_EQ(s.levels_zeros, 1) << "a quiet entry";
  EXPECT_TRUE(s.levels_refreshed);
}

TEST(StatusCallback, ABroadcastReachesTheNewestSubscriptionOnTheEventLoop) {
  auto& sim = SimLibrary::get();
  const VeyraDevice d(tklId());

  std::vector<StatusSeen> first_seen;
  auto first = utility::createSafeCallbackDeviceStatus([&](std::shared_ptr<DeviceStatus> s) {
    first_seen.push_back(read(*s));
    return true;
  });
  ASSERT_NE(first, nullptr);
  awaitValue(d.subDeviceStatusChanged(*first));
  EXPECT_TRUE(first->opaque().isDisposed()) << "the library owns the callback object";
  EXPECT_THROW(d.subDeviceStatusChanged(*first), DisposedHandleError);

  ASSERT_TRUE(sim.sendBroadcast(kTklKeyboard, everyFieldBroadcast()));
  ASSERT_TRUE(runUntil([&] { return !first_seen.empty(); }));
  ASSERT_EQ(first_seen.size(), 1u);
  EXPECT_TRUE(first_seen[0].on_loop);
  expectEveryFieldBroadcast(first_seen[0]);

  // The snapshot reads what the broadcast left.
  auto snapshot = d.getStatus();
  ASSERT_NE(snapshot, nullptr);
  expectEveryFieldBroadcast(read(*snapshot));

  // A second subscription for the keyboard replaces the first.
  std::vector<StatusSeen> second_seen;
  auto second = utility::createSafeCallbackDeviceStatus([&](std::shared_ptr<DeviceStatus> s) {
    second_seen.push_back(read(*s));
    return true;
  });
  awaitValue(d.subDeviceStatusChanged(*second));
  ASSERT_TRUE(sim.sendBroadcast(kTklKeyboard, {0x04, 80}));
  ASSERT_TRUE(runUntil([&] { return !second_seen.empty(); }));
  EXPECT_EQ(second_seen[0].cpu, 80);
  EXPECT_TRUE(second_seen[0].on_loop);
  processFor(100ms);
  EXPECT_EQ(first_seen.size(), 1u) << "the replaced callback is not called again";
}

TEST(ScriptProgress, TheWriterReportsEachPacketOnTheEventLoop) {
  const VeyraDevice d(tklId());
  Bytes bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 3 + 1);
  auto rw = RwBytes::create(bytes);
  auto script = VeyraScript::create(*rw);
  ASSERT_NE(script, nullptr);
  EXPECT_TRUE(rw->opaque().isDisposed());
  EXPECT_EQ(script->len(), bytes.size());

  struct Progress {
    double fraction;
    bool on_loop;
    bool call_pending;
  };
  std::vector<Progress> progress;
  std::optional<Future<bool>> written;
  written.emplace(d.setScript(0, *script, 0, [&](double fraction) -> Future<bool> {
    progress.push_back({fraction, onLoopThread(), written.has_value() && !written->isReady()});
    return true;
  }));
  EXPECT_FALSE(written->isReady());
  EXPECT_TRUE(awaitValue(*written, 20s));
  ASSERT_FALSE(progress.empty());
  for (size_t i = 0; i < progress.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(progress[i].on_loop);
    EXPECT_TRUE(progress[i].call_pending) << "called while the write was still running";
    EXPECT_GT(progress[i].fraction, 0.0);
    if (i > 0) {
      EXPECT_GT(progress[i].fraction, progress[i - 1].fraction);
    }
  }
  EXPECT_DOUBLE_EQ(progress.back().fraction, 1.0);
  EXPECT_EQ(script->intoVec(), bytes) << "passed by reference, still usable";

  const auto back = awaitValue(d.getScript(0));
  ASSERT_TRUE(back.has_value());
  ASSERT_NE(back->second, nullptr);
  const Bytes stored = back->second->intoVec();
  ASSERT_GE(stored.size(), bytes.size());
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(bytes.size())),
            bytes);
}

// With the keyboard answering 500 ms late, an asynchronous call returns at once and the event
// loop keeps running (a timer ticks) until its result arrives; synchronous calls never wait
// for the keyboard. The delay stays well inside the library's 800 ms wait for a reply, and the
// bounds leave half of it to a loaded machine.
TEST(EventLoop, AsynchronousCallsNeverHoldTheLoopWhileTheKeyboardWorks) {
  auto& sim = SimLibrary::get();
  const VeyraDevice d(tklId());
  constexpr auto kDelay = 500ms;
  ASSERT_TRUE(sim.setReplyDelay(kTklKeyboard, static_cast<uint32_t>(kDelay.count())));
  struct Restore {
    ~Restore() { SimLibrary::get().setReplyDelay(kTklKeyboard, 0); }
  } restore;

  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);

  const auto started = Clock::now();
  auto info = d.getDeviceInfo();
  auto saved = d.saveAll();
  const auto returned = Clock::now() - started;
  EXPECT_LT(returned, kDelay / 2) << "the calls returned before the keyboard answered";
  EXPECT_FALSE(info.isReady());
  EXPECT_FALSE(saved.isReady());

  const auto sync_started = Clock::now();
  EXPECT_EQ(d.pid(), kTklPid);
  EXPECT_TRUE(d.hasReportId(0x21));
  EXPECT_LT(Clock::now() - sync_started, kDelay / 2);

  auto record = awaitValue(info);
  EXPECT_TRUE(awaitValue(saved));
  EXPECT_GE(Clock::now() - started, kDelay);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->modelCode(), std::optional<uint16_t>(kTklModelCode));
  EXPECT_GT(ticks, 10) << "the loop ran while the calls were outstanding";
}

}  // namespace
}  // namespace quillon::testing
