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

inline ChannelTimings fast_channel_timings() {
  ChannelTimings t;
  t.reply_wait = 150ms;
  t.write_limit = 200ms;
  t.reassembly.max_partial_age = 150ms;
  return t;
}

class ChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(sim::Model::Tkl, fast_channel_timings()); }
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

  // The TKL keyboard's configuration with an interface that declares only the 64-byte
  // report 0x21.
  static sim::KeyboardConfig small_reports_config() {
    auto config = sim::SimKeyboard::config(sim::Model::Tkl);
    config.interfaces[0].report_descriptor = sim::keyboard_descriptor(true, false);
    return config;
  }

  Result<Reply, CodecError> read(uint8_t cmd, uint8_t index, uint8_t report_id = 0x21) {
    return layer->request(id, report_id, cmd, index, RwBytes());
  }

  std::shared_ptr<sim::SimHidBus> bus;
  std::unique_ptr<HidHost> host;
  std::unique_ptr<DeviceLayer> layer;
  std::unique_ptr<sim::SimKeyboard> keyboard;
  size_t number = 0;
  DeviceId id;
};

}  // namespace quillon::test
