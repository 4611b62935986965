// A HidHost over a simulated HID bus with millisecond timings, and recorders for what its
// listeners hear.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/hid/hid_api.h"
#include "api/hid/os_hid.h"
#include "testing/eventually.h"
#include "testing/sim_hid/sim_hid_bus.h"
#include "testing/time_budget.h"

namespace quillon::test {

using namespace std::chrono_literals;

// Short periods keep tests that wait for the watcher or a reader quick. Fields not set here keep
// the defaults of HidTimings.
inline HidTimings fast_timings() {
  HidTimings t;
  t.watcher_period = 5ms;
  t.read_timeout = 20ms;
  t.read_error_pause = 2ms;
  t.write_limit = 50ms;
  return t;
}

// Everything a connection listener heard, in order.
class ConnectionRecorder {
 public:
  struct Event {
    DeviceId id;
    bool connected;
    // Lets a test compare whole event lists, order included, with EXPECT_EQ.
    friend bool operator==(const Event&, const Event&) = default;
  };

  // Every call makes a new listener object, and unsubscribing goes by object identity. A test that
  // wants to unsubscribe must keep the pointer it subscribed. The lambda holds a plain this, so
  // the recorder must outlive every call.
  ConnectionListener listener() {
    return std::make_shared<const std::function<void(DeviceId, bool)>>(
        [this](DeviceId id, bool connected) {
          {
            // The lock ends with this inner block, so a waiter woken by notify_all does not run
            // straight into a held mutex.
            std::lock_guard lock(mutex_);
            events_.push_back({id, connected});
          }
          changed_.notify_all();
        });
  }
  // Returns a copy, because other threads may append while the test looks at it.
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Counts from the recorder's creation, not from this call: after one arrival, waiting for the
  // next event means n = 2. Returns false on timeout, and more than n events also satisfy it.
  bool wait_for_count(size_t n, std::chrono::milliseconds timeout = 5000ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

// Every report a report listener received.
class ReportRecorder {
 public:
  ReportListener listener() {
    // The device id is dropped, so reports of several keyboards end up mixed in one list.
    return std::make_shared<const std::function<void(DeviceId, std::vector<uint8_t>)>>(
        [this](DeviceId, std::vector<uint8_t> report) {
          {
            std::lock_guard lock(mutex_);
            reports_.push_back(std::move(report));
          }
          changed_.notify_all();
        });
  }
  std::vector<std::vector<uint8_t>> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  bool wait_for_count(size_t n, std::chrono::milliseconds timeout = 5000ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return reports_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> reports_;
};

class HidFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = sim::SimHidBus::create();
    host = std::make_unique<HidHost>(bus->backend(), fast_timings());
    // The watcher is not started, so a plugged keyboard is listed only after refresh(), unless the
    // test starts the watcher itself.
    ASSERT_TRUE(host->start_library().ok());
  }
  void TearDown() override { host.reset(); }

  // Plugs a keyboard with the given serial and interfaces (default: one 0x21/0x22).
  size_t plug(std::string serial, std::vector<sim::InterfaceConfig> interfaces = {sim::InterfaceConfig{}}) {
    sim::KeyboardConfig config;
    config.serial_number = std::move(serial);
    config.interfaces = std::move(interfaces);
    // The returned index is the keyboard's place on the bus, as used by bus->interface(index, n)
    // and bus->unplug(index).
    return bus->plug(std::move(config));
  }

  void refresh() {
    // The pass runs on the calling thread, so the table is up to date on return. A failed ASSERT
    // leaves only this helper; the test body goes on.
    auto r = host->refresh_now();
    ASSERT_TRUE(r.ok()) << r.error().details;
  }

  // The single id in the table.
  DeviceId only_id() const {
    const auto ids = host->list_device_ids();
    // ASSERT needs a function returning void, so this is an EXPECT, and an empty table yields a
    // default id instead of reading ids[0].
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? DeviceId{} : ids[0];
  }

  // The recorders outlive the host, whose threads may call them until it is gone.
  std::shared_ptr<sim::SimHidBus> bus;
  ConnectionRecorder connections;
  ConnectionRecorder connections2;
  ReportRecorder reports;
  ReportRecorder reports2;
  std::unique_ptr<HidHost> host;
};

inline sim::InterfaceConfig interface_with(std::vector<uint8_t> descriptor) {
  sim::InterfaceConfig config;
  config.report_descriptor = std::move(descriptor);
  return config;
}

}  // namespace quillon::test
