// Host input events handed to the application: recorded keyboard and mouse events and
// gamepad control changes. Plain records made by the library and read by the application.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "api/result.h"

namespace quillon {

// The kind of a recorded input event; it crosses the bridge as a 32-bit tag.
enum class InputEventType : int32_t {
  mouseMove = 0,
  mouseWheel = 1,
  keyPress = 2,
  keyRelease = 3,
  buttonPress = 4,
  buttonRelease = 5,
};

int32_t input_event_type_tag(InputEventType type);
// Fails with "internal error: entered unreachable code: Invalid variant for InputEventType: "
// and the tag for a tag outside 0 to 5.
Result<InputEventType> input_event_type_from_tag(int32_t tag);

// One recorded event. The capture fills the fields of its kind only: the pointer position for
// moves, the wheel deltas for wheel turns, the key code for key and button events (a USB HID
// keyboard usage id, or a mouse button bit: 1 left, 2 right, 4 middle, 8 to 64 extra).
class InputEvent final {
 public:
  static constexpr std::string_view kBridgeName = "InputEvent";

  InputEvent() = default;
  InputEvent(InputEventType event_type, std::optional<int32_t> key_code,
             std::optional<double> mouse_x, std::optional<double> mouse_y,
             std::optional<int64_t> scroll_x, std::optional<int64_t> scroll_y,
             uint64_t time_nanosec)
      : event_type_(event_type),
        key_code_(key_code),
        mouse_x_(mouse_x),
        mouse_y_(mouse_y),
        scroll_x_(scroll_x),
        scroll_y_(scroll_y),
        time_nanosec_(time_nanosec) {}

  InputEventType auto_accessor_get_event_type() const { return event_type_; }
  void auto_accessor_set_event_type(InputEventType value) { event_type_ = value; }

  std::optional<int32_t> auto_accessor_get_key_code() const { return key_code_; }
  void auto_accessor_set_key_code(std::optional<int32_t> value) { key_code_ = value; }

  std::optional<double> auto_accessor_get_mouse_x() const { return mouse_x_; }
  void auto_accessor_set_mouse_x(std::optional<double> value) { mouse_x_ = value; }

  std::optional<double> auto_accessor_get_mouse_y() const { return mouse_y_; }
  void auto_accessor_set_mouse_y(std::optional<double> value) { mouse_y_ = value; }

  std::optional<int64_t> auto_accessor_get_scroll_x() const { return scroll_x_; }
  void auto_accessor_set_scroll_x(std::optional<int64_t> value) { scroll_x_ = value; }

  std::optional<int64_t> auto_accessor_get_scroll_y() const { return scroll_y_; }
  void auto_accessor_set_scroll_y(std::optional<int64_t> value) { scroll_y_ = value; }

  // Nanoseconds since 1970-01-01 00:00:00 UTC.
  uint64_t auto_accessor_get_time_nanosec() const { return time_nanosec_; }
  void auto_accessor_set_time_nanosec(uint64_t value) { time_nanosec_ = value; }

  friend bool operator==(const InputEvent&, const InputEvent&) = default;

 private:
  InputEventType event_type_ = InputEventType::mouseMove;
  std::optional<int32_t> key_code_;
  std::optional<double> mouse_x_;
  std::optional<double> mouse_y_;
  std::optional<int64_t> scroll_x_;
  std::optional<int64_t> scroll_y_;
  uint64_t time_nanosec_ = 0;
};

// One change of a gamepad control: which control (numbered by the poll that made the event)
// and its new value.
class GamepadEvent final {
 public:
  static constexpr std::string_view kBridgeName = "GamepadEvent";

  GamepadEvent() = default;
  GamepadEvent(uint32_t id, float value) : id_(id), value_(value) {}

  uint32_t auto_accessor_get_id() const { return id_; }
  void auto_accessor_set_id(uint32_t value) { id_ = value; }

  float auto_accessor_get_value() const { return value_; }
  void auto_accessor_set_value(float value) { value_ = value; }

  friend bool operator==(const GamepadEvent&, const GamepadEvent&) = default;

 private:
  uint32_t id_ = 0;
  float value_ = 0.0F;
};

}  // namespace quillon
