// Gamepad events for the gamepad tester: the pending events of the system's game
// controllers, drained by one of two polls.
//
// The controllers are read through a GamepadSource (SDL2's game controller API with its
// built-in controller mapping database in the product, a scripted fake in the tests). The
// source names each control twice: as a standard button or axis of a standard gamepad (as
// its mapping database places it), and by its native code, the controller's own source of
// the event: the source's kind (0 button, 1 axis, 2 hat) shifted left by 16, ORed with its
// index; a hat's four directions are the special codes below.
//
// get_gamepad_events maps the standard controls onto twenty fixed codes;
// get_gamepad_events_classic passes the native codes on, with a few codes and values
// rearranged. Both drain the same queue: an event is returned by exactly one poll.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/result.h"
#include "api/veyra_device/structures/event_records.h"

namespace quillon {

enum class GamepadButton {
  face_bottom,
  face_right,
  face_left,
  face_top,
  face_extra_1,  // the two further face buttons that some controllers have
  face_extra_2,
  left_shoulder,
  right_shoulder,
  left_trigger,  // the analog triggers
  right_trigger,
  select,
  start,
  mode,
  left_stick,  // stick presses
  right_stick,
  dpad_up,
  dpad_down,
  dpad_left,
  dpad_right,
  unknown,  // a button that the mapping cannot place
};

enum class GamepadAxis {
  left_stick_x,
  left_stick_y,  // positive up
  right_stick_x,
  right_stick_y,  // positive up
  left_trigger,
  right_trigger,
  dpad_x,
  dpad_y,
  unknown,  // an axis that the mapping cannot place
};

enum class GamepadEventKind {
  button_pressed,
  button_repeated,
  button_released,
  button_changed,  // with a value: 0 to 1 (triggers), 1.0 / 0.0 (buttons)
  axis_changed,    // with a value: -1 to 1
  connected,
  disconnected,
  dropped,
  force_feedback_completed,
};

inline constexpr uint32_t kNativeButtonKind = 0;
inline constexpr uint32_t kNativeAxisKind = 1;
inline constexpr uint32_t kNativeHatKind = 2;
constexpr uint32_t native_code(uint32_t kind, uint32_t index) { return kind << 16 | index; }
// The native codes of a hat's directions.
inline constexpr uint32_t kNativeHatUp = 0xFFFFFFFC;
inline constexpr uint32_t kNativeHatRight = 0xFFFFFFFD;
inline constexpr uint32_t kNativeHatDown = 0xFFFFFFFE;
inline constexpr uint32_t kNativeHatLeft = 0xFFFFFFFF;

struct GamepadSourceEvent {
  GamepadEventKind kind = GamepadEventKind::connected;
  GamepadButton button = GamepadButton::unknown;  // button kinds
  GamepadAxis axis = GamepadAxis::unknown;        // axis_changed
  float value = 0.0F;                             // button_changed, axis_changed
  uint32_t native = 0;                            // button and axis kinds

  friend bool operator==(const GamepadSourceEvent&, const GamepadSourceEvent&) = default;
};

// The system's game controllers.
class GamepadSource {
 public:
  virtual ~GamepadSource() = default;
  // The oldest pending event of any connected controller, or nothing when none is pending.
  // Never waits.
  virtual std::optional<GamepadSourceEvent> next_event() = 0;
};

// Opens the gamepad library; fails with the reason.
using GamepadSourceFactory = std::function<Result<std::unique_ptr<GamepadSource>>()>;

// The event that get_gamepad_events reports for a source event, if any.
std::optional<GamepadEvent> standard_gamepad_event(const GamepadSourceEvent& event);
// The event that get_gamepad_events_classic reports for a source event, if any.
std::optional<GamepadEvent> classic_gamepad_event(const GamepadSourceEvent& event);

// The gamepad library's context: opened at the first poll and kept from then on. When the
// opening fails, that poll and every later one fail with the reason.
class GamepadContext {
 public:
  // At most this many events are taken by one poll; the rest wait for the next one.
  static constexpr size_t kMaxEventsPerPoll = 4096;

  explicit GamepadContext(GamepadSourceFactory open_source);

  // Drains the pending events, in order, each into at most one event of the poll's kind.
  Result<std::vector<GamepadEvent>> get_gamepad_events();
  Result<std::vector<GamepadEvent>> get_gamepad_events_classic();

 private:
  Result<std::vector<GamepadEvent>> drain(
      std::optional<GamepadEvent> (*convert)(const GamepadSourceEvent&));

  GamepadSourceFactory open_source_;
  std::mutex mutex_;
  bool opened_ = false;
  std::unique_ptr<GamepadSource> source_;
  std::string open_error_;
};

// The process's context, over SDL2. Never destroyed.
GamepadContext& default_gamepad_context();

Result<std::vector<GamepadEvent>> get_gamepad_events(
    GamepadContext& context = default_gamepad_context());
Result<std::vector<GamepadEvent>> get_gamepad_events_classic(
    GamepadContext& context = default_gamepad_context());

}  // namespace quillon
