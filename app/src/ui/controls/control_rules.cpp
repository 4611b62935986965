/*
 * Turns plain numbers, rectangles and key codes into the positions, sizes and choices that the
 * widgets draw or act on. The slider geometry and NumberRules share clampToRange, so a value that
 * is not a number ends at the minimum in both. A tooltip takes its side and largest size from
 * placeBubble, its contents from layoutBubble, its rectangle from BubblePlacement::rect and a last
 * sideways move from keepBubbleClear. A menu's rows come from menuRows, and the visibleRows that
 * placeMenu answers feeds MenuKeys. Only TooltipTimingRules, OpenCount and MenuKeys change state
 * between calls.
 */
#include "ui/controls/control_rules.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "bridge/diagnostics.h"
#include "logic/l10n/numbers.h"

namespace quillon::ui::controls {

double clampToRange(double x, double lo, double hi) {
  // std::clamp is undefined when hi < lo, so this test must come before it: x = 5 in 10..0 gives
  // 10.
  if (hi < lo) return lo;
  // Only NaN differs from itself; std::clamp would hand it back unchanged.
  if (x != x) return lo;
  return std::clamp(x, lo, hi);
}

std::optional<double> rangeFraction(double value, double lo, double hi) {
  if (lo != lo || hi != hi) return std::nullopt;
  const double span = hi - lo;
  // The negated test also rejects a NaN span (infinity minus infinity); an infinite span would
  // make the division meaningless.
  if (!(span > 0) || !std::isfinite(span)) return std::nullopt;
  return (clampToRange(value, lo, hi) - lo) / span;
}

QRectF hueTrackRect(QSizeF box, QPointF offset, std::optional<double> trackHeight) {
  const double h = trackHeight.value_or(12.0);
  // A 200 x 30 box without a given height yields x 12, y 9, 176 wide, 12 high. A box under 24 wide
  // yields a negative width, for which valueAtX answers lo.
  return QRectF(offset.x() + 12, offset.y() + (box.height() - h) / 2, box.width() - 24, h);
}

QRectF rectTrackRect(QSizeF box, QPointF offset, std::optional<double> trackHeight) {
  const double h = trackHeight.value_or(box.height());
  return QRectF(offset.x(), offset.y() + (box.height() - h) / 2, box.width(), h);
}

double rectTrackRadius(double trackHeight, std::optional<double> radius) {
  // Kept at 0 or more so that the clamp below never gets crossed bounds from a negative height.
  const double half = std::max(0.0, trackHeight / 2);
  return radius ? std::clamp(*radius, 0.0, half) : half;
}

ThumbLine rectThumbLine(QPointF centre, double boxHeight, double extensionStart,
                        double extensionEnd) {
  // Positive values move either end down, so a line that sticks out at both ends needs a negative
  // start: centre y 20, height 10 and extensions -13 and 13 run from 2 to 38.
  return {centre.x(), centre.y() - boxHeight / 2 + extensionStart,
          centre.y() + boxHeight / 2 + extensionEnd};
}

QSizeF RoundThumb::preferredSize(bool enabled) const {
  const double side = 2 * (enabled ? thumbSize : disabledThumbSize);
  return {side, side};
}

IndicatorGeometry valueIndicator(QPointF centre, QSizeF label, double thumbHeight, double offset) {
  const double w = label.width() + 20;
  const double h = label.height() + 12;
  // A 30 x 14 label over centre (100, 50) with thumbHeight 20 and offset -20 has its bottom at 34,
  // its box at (75, 8) sized 50 x 26, and its tip at (100, 40).
  const double bottom = centre.y() + thumbHeight / 2 + offset - 6;
  return {QRectF(centre.x() - w / 2, bottom - h, w, h), QPointF(centre.x(), bottom + 6)};
}

std::optional<double> thumbX(const QRectF& track, double value, double lo, double hi) {
  const auto f = rangeFraction(value, lo, hi);
  if (!f) return std::nullopt;
  // On a track from 10, 200 wide, the value 25 of 0..100 stands at 60; valueAtX is the inverse and
  // turns 60 back into 25.
  return track.left() + *f * track.width();
}

double valueAtX(const QRectF& track, double x, double lo, double hi) {
  // Guards the division; written as negations so that NaN bounds or widths also answer lo.
  if (!(hi > lo) || !(track.width() > 0)) return lo;
  return clampToRange(lo + (x - track.left()) / track.width() * (hi - lo), lo, hi);
}

double barValueAt(double x, double width, double maximum) {
  if (!(width > 0)) return 0;
  return clampToRange(x / width * maximum, 0, maximum);
}

// --- number field

namespace {

int decimalsOf(double step) {
  // The shortest text that reads back as the step.
  QString text;
  // Precision grows until the text reads back exactly; 17 significant digits are enough for any
  // finite double. 0.25 fails at one digit and matches at two.
  for (int precision = 1; precision <= 17; ++precision) {
    text = QString::number(step, 'g', precision);
    if (text.toDouble() == step) break;
  }
  // The 'g' format also picks an exponent for round steps: 10 matches as "1e+01", and the fixed
  // form then finds 0 decimals. 0.00001 gives 5.
  if (text.contains(QLatin1Char('e'))) {
    // Exponent form: count the digits the fixed form needs.
    for (int d = 0; d <= 17; ++d) {
      if (QString::number(step, 'f', d).toDouble() == step) return d;
    }
    return 17;
  }
  const auto point = text.lastIndexOf(QLatin1Char('.'));
  return point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
}

}  // namespace

// A maximum below the minimum is raised to it, leaving one allowed value. The decimals depend on
// the step alone and are worked out once.
NumberRules::NumberRules(double min, double max, double step, QChar separator)
    : _min(min), _max(std::max(min, max)), _step(step), _decimals(decimalsOf(step)), _separator(separator) {}

double NumberRules::normalize(double x) const {
  const double c = clampToRange(x, _min, _max);
  // A step that is zero, negative or not finite has no grid to snap to, so only the clamp applies.
  if (!(_step > 0) || !std::isfinite(_step)) return c;
  const double n = std::round((c - _min) / _step);  // halves away from zero
  const double f = std::pow(10.0, _decimals);
  // Removes the binary residue of the multiplication: 0.34 with step 0.1 from 0 gives n = 3, and 3
  // * 0.1 is rounded to 0.3.
  const double r = std::round((n * _step + _min) * f) / f;
  // Snapping can pass the maximum: 1 in 0..1 with step 0.6 snaps to 1.2 and is brought back to 1.
  return clampToRange(r, _min, _max);
}

QString NumberRules::format(double v) const { return l10n::decimalText(v, _decimals, _separator); }

bool NumberRules::isChange(double v, double current) { return std::abs(v - current) >= 1e-12; }

NumberRules::Outcome NumberRules::commit(const QString& typed, double current) const {
  const auto p = l10n::decimalValue(typed, _separator);
  // Text that is no finite number is replaced by the current value's text, and nothing is
  // reported.
  if (!p || !std::isfinite(*p)) return {format(current), std::nullopt};
  const double v = normalize(*p);
  // The text is rewritten even without a report: 0.34 typed over 0.3 with step 0.1 shows the
  // snapped value again, yet changes nothing.
  Outcome out{format(v), std::nullopt};
  if (isChange(v, current)) out.report = v;
  return out;
}

std::optional<double> NumberRules::increment(double current) const {
  // At the maximum the clamp undoes the step, so the answer is none.
  const double v = normalize(current + _step);
  if (!isChange(v, current)) return std::nullopt;
  return v;
}

std::optional<double> NumberRules::drag(double originValue, double originX, double x,
                                        double pixelsPerStep, double current) const {
  if (!(pixelsPerStep > 0)) return std::nullopt;
  // Steps are counted from the drag's origin, not from the last value, so repeated moves do not
  // add up. floor makes the sides uneven: at 4 pixels a step, 3 to the right is 0 steps, 1 to the
  // left is already -1.
  const double k = std::floor((x - originX) / pixelsPerStep);
  const double v = normalize(originValue + k * _step);
  if (!isChange(v, current)) return std::nullopt;
  return v;
}

// --- tooltip

QRectF BubblePlacement::rect(QSizeF bubble) const {
  const double w = std::min(bubble.width(), maxSize.width());
  const double h = std::min(bubble.height(), maxSize.height());
  const double top = above ? anchor.y() - h : anchor.y();
  // Centred on the anchor, but moved back inside the area where it would leave it.
  double left = anchor.x() - w / 2;
  // The outer max lets the left margin win when the bubble is too wide for both. In an area 400
  // wide, a bubble of 100 anchored at 390 goes to 292, at 30 to 8. An areaWidth of 0 switches this
  // off.
  if (areaWidth > 0) left = std::max(8.0, std::min(left, areaWidth - 8 - w));
  return QRectF(left, top, w, h);
}

BubblePlacement placeBubble(QSizeF area, const QRectF& target) {
  const double W = area.width();
  const double H = area.height();
  const double M = 0.3 * H;
  const double G = 12;
  const double y = target.top();
  const double h = target.height();
  const double below = H - y - h;
  BubblePlacement out;
  out.maxSize = QSizeF(0.8 * W, M);
  out.areaWidth = W;
  // With H = 600, M is 180 and a side needs 192: a target at top 100, 20 high, has 480 below and
  // gets its bubble there, anchored at 132.
  if (y >= M + G) {
    out.above = true;
  } else if (below >= M + G) {
    out.above = false;
  } else {
    out.above = y > below;
  }
  double ax = target.left() + target.width() / 2;
  // Under 16 wide the two margins would cross and break std::clamp, so the middle is used.
  ax = W >= 16 ? std::clamp(ax, 8.0, W - 8) : W / 2;
  double ay = out.above ? y - G : y + h + G;
  // Assumes the tallest bubble, since the real height is not known yet; moving up may bring it
  // over the target.
  if (!out.above && ay + M > H - 8) ay = H - 8 - M;
  if (out.above && ay < 8) ay = 8;
  out.anchor = QPointF(ax, ay);
  return out;
}

QRectF keepBubbleClear(const QRectF& bubble, const std::vector<QRectF>& clear, double areaWidth,
                       double targetCentre) {
  constexpr double gap = 8;
  const auto covers = [&clear](const QRectF& b) {
    return std::any_of(clear.begin(), clear.end(), [&b](const QRectF& c) {
      // Rectangles that merely touch do not intersect, so a bubble exactly 8 away counts as clear.
      // Empty ones are skipped because growing them would give them an area.
      return !c.isEmpty() && b.intersects(c.adjusted(-gap, -gap, gap, gap));
    });
  };
  if (!covers(bubble)) return bubble;
  const double w = bubble.width();
  const auto fits = [&](double left) {
    // The 1e-9 absorbs rounding at the margins.
    return left >= 8 - 1e-9 && left + w <= areaWidth - 8 + 1e-9 && left <= targetCentre &&
           targetCentre <= left + w && !covers(bubble.translated(left - bubble.left(), 0));
  };
  std::optional<double> best;
  for (const QRectF& c : clear) {
    if (c.isEmpty()) continue;
    // The shortest slide ends against the side of some grown rectangle, so these are the only
    // places to try. A bubble at 100, 80 wide, over a rectangle from 150 to 170 can go to 62 or
    // 178; 62 is nearer.
    for (const double left : {c.left() - gap - w, c.right() + gap}) {
      if (!fits(left)) continue;
      if (!best || std::abs(left - bubble.left()) < std::abs(*best - bubble.left())) best = left;
    }
  }
  return best ? bubble.translated(*best - bubble.left(), 0) : bubble;
}

BubbleLayout layoutBubble(const TooltipContent& content, QSizeF maxSize,
                          const std::function<QSizeF(const QString&, double maxWidth)>& measure) {
  constexpr double padX = 8, padY = 4;
  const double roomW = std::max(0.0, maxSize.width() - 2 * padX);
  const double roomH = std::max(0.0, maxSize.height() - 2 * padY);
  const bool both = content.hasText() && content.hasAnimation();
  QSizeF anim(0, 0);
  if (content.hasAnimation() && !content.animationSize.isEmpty()) {
    const QSizeF want = content.animationSize;
    // The 1.0 prevents enlarging. For 256 x 256 in a largest size of 200 x 100 the room is 184 x
    // 92, so the animation becomes 92 x 92 and leaves 76 for a text beside it.
    const double k = std::min({1.0, roomW / want.width(), roomH / want.height()});
    anim = want * k;
  }
  double textW = 0, textH = 0;
  if (content.hasText()) {
    const double room = std::max(0.0, roomW - (both ? anim.width() + kTooltipAnimationGap : 0));
    const double limit = content.width ? std::min(*content.width, room)
                         : both        ? std::min(kTooltipTextBesideAnimation, room)
                                       : room;
    const QSizeF wanted = measure(content.text, limit);
    // A given width is kept even when the text is narrower; otherwise the box shrinks to the
    // measured text.
    textW = content.width ? limit : std::min(wanted.width(), limit);
    textH = std::min(wanted.height(), roomH);
  }
  const double innerH = std::max(textH, anim.height());
  const double innerW = textW + (both ? kTooltipAnimationGap : 0) + anim.width();
  BubbleLayout out;
  out.size = QSizeF(innerW + 2 * padX, innerH + 2 * padY);
  if (content.hasText()) out.text = QRectF(padX, padY + (innerH - textH) / 2, textW, textH);
  if (content.hasAnimation()) {
    out.animation = QRectF(QPointF(padX + innerW - anim.width(), padY + (innerH - anim.height()) / 2), anim);
  }
  return out;
}

std::optional<int> TooltipTimingRules::requestShow(bool bubbleShown) {
  // With the bubble up, a show only calls off a waiting hide. A repeated show before the bubble
  // appears answers the full delay again.
  if (_pending == Pending::hide) _pending = Pending::none;
  if (bubbleShown) return std::nullopt;
  _pending = Pending::show;
  return kTooltipShowMs;
}

std::optional<int> TooltipTimingRules::requestHide() {
  _pending = Pending::hide;
  return kTooltipHideMs;
}

TooltipTimingRules::Pending TooltipTimingRules::expire() {
  // Reading clears the request, so a second expiry does nothing.
  return std::exchange(_pending, Pending::none);
}

// --- rolling text

namespace {

// A shown text as a diagnostic line writes it: control characters (a text may come from the
// keyboard or a file) as \xNN, so that none reaches the terminal.
std::string printableText(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c.category() == QChar::Other_Control) {  // C0, DEL and C1: all below 0x100
      // A tab is written as \x09, an escape character as \x1B.
      out += QStringLiteral("\\x") +
             QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
    } else {
      out += c;
    }
  }
  return out.toStdString();
}

}  // namespace

OverflowDecision decideOverflow(const QString& text, OverflowMethod method, QSizeF available,
                                const TextMeasurer& measure) {
  const double maxW = available.width();
  const double maxH = available.height();
  const double w = measure.width(text);
  // Scrolling measures a single line; ellipsis measures the fully wrapped height, which must be
  // unlimited for the comparison with maxH to show an overflow.
  const double h = measure.height(text, maxW, method == OverflowMethod::scroll ? 1 : 0);
  const double L = w + 4;
  OverflowDecision d;
  d.speed = L / 30;
  if (method == OverflowMethod::scroll) {
    if (L > maxW) {
      d.show = OverflowDecision::Show::scrolling;
      d.distance = L - maxW;
      // Whole seconds, rounded up: w = 296 in a width of 200 gives L = 300, speed 10, distance 100
      // and so 10000 ms.
      d.firstSweepMs = static_cast<int>(std::ceil(d.distance / d.speed)) * 1000;
      d.tooltip = true;
    }
    return d;
  }
  const bool tall = h > maxH;
  client::Line() << "shouldEllipsisOverflow " << (tall ? "true" : "false") << " "
                 << printableText(text);
  client::Line() << "textHeight " << h;
  client::Line() << "maxHeight " << maxH << ", maxWidth " << maxW;
  if (tall) {
    const double letter = measure.letterHeight();
    const double lines = letter > 0 ? std::floor(maxH / letter) : 1;
    d.show = OverflowDecision::Show::ellipsis;
    // Clamped before the cast so that a huge quotient still fits an int. A height of 50 with
    // letters of 16 gives 3 lines.
    d.maxLines = static_cast<int>(std::clamp(lines, 1.0, 10000.0));
    d.tooltip = true;
  } else {
    client::Line() << "not overflowed";
  }
  return d;
}

