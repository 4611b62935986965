/*
 * Holds the script language's instruction and register tables as compile-time data and answers
 * lookups on them. Two 256-entry index arrays, built by the compiler from the tables, turn an
 * opcode or register id into a row without searching. Static assertions stop the build when a row
 * count or an instruction's length disagrees with the table. The jump functions at the end don't
 * read the tables: they switch on opcode numbers and pick the target by operand position, so a
 * change to a jump's row must be carried over to them by hand.
 */
#include "logic/script/instruction_set.h"

#include <array>

namespace quillon::script {
namespace {

using K = OprandType;

// Builds one table row and derives the operand count from the number of kinds passed, so the count
// can't drift from the list. More than kMaxOprands kinds fails to compile, because the array has
// no room for them.
template <class... Kinds>
constexpr InstrInfo I(uint8_t opcode, std::string_view name, uint8_t length, Kinds... kinds) {
  // The struct starts with the name, while the rows below start with the opcode. Unused kind slots
  // are zero-filled, which equals `reg`, so only oprandCount tells a real register operand from an
  // empty slot.
  InstrInfo info{name, opcode, length, {kinds...}, static_cast<uint8_t>(sizeof...(kinds))};
  return info;
}

// Kinds stand in the order their bytes follow the opcode. The 16-bit script addresses of the jumps
// are u16be, while the other two-byte operands are little-endian. Numbers left out, such as 15, 42
// and 43, are not instructions.
constexpr InstrInfo kInstrs[] = {
    I(0, "END", 1),
    I(1, "NOP", 1),
    I(2, "JMP", 3, K::u16be),
    I(3, "SJMP", 2, K::i8),
    I(4, "AJMP", 2, K::u8),
    I(5, "SLEEP_X256", 2, K::u8),
    I(6, "SLEEP", 2, K::u8),
    I(7, "SLEEP_RAND_X256", 2, K::u8),
    I(8, "SLEEP_RAND", 2, K::u8),
    I(9, "SLEEP_X256_VAL", 2, K::reg),
    I(10, "SLEEP_VAL", 2, K::reg),
    I(11, "SLEEP_RAND_X8_VAL", 2, K::reg),
    I(12, "SLEEP_RAND_VAL", 2, K::reg),
    I(13, "SLEEP_U16", 3, K::u16le),
    I(14, "SLEEP_RAND_U16", 3, K::u16le),
    I(16, "SK", 2, K::u8),
    I(17, "GK", 2, K::u8),
    I(18, "MK", 2, K::u8),
    I(19, "MU", 2, K::u8),
    I(20, "SK_VAL", 2, K::reg),
    I(21, "GK_VAL", 2, K::reg),
    I(22, "MK_VAL", 2, K::reg),
    I(23, "MU_VAL", 2, K::reg),
    I(24, "DSK", 2, K::u8),
    I(25, "DGK", 2, K::u8),
    I(26, "DMK", 2, K::u8),
    I(27, "DMU", 2, K::u8),
    I(28, "DSK_VAL", 2, K::reg),
    I(29, "DGK_VAL", 2, K::reg),
    I(30, "DMK_VAL", 2, K::reg),
    I(31, "DMU_VAL", 2, K::reg),
    I(32, "UPDATE", 1),
    I(33, "MO_XYZ", 3, K::u8, K::i8),
    I(34, "MO_XYZ_VAL", 3, K::u8, K::reg),
    I(35, "GA_XYZ", 4, K::u8, K::u16le),
    I(36, "GA_XYZ_VAL", 3, K::u8, K::reg),
    I(37, "TB_XY", 5, K::i16le, K::i16le),
    I(38, "TB_XY_VAL", 3, K::reg, K::reg),
    I(39, "DIAL_DATA", 2, K::u8),
    I(40, "DIAL_DATA_VAL", 2, K::reg),
    I(41, "KEY_TO_AXIS", 1),
    I(44, "GAK", 2, K::u8),
    I(45, "GAK_VAL", 2, K::reg),
    I(46, "DGAK", 2, K::u8),
    I(47, "DGAK_VAL", 2, K::reg),
    I(48, "C2K", 1),
    I(49, "U2K", 1),
    I(50, "C2K_RAND", 1),
    I(51, "U2K_REG", 1),
    I(64, "JFA", 4, K::reg, K::reg, K::reg),
    I(65, "JFB", 4, K::reg, K::reg, K::reg),
    I(66, "JFG", 4, K::reg, K::reg, K::reg),
    I(67, "JFL", 4, K::reg, K::reg, K::reg),
    I(68, "JA", 5, K::reg, K::reg, K::u16be),
    I(69, "JB", 5, K::reg, K::reg, K::u16be),
    I(70, "JG", 5, K::reg, K::reg, K::u16be),
    I(71, "JL", 5, K::reg, K::reg, K::u16be),
    I(72, "JFC", 2, K::reg),
    I(73, "JFNC", 2, K::reg),
    I(74, "JFZ", 3, K::reg, K::reg),
    I(75, "JFNZ", 3, K::reg, K::reg),
    I(76, "DJFNZ", 3, K::reg, K::reg),
    I(77, "CJFNE", 4, K::reg, K::reg, K::reg),
    I(78, "JC", 3, K::u16be),
    I(79, "JNC", 3, K::u16be),
    I(80, "JZ", 4, K::reg, K::u16be),
    I(81, "JNZ", 4, K::reg, K::u16be),
    I(82, "DJNZ", 4, K::reg, K::u16be),
    I(83, "CJNE", 5, K::reg, K::reg, K::u16be),
    I(84, "CALL", 3, K::u16be),
    I(85, "RET", 1),
    I(86, "AND", 3, K::reg, K::reg),
    I(87, "AND8", 3, K::reg, K::u8),
    I(88, "ADD_A", 2, K::reg),
    I(89, "ADD8_A", 2, K::u8),
    I(90, "SUB_A", 2, K::reg),
    I(91, "SUB8_A", 2, K::u8),
    I(92, "OR_A", 2, K::reg),
    I(93, "OR8_A", 2, K::u8),
    I(94, "DEC", 2, K::reg),
    I(95, "INC", 2, K::reg),
    I(96, "MUL_A", 1),
    I(97, "DIV_A", 1),
    I(98, "XOR", 3, K::reg, K::reg),
    I(99, "XOR8", 3, K::reg, K::u8),
    I(100, "SHL", 3, K::reg, K::reg),
    I(101, "SHL8", 3, K::reg, K::u8),
    I(102, "SHR", 3, K::reg, K::reg),
    I(103, "SHR8", 3, K::reg, K::u8),
    I(104, "CLR", 2, K::reg),
    I(105, "NOT", 2, K::reg),
    I(106, "XCH", 3, K::reg, K::reg),
    I(107, "CMP", 3, K::reg, K::reg),
    I(108, "PUSH", 2, K::reg),
    I(109, "POP", 2, K::reg),
    I(110, "MOV", 3, K::reg, K::reg),
    I(111, "MOV8", 3, K::reg, K::u8),
    I(112, "MOV16", 4, K::reg, K::u16le),
    I(113, "MOV32", 6, K::reg, K::u32le),
    I(114, "ADD", 3, K::reg, K::reg),
    I(115, "ADD8", 3, K::reg, K::u8),
    I(116, "ADD16", 4, K::reg, K::u16le),
    I(117, "SUB", 3, K::reg, K::reg),
    I(118, "SUB8", 3, K::reg, K::u8),
    I(119, "SUB16", 4, K::reg, K::u16le),
    I(120, "OR", 3, K::reg, K::reg),
    I(121, "OR8", 3, K::reg, K::u8),
    I(122, "AND16", 4, K::reg, K::u16le),
    I(123, "OR16", 4, K::reg, K::u16le),
    I(124, "XOR16", 4, K::reg, K::u16le),
    I(125, "ADD32", 6, K::reg, K::u32le),
    I(126, "SUB32", 6, K::reg, K::u32le),
    I(127, "AND32", 6, K::reg, K::u32le),
    I(128, "OR32", 6, K::reg, K::u32le),
    I(129, "XOR32", 6, K::reg, K::u32le),
    I(130, "ADD_R", 4, K::reg, K::reg, K::reg),
    I(131, "SUB_R", 4, K::reg, K::reg, K::reg),
    I(132, "AND_R", 4, K::reg, K::reg, K::reg),
    I(133, "OR_R", 4, K::reg, K::reg, K::reg),
    I(134, "XOR_R", 4, K::reg, K::reg, K::reg),
    I(135, "MUL_R", 4, K::reg, K::reg, K::reg),
    I(136, "DIV_R", 4, K::reg, K::reg, K::reg),
    I(137, "MOD_R", 4, K::reg, K::reg, K::reg),
    I(138, "MOVSX8b", 3, K::reg, K::reg),
    I(139, "MOVSX16b", 3, K::reg, K::reg),
    I(140, "MOV8SX", 3, K::reg, K::u8),
    I(141, "MOV16SX", 4, K::reg, K::u16le),
    I(142, "IMUL_A", 1),
    I(143, "IMUL_R", 4, K::reg, K::reg, K::reg),
    I(224, "LED_CTRL", 2, K::u8),
    I(225, "LED_COL", 4, K::u8, K::u8, K::u8),
    I(226, "START", 2, K::u8),
    I(227, "STOP", 2, K::u8),
    I(232, "SYS_CON", 2, K::u8),
    I(240, "MALLOC", 2, K::reg),
    I(241, "FREE", 2, K::reg),
    I(244, "WHILE_UPDATE", 1),
    I(245, "JMP_TO_SCRIPT", 2, K::u8),
    I(246, "MOV_PC2REG", 2, K::reg),
    I(247, "VALUE_RELOAD", 2, K::reg),
    I(248, "MODE_JOG", 1),
    I(249, "WAIT_IF_RELEASE", 1),
    I(250, "WAIT_IF_PRESS", 1),
    I(251, "EXIT_IF_RELEAS", 1),
    I(252, "EXIT_IF_PRESS", 1),
    I(253, "EXIT_IF_ANYKEY", 1),
    I(254, "RES", 1),
    I(255, "EXIT", 1),
};
// Catches a row lost or added by accident. The count must also stay at 255 or below, since the
// index built from this table stores row + 1 in one byte.
static_assert(std::size(kInstrs) == 148);

// Recomputes each length from the operand widths: MOV32 is 1 opcode byte + 1 for reg + 4 for u32le
// = 6. Only widths are compared, so swapping u16le for u16be, both two bytes, passes unnoticed.
constexpr bool lengthsAgree() {
  for (const InstrInfo& info : kInstrs) {
    size_t length = 1;
    for (const OprandType kind : info.oprandTypes()) length += oprandWidth(kind);
    if (length != info.length) return false;
  }
  return true;
}
static_assert(lengthsAgree(), "an instruction's length is its opcode and its operands");

// Row index + 1 by opcode; 0 for a byte that is not an instruction.
constexpr std::array<uint8_t, 256> kRowByOpcode = [] {
  // Zero-filled first, so opcodes without a row keep the 0 that marks them as unknown.
  std::array<uint8_t, 256> rows{};
  for (size_t i = 0; i < std::size(kInstrs); ++i) {
    // Storing i + 1 keeps row 0 (END) distinct from "no row". SK, opcode 16, is at index 15
    // because 15 is skipped, so its entry is 16. If two rows shared an opcode, the later one would
    // win.
    rows.at(kInstrs[i].opcode) = static_cast<uint8_t>(i + 1);
  }
  return rows;
}();

// The id identifies a register, the name does not: "*R0" stands for ids 11, 48 and 56. A search by
// name would therefore be ambiguous.
constexpr RegisterInfo kRegs[] = {
    {"V0", 0}, {"V1", 1}, {"V2", 2}, {"V3", 3},
    {"R0", 4}, {"R1", 5}, {"R2", 6}, {"R3", 7},
    {"*DPTR", 8}, {"DPTR", 9}, {"KEY_IO", 10},
    {"*R0", 11}, {"*R1", 12}, {"*R2", 13}, {"*R3", 14},
    {"ZERO", 15}, {"A", 16}, {"B", 17},
    {"SYS_TIME_MS", 18}, {"SYS_TIME_S", 19}, {"SYS_KB_LED", 20}, {"SYS_KEY_COUNT", 21},
    {"SYS_KEY_LAY", 22},
    {"SCRIPT_ADDR", 23}, {"RANDOM", 24}, {"SYS_BLE_NUM", 25}, {"SYS_VOLUME", 26},
    {"SELECTED_LED", 27}, {"SELECTED_LED_COL", 28}, {"ALL_LED_COL", 29},
    {"R4", 32}, {"R5", 33}, {"R6", 34}, {"R7", 35}, {"R8", 36}, {"R9", 37},
    {"R10", 38}, {"R11", 39}, {"R12", 40}, {"R13", 41}, {"R14", 42}, {"R15", 43},
    {"*R4", 44}, {"*R5", 45}, {"*R6", 46}, {"*R7", 47},
    {"*R0", 48}, {"*R1", 49}, {"*R2", 50}, {"*R3", 51},
    {"*R4", 52}, {"*R5", 53}, {"*R6", 54}, {"*R7", 55},
    {"*R0", 56}, {"*R1", 57}, {"*R2", 58}, {"*R3", 59},
    {"*R4", 60}, {"*R5", 61}, {"*R6", 62}, {"*R7", 63},
    {"GL_SIZE", 127},
};
static_assert(std::size(kRegs) == 63);

// Same scheme as the opcode index: ids 30 and 31 have no row and stay 0, so R4, id 32, is at index
// 30 and its entry is 31.
constexpr std::array<uint8_t, 256> kRowByRegister = [] {
  std::array<uint8_t, 256> rows{};
  for (size_t i = 0; i < std::size(kRegs); ++i) rows.at(kRegs[i].id) = static_cast<uint8_t>(i + 1);
  return rows;
}();

// Indexed by the enum's numeric value, so the order must match OprandType exactly.
constexpr std::string_view kOprandTypeNames[kOprandTypeCount] = {
    "reg", "u8", "i8", "u16le", "u16be", "i16le", "i16be", "u32le", "u32be", "i32le", "i32be",
};

}  // namespace

std::string toString(OprandType kind) {
  const auto index = static_cast<size_t>(kind);
  std::string text = "OprandType.";
  // A value outside the enum leaves just the prefix instead of reading past the name array.
  if (index < kOprandTypeCount) text += kOprandTypeNames[index];
  return text;
}

std::span<const InstrInfo> Instructions::instrs() { return kInstrs; }

// A uint8_t can't exceed the 256-entry index, so no range check is needed. The returned pointer
// refers to the static table: it stays valid for the whole run and must not be freed.
const InstrInfo* Instructions::getInstrInfoByOpcode(uint8_t opcode) {
  const uint8_t row = kRowByOpcode[opcode];
  return row == 0 ? nullptr : &kInstrs[row - 1];
}

std::span<const RegisterInfo> Registers::regs() { return kRegs; }

const RegisterInfo* Registers::getRegisterInfoById(int64_t id) {
  // The id is a wide signed integer, so it is checked before the cast: -1 would otherwise become a
  // huge index. Ids such as 31 pass this check and are turned away by their 0 entry.
  if (id < 0 || id >= static_cast<int64_t>(kRowByRegister.size())) return nullptr;
  const uint8_t row = kRowByRegister[static_cast<size_t>(id)];
  return row == 0 ? nullptr : &kRegs[row - 1];
}

// Must list the same opcodes as the switch in oprand2absAddr. Opcodes 64 to 67 and 72 to 77 take
// only registers, so their operands hold no address and they are left out.
bool BoundaryInstrs::isJump(uint8_t opcode) {
  switch (opcode) {
    case 2: case 78: case 79: case 84:   // JMP, JC, JNC, CALL
    case 3: case 4:                      // SJMP, AJMP
    case 80: case 81: case 82:           // JZ, JNZ, DJNZ
    case 68: case 69: case 70: case 71:  // JA, JB, JG, JL
    case 83:                             // CJNE
      return true;
    default:
      return false;
  }
}

std::optional<int64_t> BoundaryInstrs::oprand2absAddr(uint8_t opcode,
                                                       std::span<const int64_t> oprands,
                                                       int64_t address) {
  // Guards against an operand list shorter than the instruction needs, giving no value instead of
  // reading past the span.
  auto operand = [&](size_t i) -> std::optional<int64_t> {
    if (i >= oprands.size()) return std::nullopt;
    return oprands[i];
  };
  switch (opcode) {
    // The target is the sole operand and already absolute, so `address` plays no part.
    case 2: case 78: case 79: case 84:
      return operand(0);
    case 3:
      // The offset is signed and added to the address of the opcode byte, not of the next
      // instruction: at 0x0120, an operand of -4 gives 0x011C.
      if (auto o = operand(0)) return address + *o;
      return std::nullopt;
    case 4:
      // The operand replaces the low byte of the instruction's own address. At 0x01FF an operand
      // of 0x10 gives 0x0110, even though the next instruction starts at 0x0201.
      if (auto o = operand(0)) return (address & 0xFF00) + *o;
      return std::nullopt;
    // Operand 0 is the tested register, so the target comes second.
    case 80: case 81: case 82:
      return operand(1);
    // Two registers to compare come first, which puts the target third.
    case 68: case 69: case 70: case 71: case 83:
      return operand(2);
    default:
      return std::nullopt;
  }
}

}  // namespace quillon::script
