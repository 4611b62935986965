// The two gamepad polls over a scripted gamepad library: event mapping and the context.
#include <gtest/gtest.h>

#include "api/gamepad.h"
#include "testing/host_input/fake_gamepad_source.h"

namespace quillon {
namespace {

using testing::FakeGamepadBus;
using Kind = GamepadEventKind;
using Button = GamepadButton;
using Axis = GamepadAxis;

// Checks the two gamepad polls in two layers. The mapping functions are fed single source events
// through tables of cases, where an empty result means that the poll leaves the event out.
// GamepadContext is then driven over a fake bus that counts openings and queues events. Both polls
// of a context drain that one queue, so an event taken by either poll is gone for the other, even
// if the poll that took it did not report it.
GamepadSourceEvent button(Kind kind, Button b, float value = 0.0F, uint32_t native = 0) {
  return {kind, b, Axis::unknown, value, native};
}
// The default native code 0x10000 is one the classic poll passes on without changing code or
// value, so cases that don't care about it can omit it.
GamepadSourceEvent axis(Axis a, float value, uint32_t native = 0x10000) {
  return {Kind::axis_changed, Button::unknown, a, value, native};
}
// For kinds that concern neither a button nor an axis; both stay unknown and the value is zero.
GamepadSourceEvent other(Kind kind) { return {kind, Button::unknown, Axis::unknown, 0.0F, 0}; }

// An empty `to` is an expectation in itself: the poll must return nothing for `from`.
struct Case {
  const char* what;
  GamepadSourceEvent from;
  std::optional<GamepadEvent> to;
};

// Takes the mapping as a function pointer so that both polls share the same comparison. Presence
// is asserted first, because the value checks dereference c.to. A failed ASSERT leaves only this
// function, so the caller's loop still goes on to its next case.
void check(const Case& c, std::optional<GamepadEvent> (*poll)(const GamepadSourceEvent&)) {
  const auto got = poll(c.from);
  ASSERT_EQ(got.has_value(), c.to.has_value()) << c.what;
  if (got) {
    EXPECT_EQ(got->auto_accessor_get_id(), c.to->auto_accessor_get_id()) << c.what;
    // Exact comparison of floats: the expected values in the tables must be what single-precision
    // arithmetic gives, not an approximation.
    EXPECT_EQ(got->auto_accessor_get_value(), c.to->auto_accessor_get_value()) << c.what;
  }
}

TEST(StandardGamepadEvent, ButtonsOfTheLayout) {
  const std::pair<Button, uint32_t> layout[] = {
      {Button::left_stick, 6},     {Button::right_stick, 7},  {Button::left_shoulder, 8},
      {Button::right_shoulder, 9}, {Button::dpad_up, 10},     {Button::dpad_down, 11},
      {Button::dpad_left, 12},     {Button::dpad_right, 13},  {Button::face_bottom, 14},
      {Button::face_right, 15},    {Button::face_left, 16},   {Button::face_top, 17},
      {Button::start, 18},         {Button::select, 19},
  };
  for (const auto& [b, code] : layout) {
    // The native code 99 must not show up in the result, since the standard poll goes by the
    // button's name. The source value is 0.0 here and the result 1.0, so the reported value comes
    // from the kind of event.
    check({"pressed", button(Kind::button_pressed, b, 0.0F, 99), GamepadEvent(code, 1.0F)},
          standard_gamepad_event);
    // The same the other way round: a release that carries 0.7 is still reported as 0.0.
    check({"released", button(Kind::button_released, b, 0.7F, 99), GamepadEvent(code, 0.0F)},
          standard_gamepad_event);
    // Repeats and value changes of these buttons are dropped; otherwise one press, which the
    // source announces as both pressed and changed, would be reported twice.
    check({"repeated", button(Kind::button_repeated, b), std::nullopt}, standard_gamepad_event);
    check({"changed", button(Kind::button_changed, b, 1.0F), std::nullopt},
          standard_gamepad_event);
  }
}

// Stick values pass through with their sign. Triggers are reported only from button_changed, which
// carries the analog value: 0.4 on the left trigger becomes code 4 with 0.4. Their presses,
// releases and axis events are left out, so that one pull does not yield several reports.
TEST(StandardGamepadEvent, SticksTriggersAndWhatIsLeftOut) {
  const Case cases[] = {
      {"left stick x", axis(Axis::left_stick_x, 0.75F), GamepadEvent(0, 0.75F)},
      {"left stick y", axis(Axis::left_stick_y, -1.0F), GamepadEvent(1, -1.0F)},
      {"right stick x", axis(Axis::right_stick_x, 0.001F), GamepadEvent(2, 0.001F)},
      {"right stick y", axis(Axis::right_stick_y, 1.0F), GamepadEvent(3, 1.0F)},
      {"left trigger", button(Kind::button_changed, Button::left_trigger, 0.4F),
       GamepadEvent(4, 0.4F)},
      {"right trigger", button(Kind::button_changed, Button::right_trigger, 1.0F),
       GamepadEvent(5, 1.0F)},
      {"left trigger pressed", button(Kind::button_pressed, Button::left_trigger), std::nullopt},
      {"right trigger released", button(Kind::button_released, Button::right_trigger),
       std::nullopt},
      {"left trigger axis", axis(Axis::left_trigger, 0.5F), std::nullopt},
      {"right trigger axis", axis(Axis::right_trigger, 0.5F), std::nullopt},
      {"dpad x", axis(Axis::dpad_x, 1.0F), std::nullopt},
      {"dpad y", axis(Axis::dpad_y, 1.0F), std::nullopt},
      {"unknown axis", axis(Axis::unknown, 1.0F), std::nullopt},
      {"mode", button(Kind::button_pressed, Button::mode), std::nullopt},
      {"extra face 1", button(Kind::button_pressed, Button::face_extra_1), std::nullopt},
      {"extra face 2", button(Kind::button_released, Button::face_extra_2), std::nullopt},
      {"unknown button", button(Kind::button_pressed, Button::unknown), std::nullopt},
      {"connected", other(Kind::connected), std::nullopt},
      {"disconnected", other(Kind::disconnected), std::nullopt},
      {"dropped", other(Kind::dropped), std::nullopt},
      {"force feedback", other(Kind::force_feedback_completed), std::nullopt},
  };
  for (const Case& c : cases) check(c, standard_gamepad_event);
}

// The classic poll works from native codes and listens to button_changed and axis_changed, leaving
// presses and releases out. The same native code can be treated differently by kind: 0x10006
// becomes 0x10007 as a button but stays 0x10006 as an axis.
TEST(ClassicGamepadEvent, NativeCodesRearranged) {
  // Some values are rescaled as well. Button 0x10003 gives 2v - 1, so 0.25 becomes -0.5; axis
  // 0x10005 gives 0.5 - 0.5v, so 1 becomes 0 and -1 becomes 1; axes 0x10008 and 0x10009 give 0.5v
  // + 0.5, so 0 becomes 0.5. The hat codes are permuted among themselves: 0xFFFFFFFF, 0xFFFFFFFE
  // and 0xFFFFFFFD become 0xFFFFFFFE, 0xFFFFFFFD and 0xFFFFFFFF.
  const Case cases[] = {
      {"button 0", button(Kind::button_changed, Button::face_bottom, 1.0F, 0),
       GamepadEvent(0, 1.0F)},
      {"button 11 released", button(Kind::button_changed, Button::unknown, 0.0F, 11),
       GamepadEvent(11, 0.0F)},
      {"trigger as button 0x10003", button(Kind::button_changed, Button::left_trigger, 0.25F,
                                           0x10003),
       GamepadEvent(0x10003, -0.5F)},
      {"0x10003 full", button(Kind::button_changed, Button::left_trigger, 1.0F, 0x10003),
       GamepadEvent(0x10003, 1.0F)},
      {"0x10006", button(Kind::button_changed, Button::unknown, 0.3F, 0x10006),
       GamepadEvent(0x10007, 0.3F)},
      {"0x10007", button(Kind::button_changed, Button::unknown, 0.6F, 0x10007),
       GamepadEvent(0x10009, 0.6F)},
      {"hat left", button(Kind::button_changed, Button::unknown, 1.0F, 0xFFFFFFFF),
       GamepadEvent(0xFFFFFFFE, 1.0F)},
      {"hat down", button(Kind::button_changed, Button::unknown, 1.0F, 0xFFFFFFFE),
       GamepadEvent(0xFFFFFFFD, 1.0F)},
      {"hat right", button(Kind::button_changed, Button::unknown, 0.0F, 0xFFFFFFFD),
       GamepadEvent(0xFFFFFFFF, 0.0F)},
      {"hat up", button(Kind::button_changed, Button::unknown, 1.0F, 0xFFFFFFFC),
       GamepadEvent(0xFFFFFFFC, 1.0F)},
      {"axis 0", axis(Axis::left_stick_x, 0.5F, 0x10000), GamepadEvent(0x10000, 0.5F)},
      {"axis 1 negated", axis(Axis::left_stick_y, 0.25F, 0x10001), GamepadEvent(0x10001, -0.25F)},
      {"axis 5", axis(Axis::unknown, 1.0F, 0x10005), GamepadEvent(0x10005, 0.0F)},
      {"axis 5 low", axis(Axis::unknown, -1.0F, 0x10005), GamepadEvent(0x10005, 1.0F)},
      {"axis 8", axis(Axis::unknown, 0.0F, 0x10008), GamepadEvent(0x10006, 0.5F)},
      {"axis 9", axis(Axis::unknown, 0.0F, 0x10009), GamepadEvent(0x1000A, 0.5F)},
      {"axis 10", axis(Axis::unknown, 1.0F, 0x1000A), GamepadEvent(0x10008, 1.0F)},
      {"axis 6 unchanged", axis(Axis::unknown, -0.75F, 0x10006), GamepadEvent(0x10006, -0.75F)},
      {"axis 0x10003 unchanged", axis(Axis::unknown, 0.25F, 0x10003),
       GamepadEvent(0x10003, 0.25F)},
      {"press", button(Kind::button_pressed, Button::face_bottom, 0.0F, 0), std::nullopt},
      {"release", button(Kind::button_released, Button::face_bottom, 0.0F, 0), std::nullopt},
      {"repeat", button(Kind::button_repeated, Button::face_bottom, 0.0F, 0), std::nullopt},
      {"connected", other(Kind::connected), std::nullopt},
      {"disconnected", other(Kind::disconnected), std::nullopt},
  };
  for (const Case& c : cases) check(c, classic_gamepad_event);
}

TEST(ClassicGamepadEvent, ArithmeticIsSinglePrecision) {
  // 0.1 has no exact binary form, so working in double and rounding at the end could differ in the
  // last bit from these float expressions.
  const float v = 0.1F;
  EXPECT_EQ(classic_gamepad_event(axis(Axis::unknown, v, 0x10005))->auto_accessor_get_value(),
            0.5F - 0.5F * v);
  EXPECT_EQ(classic_gamepad_event(axis(Axis::unknown, v, 0x10009))->auto_accessor_get_value(),
            0.5F * v + 0.5F);
  EXPECT_EQ(classic_gamepad_event(button(Kind::button_changed, Button::unknown, v, 0x10003))
                ->auto_accessor_get_value(),
            2.0F * v - 1.0F);
}

// Flattens events to plain pairs so that a whole poll, order included, can be compared in one
// EXPECT_EQ.
std::vector<std::pair<uint32_t, float>> pairs(const std::vector<GamepadEvent>& events) {
  std::vector<std::pair<uint32_t, float>> out;
  for (const auto& e : events) out.emplace_back(e.auto_accessor_get_id(), e.auto_accessor_get_value());
  return out;
}

TEST(GamepadContext, OpenedAtTheFirstPollAndKept) {
  FakeGamepadBus bus;
  GamepadContext context(bus.factory());
  // Constructing the context must not touch the library; the first poll of either kind opens it,
  // and later polls of both kinds share that source.
  EXPECT_EQ(bus.open_count(), 0);
  ASSERT_TRUE(context.get_gamepad_events().ok());
  ASSERT_TRUE(context.get_gamepad_events_classic().ok());
  ASSERT_TRUE(context.get_gamepad_events().ok());
  EXPECT_EQ(bus.open_count(), 1);
}

// The failure is remembered: six polls, three of each kind, return the same text after a single
// attempt to open.
TEST(GamepadContext, FailedOpeningFailsEveryPoll) {
  FakeGamepadBus bus;
  bus.fail_open("the gamepad library could not be started: no joystick support");
  GamepadContext context(bus.factory());
  for (int i = 0; i < 3; ++i) {
    const auto standard = get_gamepad_events(context);
    ASSERT_FALSE(standard.ok());
    EXPECT_EQ(standard.error(), "the gamepad library could not be started: no joystick support");
    const auto classic = get_gamepad_events_classic(context);
    ASSERT_FALSE(classic.ok());
    EXPECT_EQ(classic.error(), standard.error());
  }
  EXPECT_EQ(bus.open_count(), 1);
}

// Two factories that give no source: one reports success but hands over a null pointer, the other
// is default-constructed. Both must end in an error result from the poll, not in a call through
// nothing.
TEST(GamepadContext, FactoryWithoutSourceFails) {
  GamepadContext context([]() -> Result<std::unique_ptr<GamepadSource>> {
    return std::unique_ptr<GamepadSource>();
  });
  EXPECT_FALSE(context.get_gamepad_events().ok());
  EXPECT_FALSE(GamepadContext(GamepadSourceFactory{}).get_gamepad_events_classic().ok());
}

TEST(GamepadContext, PollDrainsInOrderAndSkipsWhatItDoesNotReport) {
  FakeGamepadBus bus;
  GamepadContext context(bus.factory());
  bus.push(other(Kind::connected));
  bus.push(button(Kind::button_pressed, Button::face_bottom, 0.0F, 0));
  bus.push(button(Kind::button_changed, Button::face_bottom, 1.0F, 0));
  bus.push(button(Kind::button_repeated, Button::face_bottom, 0.0F, 0));
  bus.push(axis(Axis::left_stick_x, 0.5F, 0x10000));
  bus.push(button(Kind::button_released, Button::face_bottom, 0.0F, 0));
  bus.push(button(Kind::button_changed, Button::face_bottom, 0.0F, 0));
  const auto standard = context.get_gamepad_events();
  ASSERT_TRUE(standard.ok());
  // Of the seven events only the press, the axis move and the release remain, in the order they
  // were pushed.
  EXPECT_EQ(pairs(standard.value()),
            (std::vector<std::pair<uint32_t, float>>{{14, 1.0F}, {0, 0.5F}, {14, 0.0F}}));
  // The skipped events have left the queue too; they are not kept back for the classic poll.
  EXPECT_EQ(bus.pending(), 0u);
  const auto nothing = context.get_gamepad_events();
  ASSERT_TRUE(nothing.ok());
  EXPECT_TRUE(nothing.value().empty());
}

TEST(GamepadContext, AnEventIsReturnedByOnePollOnly) {
  FakeGamepadBus bus;
  GamepadContext context(bus.factory());
  bus.push(axis(Axis::left_stick_y, 0.25F, 0x10001));
  // The classic poll has no report for a press, yet it removes it from the queue, so the standard
  // poll below finds nothing although it would have mapped this button to 17.
  bus.push(button(Kind::button_pressed, Button::face_top, 0.0F, 3));
  const auto classic = context.get_gamepad_events_classic();
  ASSERT_TRUE(classic.ok());
  EXPECT_EQ(pairs(classic.value()),
            (std::vector<std::pair<uint32_t, float>>{{0x10001, -0.25F}}));
  const auto standard = context.get_gamepad_events();
  ASSERT_TRUE(standard.ok());
  EXPECT_TRUE(standard.value().empty());
}

// One poll returns at most kMaxEventsPerPoll events and leaves the rest queued, so a poll always
// comes to an end and the next one continues where it stopped.
TEST(GamepadContext, FloodIsSplitOverPollsWithoutLoss) {
  FakeGamepadBus bus;
  GamepadContext context(bus.factory());
  const size_t total = GamepadContext::kMaxEventsPerPoll + 100;
  for (size_t i = 0; i < total; ++i) {
    // The value serves as a sequence number; the classic poll passes code 0x10002 on unchanged.
    bus.push(axis(Axis::unknown, static_cast<float>(i), 0x10002));
  }
  const auto first = context.get_gamepad_events_classic();
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value().size(), GamepadContext::kMaxEventsPerPoll);
  const auto second = context.get_gamepad_events_classic();
  ASSERT_TRUE(second.ok());
  ASSERT_EQ(second.value().size(), 100u);
  // The last event pushed is the last one returned, which together with the two sizes accounts for
  // the whole flood.
  EXPECT_EQ(second.value().back().auto_accessor_get_value(), static_cast<float>(total - 1));
}

}  // namespace
}  // namespace quillon
