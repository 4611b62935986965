// From listener events to InputEvents: key codes, button codes, times and the fields of
// each kind.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "api/host/x11_record_source.h"
#include "api/input_recorder.h"

namespace quillon {
namespace {

using std::chrono::system_clock;

// X key code = Linux input event code + 8.
constexpr uint32_t x_key(uint32_t input_code) { return input_code + 8; }

// Follows an input event through its conversions. Raw X record bytes are decoded into a
// HostInputEvent, and to_input_event turns that into the InputEvent handed on, using the key,
// button and time converters that are tested on their own first. KeyStates carries the held keys
// from one call to the next, so the order of events decides whether a key press is reported.
// XServerClock is stateful too: it turns the server's 32-bit millisecond times into wall-clock
// times that never go back.
struct KeyCase {
  const char* key;
  uint32_t x_key_code;
  int32_t usage;
};

// Every named key, with the Linux input event codes of <linux/input-event-codes.h>.
const KeyCase kKeyCases[] = {
    {"A", x_key(30), 4},          {"B", x_key(48), 5},         {"C", x_key(46), 6},
    {"D", x_key(32), 7},          {"E", x_key(18), 8},         {"F", x_key(33), 9},
    {"G", x_key(34), 10},         {"H", x_key(35), 11},        {"I", x_key(23), 12},
    {"J", x_key(36), 13},         {"K", x_key(37), 14},        {"L", x_key(38), 15},
    {"M", x_key(50), 16},         {"N", x_key(49), 17},        {"O", x_key(24), 18},
    {"P", x_key(25), 19},         {"Q", x_key(16), 20},        {"R", x_key(19), 21},
    {"S", x_key(31), 22},         {"T", x_key(20), 23},        {"U", x_key(22), 24},
    {"V", x_key(47), 25},         {"W", x_key(17), 26},        {"X", x_key(45), 27},
    {"Y", x_key(21), 28},         {"Z", x_key(44), 29},        {"1", x_key(2), 30},
    {"2", x_key(3), 31},          {"3", x_key(4), 32},         {"4", x_key(5), 33},
    {"5", x_key(6), 34},          {"6", x_key(7), 35},         {"7", x_key(8), 36},
    {"8", x_key(9), 37},          {"9", x_key(10), 38},        {"0", x_key(11), 39},
    {"Return", x_key(28), 40},    {"Escape", x_key(1), 41},    {"Backspace", x_key(14), 42},
    {"Tab", x_key(15), 43},       {"Space", x_key(57), 44},    {"minus", x_key(12), 45},
    {"equal", x_key(13), 46},     {"[", x_key(26), 47},        {"]", x_key(27), 48},
    {"backslash", x_key(43), 49}, {";", x_key(39), 51},        {"'", x_key(40), 52},
    {"`", x_key(41), 53},         {",", x_key(51), 54},        {".", x_key(52), 55},
    {"/", x_key(53), 56},         {"Caps Lock", x_key(58), 57}, {"F1", x_key(59), 58},
    {"F2", x_key(60), 59},        {"F3", x_key(61), 60},       {"F4", x_key(62), 61},
    {"F5", x_key(63), 62},        {"F6", x_key(64), 63},       {"F7", x_key(65), 64},
    {"F8", x_key(66), 65},        {"F9", x_key(67), 66},       {"F10", x_key(68), 67},
    {"F11", x_key(87), 68},       {"F12", x_key(88), 69},      {"Print Screen", x_key(99), 70},
    {"Scroll Lock", x_key(70), 71}, {"Pause", x_key(119), 72}, {"Insert", x_key(110), 73},
    {"Home", x_key(102), 74},     {"Page Up", x_key(104), 75}, {"Delete", x_key(111), 76},
    {"End", x_key(107), 77},      {"Page Down", x_key(109), 78}, {"Right", x_key(106), 79},
    {"Left", x_key(105), 80},     {"Down", x_key(108), 81},    {"Up", x_key(103), 82},
    {"Num Lock", x_key(69), 83},  {"KP /", x_key(98), 84},     {"KP *", x_key(55), 85},
    {"KP -", x_key(74), 86},      {"KP +", x_key(78), 87},     {"KP Enter", x_key(96), 88},
    {"KP 1", x_key(79), 89},      {"KP 2", x_key(80), 90},     {"KP 3", x_key(81), 91},
    {"KP 4", x_key(75), 92},      {"KP 5", x_key(76), 93},     {"KP 6", x_key(77), 94},
    {"KP 7", x_key(71), 95},      {"KP 8", x_key(72), 96},     {"KP 9", x_key(73), 97},
    {"KP 0", x_key(82), 98},      {"KP .", x_key(83), 99},     {"ISO \\|", x_key(86), 100},
    {"Menu", x_key(127), 101},    {"Left Ctrl", x_key(29), 224}, {"Left Shift", x_key(42), 225},
    {"Left Alt", x_key(56), 226}, {"Left Meta", x_key(125), 227}, {"Right Ctrl", x_key(97), 228},
    {"Right Shift", x_key(54), 229}, {"Right Alt", x_key(100), 230},
    {"Right Meta", x_key(126), 231},
};

// Checks the table in both directions: each key gives its usage, and no two keys share one.
TEST(KeyUsageCode, NamedKeysGiveTheirKeyboardPageUsage) {
  std::set<int32_t> usages;
  for (const KeyCase& c : kKeyCases) {
    EXPECT_EQ(key_usage_code(c.x_key_code), c.usage) << c.key;
    // insert() returns false in `second` when the usage is already in the set, so a duplicate is
    // named here and not merely seen as a wrong total below.
    EXPECT_TRUE(usages.insert(c.usage).second) << "usage used twice: " << c.usage;
  }
  // The terms are the groups of the table in order: letters, digits, Return to Space, and so on to
  // the eight modifiers, 105 keys in all. A key added to the table needs its term here.
  EXPECT_EQ(usages.size(), 26u + 10 + 5 + 5 + 6 + 1 + 12 + 3 + 6 + 4 + 1 + 5 + 10 + 1 + 1 + 1 + 8);
}

// A key without a named usage is reported under the X key code it came with, offset included: F13
// is input code 183 and so comes out as 191.
TEST(KeyUsageCode, OtherKeysKeepTheirPlatformCode) {
  const uint32_t others[] = {
      0, 7,                // below the X key code range
      x_key(0),            // reserved
      x_key(85),           // zenkaku/hankaku
      x_key(113),          // mute
      x_key(117),          // keypad equal: not a named key
      x_key(183),          // F13
      255, 256, 100000,    // beyond the table
  };
  for (const uint32_t key : others) {
    EXPECT_EQ(key_usage_code(key), static_cast<int32_t>(key)) << key;
  }
  // The largest unsigned value does not fit the signed result; it is held at the int32 maximum,
  // where a plain cast would give -1.
  EXPECT_EQ(key_usage_code(std::numeric_limits<uint32_t>::max()),
            std::numeric_limits<int32_t>::max());
}

TEST(ButtonCode, MainAndExtraButtons) {
  using MouseKind = MouseButton::Kind;
  // The main buttons take the bits 1, 2 and 4, and extra buttons 1 to 4 carry on at 8, 16, 32 and
  // 64. Any other extra number is passed on as it is, so extra 5 gives 5 and extra 0 gives 0, and
  // a number too large for int32 is held at its maximum.
  const std::pair<MouseButton, int32_t> cases[] = {
      {{MouseKind::left, 0}, 1},    {{MouseKind::right, 0}, 2},    {{MouseKind::middle, 0}, 4},
      {{MouseKind::extra, 1}, 8},   {{MouseKind::extra, 2}, 16},   {{MouseKind::extra, 3}, 32},
      {{MouseKind::extra, 4}, 64},  {{MouseKind::extra, 5}, 5},    {{MouseKind::extra, 0}, 0},
      {{MouseKind::extra, 248}, 248},
      {{MouseKind::extra, 0xFFFFFFFF}, std::numeric_limits<int32_t>::max()},
  };
  for (const auto& [button, code] : cases) {
    // The kind is cast to int because a scoped enum has no stream output of its own.
    EXPECT_EQ(button_code(button), code) << static_cast<int>(button.kind) << " "
                                         << button.extra_number;
  }
}

TEST(TimeNanosec, SinceTheEpoch) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(time_nanosec(system_clock::time_point{}), 0u);
  // The cast to the clock's own duration lets this compile where the clock ticks more coarsely
  // than a nanosecond; the expected 123 at the end needs a clock that keeps nanoseconds.
  EXPECT_EQ(time_nanosec(system_clock::time_point{std::chrono::seconds(1'700'000'000)} +
                         std::chrono::duration_cast<system_clock::duration>(nanoseconds(123))),
            1'700'000'000'000'000'123u);
  // A time before the epoch gives 0; the unsigned result would otherwise wrap round to a huge
  // number.
  EXPECT_EQ(time_nanosec(system_clock::time_point{} - std::chrono::seconds(5)), 0u);
}

// One fixed time for all events below, so that the expected nanoseconds can be written as a
// constant; kAtNs is this same instant and has to change with it.
const system_clock::time_point kAt{std::chrono::seconds(1'700'000'000)};
constexpr uint64_t kAtNs = 1'700'000'000'000'000'000u;

// `to` is compared as a whole, so a field that is filled when it should be empty fails the case as
// well.
struct EventCase {
  const char* what;
  HostInputEvent from;
  InputEvent to;
};

TEST(ToInputEvent, EachKindFillsOnlyItsFields) {
  using MouseKind = MouseButton::Kind;
  const auto none = std::nullopt;
  // After the type come the code, the pointer's x and y, the wheel's horizontal and vertical turn,
  // and the time. A wheel turn fills both of its fields: wheel up gives 0 and 1, with the zero
  // present and not left empty.
  const EventCase cases[] = {
      {"key press A", {HostKeyPress{x_key(30)}, kAt},
       {InputEventType::keyPress, 4, none, none, none, none, kAtNs}},
      {"key release A", {HostKeyRelease{x_key(30)}, kAt},
       {InputEventType::keyRelease, 4, none, none, none, none, kAtNs}},
      {"ISO key", {HostKeyPress{x_key(86)}, kAt},
       {InputEventType::keyPress, 100, none, none, none, none, kAtNs}},
      {"right Alt", {HostKeyPress{x_key(100)}, kAt},
       {InputEventType::keyPress, 230, none, none, none, none, kAtNs}},
      {"unnamed key", {HostKeyPress{x_key(183)}, kAt},
       {InputEventType::keyPress, 191, none, none, none, none, kAtNs}},
      {"left press", {HostButtonPress{{MouseKind::left, 0}}, kAt},
       {InputEventType::buttonPress, 1, none, none, none, none, kAtNs}},
      {"left release", {HostButtonRelease{{MouseKind::left, 0}}, kAt},
       {InputEventType::buttonRelease, 1, none, none, none, none, kAtNs}},
      {"right press", {HostButtonPress{{MouseKind::right, 0}}, kAt},
       {InputEventType::buttonPress, 2, none, none, none, none, kAtNs}},
      {"middle release", {HostButtonRelease{{MouseKind::middle, 0}}, kAt},
       {InputEventType::buttonRelease, 4, none, none, none, none, kAtNs}},
      {"first extra", {HostButtonPress{{MouseKind::extra, 1}}, kAt},
       {InputEventType::buttonPress, 8, none, none, none, none, kAtNs}},
      {"move", {HostPointerMove{1919.0, -20.5}, kAt},
       {InputEventType::mouseMove, none, 1919.0, -20.5, none, none, kAtNs}},
      {"wheel up", {HostWheelTurn{0, 1}, kAt},
       {InputEventType::mouseWheel, none, none, none, int64_t{0}, int64_t{1}, kAtNs}},
      {"wheel left", {HostWheelTurn{-1, 0}, kAt},
       {InputEventType::mouseWheel, none, none, none, int64_t{-1}, int64_t{0}, kAtNs}},
  };
  for (const EventCase& c : cases) {
    // New states for each case, since a key still held from an earlier case would have its press
    // dropped.
    KeyStates states;
    const auto event = to_input_event(c.from, states);
    ASSERT_TRUE(event.has_value()) << c.what;
    EXPECT_EQ(*event, c.to) << c.what;
  }
}

// Feeds the events in order through one KeyStates and collects the types of those that are
// reported; events that give nothing are left out. The states belong to the caller and are changed
// here, so they carry over to a further call.
std::vector<InputEventType> kinds_of(const std::vector<HostInputEvent>& events,
                                     KeyStates& states) {
  std::vector<InputEventType> kinds;
  for (const HostInputEvent& e : events) {
    if (const auto event = to_input_event(e, states)) {
      kinds.push_back(event->auto_accessor_get_event_type());
    }
  }
  return kinds;
}

TEST(ToInputEvent, HeldKeyIsPressedOnceAndReleasedOnce) {
  KeyStates states;
  const uint32_t a = x_key(30);
  const uint32_t b = x_key(48);
  // Key repeat arrives as more presses without a release. The second press of A is dropped, and so
  // is the third, though B went down in between: each key is tracked on its own. B's press after
  // A's release is dropped too, as B is still held. A's last press is reported because its release
  // cleared it, which leaves five events of eight.
  const std::vector<HostInputEvent> events = {
      {HostKeyPress{a}, kAt},   {HostKeyPress{a}, kAt}, {HostKeyPress{b}, kAt},
      {HostKeyPress{a}, kAt},   {HostKeyRelease{a}, kAt}, {HostKeyPress{b}, kAt},
      {HostKeyRelease{b}, kAt}, {HostKeyPress{a}, kAt},
  };
  EXPECT_EQ(kinds_of(events, states),
            (std::vector<InputEventType>{InputEventType::keyPress, InputEventType::keyPress,
                                         InputEventType::keyRelease, InputEventType::keyRelease,
                                         InputEventType::keyPress}));
}

TEST(ToInputEvent, ReleaseOfAKeyNeverSeenDownIsReported) {
  // The key went down before the listener started: its release still arrives, and so does
  // its next press.
  KeyStates states;
  const uint32_t shift = x_key(42);
  // All four events are reported, the second release in a row included: held state filters
  // presses, while releases pass whether or not the key was known to be down.
  EXPECT_EQ(kinds_of({{HostKeyRelease{shift}, kAt}, {HostKeyPress{shift}, kAt},
                      {HostKeyRelease{shift}, kAt}, {HostKeyRelease{shift}, kAt}},
                     states),
            (std::vector<InputEventType>{InputEventType::keyRelease, InputEventType::keyPress,
                                         InputEventType::keyRelease,
                                         InputEventType::keyRelease}));
}

// Only keys are filtered by state. Two equal button presses and two moves to the same point give
// four events, without a release or a change of position between them.
TEST(ToInputEvent, RepeatedButtonsAndMovesAreAllReported) {
  KeyStates states;
  const MouseButton left{MouseButton::Kind::left, 0};
  EXPECT_EQ(kinds_of({{HostButtonPress{left}, kAt}, {HostButtonPress{left}, kAt},
                      {HostPointerMove{1, 1}, kAt}, {HostPointerMove{1, 1}, kAt}},
                     states)
                .size(),
            4u);
}

// The 32 bytes of a recorded X event: type, detail, and the root position at 20 and 22.
std::vector<uint8_t> x_event(uint8_t type, uint8_t detail, int16_t root_x = 0,
                             int16_t root_y = 0, bool swapped = false) {
  // Full length from the start, with the unset bytes zero: the decoder refuses anything shorter.
  std::vector<uint8_t> bytes(32, 0);
  bytes[0] = type;
  bytes[1] = detail;
  auto put = [&](size_t at, int16_t v) {
    // Made unsigned before it is split, so that the bytes of a negative position are plain: -2
    // becomes 0xFFFE, low byte 0xFE and high byte 0xFF.
    const auto u = static_cast<uint16_t>(v);
    const auto lo = static_cast<uint8_t>(u & 0xFF);
    const auto hi = static_cast<uint8_t>(u >> 8);
    // Our own order is little-endian on every machine these tests run on.
    bytes[at] = swapped ? hi : lo;
    // With `swapped` the high byte goes first, as in data from a client of the other byte order.
    bytes[at + 1] = swapped ? lo : hi;
  };
  put(20, root_x);
  put(22, root_y);
  return bytes;
}

// `swapped` is what the decoder is told; it must agree with how `bytes` was built. `expected` has
// the type of the event's own `what` member, and is empty where the decoder must give no event.
struct XCase {
  const char* what;
  std::vector<uint8_t> bytes;
  bool swapped;
  std::optional<decltype(HostInputEvent::what)> expected;
};

TEST(XRecordedEvent, DeviceEventsBecomeListenerEvents) {
  using MouseKind = MouseButton::Kind;
  // Event type numbers of the core X protocol.
  constexpr uint8_t kKeyPress = 2, kKeyRelease = 3, kButtonPress = 4, kButtonRelease = 5,
                    kMotion = 6;
  // Key codes stay X key codes at this stage; their translation comes later, in to_input_event.
  // The top bit of the type marks an event sent by a client and is ignored. X counts middle as
  // button 2 and right as 3, turns the wheel with 4 to 7, and puts the extra buttons after these,
  // so button 12 is extra 12 - 7 = 5. A wheel button's release gives nothing, so that one notch
  // counts once.
  const XCase cases[] = {
      {"key press", x_event(kKeyPress, 38), false, HostKeyPress{38}},
      {"key release", x_event(kKeyRelease, 38), false, HostKeyRelease{38}},
      {"sent key press", x_event(kKeyPress | 0x80, 9), false, HostKeyPress{9}},
      {"left", x_event(kButtonPress, 1), false, HostButtonPress{{MouseKind::left, 0}}},
      {"middle", x_event(kButtonPress, 2), false, HostButtonPress{{MouseKind::middle, 0}}},
      {"right", x_event(kButtonRelease, 3), false, HostButtonRelease{{MouseKind::right, 0}}},
      {"wheel up", x_event(kButtonPress, 4), false, HostWheelTurn{0, 1}},
      {"wheel down", x_event(kButtonPress, 5), false, HostWheelTurn{0, -1}},
      {"wheel left", x_event(kButtonPress, 6), false, HostWheelTurn{-1, 0}},
      {"wheel right", x_event(kButtonPress, 7), false, HostWheelTurn{1, 0}},
      {"wheel up released", x_event(kButtonRelease, 4), false, std::nullopt},
      {"wheel right released", x_event(kButtonRelease, 7), false, std::nullopt},
      {"back", x_event(kButtonPress, 8), false, HostButtonPress{{MouseKind::extra, 1}}},
      {"forward", x_event(kButtonRelease, 9), false, HostButtonRelease{{MouseKind::extra, 2}}},
      {"fifth extra", x_event(kButtonPress, 12), false, HostButtonPress{{MouseKind::extra, 5}}},
      {"button 0", x_event(kButtonPress, 0), false, std::nullopt},
      {"move", x_event(kMotion, 0, 1919, 1079), false, HostPointerMove{1919, 1079}},
      {"move left of the origin", x_event(kMotion, 0, -1280, -200), false,
       HostPointerMove{-1280, -200}},
      {"move, other byte order", x_event(kMotion, 0, 300, -2, true), true,
       HostPointerMove{300, -2}},
      {"enter notify", x_event(7, 0), false, std::nullopt},
      {"error", x_event(0, 0), false, std::nullopt},
  };
  for (const XCase& c : cases) {
    const auto event = host_event_from_x_event(c.bytes, c.swapped, kAt);
    // Ends the whole test on a mismatch, so that c.expected is known to hold a value when it is
    // dereferenced below.
    ASSERT_EQ(event.has_value(), c.expected.has_value()) << c.what;
    if (event) {
      EXPECT_EQ(event->what, *c.expected) << c.what;
      // The time handed in is passed on untouched; the decoder does not take one from the bytes.
      EXPECT_EQ(event->time, kAt) << c.what;
    }
  }
}

// Goes through every length from 0 to 31. The bytes are the start of a valid key press, so the
// length alone must be the reason for refusing them.
TEST(XRecordedEvent, ShortDataIsNotRead) {
  const auto full = x_event(2, 38);
  for (size_t size = 0; size < full.size(); ++size) {
    EXPECT_FALSE(host_event_from_x_event(std::span(full.data(), size), false, kAt).has_value())
        << size;
  }
}

TEST(XRecordedEvent, ServerTimeIsReadInTheClientsByteOrder) {
  std::vector<uint8_t> ours = x_event(6, 0);
  std::vector<uint8_t> swapped = x_event(6, 0, 0, 0, true);
  // 0x01020304 ms at offset 4: little-endian ours, big-endian swapped.
  const uint8_t le[4] = {0x04, 0x03, 0x02, 0x01};
  // The same four bytes, forwards in one buffer and backwards in the other, so both must read as
  // the same number once the byte order is taken into account. Four different bytes make any
  // mix-up visible.
  for (size_t i = 0; i < 4; ++i) {
    ours[4 + i] = le[i];
    swapped[4 + i] = le[3 - i];
  }
  EXPECT_EQ(x_event_server_time(ours, false), 0x01020304u);
  EXPECT_EQ(x_event_server_time(swapped, true), 0x01020304u);
  // The time sits in bytes 4 to 7 and is all there, but an event one byte short is refused as a
  // whole.
  EXPECT_FALSE(x_event_server_time(std::span(ours.data(), 31), false).has_value());
}

// Here the clock is given no monotonic reading, so the first server time is tied to the moment it
// was read and later ones are counted from it by the server's own milliseconds.
TEST(XServerClock, TimesBetweenEventsAreTheServersHoweverLateTheyAreRead) {
  using std::chrono::milliseconds;
  const std::chrono::system_clock::time_point t0{std::chrono::seconds(1'700'000'000)};
  // `expected` depends on the steps before it, so the table only holds in this order.
  struct Step {
    const char* what;
    uint32_t server_ms;
    milliseconds read_at;  // since t0
    milliseconds expected;  // since t0
  };
  // The second step is 5 ms after the first on the server and gives 3 + 5 = 8, though it was read
  // at 900. Across the wrap, 0x00000004 - 0xFFFFFF0A is 250 in 32-bit unsigned arithmetic, so 13 +
  // 250 = 263. The earlier time 0x00000002 adds nothing and does not move the reference: the last
  // step counts 5 from 0x00000004 and gives 268, where counting from 0x00000002 would give 270.
  const Step steps[] = {
      {"the first stands for the time it is read", 0xFFFFFF00u, milliseconds(3),
       milliseconds(3)},
      {"read late: the server's 5 ms count", 0xFFFFFF05u, milliseconds(900), milliseconds(8)},
      {"read early and late alike", 0xFFFFFF0Au, milliseconds(901), milliseconds(13)},
      {"the server's clock wraps", 0x00000004u, milliseconds(902), milliseconds(263)},
      {"a time a little before the last one counts as none", 0x00000002u, milliseconds(903),
       milliseconds(263)},
      {"and the count goes on from the latest", 0x00000009u, milliseconds(904),
       milliseconds(268)},
  };
  // One clock for all steps, since the anchor and the latest time are what is being tested.
  XServerClock clock;
  for (const Step& s : steps) {
    EXPECT_EQ(clock.at(s.server_ms, t0 + s.read_at), t0 + s.expected) << s.what;
  }
}

// A server on this machine counts the monotonic clock: its time stands for the wall-clock time
// at which that clock read it, however late it is read, so that the application's time of the
// same event is the capture's. A time that is not of that clock falls back on the first-seen
// anchor; no time goes back.
TEST(XServerClock, ALocalServersTimeIsTheWallClockTimeOfItsMillisecond) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  const std::chrono::system_clock::time_point t0{std::chrono::seconds(1'700'000'000)};
  // The monotonic clock reads 0x1'0000'1000 ms (more than 2^32 ms of uptime) plus 300 us at t0.
  const nanoseconds local0 = milliseconds(0x1'0000'1000LL) + nanoseconds(300'000);
  struct Step {
    const char* what;
    uint32_t server_ms;
    milliseconds read_after;  // t0 and the monotonic clock both moved on by this
    nanoseconds expected;     // since t0
  };
  // 0x1005 is 5 ms after 0x1000, so it gives 5 ms less the 300 us, although it is read at 45 ms.
  // 0x1031 is 49 ms on and gives 48.7 ms; 0x1030 would be earlier and is held at that. 0x5000 lies
  // 16384 ms past 0x1000 while only 60 ms have gone by, so it can't be this clock's time and is
  // tied to its reading at 60 ms. From there 0x5010 is 16 ms on: 76, though read at 70.
  const Step steps[] = {
      {"read at once: the start of its millisecond", 0x1000u, milliseconds(0), -nanoseconds(300'000)},
      {"read 40 ms late: still its own time", 0x1005u, milliseconds(45), milliseconds(5) - nanoseconds(300'000)},
      {"its millisecond before the clock's", 0x1031u, milliseconds(50), milliseconds(49) - nanoseconds(300'000)},
      {"an earlier time than the last counts as none", 0x1030u, milliseconds(51), milliseconds(49) - nanoseconds(300'000)},
      {"a server 16 s ahead is another clock: the first seen is when it was read", 0x00005000u,
       milliseconds(60), milliseconds(60)},
      {"and counts on from there", 0x00005010u, milliseconds(70), milliseconds(76)},
  };
  XServerClock clock;
  for (const Step& s : steps) {
    // Both clocks are moved on by the same amount, so the distance between wall clock and
    // monotonic clock stays fixed through the test, as it does when nobody sets the wall clock.
    EXPECT_EQ(clock.at(s.server_ms, t0 + s.read_after, local0 + s.read_after),
              t0 + std::chrono::duration_cast<std::chrono::system_clock::duration>(s.expected))
        << s.what;
  }
}

}  // namespace
}  // namespace quillon
