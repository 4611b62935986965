// Drag and drop inside one window, without a nested event loop: a press on a registered
// source, a move past the threshold starts the drag, a floating picture follows the pointer
// on the overlay's tooltip layer, registered drop targets are told when the pointer enters
// and leaves them, and a release over a target that accepts the payload drops it there.
// Driven by ordinary mouse events (QTest::mousePress/mouseMove/mouseRelease work). Escape,
// pressed while a drag runs, cancels it: nothing is dropped, and the moves and the release of
// the button still held reach no one (the release is no click on the source).
#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/controls/pointer_control.h"

namespace quillon::ui {

// The decision half: press, threshold, drag, end. Positions in window coordinates.
class DragGesture {
 public:
  enum class State { idle, pressed, dragging };
  explicit DragGesture(int threshold = 4) : _threshold(threshold) {}

  void press(QPoint pos);
  // True when this move starts the drag (distance from the press at least the threshold,
  // measured as the Manhattan length).
  bool move(QPoint pos);
  // True when the gesture was a drag (then it ends with a drop or a cancel).
  bool release();
  void cancel();
  State state() const { return _state; }
  QPoint pressPosition() const { return _press; }
  int threshold() const { return _threshold; }

 private:
  int _threshold;
  State _state = State::idle;
  QPoint _press;
};

struct DragSource {
  // The payload and picture of a drag that starts at a position inside the source widget;
  // none refuses the drag.
  std::function<std::optional<QVariant>(QPoint localPos)> payload;
  std::function<QPixmap(const QVariant& payload)> pixmap;  // optional: the source's grab
  std::function<void(bool dropped)> finished;               // optional
  // The point of the picture that stays under the pointer, for a drag pressed at a position
  // inside the source widget (optional: that position, right for the source's own grab).
  std::function<QPoint(QPoint localPos)> hotSpot;
};

struct DropTarget {
  std::function<bool(const QVariant& payload)> accepts;  // optional: accepts all
  std::function<void(const QVariant& payload)> entered;  // optional
  std::function<void()> left;                            // optional
  std::function<void(const QVariant& payload, QPoint localPos)> dropped;
};

class DragController : public QObject {
  Q_OBJECT

 public:
  // The controller of the window that holds w (made on first use).
  static DragController* of(QWidget* w);

  // A source is a pointer control: the moves and the release of a held button reach only the
  // widget that took its press (inside a graphics proxy, nothing at all otherwise).
  void addSource(controls::PointerControl* widget, DragSource source);
  void addTarget(QWidget* widget, DropTarget target);
  void removeSource(QWidget* widget);
  void removeTarget(QWidget* widget);

  void setThreshold(int px) { _threshold = px; }
  bool dragging() const { return _gesture.state() == DragGesture::State::dragging; }
  QVariant payload() const { return _payload; }
  QWidget* hoveredTarget() const { return _hovered; }
  QWidget* floatingPicture() const { return _floating; }
  // Ends a running drag without a drop.
  void cancel();

 Q_SIGNALS:
  void dragStarted(const QVariant& payload);
  void dragEnded(bool dropped);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit DragController(QWidget* window);
  QWidget* targetAt(QPoint windowPos) const;
  void updateHover(QPoint windowPos);
  void finish(bool dropped, QPoint windowPos);

  QWidget* _window;
  int _threshold = 4;
  QHash<QWidget*, DragSource> _sources;
  QHash<QWidget*, DropTarget> _targets;
  DragGesture _gesture;
  QPointer<QWidget> _source;
  QVariant _payload;
  QPointer<QWidget> _hovered;
  QPointer<QWidget> _floating;
  QPoint _hotSpot;
  // The source of a drag that Escape cancelled, until its button is released.
  QPointer<QWidget> _cancelledSource;
};

}  // namespace quillon::ui
