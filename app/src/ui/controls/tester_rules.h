// The event tables of the gamepad testers and the key capturer's key rules, without a window.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillon::ui::controls {

struct JoystickState {
  double x = 0;
  double y = 0;
  bool pressed = false;
  friend bool operator==(const JoystickState&, const JoystickState&) = default;
};

struct PadEvent {
  uint32_t id = 0;
  double value = 0;
};

// What one event changed, so that only its control redraws.
struct PadSlot {
  enum class Kind { leftStick, rightStick, trigger, button, axis };
  Kind kind;
  int index = 0;  // trigger 0 LT, 1 RT; the button or axis number
  friend bool operator==(const PadSlot&, const PadSlot&) = default;
};

// The values a tester shows, all at rest at first, and the tables that apply the poll's
// events to them. A value that is not a number counts as 0 (and as not pressed).
class GamepadValues {
 public:
  explicit GamepadValues(bool classic) : _classic(classic) {}
  bool classic() const { return _classic; }

  // Applies events in order; answers the slot each changed (an event for no slot answers
  // nothing; an unknown XInput id is reported on the console).
  std::vector<PadSlot> apply(const std::vector<PadEvent>& events);

  const JoystickState& leftStick() const { return _left; }
  const JoystickState& rightStick() const { return _right; }
  // XInput: LT, RT.
  double trigger(int i) const { return _triggers.at(static_cast<size_t>(i)); }
  // XInput: 12 buttons in the order LB, RB, up, down, left, right, A, B, X, Y, start, menu
  // (event ids 8 to 19); classic: 16 buttons.
  bool button(int i) const { return _buttons.at(static_cast<size_t>(i)); }
  int buttonCount() const { return _classic ? 16 : 12; }
  // Classic: 12 axis values.
  double axis(int i) const { return _axes.at(static_cast<size_t>(i)); }

  static bool isPressed(double v) { return v > 0.5; }

 private:
  std::optional<PadSlot> applyXinput(const PadEvent& e);
  std::optional<PadSlot> applyClassic(const PadEvent& e);

  bool _classic;
  JoystickState _left, _right;
  std::array<double, 2> _triggers{};
  std::array<bool, 16> _buttons{};
  std::array<double, 12> _axes{};
};

// The labels and colours of the testers' controls.
struct PadButtonLook {
  QString label;
  uint32_t color;
};
// XInput buttons by button index (event id - 8).
const std::array<PadButtonLook, 12>& xinputButtons();
// The order of the XInput badge rows: LB, RB, left, right, up, down / start, menu, A, B, X, Y.
const std::array<int, 12>& xinputButtonOrder();
// Classic button labels "1" .. "12", then the four directions.
QString classicButtonLabel(int index);
// The classic axes shown, in order, with their labels: 4 "X", 8 "A", 5 "Y", 9 "R", 6 "TH",
// 10 "T", 7 "E".
const std::array<std::pair<int, const char*>, 7>& classicAxisBars();

// The knob of a stick drawing in a box: offset (x r, y r) limited to the circle's radius.
struct StickGeometry {
  double radius;      // s / 2
  double knobRadius;  // s x 0.173 / 2
  double dx, dy;      // knob offset from the centre
};
StickGeometry stickGeometry(double width, double height, double x, double y);
// A bar's filled width for a value (|v| x 180; not limited to the box), and whether it is the
// negative colour.
double barFill(double value, double width = 180);

// --- key capturer

// The captured key of a key press: the USB HID usage (page 7 shifted, plus the usage) of the
// native scan code (on X the key code, which is the Linux input code + 8), or none.
std::optional<uint32_t> usageOfNativeScanCode(uint32_t nativeScanCode);
// The shown name of a usage, or none when the key table has no name for it.
std::optional<QString> usageName(uint32_t keyUsage);

inline constexpr uint32_t kUsageKeyA = 0x70004;

}  // namespace quillon::ui::controls
