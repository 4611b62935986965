// The action grid's bits, drawing and deleting, its geometry on each model, the depth limits
// and the editors' value mappings.
#include <gtest/gtest.h>

#include <set>

#include "advanced_keys/fixtures.h"
#include "logic/advanced_keys/dks_grid.h"
#include "logic/advanced_keys/editor_rules.h"
#include "logic/keys/key_data.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace advanced_keys;
using namespace adv;

// Checks the rules behind the action grid and the advanced-key editors by calling them directly,
// without opening a page. A grid row is one byte: decodeRow turns it into segments and the
// geometry turns those into bars, while endDrag and deleteAt give back a new byte. Tables of named
// cases cover the pure functions. The tests that store something build binding and key records
// through the fixtures and read the result back from the same record, so they rely on the byte
// positions the fixtures use.
TEST(DksRules, DecodesRowBytesIntoDotsAndLines) {
  const auto sixty = DksGeometry::squareCells();
  const auto tkl = DksGeometry::fromColumns();
  struct Case {
    const char* name;
    // Two bits for each column, column 0 lowest: 01 is a dot, 11 starts a line, 10 carries a line
    // on and 00 is empty. So 0b00001101 is a dot in column 0 and a line that starts in column 1.
    uint8_t byte;
    // Row, column, first stop and last stop. Bit n stands at stop n + 1, limited to 7: the line in
    // 0b00101011 has bit 0 lowest and bit 5 highest, so it runs from stop 1 to stop 6.
    std::vector<DksSegment> segments;
    // A width is the distance between the two stops plus one dot: stops 1 to 6 give 160 - 23 + 25
    // = 162 here and 179 - 42 + 37 = 174 on the other geometry.
    std::vector<double> sixtyWidths;  // the drawn bars' widths
    std::vector<double> tklWidths;
  };
  const Case cases[] = {
      {"empty", 0, {}, {}, {}},
      {"a dot at column 0 and a line from column 1 released at column 2", 0b00001101,
       {{0, 0, 1, 1}, {0, 1, 3, 4}}, {25, 54}, {37, 64}},
      {"a line from column 1 held through column 3", 0b10101100, {{0, 1, 3, 7}}, {133}, {156}},
      {"bits 0, 1 and 3: pressed at the first depth, released above the second", 0b00001011,
       {{0, 0, 1, 4}}, {108}, {119}},
      {"a drag from column 0 to 3", 0b00101011, {{0, 0, 1, 6}}, {162}, {174}},
      {"column 3 held on from column 2", 0b10110000, {{0, 2, 5, 7}}, {79}, {92}},
      {"column 3 reading 11 is a dot-sized bar", 0b11000000, {{0, 3, 7, 7}}, {25}, {37}},
      {"a continuation without a start draws nothing", 0b00001000, {}, {}, {}},
      {"four dots", 0b01010101, {{0, 0, 1, 1}, {0, 1, 3, 3}, {0, 2, 5, 5}, {0, 3, 7, 7}},
       {25, 25, 25, 25}, {37, 37, 37, 37}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto segments = DksRules::decodeRow(0, c.byte);
    EXPECT_EQ(segments, c.segments);
    // Asserted, not just expected: the loop below indexes the width lists by segment and would
    // read past their end if decodeRow returned more segments than the case lists.
    ASSERT_EQ(segments.size(), c.sixtyWidths.size());
    for (size_t i = 0; i < segments.size(); ++i) {
      EXPECT_DOUBLE_EQ(sixty.pill(segments[i]).width, c.sixtyWidths[i]) << i;
      EXPECT_DOUBLE_EQ(tkl.pill(segments[i]).width, c.tklWidths[i]) << i;
    }
  }
}

// endDrag marks the columns from the start up to, but not including, the release column: 0 to 3
// sets the pairs 11, 10 and 10 in columns 0 to 2, which is 0b00101011. A release on the start or
// left of it leaves one dot at the start.
TEST(DksRules, DrawingAndDeleting) {
  struct Case {
    const char* name;
    uint8_t byte;
    int start;
    std::optional<int> reach;  // a move to this column, when given
    bool accepted;
    // The release column, which can differ from the one tried: in the last case the move to 3 is
    // refused and the drag ends at 2, so the dot in column 3 keeps its bit.
    int end;
    uint8_t after;
  };
  const Case cases[] = {
      {"press and release on one node: a dot", 0, 2, std::nullopt, true, 2, 0b00010000},
      {"a drag from column 0 to column 3", 0, 0, 3, true, 3, 0b00101011},
      {"released left of the start: a dot at the start", 0, 2, 0, true, 0, 0b00010000},
      {"a line beside a dot", 0b00000001, 1, 2, true, 2, 0b00001101},
      {"cannot cross a dot", 0b01000000, 1, 3, false, 2, 0b01001100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(DksRules::canStart(c.byte, c.start));
    if (c.reach) {
      EXPECT_EQ(DksRules::moveAccepted(c.byte, c.start, *c.reach), c.accepted);
    }
    EXPECT_EQ(DksRules::endDrag(c.byte, c.start, c.end), c.after);
  }
  EXPECT_FALSE(DksRules::canStart(0b00000100, 1)) << "a dot's node";
  EXPECT_FALSE(DksRules::canStart(0b00001000, 1)) << "a node inside a line";

  struct Delete {
    const char* name;
    uint8_t byte;
    int column;
    uint8_t after;
    // False when the column holds no start. The byte changes even then, as 0b00001011 loses the
    // bits of column 1, so a changed byte does not prove a valid delete.
    bool valid;
  };
  // Deleting a line clears its start and the 10 pairs that follow, up to the first pair of another
  // kind. In 0b10001011 the empty column 2 ends the line, so the 10 in column 3 stays.
  const Delete deletes[] = {
      {"a line through column 3 clears to 0", 0b10101100, 1, 0, true},
      {"a dot clears only its column", 0b01011101, 2, 0b01001101, true},
      {"a line stops at the next start", 0b01101011, 0, 0b01000000, true},
      {"a line stops at the first empty column", 0b10001011, 0, 0b10000000, true},
      {"a continuation column is no action", 0b00001011, 1, 0b00000011, false},
  };
  for (const auto& d : deletes) {
    SCOPED_TRACE(d.name);
    // Preset to the opposite of the expected answer, so the check below fails if deleteAt leaves
    // the flag unwritten.
    bool valid = !d.valid;
    EXPECT_EQ(DksRules::deleteAt(d.byte, d.column, &valid), d.after);
    EXPECT_EQ(valid, d.valid);
  }
}

TEST(DksGeometry, EachModelsGrid) {
  const auto tkl = DksGeometry::fromColumns();
  EXPECT_EQ(tkl.columnX, (std::array<double, 4>{42, 97, 161, 216}));
  EXPECT_EQ(tkl.rowY, (std::array<double, 4>{30, 88, 146, 204}));
  EXPECT_EQ(tkl.stops, (std::array<double, 8>{42, 42, 60, 97, 124, 161, 179, 216}));
  EXPECT_DOUBLE_EQ(tkl.width, 295);
  EXPECT_DOUBLE_EQ(tkl.height, 251);
  // 69.5 lies exactly between 42 and 97. A tie goes left, and positions outside the grid go to the
  // nearest outer column.
  EXPECT_EQ(tkl.columnAt(69.5), 0) << "midway picks the left column";
  EXPECT_EQ(tkl.columnAt(70), 1);
  EXPECT_EQ(tkl.columnAt(-50), 0);
  EXPECT_EQ(tkl.columnAt(900), 3);
  // Rows 1 and 2 meet at 117, halfway between 88 and 146, so 116 still belongs to row 1.
  EXPECT_EQ(tkl.rowAt(88 + 28), 1);
  EXPECT_DOUBLE_EQ(tkl.maxSegmentFrom(0), 174);
  EXPECT_DOUBLE_EQ(tkl.maxSegmentFrom(3), 0);
  // A pill is centred on its stop and row: stop 5 is x 161 and row 1 is y 88, each less half of
  // the 37 pixel dot.
  const auto dot = tkl.pill({1, 2, 5, 5});
  EXPECT_DOUBLE_EQ(dot.x, 161 - 18.5);
  EXPECT_DOUBLE_EQ(dot.y, 88 - 18.5);

  const auto sixty = DksGeometry::squareCells();
  EXPECT_EQ(sixty.columnX, (std::array<double, 4>{23, 77, 131, 185}));
  EXPECT_EQ(sixty.stops, (std::array<double, 8>{23, 23, 52, 77, 106, 131, 160, 185}));
  // While dragging, the column is the one nearest to the pointer 28 pixels to the left.
  EXPECT_EQ(sixty.moveColumn(104), 1);
  // 127 - 28 = 99 is nearer to 77 than to 131. Without the shift the pointer itself would already
  // pick column 2.
  EXPECT_EQ(sixty.moveColumn(127), 1);
  EXPECT_EQ(sixty.moveColumn(159), 2);
  // The preview bars: the following bar tracks the pointer within the grid; the snapped bar
  // stops a bar's length short of the column it snaps to.
  EXPECT_DOUBLE_EQ(sixty.followingBar(0, 0, 100).width, 100 - 23 + 25);
  EXPECT_DOUBLE_EQ(sixty.followingBar(0, 0, 999).width, 160 + 25);
  // Column 0 stands at 23, so the distance is 131 - 23 = 108, less a bar's length of 25, plus the
  // 25 that a bar of no length has. A target left of the start, as in the next check, leaves just
  // those 25.
  EXPECT_DOUBLE_EQ(sixty.snappedBar(0, 0, 131).width, 108 - 25 + 25);
  EXPECT_DOUBLE_EQ(sixty.snappedBar(0, 1, 20).width, 25);
}

// The pixels moved, divided by 20, are added to the starting depth, and the sum is then limited:
// -40 px from 2.4 asks for 0.4, but the second depth stops at the first, 1.3.
TEST(DepthRules, DragsStayInsideTheirRangesAndNeverInvert) {
  struct Case {
    const char* name;
    bool second;
    double start;
    double dx;
    double first;
    double secondDepth;
    // When the travel is below the first depth the two limits cross and the first depth wins: 2.0
    // + 0.5 comes back as 2.0, not as 1.0.
    double travel;
    double expected;
  };
  const Case cases[] = {
      {"20 px is 1 mm", true, 2.4, 20, 1.3, 2.4, 4.0, 3.4},
      {"up to the travel", true, 2.4, 32, 1.3, 2.4, 4.0, 4.0},
      {"not beyond the travel", true, 2.4, 34, 1.3, 2.4, 4.0, 4.0},
      {"the second not below the first", true, 2.4, -40, 1.3, 2.4, 4.0, 1.3},
      {"the first not above the second", false, 1.3, 60, 1.3, 2.4, 4.0, 2.4},
      {"the first not below 0", false, 1.3, -100, 1.3, 2.4, 4.0, 0},
      {"a travel below the first depth keeps the order", true, 2.0, 10, 2.0, 2.0, 1.0, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(DepthRules::dragged(c.start, 100, 100 + c.dx, c.second, c.first, c.secondDepth, c.travel),
                c.expected, 1e-9);
  }
}

// Fields 0 and 3 set the first depth, 1 and 2 the second. The calls build on each other: after the
// first one both depths are 3.0, so typing 1.0 for the second has to pull the first down too.
TEST(DepthRules, TheNumberFieldsMoveTheOtherDepthAlong) {
  auto binding = bindingRecord(0);
  auto keys = keyRecords(1);
  model::DynamicKeystroke dks(binding, 0, {0, 0, 0, 0}, {keys[0]->keyData(0)}, 0, 1.3, 2.4, 4.0, 0);
  DepthRules::applyField(dks, 0, 3.0);  // the first depth above the second
  EXPECT_NEAR(dks.deepth0(), 3.0, 1e-9);
  EXPECT_NEAR(dks.deepth1(), 3.0, 1e-9);
  DepthRules::applyField(dks, 2, 1.0);  // the second below the first
  EXPECT_NEAR(dks.deepth0(), 1.0, 1e-9);
  EXPECT_NEAR(dks.deepth1(), 1.0, 1e-9);
  DepthRules::applyField(dks, 1, 7.5);  // typed beyond the range
  EXPECT_NEAR(dks.deepth1(), 4.0, 1e-9);
  DepthRules::applyField(dks, 3, -2);
  EXPECT_NEAR(dks.deepth0(), 0.0, 1e-9);
  // The record holds the depth as a whole number of 0.05 steps: 4.0 x 20 = 80.
  EXPECT_EQ(binding->funcOpt(1), 80);
}

// Stops 0 and 1 share the lowest value, and from stop 1 on the value rises by one for each stop,
// so stop 9 of the times slider is 10.
TEST(EditorRules, SliderStops) {
  struct Case {
    StepSlider slider;
    int stop;
    int64_t value;
  };
  const Case cases[] = {
      {kHoldDurationSlider, 0, 1},  {kHoldDurationSlider, 1, 1},    {kHoldDurationSlider, 2, 2},
      {kHoldDurationSlider, 22, 22}, {kHoldDurationSlider, 255, 255}, {kTimesSlider, 0, 2},
      {kTimesSlider, 1, 2},          {kTimesSlider, 2, 3},            {kTimesSlider, 9, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.slider.valueAt(c.stop), c.value) << c.stop;
  }
  // Every whole value of each range is reachable.
  for (const auto& s : {kHoldDurationSlider, kTimesSlider}) {
    // The set merges the value that two stops share, so its size counts distinct values. The loop
    // has to include the stop numbered divisions, or the highest value would be missing.
    std::set<int64_t> values;
    for (int i = 0; i <= s.divisions; ++i) values.insert(s.valueAt(i));
    EXPECT_EQ(values.size(), static_cast<size_t>(s.max - s.min + 1));
  }
  EXPECT_EQ(kTimesSlider.valueAtPosition(1.5), 10);
  EXPECT_EQ(kTimesSlider.valueAtPosition(-1), 2);
  EXPECT_DOUBLE_EQ(kHoldDurationSlider.positionOf(0), 0) << "a stored 0 stands at the left end";
  EXPECT_EQ(holdDurationText(23), "230ms");
  EXPECT_EQ(holdDurationText(255), "2550ms");
  EXPECT_EQ(holdDurationText(0), "0ms");
  // A stored count out of range becomes 2, not the nearest limit: 11 gives 2 rather than 10.
  for (auto [stored, shown] : std::vector<std::pair<int64_t, int64_t>>{{0, 2}, {11, 2}, {2, 2}, {10, 10}, {7, 7}}) {
    EXPECT_EQ(normalizedTimes(stored), shown) << stored;
  }
  auto binding = bindingRecord(5);
  auto keys = keyRecords(1);
  model::UltraShot us(*keys[0]->keyData(0), binding, 0, 0, 0);
  us.setTimes(11);
  // The result tells whether the record was changed, so the second call, which finds 2 already
  // stored, returns false.
  EXPECT_TRUE(normalizeTimes(us));
  EXPECT_EQ(binding->funcOpt(0), 2);
  EXPECT_FALSE(normalizeTimes(us));
}

TEST(EditorRules, SocdChoiceAndFullPress) {
  EXPECT_EQ(socdRow(3), 0);
  EXPECT_EQ(socdRow(4), 1);
  EXPECT_EQ(socdRow(0), std::nullopt);
  EXPECT_EQ(socdRow(5), std::nullopt);
  EXPECT_EQ(socdModeOfRow(1), 4);
  // Reading takes a nonzero value such as 7 as on, while writing on stores 1.
  EXPECT_TRUE(fullPressOn(7));
  EXPECT_FALSE(fullPressOn(0));
  EXPECT_EQ(fullPressValue(true), 1);
}

// dropOnSlot changes nothing itself; it returns the stores to make, the source slot before the
// target. A drop from the palette has no source slot, so the key it lands on is replaced instead
// of swapped.
TEST(EditorRules, DroppingKeysOnSlots) {
  const auto a = keys::tableRef(keys::keyEntry(keys::KeyCode::a));
  const auto b = keys::tableRef(keys::keyEntry(keys::KeyCode::b));
  using Stores = std::vector<std::pair<int, keys::KeyRef>>;
  EXPECT_EQ(dropOnSlot({a, nullptr}, 1, a, 0), (Stores{{0, nullptr}, {1, a}})) << "moves to an empty slot";
  EXPECT_EQ(dropOnSlot({a, b}, 1, a, 0), (Stores{{0, b}, {1, a}})) << "swaps";
  EXPECT_EQ(dropOnSlot({a, b}, 0, a, 0), Stores{}) << "onto itself";
  EXPECT_EQ(dropOnSlot({a, b}, 1, a, std::nullopt), (Stores{{1, a}})) << "from the palette";
  EXPECT_EQ(dropOnSlot({a}, 3, a, std::nullopt), Stores{}) << "no such slot";

  // A mod tap: the hold slot (entry 1) first, the tap slot (entry 0) second.
  auto keysList = keyRecords(1);
  auto binding = bindingRecord(2);
  model::ModTap mt(binding, 0, *keysList[0]->keyData(0), 0, 0);
  const auto held = shownKeys(mt);
  ASSERT_EQ(held.size(), 2u);
  ASSERT_TRUE(held[0]);
  EXPECT_FALSE(held[1] && held[1]->code != 0) << "a new mod tap's tap slot is empty";
  // Dragging the hold key onto the empty tap slot moves it; the hold slot becomes empty.
  EXPECT_TRUE(applyDrop(mt, 1, held[0], 0));
  // Usage 4 is what keyRecords gave key 0 on its main layer. It moved from entry 1 to entry 0,
  // because shown slot 1 is entry 0.
  EXPECT_EQ(assignmentOf(*binding->keyData(0)), (std::pair<uint8_t, uint8_t>{0, 4}));
  EXPECT_EQ(assignmentOf(*binding->keyData(1)), (std::pair<uint8_t, uint8_t>{0, 0}));
}

}  // namespace
}  // namespace quillon::testing
