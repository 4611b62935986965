// The script byte codec: a bounded reader over script bytes, the operand reader and writer of
// each kind, one instruction with its decoder, encoder and text forms, and the parser of a
// whole script.
//
// Decoding is safe on arbitrary bytes: every read checks that its bytes are there, nothing
// recurses, and nothing is allocated on the strength of a value read from the bytes. No
// exception leaves the codec; an unknown opcode or a truncated instruction ends a script with
// a diagnostic line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logic/script/diagnostics.h"
#include "logic/script/instruction_set.h"

namespace quillon::script {

// A reader over bytes that it does not own; the caller keeps them alive while reading.
class MemoryStream {
 public:
  // The failure of a read past the end.
  static constexpr std::string_view kOutOfRange = "Out of range and not growable";
  // No operation grows the data.
  static constexpr bool growable = false;

  explicit MemoryStream(std::span<const uint8_t> data, Diagnostics& log = consoleDiagnostics())
      : data_(data), log_(&log) {}

  std::span<const uint8_t> data() const { return data_; }
  size_t position() const { return position_; }
  // Moves to a position within the data (the end included); false and no move otherwise.
  bool setPosition(size_t position);
  size_t remaining() const { return data_.size() - position_; }
  Diagnostics& log() const { return *log_; }

  // Each reader reads at the position and moves past what it read, or, when the bytes are
  // not all there, answers none and leaves the position where it was.
  std::optional<int64_t> u8();
  std::optional<int64_t> i8();  // also prints "i8: " and the value
  std::optional<int64_t> u16(bool littleEndian);
  std::optional<int64_t> i16(bool littleEndian);
  std::optional<int64_t> u32(bool littleEndian);
  std::optional<int64_t> i32(bool littleEndian);

 private:
  std::optional<uint32_t> unsignedOf(size_t width, bool littleEndian);

  std::span<const uint8_t> data_;
  size_t position_ = 0;
  Diagnostics* log_;
};

// Operands of one instruction: at most kMaxOprands, kept inline.
class OprandList {
 public:
  OprandList() = default;
  OprandList(std::initializer_list<int64_t> values) { assign(std::span(values.begin(), values.size())); }
  // False (and the list left empty) for more values than an instruction can have.
  bool assign(std::span<const int64_t> values);
  bool push(int64_t value);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int64_t operator[](size_t i) const { return values_[i]; }
  std::span<const int64_t> span() const { return std::span(values_.data(), size_); }
  friend bool operator==(const OprandList& a, const OprandList& b);

 private:
  std::array<int64_t, kMaxOprands> values_{};
  size_t size_ = 0;
};

struct InstrOprand {
  // One operand of the kind, read at the stream's position.
  static std::optional<int64_t> getOprand(MemoryStream& stream, OprandType kind);
  // One operand per kind, in order; none when any read fails (the position then stands after
  // the operands that were read).
  static std::optional<OprandList> getOprands(MemoryStream& stream,
                                              std::span<const OprandType> kinds);
  // The operand's bytes: 1, 2 or 4 of them in the kind's byte order, the value's two's
  // complement where it is negative; a value wider than its kind keeps its low bytes.
  static void appendBytes(OprandType kind, int64_t value, std::vector<uint8_t>& out);
  static std::vector<uint8_t> toBytes(OprandType kind, int64_t value);
};

// One instruction: its mnemonic (empty when made by the encoder), opcode, operand kinds and
// operand values.
class Instr {
 public:
  Instr() = default;
  // Any kinds and operands; an instruction whose lists differ in length (or hold more than
  // an instruction can) encodes to nothing.
  Instr(std::string_view name, uint8_t opcode, std::span<const OprandType> kinds,
        std::span<const int64_t> oprands);
  // The instruction of the table with that opcode and these operands, without a name, as the
  // encoder makes them. An opcode that is not in the table gives an instruction without
  // operand kinds.
  static Instr make(uint8_t opcode, std::initializer_list<int64_t> oprands);

  // Decodes the instruction at the stream's position: none at the end of the data, at an
  // opcode that is not an instruction (the position then stands after it) and at an
  // instruction cut short by the end (the position then stands at its opcode). The last two
  // print a line.
  static std::optional<Instr> fromStream(MemoryStream& stream);

  std::string_view name() const { return name_; }
  uint8_t opcode() const { return opcode_; }
  std::span<const OprandType> oprandTypes() const { return std::span(kinds_.data(), kindCount_); }
  std::span<const int64_t> oprands() const { return oprands_.span(); }

  // The opcode and then each operand's bytes; none when the kinds and operands do not pair.
  std::optional<std::vector<uint8_t>> toBytes() const;
  // The same, appended; false (and nothing appended) when they do not pair.
  bool appendBytes(std::vector<uint8_t>& out) const;

  bool isJump() const { return BoundaryInstrs::isJump(opcode_); }
  std::string oprandToString(OprandType kind, int64_t value) const;
  // The name, then each operand after a blank, with one more blank after each operand but
  // the last: "MOV8 R0  1", "JNZ R0  0x3", "SLEEP 50", "END".
  std::string toString() const;

  // Equal names, kinds and operands; the opcode is not compared.
  friend bool operator==(const Instr& a, const Instr& b);
  size_t hash() const;

 private:
  std::string_view name_;
  uint8_t opcode_ = 0;
  std::array<OprandType, kMaxOprands> kinds_{};
  size_t kindCount_ = 0;
  OprandList oprands_;
  bool paired_ = true;
};

struct Assembler {
  // Calls `f` with each instruction before the first END or EXIT, up to an unknown opcode or
  // a truncated instruction, without keeping them.
  template <class F>
  static void decodeEach(MemoryStream& stream, F&& f) {
    while (auto instr = Instr::fromStream(stream)) {
      if (instr->opcode() == 0x00 || instr->opcode() == 0xFF) return;  // END, EXIT
      f(*instr);
    }
  }
  // The instructions before the first END or EXIT (neither of which is kept), up to an
  // unknown opcode or a truncated instruction.
  static std::vector<Instr> parseBytes(MemoryStream& stream);
  static std::vector<Instr> parseBytes(std::span<const uint8_t> bytes,
                                       Diagnostics& log = consoleDiagnostics());
};

}  // namespace quillon::script

template <>
struct std::hash<quillon::script::Instr> {
  size_t operator()(const quillon::script::Instr& instr) const { return instr.hash(); }
};
