/*
 * Turns the poll's numbered events into the values a gamepad tester shows and names the slot each
 * one changed. apply() takes one of two id tables by the mode fixed at construction, and a value
 * is stored before its slot is returned, so a control redrawn for the slot reads the new state.
 * The remaining functions keep no changing state: they give labels and orders, stick and bar
 * geometry, and the way from a native scan code to a usage and its name.
 */
#include "ui/controls/tester_rules.h"

#include <algorithm>
#include <cmath>

#include "bridge/diagnostics.h"
#include "ui/controls/control_rules.h"
#include "quillon/physical_keys.h"

namespace quillon::ui::controls {

std::vector<PadSlot> GamepadValues::apply(const std::vector<PadEvent>& events) {
  // A slot can appear more than once: an x and a y event of one stick give two equal entries.
  std::vector<PadSlot> changed;
  for (const PadEvent& e : events) {
    const auto slot = _classic ? applyClassic(e) : applyXinput(e);
    if (slot) changed.push_back(*slot);
  }
  return changed;
}

std::optional<PadSlot> GamepadValues::applyXinput(const PadEvent& e) {
  const double v = finiteOrZero(e.value);
  using K = PadSlot::Kind;
  switch (e.id) {
    case 0: _left.x = v; return PadSlot{K::leftStick};
    // The sign is turned because y grows downwards on the screen; the classic table stores y as it
    // comes.
    case 1: _left.y = -v; return PadSlot{K::leftStick};
    case 2: _right.x = v; return PadSlot{K::rightStick};
    case 3: _right.y = -v; return PadSlot{K::rightStick};
    case 4: _triggers[0] = v; return PadSlot{K::trigger, 0};
    case 5: _triggers[1] = v; return PadSlot{K::trigger, 1};
    case 6: _left.pressed = isPressed(v); return PadSlot{K::leftStick};
    case 7: _right.pressed = isPressed(v); return PadSlot{K::rightStick};
    default: break;
  }
  if (e.id >= 8 && e.id <= 19) {
    const int b = static_cast<int>(e.id - 8);
    _buttons.at(static_cast<size_t>(b)) = isPressed(v);
    return PadSlot{K::button, b};
  }
  client::Line() << "Unknown event id: " << e.id;
  return std::nullopt;
}

std::optional<PadSlot> GamepadValues::applyClassic(const PadEvent& e) {
  const double v = finiteOrZero(e.value);
  using K = PadSlot::Kind;
  // The four highest ids are the directions: 0xFFFFFFFC is button 12 and 0xFFFFFFFF button 15.
  // They are tested first, since the axis branch below would drop them.
  if (e.id >= 0xFFFFFFFCu) {
    const int b = 12 + static_cast<int>(e.id - 0xFFFFFFFCu);
    _buttons.at(static_cast<size_t>(b)) = isPressed(v);
    return PadSlot{K::button, b};
  }
  if (e.id < 0x10000u) {
    if (e.id >= 16) return std::nullopt;
    const int b = static_cast<int>(e.id);
    _buttons.at(static_cast<size_t>(b)) = isPressed(v);
    return PadSlot{K::button, b};
  }
  const uint32_t a = e.id - 0x10000u;
  switch (a) {
    case 0: _left.x = v; return PadSlot{K::leftStick};
    case 1: _left.y = v; return PadSlot{K::leftStick};
    case 2: _right.x = v; return PadSlot{K::rightStick};
    case 3: _right.y = v; return PadSlot{K::rightStick};
    default: break;
  }
  // Axes 0 to 3 have returned as sticks, so 4 to 11 remain; 0x10005 is axis 5.
  if (a < 12) {
    _axes.at(a) = v;
    return PadSlot{K::axis, static_cast<int>(a)};
  }
  return std::nullopt;
}

const std::array<PadButtonLook, 12>& xinputButtons() {
  static const std::array<PadButtonLook, 12> looks = {{
      {QStringLiteral("LB"), 0xFF0080FF}, {QStringLiteral("RB"), 0xFF0080FF},
      {QStringLiteral("\u25B4"), 0xFF0080FF}, {QStringLiteral("\u25BE"), 0xFF0080FF},
      {QStringLiteral("\u25C2"), 0xFF0080FF}, {QStringLiteral("\u25B8"), 0xFF0080FF},
      {QStringLiteral("A"), 0xFF6CC420}, {QStringLiteral("B"), 0xFFFF3E00},
      {QStringLiteral("X"), 0xFF0080FF}, {QStringLiteral("Y"), 0xFFFFCC1B},
      {QStringLiteral("\u25B6"), 0xFF0080FF}, {QStringLiteral("\u2261"), 0xFF0080FF},
  }};
  return looks;
}

const std::array<int, 12>& xinputButtonOrder() {
  static const std::array<int, 12> order = {0, 1, 4, 5, 2, 3, 10, 11, 6, 7, 8, 9};
  return order;
}

QString classicButtonLabel(int index) {
  static const char16_t* directions[] = {u"\u25B4", u"\u25BE", u"\u25C2", u"\u25B8"};
  if (index >= 12 && index < 16) return QString::fromUtf16(directions[index - 12]);
  return QString::number(index + 1);
}

const std::array<std::pair<int, const char*>, 7>& classicAxisBars() {
  static const std::array<std::pair<int, const char*>, 7> bars = {
      {{4, "X"}, {8, "A"}, {5, "Y"}, {9, "R"}, {6, "TH"}, {10, "T"}, {7, "E"}}};
  return bars;
}

StickGeometry stickGeometry(double width, double height, double x, double y) {
  const double s = std::min(width, height);
  StickGeometry g{s / 2, s * 0.173 / 2, finiteOrZero(x) * s / 2, finiteOrZero(y) * s / 2};
  const double len = std::hypot(g.dx, g.dy);
  // A stick pushed into a corner is pulled back to the circle: in a 150 x 150 box, (1, 1) gives
  // offsets of 75 and a length of about 106, so both shrink to about 53.
  if (len > g.radius && len > 0) {
    g.dx *= g.radius / len;
    g.dy *= g.radius / len;
  }
  return g;
}

double barFill(double value, double width) { return std::abs(finiteOrZero(value)) * width; }

std::optional<uint32_t> usageOfNativeScanCode(uint32_t nativeScanCode) {
  // Without this test the unsigned subtraction below would wrap round. X key code 38 is input code
  // 30, the A key, and gives 0x70004.
  if (nativeScanCode < 8) return std::nullopt;
  const auto usage = physical_keys::usage_by_input_code(nativeScanCode - 8);
  if (!usage) return std::nullopt;
  return physical_keys::kKeyboardPage | *usage;
}

std::optional<QString> usageName(uint32_t keyUsage) {
  const auto name = physical_keys::name_by_key_usage(keyUsage);
  if (!name) return std::nullopt;
  return QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size()));
}

}  // namespace quillon::ui::controls
