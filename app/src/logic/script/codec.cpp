/*
 * Turns script bytes into instructions and back. Assembler::parseBytes drives Instr::fromStream,
 * which takes an opcode byte, looks up its operand kinds in the instruction table and has
 * InstrOprand read one value per kind through the stream; appendBytes walks the same kinds the
 * other way. The stream's position is the state these steps share: a successful read moves it, so
 * operands must be read in table order. Values travel as int64_t, which holds the full range of
 * signed and unsigned 32-bit operands alike.
 */
#include "logic/script/codec.h"

#include <algorithm>
#include <cstdio>

namespace quillon::script {

// ---------------------------------------------------------------------------------------
// MemoryStream
// ---------------------------------------------------------------------------------------

bool MemoryStream::setPosition(size_t position) {
  if (position > data_.size()) return false;
  position_ = position;
  return true;
}

std::optional<uint32_t> MemoryStream::unsignedOf(size_t width, bool littleEndian) {
  // Checked before anything moves, so a failed read leaves the position alone; comparing with
  // remaining() avoids a sum that could overflow.
  if (width > remaining()) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    // Bytes are taken most significant first: for 34 12, little-endian starts at position_ + 1 and
    // gives 0x1234, big-endian starts at position_ and gives 0x3412.
    const size_t at = littleEndian ? position_ + width - 1 - i : position_ + i;
    value = (value << 8) | data_[at];
  }
  position_ += width;
  return value;
}

std::optional<int64_t> MemoryStream::u8() {
  if (auto v = unsignedOf(1, true)) return int64_t{*v};
  return std::nullopt;
}

std::optional<int64_t> MemoryStream::i8() {
  auto v = unsignedOf(1, true);
  if (!v) return std::nullopt;
  // Values from 0x80 up are negative: 0xFE is 254 - 256 = -2.
  const int64_t value = *v >= 0x80 ? int64_t{*v} - 0x100 : int64_t{*v};
  if (log_->wanted()) log_->line("i8: " + std::to_string(value));
  return value;
}

std::optional<int64_t> MemoryStream::u16(bool littleEndian) {
  if (auto v = unsignedOf(2, littleEndian)) return int64_t{*v};
  return std::nullopt;
}

std::optional<int64_t> MemoryStream::i16(bool littleEndian) {
  auto v = unsignedOf(2, littleEndian);
  if (!v) return std::nullopt;
  return (*v & 0x8000u) != 0 ? int64_t{*v} - 0x10000 : int64_t{*v};
}

std::optional<int64_t> MemoryStream::u32(bool littleEndian) {
  if (auto v = unsignedOf(4, littleEndian)) return int64_t{*v};
  return std::nullopt;
}

std::optional<int64_t> MemoryStream::i32(bool littleEndian) {
  auto v = unsignedOf(4, littleEndian);
  if (!v) return std::nullopt;
  // The subtraction needs 64 bits: 0x80000000 becomes 2147483648 - 4294967296 = -2147483648.
  return (*v & 0x80000000u) != 0 ? int64_t{*v} - 0x100000000 : int64_t{*v};
}

// ---------------------------------------------------------------------------------------
// Operands
// ---------------------------------------------------------------------------------------

bool OprandList::assign(std::span<const int64_t> values) {
  // Cleared first, so that a list too long to fit leaves no old operands behind.
  size_ = 0;
  if (values.size() > values_.size()) return false;
  std::copy(values.begin(), values.end(), values_.begin());
  size_ = values.size();
  return true;
}

bool OprandList::push(int64_t value) {
  if (size_ == values_.size()) return false;
  values_[size_++] = value;
  return true;
}

// Only the first size_ values count; entries beyond them may be left over from an earlier assign.
bool operator==(const OprandList& a, const OprandList& b) {
  return std::ranges::equal(a.span(), b.span());
}

