/*
 * Checks plain value records rather than byte layouts. The tag tests map the six input event kinds
 * to the integers 0 to 5 and back, and expect a failed result with a fixed message for other
 * integers. The record tests build or fill an event, then read it back through its getters, where
 * an unset optional field must answer nullopt.
 */
#include <gtest/gtest.h>

#include "api/veyra_device/structures/event_records.h"

namespace quillon {
namespace {

TEST(InputEventTypeTag, EveryTagRoundTrips) {
  const std::pair<int32_t, InputEventType> tags[] = {
      {0, InputEventType::mouseMove},   {1, InputEventType::mouseWheel},
      {2, InputEventType::keyPress},    {3, InputEventType::keyRelease},
      {4, InputEventType::buttonPress}, {5, InputEventType::buttonRelease},
  };
  for (const auto& [tag, type] : tags) {
    EXPECT_EQ(input_event_type_tag(type), tag);
    const auto decoded = input_event_type_from_tag(tag);
    // ASSERT rather than EXPECT, because value() on the next line needs a successful result.
    ASSERT_TRUE(decoded.ok()) << tag;
    EXPECT_EQ(decoded.value(), type);
  }
}

TEST(InputEventTypeTag, TagOutsideTheKindsFails) {
  // -1 and 6 sit right beside the valid range 0 to 5, so an off-by-one bound shows here.
  for (const int32_t tag : {-1, 6, INT32_MAX, INT32_MIN}) {
    const auto decoded = input_event_type_from_tag(tag);
    ASSERT_FALSE(decoded.ok()) << tag;
    EXPECT_EQ(decoded.error(),
              "internal error: entered unreachable code: Invalid variant for InputEventType: " +
                  std::to_string(tag));
  }
}

TEST(InputEventRecord, EventsCarryOnlyTheFieldsOfTheirKind) {
  const InputEvent move(InputEventType::mouseMove, std::nullopt, 10.5, -3.0, std::nullopt,
                        std::nullopt, 1'700'000'000'000'000'000u);
  EXPECT_EQ(move.auto_accessor_get_event_type(), InputEventType::mouseMove);
  EXPECT_EQ(move.auto_accessor_get_key_code(), std::nullopt);
  EXPECT_EQ(move.auto_accessor_get_mouse_x(), 10.5);
  EXPECT_EQ(move.auto_accessor_get_mouse_y(), -3.0);
  EXPECT_EQ(move.auto_accessor_get_scroll_x(), std::nullopt);
  EXPECT_EQ(move.auto_accessor_get_time_nanosec(), 1'700'000'000'000'000'000u);

  // The button number travels in the key code field: 2 goes in as the second argument and comes
  // back from the key code getter.
  const InputEvent right_button(InputEventType::buttonPress, 2, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, 5);
  EXPECT_EQ(right_button.auto_accessor_get_key_code(), 2);
  EXPECT_EQ(right_button.auto_accessor_get_mouse_x(), std::nullopt);
}

TEST(InputEventRecord, SettersReplaceFields) {
  InputEvent event;
  event.auto_accessor_set_event_type(InputEventType::mouseWheel);
  event.auto_accessor_set_scroll_x(int64_t{-120});
  event.auto_accessor_set_scroll_y(int64_t{240});
  event.auto_accessor_set_key_code(0x04);
  // Setting nullopt must clear the 4 stored just before, so a setter that ignored empty values
  // would fail below.
  event.auto_accessor_set_key_code(std::nullopt);
  event.auto_accessor_set_mouse_x(1.0);
  event.auto_accessor_set_mouse_y(2.0);
  event.auto_accessor_set_time_nanosec(UINT64_MAX);
  EXPECT_EQ(event.auto_accessor_get_event_type(), InputEventType::mouseWheel);
  EXPECT_EQ(event.auto_accessor_get_scroll_x(), -120);
  EXPECT_EQ(event.auto_accessor_get_scroll_y(), 240);
  EXPECT_EQ(event.auto_accessor_get_key_code(), std::nullopt);
  EXPECT_EQ(event.auto_accessor_get_mouse_x(), 1.0);
  EXPECT_EQ(event.auto_accessor_get_mouse_y(), 2.0);
  EXPECT_EQ(event.auto_accessor_get_time_nanosec(), UINT64_MAX);
}

TEST(GamepadEventRecord, IdAndValue) {
  GamepadEvent event(14, 1.0F);
  EXPECT_EQ(event.auto_accessor_get_id(), 14u);
  EXPECT_EQ(event.auto_accessor_get_value(), 1.0F);
  // 0x1000A needs more than 16 bits; an id cut to 16 bits would read back as 0x000A.
  event.auto_accessor_set_id(0x1000A);
  event.auto_accessor_set_value(-0.25F);
  EXPECT_EQ(event.auto_accessor_get_id(), 0x1000Au);
  EXPECT_EQ(event.auto_accessor_get_value(), -0.25F);
}

}  // namespace
}  // namespace quillon
