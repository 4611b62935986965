#include "screens/advanced_keys/key_picker.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <limits>

#include "screens/advanced_keys/look.h"
#include "ui/widgets/painting.h"

namespace quillon::screens::advanced_keys {

KeyboardPicker::KeyboardPicker(QWidget* parent) : KeyPicker(parent) {
  setMouseTracking(true);
  ui::repaintOnThemeChange(this);
}

void KeyboardPicker::setKeys(const std::vector<std::shared_ptr<keys::KeyLayout>>& layouts) {
  _layouts = layouts;
  _keys.assign(layouts.size(), PickerKey{});
  double minX = std::numeric_limits<double>::max();
  double minY = minX;
  double maxX = 0;
  double maxY = 0;
  for (const auto& k : _layouts) {
    if (!k || !k->valid) continue;
    minX = std::min(minX, k->position.x - k->size.x / 2);
    minY = std::min(minY, k->position.y - k->size.y / 2);
    maxX = std::max(maxX, k->position.x + k->size.x / 2);
    maxY = std::max(maxY, k->position.y + k->size.y / 2);
  }
  if (maxX <= 0) {
    resize(0, 0);
    return;
  }
  _origin = QPointF(minX, minY);
  resize(static_cast<int>((maxX - minX) * kScale) + 2, static_cast<int>((maxY - minY) * kScale) + 2);
  update();
}

void KeyboardPicker::setKey(int64_t index, const PickerKey& key) {
  if (index < 0 || static_cast<size_t>(index) >= _keys.size()) return;
  _keys[static_cast<size_t>(index)] = key;
  update(keyRect(index).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void KeyboardPicker::setSelectionLimit(int limit) {
  _limit = limit;
  if (limit == 0) clearSelection();
}

void KeyboardPicker::clearSelection() {
  if (_picked.empty()) return;
  _picked.clear();
  update();
  emit pickedChanged(_picked);
}

QRectF KeyboardPicker::keyRect(int64_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= _layouts.size()) return {};
  const auto& k = _layouts[static_cast<size_t>(index)];
  if (!k || !k->valid) return {};
  return QRectF((k->position.x - k->size.x / 2 - _origin.x()) * kScale + 1,
                (k->position.y - k->size.y / 2 - _origin.y()) * kScale + 1, k->size.x * kScale,
                k->size.y * kScale)
      .adjusted(1, 1, -1, -1);
}

void KeyboardPicker::setHoverMarks(bool on) {
  _marks = on;
  update();
}

int KeyboardPicker::hoverMark() const {
  if (!_marks || _hovered < 0) return 0;
  if (std::find(_picked.begin(), _picked.end(), _hovered) != _picked.end()) return -1;
  return static_cast<int>(_picked.size()) < _limit ? 1 : 0;
}

int64_t KeyboardPicker::keyAt(QPointF p) const {
  for (size_t i = 0; i < _layouts.size(); ++i) {
    if (keyRect(static_cast<int64_t>(i)).contains(p)) return static_cast<int64_t>(i);
  }
  return -1;
}

void KeyboardPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto look = Look::of(this);
  for (size_t i = 0; i < _layouts.size(); ++i) {
    const QRectF r = keyRect(static_cast<int64_t>(i));
    if (r.isEmpty()) continue;
    const bool picked = std::find(_picked.begin(), _picked.end(), static_cast<int64_t>(i)) != _picked.end();
    const bool hovered = _hovered == static_cast<int64_t>(i) && _limit > 0;
    QColor fill = look.tkl ? look.tile : QColor(Qt::white);
    QColor border = look.tileBorder;
    QColor text = look.tileText;
    if (picked) {
      fill = look.accent;
      text = look.onAccent;
    } else if (hovered) {
      border = look.accent;
    }
    p.setPen(QPen(border, picked || hovered ? 1.5 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 4, 4);
    const auto& key = _keys[i];
    ui::paintText(p, r.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, key.caption,
                  look.style(9, 600, text));
    if (!key.tag.isEmpty()) {
      ui::paintText(p, r.adjusted(2, 1, -2, -2), Qt::AlignRight | Qt::AlignTop, key.tag,
                    look.style(7, 700, picked ? look.onAccent : key.tagColor));
    }
    if (_hovered == static_cast<int64_t>(i)) {
      // The add or remove mark, centred on the key cap.
      const int mark = hoverMark();
      if (mark != 0) {
        const QPointF c = r.center();
        const double radius = std::min(r.width(), r.height()) * 0.3;
        p.setPen(Qt::NoPen);
        p.setBrush(mark > 0 ? argb(0xFF2EB85C) : argb(0xFFE53935));
        p.drawEllipse(c, radius, radius);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(c.x() - radius * 0.55, c.y()), QPointF(c.x() + radius * 0.55, c.y()));
        if (mark > 0) p.drawLine(QPointF(c.x(), c.y() - radius * 0.55), QPointF(c.x(), c.y() + radius * 0.55));
      }
    }
  }
}

void KeyboardPicker::mouseMoveEvent(QMouseEvent* e) {
  const int64_t k = keyAt(e->position());
  if (k != _hovered) {
    _hovered = k;
    update();
  }
}

void KeyboardPicker::leaveEvent(QEvent*) {
  _hovered = -1;
  update();
}

void KeyboardPicker::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int64_t k = keyAt(e->position());

  if (k < 0) return;
  emit keyTapped(k);
  if (_limit <= 0) return;
  auto it = std::find(_picked.begin(), _picked.end(), k);
  if (it != _picked.end()) {
    _picked.erase(it);
  } else if (static_cast<int>(_picked.size()) < _limit) {
    _picked.push_back(k);
  } else {
    return;  // a full selection refuses further keys
  }
  update();
  emit pickedChanged(_picked);
}

}  // namespace quillon::screens::advanced_keys
