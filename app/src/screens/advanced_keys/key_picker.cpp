/*
 * Draws a set of keyboard keys on a KeyboardView and turns its taps, selection and hover into key
 * indices for the page. setKeys builds a new view and empties the per-key records, so setKey,
 * which fills one record, has to come after it. Layouts and records are parallel lists, and a
 * drawn key's code is the index into both. A caption goes into the key's layout, the highlight
 * into the layout's own style, and the tag and hover mark into a paint callback on the view.
 */
#include "screens/advanced_keys/key_picker.h"

#include <QPainter>

#include <algorithm>

#include "logic/keys/key_layouts_builder.h"
#include "logic/keys/keyboard_utility.h"
#include "screens/advanced_keys/look.h"
#include "screens/keyboard/keyboard_view.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/tkl_theme.h"
#include "ui/widgets/painting.h"

namespace quillon::screens::advanced_keys {

KeyboardViewPicker::KeyboardViewPicker(QWidget* parent) : KeyPicker(parent) {
  // The key styles are worked out from the look and then stored, so a theme change has to set them
  // again; a repaint would draw the old ones.
  ui::onThemeChange(this, [this] { applyStyle(); });
}

void KeyboardViewPicker::applyStyle() {
  if (!_view) return;
  _view->setStyle(Look::of(this).keyStyle);
  for (size_t i = 0; i < _keys.size(); ++i) applyKeyStyle(i);
}

void KeyboardViewPicker::setHighlightBound(bool on) {
  _highlightBound = on;
  applyStyle();
}

// A bound key's own style is the highlighted one made from the look's key style; every other
// key draws in the keyboard's style.
void KeyboardViewPicker::applyKeyStyle(size_t index) {
  const auto& layout = _layouts[index];
  if (!layout) return;
  const bool highlighted = _highlightBound && _keys[index].bound;
  // A key that is already plain needs no work. A highlighted one is remade even when it has a
  // style, since the look may have changed.
  if (!highlighted && !layout->style) return;
  layout->style = highlighted ? std::make_shared<keys::KeyboardKeyStyle>(
                                    keys::KeyboardUtility::highlightedStyle(Look::of(this).keyStyle))
                              : nullptr;
}

void KeyboardViewPicker::setKeys(const std::vector<std::shared_ptr<keys::KeyLayout>>& layouts) {
  // The old view goes first: its paint callbacks read _keys and _layouts by index, and both are
  // replaced below.
  delete _view;
  _view = nullptr;
  _hovered = -1;
  _layouts = layouts;
  _keys.assign(layouts.size(), PickerKey{});
  // Only the valid keys are drawn; every drawn key is of mode 0, so the one limit holds them all.
  keys::DrawnKeys valid;
  for (const auto& entry : keys::KeyLayoutsBuilder::toDrawnKeys(layouts)) {
    if (entry && entry->value() && *entry->value() && (*entry->value())->valid) valid.push_back(entry);
  }
  // With nothing to draw, _view stays null, and the other methods check for that.
  if (valid.empty()) {
    resize(0, 0);
    return;
  }
  KeyboardView::Config config;
  // The limit kept in _limit carries over to the new view, so setSelectionLimit may be called
  // before setKeys.
  config.limits = {{0, {0, _limit}}};
  config.allowOverride = false;
  _view = new KeyboardView(valid, keys::KeyboardKeyStyle::fromTheme(), config, this);
  connect(_view, &KeyboardView::keyTapped, this, [this](const KeyPtr& key, int buttons) {
    if (key && buttons != 0) Q_EMIT keyTapped(key->code);
  });
  connect(_view, &KeyboardView::selectionChanged, this,
          [this](const std::vector<KeyPtr>&) { Q_EMIT pickedChanged(picked()); });
  connect(_view, &KeyboardView::hoveredKeyChanged, this, [this](const KeyPtr& key) {
    const int64_t previous = _hovered;
    _hovered = key ? key->code : -1;
    // _hovered is already the new key here, because decorate compares against it: the key just
    // left loses its mark and the one entered gets it. An index of -1 is ignored there.
    if (previous != _hovered) {
      decorate(previous);
      decorate(_hovered);
    }
  });
  applyStyle();
  resize(_view->size());
  // A child widget added to a parent that is already visible stays hidden until it is shown.
  _view->show();
}

void KeyboardViewPicker::setKey(int64_t index, const PickerKey& key) {
  if (index < 0 || static_cast<size_t>(index) >= _keys.size()) return;
  _keys[static_cast<size_t>(index)] = key;
  if (const auto& layout = _layouts[static_cast<size_t>(index)]) layout->setName(key.caption.toStdString());
  applyKeyStyle(static_cast<size_t>(index));
  decorate(index);
}

void KeyboardViewPicker::setSelectionLimit(int limit) {
  _limit = std::max(0, limit);
  if (_view) _view->selection().setLimit(0, 0, _limit);
  if (_limit == 0) clearSelection();
  decorate(_hovered);
}

void KeyboardViewPicker::clearSelection() {
  if (_view) _view->clearSelection();
}

std::vector<int64_t> KeyboardViewPicker::picked() const {
  std::vector<int64_t> out;
  if (!_view) return out;
  for (const auto& key : _view->selection().keys()) out.push_back(key->code);
  return out;
}

QRectF KeyboardViewPicker::keyRect(int64_t index) const {
  if (!_view) return {};
  const QRectF r = _view->keyRect(index);
  // The view answers in its own coordinates; its position inside the picker is added.
  return r.isEmpty() ? r : r.translated(_view->pos());
}

void KeyboardViewPicker::setHoverMarks(bool on) {
  if (_marks == on) return;
  _marks = on;
  decorate(_hovered);
}

int KeyboardViewPicker::hoverMark() const {
  if (!_marks || _hovered < 0) return 0;
  const auto now = picked();
  if (std::find(now.begin(), now.end(), _hovered) != now.end()) return -1;
  // With a limit of 2 and key 5 picked, hovering 5 gives -1 and hovering 7 gives 1. Once 5 and 9
  // are picked, hovering 7 gives 0, as there is no free place.
  return static_cast<int>(now.size()) < _limit ? 1 : 0;
}

void KeyboardViewPicker::decorate(int64_t index) {
  if (!_view || index < 0 || static_cast<size_t>(index) >= _keys.size()) return;
  const bool tagged = !_keys[static_cast<size_t>(index)].tag.isEmpty();
  // A callback is kept for a tagged key, and for the hovered key while marks are on, even if its
  // mark is 0 at the moment.
  if (!tagged && (index != _hovered || !_marks)) {
    _view->setKeyDecoration(index, nullptr);
    return;
  }
  // Read at painting time: the key redraws on every change of the selection or the hover.
  _view->setKeyDecoration(index, [this, index](QPainter& p, const QRectF& box) {
    const auto& key = _keys[static_cast<size_t>(index)];
    const auto look = Look::of(this);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!key.tag.isEmpty()) {
      // On a highlighted key the kind reads in the key's caption colour.
      const auto& own = _layouts[static_cast<size_t>(index)];
      const QColor colour =
          own && own->style ? ui::qcolor(own->style->textColor) : look.keyLabel(key.tagMode);
      ui::paintText(p, box.adjusted(4, 3, -5, -3), Qt::AlignRight | Qt::AlignTop, key.tag,
                    look.style(10, 700, colour));
    }
    const int mark = index == _hovered ? hoverMark() : 0;
    if (mark != 0) {
      // The add or remove mark, centred on the key cap.
      const QPointF c = box.center();
      // The mark follows the shorter side: a 40 by 50 box gives a radius of 12, and strokes
      // reaching 6.6 to either side of the centre.
      const double radius = std::min(box.width(), box.height()) * 0.3;
      p.setPen(Qt::NoPen);
      p.setBrush(mark > 0 ? argb(0xFF2EB85C) : argb(0xFFE53935));
      p.drawEllipse(c, radius, radius);
      p.setPen(QPen(Qt::white, 2));
      p.drawLine(QPointF(c.x() - radius * 0.55, c.y()), QPointF(c.x() + radius * 0.55, c.y()));
      if (mark > 0) p.drawLine(QPointF(c.x(), c.y() - radius * 0.55), QPointF(c.x(), c.y() + radius * 0.55));
    }
    p.restore();
  });
}

}  // namespace quillon::screens::advanced_keys
