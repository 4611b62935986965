#include "api/host/sdl_gamepad_source.h"

#include <SDL.h>
#include <dlfcn.h>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace quillon {
namespace {

// The functions of SDL 2 that the source calls. SDL is loaded when the first gamepad source
// opens, not with the library: it brings some thirty libraries of its own (sound, Wayland,
// DRM), which would otherwise be loaded, and relocated, at every start of the application.
struct SdlApi {
  decltype(&::SDL_SetHint) set_hint = nullptr;
  decltype(&::SDL_FlushEvents) flush_events = nullptr;
  decltype(&::SDL_QuitSubSystem) quit_subsystem = nullptr;
  decltype(&::SDL_PumpEvents) pump_events = nullptr;
  decltype(&::SDL_PeepEvents) peep_events = nullptr;
  decltype(&::SDL_NumJoysticks) num_joysticks = nullptr;
  decltype(&::SDL_JoystickOpen) joystick_open = nullptr;
  decltype(&::SDL_JoystickGetDeviceInstanceID) joystick_instance_id = nullptr;
  decltype(&::SDL_JoystickClose) joystick_close = nullptr;
  decltype(&::SDL_IsGameController) is_game_controller = nullptr;
  decltype(&::SDL_InitSubSystem) init_subsystem = nullptr;
  decltype(&::SDL_GetError) get_error = nullptr;
  decltype(&::SDL_GameControllerOpen) controller_open = nullptr;
  decltype(&::SDL_GameControllerGetJoystick) controller_joystick = nullptr;
  decltype(&::SDL_GameControllerGetBindForButton) controller_bind_for_button = nullptr;
  decltype(&::SDL_GameControllerGetBindForAxis) controller_bind_for_axis = nullptr;
  decltype(&::SDL_GameControllerClose) controller_close = nullptr;
};

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// SDL's functions, or why they are not there; loaded once per process.
const Result<SdlApi>& load_sdl() {
  static const Result<SdlApi> loaded = []() -> Result<SdlApi> {
    // Never closed: SDL keeps threads and state until the process ends.
    void* handle = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      return Err{std::string("the gamepad library (") + kSdlLibrary + ") could not be loaded: " +
                 (why != nullptr ? why : "unknown error")};
    }
    SdlApi api;
    std::string missing;
    const auto find = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
      if (slot == nullptr) missing = name;
      return slot != nullptr;
    };
    const bool all = find(api.set_hint, "SDL_SetHint") &&
                     find(api.flush_events, "SDL_FlushEvents") &&
                     find(api.quit_subsystem, "SDL_QuitSubSystem") &&
                     find(api.pump_events, "SDL_PumpEvents") &&
                     find(api.peep_events, "SDL_PeepEvents") &&
                     find(api.num_joysticks, "SDL_NumJoysticks") &&
                     find(api.joystick_open, "SDL_JoystickOpen") &&
                     find(api.joystick_instance_id, "SDL_JoystickGetDeviceInstanceID") &&
                     find(api.joystick_close, "SDL_JoystickClose") &&
                     find(api.is_game_controller, "SDL_IsGameController") &&
                     find(api.init_subsystem, "SDL_InitSubSystem") &&
                     find(api.get_error, "SDL_GetError") &&
                     find(api.controller_open, "SDL_GameControllerOpen") &&
                     find(api.controller_joystick, "SDL_GameControllerGetJoystick") &&
                     find(api.controller_bind_for_button, "SDL_GameControllerGetBindForButton") &&
                     find(api.controller_bind_for_axis, "SDL_GameControllerGetBindForAxis") &&
                     find(api.controller_close, "SDL_GameControllerClose");
    if (!all) {
      return Err{std::string("the gamepad library (") + kSdlLibrary + ") has no " + missing};
    }
    return api;
  }();
  return loaded;
}

// Only called once load_sdl() succeeded (open_sdl_gamepad_source checks it first).
const SdlApi& sdl() { return load_sdl().value(); }

