// Connection subscriptions and notifications: the first calls of a new subscriber, identity,
// re-entrant listeners, a throwing listener, and the race of a subscription with plugging.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "hid/hid_fixture.h"

namespace quillon::test {
namespace {

using Event = ConnectionRecorder::Event;
using Connections = HidFixture;

TEST_F(Connections, NewSubscriberHearsOfEveryListedKeyboardFirst) {
  ASSERT_TRUE(host->sub_connection_changed(connections.listener()).ok());
  EXPECT_TRUE(connections.events().empty()) << "no keyboard, no call";

  plug("A", {sim::InterfaceConfig{}, interface_with(sim::bootloader_descriptor())});
  plug("B");
  refresh();
  ASSERT_TRUE(hid_api::sub_connection_changed(connections2.listener(), *host).ok());
  auto heard = connections2.events();
  ASSERT_EQ(heard.size(), 2u) << "once per keyboard, not per interface";
  auto ids = host->list_device_ids();
  std::sort(ids.begin(), ids.end());
  std::vector<DeviceId> heard_ids = {heard[0].id, heard[1].id};
  std::sort(heard_ids.begin(), heard_ids.end());
  EXPECT_EQ(heard_ids, ids);
  EXPECT_TRUE(heard[0].connected && heard[1].connected);

  // Leaving, it sees every keyboard go; then it hears nothing more.
  auto leaving = connections2.listener();
  ASSERT_TRUE(host->sub_connection_changed(leaving).ok());
  const size_t before = connections2.events().size();
  ASSERT_TRUE(hid_api::unsub_connection_changed(leaving, *host).ok());
  const auto after = connections2.events();
  ASSERT_EQ(after.size(), before + 2);
  EXPECT_FALSE(after[before].connected || after[before + 1].connected);
}

TEST_F(Connections, IdentityDecidesWhatUnsubscribeRemoves) {
  plug("A");
  refresh();
  const DeviceId id = only_id();
  // Never subscribed: still told (id, false), and nothing changes.
  ConnectionRecorder stranger;
  ASSERT_TRUE(host->unsub_connection_changed(stranger.listener()).ok());
  EXPECT_EQ(stranger.events(), (std::vector<Event>{{id, false}}));

  // Subscribed twice: called twice per change; one unsubscription takes one entry out.
  auto twice = connections.listener();
  ASSERT_TRUE(host->sub_connection_changed(twice).ok());
  ASSERT_TRUE(host->sub_connection_changed(twice).ok());
  host->notify_connection_listeners(DeviceId{1, 1}, true);
  EXPECT_EQ(connections.events().size(), 4u);
  ASSERT_TRUE(host->unsub_connection_changed(twice).ok());
  host->notify_connection_listeners(DeviceId{1, 1}, false);
  EXPECT_EQ(connections.events().size(), 6u);  // 4, the unsubscription's (id, false), 1 more
}

TEST_F(Connections, ListenersMaySubscribeAndWriteFromANotification) {
  plug("A");
  // On each arrival: subscribe another listener and write to the keyboard.
  std::atomic<int> writes_ok{0};
  auto reentrant = std::make_shared<const std::function<void(DeviceId, bool)>>(
      [&](DeviceId id, bool connected) {
        if (!connected) return;
        ASSERT_TRUE(host->sub_connection_changed(connections2.listener()).ok());
        if (host->write_report(id, {0x21, 1}).ok()) ++writes_ok;
      });
  ASSERT_TRUE(host->sub_connection_changed(reentrant).ok());
  refresh();
  EXPECT_EQ(writes_ok.load(), 1);
  // The listener subscribed during the arrival heard of it once, in its own first calls.
  EXPECT_EQ(connections2.events(), (std::vector<Event>{{only_id(), true}}));
}

TEST_F(Connections, ThrowingListenerDoesNotStopTheWatcher) {
  auto thrower = std::make_shared<const std::function<void(DeviceId, bool)>>(
      [](DeviceId, bool) { throw std::runtime_error("listener broke"); });
  ASSERT_TRUE(host->sub_connection_changed(thrower).ok());
  ASSERT_TRUE(host->sub_connection_changed(connections.listener()).ok());
  host->start_watcher();
  plug("A");
  ASSERT_TRUE(connections.wait_for_count(1)) << "the listener after the thrower is called";
  plug("B");
  ASSERT_TRUE(connections.wait_for_count(2)) << "the watcher goes on";
  bus->unplug(0);
  ASSERT_TRUE(connections.wait_for_count(3)) << "the reader goes on to remove its keyboard";
  EXPECT_FALSE(connections.events()[2].connected);
}

// Subscribers that join while keyboards come and go must each end up with exactly the
// keyboards of the table: every keyboard told once connected (and once gone, if it went),
// none twice, none missed.
TEST_F(Connections, SubscriptionsRacingWithPluggingLoseNoKeyboard) {
  struct Tracker {
    std::mutex mutex;
    std::map<DeviceId, int> state;  // +1 per (id, true), -1 per (id, false)
    bool broken = false;
  };
  constexpr int kKeyboards = 24;
  constexpr int kSubscribers = 24;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    bus = sim::SimHidBus::create();
    host = std::make_unique<HidHost>(bus->backend(), fast_timings());
    ASSERT_TRUE(host->start_library().ok());
    std::vector<std::unique_ptr<Tracker>> trackers;
    for (int i = 0; i < kSubscribers; ++i) trackers.push_back(std::make_unique<Tracker>());

    std::thread plugger([&] {
      for (int k = 0; k < kKeyboards; ++k) {
        plug("K" + std::to_string(k));
        (void)host->refresh_now();
        if (k % 3 == 2) bus->unplug(static_cast<size_t>(k - 1));
        if (k % 4 == 3) (void)host->remove_device(host->list_device_ids().front());
      }
    });
    std::thread subscriber([&] {
      for (auto& t : trackers) {
        Tracker* tracker = t.get();
        auto listener = std::make_shared<const std::function<void(DeviceId, bool)>>(
            [tracker](DeviceId id, bool connected) {
              std::lock_guard lock(tracker->mutex);
              int& s = tracker->state[id];
              s += connected ? 1 : -1;
              if (s < 0 || s > 1) tracker->broken = true;
            });
        ASSERT_TRUE(host->sub_connection_changed(listener).ok());
        std::this_thread::yield();
      }
    });
    plugger.join();
    subscriber.join();
    // The readers of unplugged keyboards remove them (closing their handles); then the table
    // is still. A reader may not have seen its keyboard go yet, so wait on the handles too.
    const auto removed = [&] {
      for (int k = 1; k < kKeyboards; k += 3) {
        if (bus->interface(static_cast<size_t>(k), 0)->open_now() != 0) return false;
      }
      return host->running_reader_count() == host->list_device_ids().size();
    };
    ASSERT_TRUE(eventually(removed));
    // A removal's notifications run after the table changed: wait until every subscriber
    // has heard of every change (on a loaded machine that takes a while).
    const auto settled = [&] {
      const auto now = host->list_device_ids();
      for (auto& t : trackers) {
        std::lock_guard lock(t->mutex);
        size_t connected = 0;
        for (const auto& [id, s] : t->state) connected += s == 1 ? 1u : 0u;
        if (connected != now.size()) return false;
      }
      return true;
    };
    EXPECT_TRUE(eventually(settled));

    const auto ids = host->list_device_ids();
    for (auto& t : trackers) {
      std::lock_guard lock(t->mutex);
      EXPECT_FALSE(t->broken);
      size_t connected = 0;
      for (const auto& [id, s] : t->state) connected += s == 1 ? 1u : 0u;
      EXPECT_EQ(connected, ids.size());
      for (const auto& id : ids) EXPECT_EQ(t->state[id], 1) << id.to_hex();
    }
    host.reset();  // before the trackers: its readers may still call them
  }
}

}  // namespace
}  // namespace quillon::test

