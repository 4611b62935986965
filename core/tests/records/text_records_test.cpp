/*
 * Exercises StringContent, which pairs a view into a shared byte buffer with an encoding byte held
 * apart from that view. Tests build a record through over() or view_of(), call it, and then
 * compare the answer and often the whole underlying buffer, so that a write outside the expected
 * range is noticed. Reads and writes both go through str(), without and with an argument, and are
 * driven by tables in check_reads and check_writes. The later tests cover sizes in bytes and the
 * in-place conversion done by encoding(), where the length of the view, not that of the buffer,
 * limits the result.
 */
#include "api/veyra_device/structures/text_records.h"

#include <gtest/gtest.h>

#include <string>

#include "api/result.h"
#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using layout::Bytes;
using layout::printed;
using layout::view_of;
using layout::whole_buffer;

constexpr uint8_t kGb = kEncodingByteGb18030;
constexpr uint8_t kU16 = kEncodingByteUtf16Le;
constexpr uint8_t kU8 = kEncodingByteUtf8;

// With ASCII these cover UTF-8 characters of one to four bytes. U+1F600 also needs a surrogate
// pair in UTF-16 and four bytes in GB18030.
const std::string kZhong = "\xE4\xB8\xAD";          // U+4E2D
const std::string kGrin = "\xF0\x9F\x98\x80";       // U+1F600
const std::string kEAcute = "\xC3\xA9";             // U+00E9

// The view covers the whole vector and the encoding byte is passed separately, so the bytes hold
// text only, unlike the input of StringContent::create.
StringContent over(uint8_t encoding_byte, Bytes bytes) {
  return StringContent(RwBytes::new_(std::move(bytes)), encoding_byte);
}

// Answers a marker text when nothing was thrown, so a missing panic fails the comparison with the
// expected message. Exceptions of other types pass through to the test framework.
std::string panic_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const Panic& p) {
    return p.what();
  }
  return "(no panic)";
}

// ---------------------------------------------------------------- construction

TEST(StringContentRecord, NewAndEmptyAreUtf16) {
  // new_ takes no encoding byte out of its input: all six bytes stay text and the encoding
  // defaults to UTF-16.
  StringContent fresh = StringContent::new_(RwBytes::new_({0x48, 0x00, 0x69, 0x00, 0x00, 0x00}));
  EXPECT_EQ(fresh.auto_accessor_get_encoding_byte(), kU16);
  EXPECT_EQ(fresh.bytes_len(), 6u);
  EXPECT_EQ(fresh.into_vec().value(), (Bytes{0x48, 0x00, 0x69, 0x00, 0x00, 0x00}));

  StringContent empty = StringContent::empty();
  EXPECT_EQ(empty.auto_accessor_get_encoding_byte(), kU16);
  EXPECT_EQ(empty.bytes_len(), 0u);
  EXPECT_EQ(empty.str(), std::nullopt);
  // Writing "x" needs four bytes in UTF-16, two for the unit and two for the terminator, and the
  // empty record has none.
  EXPECT_EQ(empty.str("x"), std::nullopt);
  EXPECT_EQ(empty.len(), 0);
  EXPECT_EQ(empty.into_vec().value(), Bytes{});
}

