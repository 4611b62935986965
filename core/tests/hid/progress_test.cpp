// With two processors and several keyboards plugged in, requests from a pool of workers all
// get their answers in time: the watcher and the readers have threads of their own and never
// take a worker away.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <map>
#include <thread>

#include "hid/hid_fixture.h"

namespace quillon::test {
namespace {

// Restricts the calling thread (and every thread it starts) to two processors.
class TwoProcessors {
 public:
  TwoProcessors() {
    CPU_ZERO(&saved_);
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    int taken = 0;
    for (size_t cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &two);
        ++taken;
      }
    }
    restricted_ = sched_setaffinity(0, sizeof two, &two) == 0;
  }
  ~TwoProcessors() {
    if (restricted_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  TwoProcessors(const TwoProcessors&) = delete;
  TwoProcessors& operator=(const TwoProcessors&) = delete;

 private:
  cpu_set_t saved_;
  bool restricted_ = false;
};

TEST(Progress, TwoProcessorsSeveralKeyboardsFourWorkers) {
  constexpr size_t kKeyboards = 6;
  constexpr size_t kWorkers = 4;
  constexpr int kRequestsPerWorker = 30;

  TwoProcessors two;
  auto bus = sim::SimHidBus::create();
  // Replies by (keyboard index, sequence number).
  std::mutex mutex;
  std::condition_variable answered;
  std::map<std::pair<size_t, int>, bool> replies;
  std::vector<ReportListener> listeners;
  auto host = std::make_unique<HidHost>(bus->backend(), fast_timings());

  for (size_t k = 0; k < kKeyboards; ++k) {
    sim::KeyboardConfig config;
    config.serial_number = "P" + std::to_string(k);
    config.interfaces = {sim::InterfaceConfig{}, interface_with(sim::bootloader_descriptor()),
                       interface_with(sim::boot_keyboard_descriptor())};
    bus->plug(config);
    // The keyboard echoes every request on the same report id.
    std::weak_ptr<sim::SimInterface> weak = bus->interface(k, 0);
    bus->interface(k, 0)->set_peer([weak](std::span<const uint8_t> written) {
      if (auto i = weak.lock()) i->push_input(std::vector<uint8_t>(written.begin(), written.begin() + 4));
    });
  }
  hid_api::init_app(*host);
  // Every keyboard listed with both usable interfaces read.
  ASSERT_TRUE(eventually([&] { return host->running_reader_count() == 2 * kKeyboards; }, 10000ms));
  ASSERT_EQ(host->list_device_ids().size(), kKeyboards);

  // Tell the keyboards apart: write to one id, see which interface recorded it.
  std::vector<DeviceId> ids(kKeyboards);
  for (const auto& id : host->list_device_ids()) {
    ASSERT_TRUE(host->write_report(id, {0x21, 0xEE}).ok());
    for (size_t k = 0; k < kKeyboards; ++k) {
      if (bus->interface(k, 0)->write_count() == 1 && ids[k] == DeviceId{}) ids[k] = id;
    }
  }
  for (size_t k = 0; k < kKeyboards; ++k) {
    auto listener = std::make_shared<const std::function<void(DeviceId, std::vector<uint8_t>)>>(
        [&, k](DeviceId, std::vector<uint8_t> report) {
          if (report.size() < 4 || report[1] == 0xEE) return;
          std::lock_guard lock(mutex);
          replies[{k, report[2] * 256 + report[3]}] = true;
          answered.notify_all();
        });
    listeners.push_back(listener);
    ASSERT_TRUE(host->add_report_listener(ids[k], listener).ok());
  }

  std::atomic<int> done{0};
  std::atomic<int> failures{0};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (size_t w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int r = 0; r < kRequestsPerWorker; ++r) {
        const size_t k = (w + static_cast<size_t>(r)) % kKeyboards;
        const int seq = static_cast<int>(w) * 1000 + r;
        const uint8_t report_id = r % 2 ? 0x22 : 0x21;
        auto sent = HidDevice{ids[k]}.send_report_within(
            {report_id, 1, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq & 0xFF)},
            budget(5000ms), *host);
        if (!sent.ok()) {
          ++failures;
          continue;
        }
        std::unique_lock lock(mutex);
        if (answered.wait_for(lock, 800ms, [&] { return replies.count({k, seq}) != 0; })) {
          ++done;
        } else {
          ++failures;
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(done.load(), static_cast<int>(kWorkers) * kRequestsPerWorker);
  EXPECT_LT(took, 20s);
  EXPECT_EQ(host->running_reader_count(), 2 * kKeyboards) << "no reader gave up";
  host.reset();
}

}  // namespace
}  // namespace quillon::test
