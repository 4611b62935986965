// The recorder over event streams with a fake clock, in every mouse mode.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "logic/script/macro_recorder.h"

namespace quillon::script {
namespace {

using S = MacroKeyState;
using Mode = MacroRecorderMouseMode;
using Type = client::InputEventType;

// A recording: the owner's step list as the recorder's callbacks build it, and events made
// at fake times in milliseconds.
class Recording : public ::testing::Test {
 protected:
  // The settings are static and shared by every recorder in the process, so each test starts by
  // putting the defaults back. A test then changes only the settings it is about.
  void SetUp() override {
    MacroRecorder::settings() = {};
    restart();
  }
  // Clears the static state again, the current recorder included, so that nothing a test leaves
  // behind reaches the next one.
  void TearDown() override {
    MacroRecorder::settings() = {};
    MacroRecorder::current().reset();
  }

  // A new recording with an empty step list; the settings stay.
  void restart() {
    // The callback writes into the fixture's own list, so the list and the counter are emptied
    // along with the change of recorder.
    steps.clear();
    calls = 0;
    // The callback's contract: with changesLast the step replaces the last one in the list,
    // otherwise it is appended. A key press arrives as a new step at once; its release then comes
    // as a change that turns the same step into pressedAndReleased.
    recorder = std::make_unique<MacroRecorder>([this](const MacroInstr& step, bool changesLast) {
      if (changesLast) {
        // A change with no step to change would make back() undefined. The assertion leaves only
        // this lambda, not the running test.
        ASSERT_FALSE(steps.empty());
        steps.back() = step;
      } else {
        steps.push_back(step);
      }
      ++calls;
    });
  }

  // Declared before the recorder and so destroyed after it, which keeps the list alive for as long
  // as the callback can be called.
  std::vector<MacroInstr> steps;
  // Counts appended and changed steps alike, so a test can tell how often the owner was told
  // something.
  int calls = 0;
  std::unique_ptr<MacroRecorder> recorder;

  // Fractions of a millisecond are allowed, but not negative times, whose conversion to unsigned
  // is undefined. The epoch is added afterwards as an integer: a double of that size can only step
  // by 256 ns.
  static uint64_t ns(double ms) { return static_cast<uint64_t>(ms * 1'000'000); }
  // Fills in only the type, the code and the time; the mouse and wheel fields keep their defaults.
  void key(Type type, int64_t code, double ms) {
    RecordedEvent e;
    e.eventType = type;
    e.keyCode = code;
    e.timeNanosec = ns(ms) + kEpoch;
    recorder->handle(e);
  }
  void press(int64_t code, double ms) { key(Type::keyPress, code, ms); }
  void release(int64_t code, double ms) { key(Type::keyRelease, code, ms); }
  // Mouse buttons travel in the same keyCode field as keys, and only the event type tells them
  // apart.
  void button(Type type, int64_t code, double ms) { key(type, code, ms); }
  void move(double x, double y, double ms) {
    RecordedEvent e;
    e.eventType = Type::mouseMove;
    e.mouseX = x;
    e.mouseY = y;
    e.timeNanosec = ns(ms) + kEpoch;
    recorder->handle(e);
  }
  void wheel(int64_t dx, int64_t dy, double ms) {
    RecordedEvent e;
    e.eventType = Type::mouseWheel;
    e.scrollX = dx;
    e.scrollY = dy;
    e.timeNanosec = ns(ms) + kEpoch;
    recorder->handle(e);
  }
  // Adds up the waits stored in the steps, as a check independent of the recorder's own
  // recordedDelay().
  int64_t recordedTime() const {
    int64_t total = 0;
    for (const MacroInstr& step : steps) total += delayOf(step);
    return total;
  }