constexpr size_t kButtonCount = SDL_CONTROLLER_BUTTON_MAX;
constexpr size_t kAxisCount = SDL_CONTROLLER_AXIS_MAX;

GamepadButton standard_button(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::face_bottom;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::face_right;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::face_left;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::face_top;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::select;
    case SDL_CONTROLLER_BUTTON_GUIDE: return GamepadButton::mode;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::left_stick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::right_stick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::left_shoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::right_shoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::dpad_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::dpad_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::dpad_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::dpad_right;
    default: return GamepadButton::unknown;
  }
}

// A stick value of -32768 to 32767 as -1 to 1.
float stick_value(int16_t value) {
  const float scaled = static_cast<float>(value) / 32767.0F;
  return scaled < -1.0F ? -1.0F : scaled;
}

// A trigger value of 0 to 32767 as 0 to 1.
float trigger_value(int16_t value) { return value <= 0 ? 0.0F : stick_value(value); }

uint32_t hat_direction_code(uint8_t direction) {
  switch (direction) {
    case SDL_HAT_UP: return kNativeHatUp;
    case SDL_HAT_RIGHT: return kNativeHatRight;
    case SDL_HAT_DOWN: return kNativeHatDown;
    default: return kNativeHatLeft;
  }
}

std::optional<uint32_t> bound_native(const SDL_GameControllerButtonBind& bind) {
  switch (bind.bindType) {
    case SDL_CONTROLLER_BINDTYPE_BUTTON:
      return native_code(kNativeButtonKind, static_cast<uint32_t>(bind.value.button));
    case SDL_CONTROLLER_BINDTYPE_AXIS:
      return native_code(kNativeAxisKind, static_cast<uint32_t>(bind.value.axis));
    case SDL_CONTROLLER_BINDTYPE_HAT:
      switch (bind.value.hat.hat_mask) {
        case SDL_HAT_UP:
        case SDL_HAT_RIGHT:
        case SDL_HAT_DOWN:
        case SDL_HAT_LEFT:
          return hat_direction_code(static_cast<uint8_t>(bind.value.hat.hat_mask));
        default:
          return native_code(kNativeHatKind, static_cast<uint32_t>(bind.value.hat.hat));
      }
    default: return std::nullopt;
  }
}

struct Device {
  SDL_Joystick* joystick = nullptr;
  SDL_GameController* controller = nullptr;  // null for a joystick that no mapping knows
  std::array<uint32_t, kButtonCount> button_native{};
  std::array<uint32_t, kAxisCount> axis_native{};
  // Raw controls that the mapping binds to a standard control: their events come as
  // controller events.
  std::map<uint8_t, bool> bound_buttons;
  std::map<uint8_t, bool> bound_axes;
  std::map<uint8_t, bool> bound_hats;
  std::map<uint8_t, uint8_t> hat_states;  // unbound hats: the directions held

  void learn_bindings() {
    bound_buttons.clear();
    bound_axes.clear();
    bound_hats.clear();
    if (controller == nullptr) return;
    auto note = [this](const SDL_GameControllerButtonBind& bind) {
      switch (bind.bindType) {
        case SDL_CONTROLLER_BINDTYPE_BUTTON:
          bound_buttons[static_cast<uint8_t>(bind.value.button)] = true;
          break;
        case SDL_CONTROLLER_BINDTYPE_AXIS:
          bound_axes[static_cast<uint8_t>(bind.value.axis)] = true;
          break;
        case SDL_CONTROLLER_BINDTYPE_HAT:
          bound_hats[static_cast<uint8_t>(bind.value.hat.hat)] = true;
          break;
        default: break;
      }
    };
    for (size_t b = 0; b < kButtonCount; ++b) {
      const auto bind = sdl().controller_bind_for_button(
          controller, static_cast<SDL_GameControllerButton>(b));
      button_native.at(b) = bound_native(bind).value_or(0);
      note(bind);
    }
    for (size_t a = 0; a < kAxisCount; ++a) {
      const auto bind =
          sdl().controller_bind_for_axis(controller, static_cast<SDL_GameControllerAxis>(a));
      axis_native.at(a) = bound_native(bind).value_or(0);
      note(bind);
    }
  }