// create splits a view without copying: its first byte becomes the encoding and the rest stays a
// view of the same buffer. A view at offset 1 with length 4 therefore gives text at offset 2 with
// length 3.
TEST(StringContentRecord, CreateTakesTheEncodingFromTheFirstByte) {
  const struct {
    const char* name;
    Bytes buffer;
    uint64_t offset, len;
    uint8_t encoding_byte;
    uint64_t text_offset, text_len;
  } cases[] = {
      {"utf-16 text", {0x03, 0x48, 0x00, 0x69, 0x00, 0x00, 0x00}, 0, 7, kU16, 1, 6},
      {"encoding byte alone", {0x04}, 0, 1, kU8, 1, 0},
      {"inside a longer buffer", {0x09, 0x04, 'a', 'b', 0x00, 0x09}, 1, 4, kU8, 2, 3},
      {"any byte is kept", {0x07, 'a'}, 0, 2, 7, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RwBytes bytes = view_of(c.buffer, c.offset, c.len);
    StringContent s = StringContent::create(bytes);
    EXPECT_EQ(s.auto_accessor_get_encoding_byte(), c.encoding_byte);
    EXPECT_TRUE(s.bytes().shares_buffer_with(bytes));
    EXPECT_EQ(s.bytes().offset(), c.text_offset);
    EXPECT_EQ(s.bytes_len(), c.text_len);
    EXPECT_EQ(whole_buffer(bytes), c.buffer);  // nothing written
  }
  StringContent ab = StringContent::create(view_of({0x09, 0x04, 'a', 'b', 0x00}, 1, 4));
  EXPECT_EQ(ab.str(), "ab");
  // A lone encoding byte is accepted and leaves a text view of length 0, which reads as no text
  // rather than as an empty string.
  StringContent bare = StringContent::create(RwBytes::new_({0x04}));
  EXPECT_EQ(bare.str(), std::nullopt);
}

TEST(StringContentRecord, CreateFailures) {
  // The view starts at the end of its two-byte buffer, so there is no byte to take the encoding
  // from.
  EXPECT_EQ(panic_text([] { StringContent::create(view_of({1, 2}, 2, 0)); }),
            "encoding not found in StringContent");
  EXPECT_EQ(panic_text([] { StringContent::create(RwBytes()); }),
            "encoding not found in StringContent");
  // Here the length is 0 but offset 0 does hold a byte, so the encoding is found and the failure
  // comes from the text part.
  EXPECT_EQ(panic_text([] { StringContent::create(view_of({4, 'a'}, 0, 0)); }),
            "bytes not found in StringContent");
  std::string failure;
  // The text would start at 1 and take 5 - 1 = 4 bytes of a two-byte buffer. The panic is caught
  // inside the lambda, so printed() can return the diagnostic line while the panic message is
  // checked separately.
  EXPECT_EQ(printed([&] {
              failure = panic_text([] { StringContent::create(view_of({4, 'a'}, 0, 5)); });
            }),
            "Index out of bounds for bytes: 1 + 4 > 2\n");
  EXPECT_EQ(failure, "bytes not found in StringContent");
}

TEST(StringContentRecord, EncodingByteBelongsToTheRecord) {
  StringContent s = over(kU8, {'a', 0});
  s.auto_accessor_set_bytes(RwBytes::new_({'b', 'c', 0}));
  EXPECT_EQ(s.auto_accessor_get_encoding_byte(), kU8);
  EXPECT_EQ(s.str(), "bc");

  StringContent copy = s.deep_clone();
  EXPECT_EQ(copy.auto_accessor_get_encoding_byte(), kU8);
  // Writing through the copy must leave the source at "bc", which shows that the clone has a
  // buffer of its own.
  EXPECT_EQ(copy.str("x"), "x");
  EXPECT_EQ(s.str(), "bc");

  // Setting the byte only relabels the record; the stored bytes are not converted as they are by
  // encoding().
  s.auto_accessor_set_encoding_byte(kGb);
  EXPECT_EQ(s.auto_accessor_get_encoding_byte(), kGb);
  EXPECT_EQ(s.into_vec().value(), (Bytes{'b', 'c', 0}));  // the byte is not in the buffer
}

// A record may have no encoding byte at all. Reading, writing and len() then find no text, but the
// raw bytes stay available and a clone keeps the absence.
TEST(StringContentRecord, WithoutEncodingByteThereIsNoText) {
  StringContent s = over(kU8, {'a', 'b', 0});
  s.auto_accessor_set_encoding_byte(std::nullopt);
  EXPECT_EQ(s.auto_accessor_get_encoding_byte(), std::nullopt);
  EXPECT_EQ(s.str(), std::nullopt);
  EXPECT_EQ(s.str("zz"), std::nullopt);
  EXPECT_EQ(s.len(), 0);
  EXPECT_EQ(s.into_vec().value(), (Bytes{'a', 'b', 0}));
  StringContent copy = s.deep_clone();
  EXPECT_EQ(copy.auto_accessor_get_encoding_byte(), std::nullopt);
}

// ---------------------------------------------------------------- reading and writing

struct TextCase {
  const char* name;
  uint8_t encoding_byte;
  Bytes stored;
  // Empty when no text is expected, which covers undecodable bytes as well as a terminator in
  // first place.
  std::optional<std::string> text;
};

void check_reads(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringContent s = over(c.encoding_byte, c.stored);
    EXPECT_EQ(s.str(), c.text);
  }
}