// A register operand is its id in one unsigned byte, so it shares the u8 reader.
std::optional<int64_t> InstrOprand::getOprand(MemoryStream& stream, OprandType kind) {
  switch (kind) {
    case OprandType::reg:
    case OprandType::u8: return stream.u8();
    case OprandType::i8: return stream.i8();
    case OprandType::u16le: return stream.u16(true);
    case OprandType::u16be: return stream.u16(false);
    case OprandType::i16le: return stream.i16(true);
    case OprandType::i16be: return stream.i16(false);
    case OprandType::u32le: return stream.u32(true);
    case OprandType::u32be: return stream.u32(false);
    case OprandType::i32le: return stream.i32(true);
    case OprandType::i32be: return stream.i32(false);
  }
  return std::nullopt;
}

std::optional<OprandList> InstrOprand::getOprands(MemoryStream& stream,
                                                  std::span<const OprandType> kinds) {
  OprandList values;
  for (const OprandType kind : kinds) {
    auto value = getOprand(stream, kind);
    if (!value || !values.push(*value)) return std::nullopt;
  }
  return values;
}

// The inverse of getOprand: for kind i16be, -2 gives FF FE, which i16 reads back as 65534 - 65536
// = -2.
void InstrOprand::appendBytes(OprandType kind, int64_t value, std::vector<uint8_t>& out) {
  // Two's complement bytes of the value, lowest first.
  const auto bits = static_cast<uint64_t>(value);
  auto byte = [bits](unsigned i) { return static_cast<uint8_t>((bits >> (8 * i)) & 0xFF); };
  switch (kind) {
    case OprandType::reg:
    case OprandType::u8:
    case OprandType::i8:
      out.push_back(byte(0));
      return;
    case OprandType::u16le:
    case OprandType::i16le:
      out.insert(out.end(), {byte(0), byte(1)});
      return;
    case OprandType::u16be:
    case OprandType::i16be:
      out.insert(out.end(), {byte(1), byte(0)});
      return;
    case OprandType::u32le:
    case OprandType::i32le:
      out.insert(out.end(), {byte(0), byte(1), byte(2), byte(3)});
      return;
    case OprandType::u32be:
    case OprandType::i32be:
      out.insert(out.end(), {byte(3), byte(2), byte(1), byte(0)});
      return;
  }
}

std::vector<uint8_t> InstrOprand::toBytes(OprandType kind, int64_t value) {
  std::vector<uint8_t> out;
  appendBytes(kind, value, out);
  return out;
}

// ---------------------------------------------------------------------------------------
// Instr
// ---------------------------------------------------------------------------------------

Instr::Instr(std::string_view name, uint8_t opcode, std::span<const OprandType> kinds,
             std::span<const int64_t> oprands)
    : name_(name), opcode_(opcode) {
  // Lists that do not fit are marked here because both counts stay 0 on this path, and the length
  // comparison in appendBytes alone would take them for a match.
  if (kinds.size() > kinds_.size() || !oprands_.assign(oprands)) {
    paired_ = false;
    return;
  }
  std::copy(kinds.begin(), kinds.end(), kinds_.begin());
  kindCount_ = kinds.size();
  paired_ = kinds.size() == oprands.size();
}

Instr Instr::make(uint8_t opcode, std::initializer_list<int64_t> oprands) {
  // An opcode without a table entry has no kinds, so it encodes to its single byte when no
  // operands are given and to nothing otherwise.
  const InstrInfo* info = Instructions::getInstrInfoByOpcode(opcode);
  const std::span<const OprandType> kinds =
      info != nullptr ? info->oprandTypes() : std::span<const OprandType>();
  return Instr({}, opcode, kinds, std::span(oprands.begin(), oprands.size()));
}