namespace quillon::test {
namespace {

// A connection listener runs with no lock of the HID library, the table or an interface
// held: it may look the keyboard up, open interfaces through a pass of its own and write.
TEST_F(HidFixture, ConnectionListenerMayCallBackIntoTheHidLayer) {
  plug("A");
  std::atomic<int> answered{0};
  auto listener = std::make_shared<const std::function<void(DeviceId, bool)>>(
      [&](DeviceId id, bool connected) {
        if (!connected) return;
        EXPECT_TRUE(host->refresh_now().ok());  // enumerates and opens
        EXPECT_EQ(host->device_product_id(id).value(), 0x2404);
        EXPECT_TRUE(host->device_has_report_id(id, 0x21).value());
        EXPECT_TRUE(host->write_report_within(id, {0x21, 0x13}, budget(5000ms)).ok());
        EXPECT_TRUE(host->start_library().ok());
        ++answered;
      });
  ASSERT_TRUE(host->sub_connection_changed(listener).ok());
  auto pass = std::async(std::launch::async, [&] { return host->refresh_now(); });
  if (pass.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the pass did not end: its listener waited for a lock the pass holds";
    std::abort();
  }
  EXPECT_TRUE(pass.get().ok());
  EXPECT_EQ(answered.load(), 1);
  // The watcher's own passes call it the same way.
  plug("B");
  host->start_watcher();
  EXPECT_TRUE(eventually([&] { return answered.load() == 2; }));
}

}  // namespace
}  // namespace quillon::test