// Text runs to the first terminator or, without one, to the end of the bytes. For UTF-16 the
// terminator is a whole zero unit, so a single byte holds no unit and gives no text.
TEST(StringContentText, ReadsUtf8) {
  check_reads({
      {"utf-8 up to the terminator", kU8, {0xE4, 0xB8, 0xAD, 0x00, 0x41}, kZhong},
      {"no terminator: to the end", kU8, {'a', 'b'}, "ab"},
      {"terminator first", kU8, {0x00, 'a'}, std::nullopt},
      {"gb18030 ascii", kGb, {0x41, 0x42, 0x00, 0x43}, "AB"},
      {"no such encoding", 7, {'a', 'b', 0x00}, std::nullopt},
      {"utf-16 terminator first", kU16, {0x00, 0x00, 0x41, 0x00}, std::nullopt},
      {"utf-16 single byte", kU16, {0x41}, std::nullopt},
  });
}

// A byte order mark overrides the record's encoding and is left out of the text: FE FF switches
// even a GB18030 record to big-endian UTF-16. Malformed input differs by encoding: a lone UTF-16
// surrogate becomes U+FFFD and an odd last byte is dropped, while invalid UTF-8 gives no text at
// all. The pair D83D DE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
TEST(StringContentTextCodecs, ReadsGb18030AndUtf16) {
  check_reads({
      {"utf-16", kU16, {0x48, 0x00, 0x69, 0x00, 0x00, 0x00}, "Hi"},
      {"utf-16 odd last byte", kU16, {0x41, 0x00, 0x42}, "A"},
      {"utf-16 surrogate pair", kU16, {0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}, kGrin},
      {"utf-16 big-endian mark", kU16, {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x00}, "A"},
      {"utf-16 little-endian mark", kU16, {0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00}, "A"},
      {"utf-16 lone surrogate", kU16, {0x3D, 0xD8, 0x41, 0x00}, "\xEF\xBF\xBD" "A"},
      {"gb18030 two bytes", kGb, {0xD6, 0xD0, 0x00}, kZhong},
      {"gb18030 four bytes", kGb, {0x94, 0x39, 0xFC, 0x36, 0x00}, kGrin},
      {"gb18030 utf-8 mark", kGb, {0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD, 0x00}, kZhong},
      {"gb18030 big-endian mark", kGb, {0xFE, 0xFF, 0x4E, 0x2D}, kZhong},
      {"invalid utf-8", kU8, {0xC3, 0x28}, std::nullopt},
  });
}

struct WriteCase {
  const char* name;
  uint8_t encoding_byte;
  std::string text;
  Bytes stored;  // what the text and its terminator take
};

void check_writes(const std::vector<WriteCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly enough room, then one byte short, then inside a longer buffer at base 2.
    const RwBytes exact = RwBytes::new_(Bytes(c.stored.size(), 0xEE));
    StringContent s(exact, c.encoding_byte);
    EXPECT_EQ(s.str(c.text), c.text);
    EXPECT_EQ(whole_buffer(exact), c.stored);
    if (c.text.empty()) {
      // Writing an empty text succeeds and stores the terminator, yet reading it back answers no
      // value, so the two calls are not symmetric here.
      EXPECT_EQ(s.str(), std::nullopt);
    } else {
      EXPECT_EQ(s.str(), c.text);
      // len() leaves out the terminator, which takes two bytes in UTF-16 and one in the other
      // encodings.
      EXPECT_EQ(s.len(), c.stored.size() - (c.encoding_byte == kU16 ? 2 : 1));
    }

    // A write is all or nothing: when the terminator does not fit, the 0xEE filler must be intact,
    // with no partial text left behind.
    const Bytes short_bytes(c.stored.size() - 1, 0xEE);
    const RwBytes short_view = RwBytes::new_(short_bytes);
    StringContent cramped(short_view, c.encoding_byte);
    EXPECT_EQ(cramped.str(c.text), std::nullopt);
    EXPECT_EQ(whole_buffer(short_view), short_bytes);

    // The view is only one byte long, but room is measured from its offset to the end of the
    // buffer. Two filler bytes on either side of the written range must survive.
    const RwBytes inner = view_of(Bytes(c.stored.size() + 4, 0xEE), 2, 1);
    StringContent nested(inner, c.encoding_byte);
    EXPECT_EQ(nested.str(c.text), c.text);
    Bytes expected(c.stored.size() + 4, 0xEE);
    std::copy(c.stored.begin(), c.stored.end(), expected.begin() + 2);
    EXPECT_EQ(whole_buffer(inner), expected);
    EXPECT_EQ(nested.bytes_len(), 1u);  // the view keeps its length
  }
}

