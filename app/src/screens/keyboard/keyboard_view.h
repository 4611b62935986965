// KeyboardView: the drawn keyboard of every key page of both models. It draws the page's keys
// (keys::DrawnKeys, shared with the page) at their own place and size, scaled by the page's
// scale rule, keeps the selection under per-mode limits, tracks hover, paints the keys passed
// over while a drag-paint mode is set, and takes palette keys dropped on a key.
//
// Painting is cached per key: a key's notification (a new caption, style, overlay, hover)
// redraws that key alone; the board is repainted from the cached keys.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "device/state_data.h"
#include "logic/keymap/keyboard_rules.h"
#include "logic/keys/keyboard_utility.h"
#include "ui/controls/pointer_control.h"

namespace quillon::ui {
class DragController;
}

namespace quillon::screens {

using KeyPtr = keymap::KeyPtr;

class KeyboardView : public ui::controls::PointerControl {
  Q_OBJECT
 public:
  struct Config {
    keymap::Selection::Limits limits;
    bool allowOverride = true;
    // Room a neighbouring view needs, in layout units, added before the scale rule is asked.
    QSizeF friendSize;
    // Pixels per layout unit for the keyboard's rectangle (with friendSize added).
    std::function<double(const QRectF&)> scaleRule;
  };

  // Throws std::invalid_argument for an invalid selection limit.
  KeyboardView(keys::DrawnKeys keys, const keys::KeyboardKeyStyle& style, Config config,
               QWidget* parent = nullptr);
  ~KeyboardView() override;

  void setStyle(const keys::KeyboardKeyStyle& style);
  const keys::KeyboardKeyStyle& style() const { return _style; }

  keymap::Selection& selection() { return _selection; }
  const keymap::Selection& selection() const { return _selection; }
  // The selection step on a key, without the keyTapped signal (the pages' tap request).
  void tapRequest(const KeyPtr& key);
  // Empties the selection and reports it (nothing when already empty).
  void clearSelection();
  // Box selection between two corners in window coordinates.
  void boxSelection(QPointF a, QPointF b);
  // Drag painting: 0 none, 1 select, 2 deselect (set by the page on pointer down and up).
  void setDragMode(int mode) { _dragMode = mode; }
  int dragMode() const { return _dragMode; }
  KeyPtr hoveredKey() const { return _hovered; }
  double scale() const { return _scale; }
  QRectF board() const { return _board; }

  // Palette keys dropped on a key: `accepts` tells which payloads are taken (all when
  // empty); `dropped` gets the key's index (its code) and the payload.
  void setDropHandler(std::function<bool(const QVariant&)> accepts,
                      std::function<void(int64_t keyIndex, const QVariant&)> dropped);
  // A picture of a page's own laid over one key (the advanced-key page's marks); none clears.
  void setKeyDecoration(int64_t code, std::function<void(QPainter&, const QRectF&)> paint);

  // The key's box in this widget (empty for an unknown code); the key at a point.
  QRectF keyRect(int64_t code) const;
  KeyPtr keyAt(QPointF local) const;
  // Keys repainted since construction (the cache's measure).
  int keysRendered() const { return _rendered; }

  QSize sizeHint() const override;

 Q_SIGNALS:
  void selectionChanged(const std::vector<KeyPtr>& selected);
  // Every press on a key (buttons 1 primary, 2 secondary) and every drag-paint hit (0),
  // before the keyboard's own selection step.
  void keyTapped(const KeyPtr& key, int buttons);
  void hoveredKeyChanged(const KeyPtr& key);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A press of any button on a key taps it.
  bool takesPress(const QMouseEvent& event) const override;
  void pressed(QMouseEvent& event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Drawn {
    std::shared_ptr<keys::KeyState> state;
    KeyPtr key;  // the layout the entry held at the last build
    QRectF box;
    QPixmap picture;
    double pictureScale = 1;  // the picture's pixels per pixel of the view
    bool dirty = true;
    const void* analogSeen = nullptr;
  };
  void rebuild();
  void keyNotified(size_t i);
  void render(Drawn& d);
  void setHovered(const KeyPtr& key);
  void tapped(const KeyPtr& key, int buttons);
  void reportSelection();
  void registerDropTarget();

  keys::DrawnKeys _keys;
  keys::KeyboardKeyStyle _style;
  Config _config;
  keymap::Selection _selection;
  std::vector<Drawn> _drawn;
  std::vector<model::Subscription<std::shared_ptr<keys::KeyLayout>>> _subscriptions;
  std::vector<model::Subscription<std::shared_ptr<client::AnalogKeyInfo2>>> _analogSubscriptions;
  QHash<int64_t, std::function<void(QPainter&, const QRectF&)>> _decorations;
  std::function<bool(const QVariant&)> _accepts;
  std::function<void(int64_t, const QVariant&)> _dropped;
  QRectF _board;
  double _scale = 1.0;
  // The device pixels one of the view's pixels took at the last paint (the screen's ratio, times
  // the scale of a canvas drawn smaller than its size): the keys' pictures are made at it.
  double _deviceScale = 0;
  int _dragMode = keymap::kDragNone;
  KeyPtr _hovered;
  int _rendered = 0;
  QPointer<ui::DragController> _drag;
};

}  // namespace quillon::screens
