// Device ids: the 128-bit number that names one connected keyboard.
//
// An id is the value of a random version-4 UUID (122 random bits, version nibble 4, variant
// bits 10) read as one big-endian 128-bit integer. It crosses the call bridge as decimal
// text; diagnostics print it in upper-case hexadecimal without leading zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

struct DeviceId {
  uint64_t high = 0;  // the UUID's first eight bytes, big-endian
  uint64_t low = 0;   // its last eight bytes

  // A fresh random version-4 id from the operating system's random source.
  static DeviceId random_v4();

  // "0" ... "340282366920938463463374607431768211455".
  std::string to_decimal() const;
  // Decimal digits only (no sign, no blanks; leading zeros allowed) of a value below 2^128;
  // absent otherwise.
  static std::optional<DeviceId> from_decimal(std::string_view text);
  // Upper-case hexadecimal, no prefix, no leading zeros ("0" for zero).
  std::string to_hex() const;

  friend bool operator==(const DeviceId&, const DeviceId&) = default;
  friend auto operator<=>(const DeviceId&, const DeviceId&) = default;
};

struct DeviceIdHash {
  size_t operator()(const DeviceId& id) const noexcept {
    // The bits are random already; mixing the halves is enough.
    return std::hash<uint64_t>{}(id.high ^ (id.low * 0x9E3779B97F4A7C15ULL));
  }
};

}  // namespace quillon
