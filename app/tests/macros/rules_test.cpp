// The macro editors' rules: where inserted steps go, moving and removing steps,
// the selection across macros and recordings, the recorder's option boxes and
// repeat choices, the number fields' filter, the key sweep of a deleted macro
// and the capture's availability.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "logic/macros/editor_rules.h"
#include "logic/macros/macro_page.h"
#include "logic/script/macro_bridge.h"
#include "sim_support/sim_fixture.h"

namespace quillon::macros {
namespace {

using script::MacroDelayInstr;
using script::MacroInstr;
using script::MacroKeyState;
using script::MacroRecorderMouseMode;

MacroRef macroOf(std::vector<int64_t> delays) {
  auto m = std::make_shared<script::Macro>();
  for (int64_t d : delays) m->instrs.push_back(MacroDelayInstr{d});
  return m;
}

std::vector<int64_t> delays(const script::Macro& m) {
  std::vector<int64_t> out;
  for (const auto& s : m.instrs) out.push_back(script::delayOf(s));
  return out;
}

TEST(StepEditor, InsertGoesAfterTheSelectedStepAndSelectsIt) {
  struct Case {
    std::optional<size_t> selected;
    std::vector<int64_t> after;
    size_t selectedAfter;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, {1, 2, 3, 4, 5, 100}, 5},
                                         {2, {1, 2, 3, 100, 4, 5}, 3},
                                         {4, {1, 2, 3, 4, 5, 100}, 5},
                                         {0, {1, 100, 2, 3, 4, 5}, 1}}) {
    StepEditor e;
    e.setMacro(macroOf({1, 2, 3, 4, 5}));
    e.select(c.selected);
    ASSERT_TRUE(e.insert(MacroDelayInstr{100}));
    EXPECT_EQ(delays(*e.macro()), c.after);
    EXPECT_EQ(e.selected(), c.selectedAfter);
  }
  StepEditor none;
  EXPECT_FALSE(none.insert(MacroDelayInstr{100}));  // no macro
}

TEST(StepEditor, MovesCountTheTargetBeforeTheStepIsTakenOut) {
  struct Case {
    size_t from, to;
    std::vector<int64_t> after;
  };
  for (const Case& c : std::vector<Case>{{0, 3, {2, 3, 1}},
                                         {2, 0, {3, 1, 2}},
                                         {0, 2, {2, 1, 3}},
                                         {1, 1, {1, 2, 3}},
                                         {1, 2, {1, 2, 3}},
                                         {2, 1, {1, 3, 2}}}) {
    StepEditor e;
    e.setMacro(macroOf({1, 2, 3}));
    e.move(c.from, c.to);
    EXPECT_EQ(delays(*e.macro()), c.after) << c.from << " to " << c.to;
  }
  // The selection follows its step, whichever moved.
  StepEditor e;
  e.setMacro(macroOf({1, 2, 3}));
  e.select(0);
  e.move(0, 3);
  EXPECT_EQ(e.selected(), 2u);
  e.move(0, 2);  // 2 passes the selected step's left: it stays on delay 1
  EXPECT_EQ(script::delayOf(*e.selectedStep()), 1);
  EXPECT_FALSE(e.move(3, 0));
  EXPECT_FALSE(e.move(0, 4));
}

TEST(StepEditor, SelectionIsClearedByRemovalsAnotherMacroAndRecording) {
  StepEditor e;
  auto first = macroOf({1, 2, 3});
  e.setMacro(first);
  e.select(1);
  e.remove(2);  // another step
  EXPECT_EQ(e.selected(), std::nullopt);
  e.select(0);
  e.setMacro(first);  // the same macro keeps it
  EXPECT_EQ(e.selected(), 0u);
  auto second = macroOf({7, 8});
  e.setMacro(second);
  EXPECT_EQ(e.selected(), std::nullopt);
  ASSERT_TRUE(e.insert(MacroDelayInstr{100}));
  EXPECT_EQ(delays(*second), (std::vector<int64_t>{7, 8, 100}));
  EXPECT_EQ(delays(*first), (std::vector<int64_t>{1, 2}));
  // Delete all leaves nothing selected: the next insert is the only step.
  e.clearSteps();
  e.insert(MacroDelayInstr{5});
  EXPECT_EQ(delays(*second), (std::vector<int64_t>{5}));
}

TEST(StepEditor, RecordingEmptiesTheMacroAndTakesNoSelection) {
  for (const bool insertWhileRecording : {false, true}) {
    StepEditor e(insertWhileRecording);
    auto m = macroOf({1, 2});
    e.setMacro(m);
    e.select(1);
    e.startRecording();
    EXPECT_TRUE(m->instrs.empty());
    EXPECT_EQ(e.selected(), std::nullopt);
    e.recorded(MacroDelayInstr{3}, false);
    e.recorded(MacroDelayInstr{4}, false);
    e.recorded(MacroDelayInstr{5}, true);  // merged into the last
    EXPECT_EQ(delays(*m), (std::vector<int64_t>{3, 5}));
    e.select(0);
    EXPECT_EQ(e.selected(), std::nullopt);
    EXPECT_EQ(e.insert(MacroDelayInstr{100}), insertWhileRecording);
    e.stopRecording();
    e.recorded(MacroDelayInstr{9}, false);  // after the stop: nothing
    EXPECT_EQ(m->instrs.size(), insertWhileRecording ? 3u : 2u);
  }
}

