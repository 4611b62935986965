// The decisions of the shared controls, as plain functions and classes without a window:
// value ranges, slider and thumb geometry, the draggable number field's value rules, the
// tooltip bubble's placement and delays, the rolling text's choice (over an injected text
// measurer), the drop-down's menu rows and the transparent menu's placement.
#pragma once

#include <QChar>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillon::ui::controls {

// --- ranges

// x limited to [lo, hi]; a range whose maximum lies below its minimum is the minimum alone.
// A value that is not a number counts as the minimum.
double clampToRange(double x, double lo, double hi);
// Where value lies between lo and hi as 0..1, or none for a range of no width (nothing is drawn
// then) or a bound that is not a number.
std::optional<double> rangeFraction(double value, double lo, double hi);
// A stick or trigger value as it is used: not a number counts as 0.
inline double finiteOrZero(double v) { return v == v ? v : 0.0; }

// --- sliders

// The rainbow track: 12 in from both ends, trackHeight high (12 when none), centred vertically.
QRectF hueTrackRect(QSizeF box, QPointF offset = {}, std::optional<double> trackHeight = {});
// The flat track: the whole box width, trackHeight high (the box height when none), centred.
QRectF rectTrackRect(QSizeF box, QPointF offset = {}, std::optional<double> trackHeight = {});
// The corner radius of the flat track: the given radius limited to [0, h / 2], or h / 2 when
// none.
double rectTrackRadius(double trackHeight, std::optional<double> radius);
// The thumb line of the flat slider: vertical through the thumb centre, from the box's top
// moved by the extension's start to its bottom moved by the extension's end.
struct ThumbLine {
  double x, top, bottom;
};
ThumbLine rectThumbLine(QPointF centre, double boxHeight, double extensionStart,
                        double extensionEnd);
// The round thumb of the TKL lighting and settings sliders: a square of side 2 x size (the
// disabled size when disabled), a circle of size / 2, a shadow of 0.6 x size x (0.7 + 0.3 a).
struct RoundThumb {
  double thumbSize = 10.5;
  double disabledThumbSize = 10.5;
  QSizeF preferredSize(bool enabled) const;
  double radius() const { return thumbSize / 2; }
  double shadowRadius(double activation) const { return 0.6 * thumbSize * (0.7 + 0.3 * activation); }
};
// The value indicator above a thumb: a label box w + 20 by h + 12 centred on the thumb, its
// bottom at centre.y + thumbHeight / 2 + offset - 6, and a pointer 6 below it.
struct IndicatorGeometry {
  QRectF box;
  QPointF tip;
};
IndicatorGeometry valueIndicator(QPointF centre, QSizeF label, double thumbHeight, double offset);
// The thumb centre's x of a value on a track; none for a range of no width.
std::optional<double> thumbX(const QRectF& track, double value, double lo, double hi);
// The value at a pointer x on a track (clamped to the range); lo for a range of no width.
double valueAtX(const QRectF& track, double x, double lo, double hi);
// The multisampling bar: value = x / width x maximum, limited to 0..maximum (0 when the width
// is 0).
double barValueAt(double x, double width, double maximum);

// --- draggable number field

// The number is typed and shown with `separator` as its decimal sign (the language's, a point
// taken too; l10n/numbers.h).
class NumberRules {
 public:
  NumberRules(double min, double max, double step, QChar separator = u'.');
  double min() const { return _min; }
  double max() const { return _max; }
  double step() const { return _step; }
  QChar separator() const { return _separator; }
  // Digits after the point in the shortest text of the step (0.1 -> 1, 0.25 -> 2, 1 -> 0).
  int decimals() const { return _decimals; }
  // Clamped, snapped to the step from the minimum, rounded to the decimals, clamped again.
  double normalize(double x) const;
  QString format(double v) const;
  // Whether v is a change from current (by 1e-12 or more).
  static bool isChange(double v, double current);

  // The outcomes of the three ways of changing the value: the text to show and the value to
  // report, if any.
  struct Outcome {
    QString text;
    std::optional<double> report;
  };
  Outcome commit(const QString& typed, double current) const;
  std::optional<double> increment(double current) const;
  // A drag from originX (started at originValue) now at x, pixelsPerStep to a step.
  std::optional<double> drag(double originValue, double originX, double x, double pixelsPerStep,
                             double current) const;

 private:
  double _min, _max, _step;
  int _decimals;
  QChar _separator;
};

// --- tooltip

inline constexpr int kTooltipShowMs = 200;
inline constexpr int kTooltipHideMs = 100;

// Where the bubble goes in an area of the given size for a target rectangle: above when there
// is room above (0.3 x the area's height plus 12), else below when there is room below, else on
// the side with more room; centred on the target, kept 8 from the area's edges.
struct BubblePlacement {
  bool above = true;
  QPointF anchor;  // horizontal centre; the bottom edge when above, the top edge when below
  QSizeF maxSize;  // 0.8 x width by 0.3 x height
  double areaWidth = 0;
  QRectF rect(QSizeF bubble) const;
};
BubblePlacement placeBubble(QSizeF area, const QRectF& target);

// A placed bubble that covers one of the rectangles its owner keeps clear slides sideways by
// the least distance that leaves it 8 from all of them, as long as it stays 8 from the area's
// sides and still spans its target's horizontal centre; where no such place exists it stays.
QRectF keepBubbleClear(const QRectF& bubble, const std::vector<QRectF>& clear, double areaWidth,
                       double targetCentre);

inline constexpr double kTooltipAnimationSide = 256;
// A text beside an animation wraps at this width (a line across the window is hard to read).
inline constexpr double kTooltipTextBesideAnimation = 400;
inline constexpr double kTooltipAnimationGap = 16;

// What a help bubble shows: a text (wrapped in a box of `width` when given), an animation
// alone, or a row of the text, a 16-pixel gap and the animation, at 256 x 256 unless given
// another size. The animation is a packaged asset path ("assets/gifs/...").
struct TooltipContent {
  QString text;
  std::optional<double> width;
  QString animation;
  QSizeF animationSize{kTooltipAnimationSide, kTooltipAnimationSide};
  // A hover help without a colour of its own: its bubble takes the look's plain bubble colours
  // (a badge's help takes the bubble colours).
  bool plain = false;

  TooltipContent() = default;
  // A plain text (most badges): the bubble sizes itself to it.
  TooltipContent(QString t) : text(std::move(t)) {}  // NOLINT(google-explicit-constructor)
  TooltipContent(QString t, std::optional<double> w, QString a)
      : text(std::move(t)), width(w), animation(std::move(a)) {}
  static TooltipContent boxed(QString t, double w) { return {std::move(t), w, {}}; }
  static TooltipContent animated(QString t, QString a) { return {std::move(t), std::nullopt, std::move(a)}; }
  // An animation alone at its own size.
  static TooltipContent preview(QString a, QSizeF size) {
    TooltipContent c({}, std::nullopt, std::move(a));
    c.animationSize = size;
    c.plain = true;
    return c;
  }
  // A control's own note shown while the pointer rests on it.
  static TooltipContent note(QString t) {
    TooltipContent c(std::move(t));
    c.plain = true;
    return c;
  }
  bool hasText() const { return !text.isEmpty(); }
  bool hasAnimation() const { return !animation.isEmpty(); }
  bool operator==(const TooltipContent&) const = default;
};

// The bubble's size and where its text and animation go inside it (inner margin 8 left and
// right, 4 top and bottom). Within the bubble's largest size (BubblePlacement::maxSize) the
// animation shrinks, keeping its proportions, to fit rather than being cut, and the text wraps
// in the room the animation leaves (at most kTooltipTextBesideAnimation wide). `measure` answers a text's size laid out at most that wide.
struct BubbleLayout {
  QSizeF size;
  QRectF text;       // empty without a text
  QRectF animation;  // empty without an animation
};
BubbleLayout layoutBubble(const TooltipContent& content, QSizeF maxSize,
                          const std::function<QSizeF(const QString&, double maxWidth)>& measure);

// The show and hide requests of a bubble: a show starts the 200 ms delay unless the bubble is
// up, a hide the 100 ms delay; each cancels the other's pending delay.
class TooltipTimingRules {
 public:
  enum class Pending { none, show, hide };
  // Answers the delay to start (ms), or none.
  std::optional<int> requestShow(bool bubbleShown);
  std::optional<int> requestHide();
  // The pending delay ran out: answers what to do (show or hide), and none after a cancel.
  Pending expire();
  Pending pending() const { return _pending; }
  void reset() { _pending = Pending::none; }

 private:
  Pending _pending = Pending::none;
};

// --- rolling text

