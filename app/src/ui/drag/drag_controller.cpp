/*
 * Turns mouse events on registered source widgets into a drag and reports it to source and target
 * callbacks. eventFilter feeds window positions to the DragGesture, whose state is what dragging()
 * answers. The move that crosses the threshold fetches the payload and builds the picture, and
 * that move and later ones go through updateHover. A drop and a cancelled drag both end in finish,
 * which empties the shared drag state before it calls anyone back.
 */
#include "ui/drag/drag_controller.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "ui/overlay/overlay_host.h"

namespace quillon::ui {

namespace {
constexpr const char* kControllerProperty = "quillonDragController";
constexpr double kFloatingOpacity = 0.85;

// The picture that follows the pointer; never takes the pointer.
class FloatingPicture : public QLabel {
 public:
  // The mouse attribute also hides the picture from childAt, without which targetAt would find the
  // picture instead of the widget below it. The size is in logical pixels: a 200x100 pixmap with
  // ratio 2 gives a 100x50 label.
  FloatingPicture(const QPixmap& pixmap, QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setPixmap(pixmap);
    setObjectName(QStringLiteral("dragPicture"));
    resize(pixmap.size() / pixmap.devicePixelRatio());
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.setOpacity(kFloatingOpacity);
    p.drawPixmap(rect(), pixmap());
    (void)event;
  }
};
}  // namespace

// --- DragGesture -----------------------------------------------------------------------

void DragGesture::press(QPoint pos) {
  _state = State::pressed;
  _press = pos;
}

// Answers true once per press, since the state then leaves pressed. With threshold 4, a press at
// (10, 10) and a move to (12, 11) is 3 away and waits; (12, 12) is 4 away and starts the drag.
bool DragGesture::move(QPoint pos) {
  if (_state != State::pressed) return false;
  if ((pos - _press).manhattanLength() < _threshold) return false;
  _state = State::dragging;
  return true;
}

bool DragGesture::release() {
  const bool wasDrag = _state == State::dragging;
  _state = State::idle;
  return wasDrag;
}

void DragGesture::cancel() { _state = State::idle; }

// --- DragController --------------------------------------------------------------------

DragController::DragController(QWidget* window) : QObject(window), _window(window) {
  // The property is how of() finds this controller again, so a window keeps one; as the window's
  // child it is deleted with it.
  window->setProperty(kControllerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

// Null gives null. Any widget of a window leads to the same controller, because the lookup goes
// through the top-level window.
DragController* DragController::of(QWidget* w) {
  if (!w) return nullptr;
  QWidget* top = w->window();
  const QVariant v = top->property(kControllerProperty);
  if (v.isValid()) {
    if (auto* c = qobject_cast<DragController*>(v.value<QObject*>())) return c;
  }
  return new DragController(top);
}

void DragController::addSource(controls::PointerControl* widget, DragSource source) {
  _sources.insert(widget, std::move(source));
  widget->installEventFilter(this);
  // Qt clears QPointers before destroyed is emitted, so a null _source during a drag means the
  // dragged widget itself has gone. The captured pointer serves only as a hash key here.
  connect(widget, &QObject::destroyed, this, [this, widget] {
    _sources.remove(widget);
    if (_source == nullptr && dragging()) cancel();
  });
}

void DragController::addTarget(QWidget* widget, DropTarget target) {
  _targets.insert(widget, std::move(target));
  connect(widget, &QObject::destroyed, this, [this, widget] { _targets.remove(widget); });
}

// The entry goes before cancel, so a drag ended this way does not call the source's finished
// callback; dragEnded is still emitted.
void DragController::removeSource(QWidget* widget) {
  _sources.remove(widget);
  widget->removeEventFilter(this);
  if (_source == widget) cancel();
}

void DragController::removeTarget(QWidget* widget) {
  if (_hovered == widget) _hovered = nullptr;
  _targets.remove(widget);
}

QWidget* DragController::targetAt(QPoint windowPos) const {
  // The deepest visible widget under the point (the picture lets it through), then up to the
  // nearest registered target.
  for (QWidget* w = _window->childAt(windowPos); w; w = w->parentWidget()) {
    // A disabled target ends the search with none, so a drop on it does not fall through to a
    // target around it.
    if (_targets.contains(w)) return w->isEnabled() ? w : nullptr;
    if (w == _window) break;
  }
  // Over bare window childAt gives null and the loop does not run, so a window that is itself a
  // target is found here.
  return _targets.contains(_window) ? _window : nullptr;
}

// A target that refuses the payload counts as no target. The old target's left runs before the new
// one's entered, and staying on one target calls neither. Each callback is copied out first, so it
// may remove its own target while it runs.
void DragController::updateHover(QPoint windowPos) {
  QWidget* target = targetAt(windowPos);
  if (target) {
    const DropTarget& t = _targets[target];
    if (t.accepts && !t.accepts(_payload)) target = nullptr;
  }
  if (target == _hovered) return;
  if (_hovered && _targets.contains(_hovered)) {
    if (auto left = _targets[_hovered].left) left();
  }
  _hovered = target;
  if (target) {
    if (auto entered = _targets[target].entered) entered(_payload);
  }
}

bool DragController::eventFilter(QObject* watched, QEvent* event) {
  // While a drag runs the application's keys pass here first: Escape ends it.
  if (event->type() == QEvent::KeyPress && dragging()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape) return false;
    // Kept before cancel, because finish clears _source.
    _cancelledSource = _source;
    cancel();
    return true;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !_sources.contains(widget)) return false;
  if (_cancelledSource == widget) {
    if (event->type() == QEvent::MouseMove) return true;
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      _cancelledSource = nullptr;
      return true;
    }
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton || dragging()) return false;
      // A fresh gesture takes the current threshold, so setThreshold acts from the next press on.
      // The press still reaches the widget, which may yet turn out to be clicked.
      _gesture = DragGesture(_threshold);
      _gesture.press(widget->mapTo(_window, me->position().toPoint()));
      _source = widget;
      return false;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (_source != widget) return false;
      const QPoint pos = widget->mapTo(_window, me->position().toPoint());
      if (_gesture.state() == DragGesture::State::pressed) {
        // The button went up without a release arriving here, so this move must not start a drag.
        if (!(me->buttons() & Qt::LeftButton)) {
          _gesture.cancel();
          return false;
        }
        if (!_gesture.move(pos)) return false;
        const DragSource& source = _sources[widget];
        // The payload is asked for where the press was, not where the pointer is after crossing
        // the threshold.
        const QPoint local = widget->mapFrom(_window, _gesture.pressPosition());
        std::optional<QVariant> payload = source.payload ? source.payload(local) : std::nullopt;
        if (!payload) {
          _gesture.cancel();
          return false;
        }
        _payload = *payload;
        const QPixmap picture = source.pixmap ? source.pixmap(_payload) : widget->grab();
        _hotSpot = source.hotSpot ? source.hotSpot(local) : local;
        QWidget* layer = OverlayHost::of(_window)->tooltipLayer();
        _floating = new FloatingPicture(picture, layer);
        _floating->show();
        // Needed for Escape, since keys go to whatever has the focus and not to the source; finish
        // takes the filter off again.
        qApp->installEventFilter(this);
        Q_EMIT dragStarted(_payload);
      }
      // Asked again because a slot of dragStarted may have cancelled. The starting move also comes
      // here, so picture and hover are right at once: pointer (120, 80) and hot spot (10, 5) put
      // the picture at (110, 75).
      if (dragging()) {
        if (_floating) _floating->move(pos - _hotSpot);
        updateHover(pos);
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (_source != widget || me->button() != Qt::LeftButton) return false;
      const QPoint pos = widget->mapTo(_window, me->position().toPoint());
      if (_gesture.state() == DragGesture::State::dragging) {
        // The release may be somewhere the last move was not, so the target is looked up once more
        // before the drop.
        updateHover(pos);
        finish(true, pos);
        return true;
      }
      _gesture.cancel();
      _source = nullptr;
      return false;
    }
    default:
      return false;
  }
}

