/*
 * Rewrites a text one code point at a time: decode reads it, shown swaps it if it must not be
 * drawn as it is, append encodes the result as UTF-8 again.
 */
#include "device/shown_name.h"

#include <cstdint>

namespace quillon::model {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at `at` and the bytes it takes; a byte that begins no well-formed UTF-8
// sequence (a stray continuation, an overlong form, a surrogate, past U+10FFFF, cut short) is
// one byte of U+FFFD.
char32_t decode(std::string_view text, size_t at, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  // Set before any return, so a malformed sequence costs one byte and the bytes after it are
  // decoded afresh: E2 82 at the end of the text gives two U+FFFD.
  length = 1;
  if (lead < 0x80) return lead;
  size_t need = 0;
  char32_t value = 0;
  // C0 and C1 could only begin overlong forms, so the overlong check below needs just the three-
  // and four-byte cases.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    value = lead & 0x07u;
  } else {
    return kReplacement;
  }
  if (text.size() - at < need) return kReplacement;
  for (size_t i = 1; i < need; ++i) {
    const uint8_t next = byte(at + i);
    if ((next & 0xC0u) != 0x80u) return kReplacement;
    // Each continuation adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (next & 0x3Fu);
  }
  const bool overlong = (need == 3 && value < 0x800) || (need == 4 && value < 0x10000);
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
  length = need;
  return value;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// What stands for `c` where it is shown.
char32_t shown(char32_t c) {
  // The control pictures lie in the same order as the controls, so an offset is enough: 0x1B
  // becomes 0x241B.
  if (c < 0x20) return 0x2400 + c;
  if (c == 0x7F) return 0x2421;
  if (c >= 0x80 && c <= 0x9F) return kReplacement;
  if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
      (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029) {
    return kReplacement;
  }
  return c;
}

}  // namespace

std::string shownName(std::string_view text) {
  std::string out;
  // Only a first guess: a one-byte control grows to three bytes.
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t length = 1;
    const char32_t c = decode(text, at, length);
    append(out, shown(c));
    at += length;
  }
  return out;
}

}  // namespace quillon::model