TEST(StringContentText, WritesUtf8) {
  check_writes({
      {"utf-8", kU8, kZhong + "a", {0xE4, 0xB8, 0xAD, 0x61, 0x00}},
      {"utf-8 empty text", kU8, "", {0x00}},
      {"gb18030 ascii", kGb, "ab", {0x61, 0x62, 0x00}},
  });
}

// The expected bytes begin with the text itself: a write adds no byte order mark.
TEST(StringContentTextCodecs, WritesGb18030AndUtf16) {
  check_writes({
      {"utf-16", kU16, "Hi", {0x48, 0x00, 0x69, 0x00, 0x00, 0x00}},
      {"utf-16 surrogate pair", kU16, kGrin, {0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}},
      {"utf-16 empty text", kU16, "", {0x00, 0x00}},
      {"gb18030", kGb, "a" + kZhong, {0x61, 0xD6, 0xD0, 0x00}},
      {"gb18030 four bytes", kGb, kGrin, {0x94, 0x39, 0xFC, 0x36, 0x00}},
  });
}

// "Hi" takes six bytes with its terminator and the view spans four of ten. The write goes past the
// view up to byte 5, while into_vec() still answers four bytes and so misses the terminator.
TEST(StringContentTextCodecs, WriteIgnoresTheViewLength) {
  const RwBytes bytes = view_of(Bytes(10, 0xEE), 0, 4);
  StringContent s(bytes, kU16);
  EXPECT_EQ(s.str("Hi"), "Hi");
  EXPECT_EQ(s.bytes_len(), 4u);
  EXPECT_EQ(s.into_vec().value(), (Bytes{0x48, 0x00, 0x69, 0x00}));
  EXPECT_EQ(whole_buffer(bytes)[5], 0x00);
  EXPECT_EQ(whole_buffer(bytes)[6], 0xEE);

  // Now the buffer itself ends after four bytes, so the same text is refused.
  StringContent four = over(kU16, Bytes(4, 0xEE));
  EXPECT_EQ(four.str("Hi"), std::nullopt);
  EXPECT_EQ(four.into_vec().value(), Bytes(4, 0xEE));
}

// Eight bytes would be enough for "abc" in the encodings tested here, so the refusal comes from
// the encoding byte and not from lack of room.
TEST(StringContentText, UnknownEncodingWritesNothing) {
  StringContent s = over(9, Bytes(8, 0xEE));
  EXPECT_EQ(s.str("abc"), std::nullopt);
  EXPECT_EQ(s.into_vec().value(), Bytes(8, 0xEE));
}

// ---------------------------------------------------------------- lengths

TEST(StringContentLengths, PerCharacter) {
  // get_str_len answers one entry per character, its size in bytes in the target encoding, without
  // a terminator. Malformed input is counted as U+FFFD instead of being rejected: "\xC3(" gives 3
  // for the replacement and 1 for the bracket, and a cut sequence gives 2 in UTF-16.
  const struct {
    const char* name;
    uint8_t encoding_byte;
    std::string text;
    Bytes lengths;
  } cases[] = {
      {"utf-16 with a pair", kU16, "a" + kGrin, {2, 4}},
      {"utf-16 empty", kU16, "", {}},
      {"utf-8", kU8, "a" + kEAcute + kZhong + kGrin, {1, 2, 3, 4}},
      {"utf-8 malformed is one replacement each", kU8, "\xC3(", {3, 1}},
      {"utf-8 cut sequence", kU16, "\xE4\xB8", {2}},
      {"no such encoding", 7, "abc", {}},
      {"no such encoding, zero", 0, "abc", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringContent::get_str_len(c.encoding_byte, c.text), c.lengths) << c.name;
  }
}

TEST(StringContentLengthsCodecs, Gb18030PerCharacter) {
  EXPECT_EQ(StringContent::get_str_len(kGb, "a" + kZhong), (Bytes{1, 2}));
  EXPECT_EQ(StringContent::get_str_len(kGb, kGrin + kEAcute), (Bytes{4, 2}));
}