  void close() {
    if (controller != nullptr) {
      sdl().controller_close(controller);
    } else if (joystick != nullptr) {
      sdl().joystick_close(joystick);
    }
    controller = nullptr;
    joystick = nullptr;
  }
};

class SdlGamepadSource final : public GamepadSource {
 public:
  SdlGamepadSource() = default;
  SdlGamepadSource(const SdlGamepadSource&) = delete;
  SdlGamepadSource& operator=(const SdlGamepadSource&) = delete;

  ~SdlGamepadSource() override {
    for (auto& [id, device] : devices_) device.close();
    sdl().quit_subsystem(SDL_INIT_GAMECONTROLLER);
  }

  void open_present() {
    const int count = sdl().num_joysticks();
    for (int index = 0; index < count; ++index) open_device(index);
  }

  // One pump of SDL per drain: its events are handed out, then "none pending" ends the
  // drain, and the next drain pumps again.
  std::optional<GamepadSourceEvent> next_event() override {
    if (pending_.empty() && !pumped_) {
      pumped_ = true;
      fetch();
    }
    if (pending_.empty()) {
      pumped_ = false;
      return std::nullopt;
    }
    GamepadSourceEvent event = pending_.front();
    pending_.pop_front();
    return event;
  }

 private:
  void fetch() {
    sdl().pump_events();
    constexpr int kBatch = 64;
    std::array<SDL_Event, kBatch> batch{};
    for (;;) {
      const int taken = sdl().peep_events(batch.data(), kBatch, SDL_GETEVENT, SDL_JOYAXISMOTION,
                                       SDL_FINGERDOWN - 1);
      for (int i = 0; i < taken; ++i) handle(batch.at(static_cast<size_t>(i)));
      if (taken < kBatch) break;
    }
    // Nothing else is read from SDL's queue: keep it from filling up.
    sdl().flush_events(SDL_FIRSTEVENT, SDL_JOYAXISMOTION - 1);
    sdl().flush_events(SDL_FINGERDOWN, SDL_LASTEVENT);
  }

  void open_device(int index) {
    const SDL_JoystickID id = sdl().joystick_instance_id(index);
    if (id < 0 || devices_.count(id) != 0) return;
    Device device;
    if (sdl().is_game_controller(index) == SDL_TRUE) {
      device.controller = sdl().controller_open(index);
      if (device.controller != nullptr) {
        device.joystick = sdl().controller_joystick(device.controller);
      }
    }
    if (device.controller == nullptr) device.joystick = sdl().joystick_open(index);
    if (device.joystick == nullptr) return;
    device.learn_bindings();
    devices_.emplace(id, std::move(device));
    push({GamepadEventKind::connected});
  }

  void close_device(SDL_JoystickID id) {
    const auto it = devices_.find(id);
    if (it == devices_.end()) return;
    it->second.close();
    devices_.erase(it);
    push({GamepadEventKind::disconnected});
  }

  Device* device(SDL_JoystickID id) {
    const auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : &it->second;
  }

  void push(const GamepadSourceEvent& event) { pending_.push_back(event); }

