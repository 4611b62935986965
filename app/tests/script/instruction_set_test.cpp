// The instruction and register tables and the jump target rules.
#include <gtest/gtest.h>

#include <set>

#include "logic/script/instruction_set.h"

namespace quillon::script {
namespace {

// States the gaps by hand, apart from the table, so the two check each other. The gaps hold 1 + 2
// + 12 + 80 + 4 + 7 + 2 = 108 opcodes, which leaves 148 of 256.
bool listedOpcode(int opcode) {
  const auto in = [opcode](int low, int high) { return opcode >= low && opcode <= high; };
  return !(opcode == 15 || in(42, 43) || in(52, 63) || in(144, 223) || in(228, 231) ||
           in(233, 239) || in(242, 243));
}

TEST(Instructions, HoldEveryListedOpcodeInOrderAndNoOther) {
  const auto instrs = Instructions::instrs();
  ASSERT_EQ(instrs.size(), 148u);
  // Strictly rising order also rules out an opcode listed twice.
  for (size_t i = 1; i < instrs.size(); ++i) EXPECT_LT(instrs[i - 1].opcode, instrs[i].opcode);
  int listed = 0;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int opcode = 0; opcode < 256; ++opcode) {
    const InstrInfo* info = Instructions::getInstrInfoByOpcode(static_cast<uint8_t>(opcode));
    EXPECT_EQ(info != nullptr, listedOpcode(opcode)) << opcode;
    if (info != nullptr) {
      ++listed;
      EXPECT_EQ(info->opcode, opcode);
    }
  }
  EXPECT_EQ(listed, 148);
}

TEST(Instructions, LengthIsTheOpcodeAndTheOperandWidths) {
  std::set<std::string_view> names;
  for (const InstrInfo& info : Instructions::instrs()) {
    // Starts at 1 for the opcode byte. MOV32 then adds 1 for its register and 4 for its value,
    // giving 6.
    size_t length = 1;
    for (const OprandType kind : info.oprandTypes()) length += oprandWidth(kind);
    EXPECT_EQ(info.length, length) << info.name;
    // A set refuses a second equal entry, so this fails when two opcodes share a name.
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
  }
  struct Case {
    uint8_t opcode;
    std::string_view name;
    size_t length;
  };
  const Case cases[] = {
      {0x00, "END", 1},        {0x02, "JMP", 3},          {0x0D, "SLEEP_U16", 3},
      {0x21, "MO_XYZ", 3},     {0x23, "GA_XYZ", 4},       {0x25, "TB_XY", 5},
      {0x53, "CJNE", 5},       {0x71, "MOV32", 6},        {0x8A, "MOVSX8b", 3},
      {0x8B, "MOVSX16b", 3},   {0xE1, "LED_COL", 4},      {0xFB, "EXIT_IF_RELEAS", 1},
      {0xFF, "EXIT", 1},
  };
  for (const Case& c : cases) {
    const InstrInfo* info = Instructions::getInstrInfoByOpcode(c.opcode);
    ASSERT_NE(info, nullptr) << c.name;
    EXPECT_EQ(info->name, c.name);
    EXPECT_EQ(info->length, c.length) << c.name;
  }
  const InstrInfo* tb = Instructions::getInstrInfoByOpcode(0x25);
  ASSERT_EQ(tb->oprandTypes().size(), 2u);
  EXPECT_EQ(tb->oprandTypes()[0], OprandType::i16le);
  const InstrInfo* jnz = Instructions::getInstrInfoByOpcode(0x51);
  EXPECT_EQ(jnz->oprandTypes()[0], OprandType::reg);
  EXPECT_EQ(jnz->oprandTypes()[1], OprandType::u16be);
}

TEST(Registers, NamesByIdWithSharedNamesAndGaps) {
  EXPECT_EQ(Registers::regs().size(), 63u);
  // Names do not identify a register: ids 11, 48 and 56 are all "*R0". A lookup has to go by id.
  const std::pair<int, std::string_view> named[] = {
      {0, "V0"},   {4, "R0"},  {8, "*DPTR"},  {11, "*R0"}, {15, "ZERO"}, {18, "SYS_TIME_MS"},
      {29, "ALL_LED_COL"},     {32, "R4"},    {43, "R15"}, {44, "*R4"},  {48, "*R0"},
      {55, "*R7"}, {56, "*R0"}, {60, "*R4"},  {63, "*R7"}, {127, "GL_SIZE"},
  };
  for (const auto& [id, name] : named) {
    const RegisterInfo* reg = Registers::getRegisterInfoById(id);
    ASSERT_NE(reg, nullptr) << id;
    EXPECT_EQ(reg->name, name);
    EXPECT_EQ(reg->id, id);
  }
  // Besides gaps in the table, these include ids outside a byte. 256 must find nothing rather than
  // wrap to 0, which is V0.
  for (const int id : {30, 31, 64, 100, 126, 128, 255, 256, -1}) {
    EXPECT_EQ(Registers::getRegisterInfoById(id), nullptr) << id;
  }
}

TEST(BoundaryInstrs, FourteenJumpsWithTheirTargets) {
  const std::set<int> jumps = {2, 3, 4, 68, 69, 70, 71, 78, 79, 80, 81, 82, 83, 84};
  for (int opcode = 0; opcode < 256; ++opcode) {
    EXPECT_EQ(BoundaryInstrs::isJump(static_cast<uint8_t>(opcode)), jumps.count(opcode) == 1)
        << opcode;
  }
  struct Case {
    uint8_t opcode;
    std::vector<int64_t> oprands;
    int64_t address;
    int64_t target;
  };
  // Most jumps hold their target in the last operand. Opcode 3 is relative to the given address:
  // 20 - 4 = 16. Opcode 4 replaces just the low part: at 0x0234 the operand 0x10 keeps the 0x02
  // above it and gives 0x0210.
  const Case cases[] = {
      {2, {0x1234}, 9, 0x1234},      {84, {7}, 0, 7},           {3, {-4}, 20, 16},
      {4, {0x10}, 0x0234, 0x0210},   {81, {4, 3}, 50, 3},       {82, {5, 0x99}, 0, 0x99},
      {83, {1, 2, 0x40}, 0, 0x40},   {68, {1, 2, 0x41}, 0, 0x41},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoundaryInstrs::oprand2absAddr(c.opcode, c.oprands, c.address), c.target)
        << int{c.opcode};
  }
  const int64_t registers[] = {1, 2, 3};
  // JFA is not among the jumps above, so its operands yield no target even though three are
  // present.
  EXPECT_EQ(BoundaryInstrs::oprand2absAddr(0x40, registers, 0), std::nullopt);  // JFA
  // JNZ keeps its target in the second operand. With a span of one the answer is no value, not a
  // read past its end.
  EXPECT_EQ(BoundaryInstrs::oprand2absAddr(0x51, std::span(registers, 1), 0), std::nullopt);
}

TEST(OprandType, TextForms) {
  EXPECT_EQ(toString(OprandType::reg), "OprandType.reg");
  EXPECT_EQ(toString(OprandType::i32be), "OprandType.i32be");
}

}  // namespace
}  // namespace quillon::script
