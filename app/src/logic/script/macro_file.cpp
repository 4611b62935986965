/*
 * Packs a macro's name and script into the bytes of a macro file, unpacks them again, and derives
 * a file name for export. Names are UTF-8 in memory but one byte per character in the file, so
 * both directions go through code points: nextCodePoint decodes and appendUtf8 encodes. Characters
 * above U+00FF do not survive the round trip.
 */
#include "logic/script/macro_file.h"

#include <algorithm>

namespace quillon::script {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point of UTF-8 text at `at`, moving past it; a malformed
// sequence gives U+FFFD and moves past its first byte.
char32_t nextCodePoint(std::string_view text, size_t& at) {
  // Needs `at` below the text's size. Every path moves `at` forward by at least one byte, which is
  // what ends the callers' loops.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    ++at;
    return kReplacement;
  }
  // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
  // is never read past it.
  if (text.size() - at < length) {
    ++at;
    return kReplacement;
  }
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = byte(at + i);
    if ((next & 0xC0u) != 0x80u) {
      ++at;
      return kReplacement;
    }
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (next & 0x3Fu);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  // Surrogates are refused too: ED A0 80 would decode to 0xD800.
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return value;
}

void appendUtf8(std::string& out, char32_t c) {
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

}  // namespace

std::vector<uint8_t> writeMacroFile(std::string_view name, std::span<const uint8_t> script) {
  std::vector<uint8_t> file;
  file.reserve(kMacroNameAreaSize + script.size());
  size_t at = 0;
  // The file's size doubles as the character count, so a two-byte "é" uses one place of the 128.
  // Malformed input decodes to U+FFFD and so becomes '?'.
  while (at < name.size() && file.size() < kMacroNameAreaSize) {
    const char32_t c = nextCodePoint(name, at);
    // A character that one byte cannot hold is written as '?'.
    file.push_back(c <= 0xFF ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?'));
  }
  file.resize(kMacroNameAreaSize, 0);
  file.insert(file.end(), script.begin(), script.end());
  return file;
}

std::optional<MacroFile> readMacroFile(std::span<const uint8_t> file) {
  // A file of exactly 128 bytes is refused as well, so a returned script has at least one byte.
  if (file.size() <= kMacroNameAreaSize) return std::nullopt;
  MacroFile macro;
  for (const uint8_t byte : file.first(kMacroNameAreaSize)) {
    if (byte != 0) appendUtf8(macro.name, byte);
  }
  const auto script = file.subspan(kMacroNameAreaSize);
  macro.script.assign(script.begin(), script.end());
  return macro;
}

std::string suggestedFileName(std::string_view macroName, std::string_view fallback) {
  std::string name;
  size_t at = 0;
  while (at < macroName.size()) {
    const char32_t c = nextCodePoint(macroName, at);
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    // Dropped characters leave no gap: "a/b" becomes "ab.macro".
    if (control || c == '/' || c == '\\' || c == kReplacement) continue;
    appendUtf8(name, c);
  }
  if (name.empty() || name == "." || name == "..") name = std::string(fallback);
  return name + std::string(kMacroFileExtension);
}

}  // namespace quillon::script
