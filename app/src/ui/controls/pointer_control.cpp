/*
 * Pairs each accepted press with the release of the same button and passes both to the pressed and
 * released hooks, which do nothing unless overridden. Between the two, _held stores the button;
 * refused events are ignored so that Qt can offer them to the parent.
 */
#include "ui/controls/pointer_control.h"

#include <QMouseEvent>

namespace quillon::ui::controls {

bool PointerControl::takesPress(const QMouseEvent& event) const {
  return event.button() == Qt::LeftButton;
}

void PointerControl::pressed(QMouseEvent&) {}

void PointerControl::released(QMouseEvent&) {}

bool PointerControl::releasedInside(const QMouseEvent& event) const {
  return rect().contains(event.position().toPoint());
}

void PointerControl::mousePressEvent(QMouseEvent* event) {
  if (!takesPress(*event)) {
    event->ignore();
    return;
  }
  event->accept();
  _held = event->button();
  pressed(*event);
}

// Qt sends the second press of a double click as this event; handled as a press, quick clicks are
// not lost.
void PointerControl::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void PointerControl::mouseReleaseEvent(QMouseEvent* event) {
  if (_held == Qt::NoButton || event->button() != _held) {
    event->ignore();
    return;
  }
  event->accept();
  // Cleared before the hook, so that released() already finds the control free.
  _held = Qt::NoButton;
  released(*event);
}

}  // namespace quillon::ui::controls