// --- drop-downs

std::vector<int> menuRows(int itemCount, std::optional<int> current, bool excludeCurrent) {
  std::vector<int> rows;
  for (int i = 0; i < itemCount; ++i) {
    // Leaving out a row shifts the later ones: four items without item 1 give 0, 2, 3. A chosen
    // row must therefore be mapped back through this list, as DropdownField::open does.
    if (excludeCurrent && current && *current == i) continue;
    rows.push_back(i);
  }
  return rows;
}

bool OpenCount::closed() {
  --_count;
  if (_count < 0) {
    client::Line() << "_openCount < 0, this should not happen";
    _count = 0;
  }
  return _count == 0;
}

double dropdownBoxWidth(const std::vector<QString>& options, double minWidth,
                        const std::function<double(const QString&)>& width) {
  double widest = 0;
  for (const QString& o : options) widest = std::max(widest, width(o));
  return std::max(widest + 16, minWidth);
}

QPointF menuPosition(QPointF given, double itemHeight, double scale) {
  if (scale != scale) scale = 1;
  // An item height of 40 at scale 0.5 moves the menu up by 27.
  return given - QPointF(0, (1 - scale) * itemHeight * 1.35);
}

MenuPlacement placeMenu(const QRectF& anchor, QSizeF window, double rowHeight, int rows,
                        double width, double overlap) {
  MenuPlacement out;
  rows = std::max(0, rows);
  // The height is divided by this below.
  if (!(rowHeight > 0)) rowHeight = 1;
  const double room = std::max(0.0, window.width() - 2 * kMenuMargin);
  width = std::min(std::max(width, anchor.width()), room);
  const double full = rowHeight * rows;
  const double below = window.height() - kMenuMargin - (anchor.bottom() - overlap);
  const double above = anchor.top() + overlap - kMenuMargin;
  double height = full;
  if (full > below + 1e-9) {
    // Ten rows of 30 in a window 300 high, anchored from 200 to 230 without overlap, have 66 below
    // and 196 above: the menu opens above with 6 rows, 180 high, its top at 20. Five rows would
    // fit whole there.
    if (full <= above + 1e-9 || above > below) {
      out.above = true;
      height = std::min(full, std::floor(std::max(0.0, above) / rowHeight) * rowHeight);
    } else {
      height = std::floor(std::max(0.0, below) / rowHeight) * rowHeight;
    }
  }
  out.visibleRows = static_cast<int>(std::lround(height / rowHeight));
  // The inner max keeps the clamp's bounds in order when the window is narrower than its margins.
  const double x = std::clamp(anchor.left(), kMenuMargin,
                              std::max(kMenuMargin, window.width() - kMenuMargin - width));
  const double y = out.above ? anchor.top() + overlap - height : anchor.bottom() - overlap;
  out.rect = QRectF(x, y, width, height);
  return out;
}

// At least one visible row is assumed even for an empty menu, which keeps the clamp valid and
// makes a page move at least one row. A current row out of range is dropped.
MenuKeys::MenuKeys(int rows, int visibleRows, std::optional<int> current)
    : _rows(std::max(0, rows)), _visible(std::clamp(visibleRows, 1, std::max(1, rows))) {
  if (current && *current >= 0 && *current < _rows) moveTo(*current);
}

void MenuKeys::moveTo(int row) {
  if (_rows == 0) return;
  row = std::clamp(row, 0, _rows - 1);
  _current = row;
  if (row < _first) _first = row;
  // Scrolls just far enough: with 3 visible rows from 0, moving to row 5 makes row 3 the first.
  if (row >= _first + _visible) _first = row - _visible + 1;
}

MenuKeys::Action MenuKeys::key(int qtKey) {
  switch (qtKey) {
    // Handled before the test for rows, so Escape also closes an empty menu.
    case Qt::Key_Escape: return Action::dismiss;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return _current ? Action::choose : Action::none;
    default: break;
  }
  if (_rows == 0) return Action::none;
  const std::optional<int> before = _current;
  // With no current row, -1 makes Page Down land on the last row of the first page: row 2 when 3
  // are visible.
  const int at = _current.value_or(-1);
  switch (qtKey) {
    case Qt::Key_Down: moveTo(_current ? at + 1 : 0); break;
    case Qt::Key_Up: moveTo(_current ? at - 1 : _rows - 1); break;
    case Qt::Key_PageDown: moveTo(at + _visible); break;
    case Qt::Key_PageUp: moveTo(_current ? at - _visible : 0); break;
    case Qt::Key_Home: moveTo(0); break;
    case Qt::Key_End: moveTo(_rows - 1); break;
    default: return Action::none;
  }
  return _current != before ? Action::moved : Action::none;
}

void MenuKeys::point(int row) {
  if (row < 0 || row >= _rows) return;
  // The first shown row stays, so the list does not scroll under the pointer. Leaving the rows
  // keeps the last one as the keyboard's starting point.
  _current = row;
}

bool MenuKeys::scroll(int rows) {
  // Ten rows with 4 visible can start at 0 to 6. The current row is not moved and may end up out
  // of sight until a key moves it.
  const int first = std::clamp(_first + rows, 0, std::max(0, _rows - _visible));
  if (first == _first) return false;
  _first = first;
  return true;
}

}  // namespace quillon::ui::controls