  void push_button(GamepadButton button, uint32_t native, bool down) {
    push({down ? GamepadEventKind::button_pressed : GamepadEventKind::button_released, button,
          GamepadAxis::unknown, 0.0F, native});
    push({GamepadEventKind::button_changed, button, GamepadAxis::unknown, down ? 1.0F : 0.0F,
          native});
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_JOYDEVICEADDED: open_device(event.jdevice.which); break;
      case SDL_JOYDEVICEREMOVED: close_device(event.jdevice.which); break;
      case SDL_CONTROLLERDEVICEREMAPPED:
        if (Device* d = device(event.cdevice.which)) d->learn_bindings();
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const Device* d = device(event.cbutton.which);
        if (d == nullptr || event.cbutton.button >= kButtonCount) break;
        push_button(standard_button(event.cbutton.button),
                    d->button_native.at(event.cbutton.button),
                    event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      }
      case SDL_CONTROLLERAXISMOTION: handle_controller_axis(event.caxis); break;
      case SDL_JOYAXISMOTION: {
        const Device* d = device(event.jaxis.which);
        if (d == nullptr || d->bound_axes.count(event.jaxis.axis) != 0) break;
        push({GamepadEventKind::axis_changed, GamepadButton::unknown, GamepadAxis::unknown,
              stick_value(event.jaxis.value), native_code(kNativeAxisKind, event.jaxis.axis)});
        break;
      }
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP: {
        const Device* d = device(event.jbutton.which);
        if (d == nullptr || d->bound_buttons.count(event.jbutton.button) != 0) break;
        push_button(GamepadButton::unknown, native_code(kNativeButtonKind, event.jbutton.button),
                    event.type == SDL_JOYBUTTONDOWN);
        break;
      }
      case SDL_JOYHATMOTION: handle_hat(event.jhat); break;
      default: break;
    }
  }

  void handle_controller_axis(const SDL_ControllerAxisEvent& event) {
    const Device* d = device(event.which);
    if (d == nullptr || event.axis >= kAxisCount) return;
    const uint32_t native = d->axis_native.at(event.axis);
    auto axis = [&](GamepadAxis which, float value) {
      push({GamepadEventKind::axis_changed, GamepadButton::unknown, which, value, native});
    };
    auto trigger = [&](GamepadButton which) {
      push({GamepadEventKind::button_changed, which, GamepadAxis::unknown,
            trigger_value(event.value), native});
    };
    switch (event.axis) {
      case SDL_CONTROLLER_AXIS_LEFTX: axis(GamepadAxis::left_stick_x, stick_value(event.value)); break;
      case SDL_CONTROLLER_AXIS_LEFTY: axis(GamepadAxis::left_stick_y, -stick_value(event.value)); break;
      case SDL_CONTROLLER_AXIS_RIGHTX: axis(GamepadAxis::right_stick_x, stick_value(event.value)); break;
      case SDL_CONTROLLER_AXIS_RIGHTY: axis(GamepadAxis::right_stick_y, -stick_value(event.value)); break;
      case SDL_CONTROLLER_AXIS_TRIGGERLEFT: trigger(GamepadButton::left_trigger); break;
      case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: trigger(GamepadButton::right_trigger); break;
      default: break;
    }
  }

  void handle_hat(const SDL_JoyHatEvent& event) {
    Device* d = device(event.which);
    if (d == nullptr || d->bound_hats.count(event.hat) != 0) return;
    uint8_t& held = d->hat_states[event.hat];
    const uint8_t now = event.value;
    constexpr std::array<uint8_t, 4> kDirections = {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN,
                                                    SDL_HAT_LEFT};
    for (const uint8_t direction : kDirections) {
      const bool was = (held & direction) != 0;
      const bool is = (now & direction) != 0;
      if (was != is) push_button(GamepadButton::unknown, hat_direction_code(direction), is);
    }
    held = now;
  }

  std::map<SDL_JoystickID, Device> devices_;
  std::deque<GamepadSourceEvent> pending_;
  bool pumped_ = false;
};

}  // namespace

Result<std::unique_ptr<GamepadSource>> open_sdl_gamepad_source() {
  if (const auto& loaded = load_sdl(); !loaded.ok()) return Err{loaded.error()};
  // SDL must leave the host's signals alone, and name face buttons by their place.
  sdl().set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl().set_hint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  if (sdl().init_subsystem(SDL_INIT_GAMECONTROLLER) != 0) {
    return Err{std::string("the gamepad library could not be started: ") + sdl().get_error()};
  }
  auto source = std::make_unique<SdlGamepadSource>();
  source->open_present();
  return std::unique_ptr<GamepadSource>(std::move(source));
}

}  // namespace quillon
