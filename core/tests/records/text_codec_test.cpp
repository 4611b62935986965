// The text codecs, directly and through the text accessor of RwBytes.
#include "api/veyra_device/text_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "api/veyra_device/byte_converter.h"
#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using Bytes = std::vector<uint8_t>;

// "C3 28" -> {0xC3, 0x28}
Bytes hex(std::string_view text) {
  Bytes out;
  std::istringstream in{std::string(text)};
  std::string pair;
  while (in >> pair) {
    // Reads two digits at a time, so a group may also be written without spaces, as in C328. An
    // odd last digit is read as a byte of its own, and std::stoul throws on a character that is
    // not a hex digit.
    for (size_t i = 0; i < pair.size(); i += 2) {
      out.push_back(static_cast<uint8_t>(std::stoul(pair.substr(i, 2), nullptr, 16)));
    }
  }
  return out;
}

// Prints upper-case pairs with one space between them. Several tests compare this text directly
// with a table entry, so those entries have to be written in exactly this form.
std::string show(const Bytes& bytes) {
  std::string out;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// UTF-8 of a list of code points, written out by hand so that it does not depend on the codec.
std::string utf8(std::u32string_view code_points) {
  std::string out;
  for (char32_t cp : code_points) {
    const auto put = [&](uint32_t v) { out.push_back(static_cast<char>(v)); };
    // Example for three bytes: U+4E2D gives E4 from its top four bits, B8 from the next six and AD
    // from the last six. Surrogates are not rejected here, so callers must leave them out.
    if (cp < 0x80) {
      put(cp);
    } else if (cp < 0x800) {
      put(0xC0 | (cp >> 6));
      put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      put(0xE0 | (cp >> 12));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    } else {
      put(0xF0 | (cp >> 18));
      put(0x80 | ((cp >> 12) & 0x3F));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The one code point of a UTF-8 string, or 0 when it holds none or several.
char32_t only_code_point(const std::string& s) {
  // The cast through uint8_t matters where char is signed: without it, bytes from 0x80 up would
  // turn into huge numbers and fail every range test below.
  const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i])); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && b(0) >= 0xC0 && b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (s.size() == 3 && b(0) >= 0xE0 && b(0) < 0xF0) {
    return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
  // Four-byte sequences end here as well. The one caller expects BMP characters that rise from
  // 0x7F, so a zero makes its check fail.
  return 0;
}

// Takes the bytes by the view's length, so embedded zero bytes are kept.
Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::string decode(text::Codec codec, const Bytes& bytes) {
  return text::decode(codec, std::span<const uint8_t>(bytes));
}

RwBytes view_over(const Bytes& bytes) { return RwBytes::new_(bytes); }

using layout::whole_buffer;

// ---------------------------------------------------------------------------------------
// The text accessor of RwBytes: reading.

struct ReadCase {
  // Becomes part of the test name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  uint8_t encoding_byte;
  const char* bytes;
  // Offset from the view's base at which reading starts.
  uint64_t at;
  // nullopt means that no text was read, while an empty string is a successful read of empty text.
  std::optional<std::u32string> text;
};

// GoogleTest finds this overload by argument lookup and uses it to print the parameter. The
// encoding byte is widened to int because a uint8_t would be streamed as a character.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name << ": encoding byte " << int{c.encoding_byte} << " over " << c.bytes << " at "
      << c.at;
}

class TextRead : public testing::TestWithParam<ReadCase> {};

TEST_P(TextRead, AnswersTheStoredText) {
  const ReadCase& c = GetParam();
  const Bytes before = hex(c.bytes);
  const RwBytes view = view_over(before);
  const auto got = view.str(c.encoding_byte, c.at);
  if (c.text) {
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, utf8(*c.text));
  } else {
    // got is dereferenced only if the expectation fails, which is exactly when it holds a value.
    EXPECT_FALSE(got.has_value()) << *got;
  }
  EXPECT_EQ(whole_buffer(view), before) << "reading changed the buffer";
}

const std::u32string kFffd = U"\uFFFD";

