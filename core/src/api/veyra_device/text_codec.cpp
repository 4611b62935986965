// Text codecs: UTF-8, UTF-16LE/BE and GB18030 decoders after the WHATWG Encoding Standard,
// and the UTF-8, UTF-16LE and GB18030 encoders.
//
// Every decoder walks its input once with an index that only moves forward past a consumed
// lead byte; where the standard "prepends" bytes to the stream after an error, the walk
// steps back to the first of them, which it has not consumed yet. Each error consumes at
// least one byte, so every walk ends.
#include "api/veyra_device/text_codec.h"

#include <algorithm>
#include <array>

namespace quillon::text {
namespace {

struct Gb18030Range {
  uint32_t pointer;
  uint32_t code_point;
};

#include "api/veyra_device/gb18030_index.inc"

static_assert(kGb18030Index.size() == 126 * 190);

constexpr char32_t kReplacement = 0xFFFD;


// ---------------------------------------------------------------------------------------
// UTF-8

// The WHATWG UTF-8 decoder: calls emit(code point, end) for every character, `end` being the
// position just behind it, U+FFFD for every
// maximal invalid subpart, and one U+FFFD when the input ends inside a sequence.
template <class Emit>
void for_each_utf8(std::span<const uint8_t> in, Emit&& emit) {
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = in[i];
    if (b < 0x80) {
      ++i;
      emit(char32_t{b}, i);
      continue;
    }
    size_t needed = 0;
    char32_t cp = 0;
    uint8_t lower = 0x80;
    uint8_t upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
      needed = 2;
      cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
      needed = 3;
      cp = b & 0x07u;
    } else {
      ++i;
      emit(kReplacement, i);
      continue;
    }
    ++i;
    size_t seen = 0;
    while (seen < needed) {
      if (i >= n) break;  // ends inside the sequence
      const uint8_t c = in[i];
      if (c < lower || c > upper) break;  // c is not consumed: it starts what follows
      lower = 0x80;
      upper = 0xBF;
      cp = (cp << 6) | (c & 0x3Fu);
      ++seen;
      ++i;
    }
    emit(seen == needed ? cp : kReplacement, i);
  }
}

// ---------------------------------------------------------------------------------------
// UTF-16

template <bool kBigEndian>
std::string decode_utf16(std::span<const uint8_t> in) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  const size_t n = in.size();
  size_t i = 0;
  const auto unit_at = [&](size_t at) -> char32_t {
    return kBigEndian ? static_cast<char32_t>((in[at] << 8) | in[at + 1])
                      : static_cast<char32_t>(in[at] | (in[at + 1] << 8));
  };
  while (i + 1 < n) {
    const char32_t unit = unit_at(i);
    i += 2;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out, kReplacement);  // trail surrogate without a lead
      continue;
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_utf8(out, unit);
      continue;
    }
    // A lead surrogate: it pairs with a trail surrogate that follows at once.
    if (i + 1 >= n) {
      // The input ends after the lead (maybe with one odd byte): one U+FFFD in all.
      append_utf8(out, kReplacement);
      return out;
    }
    const char32_t next = unit_at(i);
    if (next >= 0xDC00 && next <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
      i += 2;
    } else {
      append_utf8(out, kReplacement);  // `next` is decoded on its own in the next turn
    }
  }
  if (i < n) append_utf8(out, kReplacement);  // an odd last byte
  return out;
}

// ---------------------------------------------------------------------------------------
// GB18030

constexpr uint32_t kLastBmpPointer = 39419;
constexpr uint32_t kFirstSupplementaryPointer = 189000;
constexpr uint32_t kLastPointer = 1237575;
constexpr uint32_t kPointerOfE7C7 = 7457;

// The code point of a four-byte pointer, or 0 when it has none.
char32_t ranges_code_point(uint32_t pointer) {
  if ((pointer > kLastBmpPointer && pointer < kFirstSupplementaryPointer) ||
      pointer > kLastPointer) {
    return 0;
  }
  if (pointer == kPointerOfE7C7) return 0xE7C7;
  if (pointer >= kFirstSupplementaryPointer) return 0x10000 + (pointer - kFirstSupplementaryPointer);
  const auto after = std::upper_bound(
      kGb18030Ranges.begin(), kGb18030Ranges.end(), pointer,
      [](uint32_t p, const Gb18030Range& r) { return p < r.pointer; });
  const Gb18030Range& run = *(after - 1);  // the first run starts at pointer 0
  return run.code_point + (pointer - run.pointer);
}

// The four-byte pointer of a code point that has no shorter code (U+0080 and above).
uint32_t ranges_pointer(char32_t cp) {
  if (cp == 0xE7C7) return kPointerOfE7C7;
  if (cp >= 0x10000) return kFirstSupplementaryPointer + (cp - 0x10000);
  const auto after = std::upper_bound(
      kGb18030Ranges.begin(), kGb18030Ranges.end(), cp,
      [](char32_t c, const Gb18030Range& r) { return c < r.code_point; });
  const Gb18030Range& run = *(after - 1);  // the first run starts at U+0080
  return run.pointer + (cp - run.code_point);
}

// Code point -> first two-byte pointer + 1 (0: none), built at compile time.
constexpr auto kGb18030Reverse = [] {
  std::array<uint16_t, 0x10000> reverse{};
  for (size_t p = kGb18030Index.size(); p-- > 0;) {
    reverse[kGb18030Index[p]] = static_cast<uint16_t>(p + 1);
  }
  return reverse;
}();

// The encoder's own codes for private-use code points whose two-byte codes now stand for
// the characters themselves; old texts keep their bytes.
struct PuaCode {
  char32_t code_point;
  uint8_t lead;
  uint8_t trail;
};
constexpr std::array<PuaCode, 18> kGb18030EncoderPua = {{
    {0xE78D, 0xA6, 0xD9}, {0xE78E, 0xA6, 0xDA}, {0xE78F, 0xA6, 0xDB}, {0xE790, 0xA6, 0xDC},
    {0xE791, 0xA6, 0xDD}, {0xE792, 0xA6, 0xDE}, {0xE793, 0xA6, 0xDF}, {0xE794, 0xA6, 0xEC},
    {0xE795, 0xA6, 0xED}, {0xE796, 0xA6, 0xF3}, {0xE81E, 0xFE, 0x59}, {0xE826, 0xFE, 0x61},
    {0xE82B, 0xFE, 0x66}, {0xE82C, 0xFE, 0x67}, {0xE832, 0xFE, 0x6D}, {0xE843, 0xFE, 0x7E},
    {0xE854, 0xFE, 0x90}, {0xE864, 0xFE, 0xA0},
}};

std::string decode_gb18030(std::span<const uint8_t> in) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  const size_t n = in.size();
  size_t i = 0;
  const auto in_range = [](uint8_t b, uint8_t lo, uint8_t hi) { return b >= lo && b <= hi; };
  while (i < n) {
    const uint8_t first = in[i];
    if (first < 0x80) {
      out.push_back(static_cast<char>(first));
      ++i;
      continue;
    }
    if (first == 0x80) {
      append_utf8(out, 0x20AC);
      ++i;
      continue;
    }
    if (first == 0xFF) {
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    // first is a lead byte 0x81..0xFE.
    if (i + 1 >= n) {
      append_utf8(out, kReplacement);
      break;
    }
    const uint8_t second = in[i + 1];
    if (in_range(second, 0x30, 0x39)) {
      // Four-byte code: lead, digit, 0x81..0xFE, digit.
      if (i + 2 >= n) {
        append_utf8(out, kReplacement);
        break;
      }
      const uint8_t third = in[i + 2];
      if (!in_range(third, 0x81, 0xFE)) {
        append_utf8(out, kReplacement);
        i += 1;  // second and third are read again
        continue;
      }
      if (i + 3 >= n) {
        append_utf8(out, kReplacement);
        break;
      }
      const uint8_t fourth = in[i + 3];
      if (!in_range(fourth, 0x30, 0x39)) {
        append_utf8(out, kReplacement);
        i += 1;  // second, third and fourth are read again
        continue;
      }
      const uint32_t pointer = (uint32_t{first} - 0x81) * (10 * 126 * 10) +
                               (uint32_t{second} - 0x30) * (10 * 126) +
                               (uint32_t{third} - 0x81) * 10 + (uint32_t{fourth} - 0x30);
      const char32_t cp = ranges_code_point(pointer);
      append_utf8(out, cp != 0 ? cp : kReplacement);
      i += 4;
      continue;
    }
    // Two-byte code.
    const bool trail = in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE);
    if (trail) {
      const uint32_t pointer =
          (uint32_t{first} - 0x81) * 190 + (uint32_t{second} - (second < 0x7F ? 0x40 : 0x41));
      const char32_t cp = kGb18030Index[pointer];
      if (cp != 0) {
        append_utf8(out, cp);
        i += 2;
        continue;
      }
    }
    append_utf8(out, kReplacement);
    // An ASCII byte after the lead is read again; any other is part of the error.
    i += second < 0x80 ? 1 : 2;
  }
  return out;
}

void append_gb18030(std::vector<uint8_t>& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<uint8_t>(cp));
    return;
  }
  if (cp == 0xE5E5) {
    // No code for it: the encoder's "html" error mode writes a character reference.
    static constexpr std::string_view kReference = "&#58853;";
    out.insert(out.end(), kReference.begin(), kReference.end());
    return;
  }
  if (cp >= kGb18030EncoderPua.front().code_point && cp <= kGb18030EncoderPua.back().code_point) {
    for (const PuaCode& pua : kGb18030EncoderPua) {
      if (pua.code_point == cp) {
        out.push_back(pua.lead);
        out.push_back(pua.trail);
        return;
      }
    }
  }
  if (cp < 0x10000) {
    const uint16_t slot = kGb18030Reverse[cp];
    if (slot != 0) {
      const uint32_t pointer = slot - 1u;
      const uint32_t trail = pointer % 190;
      out.push_back(static_cast<uint8_t>(pointer / 190 + 0x81));
      out.push_back(static_cast<uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41)));
      return;
    }
  }
  uint32_t pointer = ranges_pointer(cp);
  const uint32_t b1 = pointer / (10 * 126 * 10);
  pointer %= 10 * 126 * 10;
  const uint32_t b2 = pointer / (10 * 126);
  pointer %= 10 * 126;
  const uint32_t b3 = pointer / 10;
  const uint32_t b4 = pointer % 10;
  out.push_back(static_cast<uint8_t>(b1 + 0x81));
  out.push_back(static_cast<uint8_t>(b2 + 0x30));
  out.push_back(static_cast<uint8_t>(b3 + 0x81));
  out.push_back(static_cast<uint8_t>(b4 + 0x30));
}

