// Byte-level primitives of the call bridge's format, shared by both halves of the bridge.
//
// Header-only, C++20, standard library only, and free of the library's internals, so that
// the application's bridge client and the library can both build on it:
//   - little-endian loads and stores of fixed-width numbers, written out byte by byte;
//   - Reader: a bounded cursor over (bytes, length) whose every read first checks that
//     enough bytes remain and never moves past the end;
//   - UTF-8 well-formedness (texts on the bridge must be well-formed);
//   - the 128-bit device id's decimal text: the writer's shortest form and the reader's
//     accepted forms (one optional "+", then digits, at most 2^128 - 1).
//
// Nothing here allocates on the strength of a count read from outside.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillon::wire {

// ---------------------------------------------------------------------------------------
// Little-endian numbers
// ---------------------------------------------------------------------------------------

template <class T>
concept WireNumber = std::is_integral_v<T> || std::is_same_v<T, float> || std::is_same_v<T, double>;

// The unsigned integer of the same width as T.
template <class T>
using WireBits = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t,
                       std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

// Writes `value` into out[0 .. sizeof(T)) least significant byte first.
template <WireNumber T>
inline void store_le(uint8_t* out, T value) {
  using Bits = WireBits<T>;
  Bits bits;
  if constexpr (std::is_same_v<T, bool>) {
    bits = value ? 1 : 0;
  } else {
    bits = std::bit_cast<Bits>(value);
  }
  for (size_t i = 0; i < sizeof(T); ++i) {
    out[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
}

// Reads a T from in[0 .. sizeof(T)), least significant byte first.
template <WireNumber T>
inline T load_le(const uint8_t* in) {
  using Bits = WireBits<T>;
  Bits bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    bits = static_cast<Bits>(bits | static_cast<Bits>(static_cast<Bits>(in[i]) << (8 * i)));
  }
  if constexpr (std::is_same_v<T, bool>) {
    return bits != 0;
  } else {
    return std::bit_cast<T>(bits);
  }
}

// ---------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------

// A cursor over `length` bytes. A read that does not fit leaves the position unchanged and
// answers false (or nothing); a successful read advances by exactly the bytes read.
class Reader {
 public:
  Reader(const uint8_t* data, size_t length) : data_(data), length_(data ? length : 0) {}
  explicit Reader(std::span<const uint8_t> bytes) : Reader(bytes.data(), bytes.size()) {}

  size_t position() const { return pos_; }
  size_t length() const { return length_; }
  size_t remaining() const { return length_ - pos_; }
  bool at_end() const { return pos_ == length_; }

  // The next `count` bytes, or nothing when fewer remain.
  std::optional<std::span<const uint8_t>> take(size_t count) {
    if (count > remaining()) return std::nullopt;
    std::span<const uint8_t> out(data_ + pos_, count);
    pos_ += count;
    return out;
  }

  template <WireNumber T>
  std::optional<T> read() {
    auto bytes = take(sizeof(T));
    if (!bytes) return std::nullopt;
    return load_le<T>(bytes->data());
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------------------

// True when `bytes` are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
inline bool is_well_formed_utf8(std::span<const uint8_t> bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (extra > n - i - 1) return false;
    if (bytes[i + 1] < lo || bytes[i + 1] > hi) return false;
    for (size_t k = 2; k <= extra; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// 128-bit device ids as decimal text
// ---------------------------------------------------------------------------------------

struct U128 {
  uint64_t high = 0;
  uint64_t low = 0;

  friend bool operator==(const U128&, const U128&) = default;
  friend auto operator<=>(const U128&, const U128&) = default;
};

namespace detail {

// value = value * 10 + digit; false on overflow (value then unspecified).
inline bool mul10_add(U128& value, uint32_t digit) {
  // Split into four 32-bit limbs, least significant first.
  uint64_t limbs[4] = {value.low & 0xFFFFFFFFu, value.low >> 32, value.high & 0xFFFFFFFFu,
                       value.high >> 32};
  uint64_t carry = digit;
  for (uint64_t& limb : limbs) {
    const uint64_t v = limb * 10 + carry;  // < 2^32 * 10 + 2^32: fits in 64 bits
    limb = v & 0xFFFFFFFFu;
    carry = v >> 32;
  }
  if (carry != 0) return false;
  value.low = limbs[0] | (limbs[1] << 32);
  value.high = limbs[2] | (limbs[3] << 32);
  return true;
}

// value /= 10, answering the remainder.
inline uint32_t divmod10(U128& value) {
  uint64_t limbs[4] = {value.low & 0xFFFFFFFFu, value.low >> 32, value.high & 0xFFFFFFFFu,
                       value.high >> 32};
  uint64_t rem = 0;
  for (int i = 3; i >= 0; --i) {
    const uint64_t cur = (rem << 32) | limbs[i];
    limbs[i] = cur / 10;
    rem = cur % 10;
  }
  value.low = limbs[0] | (limbs[1] << 32);
  value.high = limbs[2] | (limbs[3] << 32);
  return static_cast<uint32_t>(rem);
}

}  // namespace detail

// The shortest decimal form: no sign, no leading zeros, "0" for zero.
inline std::string format_u128_decimal(U128 value) {
  char digits[40];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + detail::divmod10(value));
  } while (value.high != 0 || value.low != 0);
  std::string out;
  out.reserve(n);
  while (n > 0) out.push_back(digits[--n]);
  return out;
}

// One optional leading "+", then one or more digits, of a value of at most 2^128 - 1
// (leading zeros allowed). Anything else (empty, a sign alone, "-", blanks, other
// characters, a larger value) answers nothing.
inline std::optional<U128> parse_u128_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  U128 value;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (!detail::mul10_add(value, static_cast<uint32_t>(c - '0'))) return std::nullopt;
  }
  return value;
}

}  // namespace quillon::wire
