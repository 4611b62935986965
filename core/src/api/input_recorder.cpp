#include "api/input_recorder.h"

#include <array>
#include <limits>
#include <string>
#include <utility>

#include "api/host/x11_record_source.h"
#include "api/log.h"

namespace quillon {
namespace {

// The named keys: Linux input event code and usage id on the USB HID keyboard page. An X key
// code is the input event code + 8.
struct NamedKey {
  uint16_t input_code;
  uint8_t usage;
};

constexpr NamedKey kNamedKeys[] = {
    // Letters A to Z.
    {30, 0x04}, {48, 0x05}, {46, 0x06}, {32, 0x07}, {18, 0x08}, {33, 0x09}, {34, 0x0A},
    {35, 0x0B}, {23, 0x0C}, {36, 0x0D}, {37, 0x0E}, {38, 0x0F}, {50, 0x10}, {49, 0x11},
    {24, 0x12}, {25, 0x13}, {16, 0x14}, {19, 0x15}, {31, 0x16}, {20, 0x17}, {22, 0x18},
    {47, 0x19}, {17, 0x1A}, {45, 0x1B}, {21, 0x1C}, {44, 0x1D},
    // Digits 1 to 9, then 0, of the main block.
    {2, 0x1E}, {3, 0x1F}, {4, 0x20}, {5, 0x21}, {6, 0x22}, {7, 0x23}, {8, 0x24}, {9, 0x25},
    {10, 0x26}, {11, 0x27},
    // Return, Escape, Backspace, Tab, Space.
    {28, 0x28}, {1, 0x29}, {14, 0x2A}, {15, 0x2B}, {57, 0x2C},
    // Minus, equal, left bracket, right bracket, backslash.
    {12, 0x2D}, {13, 0x2E}, {26, 0x2F}, {27, 0x30}, {43, 0x31},
    // Semicolon, apostrophe, grave accent, comma, dot, slash.
    {39, 0x33}, {40, 0x34}, {41, 0x35}, {51, 0x36}, {52, 0x37}, {53, 0x38},
    // Caps Lock.
    {58, 0x39},
    // F1 to F12.
    {59, 0x3A}, {60, 0x3B}, {61, 0x3C}, {62, 0x3D}, {63, 0x3E}, {64, 0x3F}, {65, 0x40},
    {66, 0x41}, {67, 0x42}, {68, 0x43}, {87, 0x44}, {88, 0x45},
    // Print Screen (SysRq), Scroll Lock, Pause.
    {99, 0x46}, {70, 0x47}, {119, 0x48},
    // Insert, Home, Page Up, Delete, End, Page Down.
    {110, 0x49}, {102, 0x4A}, {104, 0x4B}, {111, 0x4C}, {107, 0x4D}, {109, 0x4E},
    // Arrows right, left, down, up.
    {106, 0x4F}, {105, 0x50}, {108, 0x51}, {103, 0x52},
    // Num Lock.
    {69, 0x53},
    // Keypad divide, multiply, minus, plus, Enter.
    {98, 0x54}, {55, 0x55}, {74, 0x56}, {78, 0x57}, {96, 0x58},
    // Keypad 1 to 9, then keypad 0.
    {79, 0x59}, {80, 0x5A}, {81, 0x5B}, {75, 0x5C}, {76, 0x5D}, {77, 0x5E}, {71, 0x5F},
    {72, 0x60}, {73, 0x61}, {82, 0x62},
    // Keypad decimal point (Delete).
    {83, 0x63},
    // The extra key of ISO keyboards between left Shift and Z.
    {86, 0x64},
    // The menu key (Compose): the Application key of the usage tables.
    {127, 0x65},
    // Left Control, Shift, Alt, Meta; right Control, Shift, Alt (Alt Gr), Meta.
    {29, 0xE0}, {42, 0xE1}, {56, 0xE2}, {125, 0xE3},
    {97, 0xE4}, {54, 0xE5}, {100, 0xE6}, {126, 0xE7},
};

constexpr uint32_t kXKeyCodeOffset = 8;

// Usage id by X key code; 0 for a key that is not named.
constexpr std::array<uint8_t, 256> kUsageByXKeyCode = [] {
  std::array<uint8_t, 256> table{};
  for (const NamedKey& key : kNamedKeys) table.at(key.input_code + kXKeyCodeOffset) = key.usage;
  return table;
}();

int32_t saturating_code(uint32_t value) {
  constexpr auto kMax = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(value > kMax ? kMax : value);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

int32_t key_usage_code(uint32_t platform_key) {
  if (platform_key < kUsageByXKeyCode.size() && kUsageByXKeyCode[platform_key] != 0) {
    return kUsageByXKeyCode[platform_key];
  }
  return saturating_code(platform_key);
}

int32_t button_code(const MouseButton& button) {
  switch (button.kind) {
    case MouseButton::Kind::left: return 1;
    case MouseButton::Kind::right: return 2;
    case MouseButton::Kind::middle: return 4;
    case MouseButton::Kind::extra: break;
  }
  if (button.extra_number >= 1 && button.extra_number <= 4) {
    return int32_t{8} << (button.extra_number - 1);
  }
  return saturating_code(button.extra_number);
}

uint64_t time_nanosec(std::chrono::system_clock::time_point time) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return since_epoch < 0 ? 0 : static_cast<uint64_t>(since_epoch);
}

bool KeyStates::press(uint32_t key) {
  std::lock_guard lock(mutex_);
  bool& pressed = pressed_[key];
  if (pressed) return false;
  pressed = true;
  return true;
}

void KeyStates::release(uint32_t key) {
  std::lock_guard lock(mutex_);
  pressed_[key] = false;
}

std::optional<InputEvent> to_input_event(const HostInputEvent& event, KeyStates& key_states) {
  const uint64_t time = time_nanosec(event.time);
  auto keyed = [time](InputEventType type, int32_t code) {
    return InputEvent(type, code, std::nullopt, std::nullopt, std::nullopt, std::nullopt, time);
  };
  return std::visit(
      Overloaded{
          [&](const HostKeyPress& e) -> std::optional<InputEvent> {
            if (!key_states.press(e.key)) return std::nullopt;
            return keyed(InputEventType::keyPress, key_usage_code(e.key));
          },
          [&](const HostKeyRelease& e) -> std::optional<InputEvent> {
            key_states.release(e.key);
            return keyed(InputEventType::keyRelease, key_usage_code(e.key));
          },
          [&](const HostButtonPress& e) -> std::optional<InputEvent> {
            return keyed(InputEventType::buttonPress, button_code(e.button));
          },
          [&](const HostButtonRelease& e) -> std::optional<InputEvent> {
            return keyed(InputEventType::buttonRelease, button_code(e.button));
          },
          [&](const HostPointerMove& e) -> std::optional<InputEvent> {
            return InputEvent(InputEventType::mouseMove, std::nullopt, e.x, e.y, std::nullopt,
                              std::nullopt, time);
          },
          [&](const HostWheelTurn& e) -> std::optional<InputEvent> {
            return InputEvent(InputEventType::mouseWheel, std::nullopt, std::nullopt,
                              std::nullopt, e.dx, e.dy, time);
          },
      },
      event.what);
}

InputRecorder::InputRecorder(InputSourceFactory make_source)
    : make_source_(std::move(make_source)) {}

InputRecorder::~InputRecorder() {
  std::jthread listener;
  {
    std::lock_guard lock(mutex_);
    listener = std::move(listener_);
  }
  if (listener.joinable()) {
    listener.request_stop();
    listener.join();
  }
}

bool InputRecorder::start_input_record(InputEventCallback callback) {
  auto shared = std::make_shared<const InputEventCallback>(std::move(callback));
  std::lock_guard lock(mutex_);
  callback_ = std::move(shared);
  if (!running_) {
    // A listener that ended (its capture failed) has left run() and no longer takes the lock,
    // so it can be joined here.
    if (listener_.joinable()) listener_.join();
    running_ = true;
    listener_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
  }
  return true;
}

bool InputRecorder::listening() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void InputRecorder::run(const std::stop_token& stop) {
  Result<Unit> outcome = Err{std::string("the input listener could not be made")};
  try {
    std::unique_ptr<InputSource> source = make_source_ ? make_source_() : nullptr;
    if (source) {
      outcome = source->listen([this](const HostInputEvent& event) { deliver(event); }, stop);
    }
  } catch (const std::exception& e) {
    outcome = Err{std::string("the input listener failed: ") + e.what()};
  } catch (...) {
    outcome = Err{std::string("the input listener failed")};
  }
  if (!outcome.ok()) print_error_line("Error: " + outcome.error());
  std::lock_guard lock(mutex_);
  running_ = false;
}

void InputRecorder::deliver(const HostInputEvent& event) {
  std::optional<InputEvent> input;
  try {
    input = to_input_event(event, key_states_);
  } catch (...) {
    return;  // out of memory: this event is lost, the next one is tried
  }
  if (!input) return;
  std::shared_ptr<const InputEventCallback> callback;
  {
    std::lock_guard lock(mutex_);
    callback = callback_;
  }
  if (!callback || !*callback) return;
  try {
    (*callback)(*input);
  } catch (...) {
    // The application's callable failed on this event; the next one is handled as usual.
  }
}

InputRecorder& default_input_recorder() {
  static auto* recorder =
      new InputRecorder([] { return make_x11_record_source(std::nullopt); });
  return *recorder;
}

namespace input_recorder {

void init_app() {}

bool start_input_record(InputEventCallback callback, InputRecorder& recorder) {
  return recorder.start_input_record(std::move(callback));
}

}  // namespace input_recorder
}  // namespace quillon
