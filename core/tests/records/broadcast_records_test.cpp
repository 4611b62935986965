/*
 * Checks how a BroadCast cuts its bytes into entries and how a BroadCastData works out its length,
 * payload and name from its type byte. The cases from split_cases drive one parameterized test,
 * which walks a buffer with stdout captured and compares entry bytes, offsets and printed lines.
 * The remaining tests look at single entries: payload sizes by type range, names for all 256
 * codes, absent bytes and payload writes. Entries share the buffer of their broadcast, so a write
 * through an entry changes what the next walk finds.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "api/veyra_device/structures/broadcast_records.h"

namespace quillon {
namespace {

using Bytes = std::vector<uint8_t>;

// Ends each message with a newline so that the result can be compared with captured stdout as a
// whole; an empty list gives an empty string.
std::string lines(std::initializer_list<std::string> list) {
  std::string out;
  for (const auto& l : list) out += l + "\n";
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Parentheses select the count-and-value constructor; braces would be read as a list of elements.
Bytes filler(size_t n) { return Bytes(n, 0x5A); }

// A variable entry of `total` bytes (2 to 256): type, length byte total - 1, payload.
Bytes variable_entry(uint8_t type, size_t total) {
  // The length byte counts itself but not the type byte. A total of 256 therefore stores 255 and
  // adds 254 filler bytes. A total of 257 would store 0, and one below 2 would make total - 2 wrap
  // to a huge size.
  return concat({{type, static_cast<uint8_t>(total - 1)}, filler(total - 2)});
}

// Position and length of the view inside the buffer. Nothing checks them here, so a case can
// describe a view that reaches past the end.
struct Window {
  uint64_t offset;
  uint64_t len;
};

struct SplitCase {
  std::string name;
  Bytes buffer;
  std::optional<Window> window;  // default: the whole buffer
  std::vector<Bytes> entries;    // each entry's own bytes, in order
  // The exact stdout of the walk, newlines included; an empty string demands a silent walk.
  std::string printed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SplitCase. Failures then show the case name instead of a dump of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// The payload is the low byte of the index, so it repeats after 256 entries: entry 256 stores 0x00
// again. The type byte is not zero, so none of these entries can be taken for a stop.
std::vector<Bytes> many_entries(size_t n) {
  std::vector<Bytes> out;
  for (size_t i = 0; i < n; ++i) out.push_back({0x04, static_cast<uint8_t>(i)});
  return out;
}

Bytes joined(const std::vector<Bytes>& entries) {
  Bytes out;
  for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

// Follows the bounds message when the bytes of an entry, or of the view itself, do not lie in the
// buffer.
const std::string kRefNone = "BroadCast::data: ref bytes is None";
// Printed for a stop entry only when both of its bytes are present; a lone 0x00 at the end fails
// the bounds test first.
const std::string kEnd = "BroadCast::data: end";
// Printed when the length byte of a variable entry is missing, so that no size can be worked out.
const std::string kLenNone = "BroadCast::data: len is None";

// Entry sizes follow from the type byte: 2 bytes below 0x80, 3 below 0xC0, 5 below 0xE0, and from
// there on 1 plus the length byte. Bounds messages read position + size > buffer size, so 0xC1 at
// position 0 of a 4-byte buffer gives 0 + 5 > 4.
std::vector<SplitCase> split_cases() {
  // Sizes 255 and 256 sit on both sides of what one byte can hold. With length byte 255 the entry
  // takes 1 + 255 = 256 bytes, which an 8-bit sum would turn into 0.
  const Bytes e255 = variable_entry(0xE0, 255);
  const Bytes e256 = variable_entry(0xE0, 256);
  // A walk goes on while its position lies inside the view, but an entry's size is tested against
  // the buffer. With a 3-byte view of 5 bytes, the entry at 2 is taken whole, up to 5. An entry of
  // type 0xE1 is taken and then ends the walk silently. For the view at 1 with length UINT64_MAX,
  // a 64-bit sum would wrap to 0 and seem to fit.
  return {
      {"TwoOneByteEntries", {0x04, 0x37, 0x05, 0x02}, {}, {{0x04, 0x37}, {0x05, 0x02}}, ""},
      {"StopEntryIsNotTaken", {0x10, 0x21, 0x00, 0x99}, {}, {{0x10, 0x21}}, lines({kEnd})},
      {"TruncatedStopEntry",
       {0x10, 0x21, 0x00},
       {},
       {{0x10, 0x21}},
       lines({"Index out of bounds for bytes: 2 + 2 > 3", kRefNone})},
      {"StopEntryBetweenOthers",
       {0x03, 0x01, 0x05, 0x02, 0x00, 0x07},
       {},
       {{0x03, 0x01}, {0x05, 0x02}},
       lines({kEnd})},
      {"LevelsEntryEndsTheWalk",
       {0xE1, 0x03, 0xAA, 0xBB, 0x11, 0x05},
       {},
       {{0xE1, 0x03, 0xAA, 0xBB}},
       ""},
      {"VariableEntryWithoutPayloadThenTruncated",
       {0xFF, 0x01, 0x02},
       {},
       {{0xFF, 0x01}},
       lines({"Index out of bounds for bytes: 2 + 2 > 3", kRefNone})},
      {"TwoByteKindMissingItsSecondByte",
       {0x04, 0x01, 0x80, 0x01},
       {},
       {{0x04, 0x01}},
       lines({"Index out of bounds for bytes: 2 + 3 > 4", kRefNone})},
      {"FourByteKindTruncated",
       {0xC1, 0x01, 0x02, 0x03},
       {},
       {},
       lines({"Index out of bounds for bytes: 0 + 5 > 4", kRefNone})},
      {"LengthByteMissing", {0x04, 0x37, 0xE0}, {}, {{0x04, 0x37}}, lines({kLenNone})},
      // The entry covers only its type byte; the zero length byte is then read as a stop.
      {"ZeroLengthByte", {0xE0, 0x00, 0x05, 0x02}, {}, {{0xE0}}, lines({kEnd})},
      {"EmptyPayload", {}, {}, {}, ""},
      {"EndsExactlyAfterAnEntry", {0x04, 0x37}, {}, {{0x04, 0x37}}, ""},
      {"ViewAtBaseOffset",
       {0x99, 0x99, 0x04, 0x37, 0x05, 0x02},
       Window{2, 4},
       {{0x04, 0x37}, {0x05, 0x02}},
       ""},
      {"EntryRunningPastTheViewIsTakenWhole",
       {0x04, 0x37, 0x80, 0x01, 0x02},
       Window{0, 3},
       {{0x04, 0x37}, {0x80, 0x01, 0x02}},
       ""},
      {"ViewReachingPastItsBuffer",
       {0x04, 0x37},
       Window{0, 5},
       {},
       lines({"Index out of bounds for bytes: 0 + 5 > 2", kRefNone})},
      {"ViewStartingPastItsBuffer",
       {0x04, 0x37},
       Window{3, 2},
       {},
       lines({"Index out of bounds for bytes: 3 + 2 > 2", kRefNone})},
      {"HugeViewLength",
       {0x04, 0x37},
       Window{1, UINT64_MAX},
       {},
       lines({"Index out of bounds for bytes: 1 + 18446744073709551615 > 2", kRefNone})},
      {"Entry255BytesThenMore", concat({e255, {0x04, 0x37}}), {}, {e255, {0x04, 0x37}}, ""},
      {"Entry256BytesThenMore", concat({e256, {0x05, 0x02}}), {}, {e256, {0x05, 0x02}}, ""},
      {"Entry256BytesTruncated",
       Bytes(e256.begin(), e256.end() - 1),
       {},
       {},
       lines({"Index out of bounds for bytes: 0 + 256 > 255", kRefNone})},
      {"ThousandEntries", joined(many_entries(1000)), {}, many_entries(1000), ""},
  };
}

// Holds no state; it only ties the suite to its SplitCase parameter.
class BroadCastSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(BroadCastSplit, GathersEntriesUntilItStops) {
  const auto& c = GetParam();
  // Kept beside the broadcast so that the loop below can ask whether each entry still refers to
  // this same buffer.
  const auto whole = RwBytes::new_(c.buffer);
  const auto window = c.window.value_or(Window{0, c.buffer.size()});
  const auto broadcast = BroadCast::new_(RwBytes(whole.buffer(), window.offset, window.len));

  // Only the walk runs under capture. GoogleTest reports failures on stdout too, so an assertion
  // in between would have its message swallowed or mixed into the compared text.
  testing::internal::CaptureStdout();
  const auto entries = broadcast.data();
  const std::string printed = testing::internal::GetCapturedStdout();

  // A walk that stops early still answers a list, holding the entries found so far. These two
  // checks are fatal because the loop indexes the list.
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), c.entries.size());
  // Offsets count from the start of the buffer, not of the view, and entries lie back to back. For
  // the window at 2 the two entries must sit at 2 and 4.
  uint64_t expected_offset = window.offset;
  for (size_t i = 0; i < c.entries.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& entry = (*entries)[i];
    EXPECT_TRUE(entry.bytes().shares_buffer_with(whole));
    EXPECT_EQ(entry.bytes().offset(), expected_offset);
    EXPECT_EQ(entry.into_vec().value(), c.entries[i]);
    expected_offset += c.entries[i].size();
  }
  EXPECT_EQ(printed, c.printed);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Payloads, BroadCastSplit, testing::ValuesIn(split_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(BroadCastRecord, EmptyRecordGivesAnEmptyListSilently) {
  testing::internal::CaptureStdout();
  const auto entries = BroadCast::empty().data();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(entries.has_value());
  EXPECT_TRUE(entries->empty());
}

// The first entry's payload turns from 0x37 to 0x50 and the second entry's type turns into a stop.
// The second walk therefore takes the entry at 0, stops at 2 and leaves the untouched entry at 4
// out.
TEST(BroadCastRecord, EntriesWriteIntoTheBroadcastAndAWalkReadsTheCurrentBytes) {
  auto broadcast = BroadCast::new_(RwBytes::new_({0x04, 0x37, 0x05, 0x02, 0x03, 0x01}));
  auto entries = broadcast.data().value();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].data(Bytes{0x50}), Bytes{0x50});
  EXPECT_EQ(entries[1].type_(uint8_t{0x00}), 0x00);
  EXPECT_EQ(broadcast.into_vec().value(), (Bytes{0x04, 0x50, 0x00, 0x02, 0x03, 0x01}));

  testing::internal::CaptureStdout();
  const auto again = broadcast.data().value();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), lines({kEnd}));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].into_vec().value(), (Bytes{0x04, 0x50}));
}

struct EntryCase {
  Bytes bytes;
  // For types from 0xE0 on this is the length byte as stored, itself included: 0xE0 0x05 answers 5
  // but has four payload bytes.
  std::optional<uint8_t> len;
  // True when a length byte stands between the type and the payload.
  std::optional<bool> skip;
  // Empty optional when the payload cannot be read, as opposed to an empty list for a variable
  // entry whose length byte is 1.
  std::optional<Bytes> data;
  std::string type_str;
};

TEST(BroadCastDataRecord, LengthSkipPayloadAndNameByType) {
  // The rows around 0x7F/0x80, 0xBF/0xC0 and 0xDF/0xE0 pin the borders where the payload size
  // changes. The length comes from the type or length byte alone, so it is answered even when the
  // payload does not lie in the buffer.
  const EntryCase cases[] = {
      {{0x00, 0x00}, 1, false, Bytes{0x00}, "BRD_STOP"},
      {{0x7F, 0x01}, 1, false, Bytes{0x01}, "Unknown"},
      {{0x80, 0x01, 0x02}, 2, false, Bytes{0x01, 0x02}, "BRD_TYPE_SYS_TIME_MS"},
      {{0xBF, 0x01, 0x02}, 2, false, Bytes{0x01, 0x02}, "Unknown"},
      {{0xC0, 1, 2, 3, 4}, 4, false, Bytes{1, 2, 3, 4}, "BRD_TYPE_SYS_TIME"},
      {{0xDF, 1, 2, 3, 4}, 4, false, Bytes{1, 2, 3, 4}, "Unknown"},
      {{0xE0, 0x05, 1, 2, 3, 4}, 5, true, Bytes{1, 2, 3, 4}, "BRD_TYPE_EX"},
      {{0xE1, 0x03, 0xAA, 0xBB}, 3, true, Bytes{0xAA, 0xBB}, "BRD_TYPE_KEY_PRESS_LEN_UM"},
      {{0xFF, 0x01}, 1, true, Bytes{}, "Unknown"},
      // No payload at all: the length byte does not count itself.
      {{0xE0, 0x00}, 0, true, std::nullopt, "BRD_TYPE_EX"},
      // The payload does not lie in the buffer.
      {{0xC0, 0x01}, 4, false, std::nullopt, "BRD_TYPE_SYS_TIME"},
      {{0xE2, 0x04, 0x01}, 4, true, std::nullopt, "Unknown"},
      {{0xE0, 0xFF}, 255, true, std::nullopt, "BRD_TYPE_EX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto entry = BroadCastData(RwBytes::new_(c.bytes));
    EXPECT_EQ(entry.len(), c.len);
    EXPECT_EQ(entry.should_skip_first_byte(), c.skip);
    EXPECT_EQ(BroadCastData(entry).data(), c.data);
    EXPECT_EQ(entry.type_str().value(), c.type_str);
  }
}

TEST(BroadCastDataRecord, EveryCodeHasItsNameOrUnknown) {
  // Holds the 23 named codes; the other 233 have to answer "Unknown", so a newly named code must
  // be added here as well.
  const std::map<uint8_t, std::string> named = {
      {0x00, "BRD_STOP"},
      {0x01, "BRD_TYPE_SYS_CMD"},
      {0x02, "BRD_TYPE_SYS_KB_LED"},
      {0x03, "BRD_TYPE_SYS_KEY_LAY"},
      {0x04, "BRD_TYPE_SYS_CPU_LOAD"},
      {0x05, "BRD_TYPE_SYS_PROFILE"},
      {0x10, "BRD_TYPE_KB_KEY_PRESS"},
      {0x11, "BRD_TYPE_KB_KEY_RELEASE"},
      {0x12, "BRD_TYPE_KB_VALUE_SK_ADD"},
      {0x13, "BRD_TYPE_KB_VALUE_SK_DEL"},
      {0x14, "BRD_TYPE_KB_VALUE_GK_ADD"},
      {0x15, "BRD_TYPE_KB_VALUE_GK_DEL"},
      {0x16, "BRD_TYPE_KB_VALUE_JOYSTICK_ADD"},
      {0x17, "BRD_TYPE_KB_VALUE_JOYSTICK_DEL"},
      {0x18, "BRD_TYPE_KB_VALUE_JOYSTICK_HAT"},
      {0x80, "BRD_TYPE_SYS_TIME_MS"},
      {0x81, "BRD_TYPE_MU_DATA"},
      {0xC0, "BRD_TYPE_SYS_TIME"},
      {0xC1, "BRD_TYPE_SYS_CON"},
      {0xC2, "BRD_TYPE_MO_DATA"},
      {0xC3, "BRD_TYPE_POINT"},
      {0xE0, "BRD_TYPE_EX"},
      {0xE1, "BRD_TYPE_KEY_PRESS_LEN_UM"},
  };
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    const auto type = static_cast<uint8_t>(code);
    const auto it = named.find(type);
    // One byte is enough here, since the name depends on the type byte and on nothing behind it.
    EXPECT_EQ(BroadCastData(RwBytes::new_({type})).type_str().value(),
              it == named.end() ? "Unknown" : it->second)
        << code;
  }
}

TEST(BroadCastDataRecord, MissingTypeByte) {
  auto entry = BroadCastData(RwBytes());
  EXPECT_EQ(entry.len(), std::nullopt);
  EXPECT_EQ(entry.should_skip_first_byte(), std::nullopt);
  EXPECT_EQ(entry.type_(), std::nullopt);
  // The name comes as a result with an error text, while the other getters answer an empty
  // optional.
  const auto name = entry.type_str();
  ASSERT_FALSE(name.ok());
  EXPECT_EQ(name.error(), "Can not get type in BroadCastData::type_str");

  testing::internal::CaptureStdout();
  EXPECT_EQ(entry.data(), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), lines({"BroadCastData::data: len is None"}));

  // A variable entry that is the last byte of its buffer: its length byte is missing.
  auto last = BroadCastData(RwBytes::new_({0xE0}));
  EXPECT_EQ(last.len(), std::nullopt);
  testing::internal::CaptureStdout();
  // A write needs the length just as a read does, so it fails with the same message.
  EXPECT_EQ(last.data(Bytes{1}), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), lines({"BroadCastData::data: len is None"}));
}

TEST(BroadCastDataRecord, PayloadWriteNeedsTheWholePayload) {
  const Bytes before = {0xC1, 0, 0, 0, 0};
  auto entry = BroadCastData(RwBytes::new_(before));
  // Type 0xC1 has exactly four payload bytes. Three are refused and change nothing; of six, the
  // first four are stored, yet the answer is the full list that was passed in.
  EXPECT_EQ(entry.data(Bytes{1, 2, 3}), std::nullopt);
  EXPECT_EQ(entry.into_vec().value(), before);
  EXPECT_EQ(entry.data(Bytes{1, 2, 3, 4, 5, 6}), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(entry.into_vec().value(), (Bytes{0xC1, 1, 2, 3, 4}));

  // Length byte 3 leaves 3 - 1 = 2 payload bytes, which start at offset 2, behind the length byte.
  auto variable = BroadCastData(RwBytes::new_({0xE0, 0x03, 0, 0}));
  EXPECT_EQ(variable.data(Bytes{7, 8}), (Bytes{7, 8}));
  EXPECT_EQ(variable.into_vec().value(), (Bytes{0xE0, 0x03, 7, 8}));

  // Length byte 0 leaves no room even for itself, so there is no payload to write and the
  // following 0x11 must survive.
  auto no_payload = BroadCastData(RwBytes::new_({0xE0, 0x00, 0x11}));
  EXPECT_EQ(no_payload.data(Bytes{1}), std::nullopt);
  EXPECT_EQ(no_payload.into_vec().value(), (Bytes{0xE0, 0x00, 0x11}));
}

}  // namespace
}  // namespace quillon