enum class OverflowMethod { scroll, ellipsis };

// Measures a text in the control's style: the width on one line, and the height laid out in a
// width (at most maxLines lines; 0 for no limit). letterHeight is the height of "A".
struct TextMeasurer {
  std::function<double(const QString&)> width;
  std::function<double(const QString&, double width, int maxLines)> height;
  std::function<double()> letterHeight;
};

struct OverflowDecision {
  enum class Show { plain, scrolling, ellipsis };
  Show show = Show::plain;
  double speed = 0;      // pixels per second: (w + 4) / 30
  double distance = 0;   // scrolling: w + 4 - the available width
  int firstSweepMs = 0;  // scrolling: ceil(distance / speed) whole seconds
  int maxLines = 0;      // ellipsis: floor(height / letter height), at least 1
  bool tooltip = false;  // the whole text in a tooltip
};
OverflowDecision decideOverflow(const QString& text, OverflowMethod method, QSizeF available,
                                const TextMeasurer& measure);

// --- drop-downs

// The rows of a drop-down's menu: the item indices in order, without the current one when
// excludeCurrent (the TKL field), all of them otherwise (the 60% box).
std::vector<int> menuRows(int itemCount, std::optional<int> current, bool excludeCurrent);

// The open menus of a TKL field: the field keeps its square lower corners while any is open.
class OpenCount {
 public:
  void opened() { ++_count; }
  // A menu closed; answers whether it was the last (the chevron turns back). A count that
  // would go below 0 is repaired to 0 and reported on the console.
  bool closed();
  int count() const { return _count; }

 private:
  int _count = 0;
};

// The 60% box's width: the widest option on one line plus 16, at least minWidth.
double dropdownBoxWidth(const std::vector<QString>& options, double minWidth,
                        const std::function<double(const QString&)>& width);

// --- transparent menu

// The TKL menu is moved up by (1 - scale) x item height x 1.35 (down for a scale above 1);
// the 60% menu stands at the given position (scale 1).
QPointF menuPosition(QPointF given, double itemHeight, double scale);

// Where a menu opens inside its window (kept kMenuMargin from the edges): below its anchor
// (a field, or a point given as a rectangle of no height) when all rows fit there, else above
// it when they fit there, else on the side with more room with as many whole rows as fit.
// Its width is the wanted one (at least the anchor's), limited to the window; it moves left
// rather than leave the window. `overlap` is how far the menu reaches back over its anchor.
inline constexpr double kMenuMargin = 4;
struct MenuPlacement {
  QRectF rect;
  bool above = false;
  int visibleRows = 0;
};
MenuPlacement placeMenu(const QRectF& anchor, QSizeF window, double rowHeight, int rows,
                        double width, double overlap = 0);

// The keyboard's part in an open menu: the current row (none until a key or the pointer
// picks one; the given one to begin with), moved by the arrow keys, Page Up/Down, Home and
// End; Enter, Return or Space choose it, Escape closes the menu. The first shown row follows
// so that the current one stays among the visible rows.
class MenuKeys {
 public:
  enum class Action { none, moved, choose, dismiss };
  MenuKeys(int rows, int visibleRows, std::optional<int> current = {});
  Action key(int qtKey);
  // The pointer rests on a row (or on none: -1); it becomes the current row.
  void point(int row);
  // A wheel turn of the given rows (negative: up); answers whether the shown rows moved.
  bool scroll(int rows);
  std::optional<int> current() const { return _current; }
  int firstShown() const { return _first; }

 private:
  void moveTo(int row);
  int _rows, _visible;
  std::optional<int> _current;
  int _first = 0;
};

// The result of a menu or pop-up: the first route that closes it answers; later ones do
// nothing.
template <typename T>
class OnceResult {
 public:
  explicit OnceResult(std::function<void(std::optional<T>)> done) : _done(std::move(done)) {}
  bool complete(std::optional<T> value) {
    if (_completed) return false;
    _completed = true;
    if (auto fn = std::exchange(_done, nullptr)) fn(std::move(value));
    return true;
  }
  bool isCompleted() const { return _completed; }

 private:
  std::function<void(std::optional<T>)> _done;
  bool _completed = false;
};

// --- on/off switch

// The knob's left edge: 43 on, 3 off.
inline double switchKnobLeft(bool on) { return on ? 43.0 : 3.0; }

}  // namespace quillon::ui::controls
