// Device ids, the safe rendering of device texts, HidError and the operation log.
#include <gtest/gtest.h>

#include <set>

#include "api/debug_text.h"
#include "api/device_id.h"
#include "api/hid/hid_error.h"
#include "api/log.h"

namespace quillon {
namespace {

// The version sits in bits 12 to 15 of the high half and the variant in the top two bits of the
// low half. The remaining bits are random, so a repeat within 1000 ids would point to a broken
// source.
TEST(DeviceId, RandomIdsAreVersion4AndFresh) {
  std::set<DeviceId> seen;
  for (int i = 0; i < 1000; ++i) {
    const auto id = DeviceId::random_v4();
    EXPECT_EQ((id.high >> 12) & 0xF, 4u) << "version nibble";
    EXPECT_EQ(id.low >> 62, 2u) << "variant bits 10";
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(DeviceId, DecimalAndHexRenderings) {
  struct Case {
    DeviceId id;
    const char* decimal;
    const char* hex;
  };
  // The two halves form one 128-bit number, high * 2^64 + low. Hexadecimal drops leading zeros of
  // the whole number only: {1, 0} keeps all sixteen zeros of its low half.
  const Case cases[] = {
      {{0, 0}, "0", "0"},
      {{0, 1}, "1", "1"},
      {{0, ~0ULL}, "18446744073709551615", "FFFFFFFFFFFFFFFF"},
      {{1, 0}, "18446744073709551616", "10000000000000000"},
      {{~0ULL, ~0ULL}, "340282366920938463463374607431768211455", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {{0x0123456789ABCDEFULL, 0x4000000000000ABCULL}, "1512366075204170933579282843617462972",
       "123456789ABCDEF4000000000000ABC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.id.to_decimal(), c.decimal);
    EXPECT_EQ(c.id.to_hex(), c.hex);
    EXPECT_EQ(DeviceId::from_decimal(c.decimal), c.id);
  }
  const auto random = DeviceId::random_v4();
  EXPECT_EQ(DeviceId::from_decimal(random.to_decimal()), random);
  // Leading zeros are accepted on reading, though to_decimal does not write them, so different
  // texts can name the same id.
  EXPECT_EQ(DeviceId::from_decimal("0007"), (DeviceId{0, 7}));
}

TEST(DeviceId, DecimalRefusesWhatIsNoId) {
  // Only digits are taken, with no sign, space or prefix. The long value ending in 456 is 2^128,
  // one more than the largest id, and must be refused rather than wrap to 0.
  for (const char* text : {"", "-1", "+1", " 1", "1 ", "1a", "0x10", "340282366920938463463374607431768211456",
                           "99999999999999999999999999999999999999999"}) {
    EXPECT_FALSE(DeviceId::from_decimal(text)) << text;
  }
}

// Both renderings escape control characters and broken bytes. Only the quoted one also escapes
// quotes and backslashes, since only there would they end or change the text.
TEST(DebugText, DeviceTextsAreEscaped) {
  struct Case {
    std::string in;
    const char* quoted;
    const char* printable;
  };
  const Case cases[] = {
      {"/dev/hidraw3", "\"/dev/hidraw3\"", "/dev/hidraw3"},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"tab\there\nnew\r", "\"tab\\there\\nnew\\r\"", "tab\\there\\nnew\\r"},
      {std::string("nul\0x", 5), "\"nul\\0x\"", "nul\\0x"},
      {"\x1b[2Jbell\x07", "\"\\u{1b}[2Jbell\\u{7}\"", "\\u{1b}[2Jbell\\u{7}"},
      {"del\x7f c1\xc2\x9b", "\"del\\u{7f} c1\\u{9b}\"", "del\\u{7f} c1\\u{9b}"},
      {"bad\xff\xc3", "\"bad\\x{ff}\\x{c3}\"", "bad\\x{ff}\\x{c3}"},
      {"Tastatur \xc3\xa4 \xe2\x82\xac", "\"Tastatur \xc3\xa4 \xe2\x82\xac\"", "Tastatur \xc3\xa4 \xe2\x82\xac"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoted_text(c.in), c.quoted);
    EXPECT_EQ(printable_text(c.in), c.printable);
  }
  EXPECT_TRUE(is_valid_utf8("ok \xc3\xa4"));
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // a surrogate
  EXPECT_FALSE(is_valid_utf8("\xc0\x80"));      // overlong
}

TEST(HidErrorText, DisplayAndDebugRendering) {
  // display gives the details as they are, while debug_string quotes and escapes them, so each
  // further wrapping adds another layer of backslashes.
  const HidError e("Device not found");
  EXPECT_EQ(e.display(), "Device not found");
  EXPECT_EQ(e.debug_string(), "HidError { details: \"Device not found\" }");
  // A rendering wrapped once more, as the HidDevice methods answer it.
  EXPECT_EQ(HidError(e.debug_string()).debug_string(),
            "HidError { details: \"HidError { details: \\\"Device not found\\\" }\" }");
}

TEST(OperationLog, Thresholds) {
  struct Case {
    uint64_t ms;
    const char* line;
  };
  // Both limits are exclusive: 100 ms gives no line and 101 does, 1000 is still the plain line and
  // 1001 the slow one. The largest value must print in full.
  const Case cases[] = {
      {0, nullptr},
      {100, nullptr},
      {101, "\u23F1\uFE0F  Operation: get_led_effect took 101ms"},
      {1000, "\u23F1\uFE0F  Operation: get_led_effect took 1000ms"},
      {1001, "\u26A0\uFE0F  Slow operation: get_led_effect took 1001ms"},
      {18446744073709551615ULL, "\u26A0\uFE0F  Slow operation: get_led_effect took 18446744073709551615ms"},
  };
  for (const auto& c : cases) {
    const auto line = performance_line("get_led_effect", c.ms);
    if (c.line) {
      EXPECT_EQ(line, std::optional<std::string>(c.line)) << c.ms;
    } else {
      EXPECT_FALSE(line) << c.ms;
    }
  }
  testing::internal::CaptureStdout();
  // Printing follows the same limits, so the quick operation leaves no trace in the output.
  log_performance("quick", 100);
  log_performance("slow", 2000);
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\u26A0\uFE0F  Slow operation: slow took 2000ms\n"), std::string::npos);
  EXPECT_EQ(out.find("quick"), std::string::npos);
}

}  // namespace
}  // namespace quillon
