// The keyboard's script language: the operand kinds, the 148 instructions, the 63 registers
// and which instructions name an absolute jump target.
//
// A script is a flat sequence of instructions, each its opcode byte and then its operands in
// the encoding of their kinds, without length prefix, alignment or padding between them.
// Script addresses count bytes from the script's first byte; jump addresses are big-endian.
// The tables below are the format itself: their contents and order are fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillon::script {

// Operand kinds, in their fixed order (the index is the kind's number).
enum class OprandType : uint8_t {
  reg,
  u8,
  i8,
  u16le,
  u16be,
  i16le,
  i16be,
  u32le,
  u32be,
  i32le,
  i32be,
};
inline constexpr size_t kOprandTypeCount = 11;

// Bytes that one operand of the kind takes.
constexpr size_t oprandWidth(OprandType kind) {
  switch (kind) {
    case OprandType::reg:
    case OprandType::u8:
    case OprandType::i8: return 1;
    case OprandType::u16le:
    case OprandType::u16be:
    case OprandType::i16le:
    case OprandType::i16be: return 2;
    case OprandType::u32le:
    case OprandType::u32be:
    case OprandType::i32le:
    case OprandType::i32be: return 4;
  }
  return 0;
}

// "OprandType." followed by the kind's name.
std::string toString(OprandType kind);

// The most operands that one instruction of the table has.
inline constexpr size_t kMaxOprands = 3;

// One instruction definition.
struct InstrInfo {
  std::string_view name;
  uint8_t opcode = 0;
  uint8_t length = 0;  // total bytes, opcode included
  std::array<OprandType, kMaxOprands> kinds{};
  uint8_t oprandCount = 0;

  // The operand kinds in order.
  constexpr std::span<const OprandType> oprandTypes() const {
    return std::span<const OprandType>(kinds.data(), oprandCount);
  }
};

// One register: the byte that a `reg` operand holds, and its name.
struct RegisterInfo {
  std::string_view name;
  uint8_t id = 0;
};

struct Instructions {
  // The 148 instructions in opcode order.
  static std::span<const InstrInfo> instrs();
  // The definition of an opcode, or none for a byte that is not an instruction.
  static const InstrInfo* getInstrInfoByOpcode(uint8_t opcode);
};

struct Registers {
  // The 63 registers in their fixed order.
  static std::span<const RegisterInfo> regs();
  // The register of an id, or none.
  static const RegisterInfo* getRegisterInfoById(int64_t id);
};

// Jump and call instructions that name an absolute target.
struct BoundaryInstrs {
  // Whether the opcode is one of the 14 jump or call instructions with a target rule.
  static bool isJump(uint8_t opcode);
  // The absolute target of a jump at script address `address` with its operands in
  // instruction order; none for an opcode without a rule or too few operands. The relative
  // forms count from the instruction's own address.
  static std::optional<int64_t> oprand2absAddr(uint8_t opcode, std::span<const int64_t> oprands,
                                               int64_t address);
};

}  // namespace quillon::script