// A recording as the page wires it: the recorder's steps go to the editor, while the user
// inserts, moves, removes steps or shows another macro. Every merge lands on the step it
// merges with, in the macro being recorded; no other macro is touched.
TEST(StepEditor, RecordedMergesLandOnTheirOwnStep) {
  using script::MacroKeyboardInstr;
  using Type = client::InputEventType;
  constexpr int64_t kA = 4, kB = 5, kJ = 13;
  const auto key = [](uint8_t code, MacroKeyState state, int64_t delay) -> MacroInstr {
    return MacroKeyboardInstr{code, state, delay};
  };
  constexpr auto kPressed = MacroKeyState::pressed;
  constexpr auto kFull = MacroKeyState::pressedAndReleased;
  struct Rig {
    StepEditor editor{true};
    script::MacroRecorder recorder{
        [this](const MacroInstr& step, bool changesLast) { editor.recorded(step, changesLast); }};
    void key(Type type, int64_t code, int64_t ms) {
      script::RecordedEvent e;
      e.eventType = type;
      e.keyCode = code;
      e.timeNanosec = 1'700'000'000'000'000'000ull + static_cast<uint64_t>(ms) * 1'000'000u;
      recorder.handle(e);
    }
    void press(int64_t code, int64_t ms) { key(Type::keyPress, code, ms); }
    void release(int64_t code, int64_t ms) { key(Type::keyRelease, code, ms); }
  };
  struct Case {
    const char* what;
    std::function<void(Rig&, const MacroRef& other)> input;
    std::vector<MacroInstr> recorded;
    std::vector<int64_t> other;
  };
  const Case cases[] = {
      {"Add Delay between a press and its release",
       [](Rig& r, const MacroRef&) {
         r.press(kJ, 0);
         r.editor.insert(MacroDelayInstr{100});
         r.release(kJ, 40);
       },
       {key(kJ, kFull, 40), MacroDelayInstr{100}},
       {7}},
      {"a wait after an inserted step goes into the recorded step",
       [](Rig& r, const MacroRef&) {
         r.press(kJ, 0);
         r.editor.insert(MacroDelayInstr{100});
         r.press(kB, 30);
       },
       {key(kJ, kPressed, 30), MacroDelayInstr{100}, key(kB, kPressed, 0)},
       {7}},
      {"another macro shown, and a step inserted into it",
       [](Rig& r, const MacroRef& other) {
         r.press(kJ, 0);
         r.editor.setMacro(other);
         r.editor.insert(MacroDelayInstr{100});
         r.release(kJ, 50);
         r.press(kB, 80);
       },
       {key(kJ, kFull, 50), MacroDelayInstr{30}, key(kB, kPressed, 0)},
       {7, 100}},
      {"the last recorded step moved before the others",
       [](Rig& r, const MacroRef&) {
         r.press(kA, 0);
         r.release(kA, 10);
         r.press(kB, 20);
         r.editor.move(2, 0);
         r.release(kB, 50);
       },
       {key(kB, kFull, 30), key(kA, kFull, 10), MacroDelayInstr{10}},
       {7}},
      {"the last recorded step removed: its release goes with it",
       [](Rig& r, const MacroRef&) {
         r.press(kA, 0);
         r.editor.remove(0);
         r.release(kA, 10);
         r.press(kB, 20);
       },
       {MacroDelayInstr{10}, key(kB, kPressed, 0)},
       {7}},
      {"an earlier step removed",
       [](Rig& r, const MacroRef&) {
         r.press(kA, 0);
         r.release(kA, 10);
         r.press(kB, 20);
         r.editor.remove(0);
         r.release(kB, 35);
       },
       {MacroDelayInstr{10}, key(kB, kFull, 15)},
       {7}},
      {"all deleted: the pending release goes too",
       [](Rig& r, const MacroRef&) {
         r.press(kA, 0);
         r.editor.clearSteps();
         r.release(kA, 10);
       },
       {},
       {7}},
  };
  for (const Case& c : cases) {
    Rig rig;
    auto recorded = macroOf({1, 2});
    auto other = macroOf({7});
    rig.editor.setMacro(recorded);
    rig.editor.startRecording();
    c.input(rig, other);
    EXPECT_EQ(recorded->instrs, c.recorded) << c.what;
    EXPECT_EQ(delays(*other), c.other) << c.what;
    EXPECT_EQ(rig.editor.recordedMacro(), recorded) << c.what;
    rig.editor.stopRecording();
    EXPECT_EQ(rig.editor.recordedMacro(), nullptr) << c.what;
  }
}

