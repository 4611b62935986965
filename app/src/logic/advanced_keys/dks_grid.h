// The dynamic keystroke's action grid: four rows (the binding's bound keys) by four columns
// (the stroke's phases: pressed past the first depth, pressed to the second depth, released
// above the second depth, released above the first depth). Row r's actions are one behaviour
// byte (function option 2 + r); column c owns bits 2c (the action starts here) and 2c + 1 (the
// action is held on into the next phase):
//   01 a dot (a tap at this phase), 11 the start of a line, 10 the line goes on, 00 nothing.
// A line ends at the first later column that does not read 10.
//
// DksRules is the one model of the bits (decoding into dots and lines, drawing, deleting);
// DksGeometry places it for each model's grid (the 60% grid of 54-pixel cells, the TKL grid of
// its column widths). The depth rules keep the two trigger depths inside their ranges.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/advanced_keys.h"

namespace quillon::advanced_keys {

struct ColumnBits {
  bool start = false;  // bit 2c
  bool hold = false;   // bit 2c + 1
};
ColumnBits columnBits(uint8_t byte, int column);

// One drawn action of a row: a dot (startStop == endStop) or a line, in the grid's stop
// indices 0..7 (stop 2c + 1 is column c's node; stop 2c, c >= 1, lies a bar's length before
// it, where a line released at column c ends).
struct DksSegment {
  int row = 0;
  int column = 0;  // the column the action starts at (its cell)
  int startStop = 0;
  int endStop = 0;
  bool dot() const { return startStop == endStop; }
  friend bool operator==(const DksSegment&, const DksSegment&) = default;
};

struct DksRules {
  // The dots and lines of one row's byte, left to right.
  static std::vector<DksSegment> decodeRow(int row, uint8_t byte);
  // A drag may start on an empty column only.
  static bool canStart(uint8_t byte, int column);
  // A drag from `startColumn` may reach `column` when no column from the start through it
  // starts an action (a line cannot cross a dot or another line's start). Columns left of
  // the start are always accepted.
  static bool moveAccepted(uint8_t byte, int startColumn, int column);
  // The byte after a drag from `startColumn` released over `endColumn` (raised to the start
  // when smaller): a dot when they are equal, else a line released at endColumn.
  static uint8_t endDrag(uint8_t byte, int startColumn, int endColumn);
  // The byte after a tap on the action that starts at `column`: its bits cleared and, for a
  // line, its continuation columns. `valid` tells whether the column started an action.
  static uint8_t deleteAt(uint8_t byte, int column, bool* valid = nullptr);
};

struct DksPoint {
  double x = 0;
  double y = 0;
};
struct DksRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Where a model draws the grid, in the grid area's own pixels.
struct DksGeometry {
  std::array<double, 4> columnX{};  // the nodes' x
  std::array<double, 4> rowY{};     // the nodes' y
  std::array<double, 8> stops{};    // x of each stop index
  double pillHeight = 25;           // a dot's diameter and a line's height
  double nodeSize = 10;             // the add button's size
  double width = 210;
  double height = 245;
  // 60%: the column under the pointer while dragging is the one nearest to x - 28 pixels.
  double moveColumnOffset = 0;
  // The longest bar from a column (60%: 160 from any; TKL: to the last line).
  bool maxFromLastLine = false;
  double fixedMaxSegment = 160;

  // The 60% grid: square cells of 54 pixels.
  static DksGeometry squareCells();
  // The TKL grid from its configuration (column widths, row heights, origin, bar radius).
  static DksGeometry fromColumns(std::array<double, 3> columnWidths = {55, 64, 55},
                                 std::array<double, 3> rowHeights = {58, 58, 58}, double originX = 42,
                                 double originY = 20, double pillRadius = 18.5);

  // pos2grid: the nearest row and column (ties to the lower index), each 0 to 3.
  int columnAt(double x) const;
  int rowAt(double y) const;
  // The column a drag has reached with the pointer at x.
  int moveColumn(double x) const;
  double maxSegmentFrom(int column) const;
  DksPoint node(int row, int column) const { return {columnX[static_cast<size_t>(column)], rowY[static_cast<size_t>(row)]}; }
  // The bar of a dot or line.
  DksRect pill(const DksSegment& s) const;
  // The two preview bars of a running drag from (row, column) with the pointer at x and the
  // accepted position at acceptedX: the bar that follows the pointer, and the snapped one.
  DksRect followingBar(int row, int column, double acceptedX) const;
  DksRect snappedBar(int row, int column, double acceptedX) const;
};

// The two trigger depths of a dynamic keystroke in millimetres.
struct DepthRules {
  // A 60% travel-number drag: 20 pixels to the millimetre from the value at its start.
  // The first depth stays within 0 and the second depth, the second within the first and the
  // key's travel: a pointer beyond a limit gives the limit.
  static double dragged(double startValue, double startX, double x, bool second,
                        double firstDepth, double secondDepth, double travel);
  // The TKL number fields (0 to 4 mm): setting the first depth above the second raises the
  // second; setting the second below the first lowers the first.
  static void applyField(model::DynamicKeystroke& dks, int field, double value);
  static constexpr double kFieldMin = 0;
  static constexpr double kFieldMax = 4;
};

}  // namespace quillon::advanced_keys