// The count is in bytes, not characters: C3 A9 78 is two characters and gives 3.
TEST(StringContentLengths, LenIsTheEncodedTextWithoutTerminator) {
  EXPECT_EQ(over(kU8, {0xC3, 0xA9, 'x', 0x00, 'y'}).len(), 3);
  EXPECT_EQ(over(kU8, {0x00, 'y'}).len(), 0);
  EXPECT_EQ(over(9, {'a', 0x00}).len(), 0);
}

// Longer texts are capped at 65535. Wrapping to 16 bits would instead turn 70000 into 4464; the
// neighbouring lengths pin the exact border.
TEST(StringContentLengths, LenSaturates) {
  EXPECT_EQ(over(kU8, Bytes(70000, 'a')).len(), 65535);
  EXPECT_EQ(over(kU8, Bytes(65535, 'a')).len(), 65535);
  EXPECT_EQ(over(kU8, Bytes(65534, 'a')).len(), 65534);
}

TEST(StringContentLengthsCodecs, LenInEveryEncoding) {
  EXPECT_EQ(StringContent::new_(RwBytes::new_({0x48, 0x00, 0x69, 0x00, 0x00, 0x00})).len(), 4);
  EXPECT_EQ(over(kGb, {0x61, 0xD6, 0xD0, 0x00}).len(), 3);
  EXPECT_EQ(over(kU16, {0x3D, 0xD8, 0x00, 0xDE}).len(), 4);
  EXPECT_EQ(over(kU8, {0xC3, 0x28, 0x00}).len(), 0);  // no text: invalid utf-8 under 4
}

// ---------------------------------------------------------------- conversion

TEST(StringContentEncoding, WithoutValueAnswersTheByte) {
  // Called without a target, encoding() only reports the byte, so it works on a record without
  // text.
  EXPECT_EQ(over(kGb, {}).encoding(), kGb);
  StringContent none = over(kU8, {});
  none.auto_accessor_set_encoding_byte(std::nullopt);
  EXPECT_EQ(none.encoding(), std::nullopt);
}

