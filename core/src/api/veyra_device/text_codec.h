// Text codecs of the device library: UTF-8, UTF-16LE, UTF-16BE and GB18030.
//
// The decoders follow the WHATWG Encoding Standard: malformed input becomes U+FFFD and
// decoding goes on, so a decoder always answers a text. Texts inside the library are UTF-8
// std::strings. The encoders read their input as UTF-8 (malformed input as U+FFFD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::text {

enum class Codec { Utf8, Utf16Le, Utf16Be, Gb18030 };

// Decodes `bytes` in `codec`, without byte-order-mark handling.
std::string decode(Codec codec, std::span<const uint8_t> bytes);

// WHATWG "decode": a leading byte-order mark (EF BB BF, FF FE, FE FF) selects UTF-8,
// UTF-16LE or UTF-16BE and is removed; without one the bytes are decoded in `fallback`.
std::string decode_sniffing_bom(Codec fallback, std::span<const uint8_t> bytes);

// Encoders, without terminator and without byte-order mark.
std::vector<uint8_t> encode_utf8(std::string_view text);
std::vector<uint8_t> encode_utf16le(std::string_view text);
std::vector<uint8_t> encode_gb18030(std::string_view text);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t code_point);

// One character of a UTF-8 text as the WHATWG UTF-8 decoder reads it (U+FFFD for each
// maximal invalid subpart), with the byte position just behind it.
struct Character {
  char32_t code_point;
  size_t end;
};
std::vector<Character> characters(std::string_view text);

// The number of bytes `code_point` takes in `codec`, without terminator.
size_t encoded_length(Codec codec, char32_t code_point);

// The first invalid sequence of a byte string that is not valid UTF-8.
struct Utf8Error {
  size_t valid_up_to = 0;
  // Length of the invalid sequence; 0 when the bytes end inside a sequence.
  size_t error_len = 0;

  // "invalid utf-8 sequence of N bytes from index I" or
  // "incomplete utf-8 byte sequence from index I".
  std::string describe() const;
};

// Absent when `bytes` are valid UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
std::optional<Utf8Error> check_utf8(std::span<const uint8_t> bytes);
inline std::optional<Utf8Error> check_utf8(std::string_view s) {
  return check_utf8(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

}  // namespace quillon::text
