// The byte codec: readers, operand bytes, instruction decoding and encoding, printed forms
// and diagnostic lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "logic/script/codec.h"

namespace quillon::script {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns a decoded program into its printed forms, in order, so that a case can compare the whole
// program at once.
std::vector<std::string> texts(const std::vector<Instr>& instrs) {
  std::vector<std::string> out;
  for (const Instr& instr : instrs) out.push_back(instr.toString());
  return out;
}

TEST(MemoryStream, ReadsEachWidthAndOrderAndStopsAtTheEnd) {
  // The bytes are picked to tell readings apart: 0x80 has just its sign bit set, FF FF is the same
  // in either byte order, and 12 34 56 78 shows which order was used.
  const Bytes data = {0x01, 0x80, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78};
  DiagnosticsCapture log;
  MemoryStream s(data, log);
  EXPECT_EQ(s.u8(), 1);
  EXPECT_EQ(s.i8(), -128);
  EXPECT_EQ(s.i16(true), -1);
  EXPECT_EQ(s.u32(false), 0x12345678);
  // The four reads above took 1 + 1 + 2 + 4 bytes, so nothing is left. The failed read gives no
  // value and the position stays at the end.
  EXPECT_EQ(s.u8(), std::nullopt);
  EXPECT_EQ(s.position(), 8u);
  // Of these reads only i8 leaves a line; i16 is signed too but logs nothing.
  EXPECT_EQ(log.lines, std::vector<std::string>{"i8: -128"});

  MemoryStream t(data, log);
  // The flag selects little-endian when true: 01 80 becomes 0x8001. With false the high byte comes
  // first, as in the 0x12345678 that the first stream read.
  EXPECT_EQ(t.u16(true), 0x8001);
  EXPECT_EQ(t.u16(false), 0xFFFF);
  EXPECT_EQ(t.u32(true), 0x78563412);
  MemoryStream u(data, log);
  ASSERT_TRUE(u.setPosition(4));
  EXPECT_EQ(u.i32(true), 0x78563412);
  ASSERT_TRUE(u.setPosition(2));
  // The bytes from position 2 are FF FF 12 34. Their top bit is set, so the big-endian value
  // 0xFFFF1234 wraps down by 2^32 to -60876.
  EXPECT_EQ(u.i32(false), int64_t{0xFFFF1234} - 0x100000000);
  // A read that does not fit leaves the position.
  ASSERT_TRUE(u.setPosition(6));
  EXPECT_EQ(u.u32(true), std::nullopt);
  EXPECT_EQ(u.i16(false), 0x5678);
  // The data holds eight bytes, so an offset of 9 is past the end and is refused.
  EXPECT_FALSE(u.setPosition(9));
}

TEST(InstrOprand, BytesOfEveryKind) {
  struct Case {
    OprandType kind;
    int64_t value;
    Bytes bytes;
  };
  // Values are cut to the width of their kind: 300 is 0x12C, so u8 keeps just 2C, which reads back
  // as 44. Negative values are written in two's complement: -16 is 0xFFF0, or F0 FF with the low
  // byte first.
  const Case cases[] = {
      {OprandType::reg, 4, {0x04}},
      {OprandType::u8, 300, {0x2C}},
      {OprandType::i8, -1, {0xFF}},
      {OprandType::u16le, 300, {0x2C, 0x01}},
      {OprandType::u16be, 3, {0x00, 0x03}},
      {OprandType::i16le, -16, {0xF0, 0xFF}},
      {OprandType::i16be, -2, {0xFF, 0xFE}},
      {OprandType::u32le, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {OprandType::u32be, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
      {OprandType::i32le, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
      {OprandType::i32be, -2, {0xFF, 0xFF, 0xFF, 0xFE}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstrOprand::toBytes(c.kind, c.value), c.bytes) << toString(c.kind);
    // The stream reads the expected bytes rather than the encoder's output, so a mistake made
    // alike in both directions can't cancel itself out.
    MemoryStream s(c.bytes, silentDiagnostics());
    const auto back = InstrOprand::getOprand(s, c.kind);
    ASSERT_TRUE(back) << toString(c.kind);
    // Values that fit their kind come back as they went in.
    if (c.value != 300) {
      EXPECT_EQ(*back, c.value) << toString(c.kind);
    }
  }
}

// A failure ends decoding but keeps the instructions already read, and leaves one line telling
// why. END and EXIT end it without a line and are not part of the result.
TEST(Decoder, EdgeCasesWithTheirLines) {
  struct Case {
    const char* what;
    Bytes script;
    std::vector<std::string> instrs;
    std::vector<std::string> lines;
  };
  // The printed form depends on the operand's role: registers by name, jump operands in hex, the
  // rest in decimal. A relative jump shows its signed distance, so FC prints as -0x4 and not as a
  // target. Register 0x1E has no name, yet CLR still decodes. In "truncated later" MOV32 needs six
  // bytes and four remain; the line gives position 1, where its opcode stands.
  const Case cases[] = {
      {"empty", {}, {}, {}},
      {"MOV8 into R0", {0x6F, 0x04, 0x01}, {"MOV8 R0  1"}, {}},
      {"big-endian jump address", {0x51, 0x04, 0x00, 0x03}, {"JNZ R0  0x3"}, {}},
      {"signed pair", {0x25, 0x10, 0x00, 0xF0, 0xFF}, {"TB_XY 16  -16"}, {}},
      {"signed byte prints", {0x21, 0x02, 0xFF}, {"MO_XYZ 2  -1"}, {"i8: -1"}},
      {"stops at END", {0x11, 0x04, 0x00, 0x11, 0x05}, {"GK 4"}, {}},
      {"stops at EXIT", {0x11, 0x04, 0xFF, 0x11, 0x05}, {"GK 4"}, {}},
      {"unknown opcode", {0x11, 0x04, 0x0F, 0x11, 0x05}, {"GK 4"}, {"Invalid opcode: f"}},
      {"unknown opcode in hex", {0x9A}, {}, {"Invalid opcode: 9a"}},
      {"truncated", {0x6F, 0x04}, {},
       {"stream pos 0 instr: MOV8, error: Out of range and not growable"}},
      {"truncated later", {0x01, 0x71, 0x04, 0x01, 0x02}, {"NOP"},
       {"stream pos 1 instr: MOV32, error: Out of range and not growable"}},
      {"unknown register prints empty", {0x68, 0x1E}, {"CLR "}, {}},
      {"negative relative jump", {0x03, 0xFC}, {"SJMP -0x4"}, {"i8: -4"}},
      {"zero address", {0x02, 0x00, 0x00}, {"JMP 0x0"}, {}},
      {"three operands", {0x53, 0x04, 0x05, 0x01, 0xAB}, {"CJNE R0  R1  0x1AB"}, {}},
      {"decimal operands elsewhere", {0x71, 0x10, 0x78, 0x56, 0x34, 0x12}, {"MOV32 A  305419896"}, {}},
  };
  for (const Case& c : cases) {
    // Each case gets its own capture, because the lines are compared as a whole list.
    DiagnosticsCapture log;
    EXPECT_EQ(texts(Assembler::parseBytes(c.script, log)), c.instrs) << c.what;
    EXPECT_EQ(log.lines, c.lines) << c.what;
  }
}

// The two failures leave the stream in different places, which matters to a caller that wants to
// go on reading or report where it stopped.
TEST(Decoder, PositionAfterAFailure) {
  const Bytes unknown = {0x0F, 0x01};
  MemoryStream a(unknown, silentDiagnostics());
  EXPECT_FALSE(Instr::fromStream(a));
  EXPECT_EQ(a.position(), 1u);  // after the opcode
  // NOP takes the first byte. SLEEP_U16 then wants two operand bytes and finds one, so the stream
  // goes back to offset 1.
  const Bytes cut = {0x01, 0x0D, 0x01};
  MemoryStream b(cut, silentDiagnostics());
  EXPECT_TRUE(Instr::fromStream(b));
  EXPECT_FALSE(Instr::fromStream(b));
  EXPECT_EQ(b.position(), 1u);  // back at the opcode
  MemoryStream c(Bytes{}, silentDiagnostics());
  EXPECT_FALSE(Instr::fromStream(c));
}

TEST(Encoder, InstructionBytes) {
  // Byte order belongs to the operand kind, not to the encoder: SLEEP_U16 writes 300 low byte
  // first, while JMP writes its address high byte first.
  EXPECT_EQ(Instr::make(0x0D, {300}).toBytes(), (Bytes{0x0D, 0x2C, 0x01}));
  EXPECT_EQ(Instr::make(0x02, {3}).toBytes(), (Bytes{0x02, 0x00, 0x03}));
  EXPECT_EQ(Instr::make(0x21, {2, -1}).toBytes(), (Bytes{0x21, 0x02, 0xFF}));
  EXPECT_EQ(Instr::make(0xFF, {}).toBytes(), (Bytes{0xFF}));
  // Operands that do not pair with the kinds encode to nothing.
  EXPECT_EQ(Instr::make(0x0D, {}).toBytes(), std::nullopt);
  EXPECT_EQ(Instr::make(0x01, {1}).toBytes(), std::nullopt);
  // Kinds and values match in number here, but four operands are more than an instruction can
  // encode. Three, as CJNE has, still work.
  const OprandType four[] = {OprandType::u8, OprandType::u8, OprandType::u8, OprandType::u8};
  const int64_t values[] = {1, 2, 3, 4};
  EXPECT_EQ(Instr("X", 1, four, values).toBytes(), std::nullopt);
  // A failed append must leave the caller's buffer as it was, without even the opcode added.
  Bytes out = {0xAA};
  EXPECT_FALSE(Instr::make(0x0D, {}).appendBytes(out));
  EXPECT_EQ(out, Bytes{0xAA});
}

// Name, operand kinds and operand values decide equality. The hash has to agree with it, or equal
// instructions would be lost in hashed containers.
TEST(Instr, EqualityIgnoresTheOpcodeAndHashesAlike) {
  const OprandType kinds[] = {OprandType::u8};
  const int64_t one[] = {1};
  const int64_t two[] = {2};
  const Instr a("SLEEP", 6, kinds, one);
  const Instr b("SLEEP", 7, kinds, one);
  const Instr c("SLEEP", 6, kinds, two);
  const OprandType other[] = {OprandType::i8};
  const Instr d("SLEEP", 6, other, one);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Instr>{}(a), std::hash<Instr>{}(b));
  EXPECT_NE(a, c);
  EXPECT_NE(a, d);
  EXPECT_NE(a, Instr::make(6, {1}));  // the encoder's instructions have no name
}

// A random operand within the range of its kind.
int64_t randomOperand(OprandType kind, std::mt19937_64& random) {
  // The distribution includes both ends, so the limits below are the exact extremes of each kind.
  auto between = [&random](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random);
  };
  switch (kind) {
    case OprandType::reg:
    case OprandType::u8: return between(0, 255);
    case OprandType::i8: return between(-128, 127);
    case OprandType::u16le:
    case OprandType::u16be: return between(0, 65535);
    case OprandType::i16le:
    case OprandType::i16be: return between(-32768, 32767);
    case OprandType::u32le:
    case OprandType::u32be: return between(0, 0xFFFFFFFF);
    case OprandType::i32le:
    // The LL suffix matters: a plain 0x80000000 is unsigned in 32 bits, and negating it would give
    // a positive lower bound.
    case OprandType::i32be: return between(-0x80000000LL, 0x7FFFFFFF);
  }
  return 0;
}

TEST(Codec, EveryOpcodeDecodesWhatItEncodes) {
  // The fixed seed repeats the same operands in every run, so a failure can be reproduced.
  std::mt19937_64 random(17);
  for (const InstrInfo& info : Instructions::instrs()) {
    for (int round = 0; round < 64; ++round) {
      std::vector<int64_t> values;
      for (const OprandType kind : info.oprandTypes()) values.push_back(randomOperand(kind, random));
      // Built with its name, since equality covers the name and the decoder fills it in. The
      // opcode is left out of equality and is therefore checked on its own below.
      const Instr original(info.name, info.opcode, info.oprandTypes(), values);
      const auto bytes = original.toBytes();
      ASSERT_TRUE(bytes) << info.name;
      ASSERT_EQ(bytes->size(), info.length) << info.name;
      MemoryStream stream(*bytes, silentDiagnostics());
      const auto decoded = Instr::fromStream(stream);
      ASSERT_TRUE(decoded) << info.name;
      EXPECT_EQ(*decoded, original) << info.name << " " << original.toString();
      EXPECT_EQ(decoded->opcode(), info.opcode);
      EXPECT_EQ(stream.position(), bytes->size());
      EXPECT_EQ(decoded->toBytes(), bytes) << info.name;
    }
  }
}

TEST(Codec, EveryKindRoundTripsItsExtremes) {
  for (size_t k = 0; k < kOprandTypeCount; ++k) {
    // The cast relies on the enumerators running from 0 without gaps up to the count.
    const auto kind = static_cast<OprandType>(k);
    std::vector<int64_t> values;
    switch (oprandWidth(kind)) {
      case 1: values = {0, 127, 255}; break;
      case 2: values = {0, 255, 256, 65535}; break;
      default: values = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF}; break;
    }
    const bool isSigned = kind == OprandType::i8 || kind == OprandType::i16le ||
                          kind == OprandType::i16be || kind == OprandType::i32le ||
                          kind == OprandType::i32be;
    for (int64_t value : values) {
      if (isSigned) {
        // Folds the unsigned pattern into the signed range. For i8, half is 128, so 127 stays and
        // 255 becomes 255 - 256 = -1.
        const int64_t half = int64_t{1} << (8 * oprandWidth(kind) - 1);
        value = value >= half ? value - 2 * half : value;
      }
      const Bytes bytes = InstrOprand::toBytes(kind, value);
      MemoryStream stream(bytes, silentDiagnostics());
      EXPECT_EQ(InstrOprand::getOprand(stream, kind), value) << toString(kind) << " " << value;
      EXPECT_EQ(stream.position(), oprandWidth(kind));
    }
  }
}

}  // namespace
}  // namespace quillon::script
