/*
 * Turns arbitrary bytes into escaped text and checks them for UTF-8. Both jobs rest on one decoder
 * that judges a single sequence at a time and returns its length, or 0 for a bad one. The escaper
 * writes out a bad byte and goes on, while the validity check stops at the first.
 */
#include "api/debug_text.h"

#include <cstdint>
#include <cstdio>

namespace quillon {
namespace {

void append_hex_escape(std::string& out, const char* prefix, uint32_t value) {
  char buffer[16];
  // The longest result is a three-character prefix, eight hex digits, the brace and the
  // terminator: 13 bytes, so 16 hold it.
  std::snprintf(buffer, sizeof buffer, "%s%x}", prefix, value);
  out += buffer;
}

// Length of the valid UTF-8 sequence at text[i] and its code point; 0 when invalid.
size_t utf8_sequence(std::string_view text, size_t i, uint32_t& code_point) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(i);
  size_t length = 0;
  uint32_t cp = 0;
  uint32_t min = 0;
  if (b0 < 0x80) {
    code_point = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // Callers keep i below text.size(), so the subtraction can't wrap; a sequence cut off by the end
  // of the text is invalid.
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // The min test rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  code_point = cp;
  return length;
}

std::string escaped(std::string_view text, bool quote) {
  std::string out;
  out.reserve(text.size() + 2);
  if (quote) out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = 0;
    const size_t length = utf8_sequence(text, i, cp);
    if (length == 0) {
      // Only one byte is consumed, so decoding resumes at the very next one: E2 82 41 gives
      // \x{e2}\x{82}A.
      append_hex_escape(out, "\\x{", static_cast<uint8_t>(text[i]));
      ++i;
      continue;
    }
    if (quote && cp == '"') {
      out += "\\\"";
    } else if (quote && cp == '\\') {
      out += "\\\\";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == 0) {
      out += "\\0";
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      append_hex_escape(out, "\\u{", cp);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  if (quote) out.push_back('"');
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = 0;
    const size_t length = utf8_sequence(text, i, cp);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string quoted_text(std::string_view text) { return escaped(text, true); }
std::string printable_text(std::string_view text) { return escaped(text, false); }

}  // namespace quillon
