// safe_string_from_utf8 and its error value.
#include "api/utility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

// Empty input is a success with empty text. A leading EF BB BF stays in the result, and a NUL does
// not end it, hence the explicit length 5 in the expected string.
TEST(SafeStringFromUtf8, AnswersValidBytesAsText) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string text;
  };
  const Case cases[] = {
      {{0x41, 0x42}, "AB"},
      {{}, ""},
      {{0xE4, 0xB8, 0xAD, 0x00, 0x41}, std::string("\xE4\xB8\xAD\0A", 5)},  // a NUL is valid
      {{0xEF, 0xBB, 0xBF}, "\xEF\xBB\xBF"},
  };
  for (const Case& c : cases) {
    const auto r = safe_string_from_utf8(c.bytes);
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ(*r, c.text);
  }
}

// The index is the length of the valid prefix. The byte count covers the part that was well formed
// before the offending byte: F0 90 80 41 gives 3, and ED A0 gives 1 because A0 may not follow ED.
// Input that ends inside a sequence still valid so far is reported as incomplete.
TEST(SafeStringFromUtf8, FailsWithTheTextConversionCase) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{0xC3, 0x28}, "UTF-8转换失败: invalid utf-8 sequence of 1 bytes from index 0"},
      {{0x41, 0xC3}, "UTF-8转换失败: incomplete utf-8 byte sequence from index 1"},
      {{0x41, 0x42, 0xF0, 0x90, 0x80, 0x41},
       "UTF-8转换失败: invalid utf-8 sequence of 3 bytes from index 2"},
      {{0xE2, 0x82, 0x28}, "UTF-8转换失败: invalid utf-8 sequence of 2 bytes from index 0"},
      {{0xED, 0xA0, 0x80}, "UTF-8转换失败: invalid utf-8 sequence of 1 bytes from index 0"},
      {{0x41, 0xF4, 0x8F, 0xBF}, "UTF-8转换失败: incomplete utf-8 byte sequence from index 1"},
  };
  for (const Case& c : cases) {
    const auto r = safe_string_from_utf8(c.bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, UtilityError::Kind::TextConversion);
    EXPECT_EQ(r.error().text, c.text);
  }
}

}  // namespace
}  // namespace quillon
