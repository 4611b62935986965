// Drives every RwBytes converter and every text codec with hostile input.
//
// The input is split into: a few control bytes (an encoding byte, offsets, lengths, which
// optional values are given), a buffer, and a text. Nothing may crash, read or write outside
// a buffer, or change a buffer's length; decoders must answer valid UTF-8; and the round trips
// that hold for valid input are checked.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/utility.h"
#include "api/veyra_device/byte_converter.h"
#include "api/veyra_device/text_codec.h"

namespace {

using quillon::RwBytes;
namespace text = quillon::text;

// Aborting makes libFuzzer keep the input as a crash. The message goes to standard error because
// LLVMFuzzerInitialize sends standard output to /dev/null.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// The span borrows the string's storage, so the string must outlive it and stay unchanged.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

bool valid_utf8(const std::string& s) { return !text::check_utf8(s).has_value(); }

// Code points of valid UTF-8.
std::vector<char32_t> code_points(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    // The lead byte alone decides the length and s[i + k] is read without a bounds check, so
    // callers must establish valid UTF-8 first; a truncated sequence would run past the end.
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
    // Each continuation byte adds six bits. E2 82 AC starts as 0x2, becomes 0x82 and ends as
    // 0x20AC.
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3Fu);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Whether GB18030 gives a text back unchanged: U+E5E5 has no code, and the private-use code
// points of the 18 moved codes come back as the characters themselves.
bool gb18030_round_trips(const std::string& s) {
  for (char32_t cp : code_points(s)) {
    // The range holds ten code points and the single values eight, which together are the 18 moved
    // codes.
    if (cp == 0xE5E5 || (cp >= 0xE78D && cp <= 0xE796) || cp == 0xE81E || cp == 0xE826 ||
        cp == 0xE82B || cp == 0xE82C || cp == 0xE832 || cp == 0xE843 || cp == 0xE854 ||
        cp == 0xE864) {
      return false;
    }
  }
  return true;
}

void fuzz_codecs(const std::vector<uint8_t>& bytes, const std::string& txt) {
  const std::span<const uint8_t> in(bytes);
  for (auto codec : {text::Codec::Utf8, text::Codec::Utf16Le, text::Codec::Utf16Be,
                     text::Codec::Gb18030}) {
    // The braced list keeps both strings alive for the whole loop, so the reference and the spans
    // made from it stay valid.
    for (const std::string& decoded :
         {text::decode(codec, in), text::decode_sniffing_bom(codec, in)}) {
      check(valid_utf8(decoded), "a decoder answered invalid UTF-8");
      // Whatever a decoder answers encodes and decodes back.
      check(text::decode(text::Codec::Utf8, bytes_of(decoded)) == decoded, "utf8 of decoded");
      const auto u16 = text::encode_utf16le(decoded);
      check(text::decode(text::Codec::Utf16Le, u16) == decoded, "utf16 round trip of decoded");
      // Encoding runs even for text that cannot round trip, so the encoder still meets those code
      // points; only the comparison is skipped.
      const auto gb = text::encode_gb18030(decoded);
      if (gb18030_round_trips(decoded)) {
        check(text::decode(text::Codec::Gb18030, gb) == decoded, "gb18030 round trip of decoded");
      }
    }
  }

  // check_utf8 and the lossy UTF-8 decoder agree on what is valid.
  const auto error = text::check_utf8(in);
  const std::string lossy = text::decode(text::Codec::Utf8, in);
  // The size test must come first, since std::equal walks the whole of lossy and would read past a
  // shorter input. The byte comparison is needed as well: U+FFFD takes three bytes, so replacing a
  // malformed run of three would keep the size.
  check(!error == (lossy.size() == bytes.size() &&
                   std::equal(lossy.begin(), lossy.end(), bytes.begin(),
                              [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; })),
        "check_utf8 and the decoder disagree");
  if (error) {
    check(error->valid_up_to < bytes.size() && error->error_len <= 3, "error position");
    check(!text::check_utf8(in.first(error->valid_up_to)), "prefix before the error is valid");
    // Length 0 marks a sequence cut off by the end of the input. As a sequence has at most four
    // bytes, at most three can remain: with 10 bytes an error at 7 passes (11 > 10), one at 6 does
    // not.
    if (error->error_len == 0) {
      check(error->valid_up_to + 4 > bytes.size(), "incomplete only near the end");
    }
  }
  const auto safe = quillon::safe_string_from_utf8(bytes);
  check(safe.ok() == !error, "safe_string_from_utf8 agrees with check_utf8");

  // The encoders take any std::string (malformed parts as U+FFFD).
  const auto u8 = text::encode_utf8(txt);
  const auto u16 = text::encode_utf16le(txt);
  const auto gb = text::encode_gb18030(txt);
  check(!text::check_utf8(u8), "encode_utf8 answered invalid UTF-8");
  check(u16.size() % 2 == 0, "odd UTF-16 length");
  // Malformed text is left out because its replaced parts could not compare equal to the original.
  if (valid_utf8(txt)) {
    check(std::string(u8.begin(), u8.end()) == txt, "utf8 round trip");
    check(text::decode(text::Codec::Utf16Le, u16) == txt, "utf16 round trip");
    if (gb18030_round_trips(txt)) {
      check(text::decode(text::Codec::Gb18030, gb) == txt, "gb18030 round trip");
    }
  }
}

uint64_t pick_offset(FuzzedDataProvider& fdp) {
  // Mostly small, sometimes near the end of the 64-bit range.
  const auto small = fdp.ConsumeIntegral<uint8_t>();
  // A value of 3 gives either 3 or UINT64_MAX - 3, and adding 8 to the latter wraps round to 4,
  // which is the kind of sum a bounds check must survive. Once the input is used up, both draws
  // give zero and the result is UINT64_MAX.
  return fdp.ConsumeBool() ? small : UINT64_MAX - small;
}

void fuzz_converters(FuzzedDataProvider& fdp, std::vector<uint8_t> bytes, const std::string& txt) {
  const size_t size = bytes.size();
  // These draws consume the input in statement order, so reordering them changes what every saved
  // input means.
  const uint8_t encoding_byte = fdp.ConsumeIntegral<uint8_t>();
  const uint64_t view_offset = pick_offset(fdp);
  const uint64_t view_len = pick_offset(fdp);
  const uint64_t at = pick_offset(fdp);
  const uint64_t length = pick_offset(fdp);
  const bool give_length = fdp.ConsumeBool();
  const bool write = fdp.ConsumeBool();
  const auto value32 = fdp.ConsumeIntegral<uint32_t>();

  const RwBytes whole = RwBytes::new_(std::move(bytes));
  // The view shares the buffer of whole but may claim a range partly or wholly outside it, so the
  // converters below may answer nothing, and that passes.
  const RwBytes view(whole.buffer(), view_offset, view_len);
  const auto same_size = [&] { check(view.buffer_len() == size, "buffer length changed"); };

  const auto w8 = write ? std::optional<uint8_t>(static_cast<uint8_t>(value32)) : std::nullopt;
  const auto w16 = write ? std::optional<uint16_t>(static_cast<uint16_t>(value32)) : std::nullopt;
  const auto wi16 = write ? std::optional<int16_t>(static_cast<int16_t>(value32)) : std::nullopt;
  const auto w32 = write ? std::optional<uint32_t>(value32) : std::nullopt;
  if (const auto r = view.u8(at, w8); r && w8) check(*r == *w8, "u8 read back");
  if (const auto r = view.u16(at, w16); r && w16) check(*r == *w16, "u16 read back");
  if (const auto r = view.i16(at, wi16); r && wi16) check(*r == *wi16, "i16 read back");
  if (const auto r = view.u32(at, w32); r && w32) check(*r == *w32, "u32 read back");
  (void)view.read_u8(at);
  (void)view.read_u16(at);
  (void)view.read_i16(at);
  (void)view.read_u32(at);
  (void)view.level(at, write ? std::optional(static_cast<uint16_t>(value32)) : std::nullopt);
  same_size();

  const std::optional<uint64_t> run = give_length ? std::optional(length) : std::nullopt;
  if (const auto r = view.vec(at, run); r && run) check(r->size() == *run, "vec length");
  if (write) {
    std::vector<uint8_t> data(txt.begin(), txt.end());
    if (const auto r = view.vec(at, run, data)) {
      check(*r == data, "vec answers the list");
      // Without a given run, the list's own size is read back. The comparison covers the length of
      // back, so it needs data to be at least that long.
      const auto back = view.vec(at, run ? *run : data.size());
      check(back && std::equal(back->begin(), back->end(), data.begin()), "vec read back");
    }
  }
  same_size();

  // Texts: the fuzzed encoding byte and the three real ones.
  for (uint8_t e : {encoding_byte, uint8_t{2}, uint8_t{3}, uint8_t{4}}) {
    // After a successful write, the next pass reads bytes that were written in another encoding.
    const auto read = view.str(e, at);
    if (read) check(valid_utf8(*read), "str answered invalid UTF-8");
    if (!write) continue;
    const auto written = view.str(e, at, txt);
    if (!written) continue;
    check(*written == txt, "str answers the given text");
    const auto back = view.str(e, at);
    if (!valid_utf8(txt) || txt.empty() || txt.find('\0') != std::string::npos) continue;
    if (e == 4) check(back == txt, "utf8 text read back");
    // rfind with position 0 is a starts-with test. A leading U+FEFF would be written as a UTF-16
    // byte order mark, which need not come back as text.
    if (e == 3 && txt.rfind("\xEF\xBB\xBF", 0) != 0) check(back == txt, "utf16 text read back");
    if (e == 2 && gb18030_round_trips(txt)) {
      const auto gb = text::encode_gb18030(txt);
      // Two GB18030 codes can put EF BB BF at the front, the same bytes as the UTF-8 mark, so such
      // text is not compared.
      const bool looks_marked = gb.size() >= 3 && gb[0] == 0xEF && gb[1] == 0xBB && gb[2] == 0xBF;
      if (!looks_marked) check(back == txt, "gb18030 text read back");
    }
  }
  same_size();

  if (const auto sub = view.ref_at(at, length)) {
    check(sub->shares_buffer_with(view) && sub->len() == length, "ref_at view");
    const auto copy = sub->into_vec();
    check(copy.ok() && copy->size() == length, "into_vec of a fitting sub-view");
  }
  const auto copy = view.into_vec();
  // Unlike the sub-view above, this view may not fit its buffer, so a failed copy is accepted.
  if (copy.ok()) check(copy->size() == view.len(), "into_vec length");
  const RwBytes clone = view.deep_clone();
  check(!clone.shares_buffer_with(view) && clone.buffer_len() == size && clone.len() == view.len(),
        "deep_clone");
  // If the clone's range does not admit offset 0, nothing is written and the comparison holds
  // anyway.
  const auto before = whole.into_vec().value();
  (void)clone.u8(0, uint8_t{0x5A});
  check(whole.into_vec().value() == before, "a write to the clone shows in the original");
  (void)view.debug_string();
  same_size();

  // The guard limits the tags to 0, 1 and 2, because value() is called without testing the result.
  // Tags and encoding bytes are separate numberings, hence the conversion through encoding_byte.
  if (encoding_byte < 3) {
    const auto encoding = quillon::encoding_from_tag(encoding_byte).value();
    const RwBytes made = RwBytes::from_str(encoding, txt);
    const auto encoded = quillon::encode_text(quillon::encoding_byte(encoding), txt);
    check(encoded && made.len() == encoded->size() && made.into_vec().value() == *encoded,
          "from_str holds the encoded text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The converters' diagnostic lines would only slow the fuzzer down.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const auto buffer_len = fdp.ConsumeIntegralInRange<size_t>(0, 512);
  std::vector<uint8_t> bytes = fdp.ConsumeBytes<uint8_t>(buffer_len);
  const std::string txt = fdp.ConsumeRandomLengthString(256);
  // The codecs must run first, since the next call moves the buffer away.
  fuzz_codecs(bytes, txt);
  fuzz_converters(fdp, std::move(bytes), txt);
  return 0;
}
