// The process's gamepad polls over SDL2, fed by SDL's virtual controllers and joysticks.
// Each test runs in a process of its own (as ctest runs them), so the process's context
// starts fresh. SDL reads a virtual control's state at its pump (once per poll), so each
// change is polled before the next one.
#include <gtest/gtest.h>

#include "api/gamepad.h"
#include "testing/host_input/virtual_gamepad.h"

namespace quillon {
namespace {

using namespace quillon::testing;
using Events = std::vector<std::pair<uint32_t, float>>;

Events standard_poll() {
  const auto events = get_gamepad_events();
  EXPECT_TRUE(events.ok()) << events.error();
  Events out;
  if (events.ok()) {
    for (const auto& e : events.value()) {
      out.emplace_back(e.auto_accessor_get_id(), e.auto_accessor_get_value());
    }
  }
  return out;
}

Events classic_poll() {
  const auto events = get_gamepad_events_classic();
  EXPECT_TRUE(events.ok()) << events.error();
  Events out;
  if (events.ok()) {
    for (const auto& e : events.value()) {
      out.emplace_back(e.auto_accessor_get_id(), e.auto_accessor_get_value());
    }
  }
  return out;
}

class SdlController : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pad = VirtualGamepad::attach_controller();
    ASSERT_TRUE(pad.ok()) << pad.error();
    pad_ = std::move(pad).value();
    standard_poll();  // opens the context and drains what the attachment queued
    classic_poll();
  }
  void TearDown() override { pad_.reset(); }

  std::unique_ptr<VirtualGamepad> pad_;
};

TEST_F(SdlController, ButtonPressAndReleaseWithNothingWhileHeld) {
  ASSERT_TRUE(pad_->set_button(kButtonA, true));
  EXPECT_EQ(standard_poll(), (Events{{14, 1.0F}}));
  EXPECT_EQ(standard_poll(), Events{});
  ASSERT_TRUE(pad_->set_button(kButtonA, false));
  EXPECT_EQ(standard_poll(), (Events{{14, 0.0F}}));
}

TEST_F(SdlController, EveryButtonOfTheLayout) {
  const std::pair<int, uint32_t> layout[] = {
      {kButtonLeftStick, 6},   {kButtonRightStick, 7}, {kButtonLeftShoulder, 8},
      {kButtonRightShoulder, 9}, {kButtonDpadUp, 10},  {kButtonDpadDown, 11},
      {kButtonDpadLeft, 12},   {kButtonDpadRight, 13}, {kButtonA, 14},
      {kButtonB, 15},          {kButtonX, 16},         {kButtonY, 17},
      {kButtonStart, 18},      {kButtonBack, 19},
  };
  for (const auto& [b, code] : layout) {
    ASSERT_TRUE(pad_->set_button(b, true));
    EXPECT_EQ(standard_poll(), (Events{{code, 1.0F}})) << b;
    ASSERT_TRUE(pad_->set_button(b, false));
    EXPECT_EQ(standard_poll(), (Events{{code, 0.0F}})) << b;
  }
  ASSERT_TRUE(pad_->set_button(kButtonGuide, true));
  EXPECT_EQ(standard_poll(), Events{});
}

TEST_F(SdlController, SticksAndTriggers) {
  ASSERT_TRUE(pad_->set_axis(kAxisLeftX, 32767));
  EXPECT_EQ(standard_poll(), (Events{{0, 1.0F}}));
  ASSERT_TRUE(pad_->set_axis(kAxisLeftY, -32768));  // pushed up
  EXPECT_EQ(standard_poll(), (Events{{1, 1.0F}}));
  ASSERT_TRUE(pad_->set_axis(kAxisRightX, -16384));
  EXPECT_EQ(standard_poll(), (Events{{2, -16384.0F / 32767.0F}}));
  ASSERT_TRUE(pad_->set_axis(kAxisRightY, 32767));  // pulled down
  EXPECT_EQ(standard_poll(), (Events{{3, -1.0F}}));

  // A trigger pulled fully and let go: analog values only, no press or release. (The
  // virtual controller's raw trigger axis runs from -32768, released, to 32767, pulled.)
  ASSERT_TRUE(pad_->set_axis(kAxisTriggerLeft, 0));
  auto half = standard_poll();
  ASSERT_EQ(half.size(), 1u);
  EXPECT_EQ(half[0].first, 4u);
  EXPECT_NEAR(half[0].second, 0.5F, 0.001F);
  ASSERT_TRUE(pad_->set_axis(kAxisTriggerLeft, 32767));
  EXPECT_EQ(standard_poll(), (Events{{4, 1.0F}}));
  ASSERT_TRUE(pad_->set_axis(kAxisTriggerLeft, -32768));
  EXPECT_EQ(standard_poll(), (Events{{4, 0.0F}}));
  ASSERT_TRUE(pad_->set_axis(kAxisTriggerRight, 32767));
  EXPECT_EQ(standard_poll(), (Events{{5, 1.0F}}));
}

