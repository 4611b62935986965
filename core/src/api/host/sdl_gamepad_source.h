// The system's game controllers through SDL2's game controller API and its built-in
// controller mapping database (which honours SDL's own SDL_GAMECONTROLLERCONFIG).
//
// A controller that the database knows is reported by its standard buttons and axes, each
// with the native code of the raw button, axis or hat direction that the mapping binds to
// it; its raw controls that the mapping leaves out, and every control of a joystick that the
// database does not know, are reported with an unknown standard control and their native
// code. Stick values run from -1 to 1 (vertical axes positive up), analog triggers from 0
// to 1, buttons change between 1.0 and 0.0.
#pragma once

#include <memory>

#include "api/gamepad.h"
#include "api/result.h"

namespace quillon {

// Starts SDL's game controller subsystem and opens every controller already attached; fails
// with SDL's reason. Controllers attached later are opened as they appear.
Result<std::unique_ptr<GamepadSource>> open_sdl_gamepad_source();

}  // namespace quillon
