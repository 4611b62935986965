// A device layer over a HidHost of the simulated bus, with a simulated keyboard plugged in
// and its channel open.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "api/hid/os_hid.h"
#include "api/veyra_device/device.h"
#include "testing/eventually.h"
#include "testing/time_budget.h"
#include "testing/sim_hid/sim_hid_bus.h"
#include "testing/sim_keyboard/sim_keyboard.h"

namespace quillon::test {

using namespace std::chrono_literals;

inline HidTimings fast_hid_timings() {
  HidTimings t;
  t.watcher_period = 5ms;
  t.read_timeout = 20ms;
  t.read_error_pause = 2ms;
  t.write_limit = 200ms;
  return t;
}

// The waits of a keyboard that answers: a reply, a packet or a write that a busy machine is
// slow to hand over still comes in time. Only a fault makes a request wait that long.
inline ChannelTimings channel_timings() {
  ChannelTimings t;
  t.reply_wait = budget(5000ms);
  t.write_limit = budget(5000ms);
  t.reassembly.max_partial_age = budget(5000ms);
  return t;
}

// The reply wait of a test that waits for unanswered requests: short, so that each time-out
// costs little. The keyboard of such a test answers in step (start_timing_out), so that the
// answered requests between the time-outs never depend on it.
inline constexpr auto kTimeoutReplyWait = 50ms;

inline ChannelTimings timeout_timings() {
  ChannelTimings t = channel_timings();
  t.reply_wait = kTimeoutReplyWait;
  return t;
}

class ChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(sim::Model::Tkl, channel_timings()); }
  void TearDown() override {
    layer.reset();
    host.reset();
    keyboard.reset();
  }

  // A keyboard of `model`, plugged with `config` when given (else the model's own).
  void start(sim::Model model, ChannelTimings timings,
             std::optional<sim::KeyboardConfig> config = std::nullopt) {
    TearDown();
    bus = sim::SimHidBus::create();
    host = std::make_unique<HidHost>(bus->backend(), fast_hid_timings());
    ASSERT_TRUE(host->start_library().ok());
    layer = std::make_unique<DeviceLayer>(*host, timings);
    layer->init_app();
    number = bus->plug(config ? std::move(*config) : sim::SimKeyboard::config(model));
    keyboard = std::make_unique<sim::SimKeyboard>(bus->interface(number, 0), model);
    ASSERT_TRUE(host->refresh_now().ok());
    const auto ids = host->list_device_ids();
    ASSERT_EQ(ids.size(), 1u);
    id = ids[0];
    ASSERT_TRUE(layer->is_active_mode(id));
  }

  // A keyboard for a test of unanswered requests: the short reply wait, and the bus hands
  // every answer to the reader before the write of its request returns, so that an
  // unanswered request is the only one that ever waits for its reply.
  void start_timing_out(sim::Model model = sim::Model::Tkl,
                        std::optional<sim::KeyboardConfig> config = std::nullopt) {
    start(model, timeout_timings(), std::move(config));
    bus->set_answers_in_step(true);
  }

  // Waits until the reader handled every report the keyboard sent so far (it took them all
  // and came back for the next).
  bool wait_for_input_handled() const {
    auto iface = bus->interface(number, 0);
    return eventually([&] { return iface->pending_input() == 0 && iface->waiting_reads() > 0; },
                      budget(5000ms));
  }

  // The TKL keyboard's configuration with an interface that declares only the 64-byte
  // report 0x21.
  static sim::KeyboardConfig small_reports_config() {
    auto config = sim::SimKeyboard::config(sim::Model::Tkl);
    config.interfaces[0].report_descriptor = sim::keyboard_descriptor(true, false);
    return config;
  }

  Result<Reply, CodecError> read(uint8_t cmd, uint8_t index, uint8_t report_id = 0x21,
                                 std::optional<std::chrono::milliseconds> reply_wait = {}) {
    return layer->request(id, report_id, cmd, index, RwBytes(), reply_wait);
  }

  std::shared_ptr<sim::SimHidBus> bus;
  std::unique_ptr<HidHost> host;
  std::unique_ptr<DeviceLayer> layer;
  std::unique_ptr<sim::SimKeyboard> keyboard;
  size_t number = 0;
  DeviceId id;
};

}  // namespace quillon::test
