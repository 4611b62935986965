// The text record: a text as the keyboard stores it.
//
// A StringContent is a pair: an optional encoding byte held in the record itself (2 =
// GB18030, 3 = UTF-16LE, 4 = UTF-8; it travels in the report header, not in the buffer) and
// a view of the encoded text, which ends at its terminator (one zero byte, two for UTF-16LE)
// or at the end of the buffer. Reading GB18030 or UTF-16LE honours a byte-order mark, so a
// stored text may also be UTF-8 or UTF-16BE; writing uses the record's own encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/veyra_device/byte_converter.h"
#include "api/veyra_device/structures/record.h"

namespace quillon {

class StringContent final : public Record<StringContent> {
 public:
  static constexpr std::string_view kBridgeName = "StringContent";
  // The encoding byte of a record made by new_ or empty.
  static constexpr uint8_t kDefaultEncodingByte = kEncodingByteUtf16Le;

  StringContent() = default;
  explicit StringContent(RwBytes bytes,
                         std::optional<uint8_t> encoding_byte = kDefaultEncodingByte)
      : Record(std::move(bytes)), encoding_byte_(encoding_byte) {}

  // A record over `bytes` = the encoding byte, then the text. The text view is the sub-view
  // from relative offset 1 (length len - 1) sharing the buffer; nothing is written. Throws
  // Panic("encoding not found in StringContent") when the first byte lies outside the
  // buffer, Panic("bytes not found in StringContent") for an empty view or a text view that
  // does not lie within the buffer.
  static StringContent create(RwBytes bytes);

  // Same encoding byte, over a copy of the whole buffer (same offset and length).
  StringContent deep_clone() const { return StringContent(bytes_.deep_clone(), encoding_byte_); }

  std::optional<uint8_t> auto_accessor_get_encoding_byte() const { return encoding_byte_; }
  // Absent removes the encoding byte. The text bytes are not touched.
  void auto_accessor_set_encoding_byte(std::optional<uint8_t> encoding_byte) {
    encoding_byte_ = encoding_byte;
  }

  // The text from the view's base, read or written by the text accessor of RwBytes with the
  // record's encoding byte (the bound is the whole buffer). Absent without an encoding byte.
  std::optional<std::string> str(std::optional<std::string> value = std::nullopt);

  // Without a value: the encoding byte (possibly absent). With a value E: converts the text
  // to E, keeping the longest leading run of characters whose encoding and terminator fit in
  // the view's length, writes it, and only then makes E the encoding byte and answers it.
  // When there is no encoding byte, no text, E names no encoding or the write fails, the
  // record stays byte for byte as it was and the call answers its unchanged encoding byte.
  std::optional<uint8_t> encoding(std::optional<uint8_t> value = std::nullopt);

  // The encoded length of the text without its terminator; 0 without an encoding byte or
  // text. Saturates at 65535.
  uint16_t len();

  // The length of the text view.
  uint64_t bytes_len() const { return bytes_.len(); }

  // One entry per character of `text`: the bytes it takes alone in `encoding_byte` (2:
  // GB18030, 1, 2 or 4; 3: UTF-16LE, 2 or 4; 4: UTF-8, 1 to 4). Empty for any other byte.
  // Terminators and byte-order marks are not counted; malformed UTF-8 counts as U+FFFD.
  static std::vector<uint8_t> get_str_len(uint8_t encoding_byte, std::string text);

 private:
  std::optional<uint8_t> encoding_byte_ = kDefaultEncodingByte;
};

}  // namespace quillon
