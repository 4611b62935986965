/*
 * Keeps a button's hovered, held and checked states and turns presses and releases into clicks as
 * its ButtonRules decide. Both paths end in click(), which emits clicked() unless a subclass
 * overrides it.
 */
#include "ui/controls/painted_button.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillon::ui::controls {

PaintedButton::PaintedButton(QWidget* parent) : PointerControl(parent) {}

void PaintedButton::setChecked(bool on) {
  if (_checked == on) return;
  _checked = on;
  update();
  Q_EMIT checkedChanged(on);
}

ButtonState PaintedButton::state() const {
  return ButtonState{_hovered, _held, _checked, !isEnabled() || disabledNow()};
}

void PaintedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintButton(p, state());
}

bool PaintedButton::takesPress(const QMouseEvent& e) const {
  return _rules.takesPress(state(), e.button() == Qt::LeftButton);
}

void PaintedButton::pressed(QMouseEvent& e) {
  _press = pressOf(e);
  _held = true;
  update();
  if (!_rules.pressClicks(state(), e.button() == Qt::LeftButton)) return;
  // The order matters: the application's rule is asked about this press only when the button
  // follows it.
  if (!_rules.oncePerDoubleClick || actsOncePerDoubleClick()) click(e);
}

void PaintedButton::released(QMouseEvent& e) {
  const bool clicks = _rules.releaseClicks(state(), releasedInside(e));
  if (_held) {
    _held = false;
    update();
  }
  // The click comes last, so a handler finds the button already released.
  if (clicks && (!_rules.oncePerDoubleClick || actsOncePerDoubleClick())) click(e);
}

bool PaintedButton::actsOncePerDoubleClick() { return repeatPresses().takes(_press); }

void PaintedButton::click(const QMouseEvent&) { Q_EMIT clicked(); }

void PaintedButton::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void PaintedButton::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

void PaintedButton::changeEvent(QEvent* e) {
  // The disabled state is read from isEnabled() at each paint, so a change only needs a repaint.
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

}  // namespace quillon::ui::controls
