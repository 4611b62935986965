/*
 * Creates virtual joysticks inside SDL and drives their axes, buttons and hats. Both public attach
 * functions fill a description and pass it to one helper, which starts the joystick subsystem,
 * attaches the device and opens it. The resulting object owns all three steps, and its destructor
 * undoes them in reverse order.
 */
#include "testing/host_input/virtual_gamepad.h"

#include <SDL.h>

#include <string>

namespace quillon::testing {

constexpr int sdl(int v) { return v; }
// These checks tie the header's own constants to SDL's numbers at compile time, so a mismatch
// stops the build instead of moving the wrong control.
static_assert(kButtonA == sdl(SDL_CONTROLLER_BUTTON_A) &&
              kButtonGuide == sdl(SDL_CONTROLLER_BUTTON_GUIDE) &&
              kButtonRightShoulder == sdl(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) &&
              kButtonDpadRight == sdl(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
static_assert(kAxisLeftY == sdl(SDL_CONTROLLER_AXIS_LEFTY) &&
              kAxisTriggerRight == sdl(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
static_assert(kHatUp == SDL_HAT_UP && kHatRight == SDL_HAT_RIGHT && kHatDown == SDL_HAT_DOWN &&
              kHatLeft == SDL_HAT_LEFT);

namespace {

SDL_Joystick* as_joystick(void* j) { return static_cast<SDL_Joystick*>(j); }

Result<std::unique_ptr<VirtualGamepad>> attach(const SDL_VirtualJoystickDesc& desc);

}  // namespace

class VirtualGamepadAccess {
 public:
  // From here the object owns the open joystick, the attached device and one subsystem reference.
  static std::unique_ptr<VirtualGamepad> make(SDL_Joystick* joystick) {
    return std::unique_ptr<VirtualGamepad>(new VirtualGamepad(joystick));
  }
};

namespace {

Result<std::unique_ptr<VirtualGamepad>> attach(const SDL_VirtualJoystickDesc& desc) {
  // Set before the subsystem starts, because SDL reads it while initializing; otherwise SDL may
  // take over the process's interrupt and termination signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL counts these starts, so each successful one needs exactly one quit: on the failure paths
  // below or in the destructor.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    return Err{std::string("SDL joystick subsystem: ") + SDL_GetError()};
  }
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return Err{std::string("virtual joystick: ") + SDL_GetError()};
  }
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (joystick == nullptr) {
    // A device that could not be opened is still attached and would show up in later joystick
    // listings.
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return Err{std::string("open virtual joystick: ") + SDL_GetError()};
  }
  return VirtualGamepadAccess::make(joystick);
}

}  // namespace

Result<std::unique_ptr<VirtualGamepad>> VirtualGamepad::attach_controller() {
  SDL_VirtualJoystickDesc desc;
  // Zeroing leaves the optional callbacks null and the fields not set below, such as the hat
  // count, at 0.
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "test controller";
  return attach(desc);
}

Result<std::unique_ptr<VirtualGamepad>> VirtualGamepad::attach_joystick(int axes, int buttons,
                                                                        int hats) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
  // SDL stores these counts in 16 bits, so callers must pass values from 0 to 65535.
  desc.naxes = static_cast<Uint16>(axes);
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.nhats = static_cast<Uint16>(hats);
  desc.name = "test joystick";
  return attach(desc);
}

VirtualGamepad::~VirtualGamepad() {
  // The instance ID has to be read while the joystick is still open. Detaching needs a device
  // index, and indices shift as devices come and go, so the loop looks up the current index by
  // this ID.
  const SDL_JoystickID id = SDL_JoystickInstanceID(as_joystick(joystick_));
  SDL_JoystickClose(as_joystick(joystick_));
  for (int index = 0; index < SDL_NumJoysticks(); ++index) {
    if (SDL_JoystickGetDeviceInstanceID(index) == id) {
      SDL_JoystickDetachVirtual(index);
      break;
    }
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool VirtualGamepad::set_axis(int axis, int16_t value) {
  // SDL applies a virtual value at its next joystick update, so a reader sees the change only
  // after that; the same holds for buttons and hats.
  return SDL_JoystickSetVirtualAxis(as_joystick(joystick_), axis, value) == 0;
}

bool VirtualGamepad::set_button(int button, bool pressed) {
  return SDL_JoystickSetVirtualButton(as_joystick(joystick_), button,
                                      pressed ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool VirtualGamepad::set_hat(int hat, uint8_t directions) {
  // Directions combine as bits: kHatUp | kHatRight is 1 | 2 = 3, the upper right diagonal, and 0
  // centres the hat.
  return SDL_JoystickSetVirtualHat(as_joystick(joystick_), hat, directions) == 0;
}

}  // namespace quillon::testing
