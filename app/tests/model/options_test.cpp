// The device options' enumerations from the keyboard's raw numbers, and the colour converter.
#include <gtest/gtest.h>

#include "device/lighting_parts.h"
#include "device/system_parts.h"

namespace quillon::model {
namespace {

// A number without a member of its own gives a fallback member and no error, as 9 gives ansi and
// 200 gives zh.
TEST(OptionEnumerations, RawNumbersToMembers) {
  EXPECT_EQ(usbSpeedOf(3), DevUsbSpeed::pr2k);
  EXPECT_EQ(usbSpeedOf(1), DevUsbSpeed::pr8k);
  EXPECT_EQ(usbSpeedOf(7), DevUsbSpeed::pr1k) << "an unknown number is the fallback";
  EXPECT_EQ(keyboardLayoutOf(3), DevKeyboardLayout::jis);
  EXPECT_EQ(keyboardLayoutOf(9), DevKeyboardLayout::ansi);
  EXPECT_EQ(keyboardLanguageOf(2), DevLanguages::ja);
  EXPECT_EQ(keyboardLanguageOf(200), DevLanguages::zh);
  EXPECT_EQ(rfModeOf(1), RfMode::rf2_4);
  // 0x24 has bits 2 and 5 set, which give the two members. Comparing vectors checks their order as
  // well.
  EXPECT_EQ(hidFeatures0Of(0x24),
            (std::vector<DevHidFeatues0>{DevHidFeatues0::joystick, DevHidFeatues0::gamepad}));
  EXPECT_TRUE(hidFeatures0Of(0).empty());
  EXPECT_EQ(devFeatures0Of(0x11),
            (std::vector<DevFeatures0>{DevFeatures0::bootDelay, DevFeatures0::azerty}));
  EXPECT_EQ(devFeatures1Of(0), DevFeatures1::disableBottomDeadzone);
  for (auto s : {DevUsbSpeed::pr8k, DevUsbSpeed::pr4k, DevUsbSpeed::pr2k, DevUsbSpeed::pr1k}) {
    EXPECT_EQ(usbSpeedOf(rawValue(s)), s);
  }
}

TEST(ColorConverter, IgnoresTheHighBitsAndIsOpaque) {
  // From high to low the bytes are red, green and blue: 0xFF is 1.0, 0x80 is 128 of 255, and 0x00
  // is 0.0.
  const auto c = ColorConverter::fromDevice(0xFF8000);
  EXPECT_DOUBLE_EQ(c.red, 1.0);
  EXPECT_DOUBLE_EQ(c.green, 128.0 / 255.0);
  EXPECT_DOUBLE_EQ(c.blue, 0.0);
  EXPECT_DOUBLE_EQ(c.alpha, 1.0);
  // 0x7A in the top byte changes nothing, alpha included.
  EXPECT_EQ(ColorConverter::fromDevice(0x7AFF8000), c);
}

}  // namespace
}  // namespace quillon::model
