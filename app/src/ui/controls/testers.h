// The gamepad tester (live sticks, triggers or axes, and buttons over the library's gamepad
// polls), the draggable keypad tester window that holds it, and the key capturer.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui/controls/tester_rules.h"

namespace quillon::ui {
class UiTimer;
class OverlayEntry;
}  // namespace quillon::ui

namespace quillon::ui::controls {

using GamepadPoll = std::function<std::vector<PadEvent>()>;
// The library's poll of the mode (model::pollGamepadEvents).
GamepadPoll libraryGamepadPoll(bool classic);

// Polls every 10 ms while shown; each event redraws only its own control. XInput: 193 high,
// classic: 210 high.
class GamepadTester : public QWidget {
  Q_OBJECT

 public:
  GamepadTester(bool classic, GamepadPoll poll, QWidget* parent = nullptr);
  const GamepadValues& values() const { return _values; }
  // One poll step (as the timer's tick).
  void tick();
  // The control that shows a slot (for tests: which one repainted).
  QWidget* controlOf(const PadSlot& slot) const;

 private:
  void buildXinput();
  void buildClassic();
  GamepadValues _values;
  GamepadPoll _poll;
  UiTimer* _timer;
  QWidget* _left = nullptr;
  QWidget* _right = nullptr;
  std::vector<QWidget*> _triggers;
  std::vector<QWidget*> _buttons;
  std::vector<QWidget*> _axes;  // by axis number (null for the hidden ones)
};

// Stick drawing of both testers.
void paintJoystick(QPainter& p, QSizeF size, const JoystickState& stick, const QString& label);

// The tester window: at most one, at the position it was last dragged to ((300, 200) at
// first), 800 x 250 classic or 620 x 230 XInput, with a blue title bar to drag and a close
// button. closed receives the answer: true when its close button closed it, false ("closed")
// when it was replaced by a new tester or taken away.
void showKeypadTester(QWidget* context, bool classic, std::function<void(bool byButton)> closed,
                      GamepadPoll poll = {});
void closeKeypadTester();
// The open tester's window, if any, and the remembered position.
QWidget* keypadTesterWindow();
QPointF& keypadTesterPosition();

// The key capturer: a 360 x 160 panel at a window position showing the last pressed key; OK
// answers its USB HID usage (`startUsage` until a key is pressed: the key of the step being
// edited, the A key for a new one), cancel, a release outside the panel or a wheel turn answer
// none. Exactly one answer.
void showKeyCapturer(QWidget* context, QPointF windowPosition,
                     std::function<void(std::optional<uint32_t>)> done, uint32_t startUsage = kUsageKeyA);

// The capturer's key rule: a key press (not a repeat) of a native scan code sets the
// captured usage; answers whether it was taken.
class KeyCapture {
 public:
  explicit KeyCapture(uint32_t startUsage = kUsageKeyA) : _value(startUsage) {}
  uint32_t value() const { return _value; }
  bool press(uint32_t nativeScanCode, bool autoRepeat);
  // The text shown: the key's name, or "Press a key".
  QString shown() const;

 private:
  uint32_t _value = kUsageKeyA;
};

}  // namespace quillon::ui::controls
