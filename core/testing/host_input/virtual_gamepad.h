// A virtual game controller or joystick of SDL2, for the gamepad tests: attached while the
// object lives, with controls that the test sets.
#pragma once

#include <cstdint>
#include <memory>

#include "api/result.h"

namespace quillon::testing {

// The controls of attach_controller, in SDL's order.
enum VirtualButton : int {
  kButtonA,  // bottom face button
  kButtonB,
  kButtonX,
  kButtonY,
  kButtonBack,
  kButtonGuide,
  kButtonStart,
  kButtonLeftStick,
  kButtonRightStick,
  kButtonLeftShoulder,
  kButtonRightShoulder,
  kButtonDpadUp,
  kButtonDpadDown,
  kButtonDpadLeft,
  kButtonDpadRight,
};
enum VirtualAxis : int {
  kAxisLeftX,
  kAxisLeftY,  // positive down, as SDL has it
  kAxisRightX,
  kAxisRightY,
  kAxisTriggerLeft,
  kAxisTriggerRight,
};
// Hat directions.
inline constexpr uint8_t kHatUp = 1;
inline constexpr uint8_t kHatRight = 2;
inline constexpr uint8_t kHatDown = 4;
inline constexpr uint8_t kHatLeft = 8;

class VirtualGamepad {
 public:
  // A standard game controller: SDL's controller buttons and axes, in SDL's order, under a
  // mapping that SDL makes for it.
  static Result<std::unique_ptr<VirtualGamepad>> attach_controller();
  // A joystick that no mapping knows, with these raw controls.
  static Result<std::unique_ptr<VirtualGamepad>> attach_joystick(int axes, int buttons, int hats);
  ~VirtualGamepad();

  VirtualGamepad(const VirtualGamepad&) = delete;
  VirtualGamepad& operator=(const VirtualGamepad&) = delete;

  // New control values; they become events at SDL's next pump (the next poll).
  bool set_axis(int axis, int16_t value);
  bool set_button(int button, bool pressed);
  bool set_hat(int hat, uint8_t directions);

 private:
  friend class VirtualGamepadAccess;
  explicit VirtualGamepad(void* joystick) : joystick_(joystick) {}

  void* joystick_;  // SDL_Joystick*
};

}  // namespace quillon::testing