// Callbacks run in the order left, dropped, finished, then dragEnded. The gesture is idle and the
// members are cleared by then, so a callback that calls cancel does not enter finish again. The
// result is true only when a target with a dropped callback was under the release.
void DragController::finish(bool drop, QPoint windowPos) {
  _gesture.release();
  qApp->removeEventFilter(this);
  QPointer<QWidget> target = _hovered;
  QPointer<QWidget> source = _source;
  const QVariant payload = _payload;
  if (_floating) _floating->deleteLater();
  _floating = nullptr;
  _hovered = nullptr;
  _source = nullptr;
  _payload = {};
  bool dropped = false;
  if (target && _targets.contains(target)) {
    const DropTarget t = _targets[target];
    if (t.left) t.left();
    if (drop && t.dropped) {
      dropped = true;
      t.dropped(payload, target->mapFrom(_window, windowPos));
    }
  }
  if (source && _sources.contains(source)) {
    if (auto finished = _sources[source].finished) finished(dropped);
  }
  Q_EMIT dragEnded(dropped);
}

// Before the threshold there is nothing to report, so only the press is forgotten.
void DragController::cancel() {
  if (!dragging()) {
    _gesture.cancel();
    _source = nullptr;
    return;
  }
  finish(false, {});
}

}  // namespace quillon::ui