std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::string decode(Codec codec, std::span<const uint8_t> bytes) {
  switch (codec) {
    case Codec::Utf8: {
      if (!check_utf8(bytes)) return std::string(bytes.begin(), bytes.end());
      std::string out;
      out.reserve(bytes.size() + 2);
      for_each_utf8(bytes, [&](char32_t cp, size_t) { append_utf8(out, cp); });
      return out;
    }
    case Codec::Utf16Le: return decode_utf16<false>(bytes);
    case Codec::Utf16Be: return decode_utf16<true>(bytes);
    case Codec::Gb18030: return decode_gb18030(bytes);
  }
  return {};
}

std::string decode_sniffing_bom(Codec fallback, std::span<const uint8_t> bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return decode(Codec::Utf8, bytes.subspan(3));
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    return decode(Codec::Utf16Be, bytes.subspan(2));
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return decode(Codec::Utf16Le, bytes.subspan(2));
  }
  return decode(fallback, bytes);
}

std::vector<uint8_t> encode_utf8(std::string_view text) {
  const auto in = as_bytes(text);
  if (!check_utf8(in)) return {in.begin(), in.end()};
  const std::string clean = decode(Codec::Utf8, in);
  return {clean.begin(), clean.end()};
}

std::vector<uint8_t> encode_utf16le(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() * 2);
  const auto unit = [&](uint32_t u) {
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  for_each_utf8(as_bytes(text), [&](char32_t cp, size_t) {
    if (cp < 0x10000) {
      unit(cp);
    } else {
      const uint32_t v = cp - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    }
  });
  return out;
}

std::vector<uint8_t> encode_gb18030(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() + 4);
  for_each_utf8(as_bytes(text), [&](char32_t cp, size_t) { append_gb18030(out, cp); });
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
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
}

std::vector<Character> characters(std::string_view text) {
  std::vector<Character> out;
  for_each_utf8(as_bytes(text), [&](char32_t cp, size_t end) { out.push_back({cp, end}); });
  return out;
}

size_t encoded_length(Codec codec, char32_t code_point) {
  switch (codec) {
    case Codec::Utf16Le:
    case Codec::Utf16Be:
      return code_point > 0xFFFF ? 4 : 2;
    case Codec::Gb18030: {
      std::vector<uint8_t> out;
      append_gb18030(out, code_point);
      return out.size();
    }
    case Codec::Utf8:
      break;
  }
  if (code_point < 0x80) return 1;
  if (code_point < 0x800) return 2;
  if (code_point < 0x10000) return 3;
  return 4;
}

std::string Utf8Error::describe() const {
  if (error_len == 0) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
  }
  return "invalid utf-8 sequence of " + std::to_string(error_len) + " bytes from index " +
         std::to_string(valid_up_to);
}

std::optional<Utf8Error> check_utf8(std::span<const uint8_t> bytes) {
  const size_t n = bytes.size();
  size_t i = 0;
  const auto continuation = [](uint8_t b) { return (b & 0xC0) == 0x80; };
  while (i < n) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    const auto invalid = [&](size_t len) { return Utf8Error{i, len}; };
    const auto incomplete = [&] { return Utf8Error{i, 0}; };
    if (b >= 0xC2 && b <= 0xDF) {
      if (i + 1 >= n) return incomplete();
      if (!continuation(bytes[i + 1])) return invalid(1);
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (i + 1 >= n) return incomplete();
      const uint8_t c = bytes[i + 1];
      const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80;
      const uint8_t hi = b == 0xED ? 0x9F : 0xBF;
      if (c < lo || c > hi) return invalid(1);
      if (i + 2 >= n) return incomplete();
      if (!continuation(bytes[i + 2])) return invalid(2);
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (i + 1 >= n) return incomplete();
      const uint8_t c = bytes[i + 1];
      const uint8_t lo = b == 0xF0 ? 0x90 : 0x80;
      const uint8_t hi = b == 0xF4 ? 0x8F : 0xBF;
      if (c < lo || c > hi) return invalid(1);
      if (i + 2 >= n) return incomplete();
      if (!continuation(bytes[i + 2])) return invalid(2);
      if (i + 3 >= n) return incomplete();
      if (!continuation(bytes[i + 3])) return invalid(3);
      i += 4;
    } else {
      return invalid(1);
    }
  }
  return std::nullopt;
}

}  // namespace quillon::text
