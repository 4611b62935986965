// Pointer input as a user gives it: to the window a widget is shown in. A widget inside a
// graphics proxy (the TKL frame's scaled canvas) is clicked through the view that shows it: the
// press and the release go to the view's viewport at the point where the widget is drawn, and
// the scene hands them to the proxy as it does with a real pointer (a press that no widget
// accepts leaves no grab, and its release is lost). A widget in a plain window gets the events
// itself, as QTest gives them.
#pragma once

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPoint>
#include <QTest>
#include <QWidget>

#include <optional>

namespace quillon::testing {

struct PointerTarget {
  QWidget* receiver;
  QPoint at;
};

// The widget that receives a pointer event meant for `local` in w, and the point there: the
// viewport of the view that shows w's proxy (through every proxy it lies in), else w itself.
inline PointerTarget pointerTarget(QWidget* w, QPoint local) {
  QWidget* top = w->window();
  QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
  if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty()) return {w, local};
  QGraphicsView* view = proxy->scene()->views().first();
  const QPointF scene = proxy->mapToScene(w->mapTo(top, QPointF(local)));
  return pointerTarget(view->viewport(), view->mapFromScene(scene));
}

inline QPoint pointIn(QWidget* w, std::optional<QPoint> local) {
  return local.value_or(w->rect().center());
}

// A click (press and release) at `local` in w (its centre when none).
inline void clickAt(QWidget* w, std::optional<QPoint> local = std::nullopt,
                    Qt::MouseButton button = Qt::LeftButton) {
  const PointerTarget t = pointerTarget(w, pointIn(w, local));
  QTest::mouseClick(t.receiver, button, {}, t.at);
}

inline void pressAt(QWidget* w, std::optional<QPoint> local = std::nullopt,
                    Qt::MouseButton button = Qt::LeftButton) {
  const PointerTarget t = pointerTarget(w, pointIn(w, local));
  QTest::mousePress(t.receiver, button, {}, t.at);
}

inline void releaseAt(QWidget* w, std::optional<QPoint> local = std::nullopt,
                      Qt::MouseButton button = Qt::LeftButton) {
  const PointerTarget t = pointerTarget(w, pointIn(w, local));
  QTest::mouseRelease(t.receiver, button, {}, t.at);
}

// A move to `local` in w with the buttons QTest holds now.
inline void moveTo(QWidget* w, QPoint local) {
  const PointerTarget t = pointerTarget(w, local);
  QTest::mouseMove(t.receiver, t.at);
}

}  // namespace quillon::testing
