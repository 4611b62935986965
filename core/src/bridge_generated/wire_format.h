// The bridge's byte format: one bounded reader and one writer.
//
// Every multi-byte number is little-endian, written out byte by byte. Values follow each
// other with nothing between them; the function's signature says what comes next. A text,
// byte list, list or map starts with a signed 32-bit count; a count of zero or less is an
// empty value.
//
// The reader never reads past the data length and never reserves memory from a count: a
// count larger than the bytes that follow fails at the first missing element. Every failure
// is a Panic, which the wire function answers as the call's panic result.
//
// Both build on the primitives that the application's half uses too (quillon/bridge_wire.h:
// the bounded cursor and the little-endian loads and stores); what they add is the
// library's failure reporting and the counted values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/result.h"
#include "quillon/bridge_wire.h"

namespace quillon::bridge {

// The action byte that opens every result frame.
enum class Action : uint8_t {
  success = 0,
  error = 1,
  end_of_stream = 2,
  panic = 3,
};

// The prefix of the panic text for an enumeration tag that names no variant.
inline constexpr std::string_view kUnreachablePrefix = "internal error: entered unreachable code: ";

class Reader {
 public:
  Reader(const uint8_t* data, size_t length) : in_(data, length) {}

  size_t position() const { return in_.position(); }
  size_t length() const { return in_.length(); }
  size_t remaining() const { return in_.remaining(); }

  uint8_t u8() { return number<uint8_t>(); }
  uint16_t u16() { return number<uint16_t>(); }
  uint32_t u32() { return number<uint32_t>(); }
  uint64_t u64() { return number<uint64_t>(); }
  // The next `n` bytes, in place.
  std::span<const uint8_t> take(size_t n);
  // A signed 32-bit count; zero or less reads as 0.
  uint32_t count();
  // A text: the count, then UTF-8 bytes, which must be well-formed.
  std::string text();
  // A byte list.
  std::vector<uint8_t> bytes();

  // The end check after the last argument: every byte was read.
  void finish() const;

 private:
  template <wire::WireNumber T>
  T number() {
    return wire::load_le<T>(take(sizeof(T)).data());
  }

  wire::Reader in_;
};

class Writer {
 public:
  Writer() = default;
  explicit Writer(Action action) { u8(static_cast<uint8_t>(action)); }

  void u8(uint8_t v) { bytes_.push_back(v); }
  void u16(uint16_t v) { number(v); }
  void u32(uint32_t v) { number(v); }
  void u64(uint64_t v) { number(v); }
  void append(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  // A count of `n` elements; fails for more than the signed 32-bit range holds.
  void count(size_t n);
  void text(std::string_view text);
  void bytes(std::span<const uint8_t> bytes);

  const std::vector<uint8_t>& data() const { return bytes_; }
  std::vector<uint8_t> take() && { return std::move(bytes_); }

 private:
  template <wire::WireNumber T>
  void number(T v) {
    uint8_t out[sizeof(T)];
    wire::store_le(out, v);
    append(out);
  }

  std::vector<uint8_t> bytes_;
};

// The panic frame: action byte 3 and the message as a text (cut, at a character boundary,
// to what a frame can hold).
std::vector<uint8_t> panic_frame(std::string_view message);

// The message of the exception being handled (inside a catch block), or a fixed text for
// one that carries no text.
std::string current_exception_text();

}  // namespace quillon::bridge