// A recording of a macro as the page runs it: the capture's events go to the recorder, whose
// steps go to the editor, from the start click's moment on (its release at 0 ms here).
struct RecordingRig {
  // One event of the capture: its kind, key or button, time (ms after the start's release) and
  // place.
  struct Input {
    client::InputEventType type;
    std::optional<int64_t> code;
    double ms;
    double x = 0;
    double y = 0;
  };
  // Times before the start's click are negative here: counted in signed nanoseconds.
  static uint64_t at(double ms) {
    constexpr int64_t kEpoch = 1'700'000'000'000'000'000;
    return static_cast<uint64_t>(kEpoch + static_cast<int64_t>(ms * 1'000'000));
  }

  RecordingRig() {
    editor.setMacro(macro);
    editor.startRecording();
    recorder.recordFrom(at(0) + script::kClickMomentNs);
  }
  void give(const Input& in) {
    script::RecordedEvent e;
    e.eventType = in.type;
    e.keyCode = in.code;
    e.mouseX = in.x;
    e.mouseY = in.y;
    e.timeNanosec = at(in.ms);
    recorder.handle(e);
  }

  MacroRef macro = macroOf({1, 2});
  StepEditor editor{false};
  script::MacroRecorder recorder{[this](const MacroInstr& step, bool changesLast) {
    editor.recorded(step, changesLast, recorder.eventNumber(), recorder.eventTime());
  }};
};

