// The application's codec against the bridge's byte format: the bytes written for each
// type, the values read back, and the inputs that a reader must refuse.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/fake_api.h"

namespace quillon::testing {
namespace {

using namespace client;

// Gives each test a reset fake and a new API object over it, which serves as the runtime for
// encoding and decoding. The reset comes first, so counters such as resizes start from zero.
class CodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeCoreLibrary::get().reset();
    api = makeFakeApi();
  }
  std::shared_ptr<CoreLibApiImpl> api;
};

// One value and the bytes it must become. The encoder is a function of the runtime because each
// test has its own API object.
struct EncodeCase {
  const char* name;
  std::function<Bytes(BridgeRuntime&)> encode;
  Bytes expected;
};

TEST_F(CodecTest, WritesEachTypeInTheBridgeFormat) {
  const DeviceId max{~0ull, ~0ull};
  // Numbers are little-endian, and texts, byte lists, lists and maps start with a four-byte count.
  // An optional starts with a one-byte flag. A device id travels as decimal text: DeviceId{1, 0}
  // is 2^64, as the first member is the high half.
  const std::vector<EncodeCase> cases = {
      {"bool true", [](auto& r) { return encoded<wt::Bool>(r, true); }, {1}},
      {"bool false", [](auto& r) { return encoded<wt::Bool>(r, false); }, {0}},
      {"u16", [](auto& r) { return encoded<wt::U16>(r, uint16_t{0x1234}); }, {0x34, 0x12}},
      {"u32", [](auto& r) { return encoded<wt::U32>(r, 0x01020304u); }, {4, 3, 2, 1}},
      {"u64", [](auto& r) { return encoded<wt::U64>(r, uint64_t{0x0102030405060708}); },
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"i32 -2", [](auto& r) { return encoded<wt::I32>(r, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"f32 1.5", [](auto& r) { return encoded<wt::F32>(r, 1.5); }, {0, 0, 0xC0, 0x3F}},
      {"f64 -2", [](auto& r) { return encoded<wt::F64>(r, -2.0); }, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
      {"empty text", [](auto& r) { return encoded<wt::Text>(r, std::string()); }, {0, 0, 0, 0}},
      {"text", [](auto& r) { return encoded<wt::Text>(r, std::string("ab\xC3\xA9")); },
       ByteBuilder().u32(4).raw({'a', 'b', 0xC3, 0xA9})},
      {"empty bytes", [](auto& r) { return encoded<wt::Bytes>(r, Bytes{}); }, {0, 0, 0, 0}},
      {"bytes", [](auto& r) { return encoded<wt::Bytes>(r, Bytes{9, 8}); }, {2, 0, 0, 0, 9, 8}},
      {"device 0", [](auto& r) { return encoded<wt::Device>(r, DeviceId{}); }, ByteBuilder().text("0")},
      {"device 1", [](auto& r) { return encoded<wt::Device>(r, DeviceId{0, 1}); },
       {1, 0, 0, 0, 0x31}},
      {"device 2^128-1", [&](auto& r) { return encoded<wt::Device>(r, max); },
       ByteBuilder().text("340282366920938463463374607431768211455")},
      {"device 2^64", [](auto& r) { return encoded<wt::Device>(r, DeviceId{1, 0}); },
       ByteBuilder().text("18446744073709551616")},
      {"absent u8", [](auto& r) { return encoded<wt::Opt<wt::U8>>(r, std::optional<uint8_t>()); },
       {0}},
      {"present u8", [](auto& r) { return encoded<wt::Opt<wt::U8>>(r, std::optional<uint8_t>(7)); },
       {1, 7}},
      {"absent text",
       [](auto& r) { return encoded<wt::Opt<wt::Text>>(r, std::optional<std::string>()); }, {0}},
      {"list of bools",
       [](auto& r) { return encoded<wt::List<wt::Bool>>(r, std::vector<bool>{true, false, true}); },
       {3, 0, 0, 0, 1, 0, 1}},
      {"list of pairs",
       [](auto& r) {
         // A pair has no header of its own: after the count of 2 the members follow one another as
         // 1 2 3 4.
         return encoded<wt::List<wt::Pair<wt::U8, wt::U8>>>(
             r, std::vector<std::pair<uint8_t, uint8_t>>{{1, 2}, {3, 4}});
       },
       {2, 0, 0, 0, 1, 2, 3, 4}},
      {"optional list of u16",
       [](auto& r) {
         // The parts nest without padding: flag 1, then count 1 in four bytes, then 0x0102 as 02
         // 01.
         return encoded<wt::Opt<wt::List<wt::U16>>>(
             r, std::optional<std::vector<uint16_t>>(std::vector<uint16_t>{0x0102}));
       },
       {1, 1, 0, 0, 0, 2, 1}},
      {"map",
       [](auto& r) {
         // A map is written like a list of pairs, here in ascending key order because std::map
         // iterates that way.
         return encoded<wt::Map<wt::U8, wt::Bool>>(r, std::map<uint8_t, bool>{{5, true}, {6, false}});
       },
       {2, 0, 0, 0, 5, 1, 6, 0}},
      {"enum", [](auto& r) { return encoded<wt::Enum<InputEventType>>(r, InputEventType::keyRelease); },
       {3, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Compared as hex text so that a failure prints readable bytes.
    EXPECT_EQ(hex(c.encode(*api)), hex(c.expected)) << c.name;
  }
}

// A round trip alone would miss a mistake made alike in both directions; the byte table of the
// test above covers that.
TEST_F(CodecTest, ReadsWhatItWrites) {
  auto& r = *api;
  // The top bit is set, so a detour through a signed or narrower type would show.
  EXPECT_EQ(decoded<wt::U64>(r, encoded<wt::U64>(r, uint64_t{0xFEDCBA9876543210})),
            0xFEDCBA9876543210u);
  EXPECT_EQ(decoded<wt::I64>(r, encoded<wt::I64>(r, int64_t{-5})), -5);
  // 0.25 has an exact 32-bit representation, so it can be compared for equality after the
  // narrowing.
  EXPECT_EQ(decoded<wt::F32>(r, encoded<wt::F32>(r, 0.25)), 0.25);
  EXPECT_EQ(decoded<wt::Text>(r, encoded<wt::Text>(r, std::string("gr\xC3\xBC\xC3\x9F"))),
            "gr\xC3\xBC\xC3\x9F");
  const std::optional<std::pair<std::string, uint64_t>> name{{"K", 30}};
  EXPECT_EQ((decoded<wt::Opt<wt::Pair<wt::Text, wt::U64>>>(
                r, encoded<wt::Opt<wt::Pair<wt::Text, wt::U64>>>(r, name))),
            name);
  const std::vector<int32_t> rect{-1280, 1920, 0, 1080};
  EXPECT_EQ(decoded<wt::List<wt::I32>>(r, encoded<wt::List<wt::I32>>(r, rect)), rect);
  // The two halves differ, so swapping them or reading one twice would be noticed.
  const DeviceId id{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
  EXPECT_EQ(decoded<wt::Device>(r, encoded<wt::Device>(r, id)), id);
  const std::tuple<uint8_t, uint8_t, uint8_t> rgb{1, 2, 3};
  EXPECT_EQ((decoded<wt::Triple<wt::U8, wt::U8, wt::U8>>(
                r, encoded<wt::Triple<wt::U8, wt::U8, wt::U8>>(r, rgb))),
            rgb);
}

TEST_F(CodecTest, ReadsLenientlyWhereTheFormatSaysSo) {
  auto& r = *api;
  // A count of zero or less is empty and consumes only its four bytes.
  const Bytes minus_one = ByteBuilder().i32(-1).u8(9);
  // Uses the reader directly because the position matters here: the byte 9 after the count must
  // stay unread.
  ResultReader reader(minus_one, r);
  EXPECT_TRUE(Codec<wt::Bytes>::decode(reader).empty());
  EXPECT_EQ(reader.position(), 4u);
  // The smallest count must also be caught before it is used as a size.
  EXPECT_TRUE(decoded<wt::List<wt::U16>>(r, ByteBuilder().i32(INT32_MIN)).empty());
  // Any non-zero byte is true, any non-zero flag is present.
  EXPECT_TRUE(decoded<wt::Bool>(r, {2}));
  // The first byte, 7, is the flag and the second is the value.
  EXPECT_EQ(decoded<wt::Opt<wt::U8>>(r, {7, 4}), std::optional<uint8_t>(4));
  // A key that occurs twice keeps its later value.
  const auto keys = decoded<wt::Map<wt::U8, wt::Bool>>(r, ByteBuilder().u32(3).u8(5).u8(1).u8(6).u8(1).u8(5).u8(0));
  // The input holds three entries, 5 true, 6 true and 5 false; the last replaces the first and two
  // remain.
  EXPECT_EQ(keys, (std::map<uint8_t, bool>{{5, false}, {6, true}}));
  EXPECT_EQ(decoded<wt::Enum<InputEventType>>(r, ByteBuilder().i32(5)), InputEventType::buttonRelease);
  EXPECT_EQ(toString(InputEventType::mouseWheel), "InputEventType.mouseWheel");
}

TEST_F(CodecTest, RefusesResultsThatDoNotFit) {
  auto& r = *api;
  struct Case {
    const char* name;
    std::function<void()> read;
  };
  // In the list case three u16 need six bytes and only four are left. The huge count must end in a
  // DecodeError, not in an attempt to reserve that many elements. In the UTF-8 cases 0x28 is no
  // continuation byte, ED A0 80 would be U+D800, C0 AF spells "/" in two bytes, and E2 82 lacks
  // its third byte.
  const std::vector<Case> cases = {
      {"empty input", [&] { decoded<wt::U8>(r, {}); }},
      {"short number", [&] { decoded<wt::U32>(r, {1, 2, 3}); }},
      {"short count", [&] { decoded<wt::Bytes>(r, {1, 0}); }},
      {"byte list longer than the frame", [&] { decoded<wt::Bytes>(r, {3, 0, 0, 0, 1, 2}); }},
      {"list of three with two elements",
       [&] { decoded<wt::List<wt::U16>>(r, {3, 0, 0, 0, 1, 0, 2, 0}); }},
      {"huge count without elements",
       [&] { decoded<wt::List<wt::Text>>(r, ByteBuilder().i32(INT32_MAX)); }},
      {"present flag without value", [&] { decoded<wt::Opt<wt::U16>>(r, {1, 5}); }},
      {"truncated handle", [&] { decoded<wt::Own<handle_tags::KeyInfo>>(r, {1, 0, 0, 0, 0, 0, 0, 0, 4}); }},
      {"malformed UTF-8", [&] { decoded<wt::Text>(r, {2, 0, 0, 0, 0xC3, 0x28}); }},
      {"surrogate in UTF-8", [&] { decoded<wt::Text>(r, {3, 0, 0, 0, 0xED, 0xA0, 0x80}); }},
      {"overlong UTF-8", [&] { decoded<wt::Text>(r, {2, 0, 0, 0, 0xC0, 0xAF}); }},
      {"truncated UTF-8", [&] { decoded<wt::Text>(r, {2, 0, 0, 0, 0xE2, 0x82}); }},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(c.read(), DecodeError) << c.name;
  }
  try {
    decoded<wt::Enum<InputEventType>>(r, ByteBuilder().i32(6));
    // Reached only if decoding did not throw. The try block replaces EXPECT_THROW because the
    // message is checked too.
    ADD_FAILURE() << "tag 6 read";
  } catch (const RangeError& e) {
    EXPECT_STREQ(e.what(), "Invalid variant for InputEventType: 6");
  }
  // The tag is read as a signed number, so values below the first variant need refusing as well as
  // those above the last.
  EXPECT_THROW(decoded<wt::Enum<InputEventType>>(r, ByteBuilder().i32(-1)), RangeError);
}

TEST(DeviceIdText, AcceptsTheFormsOfTheFormatOnly) {
  const std::string max = "340282366920938463463374607431768211455";
  // An empty id marks a text that must be refused.
  struct Case {
    std::string text;
    std::optional<DeviceId> id;
  };
  // One leading plus and any number of leading zeros are accepted, so the limit applies to the
  // value and not to the number of digits. The largest id ends in 455; the same digits ending in
  // 456 are 2^128 and no longer fit. Spaces, a minus sign and an exponent are refused.
  const std::vector<Case> cases = {
      {"0", DeviceId{}},
      {"+0", DeviceId{}},
      {"007", DeviceId{0, 7}},
      {max, DeviceId{~0ull, ~0ull}},
      {"+" + max, DeviceId{~0ull, ~0ull}},
      {"0000" + max, DeviceId{~0ull, ~0ull}},
      {"18446744073709551615", DeviceId{0, ~0ull}},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"340282366920938463463374607431768211456", std::nullopt},  // 2^128
      {"999999999999999999999999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.id) {
      EXPECT_EQ(Codec<wt::Device>::fromText(c.text), *c.id) << c.text;
    } else {
      EXPECT_THROW(Codec<wt::Device>::fromText(c.text), DecodeError) << c.text;
    }
  }
  // Writing uses one form only, without a plus or leading zeros, although reading accepts several.
  EXPECT_EQ(toDecimal(DeviceId{}), "0");
  EXPECT_EQ(toDecimal(DeviceId{~0ull, ~0ull}), max);
}

TEST_F(CodecTest, ArgumentBufferStartsAtEightBytesAndGrowsByDoubling) {
  auto& fake = FakeCoreLibrary::get();
  {
    ArgumentBuffer buffer(*api);
    EXPECT_EQ(buffer.capacity(), 8);
    const Bytes nine(9, 0xAB);
    buffer.append(nine.data(), nine.size());  // 9 > 8: doubled to 16
    const Bytes big(40, 0xCD);
    buffer.append(big.data(), big.size());  // 49 > 32: grown to what is needed
    EXPECT_EQ(buffer.length(), 49);
    // Both blocks are compared to show that the bytes written before a resize survive it.
    EXPECT_EQ(Bytes(buffer.data(), buffer.data() + 9), nine);
    EXPECT_EQ(Bytes(buffer.data() + 9, buffer.data() + 49), big);
    // Handing over ends the buffer's use: a second hand-over and a further write both throw,
    // because the memory now has another owner.
    auto handed = buffer.handOver();
    EXPECT_EQ(handed.length, 49);
    EXPECT_THROW(buffer.handOver(), StateError);
    EXPECT_THROW(buffer.appendByte(1), StateError);
    // The library owns it now.
    fake.consume(handed.data);
  }
  // Each entry is the old and the new capacity. Nine bytes exceed 8, and doubling to 16 is enough.
  // Then 9 + 40 = 49 exceeds the doubled 32, so the buffer grows to exactly 49.
  EXPECT_EQ(fake.resizes, (std::vector<std::pair<int32_t, int32_t>>{{8, 16}, {16, 49}}));
  // The first buffer has left its scope by now, and its destructor must not free what was handed
  // over.
  EXPECT_EQ(fake.buffers_freed_by_app, 0);
  {
    ArgumentBuffer unsent(*api);
    unsent.appendByte(1);
  }
  EXPECT_EQ(fake.buffers_freed_by_app, 1) << "a buffer that was never handed over is freed";
}

}  // namespace
}  // namespace quillon::testing
