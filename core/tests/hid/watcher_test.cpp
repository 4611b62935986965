// The device-list watcher on its own thread, the HID module's start-up, and the hidapi
// backend on this machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hid/hid_fixture.h"

namespace quillon::test {
namespace {

using ::testing::HasSubstr;
using Event = ConnectionRecorder::Event;

// Runs the HID host against a simulated bus and against the real hidapi backend. With the
// simulated bus, plugging and unplugging reach a listener through the host's own thread, so these
// tests wait on a condition before they look at results. The other tests need a machine with no
// matching keyboard, or only check how a device path is turned into a sysfs path.
TEST(Watcher, FollowsPluggingOnItsOwnThread) {
  auto bus = sim::SimHidBus::create();
  ConnectionRecorder connections;
  auto host = std::make_unique<HidHost>(bus->backend(), fast_timings());
  testing::internal::CaptureStdout();
  hid_api::init_app(*host);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("hid_api init success"));
  EXPECT_TRUE(hid_api::is_supported(*host));
  ASSERT_TRUE(hid_api::sub_connection_changed(connections.listener(), *host).ok());

  sim::KeyboardConfig config;
  config.serial_number = "W";
  bus->plug(config);
  // The event arrives from another thread; waiting for the count also makes the index into
  // events() below valid.
  ASSERT_TRUE(connections.wait_for_count(1));
  const DeviceId first = connections.events()[0].id;
  EXPECT_EQ(hid_api::get_device_list(*host).value(), std::vector<DeviceId>{first});

  bus->unplug(0);
  ASSERT_TRUE(connections.wait_for_count(2));
  EXPECT_EQ(connections.events()[1], (Event{first, false}));
  bus->plug(config);
  ASSERT_TRUE(connections.wait_for_count(3));
  EXPECT_TRUE(connections.events()[2].connected);
  // The same config, serial number included, comes back under a new id, so an id stands for one
  // connection and not for one keyboard.
  EXPECT_NE(connections.events()[2].id, first);
  host.reset();
}

TEST(Watcher, StopsPromptlyWithItsHost) {
  auto bus = sim::SimHidBus::create();
  HidTimings slow = fast_timings();
  // With both waits at an hour, a shutdown that sat out either of them would break the five-second
  // limit below.
  slow.watcher_period = std::chrono::hours(1);
  slow.read_timeout = std::chrono::hours(1);
  const auto started = std::chrono::steady_clock::now();
  {
    HidHost host(bus->backend(), slow);
    // Plugged before init_app, so that finding the keyboard doesn't depend on a later pass of the
    // hour-long period.
    bus->plug(sim::KeyboardConfig{});
    hid_api::init_app(host);
    ASSERT_TRUE(eventually([&] { return host.running_reader_count() == 1; }));
  }
  // The host was destroyed at the closing brace, so the measured time includes its shutdown.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(HidapiBackend, MachineWithoutKeyboardEnumeratesNothing) {
  HidHost host(hidapi_backend(), fast_timings());
  auto started = host.start_library();
  ASSERT_TRUE(started.ok()) << started.error().details;
  auto refreshed = host.refresh_now();
  ASSERT_TRUE(refreshed.ok()) << refreshed.error().details;
  EXPECT_TRUE(host.list_device_ids().empty());
  EXPECT_TRUE(hid_api::is_supported(host));

  // The process's own host: usable, nothing listed, unknown ids fail in the usual way.
  EXPECT_TRUE(hid_api::is_supported());
  EXPECT_TRUE(hid_api::get_device_list().value().empty());
  const HidDevice unknown{DeviceId{3, 4}};
  EXPECT_FALSE(unknown.available());
  EXPECT_EQ(unknown.vid().error().details, "HidError { details: \"Device not found\" }");
}

TEST(HidapiBackend, DescriptorIsReadOnlyForHidrawNodes) {
  EXPECT_EQ(hidraw_descriptor_file("/dev/hidraw0"), "/sys/class/hidraw/hidraw0/device/report_descriptor");
  EXPECT_EQ(hidraw_descriptor_file("/dev/hidraw123456"),
            "/sys/class/hidraw/hidraw123456/device/report_descriptor");
  // One to six digits must follow the prefix and end the string: 123456 passes, while 1234567, a
  // sign, a trailing blank or newline, or further path parts give no file.
  for (const char* path : {"", "/dev/hidraw", "/dev/hidraw1234567", "/dev/hidraw1/../../etc/passwd",
                           "/dev/hidraw-1", "/dev/hidraw1 ", "/dev/hidraw/1", "dev/hidraw1", "/dev/input/event3",
                           "/sys/class/hidraw/hidraw0", "1-1:1.0", "/dev/hidraw1\n"}) {
    EXPECT_FALSE(hidraw_descriptor_file(path)) << path;
  }
}

}  // namespace
}  // namespace quillon::test