// A recording holds only the input between the click on Record Start and the press on Stop,
// taken by the events' own times however the capture delivers them: the start's click (its
// release at 0 ms here) and what came before it, delivered after the start, are not recorded;
// what came with the stop's press (at 500 ms here: the pointer put there, the press, the release
// sent with it) or after it goes again with its waits, even when the capture gave it before the
// page saw the press, and so does the pointer's way onto Stop (its last run of moves, with no
// other input after them and no pause of more than 250 ms between two of them or before the
// press); every key or button the kept steps leave held gets its release. A click that leaves
// the page ends the recording in the same way, at its press.
TEST(StepEditor, ARecordingHoldsTheInputBetweenItsStartAndItsStop) {
  using script::MacroAbsMovInstr;
  using script::MacroKeyboardInstr;
  using script::MacroMouseBtnInstr;
  using Type = client::InputEventType;
  static constexpr int64_t kA = 4, kJ = 13;
  constexpr auto kPressed = MacroKeyState::pressed;
  constexpr auto kReleased = MacroKeyState::released;
  constexpr auto kFull = MacroKeyState::pressedAndReleased;
  const auto at = RecordingRig::at;
  const auto key = [](uint8_t code, MacroKeyState state, int64_t delay) -> MacroInstr {
    return MacroKeyboardInstr{code, state, delay};
  };
  const auto button = [](uint8_t code, MacroKeyState state, int64_t delay) -> MacroInstr {
    return MacroMouseBtnInstr{code, state, delay};
  };
  using Input = RecordingRig::Input;
  struct Case {
    const char* what;
    script::MacroRecorderMouseMode mode;
    std::vector<Input> input;  // in the order the capture delivers it
    std::optional<double> stopMs;
    std::vector<MacroInstr> recorded;
  };
  using Mode = script::MacroRecorderMouseMode;
  const double kStop = 500, kLater = 1500;
  static constexpr int64_t kQ = 20;
  // `before`, then `count` moves `gapMs` apart, the last at `lastMs`, from (100, 100) on, then
  // `after`.
  const auto withApproach = [](std::vector<Input> before, double lastMs, int count, double gapMs,
                               std::vector<Input> after = {}) {
    for (int i = 0; i < count; ++i) {
      const double ms = lastMs - gapMs * (count - 1 - i);
      before.push_back({Type::mouseMove, std::nullopt, ms, 100.0 + 10 * i, 100.0 + 5 * i});
    }
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  const Case cases[] = {
      {"the start's click delivered after the start, press and release together", Mode::buttonOnly,
       {{Type::buttonPress, 1, -0.4}, {Type::buttonRelease, 1, 0}, {Type::keyPress, kA, 100},
        {Type::keyRelease, kA, 140}},
       kStop, {key(kA, kFull, 40)}},
      {"a click 300 ms before the start, delivered late", Mode::buttonOnly,
       {{Type::buttonPress, 1, -300}, {Type::buttonRelease, 1, -260}, {Type::buttonPress, 1, -0.5},
        {Type::buttonRelease, 1, 0}, {Type::keyPress, kA, 80}, {Type::keyRelease, kA, 90}},
       kStop, {key(kA, kFull, 10)}},
      {"the start's release in the next millisecond is still the click's", Mode::buttonOnly,
       {{Type::buttonRelease, 1, 1.2}, {Type::keyPress, kA, 50}, {Type::keyRelease, kA, 60}},
       kStop, {key(kA, kFull, 10)}},
      {"a key typed 3 ms after the start is the macro's", Mode::none,
       {{Type::keyPress, kA, 3}, {Type::keyRelease, kA, 20}}, kStop, {key(kA, kFull, 17)}},
      {"the stop's press and release delivered together, before the page's press", Mode::buttonOnly,
       {{Type::keyPress, kA, 10}, {Type::keyRelease, kA, 50}, {Type::buttonPress, 1, kStop},
        {Type::buttonRelease, 1, kStop + 12}},
       kStop, {key(kA, kFull, 40)}},
      {"the stop's press after a key held: the key's wait back, then its release", Mode::buttonOnly,
       {{Type::keyPress, kJ, 10}, {Type::buttonPress, 1, kStop}}, kStop, {key(kJ, kFull, 0)}},
      {"the pointer put on Stop with the press", Mode::buttonAndPosition,
       {{Type::keyPress, kA, 10}, {Type::keyRelease, kA, 40}, {Type::mouseMove, std::nullopt, kStop - 1, 50, 60},
        {Type::buttonPress, 1, kStop}, {Type::buttonRelease, 1, kStop + 0.3}},
       kStop, {key(kA, kFull, 30)}},
      {"the pointer put on Stop, the press not yet delivered", Mode::positionOnly,
       {{Type::mouseMove, std::nullopt, 100, 5, 6}, {Type::mouseMove, std::nullopt, kStop - 0.5, 50, 60}},
       kStop, {MacroAbsMovInstr{5, 6, 0}}},
      {"the stop's press with its placement", Mode::positionWhenButton,
       {{Type::keyPress, kA, 10}, {Type::keyRelease, kA, 40}, {Type::mouseMove, std::nullopt, 100, 50, 60},
        {Type::buttonPress, 1, kStop}},
       kStop, {key(kA, kFull, 30)}},
      {"moves and a click of the macro's own, then a pause before the stop, stay", Mode::buttonAndPosition,
       {{Type::mouseMove, std::nullopt, 50, 5, 6}, {Type::buttonPress, 1, 100}, {Type::buttonRelease, 1, 140},
        {Type::mouseMove, std::nullopt, kStop - 300, 50, 60}, {Type::buttonPress, 1, kStop}},
       kStop, {MacroAbsMovInstr{5, 6, 50}, button(1, kFull, 40), MacroDelayInstr{60}, MacroAbsMovInstr{50, 60, 0}}},
      {"the pointer's way onto Stop, 12 moves 15 ms apart, goes; a move before a pause stays", Mode::positionOnly,
       withApproach({{Type::mouseMove, std::nullopt, 20, 5, 6}}, kStop - 10, 12, 15), kStop,
       {MacroAbsMovInstr{5, 6, 0}}},
      {"a 600 ms way onto Stop goes, however slow", Mode::buttonAndPosition,
       withApproach({{Type::keyPress, kA, 10}, {Type::keyRelease, kA, 40}}, kLater - 20, 41, 15), kLater,
       {key(kA, kFull, 30)}},
      {"a pause of more than 250 ms on the way: the moves before it stay", Mode::positionOnly,
       withApproach({{Type::mouseMove, std::nullopt, 60, 5, 6}, {Type::mouseMove, std::nullopt, 75, 7, 8}},
                    kStop - 20, 5, 30),
       kStop, {MacroAbsMovInstr{5, 6, 15}, MacroAbsMovInstr{7, 8, 0}}},
      {"a move 250 ms before the press goes, one 251 ms before that move stays", Mode::positionOnly,
       {{Type::mouseMove, std::nullopt, kLater - 501, 5, 6}, {Type::mouseMove, std::nullopt, kLater - 250, 20, 30}},
       kLater, {MacroAbsMovInstr{5, 6, 0}}},
      {"moves that rest more than 250 ms before the press stay", Mode::positionOnly,
       {{Type::mouseMove, std::nullopt, 100, 5, 6}, {Type::mouseMove, std::nullopt, 115, 20, 30}}, kStop,
       {MacroAbsMovInstr{5, 6, 15}, MacroAbsMovInstr{20, 30, 0}}},
      {"a move to where the pointer already is belongs to the way", Mode::positionOnly,
       {{Type::mouseMove, std::nullopt, 100, 5, 6}, {Type::mouseMove, std::nullopt, kStop - 60, 20, 30},
        {Type::mouseMove, std::nullopt, kStop - 40, 20, 30}, {Type::mouseMove, std::nullopt, kStop - 20, 40, 50}},
       kStop, {MacroAbsMovInstr{5, 6, 0}}},
      {"a key after the moves keeps them, the moves after the key go", Mode::positionOnly,
       {{Type::mouseMove, std::nullopt, 100, 5, 6}, {Type::mouseMove, std::nullopt, kStop - 60, 20, 30},
        {Type::keyPress, kA, kStop - 40}, {Type::keyRelease, kA, kStop - 30},
        {Type::mouseMove, std::nullopt, kStop - 20, 40, 50}, {Type::mouseMove, std::nullopt, kStop - 10, 50, 60}},
       kStop, {MacroAbsMovInstr{5, 6, 340}, MacroAbsMovInstr{20, 30, 20}, key(kA, kFull, 10)}},
      {"a click that leaves the page: its way there, its press, its release and a key after go",
       Mode::buttonOnly,
       {{Type::keyPress, kQ, 100}, {Type::keyRelease, kQ, 160}, {Type::buttonPress, 1, kLater},
        {Type::buttonRelease, 1, kLater + 90}, {Type::keyPress, kA, kLater + 200}},
       kLater, {key(kQ, kFull, 60)}},
      {"the same click with Mouse XY: its way there goes too", Mode::buttonAndPosition,
       withApproach(
           {{Type::keyPress, kQ, 100}, {Type::keyRelease, kQ, 160}, {Type::mouseMove, std::nullopt, 200, 5, 6}},
           kLater - 5, 40, 15, {{Type::buttonPress, 1, kLater}, {Type::buttonRelease, 1, kLater + 90}}),
       kLater, {key(kQ, kFull, 60), MacroDelayInstr{40}, MacroAbsMovInstr{5, 6, 0}}},
      {"a button held before the stop gets its release", Mode::buttonOnly,
       {{Type::buttonPress, 2, 100}, {Type::keyPress, kA, 105}, {Type::buttonPress, 1, kStop}},
       kStop, {button(2, kPressed, 5), key(kA, kPressed, 0), button(2, kReleased, 0), key(kA, kReleased, 0)}},
      {"ended without a press: all is kept, a held press gets its release", Mode::buttonOnly,
       {{Type::buttonPress, 1, 100}}, std::nullopt, {button(1, kFull, 0)}},
      {"a lone release and a key released again hold nothing", Mode::none,
       {{Type::keyRelease, kJ, 10}, {Type::keyPress, kA, 20}, {Type::keyRelease, kA, 30}},
       kStop, {key(kJ, kReleased, 10), key(kA, kFull, 10)}},
  };
  const auto modeBefore = script::MacroRecorder::settings().mouseMode;
  for (const Case& c : cases) {
    script::MacroRecorder::settings().mouseMode = c.mode;
    RecordingRig rig;
    for (const Input& in : c.input) rig.give(in);
    rig.editor.endRecording(c.stopMs ? std::optional<uint64_t>(at(*c.stopMs)) : std::nullopt);
    EXPECT_EQ(rig.macro->instrs, c.recorded) << c.what;
    EXPECT_FALSE(rig.editor.recording()) << c.what;
  }
  script::MacroRecorder::settings().mouseMode = modeBefore;
}

// A recording left by a click (on a tab, on the home button): the page's view of the clicks (a
// press at its time, a release, the event loop past that release, the page left) and the
// capture's events, in the order each reaches the page, with "Mouse Button" on. The recording
// ends at the press of the click under way when the page is left, as Stop ends it: that click
// and what came after it are not the macro's, whenever the capture gives them; a page left with
// no click under way keeps everything.
TEST(LeavingClick, ARecordingLeftByAClickEndsAtThatClicksPress) {
  using script::MacroMouseBtnInstr;
  using Type = client::InputEventType;
  using Input = RecordingRig::Input;
  constexpr auto kFull = MacroKeyState::pressedAndReleased;
  static constexpr int64_t kQ = 20, kA = 4;
  const auto key = [](uint8_t code, MacroKeyState state, int64_t delay) -> MacroInstr {
    return script::MacroKeyboardInstr{code, state, delay};
  };
  // What the page sees of the pointer.
  struct Page {
    enum Kind { press, release, passed, leave } kind;
    double ms = 0;  // a press's time
  };
  using Step = std::variant<Input, Page>;
  const Step q[] = {Input{Type::keyPress, kQ, 100}, Input{Type::keyRelease, kQ, 160}};
  const auto withQ = [&q](std::vector<Step> more) {
    more.insert(more.begin(), std::begin(q), std::end(q));
    return more;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<MacroInstr> recorded;
  };
  const Case cases[] = {
      {"left as the click's release is handled",
       withQ({Input{Type::buttonPress, 1, 1500}, Page{Page::press, 1500}, Input{Type::buttonRelease, 1, 1590},
              Page{Page::release}, Page{Page::leave}}),
       {key(kQ, kFull, 60)}},
      {"the capture gives the click after the page was left",
       withQ({Page{Page::press, 1500}, Page{Page::release}, Page{Page::leave}, Input{Type::buttonPress, 1, 1500},
              Input{Type::buttonRelease, 1, 1590}, Input{Type::keyPress, kA, 1700}}),
       {key(kQ, kFull, 60)}},
      {"left on the press, the release and a key after it given before the page ends the recording",
       withQ({Page{Page::press, 1500}, Input{Type::buttonPress, 1, 1500}, Input{Type::buttonRelease, 1, 1560},
              Input{Type::keyPress, kA, 1600}, Page{Page::leave}}),
       {key(kQ, kFull, 60)}},
      {"a click of the page's before, the page left with none under way: everything stays",
       withQ({Page{Page::press, 300}, Input{Type::buttonPress, 1, 300}, Input{Type::buttonRelease, 1, 340},
              Page{Page::release}, Page{Page::passed}, Input{Type::keyPress, kA, 500},
              Input{Type::keyRelease, kA, 520}, Page{Page::leave}}),
       {key(kQ, kFull, 60), MacroDelayInstr{140}, MacroMouseBtnInstr{1, kFull, 40}, MacroDelayInstr{160},
        key(kA, kFull, 20)}},
      {"a press before the loop went past the release before it: the later press left",
       withQ({Input{Type::buttonPress, 1, 1000}, Input{Type::buttonRelease, 1, 1040}, Page{Page::press, 1000},
              Page{Page::release}, Input{Type::buttonPress, 1, 1200}, Page{Page::press, 1200}, Page{Page::passed},
              Page{Page::release}, Page{Page::leave}}),
       {key(kQ, kFull, 60), MacroDelayInstr{840}, MacroMouseBtnInstr{1, kFull, 40}}},
  };
  const auto modeBefore = script::MacroRecorder::settings().mouseMode;
  script::MacroRecorder::settings().mouseMode = script::MacroRecorderMouseMode::buttonOnly;
  for (const Case& c : cases) {
    RecordingRig rig;
    LeavingClick click;
    std::deque<uint64_t> releases;
    for (const Step& step : c.steps) {
      if (const auto* in = std::get_if<Input>(&step)) {
        rig.give(*in);
        continue;
      }
      const Page& p = std::get<Page>(step);
      switch (p.kind) {
        case Page::press: click.pressed(RecordingRig::at(p.ms)); break;
        case Page::release: releases.push_back(click.released()); break;
        case Page::passed:
          click.passed(releases.front());
          releases.pop_front();
          break;
        case Page::leave: rig.editor.endRecording(click.endsAt()); break;
      }
    }
    EXPECT_EQ(rig.macro->instrs, c.recorded) << c.what;
    EXPECT_FALSE(rig.editor.recording()) << c.what;
  }
  script::MacroRecorder::settings().mouseMode = modeBefore;
}

// The page's time of a click and the capture's time of the same click agree: a stamp of the
// monotonic clock's milliseconds is the wall-clock time that millisecond began, however long ago
// (within reach), across the 32-bit wrap; a stamp of another clock is none.
TEST(CaptureClock, AStampIsTheWallClockTimeOfItsMillisecond) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  const std::chrono::system_clock::time_point wall{std::chrono::seconds(1'700'000'000)};
  const uint64_t wallNs = 1'700'000'000'000'000'000ull;
  struct Case {
    const char* what;
    nanoseconds monotonic;
    uint64_t stampMs;
    std::optional<int64_t> expectedNs;  // from wallNs
  };
  const Case cases[] = {
      {"this millisecond", milliseconds(90'000) + nanoseconds(250'000), 90'000, -250'000},
      {"40 ms ago", milliseconds(90'000) + nanoseconds(250'000), 89'960, -40'250'000},
      {"the 32-bit wrap between", milliseconds(0x1'0000'0005LL), 0xFFFF'FFFEull, -7'000'000},
      {"a millisecond ahead (a coarser clock)", milliseconds(90'000), 90'001, 1'000'000},
      {"11 s ago: another clock", milliseconds(90'000), 79'000, std::nullopt},
      {"far ahead: another clock", milliseconds(90'000), 95'000, std::nullopt},
      {"a test's own counter", milliseconds(3'600'000), 37, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = script::captureTimeOfStamp(c.stampMs, c.monotonic, wall);
    if (!c.expectedNs) {
      EXPECT_EQ(got, std::nullopt) << c.what;
    } else {
      EXPECT_EQ(got, static_cast<uint64_t>(static_cast<int64_t>(wallNs) + *c.expectedNs)) << c.what;
    }
  }
}

TEST(StepEditor, EditsOfTheSelectedStepByKind) {
  StepEditor e;
  auto m = std::make_shared<script::Macro>();
  m->instrs = {keyStrokeStep(0x70004), mouseButtonStep(1), wheelStep(-1), moveStep(10, 20),
               MacroDelayInstr{100}};
  e.setMacro(m);
  const std::vector<bool> hasState{true, true, false, false, false};
  for (size_t i = 0; i < m->instrs.size(); ++i) {
    e.select(i);
    EXPECT_EQ(e.setState(MacroKeyState::released), hasState[i]) << i;
    EXPECT_EQ(e.setPosition(-32768, 7), i == 3) << i;
    EXPECT_EQ(e.setKey(0x70005), i == 0) << i;
    EXPECT_TRUE(e.setDelay(65535));
    EXPECT_EQ(script::delayOf(m->instrs[i]), 65535);
  }
  EXPECT_EQ(std::get<script::MacroKeyboardInstr>(m->instrs[0]),
            (script::MacroKeyboardInstr{5, MacroKeyState::released, 65535}));
  EXPECT_EQ(std::get<script::MacroAbsMovInstr>(m->instrs[3]), (script::MacroAbsMovInstr{-32768, 7, 65535}));
  EXPECT_EQ(stateOf(m->instrs[1]), MacroKeyState::released);
  EXPECT_EQ(stateOf(m->instrs[2]), std::nullopt);
  e.select(std::nullopt);
  EXPECT_FALSE(e.setDelay(5));
}

// The pages' whole-number rule over the macro fields' bounds: an edit is taken or refused
// whole (nothing of it is left out to make it fit), and only a number within the bounds is
// reported.
TEST(NumberFields, AnEditIsTakenOrRefusedWholeAndOnlyANumberInRangeIsReported) {
  struct Case {
    const char* text;
    Bounds bounds;
    bool taken;
    std::optional<int64_t> reported;
  };
  const Case cases[] = {
      {"", kDelayBounds, true, std::nullopt},
      {"65535", kDelayBounds, true, 65535},
      {"65536", kDelayBounds, false, std::nullopt},
      {"70000", kDelayBounds, false, std::nullopt},
      {"4.5", kDelayBounds, false, std::nullopt},
      {"10a", kDelayBounds, false, std::nullopt},
      {"a", kDelayBounds, false, std::nullopt},
      {"-", kDelayBounds, false, std::nullopt},
      {"-1", kDelayBounds, false, std::nullopt},
      {"+5", kDelayBounds, false, std::nullopt},
      {" 1", kDelayBounds, false, std::nullopt},
      {"007", kDelayBounds, true, 7},
      {"99999999999999999999", kDelayBounds, false, std::nullopt},
      {"00000000000000000012", kDelayBounds, true, 12},
      {"999", kCountBounds, true, 999},
      {"1000", kCountBounds, false, std::nullopt},
      {"0", kCountBounds, true, 0},
      {"-", kPositionBounds, true, std::nullopt},
      {"-0", kPositionBounds, true, 0},
      {"-32768", kPositionBounds, true, -32768},
      {"-32769", kPositionBounds, false, std::nullopt},
      {"32767", kPositionBounds, false, std::nullopt},
      {"32766", kPositionBounds, true, 32766},
      {"12a", kPositionBounds, false, std::nullopt},
      {"--1", kPositionBounds, false, std::nullopt},
      {"1-", kPositionBounds, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(pages::takesNumberEdit(text, c.bounds), c.taken) << c.text;
    EXPECT_EQ(pages::enteredNumber(text, c.bounds), c.reported) << c.text;
  }
}

// When the entry ends, a field that reports no number shows its value again; a number stays
// as it was typed.
TEST(NumberFields, AFieldLeftWithoutANumberShowsItsValueAgain) {
  EXPECT_EQ(pages::textOnLeaving(u"", kDelayBounds, 250), QStringLiteral("250"));
  EXPECT_EQ(pages::textOnLeaving(u"-", kPositionBounds, -12), QStringLiteral("-12"));
  EXPECT_EQ(pages::textOnLeaving(u"007", kDelayBounds, 7), std::nullopt);
  EXPECT_EQ(pages::textOnLeaving(u"40", kDelayBounds, 250), std::nullopt);
  // A value beyond what may be typed (a long recorded delay) is shown as it is.
  EXPECT_EQ(pages::textOnLeaving(u"", kDelayBounds, 70000), QStringLiteral("70000"));
  EXPECT_EQ(pages::textOnLeaving(u"70000", kDelayBounds, 70000), std::nullopt);
}

TEST(RecorderOptions, MouseBoxesGiveTheModeAndClearTheThirdBox) {
  MouseBoxes b;
  b.setPositionWithButton(true);  // not without the other two
  EXPECT_FALSE(b.positionWithButton);
  b.setButtons(true);
  EXPECT_EQ(b.mode(), MacroRecorderMouseMode::buttonOnly);
  b.setPosition(true);
  EXPECT_EQ(b.mode(), MacroRecorderMouseMode::buttonAndPosition);
  b.setPositionWithButton(true);
  EXPECT_EQ(b.mode(), MacroRecorderMouseMode::positionWhenButton);
  b.setPosition(false);
  EXPECT_EQ(b.mode(), MacroRecorderMouseMode::buttonOnly);
  EXPECT_FALSE(b.positionWithButton);
  EXPECT_FALSE(b.positionWithButtonEnabled());
  b.setPosition(true);
  b.setPositionWithButton(true);
  b.setButtons(false);
  EXPECT_EQ(b.mode(), MacroRecorderMouseMode::positionOnly);
  b.setPosition(false);
  EXPECT_EQ(b.mode(), MacroRecorderMouseMode::none);
  const MouseBoxes kept = mouseBoxes();
  applyMouseBoxes(MouseBoxes{true, true, false});
  EXPECT_EQ(script::MacroRecorder::settings().mouseMode, MacroRecorderMouseMode::buttonAndPosition);
  applyMouseBoxes(kept);
}

TEST(RecorderOptions, DelayAndRepeatChoices) {
  const auto kept = script::MacroRecorder::settings();
  chooseDelay(1);
  EXPECT_EQ(fixedDelayShown(), 100);
  setFixedDelay(250);
  EXPECT_EQ(delayChoice(), 1);
  chooseDelay(0);
  EXPECT_EQ(fixedDelayShown(), 0);
  setFixedDelay(30);  // read-only while the delays are recorded
  EXPECT_EQ(delayChoice(), 0);
  chooseDelay(1);
  EXPECT_EQ(fixedDelayShown(), 100);  // always starts from 100
  script::MacroRecorder::settings() = kept;

  struct Case {
    std::optional<int> loop;
    int choice;
    int64_t count;
  };
  for (const Case& c :
       std::vector<Case>{{std::nullopt, 1, 1}, {1, 1, 1}, {7, 1, 7}, {0, 0, 1}, {-1, -1, 1}}) {
    script::Macro m;
    if (c.loop) m.loop = *c.loop;
    const script::Macro* shown = c.loop ? &m : nullptr;
    EXPECT_EQ(loopChoice(shown), c.choice);
    EXPECT_EQ(countShown(shown), c.count);
  }
}

TEST(Capture, UnavailableWithoutAnXServer) {
  EXPECT_EQ(script::captureUnavailable(":1", "", "x11"), std::nullopt);
  EXPECT_EQ(script::captureUnavailable(":0", "wayland-0", "wayland"),
            std::nullopt);  // through XWayland
  EXPECT_EQ(script::captureUnavailable("", "wayland-0", "wayland"), script::CaptureBlock::waylandSession);
  EXPECT_EQ(script::captureUnavailable("", "", "wayland"), script::CaptureBlock::waylandSession);
  EXPECT_EQ(script::captureUnavailable("", "", ""), script::CaptureBlock::noDisplay);
}

TEST(Capture, AStoppedRecorderIsNoLongerCurrent) {
  auto recorder = std::make_shared<script::MacroRecorder>([](const MacroInstr&, bool) {});
  script::MacroRecorder::current() = recorder;
  script::stopMacroRecorder(nullptr);
  EXPECT_EQ(script::MacroRecorder::current(), recorder);
  script::stopMacroRecorder(recorder);
  EXPECT_EQ(script::MacroRecorder::current(), nullptr);
}

// A recording started anew while the capture is still starting: when the first start
// completes late, the first recorder does not become current again.
TEST(Capture, ALateStartNeverBringsBackAnEndedRecording) {
  int firstSteps = 0;
  auto first = script::createMacroRecorder([&](const MacroInstr&, bool) { ++firstSteps; });
  auto second = script::createMacroRecorder([](const MacroInstr&, bool) {});
  const auto secondRecorder = testing::awaitValue(second);
  const auto firstRecorder = testing::awaitValue(first);
  ASSERT_NE(secondRecorder, nullptr);
  EXPECT_EQ(script::MacroRecorder::current(), secondRecorder);
  EXPECT_NE(script::MacroRecorder::current(), firstRecorder);
  script::MacroRecorder::deliver(script::RecordedEvent{client::InputEventType::keyPress, 4});
  EXPECT_EQ(firstSteps, 0);
  script::stopMacroRecorder(secondRecorder);
  EXPECT_EQ(script::MacroRecorder::current(), nullptr);
}

// Key records of the simulated TKL keyboard whose layers are set as given (key
// mode per layer).
std::vector<std::shared_ptr<client::KeyInfo>> keysWithModes(const std::vector<std::vector<uint8_t>>& modes) {
  std::vector<std::shared_ptr<client::KeyInfo>> keys;
  for (const auto& layers : modes) {
    testing::Bytes bytes(48, 0);
    bytes[0] = 1;
    for (size_t layer = 0; layer < layers.size(); ++layer) {
      bytes[16 + layer * 8] = layers[layer];
      bytes[16 + layer * 8 + 4] = 0x11;
      bytes[16 + layer * 8 + 5] = 0x22;
    }
    auto raw = client::RwBytes::create(bytes);
    keys.push_back(client::KeyInfo::create(*raw));
  }
  return keys;
}

TEST(DeleteSweep, ClearsEveryLayerOfEveryKeyThatPointsToTheSlot) {
  // Slot 2 is key mode 66; 65 (slot 1) and 4 stay.
  auto keys = keysWithModes({{66, 0, 0, 0}, {0, 66, 65, 66}, {65, 4, 0, 0}, {0, 0, 0, 0}, {66, 66, 66, 66}});
  EXPECT_EQ(MacroPageLogic::clearMacroKeys(keys, 2), (std::vector<int64_t>{0, 1, 4}));
  for (size_t k = 0; k < keys.size(); ++k) {
    const auto list = keys[k]->keyFn().value_or(std::vector<std::shared_ptr<client::KeyData>>{});
    ASSERT_EQ(list.size(), 4u);
    for (const auto& d : list) {
      EXPECT_NE(d->keyMode(), 66) << "key " << k;
      if (d->keyMode() == 0 && d->keyVal() == std::vector<uint8_t>{0, 0, 0, 0}) continue;
      EXPECT_EQ(d->keyVal()->at(0),
                0x11);  // untouched assignments keep their value
    }
  }
  EXPECT_EQ(keys[2]->keyData(0)->keyMode(), 65);
  EXPECT_EQ(keys[1]->keyData(2)->keyMode(), 65);
  EXPECT_TRUE(MacroPageLogic::clearMacroKeys(keys, 2).empty());   // nothing left to clear
  EXPECT_TRUE(MacroPageLogic::clearMacroKeys(keys, 64).empty());  // no such macro key
  EXPECT_TRUE(MacroPageLogic::clearMacroKeys(keys, -1).empty());
}

}  // namespace
}  // namespace quillon::macros