// A failed conversion is not signalled by an error: the answer is the encoding the record still
// has, and a caller must compare it with the one it asked for. Buffer and encoding byte have to
// stay in step, so neither may change alone.
TEST(StringContentEncoding, FailedConversionChangesNothing) {
  const struct {
    const char* name;
    std::optional<uint8_t> encoding_byte;
    RwBytes bytes;
    uint8_t target;
  } cases[] = {
      {"no encoding byte", std::nullopt, RwBytes::new_({'a', 0}), kU16},
      {"no text", kU8, RwBytes::new_({0x00, 'a', 0x00}), kU16},
      {"target names no encoding", kU8, RwBytes::new_({'a', 'b', 0x00}), 7},
      {"not even the terminator fits the view", kU8, view_of({'a', 0x00, 0xEE}, 0, 1), kU16},
      {"the view claims more than the buffer", kU8, view_of({'a', 'b', 0x00}, 0, 10), kU16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the call because the record shares this buffer and would change it in place.
    const Bytes before = whole_buffer(c.bytes);
    StringContent s(c.bytes, c.encoding_byte);
    EXPECT_EQ(s.encoding(c.target), c.encoding_byte);  // the record's real encoding
    EXPECT_EQ(s.auto_accessor_get_encoding_byte(), c.encoding_byte);
    EXPECT_EQ(whole_buffer(c.bytes), before);
  }
}

TEST(StringContentEncoding, CutsTheTextSoThatItsTerminatorFitsTheView) {
  // "héllo" in a 4-byte view: h (1) and é (2) leave room for the terminator, l does not.
  const RwBytes bytes = view_of({'h', 0xC3, 0xA9, 'l', 'l', 'o', 0x00, 0xEE}, 0, 4);
  StringContent s(bytes, kU8);
  // Asking for the current encoding is not a no-op: the text is still rewritten and cut to the
  // view. The cut falls between characters, so é is kept whole or dropped whole.
  EXPECT_EQ(s.encoding(kU8), kU8);
  EXPECT_EQ(whole_buffer(bytes), (Bytes{'h', 0xC3, 0xA9, 0x00, 'l', 'o', 0x00, 0xEE}));
  EXPECT_EQ(s.str(), "h" + kEAcute);
  EXPECT_EQ(s.len(), 3);

  // A text that fits whole is rewritten as it is.
  const RwBytes roomy = RwBytes::new_({'a', 'b', 0x00, 0xEE});
  StringContent t(roomy, kU8);
  // ASCII has the same bytes in both encodings, so only the record's encoding byte changes here.
  EXPECT_EQ(t.encoding(kGb), kGb);
  EXPECT_EQ(whole_buffer(roomy), (Bytes{'a', 'b', 0x00, 0xEE}));
}

TEST(StringContentEncodingCodecs, ConvertsBetweenEncodings) {
  // UTF-16 "ab" in an 8-byte view to GB18030: 61 62 00, the rest stays.
  const RwBytes ab = RwBytes::new_({0x61, 0x00, 0x62, 0x00, 0x00, 0x00, 0xEE, 0xEE});
  StringContent s(ab, kU16);
  EXPECT_EQ(s.encoding(kGb), kGb);
  EXPECT_EQ(whole_buffer(ab), (Bytes{0x61, 0x62, 0x00, 0x00, 0x00, 0x00, 0xEE, 0xEE}));
  EXPECT_EQ(s.len(), 2);
  EXPECT_EQ(s.str(), "ab");

  // UTF-8 to UTF-16 and back.
  const RwBytes hi = RwBytes::new_({'H', 'i', 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
  StringContent t(hi, kU8);
  // The text grows in place: the first UTF-16 unit covers the byte that held "i", so the text must
  // be decoded before writing starts. It takes six of the eight bytes.
  EXPECT_EQ(t.encoding(kU16), kU16);
  EXPECT_EQ(whole_buffer(hi), (Bytes{0x48, 0x00, 0x69, 0x00, 0x00, 0x00, 0xEE, 0xEE}));
  EXPECT_EQ(t.str(), "Hi");
  EXPECT_EQ(t.encoding(kU8), kU8);
  EXPECT_EQ(whole_buffer(hi), (Bytes{0x48, 0x69, 0x00, 0x00, 0x00, 0x00, 0xEE, 0xEE}));

  // GB18030 to UTF-16 with a character outside the basic plane.
  const RwBytes gb = RwBytes::new_({0x61, 0x94, 0x39, 0xFC, 0x36, 0x00, 0xEE, 0xEE});
  StringContent u(gb, kGb);
  // The sizes go from 1 + 4 + 1 to 2 + 4 + 2 bytes, which fills the eight-byte view exactly.
  EXPECT_EQ(u.encoding(kU16), kU16);
  EXPECT_EQ(whole_buffer(gb), (Bytes{0x61, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}));
  EXPECT_EQ(u.str(), "a" + kGrin);
}

TEST(StringContentEncodingCodecs, TerminatorCountsAgainstTheView) {
  // "abc" in UTF-16 fills a 6-byte view exactly; with its terminator only "ab" fits.
  const RwBytes abc = view_of({0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00}, 0, 6);
  StringContent s(abc, kU16);
  EXPECT_EQ(s.encoding(kU16), kU16);
  EXPECT_EQ(whole_buffer(abc), (Bytes{0x61, 0x00, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // The terminator now lies inside the view, at the cost of the last character.
  EXPECT_EQ(s.into_vec().value(), (Bytes{0x61, 0x00, 0x62, 0x00, 0x00, 0x00}));

  // A 3-byte view leaves room for the terminator alone: the text is cut to nothing.
  const RwBytes tiny = view_of({0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00}, 0, 3);
  StringContent t(tiny, kU16);
  // "a" with its terminator would need four bytes. Cutting to nothing still counts as success and
  // answers the target, unlike a view too small for the terminator itself.
  EXPECT_EQ(t.encoding(kU16), kU16);
  EXPECT_EQ(whole_buffer(tiny), (Bytes{0x00, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00}));
  EXPECT_EQ(t.str(), std::nullopt);
}

// The mark is consumed when decoding and not written again, so the text moves two bytes forward to
// the start of the view. The last two bytes are left from the old content.
TEST(StringContentEncodingCodecs, RewritingDropsTheByteOrderMark) {
  const RwBytes marked = RwBytes::new_({0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00});
  StringContent s(marked, kU16);
  EXPECT_EQ(s.encoding(kU16), kU16);
  EXPECT_EQ(whole_buffer(marked), (Bytes{0x41, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

}  // namespace
}  // namespace quillon
