// The drawn keyboard's rules, without a window: where each key lies and how it is rounded,
// which colours a key takes in its state, where the lines of its caption go, the selection
// step with its per-mode limits, the box selection, drag painting and the keys that the
// keyboard takes from the hardware keyboard while it is shown.
//
// Keys are the shared KeyLayout objects of the page (keys::DrawnKeys); lengths are in the
// keyboard's own layout units until multiplied by the scale.
#pragma once

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logic/keys/key_layout.h"
#include "logic/keys/key_layouts_builder.h"
#include "logic/keys/key_style.h"

namespace quillon::keymap {

using keys::DrawnKeys;
using keys::KeyboardKeyStyle;
using keys::KeyLayout;
using KeyPtr = std::shared_ptr<KeyLayout>;

// Pixels per layout unit on every page that shows the keyboard (400 / 12857.1428).
inline constexpr double kKeyPageScale = 0.031111111249382716;
// Room around the keys, in layout units, on every side of the keyboard's rectangle.
inline constexpr double kKeyboardMargin = 100;

// The keys' bounding rectangle grown by the margin; keys whose entry holds none are left out.
// An empty list gives (-100, -100) to (100, 100).
QRectF keyboardRect(const DrawnKeys& keys);
QRectF keyboardRect(const std::vector<KeyPtr>& keys);
// The key's box in pixels inside the keyboard whose rectangle is `board`.
QRectF keyBox(const KeyLayout& key, const QRectF& board, double scale);

// Corner radii in pixels: class 0 all four at 0.179 x the shorter side; class 1 the left two
// at the fillet; any other class the right two at the fillet.
struct CornerRadii {
  double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
  friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};
CornerRadii cornerRadii(const KeyLayout& key, double scale);
// How far in from a corner of the key's box a text of its overlay stands, both ways: 4 pixels,
// or more where the corner's rounding (its radius) or the key's border (the widest of its
// states', so that the text keeps its place as the key changes state) would reach the text's
// box, which then stays two and a half pixels clear of them.
double cornerTextInset(double radius, double border);

enum class KeyDrawState { disabled, selected, hovered, normal };
// First match wins: not valid, selected, hovered, otherwise normal.
KeyDrawState drawState(const KeyLayout& key, bool selected);

struct KeyColours {
  keys::Argb fill;
  keys::Argb text;
  keys::BorderSide border;
  int weight = 500;  // 700 when selected
  friend bool operator==(const KeyColours&, const KeyColours&) = default;
};
// The style a key is drawn in: its own, else the view's, else the default.
const KeyboardKeyStyle& effectiveStyle(const KeyLayout& key, const KeyboardKeyStyle* viewStyle);
KeyColours keyColours(const KeyboardKeyStyle& style, KeyDrawState state);

// Where one caption line goes: one line centred; two side by side (a row from the left
// edge); three or four in the corners (top-left, bottom-left, top-right, bottom-right);
// lines after the fourth are not shown.
enum class CaptionPlace { centre, rowFirst, rowSecond, topLeft, bottomLeft, topRight, bottomRight };
struct CaptionLine {
  std::string text;
  CaptionPlace place = CaptionPlace::centre;
  friend bool operator==(const CaptionLine&, const CaptionLine&) = default;
};
std::vector<CaptionLine> captionLines(const std::string& caption);

// The selection of one keyboard, in order of selection, under per-mode limits (minimum,
// maximum). Construction checks each limit in mode order and throws std::invalid_argument
// "Invalid selection limit <min> <max>" when the minimum exceeds the maximum or is below 0.
class Selection {
 public:
  using Limits = std::map<int64_t, std::pair<int, int>>;
  explicit Selection(Limits limits = {}, bool allowOverride = true);

  // The selection step on a tapped key; true when the keyboard reports the selection
  // (a change or a tap within limits), false when it stops silently (an invalid key, or a
  // full mode that may not be overridden).
  bool tap(const KeyPtr& key);
  // Box selection over the keys whose centre lies in the box; `ctrl` adds each key not yet
  // selected through the selection step, otherwise the box's keys replace the selection
  // (validity and limits unchecked). True when the selection is to be reported.
  bool box(const std::vector<KeyPtr>& inBox, bool ctrl);
  // Removes every key (the pages' clearing): no limit check.
  void clear() { _keys.clear(); }

  bool contains(const KeyLayout* key) const;
  const std::vector<KeyPtr>& keys() const { return _keys; }
  const Limits& limits() const { return _limits; }
  void setLimit(int64_t mode, int minimum, int maximum);
  bool allowOverride() const { return _allowOverride; }

 private:
  static void check(int minimum, int maximum);
  size_t countOfMode(int64_t mode) const;
  Limits _limits;
  bool _allowOverride;
  std::vector<KeyPtr> _keys;
};

// The box corners from window coordinates into layout units: minus the keyboard view's
// window position, divided by the scale, plus the keyboard rectangle's top-left.
QPointF windowToLayout(QPointF window, QPointF viewWindowPos, double scale, const QRectF& board);
// The keys whose centre lies in the box (left <= x < right, top <= y < bottom) spanned by two
// corners in layout units, in key order.
std::vector<KeyPtr> keysInBox(const std::vector<KeyPtr>& keys, QPointF a, QPointF b);

// Drag painting: 0 none, 1 select the keys passed over, 2 deselect them.
inline constexpr int kDragNone = 0;
inline constexpr int kDragSelect = 1;
inline constexpr int kDragDeselect = 2;
// Whether entering or leaving a key paints it (calls the tap with buttons 0).
bool paints(int dragMode, bool selected);
// The page's pointer-down rule: within the band left 230, top 80, bottom 100 (right
// unbounded) the mode becomes 1 with a key hovered, else 2; anywhere else none.
std::optional<int> dragModeForPress(QPointF windowPos, bool keyHovered);

// The hardware keys that a shown keyboard takes.
enum class RawKey { space, leftShift, leftAlt, leftCtrl, other };
// Whether the event is consumed; a Left Ctrl down or up sets ctrlHeld().
bool handleRawKey(RawKey key, bool down, bool repeat);
// The process-wide Ctrl flag (Left Ctrl held), shared by every keyboard view.
bool ctrlHeld();
void setCtrlHeld(bool held);

}  // namespace quillon::keymap
