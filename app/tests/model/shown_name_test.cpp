// Names and texts from keyboards and files as the application draws and prints them.
#include <gtest/gtest.h>

#include <string>

#include "device/shown_name.h"

namespace quillon::model {
namespace {

TEST(ShownName, ControlCharactersShowAsPlaceholders) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"Boss", "Boss"},
      {"", ""},
      {"\x1b[2J\x1b[31mred\x07", "\u241b[2J\u241b[31mred\u2407"},
      {"line\nforged\r", "line\u240aforged\u240d"},
      {std::string("a\0b", 3), "a\u2400b"},
      {"\t\x1f\x7f", "\u2409\u241f\u2421"},
      // C1 controls (0x9B is an escape of its own on some consoles), as a macro file's bytes
      // 0x80 to 0x9F become them.
      {"\xc2\x9b" "2J\xc2\x85", "\ufffd2J\ufffd"},
      // Marks and overrides of the direction, line and paragraph separators.
      {"a\u202edcb\u202c\u2066x\u2069\u200f\u2028\u2029", "a\ufffddcb\ufffd\ufffdx\ufffd\ufffd\ufffd\ufffd"},
      // Bytes that are no UTF-8: one placeholder each.
      {"\xff\xc3(\xe2\x82", "\ufffd\ufffd(\ufffd\ufffd"},
      {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},  // a surrogate
      {"\xc0\xaf", "\ufffd\ufffd"},           // overlong
      // Every other character is itself.
      {"Makro \u00e9\u00ff \u65e5\u672c \U0001F600 \u2400", "Makro \u00e9\u00ff \u65e5\u672c \U0001F600 \u2400"},
  };
  for (const auto& c : cases) EXPECT_EQ(shownName(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace quillon::model