// The encoding byte is 2 for GB18030, 3 for UTF-16LE and 4 for UTF-8. A terminator right at the
// start gives nullopt, but a mark followed by the terminator gives an empty string. In UTF-16 the
// terminator is a whole zero unit: 00 4E does not stop the reader, and an odd last byte is
// dropped. Text that runs to the end of the buffer without a terminator is still read.
INSTANTIATE_TEST_SUITE_P(
    RwBytes, TextRead,
    testing::Values(
        // Encoding bytes that name no encoding.
        ReadCase{"byte1", 1, "41 42 00", 0, std::nullopt},
        ReadCase{"byte5", 5, "41 42 00", 0, std::nullopt},
        ReadCase{"byte0", 0, "41 42 00", 0, std::nullopt},
        // UTF-8: strict, no mark handling.
        ReadCase{"utf8_stops_at_zero", 4, "41 42 00 43", 0, U"AB"},
        ReadCase{"utf8_empty", 4, "00 41", 0, std::nullopt},
        ReadCase{"utf8_invalid", 4, "FF 00", 0, std::nullopt},
        ReadCase{"utf8_invalid_pair", 4, "C3 28", 0, std::nullopt},
        ReadCase{"utf8_to_buffer_end", 4, "C3 A9", 0, U"\u00E9"},
        ReadCase{"utf8_mark_kept", 4, "EF BB BF 41 00", 0, U"\uFEFFA"},
        ReadCase{"utf8_past_end", 4, "41", 1, std::nullopt},
        ReadCase{"utf8_at_offset", 4, "00 41 42", 1, U"AB"},
        // UTF-16LE, with mark sniffing.
        ReadCase{"utf16_terminated", 3, "41 00 42 00 00 00", 0, U"AB"},
        ReadCase{"utf16_odd_end", 3, "41 00 42", 0, U"A"},
        ReadCase{"utf16_terminator_first", 3, "00 00 41 00", 0, std::nullopt},
        ReadCase{"utf16_one_byte", 3, "41", 0, std::nullopt},
        ReadCase{"utf16_unit_with_zero_low", 3, "00 4E 00 00", 0, U"\u4E00"},
        ReadCase{"utf16_be_mark", 3, "FE FF 00 41 00 00", 0, U"A"},
        ReadCase{"utf16_le_mark", 3, "FF FE 41 00 00 00", 0, U"A"},
        ReadCase{"utf16_utf8_mark", 3, "EF BB BF 41 00 00", 0, U"A"},
        ReadCase{"utf16_only_mark", 3, "FF FE 00 00", 0, U""},
        ReadCase{"utf16_lone_surrogate", 3, "00 D8 41 00 00 00", 0, U"\uFFFDA"},
        ReadCase{"utf16_pair", 3, "3D D8 00 DE 00 00", 0, U"\U0001F600"},
        // GB18030, with mark sniffing.
        ReadCase{"gb_utf8_mark", 2, "EF BB BF 41 00", 0, U"A"},
        ReadCase{"gb_ff", 2, "FF 00", 0, kFffd},
        ReadCase{"gb_stops_at_zero", 2, "41 42 00 43", 0, U"AB"},
        ReadCase{"gb_two_byte", 2, "D6 D0 CE C4 00", 0, U"\u4E2D\u6587"},
        ReadCase{"gb_be_mark", 2, "FE FF 4E 2D 00", 0, U"\u4E2D"},
        ReadCase{"gb_only_mark", 2, "EF BB BF 00", 0, U""},
        ReadCase{"gb_short_mark_is_text", 2, "EF BB 00", 0, U"\u9518"},
        ReadCase{"gb_truncated_lead", 2, "41 D6 00", 0, U"A\uFFFD"},
        // U+9518 U+9760 is EF BB BF BF in GB18030: the reader takes it for a UTF-8 mark.
        ReadCase{"gb_text_that_looks_marked", 2, "EF BB BF BF 00", 0, U"\uFFFD"},
        ReadCase{"gb_empty", 2, "00", 0, std::nullopt}),
    [](const testing::TestParamInfo<ReadCase>& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------
// The text accessor of RwBytes: writing.

TEST(TextWrite, StoresTheEncodedTextAndTerminatorWhenItFits) {
  struct Case {
    uint8_t encoding_byte;
    std::u32string text;
    const char* stored;
  };
  const Case cases[] = {
      {4, U"AB", "41 42 00"},
      {3, U"AB", "41 00 42 00 00 00"},
      {2, U"AB", "41 42 00"},
      {4, U"", "00"},
      {3, U"", "00 00"},
      {2, U"\u4E2D\u20AC", "D6 D0 A2 E3 00"},
      {3, U"\U0001F600", "3D D8 00 DE 00 00"},
      {2, U"\U0001F600", "94 39 FC 36 00"},
      {4, U"\u00E9", "C3 A9 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.text) + " / " + std::to_string(c.encoding_byte));
    const Bytes stored = hex(c.stored);
    // Exactly enough room from offset 1, and one byte after it that must stay.
    Bytes initial(stored.size() + 2, 0xAA);
    // The text has one guard byte on each side. AB in UTF-8 takes three bytes, so the buffer has
    // five and must end as AA 41 42 00 AA.
    const RwBytes view = view_over(initial);
    const auto answer = view.str(c.encoding_byte, 1, utf8(c.text));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, utf8(c.text));
    Bytes expected = initial;
    std::copy(stored.begin(), stored.end(), expected.begin() + 1);
    EXPECT_EQ(show(whole_buffer(view)), show(expected));

    // From offset 1 of a buffer just as long as the encoded text: one byte too few.
    Bytes tight(stored.size(), 0xAA);
    const RwBytes short_view = view_over(tight);
    EXPECT_FALSE(short_view.str(c.encoding_byte, 1, utf8(c.text)).has_value());
    // A refused write leaves no partial text behind, not even the part that would have fitted.
    EXPECT_EQ(whole_buffer(short_view), tight);
  }
}

TEST(TextWrite, SixBytesForAbInUtf16AndNothingWrittenWithFiveLeft) {
  const RwBytes view = view_over(Bytes(8, 0xEE));
  // Two units and the terminator need 2 * 2 + 2 = 6 bytes; offset 3 of 8 leaves five and offset 2
  // leaves exactly six.
  EXPECT_FALSE(view.str(3, 3, "AB").has_value());  // 5 bytes from p
  EXPECT_EQ(whole_buffer(view), Bytes(8, 0xEE));
  EXPECT_EQ(view.str(3, 2, "AB"), "AB");  // 6 bytes from p
  EXPECT_EQ(show(whole_buffer(view)), "EE EE 41 00 42 00 00 00");
}

TEST(TextWrite, TheBoundIsTheWholeBufferNotTheView) {
  const auto whole = std::make_shared<ByteBuffer>(Bytes(10, 0xEE));
  // The view covers buffer bytes 2 and 3 only, while the text with its terminator takes bytes 2 to
  // 7.
  const RwBytes view(whole, 2, 2);
  EXPECT_EQ(view.str(3, 0, "Hi"), "Hi");  // past the view, inside the buffer
  EXPECT_EQ(show(whole_buffer(view)), "EE EE 48 00 69 00 00 00 EE EE");
  EXPECT_EQ(view.str(3, 0), "Hi");
  EXPECT_FALSE(view.str(3, 3, "Hi").has_value());  // 5 + 6 > 10
  // Base plus offset 2 would wrap round to 1, a position inside the buffer where two bytes would
  // fit. The sum therefore has to be checked for overflow, on reads as well as on writes.
  const RwBytes far(whole, UINT64_MAX, 0);
  EXPECT_FALSE(far.str(4, 2, "A").has_value());  // the position passes 2^64
  EXPECT_FALSE(far.str(4, 2).has_value());
}

TEST(TextWrite, UnknownEncodingByteWritesNothing) {
  // These lie on both sides of the valid bytes 2 to 4, with 255 as the far end.
  for (uint8_t e : {uint8_t{0}, uint8_t{1}, uint8_t{5}, uint8_t{255}}) {
    const RwBytes view = view_over(Bytes(6, 0x11));
    EXPECT_FALSE(view.str(e, 0, "AB").has_value());
    EXPECT_EQ(whole_buffer(view), Bytes(6, 0x11));
  }
}

TEST(TextWrite, WritesRoundTripInEveryEncoding) {
  // The samples mix ASCII, characters with two-byte and four-byte GB18030 codes, surrogate pairs,
  // characters whose GB18030 codes were reassigned, and a leading U+FEFF.
  const std::u32string texts[] = {
      U"plain", U"\u4E2D\u6587\u540D\u79F0", U"\u20AC\u00E9\u00DF", U"\U0001F600 \U00010000",
      U"\u3000\uFE10\u9FB4\u1E3F\uE7C7\uFFFF", U"\uFEFFmark"};
  for (uint8_t e : {uint8_t{2}, uint8_t{3}, uint8_t{4}}) {
    for (const auto& t : texts) {
      SCOPED_TRACE(utf8(t) + " / " + std::to_string(e));
      // 64 zeroed bytes leave room for the longest sample and its terminator in each encoding.
      const RwBytes view = view_over(Bytes(64, 0));
      ASSERT_EQ(view.str(e, 0, utf8(t)), utf8(t));
      const auto back = view.str(e, 0);
      ASSERT_TRUE(back.has_value());
      // A leading U+FEFF is a byte-order mark (FF FE) to the UTF-16 reader.
      const bool mark_eaten = e == 3 && t.front() == U'\uFEFF';
      // Only UTF-16 loses the character. The UTF-8 reader does not look for marks, and GB18030
      // stores U+FEFF as a four-byte code that does not start like one.
      EXPECT_EQ(*back, mark_eaten ? utf8(t.substr(1)) : utf8(t));
    }
  }
}

TEST(TextWrite, TextReadsBackUpToAnEmbeddedNul) {
  // The explicit length is needed because building the string from the literal alone would stop at
  // the zero.
  const std::string with_nul("A\0B", 3);
  for (uint8_t e : {uint8_t{2}, uint8_t{3}, uint8_t{4}}) {
    const RwBytes view = view_over(Bytes(16, 0x55));
    // The writer stores all three characters and returns them all, so its answer is no proof of
    // what a later read will give.
    ASSERT_EQ(view.str(e, 0, with_nul), with_nul);
    EXPECT_EQ(view.str(e, 0), "A");
  }
}

TEST(TextWrite, MalformedUtf8TextIsWrittenAsReplacementCharacters) {
  // C3 starts a two-byte sequence that the bracket cannot finish, and FF never occurs in UTF-8.
  // Each becomes one U+FFFD and the bracket itself survives.
  const std::string broken = "A\xC3(\xFF";
  const RwBytes view = view_over(Bytes(32, 0));
  ASSERT_TRUE(view.str(3, 0, broken).has_value());
  // The same buffer is used for all three encodings. Each check reads just the length of its own
  // result, terminator included, so leftovers from a longer write do not matter.
  EXPECT_EQ(show(view.vec(0, 10).value()), "41 00 FD FF 28 00 FD FF 00 00");
  ASSERT_TRUE(view.str(4, 0, broken).has_value());
  EXPECT_EQ(show(view.vec(0, 9).value()), "41 EF BF BD 28 EF BF BD 00");
  ASSERT_TRUE(view.str(2, 0, broken).has_value());
  EXPECT_EQ(show(view.vec(0, 11).value()), "41 84 31 A4 37 28 84 31 A4 37 00");
}

TEST(TextWrite, GbTextWithTheUncodableCharacterStoresItsReference) {
  const RwBytes view = view_over(Bytes(16, 0xEE));
  ASSERT_TRUE(view.str(2, 0, utf8(U"A\uE5E5")).has_value());
  // 58853 is 0xE5E5 in decimal. The letter, the eight-character reference and the terminator take
  // ten bytes; the eleventh is still EE, so nothing was written past the terminator.
  EXPECT_EQ(show(view.vec(0, 11).value()), show(bytes_of(std::string("A&#58853;\0\xEE", 11))));
}

TEST(FromStr, BuildsAFreshBufferWithTheTerminator) {
  struct Case {
    Encoding encoding;
    std::u32string text;
    const char* bytes;
  };
  const Case cases[] = {
      {Encoding::Utf8, U"AB", "41 42 00"},
      {Encoding::Utf16Le, U"", "00 00"},
      {Encoding::Utf16Le, U"Hi", "48 00 69 00 00 00"},
      {Encoding::Gb18030, U"\u4E2D", "D6 D0 00"},
      {Encoding::Gb18030, U"", "00"},
  };
  for (const Case& c : cases) {
    const RwBytes view = RwBytes::from_str(c.encoding, utf8(c.text));
    // The view must span the new buffer from its start, with the terminator counted in its length.
    EXPECT_EQ(view.offset(), 0u);
    EXPECT_EQ(view.len(), hex(c.bytes).size());
    EXPECT_EQ(show(view.into_vec().value()), c.bytes);
    // An empty text is stored as a bare terminator, which the reader reports as no text. An empty
    // string therefore does not come back as one.
    EXPECT_EQ(view.str(encoding_byte(c.encoding), 0),
              c.text.empty() ? std::nullopt : std::optional(utf8(c.text)));
  }
}

// ---------------------------------------------------------------------------------------
// GB18030 decoder.

struct DecodeCase {
  const char* bytes;
  std::u32string text;
};

// The raw bytes are printed on failure, which tells rows of the same table apart.
void expect_decodes(text::Codec codec, const DecodeCase& c) {
  EXPECT_EQ(decode(codec, hex(c.bytes)), utf8(c.text)) << c.bytes;
}

TEST(Gb18030Decode, ConformanceTable) {
  // A four-byte code is a number with the weights 12600, 1260, 10 and 1. For 94 39 FC 36 that is
  // 19 * 12600 + 9 * 1260 + 123 * 10 + 6 = 251976; less the 189000 of 90 30 81 30, which is
  // U+10000, it leaves 0xF600 and so U+1F600. After a malformed code the rows fix how many bytes
  // the error takes: 81 30 41 gives U+FFFD and then reads the 0 and the A again. The zero in the
  // first row is appended separately because a literal would end there.
  const DecodeCase cases[] = {
      // One byte.
      {"41 7F 00", std::u32string(U"A\x7F") + U'\0'},
      {"80", U"\u20AC"},
      {"80 80", U"\u20AC\u20AC"},
      {"FF", U"\uFFFD"},
      {"FF 41", U"\uFFFDA"},
      // Two bytes.
      {"81 40", U"\u4E02"},
      {"D6 D0", U"\u4E2D"},
      {"A1 A1", U"\u3000"},
      {"A3 A0", U"\u3000"},
      {"A2 E3", U"\u20AC"},
      {"A8 BC", U"\u1E3F"},
      {"A8 BF", U"\u01F9"},
      {"A9 8A", U"\u2FF0"},
      {"AA A1", U"\uE000"},
      {"FE 51", U"\uE816"},
      {"FE 91", U"\uE855"},
      {"FE FE", U"\uE4C5"},
      {"A6 D9 A6 DA A6 DB A6 DC A6 DD A6 DE A6 DF A6 EC A6 ED A6 F3",
       U"\uFE10\uFE12\uFE11\uFE13\uFE14\uFE15\uFE16\uFE17\uFE18\uFE19"},
      {"FE 59 FE 61 FE 66 FE 67 FE 6D FE 7E FE 90 FE A0",
       U"\u9FB4\u9FB5\u9FB6\u9FB7\u9FB8\u9FB9\u9FBA\u9FBB"},
      // Four bytes in the BMP.
      {"81 30 81 30", U"\u0080"},
      {"81 30 81 31", U"\u0081"},
      {"81 35 F4 36", U"\u1E3E"},
      {"81 35 F4 37", U"\uE7C7"},
      {"81 35 F4 38", U"\u1E40"},
      {"82 35 90 37", U"\u9FB4"},
      {"84 31 82 36", U"\uFE10"},
      {"84 31 A4 37", U"\uFFFD"},  // the real U+FFFD, not an error
      {"84 31 A4 39", U"\uFFFF"},
      // Gaps in the four-byte pointers.
      {"84 31 A5 30", U"\uFFFD"},
      {"8F 39 FE 39", U"\uFFFD"},
      {"E3 32 9A 36", U"\uFFFD"},
      {"FE 39 FE 39", U"\uFFFD"},
      {"84 31 A5 30 41", U"\uFFFDA"},  // all four bytes taken by the error
      // Supplementary planes.
      {"90 30 81 30", U"\U00010000"},
      {"94 39 FC 36", U"\U0001F600"},
      {"E3 32 9A 35", U"\U0010FFFF"},
      // Malformed.
      {"81", U"\uFFFD"},
      {"41 D6", U"A\uFFFD"},
      {"81 7F", U"\uFFFD\x7F"},          // an ASCII trail is read again
      {"81 20 41", U"\uFFFD A"},
      {"D6 30 30", U"\uFFFD00"},         // a digit starts a four-byte code
      {"81 FF", U"\uFFFD"},              // a non-ASCII bad trail is taken by the error
      {"81 FF 41", U"\uFFFDA"},
      {"81 30", U"\uFFFD"},              // truncated four-byte codes: one U+FFFD
      {"81 30 81", U"\uFFFD"},
      {"41 81 30 81", U"A\uFFFD"},
      {"81 30 FF", U"\uFFFD0\uFFFD"},    // bad third byte: digit and byte read again
      {"81 30 41", U"\uFFFD0A"},
      {"81 30 81 41", U"\uFFFD0\u4E04"}, // bad fourth byte: the rest read again
      {"81 30 D6 D0", U"\uFFFD0\u4E2D"},
      {"81 30 81 FF", U"\uFFFD0\uFFFD"},
      {"", U""},
  };
  for (const auto& c : cases) expect_decodes(text::Codec::Gb18030, c);
}

TEST(Gb18030Decode, EveryTwoByteCodeDecodesToOneCharacterThatEncodesBack) {
  size_t checked = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      // 7F is not a valid trail byte.
      if (trail == 0x7F) continue;
      const Bytes code{static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
      const std::string s = decode(text::Codec::Gb18030, code);
      // A single BMP character outside ASCII takes two or three bytes in UTF-8, so a longer result
      // would mean more than one character.
      ASSERT_TRUE(s.size() >= 2 && s.size() <= 3) << show(code);
      ASSERT_NE(s, utf8(U"\uFFFD")) << show(code);
      const Bytes back = text::encode_gb18030(s);
      // A3 A0 shares U+3000 with A1 A1, whose code the encoder answers.
      const Bytes expected = code == Bytes{0xA3, 0xA0} ? Bytes{0xA1, 0xA1} : code;
      ASSERT_EQ(show(back), show(expected)) << show(code);
      ++checked;
    }
  }
  // 126 lead bytes times 190 trail bytes, the range 40 to FE without 7F. The count guards against
  // a loop that skips codes unnoticed.
  EXPECT_EQ(checked, 23940u);
}

TEST(Gb18030Decode, FourBytePointersCoverTheBmpInOrder) {
  // Every pointer 0..39419 decodes to one character, the characters rise with the pointer
  // (81 35 F4 37 excepted), and each encodes back to its four bytes unless it now has a
  // two-byte code.
  char32_t last = 0x7F;
  size_t two_byte_now = 0;
  for (uint32_t p = 0; p <= 39419; ++p) {
    // Splits the pointer into its four digits: 7457 gives 0, 5, 115 and 7, which is 81 35 F4 37.
    const Bytes code{static_cast<uint8_t>(p / 12600 + 0x81),
                     static_cast<uint8_t>(p / 1260 % 10 + 0x30),
                     static_cast<uint8_t>(p / 10 % 126 + 0x81),
                     static_cast<uint8_t>(p % 10 + 0x30)};
    const std::string s = decode(text::Codec::Gb18030, code);
    const Bytes back = text::encode_gb18030(s);
    // This pointer holds U+E7C7 between U+1E3E and U+1E40. Updating last with it would make the
    // next comparison fail, so it is checked by itself and skipped.
    if (p == 7457) {
      EXPECT_EQ(s, utf8(U"\uE7C7"));
      EXPECT_EQ(show(back), show(code));
      continue;
    }
    const char32_t cp = only_code_point(s);
    ASSERT_GT(cp, last) << show(code);
    last = cp;
    // A two-byte answer means the encoder prefers another code for this character. These are
    // counted and not compared, and the total is checked after the loop.
    if (back.size() == 2) {
      ++two_byte_now;
    } else {
      ASSERT_EQ(show(back), show(code));
    }
  }
  // The last pointer, 39419, is 84 31 A4 39 and has to reach the end of the BMP.
  EXPECT_EQ(last, 0xFFFFu);
  // Eight characters in the first range and ten in the second.
  EXPECT_EQ(two_byte_now, 18u);  // U+9FB4..U+9FBB and U+FE10..U+FE19
}

// ---------------------------------------------------------------------------------------
// GB18030 encoder.

TEST(Gb18030Encode, ConformanceTable) {
  struct Case {
    std::u32string text;
    const char* bytes;
  };
  // The encoder is not one to one: U+FE10 and U+E78D both give A6 D9, which decodes to U+FE10
  // only. U+00A5 is 37 above U+0080 but has pointer 36, because one code point between them is
  // left out of the four-byte range.
  const Case cases[] = {
      {U"A~", "41 7E"},
      {U"\u20AC", "A2 E3"},
      {U"\u3000", "A1 A1"},
      {U"\u4E2D", "D6 D0"},
      {U"\u1E3F", "A8 BC"},
      {U"\u0080", "81 30 81 30"},
      {U"\u00A5", "81 30 84 36"},
      {U"\uE7C7", "81 35 F4 37"},
      {U"\uFE10\uFE11\uFE19", "A6 D9 A6 DB A6 F3"},
      {U"\u9FB4\u9FBB", "FE 59 FE A0"},
      // The private-use code points of the moved codes keep their old bytes.
      {U"\uE78D\uE78E\uE78F\uE790\uE791\uE792\uE793\uE794\uE795\uE796",
       "A6 D9 A6 DA A6 DB A6 DC A6 DD A6 DE A6 DF A6 EC A6 ED A6 F3"},
      {U"\uE81E\uE826\uE82B\uE82C\uE832\uE843\uE854\uE864",
       "FE 59 FE 61 FE 66 FE 67 FE 6D FE 7E FE 90 FE A0"},
      {U"\uE816\uE855", "FE 51 FE 91"},
      {U"\uE000", "AA A1"},
      {U"\uFFFD", "84 31 A4 37"},
      {U"\uFFFF", "84 31 A4 39"},
      {U"\U00010000", "90 30 81 30"},
      {U"\U0001F600", "94 39 FC 36"},
      {U"\U0010FFFF", "E3 32 9A 35"},
      {U"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(text::encode_gb18030(utf8(c.text))), c.bytes) << utf8(c.text);
  }
}

TEST(Gb18030Encode, CharacterWithoutCodeBecomesItsReference) {
  // The reference is plain ASCII, so decoding the bytes gives these eight characters and not
  // U+E5E5.
  EXPECT_EQ(text::encode_gb18030(utf8(U"x\uE5E5y")), bytes_of("x&#58853;y"));
}

TEST(Gb18030Encode, MalformedInputIsEncodedAsReplacementCharacters) {
  EXPECT_EQ(show(text::encode_gb18030("\xC3")), "84 31 A4 37");
  // ED A0 80 would encode a surrogate, which UTF-8 forbids. Each of its three bytes is replaced
  // separately, giving three codes after the A.
  EXPECT_EQ(show(text::encode_gb18030("A\xED\xA0\x80")), "41 84 31 A4 37 84 31 A4 37 84 31 A4 37");
}

TEST(Gb18030Encode, EveryScalarValueRoundTrips) {
  // Except U+E5E5 (no code) and the private-use code points whose bytes now decode to the
  // characters themselves.
  const auto moved = [](char32_t cp) {
    // The encoder still accepts these code points, but decoding their bytes gives a different
    // character, so they cannot round trip.
    return (cp >= 0xE78D && cp <= 0xE796) || cp == 0xE81E || cp == 0xE826 || cp == 0xE82B ||
           cp == 0xE82C || cp == 0xE832 || cp == 0xE843 || cp == 0xE854 || cp == 0xE864;
  };
  // The BMP is walked completely; above it only every 97th code point is tried, which keeps the
  // run short.
  for (char32_t cp = 0; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 97) {
    // Surrogates are not scalar values, and utf8() would turn them into malformed input.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xE5E5 || moved(cp)) continue;
    const std::string s = utf8(std::u32string(1, cp));
    const Bytes encoded = text::encode_gb18030(s);
    ASSERT_EQ(decode(text::Codec::Gb18030, encoded), s) << std::hex << uint32_t{cp};
  }
}

// ---------------------------------------------------------------------------------------
// UTF-16.

TEST(Utf16Decode, LittleEndianTable) {
  // 3D D8 00 DE is the pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone lead
  // surrogate costs one replacement and the unit after it is read again, so 00 D8 00 D8 00 DC
  // still yields U+10000 from its second and third units.
  const DecodeCase cases[] = {
      {"41 00 42 00", U"AB"},
      {"3D D8 00 DE", U"\U0001F600"},
      {"FF DB FF DF", U"\U0010FFFF"},
      {"00 D8", U"\uFFFD"},              // lead surrogate at the end
      {"00 D8 41", U"\uFFFD"},           // ... and an odd byte: still one U+FFFD
      {"00 D8 41 00", U"\uFFFDA"},       // the unit after a lone lead is read again
      {"00 D8 00 D8 00 DC", U"\uFFFD\U00010000"},
      {"00 DC 41 00", U"\uFFFDA"},       // trail without lead
      {"41", U"\uFFFD"},
      {"41 00 42", U"A\uFFFD"},
      {"FE FF", U"\uFFFE"},              // no mark handling here
      {"", U""},
  };
  for (const auto& c : cases) expect_decodes(text::Codec::Utf16Le, c);
}

TEST(Utf16Decode, BigEndianTable) {
  // The same rules with the high byte first, including one replacement for an odd byte at the end.
  const DecodeCase cases[] = {
      {"00 41 00 42", U"AB"},
      {"D8 3D DE 00", U"\U0001F600"},
      {"D8 00", U"\uFFFD"},
      {"D8 00 00 41", U"\uFFFDA"},
      {"DC 00", U"\uFFFD"},
      {"00 41 00", U"A\uFFFD"},
  };
  for (const auto& c : cases) expect_decodes(text::Codec::Utf16Be, c);
}

TEST(Utf16Encode, SurrogatePairsAboveTheBmp) {
  // The encoder adds neither a mark nor a terminator; the zero unit in stored text comes from the
  // RwBytes functions.
  EXPECT_EQ(show(text::encode_utf16le(utf8(U"A\u4E2D\U0001F600\U0010FFFF"))),
            "41 00 2D 4E 3D D8 00 DE FF DB FF DF");
  EXPECT_EQ(show(text::encode_utf16le("\xF0\x9F\x98")), "FD FF");  // truncated input
  EXPECT_TRUE(text::encode_utf16le("").empty());
}

TEST(DecodeSniffingBom, MarkSelectsTheCodecAndIsRemoved) {
  struct Case {
    text::Codec fallback;
    const char* bytes;
    std::u32string text;
  };
  // A mark outranks the fallback codec, even when the fallback is UTF-8 and the mark is FF FE.
  // Just one mark is removed: with two in a row, the second stays as U+FEFF.
  const Case cases[] = {
      {text::Codec::Gb18030, "EF BB BF E4 B8 AD", U"\u4E2D"},
      {text::Codec::Gb18030, "FF FE 2D 4E", U"\u4E2D"},
      {text::Codec::Gb18030, "FE FF 4E 2D", U"\u4E2D"},
      {text::Codec::Gb18030, "D6 D0", U"\u4E2D"},
      {text::Codec::Gb18030, "EF BB", U"\u9518"},  // too short for a mark
      {text::Codec::Utf16Le, "FE FF 00 41", U"A"},
      {text::Codec::Utf16Le, "FF FE", U""},
      {text::Codec::Utf16Le, "EF BB BF 41", U"A"},
      {text::Codec::Utf16Le, "41 00", U"A"},
      {text::Codec::Utf8, "EF BB BF EF BB BF", U"\uFEFF"},  // one mark only
      {text::Codec::Utf8, "FF FE 41 00", U"A"},
  };
  for (const Case& c : cases) {
    const Bytes b = hex(c.bytes);
    EXPECT_EQ(text::decode_sniffing_bom(c.fallback, std::span<const uint8_t>(b)), utf8(c.text))
        << c.bytes;
  }
}

// ---------------------------------------------------------------------------------------
// UTF-8.

TEST(Utf8Decode, EachMaximalInvalidSubpartBecomesOneReplacement) {
  // A valid beginning is replaced as one unit, so F0 90 80 before a letter gives one U+FFFD. A
  // byte that cannot follow its lead is not part of that beginning: 80 is not allowed after E0, so
  // E0 80 gives two.
  const DecodeCase cases[] = {
      {"41 42", U"AB"},
      {"C3 28", U"\uFFFD("},
      {"E0 80", U"\uFFFD\uFFFD"},
      {"ED A0 80", U"\uFFFD\uFFFD\uFFFD"},
      {"F0 90 80 41", U"\uFFFDA"},
      {"F4 90", U"\uFFFD\uFFFD"},
      {"C0 80", U"\uFFFD\uFFFD"},
      {"E2 82", U"\uFFFD"},
      {"E2 82 AC E2", U"\u20AC\uFFFD"},
      {"F8 88 80 80 80", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"EF BB BF 41", U"\uFEFFA"},  // no mark handling here
      {"F4 8F BF BF", U"\U0010FFFF"},
  };
  for (const auto& c : cases) expect_decodes(text::Codec::Utf8, c);
}

TEST(Utf8Encode, ValidInputPassesAndMalformedInputIsReplaced) {
  EXPECT_EQ(text::encode_utf8(utf8(U"A\u4E2D\U0001F600")), bytes_of(utf8(U"A\u4E2D\U0001F600")));
  EXPECT_EQ(show(text::encode_utf8("A\xC3")), "41 EF BF BD");
  EXPECT_EQ(show(text::encode_utf8("\xED\xA0\x80")), "EF BF BD EF BF BD EF BF BD");
}

TEST(CheckUtf8, ReportsTheFirstInvalidSequence) {
  struct Case {
    const char* bytes;
    // An error_len of 0 means that the input ended inside a sequence which more bytes could still
    // complete. Otherwise it is the number of bytes that form the invalid part.
    std::optional<std::pair<size_t, size_t>> error;  // valid_up_to, error_len
  };
  const auto at = [](size_t valid_up_to, size_t error_len) {
    return std::optional(std::pair{valid_up_to, error_len});
  };
  // C3 28 is wrong whatever follows, hence length 1, while 41 C3 might continue, hence length 0.
  // In 41 E2 82 28 one byte is valid and the next two form the broken beginning. Only the first
  // error is reported, so the final C3 of the last row does not show.
  const Case cases[] = {
      {"", std::nullopt},
      {"41 42", std::nullopt},
      {"C3 A9 E2 82 AC F0 9F 98 80", std::nullopt},
      {"EF BB BF", std::nullopt},
      {"ED 9F BF", std::nullopt},
      {"F4 8F BF BF", std::nullopt},
      {"C3 28", at(0, 1)},
      {"41 C3", at(1, 0)},
      {"E0 80", at(0, 1)},
      {"E0 A0", at(0, 0)},
      {"ED A0 80", at(0, 1)},
      {"F0 90 80 41", at(0, 3)},
      {"F0 90 41", at(0, 2)},
      {"F0 90 80", at(0, 0)},
      {"F4 90", at(0, 1)},
      {"F5 80", at(0, 1)},
      {"C0 80", at(0, 1)},
      {"C1 BF", at(0, 1)},
      {"80", at(0, 1)},
      {"41 42 E2 28 A1", at(2, 1)},
      {"41 E2 82 28", at(1, 2)},
      {"C3 A9 FF C3", at(2, 1)},
  };
  for (const Case& c : cases) {
    const Bytes b = hex(c.bytes);
    const auto got = text::check_utf8(std::span<const uint8_t>(b));
    // Comparing presence first makes it safe to read c.error inside the branch below.
    ASSERT_EQ(got.has_value(), c.error.has_value()) << c.bytes;
    if (got) {
      EXPECT_EQ(got->valid_up_to, c.error->first) << c.bytes;
      EXPECT_EQ(got->error_len, c.error->second) << c.bytes;
    }
  }
}

TEST(CheckUtf8, DescribesTheError) {
  EXPECT_EQ((text::Utf8Error{0, 1}).describe(), "invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ((text::Utf8Error{7, 3}).describe(), "invalid utf-8 sequence of 3 bytes from index 7");
  // Length 0 selects the wording for an incomplete sequence, which names no byte count.
  EXPECT_EQ((text::Utf8Error{1, 0}).describe(), "incomplete utf-8 byte sequence from index 1");
}

TEST(CheckUtf8, AgreesWithTheLossyDecoderOnEveryShortInput) {
  // Valid exactly when the lossy decoder (here behind the UTF-16 encoder) replaces nothing.
  static constexpr uint8_t kInteresting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                             0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0,
                                             0xF4, 0xF5, 0xFF};
  // The values sit on the edges of the UTF-8 rules, such as 9F and A0, which are the last trail
  // byte allowed after ED and the first after E0. BD must stay out of the list: EF BF BD is a
  // genuine U+FFFD, which the scan below would mistake for a replacement.
  for (uint8_t a : kInteresting) {
    for (uint8_t b : kInteresting) {
      for (uint8_t c : kInteresting) {
        // Shorter prefixes reach sequences cut off by the end of the input. These count as invalid
        // in check_utf8 and as replaced in the decoder.
        for (size_t n = 1; n <= 3; ++n) {
          const Bytes full{a, b, c};
          const Bytes in(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
          const bool valid = !text::check_utf8(std::span<const uint8_t>(in)).has_value();
          const Bytes units = text::encode_utf16le(std::string(in.begin(), in.end()));
          bool replaced = false;
          for (size_t i = 0; i + 1 < units.size(); i += 2) {
            // U+FFFD appears as FD FF in little-endian units. Stepping by two keeps the comparison
            // on unit boundaries.
            replaced = replaced || (units[i] == 0xFD && units[i + 1] == 0xFF);
          }
          ASSERT_EQ(valid, !replaced) << show(in);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillon
