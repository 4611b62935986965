/*
 * Edits and draws the dynamic keystroke grid, one behaviour byte per row. A drag passes canStart
 * and moveAccepted before endDrag writes its bits; decodeRow turns the byte into segments, and
 * DksGeometry::pill turns those into rectangles. The stop indices join the two halves, so
 * decodeRow and both geometry builders must agree on them. DepthRules works apart from the grid
 * and keeps the first trigger depth from passing the second.
 */
#include "logic/advanced_keys/dks_grid.h"

#include <algorithm>
#include <cmath>

namespace quillon::advanced_keys {

ColumnBits columnBits(uint8_t byte, int column) {
  return ColumnBits{((byte >> (2 * column)) & 1) != 0, ((byte >> (2 * column + 1)) & 1) != 0};
}

namespace {
// Replaces the column's two bits and keeps the other columns: clearing column 1 of 0x0B gives
// 0x03.
uint8_t withBits(uint8_t byte, int column, bool start, bool hold) {
  const int low = 2 * column;
  unsigned b = byte;
  b &= ~(3u << low);
  if (start) b |= 1u << low;
  if (hold) b |= 1u << (low + 1);
  return static_cast<uint8_t>(b);
}
}  // namespace

// Example: 0x0B reads 11, 10, 00, 00 from column 0 on. Column 0 opens a line at stop 1, column 1
// carries it on and column 2 closes it at stop 4. A 10 with no open line before it draws nothing.
std::vector<DksSegment> DksRules::decodeRow(int row, uint8_t byte) {
  std::vector<DksSegment> out;
  std::optional<int> open;  // stop index of the open line's start
  auto close = [&](int stop) {
    if (!open) return;
    out.push_back(DksSegment{row, *open / 2, *open, stop});
    open.reset();
  };
  for (int c = 0; c < 4; ++c) {
    const auto bits = columnBits(byte, c);
    if (bits.start && bits.hold) {
      close(2 * c);
      open = 2 * c + 1;
    } else if (bits.start) {
      close(2 * c);
      out.push_back(DksSegment{row, c, 2 * c + 1, 2 * c + 1});
    } else if (!bits.hold) {
      close(2 * c);
    }
  }
  // A line held through the last column ends at its node, stop 7. One that starts in column 3 also
  // starts at stop 7, so it comes out as a dot.
  close(7);
  return out;
}

bool DksRules::canStart(uint8_t byte, int column) {
  const auto bits = columnBits(byte, column);
  return !bits.start && !bits.hold;
}

bool DksRules::moveAccepted(uint8_t byte, int startColumn, int column) {
  for (int c = startColumn; c <= column && c < 4; ++c) {
    if (columnBits(byte, c).start) return false;
  }
  return true;
}

// The end column's own bits are not written; the line stops there because that column does not
// read 10. A drag from 0 to 2 on an empty row gives 0x0B, and one from 0 to 1 gives 0x03.
uint8_t DksRules::endDrag(uint8_t byte, int startColumn, int endColumn) {
  const int end = std::max(endColumn, startColumn);
  if (end == startColumn) return withBits(byte, startColumn, true, false);
  uint8_t b = withBits(byte, startColumn, true, true);
  for (int k = startColumn + 1; k < end; ++k) b = withBits(b, k, false, true);
  return b;
}

uint8_t DksRules::deleteAt(uint8_t byte, int column, bool* valid) {
  const auto bits = columnBits(byte, column);
  uint8_t b = withBits(byte, column, false, false);
  if (bits.start && bits.hold) {
    // Stops at the first column that is not a bare continuation, so later actions survive:
    // deleting column 0 of 0x4B leaves 0x40, the dot in column 3.
    for (int k = column + 1; k < 4; ++k) {
      const auto next = columnBits(b, k);
      if (next.start || !next.hold) break;
      b = withBits(b, k, false, false);
    }
  }
  if (valid) *valid = bits.start;
  return b;
}

DksGeometry DksGeometry::squareCells() {
  DksGeometry g;
  for (size_t c = 0; c < 4; ++c) {
    g.columnX[c] = 23 + 54 * static_cast<double>(c);
    g.rowY[c] = 38.25 + 54 * static_cast<double>(c);
  }
  // Even stops from 2 on lie 25 pixels, one pillHeight, before their column's node: 77 - 25 = 52.
  // Stop 0 repeats the first node, as no line can end before it.
  g.stops = {23, 23, 52, 77, 106, 131, 160, 185};
  g.pillHeight = 25;
  g.nodeSize = 10;
  g.width = 210;
  g.height = 245;
  g.moveColumnOffset = 28;
  g.maxFromLastLine = false;
  g.fixedMaxSegment = 160;
  return g;
}

DksGeometry DksGeometry::fromColumns(std::array<double, 3> columnWidths, std::array<double, 3> rowHeights,
                                     double originX, double originY, double pillRadius) {
  DksGeometry g;
  g.columnX[0] = originX;
  std::array<double, 4> lineYs{};
  lineYs[0] = originY;
  for (size_t i = 0; i < 3; ++i) {
    g.columnX[i + 1] = g.columnX[i] + columnWidths[i];
    lineYs[i + 1] = lineYs[i] + rowHeights[i];
  }
  for (size_t i = 0; i < 4; ++i) g.rowY[i] = lineYs[i] + 10;
  // Set before the stops and the size, which are computed from it. The default arguments give
  // nodes at 42, 97, 161 and 216, a height of 37 and line ends at 60, 124 and 179.
  g.pillHeight = 2 * pillRadius;
  g.stops[0] = g.columnX[0];
  g.stops[1] = g.columnX[0];
  for (size_t c = 1; c < 4; ++c) {
    g.stops[2 * c] = g.columnX[c] - g.pillHeight;
    g.stops[2 * c + 1] = g.columnX[c];
  }
  double widthSum = 0;
  double heightSum = 0;
  for (double w : columnWidths) widthSum += w;
  for (double h : rowHeights) heightSum += h;
  g.width = widthSum + 2 * originX + g.pillHeight;
  g.height = heightSum + 2 * originY + g.pillHeight;
  g.nodeSize = 23;
  g.moveColumnOffset = 0;
  g.maxFromLastLine = true;
  return g;
}

namespace {
int nearest(const std::array<double, 4>& at, double v) {
  int best = 0;
  for (int i = 1; i < 4; ++i) {
    if (std::abs(at[static_cast<size_t>(i)] - v) < std::abs(at[static_cast<size_t>(best)] - v)) best = i;
  }
  return best;
}
}  // namespace

int DksGeometry::columnAt(double x) const { return nearest(columnX, x); }
int DksGeometry::rowAt(double y) const { return nearest(rowY, y); }
// On the 60% grid, column 1 is reached once x passes 78: less 28 that is 50, midway between the
// nodes at 23 and 77, and a tie stays with the lower column.
int DksGeometry::moveColumn(double x) const { return columnAt(x - moveColumnOffset); }

double DksGeometry::maxSegmentFrom(int column) const {
  if (!maxFromLastLine) return fixedMaxSegment;
  return columnX[3] - columnX[static_cast<size_t>(std::clamp(column, 0, 3))];
}

// The stops mark the centres of the round ends, so the bar reaches half a pillHeight beyond both.
// A dot has length 0 and becomes a square.
DksRect DksGeometry::pill(const DksSegment& s) const {
  const double r = pillHeight / 2;
  const double x = stops[static_cast<size_t>(s.startStop)];
  const double length = stops[static_cast<size_t>(s.endStop)] - x;
  return DksRect{x - r, rowY[static_cast<size_t>(s.row)] - r, length + pillHeight, pillHeight};
}

DksRect DksGeometry::followingBar(int row, int column, double acceptedX) const {
  const auto n = node(row, column);
  const double r = pillHeight / 2;
  const double clamped = std::clamp(acceptedX, columnX[0], columnX[3]);
  const double length = std::clamp(clamped - n.x, 0.0, maxSegmentFrom(column));
  return DksRect{n.x - r, n.y - r, length + pillHeight, pillHeight};
}

DksRect DksGeometry::snappedBar(int row, int column, double acceptedX) const {
  const auto n = node(row, column);
  const double r = pillHeight / 2;
  const double snapX = columnX[static_cast<size_t>(columnAt(acceptedX))];
  double length = std::clamp(snapX - n.x, 0.0, maxSegmentFrom(column));
  // Shortens the bar to end before the snapped column: from column 0 to 2 on the 60% grid, 108
  // becomes 83, the length pill gives the finished line. Lengths up to 25 stay, so the result
  // cannot go negative.
  if (length > 25) length -= 25;
  return DksRect{n.x - r, n.y - r, length + pillHeight, pillHeight};
}

double DepthRules::dragged(double startValue, double startX, double x, bool second,
                           double firstDepth, double secondDepth, double travel) {
  const double v = startValue + (x - startX) / 20;
  if (second) {
    const double low = std::max(0.0, firstDepth);
    // Taking the larger value keeps the upper limit from falling below the lower one, which
    // std::clamp requires. With a first depth of 3.0 and a travel of 2.5, the result is 3.0.
    const double high = std::max(low, travel);
    return std::clamp(v, low, high);
  }
  const double high = std::max(0.0, secondDepth);
  return std::clamp(v, 0.0, high);
}

void DepthRules::applyField(model::DynamicKeystroke& dks, int field, double value) {
  const double v = std::clamp(value, kFieldMin, kFieldMax);
  // Fields 0 and 3 both set the first depth; any other number sets the second. The new value wins
  // and the other depth follows: with depths 1 and 2, setting the first to 3 makes both 3.
  if (field == 0 || field == 3) {
    dks.setDeepth0(v);
    if (dks.deepth1() < dks.deepth0()) dks.setDeepth1(v);
  } else {
    dks.setDeepth1(v);
    if (dks.deepth0() > dks.deepth1()) dks.setDeepth0(v);
  }
}

}  // namespace quillon::advanced_keys
