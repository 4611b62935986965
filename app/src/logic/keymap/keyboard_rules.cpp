/*
 * Computes the drawn keyboard's geometry, colours, caption places and selection from plain values.
 * A pointer position goes through windowToLayout into layout units, keysInBox picks the keys
 * there, and Selection::box takes them over or passes them one by one through Selection::tap,
 * where the limits apply. keyBox maps the other way, from layout units to pixels, and both need
 * the same board rectangle and scale to agree. Apart from a Selection's own members, the state
 * kept here is the process-wide Ctrl flag and the fallback style.
 */
#include "logic/keymap/keyboard_rules.h"

#include <cmath>

#include <algorithm>
#include <stdexcept>

namespace quillon::keymap {
namespace {

// Positions are key centres, so a box reaches half the size to each side. One key at (500, 500) of
// size 200 x 100 spans 400..600 by 450..550, and with the margin the answer is 300..700 by
// 350..650.
QRectF boundsOf(const std::vector<const KeyLayout*>& keys) {
  QRectF r;
  bool first = true;
  double left = 0, top = 0, right = 0, bottom = 0;
  for (const KeyLayout* k : keys) {
    const double l = k->position.x - k->size.x / 2, t = k->position.y - k->size.y / 2;
    const double rr = k->position.x + k->size.x / 2, b = k->position.y + k->size.y / 2;
    if (first) {
      // An empty rectangle at the first key's centre, widened by its box.
      left = right = k->position.x;
      top = bottom = k->position.y;
      first = false;
    }
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, rr);
    bottom = std::max(bottom, b);
  }
  r.setCoords(left - kKeyboardMargin, top - kKeyboardMargin, right + kKeyboardMargin,
              bottom + kKeyboardMargin);
  return r;
}

// Changes only through a Left Ctrl event in handleRawKey or through setCtrlHeld; it has no lock,
// so both belong on one thread.
bool g_ctrl = false;

}  // namespace

QRectF keyboardRect(const DrawnKeys& keys) {
  std::vector<const KeyLayout*> present;
  for (const auto& entry : keys) {
    if (entry && entry->value() && *entry->value()) present.push_back(entry->value()->get());
  }
  return boundsOf(present);
}

QRectF keyboardRect(const std::vector<KeyPtr>& keys) {
  std::vector<const KeyLayout*> present;
  for (const auto& k : keys) {
    if (k) present.push_back(k.get());
  }
  return boundsOf(present);
}

// With a board whose left is 300 and top is 350, a 200 x 100 key centred at (500, 500) lies at
// (100, 100) in layout units; at scale 0.5 its box is (50, 50), 100 wide and 50 high.
QRectF keyBox(const KeyLayout& key, const QRectF& board, double scale) {
  return QRectF((key.position.x - key.size.x / 2 - board.left()) * scale,
                (key.position.y - key.size.y / 2 - board.top()) * scale, key.size.x * scale,
                key.size.y * scale);
}

CornerRadii cornerRadii(const KeyLayout& key, double scale) {
  if (key.keyClass == 0) {
    const double r = 0.179 * std::min(key.size.x, key.size.y) * scale;
    return {r, r, r, r};
  }
  const double r = key.filletAngle * scale;
  if (key.keyClass == 1) return {r, 0, 0, r};
  return {0, r, r, 0};
}

double cornerTextInset(double radius, double border) {
  // Two and a half pixels of the key's face between the outline and the text: at the TKL
  // canvas's scale in a window of the default size the text still stands clear of it.
  const double clear = border + 2.5;
  // The box's corner point at (d, d) from the key's corner lies on the arc shrunk by `clear`
  // when sqrt(2) (r - d) = r - clear.
  const double arc = radius - std::max(0.0, radius - clear) / std::sqrt(2.0);
  // Radius 12 and border 1 give clear 3.5 and arc 12 - 8.5 / 1.414, about 5.99, which wins. With
  // radius 4 the arc is about 3.65 and the floor of 4 holds. A radius below `clear` makes arc the
  // radius itself, so it cannot win.
  return std::max({4.0, clear, arc});
}

KeyDrawState drawState(const KeyLayout& key, bool selected) {
  if (!key.valid) return KeyDrawState::disabled;
  if (selected) return KeyDrawState::selected;
  if (key.hovered) return KeyDrawState::hovered;
  return KeyDrawState::normal;
}

const KeyboardKeyStyle& effectiveStyle(const KeyLayout& key, const KeyboardKeyStyle* viewStyle) {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. A reference to a key's or the view's style lasts only as long as that style does.
  static const KeyboardKeyStyle fallback = KeyboardKeyStyle::fromTheme();
  if (key.style) return *key.style;
  if (viewStyle != nullptr) return *viewStyle;
  return fallback;
}

KeyColours keyColours(const KeyboardKeyStyle& s, KeyDrawState state) {
  switch (state) {
    case KeyDrawState::disabled: return {s.disabledKeyColor, s.disabledTextColor, s.disabledBorder, 500};
    case KeyDrawState::selected: return {s.selectedColor, s.selectedTextColor, s.selectedBorder, 700};
    case KeyDrawState::hovered: return {s.hoverColor, s.hoverTextColor, s.hoverBorder, 500};
    case KeyDrawState::normal: break;
  }
  return {s.keyColor, s.textColor, s.border, 500};
}

