// The bridge's byte format, value by value: the golden vectors of both directions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/hid/hid_report_descriptor.h"
#include "bridge_fixture.h"
#include "bridge_generated/codecs.h"
#include "bridge_handle_types.h"

namespace quillon::bridge::test {
namespace {

using namespace codec;

// Decodes one value of codec C from the whole of `bytes`; answers the value or the panic.
template <class C>
Result<typename C::Value, std::string> decode_whole(const Bytes& bytes) {
  try {
    Reader r(bytes.data(), bytes.size());
    auto v = C::decode(r);
    // Bytes left over after the value count as a failure too. Without this step a codec that reads
    // too little would pass unnoticed, and the row with 0x41 after a count of -1 would be
    // accepted.
    r.finish();
    return v;
  } catch (const Panic& p) {
    // Only a Panic becomes an error value. An exception of an unrelated type leaves the helper and
    // fails the test that called it.
    return Err{std::string(p.what())};
  }
}

// Ret has to be named by the caller because it picks the encoding, while V is deduced. The frame
// starts with a status byte, 0 for success and 1 for a declared error, so expected sizes below are
// written as 1 plus the payload.
template <class Ret, class V>
Bytes frame_of(V&& v) {
  Writer w;
  encode_result<Ret>(w, std::forward<V>(v));
  return std::move(w).take();
}

TEST(ByteFormat, CountsOfZeroOrLessReadAsEmpty) {
  struct Case {
    Bytes bytes;
    bool ok;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, true},
      {{0xFF, 0xFF, 0xFF, 0xFF}, true},  // -1: the count bytes only
      {{0, 0, 0, 0x80}, true},           // INT32_MIN
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x41}, false},  // nothing follows a count of -1
  };
  for (const auto& c : cases) {
    // Text, byte strings and lists each start with a 4-byte signed count, so one set of inputs
    // must give the same outcome for all three.
    const auto t = decode_whole<Text>(c.bytes);
    const auto b = decode_whole<codec::Bytes>(c.bytes);
    const auto l = decode_whole<List<U16>>(c.bytes);
    EXPECT_EQ(t.ok(), c.ok) << hex(c.bytes);
    EXPECT_EQ(b.ok(), c.ok) << hex(c.bytes);
    EXPECT_EQ(l.ok(), c.ok) << hex(c.bytes);
    // The values may be read only after a successful decode; a failed Result holds an error
    // instead.
    if (c.ok) {
      EXPECT_EQ(*t, "");
      EXPECT_TRUE(b->empty());
      EXPECT_TRUE(l->empty());
    }
  }
  Writer w;
  w.text("");
  w.bytes({});
  EXPECT_EQ(w.data(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ByteFormat, ShortAndMalformedValuesFail) {
  struct Case {
    const char* what;
    Result<Unit, std::string> outcome;
  };
  // Reduces results of different value types to one type, so that they fit in a single table, and
  // keeps the error text.
  auto ok = [](auto r) -> Result<Unit, std::string> {
    if (r.ok()) return Unit{};
    return Err{r.error()};
  };
  // Each input stops inside a value. In the first, the count says 3 but only the U16 elements 1
  // and 2 follow, so the third finds no bytes.
  const Case cases[] = {
      {"list of 3 holding 2", ok(decode_whole<List<U16>>({3, 0, 0, 0, 1, 0, 2, 0}))},
      {"text longer than the bytes", ok(decode_whole<Text>({2, 0, 0, 0, 'a'}))},
      {"text not UTF-8", ok(decode_whole<Text>({2, 0, 0, 0, 0xC3, 0x28}))},
      {"u32 of 3 bytes", ok(decode_whole<U32>({1, 2, 3}))},
      {"optional flag without value", ok(decode_whole<Opt<U64>>({1, 0, 0}))},
      {"map entry without value", ok(decode_whole<Map<U8, Bool>>({1, 0, 0, 0, 7}))},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome.ok()) << c.what;
    EXPECT_FALSE(c.outcome.error().empty()) << c.what;
  }
  // A count that promises more than the bytes hold fails at the first missing element,
  // without reserving memory for the count.
  const auto huge = decode_whole<List<U64>>({0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_FALSE(huge.ok());
  // The count is 2147483647. Its 4 bytes and the first U64 take up all 12 bytes, so the second
  // element needs 8 more at offset 12.
  EXPECT_EQ(huge.error(), "argument bytes end early: 8 needed at offset 12 of 12");
}

TEST(ByteFormat, FlagsReadAnyNonZeroByteAsTrue) {
  EXPECT_EQ(*decode_whole<Bool>({2}), true);
  EXPECT_EQ(*decode_whole<Bool>({0}), false);
  // The flag byte 7 means present and the next byte, 5, is the value. Writing is stricter than
  // reading: true goes out as 1.
  EXPECT_EQ(*decode_whole<Opt<U8>>({7, 5}), std::optional<uint8_t>(5));
  EXPECT_EQ(*decode_whole<Opt<U8>>({0}), std::nullopt);
  EXPECT_EQ(frame_of<Bool>(true), (Bytes{0, 1}));
}

TEST(ByteFormat, NumbersAreLittleEndian) {
  EXPECT_EQ(*decode_whole<U16>({0x34, 0x12}), 0x1234);
  EXPECT_EQ(*decode_whole<I16>({0xFE, 0xFF}), -2);
  EXPECT_EQ(*decode_whole<U32>({0x78, 0x56, 0x34, 0x12}), 0x12345678u);
  EXPECT_EQ(*decode_whole<I64>({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), -1);
  // The bytes form 0x3F800000, which is 1.0 in IEEE 754 single precision. The F64 row below forms
  // 0xBFF0000000000000, which is -1.0.
  EXPECT_EQ(*decode_whole<F32>({0x00, 0x00, 0x80, 0x3F}), 1.0F);
  EXPECT_EQ(*decode_whole<F64>({0, 0, 0, 0, 0, 0, 0xF0, 0xBF}), -1.0);
  EXPECT_EQ(frame_of<U64>(uint64_t{0x0102030405060708}),
            (Bytes{0, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(frame_of<F32>(0.5F), (Bytes{0, 0, 0, 0, 0x3F}));
}

TEST(ByteFormat, DeviceIdTexts) {
  const std::string max = "340282366920938463463374607431768211455";  // 2^128 - 1
  struct Case {
    std::string text;
    std::optional<std::string> reads_as;
  };
  // One leading plus and any leading zeros are accepted and vanish in to_decimal. Length alone
  // therefore can't decide the range: three zeros before the largest value still fit, while 2^128
  // with the same digit count as that value does not.
  const Case cases[] = {
      {"0", "0"},
      {"+0", "0"},
      {"007", "7"},
      {max, max},
      {"+" + max, max},
      {"000" + max, max},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"++1", std::nullopt},
      {"340282366920938463463374607431768211456", std::nullopt},  // 2^128
      {"3402823669209384634633746074317682114550", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto id = decode_whole<Device>(text(c.text));
    // Must stop the test on a mismatch, since the next lines read either reads_as or the error
    // depending on the outcome.
    ASSERT_EQ(id.ok(), c.reads_as.has_value()) << '"' << c.text << '"';
    if (id.ok()) {
      EXPECT_EQ(id->to_decimal(), *c.reads_as);
    } else {
      EXPECT_NE(id.error().find("invalid device id"), std::string::npos) << id.error();
    }
  }
  // The writer's shortest form, as the argument of a device function carries it.
  EXPECT_EQ(frame_of<Device>(DeviceId{0, 0}), (Bytes{0, 1, 0, 0, 0, '0'}));
  EXPECT_EQ(text("1"), (Bytes{1, 0, 0, 0, 0x31}));
}

TEST(ByteFormat, EnumerationTagsAreCheckedAgainstTheirVariants) {
  using IET = Enum<InputEventType, enum_info::InputEventType>;
  using Enc = Enum<Encoding, enum_info::Encoding>;
  using Layer = Enum<ScreenLayer, enum_info::ScreenLayer>;
  // Tags cross as 4-byte numbers. For this type 5 is the highest accepted and 6 the first refused.
  EXPECT_EQ(*decode_whole<IET>(le(5, 4)), InputEventType::buttonRelease);
  EXPECT_EQ(decode_whole<IET>(le(6, 4)).error(),
            "internal error: entered unreachable code: Invalid variant for InputEventType: 6");
  // The tag on the wire is not the code sent to the device: tag 2 gives code 4 here, and layer
  // tags 0 and 2 give commands 0x21 and 0x23.
  EXPECT_EQ(encoding_byte(*decode_whole<Enc>(le(2, 4))), 4);  // the UTF-8 device code
  // The message prints the tag as a signed number, so 0xFFFFFFFF shows up as -1.
  EXPECT_EQ(decode_whole<Enc>(le(0xFFFFFFFF, 4)).error(),
            "internal error: entered unreachable code: Invalid variant for Encoding: -1");
  EXPECT_EQ(screen_layer_command(*decode_whole<Layer>(le(0, 4))), 0x21);
  EXPECT_EQ(screen_layer_command(*decode_whole<Layer>(le(2, 4))), 0x23);
  EXPECT_EQ(decode_whole<Layer>(le(3, 4)).error(),
            "internal error: entered unreachable code: Invalid variant for ScreenLayer: 3");
  EXPECT_EQ(frame_of<IET>(InputEventType::keyRelease), (Bytes{0, 3, 0, 0, 0}));
}

TEST(ByteFormat, MapsKeepTheLaterValueOfARepeatedKey) {
  // Three entries are read in order: 7 true, 8 false, 7 false. The last overwrites the first,
  // which leaves two keys.
  const auto m = decode_whole<Map<U8, Bool>>({3, 0, 0, 0, 7, 1, 8, 0, 7, 0});
  ASSERT_TRUE(m.ok());
  const std::map<uint8_t, bool> expected{{7, false}, {8, false}};
  EXPECT_EQ(*m, expected);
  const std::map<uint8_t, bool> three{{1, true}, {2, false}, {3, true}};
  using KeyStatus = Map<U8, Bool>;
  // Status byte, 4-byte count, then one key byte and one value byte for each of the three entries:
  // 11 bytes.
  EXPECT_EQ(frame_of<KeyStatus>(three).size(), 1u + 4 + 3 * 2);
}

TEST(ByteFormat, HandlesInResultsCarryTheirSizeFigure) {
  using OptKeyInfo = Opt<Own<KeyInfo>>;
  EXPECT_EQ(frame_of<OptKeyInfo>(std::optional<KeyInfo>()), (Bytes{0, 0}));
  const Bytes present = frame_of<OptKeyInfo>(std::optional<KeyInfo>(KeyInfo::empty()));
  // After the status byte come the presence flag, an 8-byte id and a 4-byte size figure, 14 bytes
  // in total.
  ASSERT_EQ(present.size(), 1u + 13);
  EXPECT_EQ(present[1], 1);
  Reader r(present.data() + 2, 12);
  const uint64_t id = r.u64();
  EXPECT_EQ(static_cast<int32_t>(r.u32()), size_figure<KeyInfo>());
  // Encoding an owned value puts it in the handle table with one reference. Nothing else gives
  // that reference back, so the test releases each id at the end.
  EXPECT_EQ(handle_table<KeyInfo>().count(id), 1);

  std::vector<KeyInfo> two{KeyInfo::empty(), KeyInfo::empty()};
  const Bytes list = frame_of<List<Own<KeyInfo>>>(std::move(two));
  ASSERT_EQ(list.size(), 1u + 28);
  EXPECT_EQ(Bytes(list.begin() + 1, list.begin() + 5), (Bytes{2, 0, 0, 0}));
  // Skips the status byte and the 4-byte count; what remains is two elements of 12 bytes each.
  Reader l(list.data() + 5, 24);
  const uint64_t first = l.u64();
  // Reads past the first element's size figure to reach the second id.
  l.u32();
  const uint64_t second = l.u64();
  EXPECT_NE(first, second);
  for (const uint64_t h : {id, first, second}) handle_table<KeyInfo>().release(h);
}

TEST(ByteFormat, RecordsThatCrossByValue) {
  using Info = Triple<U8, U64, List<U32>>;
  HidReportInfo info{5, 64, {1, 2}};
  // The fields follow one another with no header for the record: 5 in one byte, 64 in eight, then
  // the list's count of 2 and its two 4-byte elements.
  EXPECT_EQ(frame_of<Info>(info),
            (Bytes{0, 5, 64, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  using Name = Opt<Pair<Text, U64>>;
  // Presence flag 1, text length 2, the two letters, then 3 as eight bytes.
  EXPECT_EQ(frame_of<Name>(std::optional(std::pair<std::string, uint64_t>("ab", 3))),
            (Bytes{0, 1, 2, 0, 0, 0, 'a', 'b', 3, 0, 0, 0, 0, 0, 0, 0}));
  using Point = Pair<U8, U8>;
  EXPECT_EQ(frame_of<Point>(GamePadPoint{9, 200}), (Bytes{0, 9, 200}));
}

TEST(ByteFormat, ResultFrames) {
  struct Case {
    const char* what;
    Bytes frame;
    Bytes expected;
  };
  using HidU16 = Res<U16, err::HidError>;
  using Join = Res<UnitValue, err::CodecError>;
  using Api = Res<UnitValue, err::ApiError>;
  // The error type decides what follows status 1. HidError is a bare text, while CodecError and
  // ApiError start with a 4-byte tag and add only the fields of that variant: the report length 5
  // takes eight bytes, the report id one, and ApiError tag 2 leaves out its message "x" although
  // tag 4 carries "12".
  const Case cases[] = {
      {"no result", frame_of<UnitValue>(Unit{}), {0}},
      {"HidError abc",
       frame_of<HidU16>(Result<uint16_t, HidError>(Err{HidError("abc")})),
       {1, 3, 0, 0, 0, 'a', 'b', 'c'}},
      {"value of a result type", frame_of<HidU16>(Result<uint16_t, HidError>(uint16_t{0x2404})),
       {0, 0x04, 0x24}},
      {"join of a 5-byte report",
       frame_of<Join>(Result<Unit, CodecError>(Err{CodecError::bad_header_length(5)})),
       {1, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
      {"unsupported report id",
       frame_of<Join>(Result<Unit, CodecError>(Err{CodecError::unsupported_report_id(0x20)})),
       {1, 6, 0, 0, 0, 0x20}},
      {"CRC error", frame_of<Join>(Result<Unit, CodecError>(Err{CodecError::of(CodecError::Kind::CrcError)})),
       {1, 3, 0, 0, 0}},
      {"successful join", frame_of<Join>(Result<Unit, CodecError>(Unit{})), {0}},
      {"ApiError tag 2", frame_of<Api>(Result<Unit, UtilityError>(Err{UtilityError{UtilityError::Kind(2), "x"}})),
       {1, 2, 0, 0, 0}},
      {"ApiError tag 4 with a device id",
       frame_of<Api>(Result<Unit, UtilityError>(Err{UtilityError{UtilityError::Kind(4), "12"}})),
       {1, 4, 0, 0, 0, 2, 0, 0, 0, '1', '2'}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected) << c.what << ": " << hex(c.frame);
}

TEST(ByteFormat, AFailedResultOfAFunctionWithoutErrorTypeIsAPanic) {
  Writer w;
  // A plain codec as Ret has no encoding for an error, so the error can't become a status 1 frame
  // and encode_result throws instead.
  EXPECT_THROW(encode_result<codec::Bytes>(w, Result<std::vector<uint8_t>>(Err{"Index out of bounds"})),
               Panic);
}

TEST(ByteFormat, PanicFramesCarryWellFormedText) {
  // Status 3 marks a panic, followed by the message as a length-prefixed text.
  EXPECT_EQ(panic_frame("boom"), (Bytes{3, 4, 0, 0, 0, 'b', 'o', 'o', 'm'}));
  // A message with malformed UTF-8 (say from an OS error text) still crosses as a text.
  const Bytes f = panic_frame(std::string("a\xFF", 2));
  // The stray 0xFF is replaced by U+FFFD, which takes three bytes in UTF-8. The length is
  // therefore 4, counted after the replacement, not the 2 bytes passed in.
  EXPECT_EQ(f, (Bytes{3, 4, 0, 0, 0, 'a', 0xEF, 0xBF, 0xBD}));
}

}  // namespace
}  // namespace quillon::bridge::test