  // Wall-clock nanoseconds since 1970: large, as the library sends them.
  static constexpr uint64_t kEpoch = 1'700'000'000'000'000'000ull;
};

// The release at 80 puts its 80 ms into the key step. That step is then complete, so the remaining
// 200 - 80 = 120 ms become a delay step of their own.
TEST_F(Recording, KeysWithMeasuredAndFixedWaits) {
  press(4, 0);
  release(4, 80);
  press(5, 200);
  const std::vector<MacroInstr> expected = {MacroKeyboardInstr{4, S::pressedAndReleased, 80},
                                            MacroDelayInstr{120},
                                            MacroKeyboardInstr{5, S::pressed, 0}};
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(recorder->recordedDelay(), 200);
  // The start time is in microseconds, hence the division of the nanosecond epoch by 1000.
  EXPECT_EQ(recorder->startTime(), static_cast<int64_t>(kEpoch / 1000));
}

// The measured waits of 80 and 1920 ms both turn into 100, whether they go into a key step or a
// delay step.
TEST_F(Recording, FixedDelayReplacesEveryWait) {
  MacroRecorder::settings().fixedDelay = 100;
  press(4, 0);
  release(4, 80);
  press(5, 2000);
  const std::vector<MacroInstr> expected = {MacroKeyboardInstr{4, S::pressedAndReleased, 100},
                                            MacroDelayInstr{100},
                                            MacroKeyboardInstr{5, S::pressed, 0}};
  EXPECT_EQ(steps, expected);
}

// A wait of zero adds no delay step, so two full key strokes leave exactly two steps.
TEST_F(Recording, FixedDelayZeroRecordsNoWait) {
  MacroRecorder::settings().fixedDelay = 0;
  press(4, 0);
  release(4, 80);
  press(5, 200);
  release(5, 900);
  EXPECT_EQ(recordedTime(), 0);
  EXPECT_EQ(steps.size(), 2u);
}

TEST_F(Recording, WaitsAreWholeMillisecondsAndNeverNegative) {
  press(4, 0);
  release(4, 10.9);   // 10 ms
  press(5, 5);        // the clock went back: no wait
  release(5, 30.5);   // 30 ms since the start, 10 counted: 20
  const std::vector<MacroInstr> expected = {MacroKeyboardInstr{4, S::pressedAndReleased, 10},
                                            MacroKeyboardInstr{5, S::pressedAndReleased, 20}};
  EXPECT_EQ(steps, expected);
  // The total is 30.5 cut once to 30. Because each wait is taken from the time since the start
  // less what is already counted, cut-off fractions do not pile up.
  EXPECT_EQ(recorder->recordedDelay(), 30);
}

// With no press before it the release stays a step of its own. Like a lone press it holds the
// following 10 ms itself, without a delay step.
TEST_F(Recording, LoneReleaseStays) {
  release(7, 0);
  press(4, 10);
  EXPECT_EQ(steps, (std::vector<MacroInstr>{MacroKeyboardInstr{7, S::released, 10},
                                            MacroKeyboardInstr{4, S::pressed, 0}}));
}

TEST_F(Recording, MouseEventsByMode) {
  using V = std::vector<MacroInstr>;
  // One event stream, five results. The clock starts at the first event a mode records:
  // positionOnly begins with the move at 0 and adds up to 60 ms, while buttonOnly begins with the
  // press at 10 and adds up to 50. In positionWhenButton the 20 ms between press and release split
  // into 15 on the press and 5 on the placement, and the placement between them keeps the two from
  // merging.
  const std::pair<Mode, V> cases[] = {
      {Mode::none, V{MacroKeyboardInstr{4, S::pressed, 0}}},
      {Mode::buttonOnly,
       V{MacroMouseBtnInstr{1, S::pressedAndReleased, 20}, MacroDelayInstr{20},
         MacroMouseWheelInstr{0, -1, 10}, MacroKeyboardInstr{4, S::pressed, 0}}},
      {Mode::positionOnly, V{MacroAbsMovInstr{10, -3, 60}, MacroKeyboardInstr{4, S::pressed, 0}}},
      {Mode::buttonAndPosition,
       V{MacroAbsMovInstr{10, -3, 10}, MacroMouseBtnInstr{1, S::pressedAndReleased, 20},
         MacroDelayInstr{20}, MacroMouseWheelInstr{0, -1, 10},
         MacroKeyboardInstr{4, S::pressed, 0}}},
      // Moves only place the pointer before each button event.
      {Mode::positionWhenButton,
       V{MacroAbsMovInstr{10, -3, 0}, MacroMouseBtnInstr{1, S::pressed, 15},
         MacroAbsMovInstr{10, -3, 5}, MacroMouseBtnInstr{1, S::released, 20},
         MacroMouseWheelInstr{0, -1, 10}, MacroKeyboardInstr{4, S::pressed, 0}}},
  };
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(toString(mode));
    restart();
    // Set after the recorder was built, so the recorder has to read the mode when events arrive
    // and not in its constructor.
    MacroRecorder::settings().mouseMode = mode;
    // Coordinates are cut towards zero: 10.7 gives 10 and -3.2 gives -3, where rounding down would
    // give -4.
    move(10.7, -3.2, 0);
    button(Type::buttonPress, 1, 10);
    button(Type::buttonRelease, 1, 30);
    wheel(0, -1, 50);
    press(4, 60);
    EXPECT_EQ(steps, expected);
  }
}

// An event that is left out must not start the clock either, or the first recorded step would be
// preceded by a wait.
TEST_F(Recording, MovesAloneRecordNothingWhereTheModeLeavesThemOut) {
  for (const Mode mode : {Mode::none, Mode::buttonOnly, Mode::positionWhenButton}) {
    restart();
    MacroRecorder::settings().mouseMode = mode;
    move(1, 2, 0);
    move(3, 4, 10);
    EXPECT_TRUE(steps.empty()) << toString(mode);
    EXPECT_FALSE(recorder->startTime()) << toString(mode);
  }
}

// The wait of the first move is changed to 50 by the repeated move and to 50 + 20 = 70 by the next
// one.
TEST_F(Recording, RepeatedMoveToOnePointAddsOnlyItsWait) {
  MacroRecorder::settings().mouseMode = Mode::positionOnly;
  move(1, 1, 0);
  move(1, 1, 50);
  move(2, 2, 70);
  EXPECT_EQ(steps, (std::vector<MacroInstr>{MacroAbsMovInstr{1, 1, 70}, MacroAbsMovInstr{2, 2, 0}}));
  EXPECT_EQ(calls, 4);  // two moves, two waits; the repeated move calls nobody
}

// Placing the pointer takes 5 ms out of the measured wait, so 300 becomes 295 + 5 and the total
// stays true to the clock.
TEST_F(Recording, PointerPlacementTakesItsWaitOutOfTheMeasuredOne) {
  MacroRecorder::settings().mouseMode = Mode::positionWhenButton;
  press(4, 0);
  release(4, 0);
  move(7.9, 8.1, 100);
  button(Type::buttonPress, 2, 300);
  EXPECT_EQ(steps, (std::vector<MacroInstr>{MacroKeyboardInstr{4, S::pressedAndReleased, 0},
                                            MacroDelayInstr{295}, MacroAbsMovInstr{7, 8, 5},
                                            MacroMouseBtnInstr{2, S::pressed, 0}}));
  EXPECT_EQ(recordedTime(), 300);
  EXPECT_EQ(recorder->recordedDelay(), 300);

  // With only 3 ms measured, less than the 5 a placement takes, the placement gets all 3 and no
  // delay step is made.
  restart();
  press(4, 0);
  release(4, 0);
  move(7, 8, 1);
  button(Type::buttonPress, 2, 3);
  EXPECT_EQ(steps, (std::vector<MacroInstr>{MacroKeyboardInstr{4, S::pressedAndReleased, 0},
                                            MacroAbsMovInstr{7, 8, 3},
                                            MacroMouseBtnInstr{2, S::pressed, 0}}));
  EXPECT_EQ(recordedTime(), 3);
}

// Each fixed wait of 100 splits into 95 + 5, even for the release that came only 1 ms after the
// press. The move itself is not recorded and takes no fixed wait.
TEST_F(Recording, PointerPlacementWithAFixedDelay) {
  MacroRecorder::settings().mouseMode = Mode::positionWhenButton;
  MacroRecorder::settings().fixedDelay = 100;
  press(4, 0);
  release(4, 0);
  move(7, 8, 100);
  button(Type::buttonPress, 2, 1000);
  button(Type::buttonRelease, 2, 1001);
  // Each event waits the fixed delay, the placement included.
  EXPECT_EQ(steps, (std::vector<MacroInstr>{MacroKeyboardInstr{4, S::pressedAndReleased, 100},
                                            MacroDelayInstr{95}, MacroAbsMovInstr{7, 8, 5},
                                            MacroMouseBtnInstr{2, S::pressed, 95},
                                            MacroAbsMovInstr{7, 8, 5},
                                            MacroMouseBtnInstr{2, S::released, 0}}));
}

// No move has been seen, so there is no point to place the pointer at. With no placement between
// them, press and release merge into one step again.
TEST_F(Recording, ButtonWithoutAKnownPositionIsNotPlaced) {
  MacroRecorder::settings().mouseMode = Mode::positionWhenButton;
  button(Type::buttonPress, 1, 0);
  button(Type::buttonRelease, 1, 15);
  EXPECT_EQ(steps, (std::vector<MacroInstr>{MacroMouseBtnInstr{1, S::pressedAndReleased, 15}}));
}

// The key is still held when the wheel turns, so the 40 ms go into its step and no delay step is
// needed.
TEST_F(Recording, WheelAfterAKeyTakesTheWaitIntoTheKey) {
  MacroRecorder::settings().mouseMode = Mode::buttonOnly;
  press(4, 0);
  wheel(2, 1, 40);
  EXPECT_EQ(steps, (std::vector<MacroInstr>{MacroKeyboardInstr{4, S::pressed, 40},
                                            MacroMouseWheelInstr{2, 1, 0}}));
}

// Codes outside 0 to 255, missing fields and coordinates that are not finite leave neither a step
// nor a start time.
TEST_F(Recording, EventsWithoutUsableFieldsAreSkipped) {
  MacroRecorder::settings().mouseMode = Mode::buttonAndPosition;
  RecordedEvent noCode;
  noCode.eventType = Type::keyPress;
  recorder->handle(noCode);
  press(300, 1);   // no keyboard-page usage
  press(-1, 2);
  button(Type::buttonPress, 256, 3);
  move(std::numeric_limits<double>::quiet_NaN(), 1, 4);
  move(1, std::numeric_limits<double>::infinity(), 5);
  RecordedEvent noWheel;
  noWheel.eventType = Type::mouseWheel;
  recorder->handle(noWheel);
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(recorder->startTime());
  // The value is far beyond the range of a 64-bit integer. The test asks only that one step is
  // recorded and leaves its coordinates open.
  move(1e300, -1e300, 6);  // far out, but a number
  ASSERT_EQ(steps.size(), 1u);
}

// Events go through the static deliver() here. The local pointer keeps the recorder alive to the
// end, so it is the reset of current(), not the recorder's destruction, that stops the third
// event.
TEST_F(Recording, OnlyTheCurrentRecorderReceivesEvents) {
  std::vector<MacroInstr> received;
  auto current = std::make_shared<MacroRecorder>(
      [&received](const MacroInstr& step, bool changesLast) {
        if (changesLast) received.back() = step; else received.push_back(step);
      });
  RecordedEvent e;
  e.eventType = Type::keyPress;
  e.keyCode = 4;
  MacroRecorder::deliver(e);  // nobody records
  MacroRecorder::current() = current;
  MacroRecorder::deliver(e);
  MacroRecorder::current().reset();
  MacroRecorder::deliver(e);
  EXPECT_EQ(received, (std::vector<MacroInstr>{MacroKeyboardInstr{4, S::pressed, 0}}));
}

TEST(MouseMode, FromTheOptionBoxes) {
  struct Case {
    bool buttons, position, withButton;
    Mode mode;
  };
  // All eight combinations of the three boxes. The withButton box counts only when both others are
  // set; in the remaining rows it changes nothing.
  const Case cases[] = {
      {true, false, false, Mode::buttonOnly},     {true, true, false, Mode::buttonAndPosition},
      {true, true, true, Mode::positionWhenButton}, {false, true, false, Mode::positionOnly},
      {false, false, false, Mode::none},          {true, false, true, Mode::buttonOnly},
      {false, true, true, Mode::positionOnly},    {false, false, true, Mode::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mouseModeFor(c.buttons, c.position, c.withButton), c.mode)
        << c.buttons << c.position << c.withButton;
  }
  EXPECT_EQ(toString(Mode::positionWhenButton), "MacroRecorderMouseMode.positionWhenButton");
}

}  // namespace
}  // namespace quillon::script