std::vector<CaptionLine> captionLines(const std::string& caption) {
  std::vector<std::string> lines;
  // Without this test the split would yield one empty line, drawn in the centre.
  if (caption.empty()) return {};
  size_t start = 0;
  while (true) {
    const size_t nl = caption.find('\n', start);
    // A trailing line break counts: "A\n" gives "A" and an empty second line, and so takes the
    // side-by-side places.
    lines.push_back(caption.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  std::vector<CaptionLine> out;
  if (lines.size() == 1) {
    out.push_back({lines[0], CaptionPlace::centre});
  } else if (lines.size() == 2) {
    out.push_back({lines[0], CaptionPlace::rowFirst});
    out.push_back({lines[1], CaptionPlace::rowSecond});
  } else {
    // The corners fill by column: of three lines the second stands below the first and the third
    // at the top right.
    static constexpr CaptionPlace corners[] = {CaptionPlace::topLeft, CaptionPlace::bottomLeft,
                                               CaptionPlace::topRight, CaptionPlace::bottomRight};
    for (size_t i = 0; i < lines.size() && i < 4; ++i) out.push_back({lines[i], corners[i]});
  }
  return out;
}

Selection::Selection(Limits limits, bool allowOverride)
    : _limits(std::move(limits)), _allowOverride(allowOverride) {
  for (const auto& [mode, range] : _limits) check(range.first, range.second);
}

void Selection::check(int minimum, int maximum) {
  if (minimum > maximum || minimum < 0) {
    throw std::invalid_argument("Invalid selection limit " + std::to_string(minimum) + " " +
                                std::to_string(maximum));
  }
}

// The check comes first, so a throw leaves the old limit in place. Keys already selected are not
// trimmed to the new one.
void Selection::setLimit(int64_t mode, int minimum, int maximum) {
  check(minimum, maximum);
  _limits[mode] = {minimum, maximum};
}

// Dereferences each selected key, so the list must hold no null pointers: tap refuses them, and a
// list given to box without ctrl must be free of them.
size_t Selection::countOfMode(int64_t mode) const {
  return static_cast<size_t>(
      std::count_if(_keys.begin(), _keys.end(), [&](const KeyPtr& k) { return k->mode == mode; }));
}

bool Selection::contains(const KeyLayout* key) const {
  return std::any_of(_keys.begin(), _keys.end(), [&](const KeyPtr& k) { return k.get() == key; });
}

bool Selection::tap(const KeyPtr& key) {
  if (!key || !key->valid) return false;
  const size_t n = countOfMode(key->mode);
  const auto limit = _limits.find(key->mode);
  if (contains(key.get())) {
    // A selected key goes only while its mode stays at or above the minimum. With limits 1..3 and
    // one key selected, tapping it keeps it and still answers true. The casts to size_t hold
    // because check refuses negative limits.
    if (limit != _limits.end() && n > static_cast<size_t>(limit->second.first)) {
      _keys.erase(std::find(_keys.begin(), _keys.end(), key));
    }
    return true;
  }
  const bool atMax = limit != _limits.end() && n >= static_cast<size_t>(limit->second.second);
  if (atMax && !_allowOverride) return false;
  _keys.push_back(key);
  if (atMax) {
    // The new key is appended before the oldest of its mode is looked up, so the search always
    // finds one. With a maximum of 0 it finds the new key itself and the mode stays empty.
    const auto oldest = std::find_if(_keys.begin(), _keys.end(),
                                     [&](const KeyPtr& k) { return k->mode == key->mode; });
    _keys.erase(oldest);
  }
  return true;
}

bool Selection::box(const std::vector<KeyPtr>& inBox, bool ctrl) {
  if (inBox.empty()) return false;
  if (ctrl) {
    bool any = false;
    for (const auto& k : inBox) {
      // The tap stands left of the || so that it runs for each key; the other way round, the first
      // success would skip the rest.
      if (!contains(k.get())) any = tap(k) || any;
    }
    return any;
  }
  _keys = inBox;
  return true;
}

QPointF windowToLayout(QPointF window, QPointF viewWindowPos, double scale, const QRectF& board) {
  // A scale of 0 would divide by zero; the board's corner is answered instead.
  if (scale == 0) return board.topLeft();
  return (window - viewWindowPos) / scale + board.topLeft();
}

std::vector<KeyPtr> keysInBox(const std::vector<KeyPtr>& keys, QPointF a, QPointF b) {
  const double left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
  const double top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
  std::vector<KeyPtr> out;
  for (const auto& k : keys) {
    if (!k) continue;
    const double x = k->position.x, y = k->position.y;
    // The half-open box puts a centre on a shared edge into one of two adjoining boxes, not both.
    // A box without width or height holds no key.
    if (left <= x && x < right && top <= y && y < bottom) out.push_back(k);
  }
  return out;
}

bool paints(int dragMode, bool selected) {
  // A tap toggles, so painting touches a key only when its state differs from the one the mode
  // aims at; otherwise a second pass would undo the first.
  return (dragMode == kDragSelect && !selected) || (dragMode == kDragDeselect && selected);
}

std::optional<int> dragModeForPress(QPointF p, bool keyHovered) {
  // The band is kept as the page has always had it: 20 pixels high under the title bar.
  if (p.x() >= 230 && p.y() >= 80 && p.y() < 100) return keyHovered ? kDragSelect : kDragDeselect;
  return std::nullopt;
}

bool handleRawKey(RawKey key, bool down, bool repeat) {
  // Auto-repeat events are neither consumed nor allowed to touch the Ctrl flag.
  if (repeat) return false;
  switch (key) {
    case RawKey::space:
    case RawKey::leftShift:
    case RawKey::leftAlt: return true;
    case RawKey::leftCtrl: g_ctrl = down; return true;
    case RawKey::other: break;
  }
  return false;
}

bool ctrlHeld() { return g_ctrl; }
void setCtrlHeld(bool held) { g_ctrl = held; }

}  // namespace quillon::keymap
