// Restarts and modes, last in the program because they change which keyboards are there: the
// 60% reboots and comes back under a new id, then goes passive; the TKL enters its bootloader
// and comes back as a bootloader-mode device.
#include <gtest/gtest.h>

#include <chrono>

#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace client;
using namespace std::chrono_literals;

// Waits for the removal of `old` and then a new keyboard with product id `pid`; answers its id.
std::optional<DeviceId> waitForReturn(const DeviceId& old, uint16_t pid, bool bootloader) {
  auto& sim = SimLibrary::get();
  std::optional<DeviceId> back;
  const bool done = sim.waitForConnections(
      [&](const std::vector<ConnectionEvent>& events) {
        bool removed = false;
        for (const auto& e : events) {
          if (e.id == old && !e.connected) removed = true;
          if (removed && e.connected && e.id != old && VeyraDevice(e.id).pid() == pid &&
              HidDevice(e.id).hasReportId(0x21) != bootloader) {
            back = e.id;
            return true;
          }
        }
        return false;
      },
      10s);
  if (!done) return std::nullopt;
  return back;
}

TEST(Restart, TheRebootedKeyboardComesBackUnderANewIdAndThenGoesPassive) {
  const DeviceId old = sixtyId();
  const VeyraDevice before(old);
  EXPECT_TRUE(awaitValue(before.reboot())) << "no reply: the keyboard restarted";
  const auto back = waitForReturn(old, kSixtyPid, false);
  ASSERT_TRUE(back.has_value()) << "the keyboard did not come back";
  for (const auto& e : SimLibrary::get().connections()) EXPECT_TRUE(e.on_loop);

  // The old handle names a keyboard that is gone: empty answers, no errors.
  EXPECT_EQ(before.pid(), 0);
  EXPECT_FALSE(before.hasReportId(0x21));
  EXPECT_EQ(awaitValue(before.getLedEffect()), nullptr);
  EXPECT_FALSE(awaitValue(before.saveAll()));

  const VeyraDevice after(*back);
  EXPECT_EQ(after.pid(), kSixtyPid);
  auto info = awaitValue(after.getDeviceInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->modelCode(), std::optional<uint16_t>(kSixtyModelCode));

  // Passive mode, as the firmware update takes it: the device channel closes.
  EXPECT_TRUE(awaitValue(after.isActiveMode()));
  EXPECT_TRUE(awaitValue(after.passivMode()));
  EXPECT_FALSE(awaitValue(after.isActiveMode()));
  EXPECT_EQ(awaitValue(after.getDeviceInfo()), nullptr) << "no channel in passive mode";
  EXPECT_EQ(HidDevice(*back).pid(), kSixtyPid) << "the HID layer still knows it";
}

TEST(Restart, TheBootloaderDeviceDeclaresReportTwoOnly) {
  const DeviceId old = tklId();
  EXPECT_TRUE(awaitValue(VeyraDevice(old).intoBootloader()));
  const auto loader = waitForReturn(old, kTklPid, true);
  ASSERT_TRUE(loader.has_value()) << "no bootloader-mode device appeared";
  const HidDevice hid(*loader);
  EXPECT_TRUE(hid.hasReportId(2));
  EXPECT_FALSE(hid.hasReportId(0x21));
  EXPECT_EQ(hid.pid(), kTklPid);
  EXPECT_FALSE(VeyraDevice(*loader).hasReportId(0x21));
  EXPECT_FALSE(VeyraDevice(*loader).isHispeed());
}

}  // namespace
}  // namespace quillon::testing
