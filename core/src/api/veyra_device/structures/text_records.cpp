#include "api/veyra_device/structures/text_records.h"

#include <limits>
#include <utility>

#include "api/result.h"
#include "api/veyra_device/text_codec.h"

namespace quillon {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Character {
  char32_t code_point;
  size_t end;  // byte position in the UTF-8 text just behind the character
};

// The characters of a UTF-8 text. Malformed input becomes U+FFFD, one per maximal invalid
// subpart, as a standard UTF-8 decoder reads it.
std::vector<Character> characters(std::string_view s) {
  std::vector<Character> out;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<uint8_t>(s[i]);
    if (lead < 0x80) {
      out.push_back({lead, ++i});
      continue;
    }
    size_t need = 0;
    char32_t cp = 0;
    uint8_t lower = 0x80;
    uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      cp = lead & 0x0Fu;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      cp = lead & 0x07u;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      out.push_back({kReplacement, ++i});
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (size_t k = 0; k < need; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto c = static_cast<uint8_t>(s[j]);
      if (c < lower || c > upper) {
        ok = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // An invalid continuation byte is not consumed: it starts the next character.
    i = j;
    out.push_back({ok ? cp : kReplacement, i});
  }
  return out;
}

uint8_t utf8_length(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

std::string utf8_of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

bool names_encoding(uint8_t encoding_byte) {
  return encoding_byte == kEncodingByteGb18030 || encoding_byte == kEncodingByteUtf16Le ||
         encoding_byte == kEncodingByteUtf8;
}

uint64_t terminator_len(uint8_t encoding_byte) {
  return encoding_byte == kEncodingByteUtf16Le ? 2 : 1;
}

uint8_t encoded_length(uint8_t encoding_byte, char32_t cp) {
  switch (encoding_byte) {
    case kEncodingByteGb18030:
      return static_cast<uint8_t>(text::encode_gb18030(utf8_of(cp)).size());
    case kEncodingByteUtf16Le:
      return cp > 0xFFFF ? 4 : 2;
    default:
      return utf8_length(cp);
  }
}

}  // namespace

StringContent StringContent::create(RwBytes bytes) {
  const auto encoding_byte = bytes.u8(0);
  if (!encoding_byte) throw Panic("encoding not found in StringContent");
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
  const auto text = str();
  if (!text) return encoding_byte_;

  // Keep the characters whose encoding, with the terminator, fits in the text view, so that
  // the bytes the keyboard receives (the view) hold a terminated text.
  const uint64_t limit = bytes_.len();
  const uint64_t terminator = terminator_len(*value);
  if (limit < terminator) return encoding_byte_;
  uint64_t used = 0;
  size_t keep = 0;
  for (const auto& c : characters(*text)) {
    const uint64_t n = encoded_length(*value, c.code_point);
    if (n > limit - terminator - used) break;
    used += n;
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
  if (!names_encoding(encoding_byte)) return out;
  for (const auto& c : characters(text)) out.push_back(encoded_length(encoding_byte, c.code_point));
  return out;
}

}  // namespace quillon
