/*
 * Keeps an encoding byte and the encoded text in step. `create` splits both out of one buffer,
 * `str` goes through the current encoding byte, and `encoding` rewrites the stored text before it
 * switches that byte. Lengths are computed from the decoded characters, not from the stored bytes.
 */
#include "api/veyra_device/structures/text_records.h"

#include <limits>
#include <utility>

#include "api/result.h"
#include "api/veyra_device/text_codec.h"

namespace quillon {
namespace {

bool names_encoding(uint8_t encoding_byte) {
  return encoding_byte == kEncodingByteGb18030 || encoding_byte == kEncodingByteUtf16Le ||
         encoding_byte == kEncodingByteUtf8;
}

uint64_t terminator_len(uint8_t encoding_byte) {
  return encoding_byte == kEncodingByteUtf16Le ? 2 : 1;
}

uint8_t encoded_length(uint8_t encoding_byte, char32_t cp) {
  const auto codec = encoding_byte == kEncodingByteGb18030   ? text::Codec::Gb18030
                     : encoding_byte == kEncodingByteUtf16Le ? text::Codec::Utf16Le
                                                             : text::Codec::Utf8;
  // The longest result is 8, the character reference written for U+E5E5 in GB18030, so the
  // narrowing loses nothing.
  return static_cast<uint8_t>(text::encoded_length(codec, cp));
}

}  // namespace

StringContent StringContent::create(RwBytes bytes) {
  const auto encoding_byte = bytes.u8(0);
  if (!encoding_byte) throw Panic("encoding not found in StringContent");
  // Must precede the subtraction below, which would wrap around for a length of 0.
  if (bytes.len() == 0) throw Panic("bytes not found in StringContent");
  auto text = bytes.ref_at(1, bytes.len() - 1);
  if (!text) throw Panic("bytes not found in StringContent");
  return StringContent(std::move(*text), *encoding_byte);
}

std::optional<std::string> StringContent::str(std::optional<std::string> value) {
  if (!encoding_byte_) return std::nullopt;
  return bytes_.str(*encoding_byte_, 0, std::move(value));
}

std::optional<uint8_t> StringContent::encoding(std::optional<uint8_t> value) {
  if (!value || !encoding_byte_ || !names_encoding(*value)) return encoding_byte_;
  // Read while the old encoding byte still applies, since that byte tells how to decode the stored
  // text.
  const auto text = str();
  if (!text) return encoding_byte_;

  // Keep the characters whose encoding, with the terminator, fits in the text view, so that
  // the bytes the keyboard receives (the view) hold a terminated text.
  const uint64_t limit = bytes_.len();
  const uint64_t terminator = terminator_len(*value);
  if (limit < terminator) return encoding_byte_;
  uint64_t used = 0;
  size_t keep = 0;
  for (const auto& c : text::characters(*text)) {
    const uint64_t n = encoded_length(*value, c.code_point);
    // `used` never passes `limit - terminator`, so this cannot wrap. With a limit of 8 in
    // UTF-16LE, three two-byte characters fit and a fourth finds no room.
    if (n > limit - terminator - used) break;
    used += n;
    // `end` counts bytes of the UTF-8 text, so `substr` cuts between characters.
    keep = c.end;
  }
  if (!bytes_.str(*value, 0, text->substr(0, keep))) return encoding_byte_;
  encoding_byte_ = value;
  return encoding_byte_;
}

uint16_t StringContent::len() {
  if (!encoding_byte_) return 0;
  const auto text = str();
  if (!text) return 0;
  uint64_t total = 0;
  for (const uint8_t n : get_str_len(*encoding_byte_, *text)) total += n;
  constexpr uint64_t kMax = std::numeric_limits<uint16_t>::max();
  return static_cast<uint16_t>(total < kMax ? total : kMax);
}

std::vector<uint8_t> StringContent::get_str_len(uint8_t encoding_byte, std::string text) {
  std::vector<uint8_t> out;
  // `len` relies on this empty answer to report 0 for a byte that names no encoding.
  if (!names_encoding(encoding_byte)) return out;
  for (const auto& c : text::characters(text)) out.push_back(encoded_length(encoding_byte, c.code_point));
  return out;
}

}  // namespace quillon
