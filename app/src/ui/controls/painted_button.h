// The one base of the toolkit's and the screens' painted buttons: a widget that is one button,
// keeps its states (hovered, held down, checked, disabled) and paints them through one hook.
// What a press and a release do with those states is ButtonRules, a plain class; the widget
// forwards the pointer to it and reports a click.
#pragma once

#include <QWidget>

#include "ui/controls/pointer_control.h"
#include "ui/controls/repeat_press.h"

class QPainter;

namespace quillon::ui::controls {

// The states a painted button is drawn in.
struct ButtonState {
  bool hovered = false;
  bool pressed = false;  // held down by the pointer
  bool checked = false;  // the current choice of a group (the current layer)
  bool disabled = false;
  friend bool operator==(const ButtonState&, const ButtonState&) = default;
};

// When a button reports its click: on the press, or on a release over it (the default).
enum class ButtonTrigger { press, release };

// What a button does with the pointer.
struct ButtonRules {
  ButtonTrigger trigger = ButtonTrigger::release;
  // Whether a checked button still clicks (a current layer does not).
  bool checkedClicks = true;
  // Whether it swallows presses it does not act on (any button, even while it cannot click),
  // rather than passing them on to the widget under it.
  bool takesEveryPress = false;
  // Whether only the left button clicks (else any button does).
  bool leftOnly = true;
  // Whether the button deletes or clears: the second press of a double click after a click
  // that acted does not click (repeat_press.h).
  bool oncePerDoubleClick = false;

  // Whether a button in this state clicks at all.
  bool clicks(const ButtonState& s) const { return !s.disabled && (checkedClicks || !s.checked); }
  // Whether the button takes a press of this button (left or another).
  bool takesPress(const ButtonState& s, bool leftButton) const {
    return takesEveryPress || ((leftButton || !leftOnly) && clicks(s));
  }
  // Whether the press clicks (the press trigger).
  bool pressClicks(const ButtonState& s, bool leftButton) const {
    return trigger == ButtonTrigger::press && (leftButton || !leftOnly) && clicks(s);
  }
  // Whether the release of a press the button took clicks: over it, with the release trigger.
  bool releaseClicks(const ButtonState& s, bool inside) const {
    return trigger == ButtonTrigger::release && inside && clicks(s);
  }
};

class PaintedButton : public PointerControl {
  Q_OBJECT

 public:
  explicit PaintedButton(QWidget* parent = nullptr);

  void setChecked(bool on);
  bool isChecked() const { return _checked; }
  bool isHovered() const { return _hovered; }
  // The state it is drawn in now.
  ButtonState state() const;
  const ButtonRules& rules() const { return _rules; }
  void setRules(ButtonRules rules) { _rules = rules; }

 Q_SIGNALS:
  void clicked();
  void checkedChanged(bool checked);

 protected:
  // Paints the button in its state (the painter is set up on the widget, nothing drawn yet).
  virtual void paintButton(QPainter& p, const ButtonState& state) = 0;
  // Whether the button is disabled beyond QWidget's own flag (an action without a handler).
  virtual bool disabledNow() const { return false; }
  // A click, with the press or release that made it (a button that acts by where or with
  // which mouse button it was clicked reads them here); by default it reports clicked().
  virtual void click(const QMouseEvent& event);
  // For a button that deletes or clears with a part of itself only (a close mark): whether the
  // press of the click now acts (the application's RepeatPressRule).
  bool actsOncePerDoubleClick();

  void paintEvent(QPaintEvent*) override;
  bool takesPress(const QMouseEvent&) const override;
  void pressed(QMouseEvent&) override;
  void released(QMouseEvent&) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  ButtonRules _rules;
  bool _checked = false;
  bool _hovered = false;
  bool _held = false;
  Press _press;
};

// Makes a button one that deletes or clears (ButtonRules::oncePerDoubleClick).
inline void actOncePerDoubleClick(PaintedButton& button) {
  ButtonRules rules = button.rules();
  rules.oncePerDoubleClick = true;
  button.setRules(rules);
}

}  // namespace quillon::ui::controls