TEST_F(SdlController, ClassicPollGivesTheBoundNativeCodes) {
  // The mapping SDL made for the virtual controller binds button n to raw button n and axis
  // n to raw axis n.
  ASSERT_TRUE(pad_->set_button(kButtonB, true));
  EXPECT_EQ(classic_poll(), (Events{{1, 1.0F}}));
  ASSERT_TRUE(pad_->set_axis(kAxisLeftX, 32767));
  EXPECT_EQ(classic_poll(), (Events{{0x10000, 1.0F}}));
  ASSERT_TRUE(pad_->set_axis(kAxisLeftY, 32767));  // pulled down: the classic poll's sign
  EXPECT_EQ(classic_poll(), (Events{{0x10001, 1.0F}}));
  ASSERT_TRUE(pad_->set_axis(kAxisTriggerRight, 32767));
  EXPECT_EQ(classic_poll(), (Events{{0x10005, 1.0F}}));
}

TEST_F(SdlController, EventsTakenByOnePollAreNotSeenByTheOther) {
  ASSERT_TRUE(pad_->set_button(kButtonY, true));
  EXPECT_EQ(classic_poll(), (Events{{3, 1.0F}}));
  EXPECT_EQ(standard_poll(), Events{});
  ASSERT_TRUE(pad_->set_axis(kAxisLeftX, 32767));
  EXPECT_EQ(standard_poll(), (Events{{0, 1.0F}}));
  EXPECT_EQ(classic_poll(), Events{});
}

TEST(SdlJoystick, UnmappedJoystickReachesTheClassicPollOnly) {
  auto pad = VirtualGamepad::attach_joystick(4, 12, 1);
  ASSERT_TRUE(pad.ok()) << pad.error();
  standard_poll();
  classic_poll();

  ASSERT_TRUE((*pad)->set_button(3, true));
  EXPECT_EQ(classic_poll(), (Events{{3, 1.0F}}));
  ASSERT_TRUE((*pad)->set_axis(1, 32767));
  EXPECT_EQ(classic_poll(), (Events{{0x10001, -1.0F}}));
  ASSERT_TRUE((*pad)->set_axis(2, -32768));
  EXPECT_EQ(classic_poll(), (Events{{0x10002, -1.0F}}));

  ASSERT_TRUE((*pad)->set_button(3, false));
  EXPECT_EQ(standard_poll(), Events{});

  // Hat directions, reordered by the classic poll to up, down, left, right from 0xFFFFFFFC.
  ASSERT_TRUE((*pad)->set_hat(0, kHatUp));
  EXPECT_EQ(classic_poll(), (Events{{0xFFFFFFFC, 1.0F}}));
  ASSERT_TRUE((*pad)->set_hat(0, kHatRight));
  EXPECT_EQ(classic_poll(), (Events{{0xFFFFFFFC, 0.0F}, {0xFFFFFFFF, 1.0F}}));
  ASSERT_TRUE((*pad)->set_hat(0, kHatDown | kHatLeft));
  EXPECT_EQ(classic_poll(), (Events{{0xFFFFFFFF, 0.0F}, {0xFFFFFFFD, 1.0F}, {0xFFFFFFFE, 1.0F}}));
}

TEST(SdlJoystick, NoControllerNoEvents) {
  EXPECT_EQ(standard_poll(), Events{});
  EXPECT_EQ(classic_poll(), Events{});
}

TEST(SdlJoystick, ControllerAttachedAfterTheFirstPollIsOpened) {
  EXPECT_EQ(standard_poll(), Events{});
  auto pad = VirtualGamepad::attach_controller();
  ASSERT_TRUE(pad.ok()) << pad.error();
  standard_poll();  // the attachment
  ASSERT_TRUE((*pad)->set_button(kButtonStart, true));
  EXPECT_EQ(standard_poll(), (Events{{18, 1.0F}}));
  // Unplugged while held: the button is let go.
  pad->reset();
  EXPECT_EQ(standard_poll(), (Events{{18, 0.0F}}));
  EXPECT_EQ(standard_poll(), Events{});
}

}  // namespace
}  // namespace quillon
