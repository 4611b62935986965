// The one way a widget of the toolkit and the screens takes the pointer's buttons.
//
// Qt delivers the release of a button (and the moves while it is held) only to the widget that
// received its press, and a graphics proxy (the TKL frame's scaled canvas) keeps the grab only
// for a press that a widget accepted: a control that acts on the release but leaves the press
// ignored works in a plain window and is dead inside the canvas. A PointerControl accepts every
// press it says it takes (takesPress) and lets the others through to its parent; its press,
// double-click and release handlers are final, so a control reacts through pressed() and
// released() and cannot leave out the acceptance. tools/check_pointer_controls.py (a test)
// fails on a widget under app/src/ui or app/src/screens that handles the buttons any other way.
#pragma once

#include <QWidget>

class QMouseEvent;

namespace quillon::ui::controls {

class PointerControl : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  // Whether the control acts on this press (by default a left-button press anywhere on it).
  // A press it takes is accepted; one it does not take goes on to the parent.
  virtual bool takesPress(const QMouseEvent& event) const;
  // A press the control took.
  virtual void pressed(QMouseEvent& event);
  // The release of the button of a press it took, wherever the pointer is now
  // (releasedInside tells whether over the control).
  virtual void released(QMouseEvent& event);
  bool releasedInside(const QMouseEvent& event) const;

  void mousePressEvent(QMouseEvent* event) final;
  // A double click is a press (as QWidget treats it).
  void mouseDoubleClickEvent(QMouseEvent* event) final;
  void mouseReleaseEvent(QMouseEvent* event) final;

 private:
  Qt::MouseButton _held = Qt::NoButton;
};

}  // namespace quillon::ui::controls