std::optional<Instr> Instr::fromStream(MemoryStream& stream) {
  const size_t start = stream.position();
  const auto opcode = stream.u8();
  if (!opcode) return std::nullopt;
  const InstrInfo* info = Instructions::getInstrInfoByOpcode(static_cast<uint8_t>(*opcode));
  if (info == nullptr) {
    if (stream.log().wanted()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(*opcode));
      stream.log().line(std::string("Invalid opcode: ") + hex);
    }
    return std::nullopt;
  }
  auto oprands = InstrOprand::getOprands(stream, info->oprandTypes());
  if (!oprands) {
    if (stream.log().wanted()) {
      stream.log().line("stream pos " + std::to_string(start) + " instr: " +
                        std::string(info->name) + ", error: " +
                        std::string(MemoryStream::kOutOfRange));
    }
    stream.setPosition(start);
    return std::nullopt;
  }
  // paired_ keeps its default of true here: getOprands answered exactly one value for each kind.
  Instr instr;
  instr.name_ = info->name;
  instr.opcode_ = info->opcode;
  instr.kinds_ = info->kinds;
  instr.kindCount_ = info->oprandCount;
  instr.oprands_ = *oprands;
  return instr;
}

bool Instr::appendBytes(std::vector<uint8_t>& out) const {
  // Tested before the first push_back, so a false answer leaves out as it was.
  if (!paired_ || kindCount_ != oprands_.size()) return false;
  out.push_back(opcode_);
  for (size_t i = 0; i < kindCount_; ++i) InstrOprand::appendBytes(kinds_[i], oprands_[i], out);
  return true;
}

std::optional<std::vector<uint8_t>> Instr::toBytes() const {
  std::vector<uint8_t> out;
  if (!appendBytes(out)) return std::nullopt;
  return out;
}

std::string Instr::oprandToString(OprandType kind, int64_t value) const {
  if (kind == OprandType::reg) {
    const RegisterInfo* reg = Registers::getRegisterInfoById(value);
    return reg != nullptr ? std::string(reg->name) : std::string();
  }
  if (isJump()) {
    // Magnitude in upper-case hexadecimal; the most negative value has no positive twin.
    const uint64_t magnitude =
        value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Sixteen digits and the terminator are the most that 64 bits need; -3 has magnitude 3 and
    // prints as -0x3.
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(magnitude));
    return std::string(value < 0 ? "-0x" : "0x") + hex;
  }
  return std::to_string(value);
}

std::string Instr::toString() const {
  std::string text(name_);
  // The shorter list decides, so an unpaired instruction prints only the operands that have a
  // kind.
  const size_t count = std::min(kindCount_, oprands_.size());
  for (size_t i = 0; i < count; ++i) {
    text += ' ';
    text += oprandToString(kinds_[i], oprands_[i]);
    if (i + 1 < count) text += ' ';
  }
  return text;
}

bool operator==(const Instr& a, const Instr& b) {
  // An instruction from make has an empty name, so it differs from a decoded one that carries the
  // table's name.
  return a.name_ == b.name_ && std::ranges::equal(a.oprandTypes(), b.oprandTypes()) &&
         a.oprands_ == b.oprands_;
}

// Must take in nothing that operator== ignores, or equal instructions could hash differently;
// hence the opcode is left out.
size_t Instr::hash() const {
  size_t h = std::hash<std::string_view>{}(name_);
  auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  // The counts go in ahead of their lists, which marks where kinds end and operands begin.
  mix(kindCount_);
  for (const OprandType kind : oprandTypes()) mix(static_cast<size_t>(kind));
  mix(oprands_.size());
  for (const int64_t value : oprands_.span()) mix(std::hash<int64_t>{}(value));
  return h;
}

// ---------------------------------------------------------------------------------------
// Assembler
// ---------------------------------------------------------------------------------------

std::vector<Instr> Assembler::parseBytes(MemoryStream& stream) {
  std::vector<Instr> instrs;
  // The END or EXIT that stops decodeEach has been read but is not passed on, so the stream then
  // stands just after it.
  decodeEach(stream, [&instrs](const Instr& instr) { instrs.push_back(instr); });
  return instrs;
}

std::vector<Instr> Assembler::parseBytes(std::span<const uint8_t> bytes, Diagnostics& log) {
  // The stream lives only for this call and each Instr holds its own operand values, so the bytes
  // may be released after the return.
  MemoryStream stream(bytes, log);
  return parseBytes(stream);
}

}  // namespace quillon::script
