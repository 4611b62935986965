/*
 * Shows a keyboard as one cached picture per key and turns pointer input into hover, taps,
 * selection and drops. rebuild lays out the `_drawn` list and listens to each entry; a
 * notification, a new style or a changed selection only marks pictures dirty, and paintEvent
 * renders the dirty ones it is about to show. Listeners refer to keys by their index in `_drawn`,
 * so list and subscriptions have to be renewed together. A filter on the whole application passes
 * space and the left modifiers to the keymap rules.
 */
#include "screens/keyboard/keyboard_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <iostream>

#include "screens/keyboard/key_painter.h"
#include "ui/drag/drag_controller.h"

namespace quillon::screens {
namespace {

// Qt gives the left and right modifier the same key code, so the native codes tell them apart:
// Shift with virtual key 0xffe1 or scan code 50 is the left one, otherwise `other`. An event with
// neither native code counts as left.
keymap::RawKey rawKeyOf(const QKeyEvent& e) {
  const quint32 vk = e.nativeVirtualKey();
  const quint32 sc = e.nativeScanCode();
  const bool noNative = vk == 0 && sc == 0;
  switch (e.key()) {
    case Qt::Key_Space: return keymap::RawKey::space;
    case Qt::Key_Shift:
      return (noNative || vk == 0xffe1 || sc == 50) ? keymap::RawKey::leftShift : keymap::RawKey::other;
    case Qt::Key_Control:
      return (noNative || vk == 0xffe3 || sc == 37) ? keymap::RawKey::leftCtrl : keymap::RawKey::other;
    case Qt::Key_Alt:
      return (noNative || vk == 0xffe9 || sc == 64) ? keymap::RawKey::leftAlt : keymap::RawKey::other;
    default: return keymap::RawKey::other;
  }
}

}  // namespace

// The selection takes its limits from `_config`, as the parameter has been moved from. Members are
// initialised in the order of their declaration, so `_config` must stay declared before
// `_selection`.
KeyboardView::KeyboardView(keys::DrawnKeys keys, const keys::KeyboardKeyStyle& style,
                           Config config, QWidget* parent)
    : ui::controls::PointerControl(parent),
      _keys(std::move(keys)),
      _style(style),
      _config(std::move(config)),
      _selection(_config.limits, _config.allowOverride) {
  // Has to come before rebuild, which calls the rule without testing it.
  if (!_config.scaleRule) _config.scaleRule = [](const QRectF&) { return keymap::kKeyPageScale; };
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Filtering at the application lets the view see keys while another widget has the focus.
  qApp->installEventFilter(this);
  rebuild();
}

KeyboardView::~KeyboardView() {
  // The registered target holds a callback to this view, so it must not outlive it.
  if (_drag) _drag->removeTarget(this);
}

void KeyboardView::rebuild() {
  // The listeners go first, since they hold indices into the list that is emptied next.
  _subscriptions.clear();
  _analogSubscriptions.clear();
  _drawn.clear();
  _board = keymap::keyboardRect(_keys);
  QRectF asked = _board;
  // friendSize widens the area only for choosing the scale: a board of 1000 x 300 with 200 x 0
  // asks for 1200 x 300 about the same centre. The widget's own size still comes from the board
  // alone.
  asked.setSize(_board.size() + _config.friendSize);
  asked.moveCenter(_board.center());
  _scale = _config.scaleRule(asked);
  _drawn.reserve(_keys.size());
  for (size_t i = 0; i < _keys.size(); ++i) {
    Drawn d;
    d.state = _keys[i];
    if (d.state && d.state->value()) d.key = *d.state->value();
    if (d.key) d.box = keymap::keyBox(*d.key, _board, _scale);
    _drawn.push_back(std::move(d));
  }
  for (size_t i = 0; i < _drawn.size(); ++i) {
    if (!_drawn[i].state) continue;
    _subscriptions.push_back(
        _drawn[i].state->listen([this, i](const std::optional<KeyPtr>&) { keyNotified(i); }, false));
  }
  // Rounded up, so that a board 1000.2 wide gets 1001 and its last keys are not cut.
  setFixedSize(static_cast<int>(std::ceil(_board.width() * _scale)),
               static_cast<int>(std::ceil(_board.height() * _scale)));
  update();
}

QSize KeyboardView::sizeHint() const {
  return QSize(static_cast<int>(std::ceil(_board.width() * _scale)),
               static_cast<int>(std::ceil(_board.height() * _scale)));
}

void KeyboardView::setStyle(const keys::KeyboardKeyStyle& style) {
  _style = style;
  for (auto& d : _drawn) d.dirty = true;
  update();
}

void KeyboardView::keyNotified(size_t i) {
  if (i >= _drawn.size()) return;
  Drawn& d = _drawn[i];
  // The position stays where the keyboard was built; the content follows the entry.
  KeyPtr now = d.state && d.state->value() ? *d.state->value() : nullptr;
  if (now != d.key) {
    // The hover is forgotten without a signal when its key is replaced, so setHovered does not
    // later act on a key no longer shown.
    if (d.key == _hovered) _hovered = nullptr;
    d.key = now;
  }
  d.dirty = true;
  // The margin of 1 covers the extra pixel that render adds to each picture.
  update(d.box.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// `d` must be an element of `_drawn`: its index is taken from its address.
void KeyboardView::render(Drawn& d) {
  d.dirty = false;
  ++_rendered;
  if (!d.key) {
    d.picture = QPixmap();
    return;
  }
  // An overlay redraws with its key's analog record.
  const auto* overlay = d.key->overlay.get();
  const void* analog = overlay && overlay->analog() ? overlay->analog().get() : nullptr;
  // Renders repeat often, so a listener is added only when the analog record is a different one
  // from last time.
  if (analog != d.analogSeen) {
    d.analogSeen = analog;
    if (analog != nullptr) {
      const size_t i = static_cast<size_t>(&d - _drawn.data());
      _analogSubscriptions.push_back(overlay->analog()->listen(
          [this, i](const auto&) {
            if (i < _drawn.size()) {
              _drawn[i].dirty = true;
              update(_drawn[i].box.toAlignedRect());
            }
          },
          false));
    }
  }
  // The picture has a pixel for each pixel of the device the key takes, so that it is drawn
  // without being scaled (small texts stay sharp on a canvas drawn smaller). The painter
  // scales by itself: a pixmap's ratio below 1 does not scale its painter.
  const qreal dpr = devicePixelRatioF();
  // Until the first paintEvent has measured the real scale, the screen's pixel ratio stands in.
  const qreal ratio = _deviceScale > 0 ? _deviceScale : dpr;
  // toSize rounds to the nearest, so the extra pixel keeps the edge: 58 at a ratio of 0.8 is 46.4,
  // rounded to 46, and 47 pixels hold it.
  const QSize px = (d.box.size() * ratio).toSize() + QSize(1, 1);
  if (d.picture.size() != px) d.picture = QPixmap(px);
  d.picture.fill(Qt::transparent);
  QPainter p(&d.picture);
  p.scale(ratio, ratio);
  d.pictureScale = ratio;
  const QRectF local(QPointF(0, 0), d.box.size());
  // Dividing by the screen's ratio leaves the canvas's share: a device scale of 1 on a screen of
  // ratio 2 means the canvas is shown at 0.5.
  paintKey(p, *d.key, local, _scale, _selection.contains(d.key.get()), &_style, ratio / dpr);
  if (auto deco = _decorations.find(d.key->code); deco != _decorations.end() && *deco) {
    (*deco)(p, local);
  }
}

void KeyboardView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRectF exposed = event->rect();
  // For an even scale s the determinant is s squared, and a rotation does not change it, so the
  // root gives s.
  const double deviceScale = std::sqrt(std::abs(p.deviceTransform().determinant()));
  // The tolerance keeps rounding noise from rendering every key again.
  if (deviceScale > 0 && std::abs(deviceScale - _deviceScale) > 1e-3) {
    _deviceScale = deviceScale;
    for (auto& d : _drawn) d.dirty = true;
  }
  // The first key of the list lies on top: paint from the last.
  for (auto it = _drawn.rbegin(); it != _drawn.rend(); ++it) {
    if (!it->key || !it->box.intersects(exposed)) continue;
    if (it->dirty) render(*it);
    const QRectF source(it->picture.rect());
    // The target is the picture's size over its scale, not the key's box: 47 / 0.8 = 58.75 for a
    // box of 58. Drawing into the box itself would squeeze the pixels and blur small texts.
    p.drawPixmap(QRectF(it->box.topLeft(), source.size() / it->pictureScale), it->picture, source);
  }
}

QRectF KeyboardView::keyRect(int64_t code) const {
  for (const auto& d : _drawn) {
    if (d.key && d.key->code == code) return d.box;
  }
  return {};
}

// Walks the list forwards, the reverse of painting, so where keys overlap the one on top is found.
// Null in the gaps between keys.
KeyPtr KeyboardView::keyAt(QPointF local) const {
  for (const auto& d : _drawn) {
    if (d.key && d.box.contains(local)) return d.key;
  }
  return nullptr;
}

void KeyboardView::setHovered(const KeyPtr& key) {
  if (key == _hovered) return;
  // A copy, because keyNotified may reset `_hovered` while the old key is still needed below.
  const KeyPtr previous = _hovered;
  if (previous) {
    previous->hovered = false;
    for (size_t i = 0; i < _drawn.size(); ++i) {
      if (_drawn[i].key == previous) keyNotified(i);
    }
    // During a drag both the key left and the key entered may be tapped; the drag mode and whether
    // the key is already selected decide. The 0 tells listeners of keyTapped that no press caused
    // it.
    if (keymap::paints(_dragMode, _selection.contains(previous.get()))) tapped(previous, 0);
    _hovered = nullptr;
    Q_EMIT hoveredKeyChanged(nullptr);
  }
  if (key) {
    key->hovered = true;
    for (size_t i = 0; i < _drawn.size(); ++i) {
      if (_drawn[i].key == key) keyNotified(i);
    }
    if (keymap::paints(_dragMode, _selection.contains(key.get()))) tapped(key, 0);
    _hovered = key;
    Q_EMIT hoveredKeyChanged(key);
  }
}

void KeyboardView::tapped(const KeyPtr& key, int buttons) {
  Q_EMIT keyTapped(key, buttons);
  // The signal goes out for every key, but only a valid one can change the selection.
  if (key->valid) tapRequest(key);
}

void KeyboardView::tapRequest(const KeyPtr& key) {
  if (!_selection.tap(key)) return;
  reportSelection();
}

void KeyboardView::clearSelection() {
  if (_selection.keys().empty()) return;
  _selection.clear();
  reportSelection();
}

void KeyboardView::reportSelection() {
  // The selection does not say which keys changed, so all pictures are renewed.
  for (auto& d : _drawn) d.dirty = true;
  update();
  Q_EMIT selectionChanged(_selection.keys());
}

// `a` and `b` are in window coordinates. They are brought into the layout's units, before scaling,
// because keysInBox tests the keys themselves and not their drawn boxes.
void KeyboardView::boxSelection(QPointF a, QPointF b) {
  if (!isVisible()) return;
  const QPointF origin = mapTo(window(), QPointF(0, 0));
  const QPointF la = keymap::windowToLayout(a, origin, _scale, _board);
  const QPointF lb = keymap::windowToLayout(b, origin, _scale, _board);
  std::vector<KeyPtr> all;
  for (const auto& d : _drawn) {
    if (d.key) all.push_back(d.key);
  }
  if (_selection.box(keymap::keysInBox(all, la, lb), keymap::ctrlHeld())) reportSelection();
}

bool KeyboardView::takesPress(const QMouseEvent& event) const {
  return keyAt(event.position()) != nullptr;
}

void KeyboardView::pressed(QMouseEvent& event) {
  const KeyPtr key = keyAt(event.position());
  if (!key) return;
  int buttons = 0;
  if (event.buttons() & Qt::LeftButton) buttons |= 1;
  if (event.buttons() & Qt::RightButton) buttons |= 2;
  // If neither button is reported as held, the one that caused the event decides. Otherwise held
  // buttons add up: left and right together give 3.
  if (buttons == 0) buttons = event.button() == Qt::RightButton ? 2 : 1;
  tapped(key, buttons);
}

void KeyboardView::mouseMoveEvent(QMouseEvent* event) {
  setHovered(keyAt(event->position()));
  QWidget::mouseMoveEvent(event);
}

void KeyboardView::leaveEvent(QEvent* event) {
  setHovered(nullptr);
  QWidget::leaveEvent(event);
}

void KeyboardView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The controller is looked up at each show, since the view may by then belong to another one.
  registerDropTarget();
}

void KeyboardView::setDropHandler(std::function<bool(const QVariant&)> accepts,
                                  std::function<void(int64_t, const QVariant&)> dropped) {
  _accepts = std::move(accepts);
  _dropped = std::move(dropped);
  if (isVisible()) registerDropTarget();
}

void KeyboardView::registerDropTarget() {
  if (!_dropped) return;
  auto* drag = ui::DragController::of(this);
  if (drag == nullptr) return;
  if (_drag && _drag != drag) _drag->removeTarget(this);
  _drag = drag;
  ui::DropTarget target;
  // `accepts` is copied at registration, so a new handler works only after registering again: at
  // once when visible, else at the next show.
  target.accepts = _accepts;
  target.dropped = [this](const QVariant& payload, QPoint local) {
    // Each key is a drop target of its own: the drop goes to the key under the pointer.
    const KeyPtr key = keyAt(local);
    if (key && _dropped) _dropped(key->code, payload);
  };
  drag->addTarget(this, std::move(target));
}

// Decorations are kept by key code, apart from `_drawn`, so they survive a rebuild. An empty
// function removes the one set.
void KeyboardView::setKeyDecoration(int64_t code, std::function<void(QPainter&, const QRectF&)> paint) {
  if (paint) {
    _decorations.insert(code, std::move(paint));
  } else {
    _decorations.remove(code);
  }
  for (size_t i = 0; i < _drawn.size(); ++i) {
    if (_drawn[i].key && _drawn[i].key->code == code) keyNotified(i);
  }
}

bool KeyboardView::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && isVisible()) {
    auto* ke = static_cast<QKeyEvent*>(event);
    // A text field keeps its keys (a space typed into a name is not taken).
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus->testAttribute(Qt::WA_InputMethodEnabled)) {
      return QWidget::eventFilter(watched, event);
    }
    // Each key event reaches the filter once per receiver on its way up: take it at its target.
    if (watched == QApplication::focusWidget() || watched == static_cast<QObject*>(window()->windowHandle()) ||
        qobject_cast<QWidget*>(watched) == window()) {
      // The event is swallowed only if the rules used the key; otherwise it goes on to its
      // receiver.
      if (keymap::handleRawKey(rawKeyOf(*ke), event->type() == QEvent::KeyPress, ke->isAutoRepeat())) {
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quillon::screens
