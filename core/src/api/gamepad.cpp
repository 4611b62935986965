/*
 * Turns a controller source's pending events into coded events, with one of two converters. Both
 * polls go through drain, which holds the context's mutex while it opens the source on first use,
 * pulls events one by one and passes each to the converter it was given. The converters keep no
 * state. An event leaves the source before it is converted, so one that the current converter has
 * no code for is dropped and does not wait for the other poll.
 */
#include "api/gamepad.h"

#include <utility>

#include "api/host/sdl_gamepad_source.h"

namespace quillon {
namespace {

// Codes of get_gamepad_events.
std::optional<uint32_t> standard_button_code(GamepadButton button) {
  // Button codes run from 6 to 19; 0 to 3 belong to the stick axes and 4 and 5 to the triggers, so
  // the three groups never collide.
  switch (button) {
    case GamepadButton::left_stick: return 6;
    case GamepadButton::right_stick: return 7;
    case GamepadButton::left_shoulder: return 8;
    case GamepadButton::right_shoulder: return 9;
    case GamepadButton::dpad_up: return 10;
    case GamepadButton::dpad_down: return 11;
    case GamepadButton::dpad_left: return 12;
    case GamepadButton::dpad_right: return 13;
    case GamepadButton::face_bottom: return 14;
    case GamepadButton::face_right: return 15;
    case GamepadButton::face_left: return 16;
    case GamepadButton::face_top: return 17;
    case GamepadButton::start: return 18;
    case GamepadButton::select: return 19;
    case GamepadButton::face_extra_1:
    case GamepadButton::face_extra_2:
    case GamepadButton::left_trigger:
    case GamepadButton::right_trigger:
    case GamepadButton::mode:
    case GamepadButton::unknown: return std::nullopt;
  }
  return std::nullopt;
}

// Trigger axes get no code because the standard poll reports triggers from button_changed, as 4
// and 5.
std::optional<uint32_t> standard_axis_code(GamepadAxis axis) {
  switch (axis) {
    case GamepadAxis::left_stick_x: return 0;
    case GamepadAxis::left_stick_y: return 1;
    case GamepadAxis::right_stick_x: return 2;
    case GamepadAxis::right_stick_y: return 3;
    case GamepadAxis::left_trigger:
    case GamepadAxis::right_trigger:
    case GamepadAxis::dpad_x:
    case GamepadAxis::dpad_y:
    case GamepadAxis::unknown: return std::nullopt;
  }
  return std::nullopt;
}

// Each case looks at the incoming code only, so renames do not chain: 0x10006 becomes 0x10007 and
// stops there. Three hat codes change places in a ring while hat up passes through. For 0x10003
// the range 0 to 1 is stretched to -1 to 1: 0.25 becomes -0.5.
GamepadEvent classic_button_change(uint32_t native, float value) {
  switch (native) {
    case 0x10003: return {0x10003, 2.0F * value - 1.0F};
    case 0x10006: return {0x10007, value};
    case 0x10007: return {0x10009, value};
    case 0xFFFFFFFF: return {0xFFFFFFFE, value};
    case 0xFFFFFFFE: return {0xFFFFFFFD, value};
    case 0xFFFFFFFD: return {0xFFFFFFFF, value};
    default: return {native, value};
  }
}

// The last three cases shift -1 to 1 into 0 to 1, so 0 becomes 0.5. The case 0x10005 also reverses
// direction: -1 gives 1 and 1 gives 0.
GamepadEvent classic_axis_change(uint32_t native, float value) {
  switch (native) {
    case 0x10001: return {0x10001, -value};
    case 0x10005: return {0x10005, 0.5F - 0.5F * value};
    case 0x10008: return {0x10006, 0.5F * value + 0.5F};
    case 0x10009: return {0x1000A, 0.5F * value + 0.5F};
    case 0x1000A: return {0x10008, 0.5F * value + 0.5F};
    default: return {native, value};
  }
}

}  // namespace

std::optional<GamepadEvent> standard_gamepad_event(const GamepadSourceEvent& event) {
  switch (event.kind) {
    case GamepadEventKind::button_pressed:
    case GamepadEventKind::button_released:
      if (const auto code = standard_button_code(event.button)) {
        return GamepadEvent(*code,
                            event.kind == GamepadEventKind::button_pressed ? 1.0F : 0.0F);
      }
      return std::nullopt;
    // Only the triggers report a value here. A plain button is covered by its press and release,
    // so a value change for it must not add a second event.
    case GamepadEventKind::button_changed:
      if (event.button == GamepadButton::left_trigger) return GamepadEvent(4, event.value);
      if (event.button == GamepadButton::right_trigger) return GamepadEvent(5, event.value);
      return std::nullopt;
    case GamepadEventKind::axis_changed:
      if (const auto code = standard_axis_code(event.axis)) {
        return GamepadEvent(*code, event.value);
      }
      return std::nullopt;
    case GamepadEventKind::button_repeated:
    case GamepadEventKind::connected:
    case GamepadEventKind::disconnected:
    case GamepadEventKind::dropped:
    case GamepadEventKind::force_feedback_completed: return std::nullopt;
  }
  return std::nullopt;
}

// Takes the two kinds that carry a value. Presses and releases are left out, so a button reaches
// this poll only through its button_changed event.
std::optional<GamepadEvent> classic_gamepad_event(const GamepadSourceEvent& event) {
  switch (event.kind) {
    case GamepadEventKind::button_changed: return classic_button_change(event.native, event.value);
    case GamepadEventKind::axis_changed: return classic_axis_change(event.native, event.value);
    default: return std::nullopt;
  }
}

GamepadContext::GamepadContext(GamepadSourceFactory open_source)
    : open_source_(std::move(open_source)) {}

Result<std::vector<GamepadEvent>> GamepadContext::get_gamepad_events() {
  return drain(standard_gamepad_event);
}

Result<std::vector<GamepadEvent>> GamepadContext::get_gamepad_events_classic() {
  return drain(classic_gamepad_event);
}

Result<std::vector<GamepadEvent>> GamepadContext::drain(
    std::optional<GamepadEvent> (*convert)(const GamepadSourceEvent&)) {
  std::lock_guard lock(mutex_);
  if (!opened_) {
    // Set before the factory runs, so that a failed opening is remembered and not tried again at
    // every poll.
    opened_ = true;
    // Calling an empty std::function would throw; a missing factory becomes an ordinary error
    // instead.
    auto opened = open_source_ ? open_source_()
                               : Result<std::unique_ptr<GamepadSource>>(
                                     Err{std::string("no gamepad library")});
    // A success holding a null pointer counts as a failure too; otherwise source_ would stay null
    // with no reason in open_error_.
    if (opened.ok() && opened.value() == nullptr) opened = Err{std::string("no gamepad library")};
    if (opened.ok()) {
      source_ = std::move(opened).value();
    } else {
      open_error_ = opened.error();
    }
  }
  if (!source_) return Err{open_error_};

  std::vector<GamepadEvent> events;
  // Counts events pulled, not events kept: a poll can use up its limit and still return an empty
  // list. The limit also ends the loop when events arrive as fast as they are read.
  for (size_t taken = 0; taken < kMaxEventsPerPoll; ++taken) {
    const auto event = source_->next_event();
    if (!event) break;
    if (auto converted = convert(*event)) events.push_back(*converted);
  }
  return events;
}

GamepadContext& default_gamepad_context() {
  // The pointer is never deleted, so no destructor runs at process exit while another thread may
  // still be polling. The language makes this first initialisation thread-safe.
  static auto* context = new GamepadContext(open_sdl_gamepad_source);
  return *context;
}

Result<std::vector<GamepadEvent>> get_gamepad_events(GamepadContext& context) {
  return context.get_gamepad_events();
}

Result<std::vector<GamepadEvent>> get_gamepad_events_classic(GamepadContext& context) {
  return context.get_gamepad_events_classic();
}

}  // namespace quillon
